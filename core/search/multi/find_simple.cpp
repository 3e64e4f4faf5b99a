// Many plain strings searched in one pass over a line.

#include "core/search/multi/find_simple.h"

#include "core/runtime/host/core_globals.h"
#include "core/runtime/kernels/kernel_table.h"

#include <algorithm>
#include <cassert>
#include <climits>

namespace {

bool IsWordChar(char16_t c)
{
    return g_abBasicWordType[c] == 0;
}

/// A start boundary at s of [a, z): s is the start, or one side of it is not a word unit.
bool StartBoundary(const char16_t* a, const char16_t* s)
{
    return s == a || !IsWordChar(s[-1]) || !IsWordChar(s[0]);
}
/// An end boundary at e of [a, z).
bool EndBoundary(const char16_t* e, const char16_t* z)
{
    return e == z || !IsWordChar(e[0]) || !IsWordChar(e[-1]);
}

/// -1, 0 or 1 as the n units of x compare with those of y, as unsigned numbers.
int CompareUnits(const char16_t* x, const char16_t* y, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        if (x[i] != y[i])
            return x[i] < y[i] ? -1 : 1;
    return 0;
}

/// The entry of [first, last) (all of length n) equal to the n units at s, or null.
const CFindSimple* FindInGroup(const CFindSimple* first, const CFindSimple* last, const char16_t* s, int32_t n)
{
    if (n == 1) {
        // One unit per entry: the unit alone is compared.
        const CFindSimple* it = std::lower_bound(first, last, s[0], [](const CFindSimple& e, char16_t c) {
            return e.m_pszFind[0] < c;
        });
        return it != last && it->m_pszFind[0] == s[0] ? it : nullptr;
    }
    const CFindSimple* it = std::lower_bound(first, last, s, [n](const CFindSimple& e, const char16_t* t) {
        return CompareUnits(e.m_pszFind, t, n) < 0;
    });
    return it != last && CompareUnits(it->m_pszFind, s, n) == 0 ? it : nullptr;
}

/// The per-position match over the length groups of a list. Forward: the units from p;
/// backward: those ending at p. Word: the far side's boundary must hold.
template <bool Forward, bool Word>
int MatchGroups(const char16_t* p, const char16_t* a, const char16_t* z, const CFindSimple* first,
                const CFindSimple* last, CFindItemMatch& out)
{
    // Entries of no length (or a length that cannot be right) at the front are passed over.
    const CFindSimple* it = std::partition_point(first, last, [](const CFindSimple& e) { return e.m_nLen <= 0; });
    const int64_t room = Forward ? z - p : p - a;
    while (it != last) {
        const int32_t n = it->m_nLen;
        if (room < n)
            return 1;
        const CFindSimple* groupEnd =
            last[-1].m_nLen == n
                ? last
                : std::upper_bound(it, last, n, [](int32_t len, const CFindSimple& e) { return len < e.m_nLen; });
        const char16_t* s = Forward ? p : p - n;
        if (FindInGroup(it, groupEnd, s, n)) {
            bool ok = true;
            if constexpr (Word)
                ok = Forward ? EndBoundary(s + n, z) : StartBoundary(a, s);
            if (ok) {
                out.m_p = s;
                out.m_nLen = n;
                return 0;
            }
        }
        it = groupEnd;
    }
    return 1;
}

/// The single-length form: one binary search; a list whose first entry has no length
/// matches nothing.
template <bool Forward, bool Word>
int MatchFixed(const char16_t* p, const char16_t* a, const char16_t* z, const CFindSimple* first,
               const CFindSimple* last, CFindItemMatch& out)
{
    if (first == last)
        return 1;
    const int32_t n = first->m_nLen;
    if (n <= 0 || (Forward ? z - p : p - a) < n)
        return 1;
    const char16_t* s = Forward ? p : p - n;
    if (!FindInGroup(first, last, s, n))
        return 1;
    if constexpr (Word)
        if (!(Forward ? EndBoundary(s + n, z) : StartBoundary(a, s)))
            return 1;
    out.m_p = s;
    out.m_nLen = n;
    return 0;
}

using PFN_MATCH_AT = int (*)(const char16_t*, const char16_t*, const char16_t*, const CFindSimple*,
                             const CFindSimple*, CFindItemMatch&);

struct CListRange {
    const CFindSimple* first;
    const CFindSimple* last;
    bool Empty() const { return first == last; }
};

CListRange RangeOf(const std::vector<CFindSimple>& list)
{
    return CListRange{list.data(), list.data() + list.size()};
}

/// Writes a match at base + column into out; the column fits a line, which is shorter than
/// 2^31 units.
int Found(const char16_t* base, const CFindItemMatch& m, CFindMultiPair& out)
{
    const int64_t col = m.m_p - base;
    assert(col >= 0 && col <= INT32_MAX);
    out.m_nCol = int32_t(col);
    out.m_nLen = m.m_nLen;
    return 0;
}

/// The lists a scan reads (a bit per list in Lists, and only those with entries).
struct CScanLists {
    CListRange r[4];
    bool use[4];
    template <unsigned Lists>
    static CScanLists Of(const std::vector<CFindSimple> lists[4])
    {
        CScanLists s;
        for (unsigned i = 0; i < 4; ++i) {
            s.r[i] = RangeOf(lists[i]);
            s.use[i] = ((Lists >> i) & 1) && !s.r[i].Empty();
        }
        return s;
    }
};

/// The lists tried at start column s, in their order: 0 with the match in out, else 1.
template <PFN_MATCH_AT M0, PFN_MATCH_AT M1, PFN_MATCH_AT M2, PFN_MATCH_AT M3>
int TryStart(int32_t s, const char16_t* text, const char16_t* lower, int32_t n, const CScanLists& l,
             CFindMultiPair& out)
{
    CFindItemMatch m;
    if (l.use[0] && M0(text + s, text, text + n, l.r[0].first, l.r[0].last, m) == 0)
        return Found(text, m, out);
    if (l.use[1] && M1(lower + s, lower, lower + n, l.r[1].first, l.r[1].last, m) == 0)
        return Found(lower, m, out);
    if ((l.use[2] || l.use[3]) && StartBoundary(text, text + s)) {
        if (l.use[2] && M2(text + s, text, text + n, l.r[2].first, l.r[2].last, m) == 0)
            return Found(text, m, out);
        if (l.use[3] && M3(lower + s, lower, lower + n, l.r[3].first, l.r[3].last, m) == 0)
            return Found(lower, m, out);
    }
    return 1;
}

/// The lists tried at end column e.
template <PFN_MATCH_AT M0, PFN_MATCH_AT M1, PFN_MATCH_AT M2, PFN_MATCH_AT M3>
int TryEnd(int32_t e, const char16_t* text, const char16_t* lower, int32_t n, const CScanLists& l,
           CFindMultiPair& out)
{
    CFindItemMatch m;
    if (l.use[0] && M0(text + e, text, text + n, l.r[0].first, l.r[0].last, m) == 0)
        return Found(text, m, out);
    if (l.use[1] && M1(lower + e, lower, lower + n, l.r[1].first, l.r[1].last, m) == 0)
        return Found(lower, m, out);
    if ((l.use[2] || l.use[3]) && EndBoundary(text + e, text + n)) {
        if (l.use[2] && M2(text + e, text, text + n, l.r[2].first, l.r[2].last, m) == 0)
            return Found(text, m, out);
        if (l.use[3] && M3(lower + e, lower, lower + n, l.r[3].first, l.r[3].last, m) == 0)
            return Found(lower, m, out);
    }
    return 1;
}

/// The forward line scan over the lists that Lists selects, with the matchers of each
/// list: start columns from start to n - shortest.
template <unsigned Lists, PFN_MATCH_AT M0, PFN_MATCH_AT M1, PFN_MATCH_AT M2, PFN_MATCH_AT M3>
int ScanForward(int32_t start, const char16_t* text, const char16_t* lower, int32_t n,
                const std::vector<CFindSimple> lists[4], CFindMultiPair& out, int32_t shortest)
{
    start = std::max(start, 0);
    if (shortest <= 0)
        shortest = 1;
    if (int64_t(n) - shortest < start)
        return 1;
    const CScanLists l = CScanLists::Of<Lists>(lists);
    const int32_t endCol = n - shortest;
    for (int32_t s = start; s <= endCol; ++s)
        if (TryStart<M0, M1, M2, M3>(s, text, lower, n, l, out) == 0)
            return 0;
    return 1;
}

/// The backward line scan: end columns from start down to shortest.
template <unsigned Lists, PFN_MATCH_AT M0, PFN_MATCH_AT M1, PFN_MATCH_AT M2, PFN_MATCH_AT M3>
int ScanBackward(int32_t start, const char16_t* text, const char16_t* lower, int32_t n,
                 const std::vector<CFindSimple> lists[4], CFindMultiPair& out, int32_t shortest)
{
    start = std::min(start, n);
    if (shortest <= 0)
        shortest = 1;
    if (start < shortest)
        return 1;
    const CScanLists l = CScanLists::Of<Lists>(lists);
    for (int32_t e = start; e >= shortest; --e)
        if (TryEnd<M0, M1, M2, M3>(e, text, lower, n, l, out) == 0)
            return 0;
    return 1;
}

constexpr PFN_MATCH_AT Fwd = MatchGroups<true, false>;
constexpr PFN_MATCH_AT FwdWord = MatchGroups<true, true>;
constexpr PFN_MATCH_AT FwdFixed = MatchFixed<true, false>;
constexpr PFN_MATCH_AT FwdWordFixed = MatchFixed<true, true>;
constexpr PFN_MATCH_AT Bwd = MatchGroups<false, false>;
constexpr PFN_MATCH_AT BwdWord = MatchGroups<false, true>;
constexpr PFN_MATCH_AT BwdFixed = MatchFixed<false, false>;
constexpr PFN_MATCH_AT BwdWordFixed = MatchFixed<false, true>;

/// Bits of the lists that have entries.
unsigned ListsWithEntries(const std::vector<CFindSimple> lists[4])
{
    unsigned bits = 0;
    for (unsigned i = 0; i < 4; ++i)
        if (!lists[i].empty())
            bits |= 1u << i;
    return bits;
}

}  // namespace

