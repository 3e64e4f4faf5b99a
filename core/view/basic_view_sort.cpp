// The pane object's sort and duplicate commands: the criteria come from the view core, the
// sorting from its sort entry or the document's column sort; and the caret put back on a
// visible line after a filter changed what shows.

#include "core/document/history/history_checkpoint.h"
#include "core/view/basic_view.h"
#include "core/view/caret_place.h"
#include "core/runtime/platform/no_memory.h"

#include <optional>
#include <vector>

namespace ov {

namespace {

constexpr int32_t BadArgument = int32_t(0x80070057u);
constexpr int32_t Refused = int32_t(0x80004005u);
/// A criterion that sorts columns by one line (its column field holds the line).
constexpr uint32_t SortColumnsFlag = 0x80;
/// The column sort's own "by the key line" bit, added unless it or duplicates are asked.
constexpr uint32_t ColumnsByLine = 0x4000000;
/// The view core's range: the selection over more than one line, else the whole document.
constexpr int SelectionOrDocument = 2;

/// Builds the criteria (make answers whether it did) inside a scope: 0 made, Refused when
/// declined, 0x8007000E when memory ran out (nothing changed yet; the command's host tells
/// it, as it tells the sort's own failures).
template <class TMake>
int32_t MakeKeys(TMake&& make)
{
    bool made = false;
    if (ov::RunGivingUpOnNoMemory([&] { made = make(); }) != 0)
        return int32_t(ov::E_OUTOFMEMORY);
    return made ? 0 : Refused;
}

}  // namespace

int32_t CBasicView::SortAndShow(const std::vector<CSortInfo>& keys, int64_t* count, const char16_t* locale)
{
    // A history given up at the user's word comes back when the sort changed nothing.
    std::optional<CHistoryHeldUntilChange> held(std::in_place, *m_pDoc);
    const int32_t status = SortColumnCore(Hooks(), &keys, count, SelectionOrDocument, locale, nullptr, 0);
    m_pWindow->OnTextEdited();
    m_pWindow->OnCaretMoved(false);
    return status;
}

int32_t CBasicView::Sort(uint32_t kind, const char16_t* locale, uint32_t options)
{
    if (!IsDocEditable())
        return Refused;
    BeginCommand(false);
    std::vector<CSortInfo> keys;
    if (const int32_t made = MakeKeys([&] { return MakeSortSelInfo(kind, options, false, keys); }); made != 0)
        return made;
    int64_t count = 0;
    return SortAndShow(keys, &count, locale);
}

int32_t CBasicView::Sort(const std::vector<CSortInfo>& keys, const char16_t* locale)
{
    if (!keys.empty() && (keys.front().m_dwFlags & SortColumnsFlag)) {
        if (keys.size() != 1)
            return BadArgument;
        return SortColumns(keys.front().m_nColumn, keys.front().m_dwFlags, locale);
    }
    if (!IsDocEditable())
        return Refused;
    BeginCommand(false);
    if (keys.empty())
        return BadArgument;
    int64_t count = 0;
    return SortAndShow(keys, &count, locale);
}

uint32_t CBasicView::ColumnSortFlags(uint32_t flags)
{
    flags &= ~SortColumnsFlag;
    if (!(flags & (ColumnsByLine | sortdoc::ovRemoveDuplicates)))
        flags |= ColumnsByLine;
    return flags;
}

int32_t CBasicView::SortColumns(int64_t keyLine, uint32_t flags, const char16_t* locale)
{
    CBasicDoc& doc = *m_pDoc;
    if (doc.AnyRestrict() || doc.m_nCsvMode == 0 || doc.IsFilterApplied() || doc.m_pMarkdown || !IsDocEditable() ||
        keyLine < 0 || keyLine >= doc.GetLogicalLines())
        return Refused;
    BeginCommand(false);
    // A history given up at the user's word comes back when the sort changed nothing.
    std::optional<CHistoryHeldUntilChange> held(std::in_place, doc);
    // The widths move with their columns: Undo gives them back with the text and the caret.
    const int32_t status = RunColumnOrderStep([&] { return doc.SortColumns(ColumnSortFlags(flags), keyLine, locale); });
    m_pWindow->OnTextEdited();
    m_pWindow->OnCaretMoved(false);
    return status;
}

int32_t CBasicView::DeleteDuplicates(uint32_t flags, int64_t* count)
{
    int64_t removed = 0;
    if (count)
        *count = 0;
    if (!IsDocEditable())
        return Refused;
    BeginCommand(false);
    std::vector<CSortInfo> keys;
    const bool selOnly = (flags & sortdoc::ovSortInspectSelOnly) != 0;
    if (const int32_t made =
            MakeKeys([&] { return MakeSortSelInfo(sortdoc::ovRemoveDuplicates, 0, selOnly, keys) && !keys.empty(); });
        made != 0)
        return made;
    keys.front().m_dwFlags |= flags;
    const int32_t status = SortAndShow(keys, &removed, u"");
    if (count)
        *count = removed;
    return status;
}

int64_t CBasicView::SortColumnsLine() const
{
    const int64_t line = m_ViewData.m_ptLogicalCaret.y;
    if (line < 0 || line >= m_pDoc->GetLogicalLines() || m_pDoc->GetLineLength(line, false) == 0)
        return -1;
    return line;
}

void CBasicView::AfterFilter()
{
    // Off the lines the filter hides, and once it is taken off, off those a collapsed fold
    // hides again (to the end of the shown line above, as a caret put by view position).
    const CPointU caret = OffHiddenLines(m_pDoc->LimitLogical(m_ViewData.m_ptLogicalCaret, false));
    SetLogicalCaretDataFlags(OnShownLine(*m_pDoc, caret), 1);
    m_pWindow->OnTextEdited();
    m_pWindow->OnCaretMoved(true);
}

}  // namespace ov
