// The line search on treated text (FuzzyCheckLine) and the scan of a whole text for every
// fuzzy match (CFuzzyCore::Grep), which runs it from one match's end to the next.

#include "core/search/fuzzy/fuzzy_find.h"

#include "core/search/fuzzy/detail/walk_filters.h"

#include "core/runtime/host/core_globals.h"
#include "core/runtime/kernels/kernel_table.h"

#include <algorithm>
#include <climits>
#include <string>

namespace {

bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

/// The end of the segment from pos: the next CR or LF, or end. A match of a pattern
/// without a line break never holds one, also when its budget covers the whole pattern.
const char16_t* SegmentEnd(const char16_t* pos, const char16_t* end)
{
    const char16_t* nl = NextCrLfW(pos, end);
    return nl ? nl : end;
}

}  // namespace

const char16_t* FuzzyCheckLine(const CFuzzyCore& core, const char16_t* first, const char16_t* lineStart,
                               const char16_t* end, const CFuzzyFind& find, int* length, uint64_t flags,
                               const char16_t** lineEnd)
{
    if (!first || !end || first > end || find.m_strFind.empty())
        return nullptr;
    const int64_t n = int64_t(find.m_strFind.size());
    const int e = std::max(find.m_nMaxEdit, 0);
    const bool wholeWord = (flags & FuzzyFlagWholeWord) != 0;
    if (!wholeWord && e == 0) {
        const char16_t* q = n <= end - first ? wmemstr(first, end, find.m_strFind.data(), int(n)) : nullptr;
        if (q && length)
            *length = int(n);
        return q;
    }
    if (!find.HasPart(first, end, false))
        return nullptr;
    const char16_t* segEnd = find.m_bHasNewLine                       ? end
                             : lineEnd && *lineEnd && *lineEnd >= first ? *lineEnd
                                                                        : SegmentEnd(first, end);
    if (lineEnd)
        *lineEnd = segEnd;
    const char16_t* lastStart = end - std::max<int64_t>(n - e, 0);
    if (lastStart < first)
        return nullptr;
    const char16_t* best = nullptr;
    int bestCost = INT_MAX;
    // The potential test with each unit's next occurrence kept: a segment is scanned about
    // once a unit, not once a position.
    ov::fuzzy_detail::CPotentialCursor potentials(find);
    // A start outside every window of the pattern's unedited slices is a miss without a
    // try; a run of them before any match is passed over whole.
    ov::fuzzy_detail::CSliceWindows windows(find, first, end);
    for (const char16_t* pos = first; pos <= lastStart;) {
        const char16_t* cand = pos;
        if (cand < segEnd) {
            const char16_t* potential = potentials.At(cand, segEnd);
            cand = potential ? potential : segEnd;
            // A start is never the second half of a pair (the test may propose one).
            if (cand > first && cand < segEnd && IsLow(*cand) && IsHigh(cand[-1]))
                ++cand;
            // The starts passed over are misses: they end the run of matching starts, as
            // they do for a search begun among them.
            if (best && cand != pos)
                break;
        }
        bool windowed = true;
        if (windows.Active() && cand < segEnd) {
            const char16_t* next = windows.Next(cand);
            if (next != cand) {
                // Every start from cand to next is a miss.
                if (best || !next)
                    break;
                // Without a best the walk would step through them: go on at next (never
                // the second unit of a pair, which a step passes over) or the segment end.
                if (next >= segEnd) {
                    pos = segEnd;
                    continue;
                }
                if (!IsLow(*next)) {
                    pos = next;
                    continue;
                }
                windowed = false;
            }
        }
        int len = 0, cost = 0;
        const bool wordStart = !wholeWord || cand <= lineStart ||
                               g_abBasicWordType[cand[-1]] != 0 || (cand < end && g_abBasicWordType[*cand] != 0);
        if (cand < segEnd && wordStart && windowed)
            len = FuzzyMatchAt(core, cand, segEnd - cand, find, wholeWord, &cost);
        if (len > 0 && cost == 0) {
            if (length)
                *length = len;
            return cand;
        }
        if (len > 0) {
            if (cost < bestCost || (cost == bestCost && len == n)) {
                best = cand;
                bestCost = cost;
            }
        } else if (best) {
            break;
        }
        if (cand >= end)
            break;
        pos = cand + (cand + 1 < end && IsLow(cand[1]) ? 2 : 1);
        if (!find.m_bHasNewLine && segEnd != end && pos > segEnd) {
            segEnd = SegmentEnd(pos, end);
            if (lineEnd)
                *lineEnd = segEnd;
        }
    }
    if (!best)
        return nullptr;
    // The length is measured again: never that of a candidate tried later. The walk leaves
    // the segment of its best start only by ending, so segEnd is that segment's end.
    const int len = FuzzyMatchAt(core, best, segEnd - best, find, wholeWord, nullptr);
    if (length)
        *length = len;
    return best;
}

