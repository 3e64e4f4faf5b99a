// Regular-expression search over a UTF-16 range: the subject window, the range of
// beginnings, the end-within-limit rule and the whole-word test.

#include "core/search/find_regex.h"

#include "core/runtime/host/regex/regex.h"
#include "core/runtime/host/regex/regex_subject.h"
#include "core/search/whole_word.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

namespace {

constexpr int64_t MaxSubjectUnits = (int64_t(1) << 30) - 1;
std::atomic<int64_t> g_nWindowUnits{MaxSubjectUnits};

void NoteTooLong(bool* tooLong, bool* failed = nullptr)
{
    if (tooLong)
        *tooLong = true;
    if (failed)
        *failed = true;
}

bool IsHigh(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLow(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

// One code point on from p (two units over a surrogate pair), never past end.
const char16_t* NextCodePoint(const char16_t* p, const char16_t* end)
{
    if (p >= end)
        return p + 1;
    return p + (IsHigh(p[0]) && p + 1 < end && IsLow(p[1]) ? 2 : 1);
}

// One code point back from p (two units over a surrogate pair), never before begin.
const char16_t* PrevCodePoint(const char16_t* p, const char16_t* begin)
{
    return p - (p - 2 >= begin && IsLow(p[-1]) && IsHigh(p[-2]) ? 2 : 1);
}

// The engine keeps a forward match inside its search range, so the search runs to the subject
// end and a match beginning at or after rangeEnd counts as none (the engine's match is the
// leftmost, so none begins earlier).
const char16_t* SearchForward(CRegex& regex, const char16_t* first, const char16_t* last, const char16_t* from,
                              const char16_t* rangeEnd)
{
    const char16_t* hit = ov::RegexSearchRange(regex, first, last, from, last);
    return hit && (hit < rangeEnd || (hit == from && from == rangeEnd)) ? hit : nullptr;
}

// The match beginning highest in [low, high], running as far as the subject allows; leftmost
// is the lowest beginning of any match at or after low (null: none). The engine's backward
// search only takes matches ending within one character past high (a look-ahead sees the
// text cut there), so its answer is neither sure nor the highest: the positions above it
// are tried anchored, highest first, then the answer itself by a forward match there; when
// that fails (a negative look-ahead the cut let pass) the search goes on below it.
const char16_t* SearchBackward(CRegex& regex, const char16_t* first, const char16_t* last, const char16_t* low,
                               const char16_t* high, const char16_t* leftmost)
{
    auto insidePair = [&](const char16_t* p) { return p > first && p < last && IsLow(*p) && IsHigh(p[-1]); };
    if (insidePair(high))
        --high;
    for (;;) {
        if (!leftmost || leftmost > high)
            return nullptr;
        const char16_t* bound = ov::RegexSearchRange(regex, first, last, high, low);
        if (bound && insidePair(bound))
            --bound;
        if (!bound || bound < leftmost || bound > high)
            bound = leftmost;
        for (const char16_t* p = high; p > bound; p = PrevCodePoint(p, first)) {
            if (insidePair(p))
                continue;
            if (ov::RegexSearch(regex, first, last, p, true))
                return p;
        }
        if (ov::RegexSearch(regex, first, last, bound, true))
            return bound;
        if (bound <= leftmost)
            return nullptr;
        high = PrevCodePoint(bound, first);
    }
}

/// The slices of a text longer than the engine's window: each holds every unit a match at
/// one of its trusted starts reads (reach units on both sides, the text's own ends kept).
struct CSlicer {
    const char16_t* begin;
    const char16_t* end;
    int64_t window;
    int64_t reach;
    bool sliced;

    /// A slice's edge never splits a surrogate pair: Edge moves it back, EdgeUp on (a slice
    /// begun a window before its end must not grow past the window).
    const char16_t* Edge(const char16_t* p) const
    {
        return p > begin && p < end && IsLow(*p) && IsHigh(p[-1]) ? p - 1 : p;
    }
    const char16_t* EdgeUp(const char16_t* p) const { return Edge(p) == p ? p : p + 1; }
    /// Forward from pos: [a, b), starts below tEnd trusted (cut to rangeEnd).
    void From(const char16_t* pos, const char16_t* rangeEnd, const char16_t*& a, const char16_t*& b,
              const char16_t*& tEnd) const
    {
        if (!sliced) {
            a = begin;
            b = end;
            tEnd = rangeEnd;
            return;
        }
        a = pos - begin <= reach ? begin : Edge(pos - reach);
        b = end - a <= window ? end : Edge(a + window);
        tEnd = b == end ? rangeEnd : std::min(rangeEnd, b - reach);
    }
    /// Backward down from high: [a, b), starts from tLo (at least low) trusted.
    void Down(const char16_t* high, const char16_t* low, const char16_t*& a, const char16_t*& b,
              const char16_t*& tLo) const
    {
        if (!sliced) {
            a = begin;
            b = end;
            tLo = low;
            return;
        }
        b = end - high <= reach ? end : Edge(high + reach);
        a = b - begin <= window ? begin : EdgeUp(b - window);
        tLo = a == begin ? low : std::max(low, a + reach);
    }
};

}  // namespace

namespace ov {

int64_t RegexWindowUnits()
{
    return g_nWindowUnits.load(std::memory_order_relaxed);
}

void SetRegexWindowUnitsForTest(int64_t units)
{
    g_nWindowUnits.store(units > 0 ? std::min(units, MaxSubjectUnits) : MaxSubjectUnits, std::memory_order_relaxed);
}

bool RegexCanSearch(const CRegex* regex, int64_t units)
{
    if (units <= RegexWindowUnits())
        return true;
    const int64_t reach = regex ? regex->m_u16.m_nReach : -1;
    return reach >= 0 && reach * 4 <= RegexWindowUnits();
}

const char16_t* RegexMatchAtInText(CRegex* regex, const char16_t* first, const char16_t* last, const char16_t* at)
{
    if (!regex || !first || at < first || at > last || !RegexCanSearch(regex, last - first))
        return nullptr;
    const char16_t* a = first;
    const char16_t* b = last;
    if (last - first > RegexWindowUnits()) {
        const CSlicer slicer{first, last, RegexWindowUnits(), regex->m_u16.m_nReach, true};
        a = at - first <= slicer.reach ? first : slicer.Edge(at - slicer.reach);
        b = last - at <= slicer.reach ? last : slicer.Edge(at + slicer.reach);
    }
    return RegexSearch(*regex, a, b, at, true) ? a : nullptr;
}

const char16_t* RegexSearchInText(CRegex& regex, const char16_t* first, const char16_t* last, const char16_t* from,
                                  bool* failed, bool* tooLong)
{
    if (tooLong)
        *tooLong = false;
    if (last - first <= RegexWindowUnits())
        return RegexSearch(regex, first, last, from, false, failed);
    if (failed)
        *failed = false;
    if (!RegexCanSearch(&regex, last - first)) {
        NoteTooLong(tooLong, failed);
        return nullptr;
    }
    const CSlicer slicer{first, last, RegexWindowUnits(), regex.m_u16.m_nReach, true};
    for (const char16_t* pos = from;;) {
        const char16_t *a = nullptr, *b = nullptr, *tEnd = nullptr;
        slicer.From(pos, last, a, b, tEnd);
        bool gaveUp = false;
        const char16_t* hit = RegexSearch(regex, a, b, pos, false, &gaveUp);
        if (gaveUp) {
            if (failed)
                *failed = true;
            return nullptr;
        }
        if (hit && hit < tEnd)
            return hit;
        if (tEnd >= last)
            return hit;
        pos = tEnd;  // the next slice: no match begins before its trusted part
    }
}

}  // namespace ov

int FindRegexInString(CRegex* regex, const char16_t* text, const char16_t* textEnd, bool forward,
                      const char16_t** matchStart, const char16_t** matchEnd, const char16_t** next,
                      bool fromStart, bool toLimit, const char16_t* start, const char16_t* limit,
                      bool endWithinLimit, bool* tooLong)
{
    if (tooLong)
        *tooLong = false;
    if (!matchStart || !matchEnd || !next)
        return 0;
    if (!regex || !text) {
        *next = forward ? limit : start;
        return 0;
    }
    if (!textEnd) {
        textEnd = text;
        while (*textEnd)
            ++textEnd;
    }
    if (!limit)
        limit = textEnd;
    if (!start)
        start = text;
    // No match begins inside a surrogate pair and no subject splits one: a start there is
    // the start after the pair, a limit there the limit before it.
    if (start > text && start < textEnd && IsLow(*start) && IsHigh(start[-1]))
        ++start;
    if (limit > text && limit < textEnd && IsLow(*limit) && IsHigh(limit[-1]))
        --limit;
    const char16_t* subjectBegin = fromStart ? start : text;
    const char16_t* subjectEnd = toLimit ? limit : textEnd;
    const char16_t* rangeEnd = endWithinLimit ? subjectEnd : limit;
    const bool wholeWord = regex->m_u16.m_bWholeWord;
    const char16_t* extra = regex->m_u16.m_sAlnum.empty() ? nullptr : regex->m_u16.m_sAlnum.c_str();
    regex->m_u16.m_pStart = subjectBegin;
    regex->m_u16.m_pEnd = subjectEnd;
    // Every try below (anchored ones backward, the search after a rejected match) reads the
    // subject scanned, and copied where it must be, once.
    const ov::CRegexSubjectScope scope(*regex, subjectBegin, subjectEnd);

    auto fail = [&] {
        *next = forward ? limit : start;
        return 0;
    };
    if (start < subjectBegin || start > subjectEnd || rangeEnd < start)
        return fail();
    // The engine's match offsets are 32-bit byte counts: a longer subject is searched in
    // slices the expression's reach lets overlap; without a reach it cannot be searched.
    const int64_t window = ov::RegexWindowUnits();
    const CSlicer slicer{subjectBegin, subjectEnd, window, regex->m_u16.m_nReach, subjectEnd - subjectBegin > window};
    if (slicer.sliced && !ov::RegexCanSearch(regex, subjectEnd - subjectBegin)) {
        NoteTooLong(tooLong);
        return fail();
    }

    const char16_t* pos = forward ? start : rangeEnd;
    // Backward: no match begins below the first one found forward from the low end of a
    // subject (one search a subject or slice, however many matches are turned down).
    const char16_t *leftmost = nullptr, *leftmostOf = nullptr;
    for (;;) {
        const char16_t* hit = nullptr;
        if (forward) {
            const char16_t *a = nullptr, *b = nullptr, *tEnd = nullptr;
            slicer.From(pos, rangeEnd, a, b, tEnd);
            hit = SearchForward(*regex, a, b, pos, tEnd);
            if (!hit && tEnd < rangeEnd) {
                pos = tEnd;  // the next slice: no match begins before its trusted part
                continue;
            }
        } else {
            const char16_t *a = nullptr, *b = nullptr, *tLo = nullptr;
            slicer.Down(pos, start, a, b, tLo);
            if (leftmostOf != b) {
                leftmost = ov::RegexSearchRange(*regex, a, b, tLo, b);
                leftmostOf = b;
            }
            hit = SearchBackward(*regex, a, b, tLo, pos, leftmost);
            if (!hit && tLo > start) {
                pos = PrevCodePoint(tLo, subjectBegin);
                continue;
            }
        }
        int offset = 0;
        int length = 0;
        if (!hit || !ov::RegexGroup(*regex, 0, offset, length))
            return fail();
        const char16_t* ms = static_cast<const char16_t*>(regex->m_u16.m_pStart) + offset;
        const char16_t* me = ms + length;
        *next = forward ? me : ms;
        bool accept = true;
        if (endWithinLimit && me > limit) {
            if (forward)
                return fail();
            accept = false;
        }
        if (accept && wholeWord && length > 0)
            accept = IsWholeWordAt(ms, ms == text ? nullptr : ms - 1, length, extra, subjectEnd);
        if (accept) {
            *matchStart = ms;
            *matchEnd = me;
            return 1;
        }
        // A rejected match: no other match begins where it begins, so go on past it; an empty
        // one moves a whole code point so the search never lands inside a surrogate pair.
        if (forward) {
            pos = length > 0 ? me : NextCodePoint(ms, subjectEnd);
            if (pos >= rangeEnd)
                return fail();
        } else {
            pos = PrevCodePoint(ms, subjectBegin);
            if (pos <= start)
                return fail();
        }
    }
}
