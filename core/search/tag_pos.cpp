// Tag-jump lines of find-in-files results: "name(line)" or "name(line,column)" at the line
// start, followed by the found text.

#include "core/search/tag_pos.h"

namespace {

bool IsDigitUnit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Reads decimal digits at p (at most 18); false when there are none.
bool ReadNumber(const char16_t*& p, const char16_t* end, int64_t& value)
{
    const char16_t* q = p;
    value = 0;
    while (q < end && IsDigitUnit(*q) && q - p < 18)
        value = value * 10 + (*q++ - u'0');
    if (q == p || (q < end && IsDigitUnit(*q)))
        return false;
    p = q;
    return true;
}

}  // namespace

int32_t GetTagPos(const char16_t* line, const char16_t* end, int32_t* start, CTagParts* parts)
{
    if (start)
        *start = 0;
    if (!line || end <= line)
        return 0;
    const char16_t* p = line;
    while (p < end && (*p == u' ' || *p == u'\t'))
        ++p;
    const char16_t* fileStart = p;
    // A file name may itself hold parentheses: the first "(" followed by a valid number part
    // ends it.
    for (const char16_t* open = fileStart; open < end; ++open) {
        const char16_t c = *open;
        if (c == 0 || c == u'\r' || c == u'\n')
            return 0;
        if (c != u'(' || open == fileStart)
            continue;
        const char16_t* q = open + 1;
        CTagParts found;
        if (!ReadNumber(q, end, found.m_nLine))
            continue;
        if (q < end && (*q == u',' || *q == u':')) {
            ++q;
            if (!ReadNumber(q, end, found.m_nColumn))
                continue;
            found.m_bHasColumn = true;
        }
        if (q >= end || *q != u')')
            continue;
        found.m_nFileStart = int32_t(fileStart - line);
        found.m_nFileEnd = int32_t(open - line);
        if (start)
            *start = found.m_nFileStart;
        if (parts)
            *parts = found;
        return int32_t(q + 1 - line);
    }
    return 0;
}
