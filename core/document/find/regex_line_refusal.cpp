#include "core/document/find/regex_line_refusal.h"

#include "core/document/doc_core.h"
#include "core/search/find_regex.h"

#include <algorithm>

namespace ov {

HRESULT RefuseRegexLinesTooLong(CDocCore& doc, const CRegex* const* regexes, size_t count, int64_t first, int64_t end)
{
    const int64_t window = RegexWindowUnits();
    const bool unbounded = std::any_of(regexes, regexes + count,
                                       [window](const CRegex* r) { return r && !RegexCanSearch(r, window + 1); });
    if (!unbounded)
        return 0;
    CCriticalSectionLock lock(doc.m_aLines.m_cs);
    const int64_t lines = doc.GetLogicalLines();
    for (int64_t y = std::max<int64_t>(first, 0); y < std::min(end, lines); ++y)
        if (doc.GetLineLengthFast(y, false) > window)
            return E_REGEX_LINE_TOO_LONG;
    return 0;
}

}  // namespace ov
