// The document object's sort command: one criterion over the whole document.
#include "core/document/basic_doc.h"
#include "core/document/sort/sort_doc.h"

ov::HRESULT CBasicDoc::Sort(uint32_t flags, const char16_t* locale, int32_t column)
{
    const int64_t last = GetLineCount() - 1;
    // With zero lines last is -1; returning here leaves the undo grouping flag untouched.
    if (last < 0)
        return 1;
    const std::vector<CSortInfo> criteria{CSortInfo{column, flags}};
    CPointU start{0, 0};
    CPointU end{GetLineLength(last, true), last};
    int64_t count = 0;
    GetEditState().m_bNewUndoGroup = true;
    return OnSortColumn(&criteria, start, end, &count, locale ? locale : u"", nullptr, nullptr, nullptr, 0, nullptr);
}