int32_t MinMultiItemLength(const std::vector<CFindSimple> lists[4])
{
    int32_t shortest = INT32_MAX;
    for (int i = 0; i < 4; ++i) {
        if (!lists[i].empty())
            shortest = std::min(shortest, lists[i].front().m_nLen);
    }
    return shortest;
}

int32_t MaxMultiItemLength(const std::vector<CFindSimple> lists[4])
{
    int32_t longest = 0;
    for (int i = 0; i < 4; ++i) {
        if (!lists[i].empty())
            longest = std::max(longest, lists[i].back().m_nLen);
    }
    return longest;
}

int MatchFindItemsForward(const char16_t* p, const char16_t* a, const char16_t* z, const CFindSimple* first,
                          const CFindSimple* last, CFindItemMatch& out)
{
    return Fwd(p, a, z, first, last, out);
}
int MatchFindItemsForwardWholeWord(const char16_t* p, const char16_t* a, const char16_t* z,
                                   const CFindSimple* first, const CFindSimple* last, CFindItemMatch& out)
{
    return FwdWord(p, a, z, first, last, out);
}
int MatchFindItemsForwardWholeWordFixed(const char16_t* p, const char16_t* a, const char16_t* z,
                                        const CFindSimple* first, const CFindSimple* last, CFindItemMatch& out)
{
    return FwdWordFixed(p, a, z, first, last, out);
}
int MatchFindItemsBackward(const char16_t* p, const char16_t* a, const char16_t* z, const CFindSimple* first,
                           const CFindSimple* last, CFindItemMatch& out)
{
    return Bwd(p, a, z, first, last, out);
}
int MatchFindItemsBackwardWholeWord(const char16_t* p, const char16_t* a, const char16_t* z,
                                    const CFindSimple* first, const CFindSimple* last, CFindItemMatch& out)
{
    return BwdWord(p, a, z, first, last, out);
}
int MatchFindItemsBackwardWholeWordFixed(const char16_t* p, const char16_t* a, const char16_t* z,
                                         const CFindSimple* first, const CFindSimple* last, CFindItemMatch& out)
{
    return BwdWordFixed(p, a, z, first, last, out);
}