bool FuzzyWholeWordIn(const char16_t* first, const char16_t* last, const char16_t* begin, const char16_t* end)
{
    if (end <= begin)
        return true;
    const auto word = [](char16_t c) { return g_abBasicWordType[c] == 0; };
    if (begin > first && word(begin[-1]) && word(*begin))
        return false;
    return !(end < last && word(end[-1]) && word(*end));
}

void FuzzyForEachMatch(const CFuzzyCore& core, const CFuzzyFind& find, const char16_t* first, const char16_t* last,
                       const char16_t* lower, uint64_t flags,
                       bool (*callback)(void* data, const char16_t* first, const char16_t* last), void* data)
{
    if (!callback || !first || !last || last <= first || find.m_strFind.empty())
        return;
    const bool matchCase = (flags & FuzzyFlagMatchCase) != 0;
    std::u16string work;
    const bool treated = core.NeedTreat() && core.TreatStr(work, first, last);
    const bool ownLower = !treated && !matchCase && !lower;
    if (ownLower) {
        work.resize(size_t(last - first));
        MakeLowerFast(first, work.data(), long(last - first));
    } else if (treated && !matchCase) {
        MakeLowerFast(work.data(), work.data(), long(work.size()));
    }
    // The searched form: the treated text, a lowered copy (same offsets) or the text itself.
    // Matches map back to whole characters, from the end of the last match: p and w are the
    // same place of the text and of its searched form, and the next search begins after the
    // last character of the match, as a search begun there would.
    const char16_t* w = treated || ownLower ? work.data() : !matchCase ? lower : first;
    const char16_t* const we = w + (treated ? ptrdiff_t(work.size()) : last - first);
    const char16_t* p = first;
    const bool wholeWord = (flags & FuzzyFlagWholeWord) != 0;
    // Where a whole-word match needs no boundary before it: the start, then each match's end.
    const char16_t* lineStart = w;
    const char16_t* lineEnd = nullptr;
    // The place matches map from (ap in the text, aw in the searched form): p where a walk
    // may begin there (FuzzyAnchorsAt), else the last such place before it.
    const char16_t* ap = p;
    const char16_t* aw = w;
    const auto moveTo = [&](const char16_t* to) {
        w = aw + (treated ? core.GetTreatedLen(ap, to) : to - ap);
        p = to;
        if (!treated || FuzzyAnchorsAt(core, first, last, p)) {
            ap = p;
            aw = w;
        }
    };
    while (w < we) {
        int len = 0;
        const char16_t* m = FuzzyCheckLine(core, w, lineStart, we, find, &len, flags, &lineEnd);
        if (!m || len <= 0)
            return;
        int64_t at = m - aw, n = len;
        FuzzyTextSpan(core, ap, last, treated, at, n, &at, &n);
        const char16_t* begin = ap + at;
        const char16_t* end = begin + n;
        if (n <= 0 || end <= p)
            return;  // a match covers at least one character after the last one
        if (wholeWord && !FuzzyWholeWordIn(first, last, begin, end)) {
            // Whole characters that are no whole word of the text itself: the search begins
            // again after the first of them.
            moveTo(FuzzyCharacterStart(core, ap, last, begin + 1));
            continue;
        }
        moveTo(end);
        lineStart = w;
        if (!callback(data, begin, end))
            return;
    }
}

void CFuzzyCore::Grep(bool (*callback)(void* data, const char16_t* first, const char16_t* last), void* data,
                      uint64_t flags, const char16_t* first, const char16_t* last, const char16_t* pattern,
                      int32_t length) const
{
    if (!callback || !first || !last || last < first || !pattern || length <= 0)
        return;
    const bool matchCase = (flags & FuzzyFlagMatchCase) != 0;
    CFuzzyFind find;
    if (!SetFind(&find, pattern, length, matchCase))
        return;
    FuzzyForEachMatch(*this, find, first, last, nullptr, flags, callback, data);
}
