/*
 * Decides from line lengths alone whether a regular expression operation must be refused.
 * Selections become half-open line ranges, and a range is measured only once some expression turns
 * out to be unbounded. The first refusal ends the work and goes back to the caller unchanged.
 */
#include "core/document/find/regex_line_refusal.h"

#include "core/document/doc_core.h"
#include "core/search/find_regex.h"

#include <algorithm>

namespace ov {

bool RegexRefusesLinesPast(const CRegex* regex, int64_t window)
{
    // Window + 1 is the shortest length past the window, so one question settles it for longer
    // lines too.
    return regex && !RegexCanSearch(regex, window + 1);
}

int64_t LongestLineUnits(CDocCore& doc, int64_t first, int64_t end, int64_t stopAbove)
{
    // Held for the whole walk, so the line count read next stays valid for each index.
    CCriticalSectionLock lock(doc.m_aLines.m_cs);
    const int64_t lines = doc.GetLogicalLines();
    int64_t longest = 0;
    for (int64_t y = std::max<int64_t>(first, 0); y < std::min(end, lines); ++y) {
        longest = std::max<int64_t>(longest, doc.GetLineLengthFast(y, false));
        if (longest > stopAbove)
            break;
    }
    return longest;
}

void LinesHoldingStream(CDocCore& doc, int64_t ax, int64_t ay, int64_t bx, int64_t by, int64_t& first, int64_t& end,
                        bool keepStartLine)
{
    if (by < ay || (by == ay && bx < ax)) {
        std::swap(ax, bx);
        std::swap(ay, by);
    }
    first = std::max<int64_t>(ay, 0);
    end = std::max<int64_t>(by, 0) + 1;
    if (by > ay) {
        if (bx <= 0)
            --end;
        if (keepStartLine)
            return;
        CCriticalSectionLock lock(doc.m_aLines.m_cs);
        if (first < doc.GetLogicalLines() && ax >= doc.GetLineLengthFast(first, false))
            ++first;
    }
}

HRESULT RefuseRegexLinesTooLong(CDocCore& doc, const CRegex* const* regexes, size_t count, int64_t first, int64_t end)
{
    const int64_t window = RegexWindowUnits();
    const bool unbounded =
        std::any_of(regexes, regexes + count, [window](const CRegex* r) { return RegexRefusesLinesPast(r, window); });
    if (!unbounded)
        return 0;
    return LongestLineUnits(doc, first, end, window) > window ? E_REGEX_LINE_TOO_LONG : 0;
}

HRESULT RefuseSelsLinesTooLong(CDocCore& doc, const CRegex* const* regexes, size_t count,
                               const std::vector<CSel>& sels, bool keepStartLine)
{
    for (const CSel& sel : sels) {
        int64_t first = 0, end = 0;
        LinesHoldingStream(doc, sel.m_nStartPos, sel.m_nStartLine, sel.m_nEndPos, sel.m_nEndLine, first, end,
                           keepStartLine);
        if (const HRESULT refused = RefuseRegexLinesTooLong(doc, regexes, count, first, end))
            return refused;
    }
    return 0;
}

}  // namespace ov