int FindMultiNextExact(int32_t start, const char16_t* text, int32_t n, const std::vector<CFindSimple> lists[4],
                       CFindMultiPair& out, int32_t shortest)
{
    return ScanForward<5, Fwd, Fwd, FwdWord, FwdWord>(start, text, nullptr, n, lists, out, shortest);
}
int FindMultiPrevExact(int32_t start, const char16_t* text, int32_t n, const std::vector<CFindSimple> lists[4],
                       CFindMultiPair& out, int32_t shortest)
{
    return ScanBackward<5, Bwd, Bwd, BwdWord, BwdWord>(start, text, nullptr, n, lists, out, shortest);
}
int FindMultiNextFixedMatchCase(int32_t start, const char16_t* text, const char16_t* lower, int32_t n,
                                const std::vector<CFindSimple> lists[4], CFindMultiPair& out, int32_t shortest)
{
    return ScanForward<1, FwdFixed, FwdFixed, FwdWordFixed, FwdWordFixed>(start, text, lower, n, lists, out,
                                                                          shortest);
}
int FindMultiNextFixedIgnoreCase(int32_t start, const char16_t* text, const char16_t* lower, int32_t n,
                                 const std::vector<CFindSimple> lists[4], CFindMultiPair& out, int32_t shortest)
{
    return ScanForward<2, FwdFixed, FwdFixed, FwdWordFixed, FwdWordFixed>(start, text, lower, n, lists, out,
                                                                          shortest);
}
int FindMultiNextFixedMixed(int32_t start, const char16_t* text, const char16_t* lower, int32_t n,
                            const std::vector<CFindSimple> lists[4], CFindMultiPair& out, int32_t shortest)
{
    return ScanForward<15, FwdFixed, FwdFixed, FwdWordFixed, FwdWordFixed>(start, text, lower, n, lists, out,
                                                                           shortest);
}
int FindMultiNextMixed(int32_t start, const char16_t* text, const char16_t* lower, int32_t n,
                       const std::vector<CFindSimple> lists[4], CFindMultiPair& out, int32_t shortest)
{
    return ScanForward<15, Fwd, Fwd, FwdWord, FwdWord>(start, text, lower, n, lists, out, shortest);
}
int FindMultiPrevFixedMatchCase(int32_t start, const char16_t* text, const char16_t* lower, int32_t n,
                                const std::vector<CFindSimple> lists[4], CFindMultiPair& out, int32_t shortest)
{
    return ScanBackward<1, BwdFixed, BwdFixed, BwdWordFixed, BwdWordFixed>(start, text, lower, n, lists, out,
                                                                           shortest);
}
int FindMultiPrevFixedIgnoreCase(int32_t start, const char16_t* text, const char16_t* lower, int32_t n,
                                 const std::vector<CFindSimple> lists[4], CFindMultiPair& out, int32_t shortest)
{
    return ScanBackward<2, BwdFixed, BwdFixed, BwdWordFixed, BwdWordFixed>(start, text, lower, n, lists, out,
                                                                           shortest);
}
int FindMultiPrevFixedMixed(int32_t start, const char16_t* text, const char16_t* lower, int32_t n,
                            const std::vector<CFindSimple> lists[4], CFindMultiPair& out, int32_t shortest)
{
    return ScanBackward<15, BwdFixed, BwdFixed, BwdWordFixed, BwdWordFixed>(start, text, lower, n, lists, out,
                                                                            shortest);
}
int FindMultiPrevMixed(int32_t start, const char16_t* text, const char16_t* lower, int32_t n,
                       const std::vector<CFindSimple> lists[4], CFindMultiPair& out, int32_t shortest)
{
    return ScanBackward<15, Bwd, Bwd, BwdWord, BwdWord>(start, text, lower, n, lists, out, shortest);
}

