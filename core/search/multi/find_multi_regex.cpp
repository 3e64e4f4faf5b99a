// Batch-find line matchers with regular-expression and number-range items: the plain lists
// of find_simple.cpp at each column, then the ranges through the number-range scans, then
// the expressions through the regex host.

#include "core/search/multi/find_multi_regex.h"

#include "core/runtime/host/regex/regex.h"
#include "core/search/find_regex.h"
#include "core/search/num_range_match.h"
#include "core/search/whole_word.h"

#include <algorithm>
#include <climits>

namespace {

bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}
bool IsHexLetter(char16_t c)
{
    return (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

/// The units a number of the range's kind is made of at its edge: a number cannot begin
/// right after one of them, nor end right before one.
bool IsNumberUnit(const CNumRange& range, char16_t c)
{
    if (range.m_bIPv4)
        return IsDigit(c) || c == u'.';
    if (range.m_bIPv6)
        return IsDigit(c) || c == u':' || IsHexLetter(c);
    if (range.m_bDate)
        return IsDigit(c);
    if (range.m_bInteger)
        return IsDigit(c) || c == u'-';
    return IsDigit(c) || c == u'-' || c == range.m_chDecimal;
}

/// The units a number of the range's kind may begin or end with (a date: anything but TAB
/// and space).
bool MayEdgeNumber(const CNumRange& range, char16_t c)
{
    if (range.m_bDate && !range.m_bIPv4 && !range.m_bIPv6)
        return c != u'\t' && c != u' ';
    return IsNumberUnit(range, c);
}

bool InsidePair(const char16_t* text, int32_t n, int32_t p)
{
    return p > 0 && p < n && text[p] >= 0xDC00 && text[p] <= 0xDFFF && text[p - 1] >= 0xD800 &&
           text[p - 1] <= 0xDBFF;
}

}  // namespace

int32_t NumRangeStartsAt(const CNumRange& range, const char16_t* text, int32_t n, int32_t p)
{
    if (p >= n)
        return -1;
    if (p > 0 && IsNumberUnit(range, text[p - 1]))
        return -1;
    // The unit at p only tells where a bare number may begin; a prefix begins otherwise.
    if (range.m_sPrefix.empty() && !MayEdgeNumber(range, text[p]))
        return -1;
    const char16_t* match[2] = {nullptr, nullptr};
    if (!FindNumRangeInString(text + p, text, text + n, range, match) || match[0] != text + p)
        return -1;
    return int32_t(match[1] - match[0]);
}

namespace {

/// A range whose number ends at e: its length, else -1.
int32_t RangeEndsAt(const CNumRange& range, const char16_t* text, int32_t n, int32_t e)
{
    if (e < n && IsNumberUnit(range, text[e]))
        return -1;
    if (range.m_sSuffix.empty() && !MayEdgeNumber(range, text[e - 1]))
        return -1;
    const char16_t* match[2] = {nullptr, nullptr};
    if (!FindNumRangeInStringBackward(text + e, text, text + n, range, match) || match[1] != text + e)
        return -1;
    return int32_t(match[1] - match[0]);
}

/// The whole-word rule of expression items over the whole line.
bool StandsAlone(const CRegex& regex, const char16_t* text, int32_t n, int32_t col, int32_t len)
{
    if (!regex.m_u16.m_bWholeWord || len == 0)
        return true;
    const char16_t* extra = regex.m_u16.m_sAlnum.empty() ? nullptr : regex.m_u16.m_sAlnum.c_str();
    return IsWholeWordAt(text + col, col == 0 ? nullptr : text + col - 1, len, extra, text + n);
}

}  // namespace

int32_t RegexStartsAt(CRegex& regex, const char16_t* text, int32_t n, int32_t p)
{
    if (InsidePair(text, n, p))
        return -1;
    // A line longer than the engine's window is given as the slice the expression's reach
    // covers around p; the region's offsets count from that slice.
    const char16_t* given = ov::RegexMatchAtInText(&regex, text, text + n, text + p);
    if (!given)
        return -1;
    int offset = 0, length = 0;
    if (!ov::RegexGroup(regex, 0, offset, length) || given + offset != text + p)
        return -1;
    return StandsAlone(regex, text, n, p, length) ? length : -1;
}

int RegexItemsCanSearch(const std::vector<CRegex*>* regexes, int32_t n)
{
    if (regexes)
        for (const CRegex* regex : *regexes)
            if (regex && !ov::RegexCanSearch(regex, n))
                return static_cast<int>(ov::E_REGEX_LINE_TOO_LONG);
    return 0;
}

int32_t LastLoneSurrogate(const char16_t* text, int32_t n)
{
    int32_t lastLone = -1;
    for (int32_t k = 0; k < n; ++k) {
        const char16_t c = text[k];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (k + 1 >= n || text[k + 1] < 0xDC00 || text[k + 1] > 0xDFFF)
                lastLone = k;
            else
                ++k;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            lastLone = k;
        }
    }
    return lastLone;
}

