// The pane object's caret jumps, caret setters, cell display, the read-only headings
// question and the selection type.
#include "core/document/read/source_watch.h"
#include "core/runtime/host/host_settings.h"
#include "core/view/basic_view.h"
#include "core/view/caret_place.h"

#include <algorithm>

namespace ov {

namespace {

constexpr unsigned CaretRememberColumn = 1;
constexpr unsigned CaretRedrawLine = 2;
constexpr unsigned CaretScroll = 4;

}  // namespace

void CBasicView::JumpLogical(CPointU pos, bool scroll, bool deselect, int32_t cell)
{
    CBasicDoc& doc = *m_pDoc;
    pos.y = std::clamp<int64_t>(pos.y, 0, std::max<int64_t>(doc.GetLogicalLines() - 1, 0));
    pos.x = std::max<int64_t>(pos.x, 0);
    // A keyboard or keep selection mode lets the jump extend the selection.
    if (deselect && m_ViewData.m_nSelMode == 0)
        EditDeselect();
    if (doc.m_nCsvMode != 0 && !LogicalJumpCsvCore(*this, pos, deselect, cell, true))
        return;
    pos = doc.LimitLogical(pos, false);
    if (pos.y >= doc.GetLogicalLines())
        return;
    // A column from a user, a script or a command line may name the second half of a pair.
    pos = OffHalfOfPair(doc, pos);
    // A line named by number (Go to Line, a cell, the last edit) inside a fold is shown.
    ShowFoldedCaretLine(doc, m_ViewData, pos);
    SetLogicalCaretDataFlags(pos, scroll ? CaretRememberColumn | CaretScroll : CaretRememberColumn);
    m_pWindow->OnCaretMoved(scroll);
}

int32_t CBasicView::HoldLineToMeasure(int64_t line)
{
    CBasicDoc& doc = *m_pDoc;
    if (line < 0 || line >= doc.GetLogicalLines() || !RangeReadsSourceFile(doc, line, line + 1))
        return 0;
    // Loaded through the checked load, the line is measured in memory: a change of the file
    // after the check cannot reach the measure.
    const HRESULT taken = TakeSourceLines(doc, line, line + 1);
    return Failed(taken) ? taken : 0;
}

int32_t CBasicView::HoldJumpTarget(CPointU pos)
{
    // A jump to a line's start measures nothing; a column, or a line of cells, is measured.
    if (pos.x <= 0 && m_pDoc->m_nCsvMode == 0)
        return 0;
    return HoldLineToMeasure(std::clamp<int64_t>(pos.y, 0, std::max<int64_t>(m_pDoc->GetLogicalLines() - 1, 0)));
}

int32_t CBasicView::GoToPosition(CPointU pos)
{
    if (const int32_t refused = HoldJumpTarget(pos); refused < 0)
        return refused;
    // The caret the last edit left goes with its redo (the jump itself is no edit).
    NoteCaretAfterEdit();
    JumpLogical(pos, true, true, -1);
    return 0;
}

void CBasicView::JumpToCell(CPointU cell, bool deselect, bool scroll)
{
    JumpLogical({0, cell.y}, scroll, deselect, int32_t(cell.x));
}

void CBasicView::JumpTo(CPointU pos)
{
    BeginCommand(false);
    JumpLogical(pos, true, true, -1);
    m_pWindow->OnTextEdited();
    m_pWindow->OnCaretMoved(true);
}

void CBasicView::MoveToLastEdit()
{
    // Read before the bracket closes the typed run, which may move the last edit.
    const CPointU pos = m_pDoc->m_ptLastEdit;
    JumpTo(pos);
}

void CBasicView::SetLogicalCaretPosCurr(CPointU pos, unsigned flags)
{
    if (pos.y >= m_pDoc->GetLogicalLines())
        return;
    SetLogicalCaretDataFlags(pos, flags);
    if (flags & CaretRedrawLine) {
        const int64_t line = m_ViewData.m_ptLogicalCaret.y;
        WindowCall([&] { m_pWindow->OnLinesEdited(line, line + 1); });
    }
    WindowCall([&] { m_pWindow->OnCaretMoved((flags & CaretScroll) != 0); });
}

void CBasicView::SetLogicalCaret(CPointU pos, bool rowEnd)
{
    SetLogicalCaretData(pos, rowEnd);
    WindowCall([&] { m_pWindow->OnCaretMoved(false); });
}

void CBasicView::SetCaretFromView(CPointU view)
{
    bool rowEnd = false;
    // A view column may name the second half of a pair.
    const CPointU pos = OffHalfOfPair(*m_pDoc, m_pDoc->ViewToLogical(view, 0, -1, &rowEnd, nullptr));
    SetLogicalCaretData(pos, rowEnd);
    m_pWindow->OnCaretMoved(false);
}

void CBasicView::SetSel(bool on)
{
    m_ViewData.m_bSel = on ? 1 : 0;
    m_pWindow->InvalidateText();
}

void CBasicView::LogicalJump(CPointU pos, CPointU, bool deselect, int cell)
{
    JumpLogical(pos, true, deselect, cell);
}

void CBasicView::ShowCell()
{
    CViewData& d = m_ViewData;
    if (d.m_ptCell.y >= 0)
        return;
    d.m_ptCell = {m_pDoc->LogicalToCell(d.m_ptLogicalCaret, false, false), d.m_ptLogicalCaret.y};
    d.m_ptCellAnchor = d.m_ptCell;
    m_pWindow->OnTextEdited();
}

bool CBasicView::NotifyReadOnlyHeadings()
{
    if (!g_HostSettings.m_bNoEditHeadings || m_pDoc->m_nHeadingLines <= 0 || !HasSelection() || SelInsideRestrict())
        return true;
    return m_pWindow->AskClearReadOnlyHeadings();
}

CPointU CBasicView::ViewAtWindowEdge(CPointU view, bool right)
{
    const int64_t first = m_ViewData.m_ptScroll.x;
    return {right ? first + std::max<int64_t>(m_ViewData.m_sizeWindow.cx, 2) - 2 : first, view.y};
}

int32_t CBasicView::SelArrayInsertKey(unsigned command)
{
    if (!m_ViewData.m_pSelArray)
        return 0;
    const int32_t status = m_pDoc->SelArrayInsert(*m_ViewData.m_pSelArray, nullptr, command, false, -1);
    if (status < 0)
        m_pWindow->ReportError(status);
    return status;
}

bool CBasicView::SelectionTopBottom(CPointU& top, CPointU& bottom) const
{
    if (m_ViewData.m_bSel) {
        GetLogicalSelTopBottom(top, bottom, false);
    } else {
        top = bottom = m_ViewData.m_ptLogicalCaret;
    }
    return m_ViewData.m_bSel != 0;
}

void CBasicView::SetSelType(unsigned type, bool always)
{
    BeginCommand(false);
    const unsigned kind = type & ovModeMask;
    if (!(kind == ovModeBox || (kind == ovModeNone && !always)))
        g_HostSettings.m_bStickySelBox = false;
    SetSelTypeCore(*this, type, always);
    m_pWindow->OnTextEdited();
    m_pWindow->InvalidateText();
}

void CBasicView::SetStickyVerticalMode(bool on)
{
    g_HostSettings.m_bStickySelBox = on;
    if (on) {
        m_ViewData.m_bLine = 0;
        m_ViewData.m_bBox = 1;
    } else {
        m_ViewData.m_bBox = m_ViewData.m_bSel;
    }
    m_pWindow->OnTextEdited();
    m_pWindow->InvalidateText();
}

}  // namespace ov