int FindMultiNextAt(int32_t start, const char16_t* text, const char16_t* lower, int32_t n,
                    const std::vector<CFindSimple> lists[4], CFindMultiPair& out, int32_t shortest,
                    int32_t longest)
{
    if (int64_t(n) - shortest < start)
        return 1;
    const bool fixed = shortest == longest;
    switch (ListsWithEntries(lists)) {
    case 0:
        return 1;
    case 1:
        return fixed ? FindMultiNextFixedMatchCase(start, text, lower, n, lists, out, shortest)
                     : ScanForward<1, Fwd, Fwd, FwdWord, FwdWord>(start, text, lower, n, lists, out, shortest);
    case 2:
        return fixed ? FindMultiNextFixedIgnoreCase(start, text, lower, n, lists, out, shortest)
                     : ScanForward<2, Fwd, Fwd, FwdWord, FwdWord>(start, text, lower, n, lists, out, shortest);
    case 4:
        return fixed ? ScanForward<4, Fwd, Fwd, FwdWordFixed, FwdWordFixed>(start, text, lower, n, lists, out,
                                                                            shortest)
                     : ScanForward<4, Fwd, Fwd, FwdWord, FwdWord>(start, text, lower, n, lists, out, shortest);
    case 8:
        return fixed ? ScanForward<8, Fwd, Fwd, FwdWordFixed, FwdWordFixed>(start, text, lower, n, lists, out,
                                                                            shortest)
                     : ScanForward<8, Fwd, Fwd, FwdWord, FwdWord>(start, text, lower, n, lists, out, shortest);
    default:
        return fixed ? FindMultiNextFixedMixed(start, text, lower, n, lists, out, shortest)
                     : FindMultiNextMixed(start, text, lower, n, lists, out, shortest);
    }
}

