// The pane's filter commands: the document filters, and the caret goes back to a shown line;
// a refused filter leaves the selection and the caret as they were.

#include "core/document/basic_doc.h"
#include "core/view/basic_view.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace ov {

namespace {

long ToLong(int64_t n) { return long(std::clamp<int64_t>(n, LONG_MIN, LONG_MAX)); }

}  // namespace

int32_t CBasicView::Filter(const char16_t* text, uint64_t flags, int32_t before, int32_t after, long* count)
{
    BeginCommand(false);
    int64_t lines = 0;
    const int32_t status = m_pDoc->Filter(text, flags, before, after, &lines);
    if (count)
        *count = ToLong(lines);
    // A refused filter changed nothing: the selection and the caret stay where they were.
    if (status < 0)
        return status;
    EditDeselect();
    AfterFilter();
    return status;
}

int32_t CBasicView::Filter(const std::vector<CFilterDlgItem>& conditions, int32_t before, int32_t after, long* count,
                           long* blocks)
{
    BeginCommand(false);
    int64_t lines = 0, sets = 0;
    const int32_t status = m_pDoc->Filter(conditions, before, after, &lines, &sets);
    if (count)
        *count = ToLong(lines);
    if (blocks)
        *blocks = ToLong(sets);
    if (status < 0)
        return status;
    EditDeselect();
    AfterFilter();
    return status;
}

}  // namespace ov
