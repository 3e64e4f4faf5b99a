// The pane object's column commands that the column dialogs call: move or copy the selected
// columns to a place, combine them into one, split columns at a separator, and extract
// columns into another document.

#include "core/document/cells/column_refusals.h"
#include "core/document/csv/column_entries.h"
#include "core/runtime/platform/no_memory.h"
#include "core/view/basic_view.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace ov {

namespace {

// Each command checks its arguments and the document's state first, then runs the work under
// RunNoMemoryScope, so a memory shortage comes back as a status code. The three that edit this
// document open a command before the work and tell the window afterwards, whatever the status.
// ExtractColumns does neither, as its output goes to another document.
constexpr int32_t BadArgument = int32_t(0x80070057u);
constexpr int32_t Refused = int32_t(0x80004005u);

}  // namespace

int32_t CBasicView::MoveColumnsTo(int32_t to, bool copy)
{
    if (!IsDocEditable() || m_pDoc->m_nCsvMode == 0)
        return Refused;
    if (!CanEditColumnsCore())
        return ColumnEditRefusalCore();
    int32_t first = -1, last = -1;
    if (!GetSelectedColumns(first, last, nullptr) || to < 0)
        return Refused;
    // A target equal to the column count passes, since it names the place after the last column:
    // with four columns, 4 is accepted and 5 refused.
    if (to > m_pDoc->GetSepPosCount())
        return E_MOVE_PAST_COLUMNS;
    BeginCommand(false);
    int status = 0;
    // A nonzero result means memory ran out, and it replaces whatever status the core had set.
    if (const int32_t memory = ov::RunNoMemoryScope(
            [&] { status = MoveColumnCore(Hooks(), first, last, to, copy ? ovColumnCopy : ovColumnMove); }))
        status = memory;
    m_pWindow->OnTextEdited();
    m_pWindow->OnCaretMoved(true);
    return status;
}

int32_t CBasicView::CombineColumns(const char16_t* separator, uint32_t type, uint32_t flags, const char16_t* locale)
{
    if (!IsDocEditable() || m_pDoc->m_nCsvMode == 0)
        return Refused;
    // Stricter than MoveColumnsTo: any restriction on the document refuses the command, even where
    // CanEditColumnsCore would allow it.
    if (m_pDoc->AnyRestrict() || !CanEditColumnsCore())
        return ColumnEditRefusalCore();
    int32_t first = -1, last = -1;
    if (!GetSelectedColumns(first, last, nullptr) || last < first)
        return Refused;
    if (last == first)
        return E_COMBINE_ONE_COLUMN;
    BeginCommand(false);
    int32_t status = 0;
    if (const int32_t memory = ov::RunNoMemoryScope([&] {
            // A null separator joins as empty text, so the core gets a valid pointer.
            status = CombineColumnsCore(Hooks(), first, last, type, separator ? separator : u"", flags,
                                        locale ? locale : u"");
        }))
        status = memory;
    m_pWindow->OnTextEdited();
    m_pWindow->OnCaretMoved(true);
    return status;
}

int32_t CBasicView::SplitColumn(const std::vector<int32_t>& columns, const char16_t* separator, int32_t type,
                                int32_t limit, uint32_t flags, const char16_t* locale)
{
    // The cast to unsigned lets the upper bound catch negative types too: -1 becomes 4294967295.
    // The size limit keeps the later narrowing of columns.size() to int32_t exact.
    if (!separator || !*separator || columns.empty() || columns.size() > size_t(INT32_MAX) ||
        uint32_t(type) < ovSplitIntoColumns || uint32_t(type) > ovSplitIntoNone || limit < 0)
        return BadArgument;
    if (!IsDocEditable() || m_pDoc->m_nCsvMode == 0)
        return Refused;
    // A stale or foreign column list is refused before anything, the selection included, changes.
    const int32_t count = m_pDoc->GetSepPosCount();
    if (std::any_of(columns.begin(), columns.end(), [count](int32_t c) { return c < 0 || c >= count; }))
        return BadArgument;
    BeginCommand(false);
    // This check runs after BeginCommand, so its refusal skips the split but still reaches the
    // window calls below.
    int32_t status = CanSplitColumnCore(Hooks(), type);
    if (status == 0) {
        if (const int32_t memory = ov::RunNoMemoryScope([&] {
                status = SplitColumnCore(Hooks(), columns.data(), int32_t(columns.size()), type, separator, limit,
                                         flags, locale ? locale : u"");
            }))
            status = memory;
    }
    m_pWindow->OnTextEdited();
    m_pWindow->OnCaretMoved(true);
    return status;
}

int32_t CBasicView::ExtractColumns(const std::vector<CSortInfo>& columns, CBasicDoc& result, int64_t* lines)
{
    // Cleared before the checks, so a refused call leaves 0 here and not the caller's old value.
    if (lines)
        *lines = 0;
    if (m_pDoc->m_nCsvMode == 0 || columns.empty())
        return Refused;
    int32_t status = 0;
    if (const int32_t memory = ov::RunNoMemoryScope([&] { status = m_pDoc->ExtractColumns(columns, result, lines); }))
        status = memory;
    return status;
}

}  // namespace ov