int32_t RegexNextStart(CRegex& regex, const char16_t* text, int32_t n, int32_t p)
{
    return RegexNextStart(regex, text, n, p, LastLoneSurrogate(text, n));
}

int32_t RegexNextStart(CRegex& regex, const char16_t* text, int32_t n, int32_t p, int32_t lastLone)
{
    if (InsidePair(text, n, p))
        return -1;
    // The engine steps over the text a character at a time, a lone surrogate with the unit
    // after it: the columns it steps over are not tried by the search. (From a column that
    // is not inside a pair the pairs read as from the start, so one walk serves every p.)
    if (p <= lastLone)
        return -1;
    bool failed = false;
    const char16_t* at = ov::RegexSearchInText(regex, text, text + n, text + p, &failed);
    if (failed)
        return -1;
    return at ? int32_t(at - text) : INT32_MAX;
}

namespace {

/// The match beginning highest over the text before e that passes the whole-word rule
/// (tested against the whole line), when it ends at e: its length, else -1. No match ends
/// inside a surrogate pair.
int32_t RegexEndsAt(CRegex& regex, const char16_t* text, int32_t n, int32_t e)
{
    if (InsidePair(text, n, e))
        return -1;
    // The search itself tests no words: its subject ends at e, not at the line end.
    const bool wholeWord = regex.m_u16.m_bWholeWord;
    regex.m_u16.m_bWholeWord = false;
    int32_t result = -1;
    const char16_t* limit = text + e;
    for (;;) {
        const char16_t *ms = nullptr, *me = nullptr, *next = nullptr;
        if (!FindRegexInString(&regex, text, text + e, false, &ms, &me, &next, false, false, text, limit, false))
            break;
        const int32_t col = int32_t(ms - text), len = int32_t(me - ms);
        regex.m_u16.m_bWholeWord = wholeWord;
        const bool alone = StandsAlone(regex, text, n, col, len);
        regex.m_u16.m_bWholeWord = false;
        if (alone) {
            if (me == text + e)
                result = len;
            break;
        }
        if (ms <= text)
            break;
        limit = ms - 1;
    }
    regex.m_u16.m_bWholeWord = wholeWord;
    return result;
}

}  // namespace

int FindMultiNextRegexAt(int32_t start, const char16_t* text, const char16_t* lower, int32_t n,
                         const std::vector<CFindSimple> lists[4], CFindMultiPair& out, int32_t shortest,
                         const std::vector<CRegex*>& regexes, CFindMultiSide& side,
                         const std::vector<CNumRange*>& ranges)
{
    const int64_t plainEnd = int64_t(std::max(n, 0)) - std::max(shortest, 1);
    auto plain = [&](int32_t p) { return FindMultiTryStart(p, text, lower, n, lists, out) == 0; };
    int32_t column = 0;
    const int status = NextMultiItemAt(start, n, plainEnd, text, &regexes, &ranges, plain, column, side);
    if (status == FindMultiRegexHit || status == FindMultiNumRangeHit)
        out = CFindMultiPair{column, 0};
    return status;
}

int FindMultiPrevRegexAt(int32_t start, const char16_t* text, const char16_t* lower, int32_t n,
                         const std::vector<CFindSimple> lists[4], CFindMultiPair& out, int32_t shortest,
                         const std::vector<CRegex*>& regexes, CFindMultiSide& side,
                         const std::vector<CNumRange*>& ranges)
{
    n = std::max(n, 0);
    start = std::min(start, n);
    if (const int refused = RegexItemsCanSearch(&regexes, n))
        return refused;
    const int32_t plainLow = std::max(shortest, 1);
    for (int32_t e = start; e >= 1; --e) {
        if (e >= plainLow && FindMultiTryEnd(e, text, lower, n, lists, out) == 0)
            return 0;
        for (size_t i = 0; i < ranges.size(); ++i) {
            const int32_t len = ranges[i] ? RangeEndsAt(*ranges[i], text, n, e) : -1;
            if (len >= 0) {
                side = CFindMultiSide{int32_t(i), len};
                out = CFindMultiPair{e - len, 0};
                return FindMultiNumRangeHit;
            }
        }
        for (size_t i = 0; i < regexes.size(); ++i) {
            const int32_t len = regexes[i] ? RegexEndsAt(*regexes[i], text, n, e) : -1;
            if (len >= 0) {
                side = CFindMultiSide{int32_t(i), len};
                out = CFindMultiPair{e - len, 0};
                return FindMultiRegexHit;
            }
        }
    }
    return 1;
}