int FindMultiPrevAt(int32_t start, const char16_t* text, const char16_t* lower, int32_t n,
                    const std::vector<CFindSimple> lists[4], CFindMultiPair& out, int32_t shortest,
                    int32_t longest)
{
    if (start < shortest)
        return 1;
    const bool fixed = shortest == longest;
    switch (ListsWithEntries(lists)) {
    case 0:
        return 1;
    case 1:
        return fixed ? FindMultiPrevFixedMatchCase(start, text, lower, n, lists, out, shortest)
                     : ScanBackward<1, Bwd, Bwd, BwdWord, BwdWord>(start, text, lower, n, lists, out, shortest);
    case 2:
        return fixed ? FindMultiPrevFixedIgnoreCase(start, text, lower, n, lists, out, shortest)
                     : ScanBackward<2, Bwd, Bwd, BwdWord, BwdWord>(start, text, lower, n, lists, out, shortest);
    case 4:
        return fixed ? ScanBackward<4, Bwd, Bwd, BwdWordFixed, BwdWordFixed>(start, text, lower, n, lists, out,
                                                                             shortest)
                     : ScanBackward<4, Bwd, Bwd, BwdWord, BwdWord>(start, text, lower, n, lists, out, shortest);
    case 8:
        return fixed ? ScanBackward<8, Bwd, Bwd, BwdWordFixed, BwdWordFixed>(start, text, lower, n, lists, out,
                                                                             shortest)
                     : ScanBackward<8, Bwd, Bwd, BwdWord, BwdWord>(start, text, lower, n, lists, out, shortest);
    default:
        return fixed ? FindMultiPrevFixedMixed(start, text, lower, n, lists, out, shortest)
                     : FindMultiPrevMixed(start, text, lower, n, lists, out, shortest);
    }
}

int FindMultiTryStart(int32_t s, const char16_t* text, const char16_t* lower, int32_t n,
                      const std::vector<CFindSimple> lists[4], CFindMultiPair& out)
{
    if (s < 0 || s >= n)
        return 1;
    return TryStart<Fwd, Fwd, FwdWord, FwdWord>(s, text, lower, n, CScanLists::Of<15>(lists), out);
}

int FindMultiTryEnd(int32_t e, const char16_t* text, const char16_t* lower, int32_t n,
                    const std::vector<CFindSimple> lists[4], CFindMultiPair& out)
{
    if (e <= 0 || e > n)
        return 1;
    return TryEnd<Bwd, Bwd, BwdWord, BwdWord>(e, text, lower, n, CScanLists::Of<15>(lists), out);
}

int FindMultiNextSkip(int32_t start, const char16_t* text, const char16_t* lower, int32_t n,
                      const std::vector<CFindSimple> lists[4], CFindMultiPair& out, int32_t shortest,
                      const ov::multi::CFindMultiSkip& skip)
{
    start = std::max(start, 0);
    if (shortest <= 0)
        shortest = 1;
    if (int64_t(n) - shortest < start)
        return 1;
    const CScanLists l = CScanLists::Of<15>(lists);
    const int32_t endCol = n - shortest;
    if (skip.m_nFew >= 0 && skip.m_pfnPairStart) {
        // One pass of the edge-pair filter to the next column where an entry may start; the
        // rules at that column pick the match.
        int32_t s = start;
        while (s <= endCol) {
            const int32_t column = skip.m_pfnPairStart(text, lower, s, endCol + 1, n, skip.m_pairs);
            if (column < 0)
                return 1;
            if (TryStart<Fwd, Fwd, FwdWord, FwdWord>(column, text, lower, n, l, out) == 0)
                return 0;
            s = column + 1;
        }
        return 1;
    }
    for (int32_t s = start; s <= endCol; ++s)
        if (skip.MayStart(text, lower, s, n) && TryStart<Fwd, Fwd, FwdWord, FwdWord>(s, text, lower, n, l, out) == 0)
            return 0;
    return 1;
}

