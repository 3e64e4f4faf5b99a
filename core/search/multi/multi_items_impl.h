#pragma once
// One body each for the plain lists of a batch find (`CFindSimple`) and of a batch replace
// (`CReplaceSimple`): the per-position matchers, the four lists tried at one column and the
// forward and backward line walks. Both item types keep their find text in m_pszFind and
// its length in m_nFind. Only the matchers of core/search/multi include this header.

#include "core/runtime/host/core_globals.h"
#include "core/search/find_units.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace ov::multi::detail {

inline bool IsWordChar(char16_t c)
{
    return g_abBasicWordType[c] == 0;
}

/// A start boundary at s of [a, z): s is the start, or one side of it is not a word unit.
inline bool StartBoundary(const char16_t* a, const char16_t* s)
{
    return s == a || !IsWordChar(s[-1]) || !IsWordChar(s[0]);
}
/// An end boundary at e of [a, z).
inline bool EndBoundary(const char16_t* e, const char16_t* z)
{
    return e == z || !IsWordChar(e[0]) || !IsWordChar(e[-1]);
}

/// -1, 0 or 1 as the n units of x compare with those of y, as unsigned numbers.
inline int CompareUnits(const char16_t* x, const char16_t* y, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        if (x[i] != y[i])
            return x[i] < y[i] ? -1 : 1;
    return 0;
}

/// The order of a list: shorter first, then by units as unsigned numbers.
template <class TItem>
int CompareItems(const TItem& x, const TItem& y)
{
    if (x.m_nFind != y.m_nFind)
        return x.m_nFind < y.m_nFind ? -1 : 1;
    return CompareUnits(x.m_pszFind, y.m_pszFind, x.m_nFind);
}

/// The invariants the binary searches rely on: empty items only at the front, then
/// strictly increasing items (sorted, no repeats), each with a text.
template <class TItem>
bool ListKeepsItsOrder(const std::vector<TItem>& list)
{
    size_t i = 0;
    while (i < list.size() && list[i].m_nFind == 0)
        ++i;
    const size_t firstText = i;
    for (; i < list.size(); ++i) {
        if (list[i].m_nFind <= 0 || !list[i].m_pszFind)
            return false;
        if (i > firstText && CompareItems(list[i - 1], list[i]) >= 0)
            return false;
    }
    return true;
}

/// The first item of [first, last) (all of length n) equal to the n units at s, or null.
template <class TItem>
const TItem* FindInGroup(const TItem* first, const TItem* last, const char16_t* s, int32_t n)
{
    if (n == 1) {
        // One unit per item: the unit alone is compared.
        const TItem* it =
            std::lower_bound(first, last, s[0], [](const TItem& e, char16_t c) { return e.m_pszFind[0] < c; });
        return it != last && it->m_pszFind[0] == s[0] ? it : nullptr;
    }
    const TItem* it = std::lower_bound(first, last, s, [n](const TItem& e, const char16_t* t) {
        return CompareUnits(e.m_pszFind, t, n) < 0;
    });
    return it != last && CompareUnits(it->m_pszFind, s, n) == 0 ? it : nullptr;
}

/// Whether the far end of a match of [s, s + n) in the line [a, z) lies between the halves of
/// a surrogate pair (its end going forward, its start going backward): no find road takes
/// such a match.
template <bool Forward>
inline bool FarEndSplitsPair(const char16_t* s, int32_t n, const char16_t* a, const char16_t* z)
{
    return ov::BetweenPairHalves(a, z - a, (Forward ? s + n : s) - a);
}

