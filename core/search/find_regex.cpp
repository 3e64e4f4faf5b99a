// Regular-expression search over a UTF-16 range through the core's regex factory.

#include "core/search/find_regex.h"

#include "core/runtime/host/regex/regex.h"

int FindRegexInString(CRegex* regex, const char16_t* first, const char16_t* end, bool forward,
                      const char16_t** matchStart, const char16_t** matchEnd, const char16_t** lastPos,
                      const char16_t* rangeFirst, const char16_t* rangeEnd)
{
    if (!regex || !first || end < first)
        return 0;
    const char16_t* from = rangeFirst ? rangeFirst : first;
    const char16_t* last = rangeEnd ? rangeEnd : end;
    const char16_t* found = nullptr;
    int start = 0, length = 0;
    if (forward) {
        found = ov::RegexSearch(*regex, first, last, from, false);
        if (found && !ov::RegexGroup(*regex, 0, start, length))
            found = nullptr;
    } else {
        // The last match: step forward over the matches and keep the final one.
        for (const char16_t* p = from; p <= last;) {
            const char16_t* hit = ov::RegexSearch(*regex, first, last, p, false);
            int s = 0, n = 0;
            if (!hit || !ov::RegexGroup(*regex, 0, s, n))
                break;
            found = hit;
            start = s;
            length = n;
            p = first + s + (n > 0 ? n : 1);
        }
    }
    if (!found)
        return 0;
    if (matchStart)
        *matchStart = first + start;
    if (matchEnd)
        *matchEnd = first + start + length;
    if (lastPos)
        *lastPos = first + start + length;
    return 1;
}