int FindMultiPrevSkip(int32_t start, const char16_t* text, const char16_t* lower, int32_t n,
                      const std::vector<CFindSimple> lists[4], CFindMultiPair& out, int32_t shortest,
                      const ov::multi::CFindMultiSkip& skip)
{
    start = std::min(start, n);
    if (shortest <= 0)
        shortest = 1;
    if (start < shortest)
        return 1;
    const CScanLists l = CScanLists::Of<15>(lists);
    for (int32_t e = start; e >= shortest; --e)
        if (skip.MayEnd(text, lower, e) && TryEnd<Bwd, Bwd, BwdWord, BwdWord>(e, text, lower, n, l, out) == 0)
            return 0;
    return 1;
}

namespace ov::multi {

void CFindMultiSkip::Build(const std::vector<CFindSimple> lists[4])
{
    m_aBits.assign(size_t(8) * Words, 0);
    m_bCase = m_bFold = false;
    m_nFew = 0;
    m_pairs = ov::kernels::CMultiPairSet{};
    m_pfnPairStart = nullptr;
    for (unsigned i = 0; i < 4; ++i) {
        const unsigned cls = (i & 1) ? 2 : 0;
        for (const CFindSimple& e : lists[i]) {
            if (e.m_nLen <= 0)
                continue;
            (cls ? m_bFold : m_bCase) = true;
            if (m_nFew >= 0 && m_nFew < FewEntries) {
                ov::kernels::CMultiPairSet& set = m_pairs;
                set.m_aFirst[m_nFew] = e.m_pszFind[0];
                set.m_aLast[m_nFew] = e.m_pszFind[e.m_nLen - 1];
                set.m_anLastAt[m_nFew] = e.m_nLen - 1;
                set.m_abFold[m_nFew] = cls != 0;
                set.m_bAnyFold = set.m_bAnyFold || cls != 0;
                m_aFew[m_nFew++] = CEntry{e.m_pszFind, e.m_nLen, cls != 0};
                set.m_nCount = m_nFew;
            } else {
                m_nFew = -1;
            }
            const char16_t* p = e.m_pszFind;
            const int32_t n = e.m_nLen;
            if (n == 1) {
                Set(cls, p[0]);
                Set(4 + cls, p[0]);
            } else {
                Set(cls + 1, Hash(p[0], p[1]));
                Set(4 + cls + 1, Hash(p[n - 1], p[n - 2]));
            }
        }
    }
    if (m_nFew >= 0)
        m_pfnPairStart = ov::kernels::MultiPairStartKernel();
}

void SortByLengthString(CFindSimple* first, CFindSimple* last)
{
    std::sort(first, last, [](const CFindSimple& x, const CFindSimple& y) {
        if (x.m_nLen != y.m_nLen)
            return x.m_nLen < y.m_nLen;
        return CompareUnits(x.m_pszFind, y.m_pszFind, x.m_nLen) < 0;
    });
}

void RemoveDuplicateFindItems(std::vector<CFindSimple>& list)
{
    auto end = std::unique(list.begin(), list.end(), [](const CFindSimple& x, const CFindSimple& y) {
        return x.m_nLen == y.m_nLen && CompareUnits(x.m_pszFind, y.m_pszFind, x.m_nLen) == 0;
    });
    list.erase(end, list.end());
}

bool MakeFindSimpleBatch(const std::vector<CFindSimpleItem>& items, CFindSimpleBatch& batch)
{
    for (auto& list : batch.m_aLists)
        list.clear();
    batch.m_aKeep.clear();
    // Reserved up front: the entries point into the kept texts.
    batch.m_aKeep.reserve(items.size());
    for (const CFindSimpleItem& item : items) {
        if (item.m_strFind.empty())
            continue;
        if (item.m_strFind.size() > size_t(INT32_MAX)) {
            for (auto& list : batch.m_aLists)
                list.clear();
            batch.m_aKeep.clear();
            return false;
        }
        batch.m_aKeep.push_back(item.m_strFind);
        std::u16string& text = batch.m_aKeep.back();
        if (!item.m_bMatchCase)
            MakeLowerFast(text.data(), text.data(), long(text.size()));
        const int list = (item.m_bMatchCase ? 0 : 1) + (item.m_bWholeWord ? 2 : 0);
        batch.m_aLists[list].push_back(CFindSimple{text.data(), int32_t(text.size())});
    }
    for (auto& list : batch.m_aLists) {
        SortByLengthString(list.data(), list.data() + list.size());
        RemoveDuplicateFindItems(list);
    }
    return true;
}

}  // namespace ov::multi