/// The per-position match over the length groups of a list: the item that matches, or
/// null. Forward: the units from p; backward: those ending at p. Word: the far side's
/// boundary must hold, and an item that fails it lets the longer groups be tried; so does
/// one whose far end lies between the halves of a pair.
template <bool Forward, bool Word, class TItem>
const TItem* MatchGroups(const char16_t* p, const char16_t* a, const char16_t* z, const TItem* first,
                         const TItem* last)
{
    // Items of no length (or a length that cannot be right) at the front are passed over.
    const TItem* it = std::partition_point(first, last, [](const TItem& e) { return e.m_nFind <= 0; });
    const int64_t room = Forward ? z - p : p - a;
    while (it != last) {
        const int32_t n = it->m_nFind;
        if (room < n)
            return nullptr;
        const TItem* groupEnd =
            last[-1].m_nFind == n
                ? last
                : std::upper_bound(it, last, n, [](int32_t len, const TItem& e) { return len < e.m_nFind; });
        const char16_t* s = Forward ? p : p - n;
        if (const TItem* hit = FindInGroup(it, groupEnd, s, n); hit && !FarEndSplitsPair<Forward>(s, n, a, z)) {
            if constexpr (!Word)
                return hit;
            if (Forward ? EndBoundary(s + n, z) : StartBoundary(a, s))
                return hit;
        }
        it = groupEnd;
    }
    return nullptr;
}

/// The single-length form: one binary search; a list whose first item has no length
/// matches nothing.
template <bool Forward, bool Word, class TItem>
const TItem* MatchFixed(const char16_t* p, const char16_t* a, const char16_t* z, const TItem* first,
                        const TItem* last)
{
    if (first == last)
        return nullptr;
    const int32_t n = first->m_nFind;
    if (n <= 0 || (Forward ? z - p : p - a) < n)
        return nullptr;
    const char16_t* s = Forward ? p : p - n;
    const TItem* hit = FindInGroup(first, last, s, n);
    if (hit && FarEndSplitsPair<Forward>(s, n, a, z))
        return nullptr;
    if constexpr (Word)
        if (hit && !(Forward ? EndBoundary(s + n, z) : StartBoundary(a, s)))
            return nullptr;
    return hit;
}

template <bool Forward, bool Word, bool Fixed, class TItem>
const TItem* MatchList(const char16_t* p, const char16_t* a, const char16_t* z, const TItem* first,
                       const TItem* last)
{
    if constexpr (Fixed)
        return MatchFixed<Forward, Word>(p, a, z, first, last);
    else
        return MatchGroups<Forward, Word>(p, a, z, first, last);
}

/// The lists a scan reads (a bit per list in Lists, and only those with items).
template <class TItem>
struct CScanLists {
    const TItem* first[4];
    const TItem* last[4];
    bool use[4];
    template <unsigned Lists>
    static CScanLists Of(const std::vector<TItem> lists[4])
    {
        CScanLists s;
        for (unsigned i = 0; i < 4; ++i) {
            s.first[i] = lists[i].data();
            s.last[i] = lists[i].data() + lists[i].size();
            s.use[i] = ((Lists >> i) & 1) && !lists[i].empty();
        }
        return s;
    }
};

/// The lists tried at start column s, in their order (the whole-word lists only at a word
/// start of the text): the item that matches there, or null; none at a column between the
/// halves of a surrogate pair. Fixed: every item has one length.
template <bool Fixed, class TItem>
const TItem* TryStart(int32_t s, const char16_t* text, const char16_t* lower, int32_t n, const CScanLists<TItem>& l)
{
    if (ov::BetweenPairHalves(text, n, s))
        return nullptr;
    const TItem* hit = nullptr;
    if (l.use[0] && (hit = MatchList<true, false, Fixed>(text + s, text, text + n, l.first[0], l.last[0])))
        return hit;
    if (l.use[1] && (hit = MatchList<true, false, Fixed>(lower + s, lower, lower + n, l.first[1], l.last[1])))
        return hit;
    if ((l.use[2] || l.use[3]) && StartBoundary(text, text + s)) {
        if (l.use[2] && (hit = MatchList<true, true, Fixed>(text + s, text, text + n, l.first[2], l.last[2])))
            return hit;
        if (l.use[3] && (hit = MatchList<true, true, Fixed>(lower + s, lower, lower + n, l.first[3], l.last[3])))
            return hit;
    }
    return nullptr;
}

