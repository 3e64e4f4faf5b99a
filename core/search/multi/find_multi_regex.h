#pragma once
// The per-line matchers of batch finds whose items also hold regular expressions and number
// ranges: at each column the plain lists first, then the ranges, then the expressions, each
// in list order; the first hit ends the line.

#include "core/search/multi/find_simple.h"

#include <algorithm>
#include <cstdint>
#include <vector>

class CNumRange;
struct CRegex;

/// Statuses of a hit of a regular-expression item and of a number-range item.
inline constexpr int FindMultiRegexHit = 0x2000000D;
inline constexpr int FindMultiNumRangeHit = 0x2000000E;

/// The item a regular-expression or number-range hit came from and its length.
struct CFindMultiSide {
    int32_t m_nItem = 0;
    int32_t m_nLen = 0;
};

/// A number of the range (prefix and suffix included) that begins at p of [text, text + n),
/// after the quick test of the unit before p and the unit at p: its length, else -1. None
/// begins at n.
int32_t NumRangeStartsAt(const CNumRange& range, const char16_t* text, int32_t n, int32_t p);
/// The expression matched anchored at p (0 to n) with [text, text + n) as its subject,
/// passing its whole-word rule when it asks for one (an empty match always does): the
/// match's length, else -1. No match begins inside a surrogate pair.
int32_t RegexStartsAt(CRegex& regex, const char16_t* text, int32_t n, int32_t p);

/// The first column from p (0 to n) at which a match of the expression begins, with
/// [text, text + n) as its subject (whole words not tested): one forward search; INT32_MAX
/// when none does; -1 when it cannot tell (p inside a surrogate pair, a lone surrogate from
/// p on, the engine gave up).
int32_t RegexNextStart(CRegex& regex, const char16_t* text, int32_t n, int32_t p);
/// The same with lastLone, the last lone surrogate of [0, n) (`LastLoneSurrogate`), found
/// once by a caller that asks at many columns of one text.
int32_t RegexNextStart(CRegex& regex, const char16_t* text, int32_t n, int32_t p, int32_t lastLone);
/// The index of the last lone surrogate of [0, n) (pairs read from the start), or -1.
int32_t LastLoneSurrogate(const char16_t* text, int32_t n);
/// 0 when every expression (null ones passed over) can search a line of n units; else the
/// refusal `ov::E_REGEX_LINE_TOO_LONG` (the line is longer than the engine's window and an
/// expression has no bound on its matches), which the matchers below answer for that line.
int RegexItemsCanSearch(const std::vector<CRegex*>* regexes, int32_t n);

/// The forward walk of both batch matchers: columns p from start to max(start, n). At each,
/// plain(p) while p <= plainEnd (true: a plain item matched at p, giving 0), then each range
/// in order at p < n (0x2000000E), then each expression in order (0x2000000D); those two
/// set column to p and side to (item index, length). 1 when no column has a hit; the
/// refusal of `RegexItemsCanSearch` before any column is tried. Either
/// vector may be null. The first expressions keep, on the stack, the column before which
/// one search showed that no match of theirs begins, so they are not tried at every column.
/// (A range's scan from p may read the units after p as part of a number that begins before
/// them, so it tells nothing sure of the columns after p: ranges are tried at each column.)
template <class TPlain>
int NextMultiItemAt(int32_t start, int32_t n, int64_t plainEnd, const char16_t* text,
                    const std::vector<CRegex*>* regexes, const std::vector<CNumRange*>* ranges, TPlain&& plain,
                    int32_t& column, CFindMultiSide& side)
{
    start = std::max(start, 0);
    n = std::max(n, 0);
    const int32_t last = std::max(start, n);
    const size_t nRanges = ranges ? ranges->size() : 0;
    const size_t nRegexes = regexes ? regexes->size() : 0;
    if (const int refused = nRegexes ? RegexItemsCanSearch(regexes, n) : 0)
        return refused;
    constexpr size_t Kept = 32;
    // -1: not known; else no match of the expression begins in [p, next[i]).
    int32_t next[Kept];
    std::fill(next, next + std::min(nRegexes, Kept), -1);
    const int32_t lastLone = nRegexes ? LastLoneSurrogate(text, n) : -1;
    for (int32_t p = start; p <= last; ++p) {
        if (p <= plainEnd && plain(p))
            return 0;
        for (size_t i = 0; i < nRanges && p < n; ++i) {
            const CNumRange* range = (*ranges)[i];
            const int32_t len = range ? NumRangeStartsAt(*range, text, n, p) : -1;
            if (len >= 0) {
                side = CFindMultiSide{int32_t(i), len};
                column = p;
                return FindMultiNumRangeHit;
            }
        }
        for (size_t i = 0; i < nRegexes && p <= n; ++i) {
            CRegex* regex = (*regexes)[i];
            if (!regex)
                continue;
            if (i < Kept) {
                if (next[i] > p)
                    continue;
                next[i] = RegexNextStart(*regex, text, n, p, lastLone);
                if (next[i] > p)
                    continue;
                // A match begins at p (or the search could not tell): the anchored test with
                // the word rule decides; after it, nothing is known for the columns on.
                next[i] = -1;
            }
            const int32_t len = RegexStartsAt(*regex, text, n, p);
            if (len >= 0) {
                side = CFindMultiSide{int32_t(i), len};
                column = p;
                return FindMultiRegexHit;
            }
        }
    }
    return 1;
}

/// Columns p from start to max(start, n), the line end included. At each: the plain lists
/// as `FindMultiNextAt` tries them (while the shortest entry fits), a hit giving 0 with
/// (column, length) in out; then each range in order, a number that fits it and begins at p
/// giving 0x2000000E; then each expression in order, matched anchored at p over the whole
/// line (and passing its whole-word rule when it asks for one), giving 0x2000000D. Both
/// give (p, 0) in out and (item index, length) in side. 1 when no column has a hit; the
/// refusal of `RegexItemsCanSearch` (the backward matcher too) before any is tried.
/// lower may be null when both ignore-case lists are empty; either vector may be empty.
/// No expression match begins or ends inside a surrogate pair; nothing is tried beyond n.
int FindMultiNextRegexAt(int32_t start, const char16_t* text, const char16_t* lower, int32_t n,
                         const std::vector<CFindSimple> lists[4], CFindMultiPair& out, int32_t shortest,
                         const std::vector<CRegex*>& regexes, CFindMultiSide& side,
                         const std::vector<CNumRange*>& ranges);
/// The same backward by end column e, from min(start, n) down to 1: the plain lists as
/// `FindMultiPrevAt`, then a range whose number ends at e, then an expression whose match
/// beginning highest in the text before e (whole-word misses skipped, tested against the
/// whole line) ends at e. out holds (e - length, 0) for the last two.
int FindMultiPrevRegexAt(int32_t start, const char16_t* text, const char16_t* lower, int32_t n,
                         const std::vector<CFindSimple> lists[4], CFindMultiPair& out, int32_t shortest,
                         const std::vector<CRegex*>& regexes, CFindMultiSide& side,
                         const std::vector<CNumRange*>& ranges);
