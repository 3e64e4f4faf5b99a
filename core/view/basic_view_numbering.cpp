// The pane object's numbering: the number of lines the numbering dialog proposes, and the
// numbering command, which reads the request and hands it to the view core.

#include "core/view/basic_view.h"
#include "core/view/numbering.h"

#include <string>

namespace ov {

namespace {

constexpr int32_t BadArgument = int32_t(0x80070057u);
constexpr int32_t NotEditable = int32_t(0x80004005u);

/// The largest line count the dialog offers, before the document's own lines.
constexpr int64_t NumberingLineLimit = 0xFFFFFFFFFF;

}  // namespace

void CBasicView::GetNumberingLines(int64_t& lines, uint32_t& flags, int64_t& upperLimit)
{
    flags &= ~uint32_t(NumLinesFixed);
    CDocCore& doc = *m_pDoc;
    const CViewData& d = m_ViewData;
    if (InCellMode() && d.m_ptCell.y >= 0) {
        CPointU top, bottom;
        GetCellTopBottom(top, bottom);
        if (top.y < 0)
            top = bottom;
        // A selection within one row numbers that row down to the last row.
        if (top.y == bottom.y)
            bottom = doc.GetBottomCell();
        int64_t topLine = top.y, bottomLine = bottom.y;
        if (doc.MayHideLines()) {
            topLine = doc.LogicalToView(topLine, false);
            bottomLine = doc.LogicalToView(bottomLine, false);
        }
        lines = bottomLine - topLine + 1;
    } else if (d.m_bSel) {
        if (d.m_pSelArray && !d.m_pSelArray->empty()) {
            lines = int64_t(d.m_pSelArray->size());
        } else {
            CPointU top, bottom;
            GetSelTopBottom(top, bottom, false);
            lines = bottom.y - top.y + 1;
        }
        flags |= NumLinesFixed;
    }
    upperLimit = NumberingLineLimit - doc.GetLogicalLines();
}

int32_t CBasicView::InsertNumbering(const char16_t* start, const char16_t* increment, int64_t lines, uint32_t flags)
{
    if (!start || !increment)
        return BadArgument;
    CNumberingInfo info;
    if (!ParseNumberingStart(start, increment, flags, info))
        return BadArgument;
    if (!IsDocEditable())
        return NotEditable;
    CUpdateFrame frame;
    BeginCommand(false);
    const uint64_t suffixLen = info.m_pszSuffix ? std::char_traits<char16_t>::length(info.m_pszSuffix) : 0;
    const uint64_t memoryBefore = m_nMemoryTold;
    int32_t status = 0;
    // Memory that runs out outside the writer's own scope (the selection record, the rows
    // made from a box) is told here; the text stays whole.
    if (const int32_t memory = RunLineEdit([&] {
            status = InsertNumberingCore(*this, info.m_nFirst, info.m_nIncrement, info.m_nWidth, info.m_nBase, lines,
                                         flags, start, info.m_nPrefixLen, info.m_pszSuffix, suffixLen);
        }))
        return memory;
    WindowCall([&] { m_pWindow->OnTextEdited(); });
    WindowCall([&] { m_pWindow->OnCaretMoved(true); });
    return TellWindowThenAnswer(memoryBefore, status);
}

}  // namespace ov