/// The lists tried at end column e: the item whose text ends there, or null; none at a
/// column between the halves of a surrogate pair.
template <bool Fixed, class TItem>
const TItem* TryEnd(int32_t e, const char16_t* text, const char16_t* lower, int32_t n, const CScanLists<TItem>& l)
{
    if (ov::BetweenPairHalves(text, n, e))
        return nullptr;
    const TItem* hit = nullptr;
    if (l.use[0] && (hit = MatchList<false, false, Fixed>(text + e, text, text + n, l.first[0], l.last[0])))
        return hit;
    if (l.use[1] && (hit = MatchList<false, false, Fixed>(lower + e, lower, lower + n, l.first[1], l.last[1])))
        return hit;
    if ((l.use[2] || l.use[3]) && EndBoundary(text + e, text + n)) {
        if (l.use[2] && (hit = MatchList<false, true, Fixed>(text + e, text, text + n, l.first[2], l.last[2])))
            return hit;
        if (l.use[3] && (hit = MatchList<false, true, Fixed>(lower + e, lower, lower + n, l.first[3], l.last[3])))
            return hit;
    }
    return nullptr;
}

/// The forward line walk over the lists that Lists selects: start columns from start to
/// n - shortest. The column of the first hit with its item in hit, else -1.
template <unsigned Lists, bool Fixed, class TItem>
int32_t ScanForward(int32_t start, const char16_t* text, const char16_t* lower, int32_t n,
                    const std::vector<TItem> lists[4], int32_t shortest, const TItem*& hit)
{
    start = std::max(start, 0);
    if (shortest <= 0)
        shortest = 1;
    if (int64_t(n) - shortest < start)
        return -1;
    const CScanLists<TItem> l = CScanLists<TItem>::template Of<Lists>(lists);
    const int32_t endCol = n - shortest;
    for (int32_t s = start; s <= endCol; ++s)
        if ((hit = TryStart<Fixed>(s, text, lower, n, l)))
            return s;
    return -1;
}

/// The backward line walk: end columns from start down to shortest. The end column of the
/// first hit with its item in hit, else -1.
template <unsigned Lists, bool Fixed, class TItem>
int32_t ScanBackward(int32_t start, const char16_t* text, const char16_t* lower, int32_t n,
                     const std::vector<TItem> lists[4], int32_t shortest, const TItem*& hit)
{
    start = std::min(start, n);
    if (shortest <= 0)
        shortest = 1;
    if (start < shortest)
        return -1;
    const CScanLists<TItem> l = CScanLists<TItem>::template Of<Lists>(lists);
    for (int32_t e = start; e >= shortest; --e)
        if ((hit = TryEnd<Fixed>(e, text, lower, n, l)))
            return e;
    return -1;
}

/// Bits of the lists that have items.
template <class TItem>
unsigned ListsWithItems(const std::vector<TItem> lists[4])
{
    unsigned bits = 0;
    for (unsigned i = 0; i < 4; ++i)
        if (!lists[i].empty())
            bits |= 1u << i;
    return bits;
}

/// The line walk that fits the lists: run.operator()<Lists, Fixed>() for the one list that
/// has items (1, 2, 4 or 8) or for all four (15), Fixed when every item has one length; 1
/// when no list has items.
template <class TRun>
int ChooseScan(unsigned present, bool fixed, TRun&& run)
{
    switch (present) {
    case 0:
        return 1;
    case 1:
        return fixed ? run.template operator()<1, true>() : run.template operator()<1, false>();
    case 2:
        return fixed ? run.template operator()<2, true>() : run.template operator()<2, false>();
    case 4:
        return fixed ? run.template operator()<4, true>() : run.template operator()<4, false>();
    case 8:
        return fixed ? run.template operator()<8, true>() : run.template operator()<8, false>();
    default:
        return fixed ? run.template operator()<15, true>() : run.template operator()<15, false>();
    }
}

/// The least first-item length of the four lists, INT32_MAX when all are empty; the
/// greatest last-item length, 0 when all are empty.
template <class TItem>
int32_t MinItemLength(const std::vector<TItem> lists[4])
{
    int32_t shortest = INT32_MAX;
    for (int i = 0; i < 4; ++i)
        if (!lists[i].empty())
            shortest = std::min(shortest, lists[i].front().m_nFind);
    return shortest;
}
template <class TItem>
int32_t MaxItemLength(const std::vector<TItem> lists[4])
{
    int32_t longest = 0;
    for (int i = 0; i < 4; ++i)
        if (!lists[i].empty())
            longest = std::max(longest, lists[i].back().m_nFind);
    return longest;
}

}  // namespace ov::multi::detail
