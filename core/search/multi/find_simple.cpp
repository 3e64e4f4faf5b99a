// Many plain strings searched in one pass over a line.

#include "core/search/multi/find_simple.h"

#include "core/runtime/host/core_globals.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/search/multi/multi_items_impl.h"
#include "core/search/multi/sort_by_length.h"

#include <algorithm>
#include <climits>

namespace {

using namespace ov::multi::detail;

/// Writes a hit into out: the column where its text starts and its length. The column fits
/// a line, which is shorter than 2^31 units.
int Found(int32_t col, const CFindSimple* hit, CFindMultiPair& out)
{
    out.m_nCol = col;
    out.m_nLen = hit->m_nFind;
    return 0;
}

// Lists is a bit mask over the four lists, bit i standing for lists[i], and Fixed picks the scan
// for entries that share one length. ScanForward answers with the start column of the hit and sets
// hit. A negative column means none, which becomes status 1.
template <unsigned Lists, bool Fixed>
int ScanNext(int32_t start, const char16_t* text, const char16_t* lower, int32_t n,
             const std::vector<CFindSimple> lists[4], CFindMultiPair& out, int32_t shortest)
{
    const CFindSimple* hit = nullptr;
    const int32_t col = ov::multi::detail::ScanForward<Lists, Fixed>(start, text, lower, n, lists, shortest, hit);
    return col < 0 ? 1 : Found(col, hit, out);
}

// The backward scan reports the column where the match ends, so the start is worked out here: end
// 10 with an entry of 3 units gives column 7.
template <unsigned Lists, bool Fixed>
int ScanPrev(int32_t start, const char16_t* text, const char16_t* lower, int32_t n,
             const std::vector<CFindSimple> lists[4], CFindMultiPair& out, int32_t shortest)
{
    const CFindSimple* hit = nullptr;
    const int32_t end = ov::multi::detail::ScanBackward<Lists, Fixed>(start, text, lower, n, lists, shortest, hit);
    // hit is read only once end is known not to be negative, as it stays null when nothing was
    // found.
    return end < 0 ? 1 : Found(end - hit->m_nFind, hit, out);
}

/// A hit at start column s, or at end column e, into out: 0, or 1 without one.
int TryFound(const CFindSimple* hit, int32_t s, CFindMultiPair& out)
{
    return hit ? Found(s, hit, out) : 1;
}
int TryFoundEnd(const CFindSimple* hit, int32_t e, CFindMultiPair& out)
{
    // e is the exclusive end of the text, so the column written to out is e less the entry's
    // length.
    return hit ? Found(e - hit->m_nFind, hit, out) : 1;
}

/// A per-position match as the public matchers give it.
int Matched(const CFindSimple* hit, const char16_t* p, bool forward, CFindItemMatch& out)
{
    // A null hit gives 1 and leaves out as it was, so a caller must test the status before reading
    // out.
    if (!hit)
        return 1;
    // p is where the match starts when going forward and where it ends when going backward. The
    // second case steps back by the length, so m_p points at the first unit of the match either
    // way.
    out.m_p = forward ? p : p - hit->m_nFind;
    out.m_nLen = hit->m_nFind;
    return 0;
}

}  // namespace

int32_t MinMultiItemLength(const std::vector<CFindSimple> lists[4])
{
    return MinItemLength(lists);
}

int32_t MaxMultiItemLength(const std::vector<CFindSimple> lists[4])
{
    return MaxItemLength(lists);
}

bool MultiListsKeepOrder(const std::vector<CFindSimple> lists[4])
{
    // One list that fails the test is enough for false; an empty array of entries is still handed
    // to the test like the others.
    return std::all_of(lists, lists + 4, [](const std::vector<CFindSimple>& l) { return ListKeepsItsOrder(l); });
}

// The six matchers below differ only in the template flags: the first is the direction, the second
// the whole-word rule. They test the single position p against the entries in [first, last), one
// list at a time.
int MatchFindItemsForward(const char16_t* p, const char16_t* a, const char16_t* z, const CFindSimple* first,
                          const CFindSimple* last, CFindItemMatch& out)
{
    return Matched(MatchGroups<true, false>(p, a, z, first, last), p, true, out);
}
int MatchFindItemsForwardWholeWord(const char16_t* p, const char16_t* a, const char16_t* z,
                                   const CFindSimple* first, const CFindSimple* last, CFindItemMatch& out)
{
    return Matched(MatchGroups<true, true>(p, a, z, first, last), p, true, out);
}
// The Fixed forms go through MatchFixed instead of MatchGroups, which is meant for entries of one
// common length. Use them only for a list where that holds.
int MatchFindItemsForwardWholeWordFixed(const char16_t* p, const char16_t* a, const char16_t* z,
                                        const CFindSimple* first, const CFindSimple* last, CFindItemMatch& out)
{
    return Matched(MatchFixed<true, true>(p, a, z, first, last), p, true, out);
}
int MatchFindItemsBackward(const char16_t* p, const char16_t* a, const char16_t* z, const CFindSimple* first,
                           const CFindSimple* last, CFindItemMatch& out)
{
    return Matched(MatchGroups<false, false>(p, a, z, first, last), p, false, out);
}
int MatchFindItemsBackwardWholeWord(const char16_t* p, const char16_t* a, const char16_t* z,
                                    const CFindSimple* first, const CFindSimple* last, CFindItemMatch& out)
{
    return Matched(MatchGroups<false, true>(p, a, z, first, last), p, false, out);
}
int MatchFindItemsBackwardWholeWordFixed(const char16_t* p, const char16_t* a, const char16_t* z,
                                         const CFindSimple* first, const CFindSimple* last, CFindItemMatch& out)
{
    return Matched(MatchFixed<false, true>(p, a, z, first, last), p, false, out);
}

// Mask 5 is binary 0101, lists 0 and 2, the two that match case. That is why this form needs no
// lowered line and passes null for it.
int FindMultiNextExact(int32_t start, const char16_t* text, int32_t n, const std::vector<CFindSimple> lists[4],
                       CFindMultiPair& out, int32_t shortest)
{
    return ScanNext<5, false>(start, text, nullptr, n, lists, out, shortest);
}
int FindMultiPrevExact(int32_t start, const char16_t* text, int32_t n, const std::vector<CFindSimple> lists[4],
                       CFindMultiPair& out, int32_t shortest)
{
    return ScanPrev<5, false>(start, text, nullptr, n, lists, out, shortest);
}
// Mask 1 looks at list 0 alone (match case, no whole word). Entries in the other three lists are
// passed over without notice, so the caller has to know that they are empty.
int FindMultiNextFixedMatchCase(int32_t start, const char16_t* text, const char16_t* lower, int32_t n,
                                const std::vector<CFindSimple> lists[4], CFindMultiPair& out, int32_t shortest)
{
    return ScanNext<1, true>(start, text, lower, n, lists, out, shortest);
}
// Mask 2 looks at list 1 alone, ignoring case without the whole-word rule, so lower must be the
// folded line here.
int FindMultiNextFixedIgnoreCase(int32_t start, const char16_t* text, const char16_t* lower, int32_t n,
                                 const std::vector<CFindSimple> lists[4], CFindMultiPair& out, int32_t shortest)
{
    return ScanNext<2, true>(start, text, lower, n, lists, out, shortest);
}
// Mask 15 takes in all four lists; the mixed forms differ from each other only in direction and in
// whether one length is assumed.
int FindMultiNextFixedMixed(int32_t start, const char16_t* text, const char16_t* lower, int32_t n,
                            const std::vector<CFindSimple> lists[4], CFindMultiPair& out, int32_t shortest)
{
    return ScanNext<15, true>(start, text, lower, n, lists, out, shortest);
}
int FindMultiNextMixed(int32_t start, const char16_t* text, const char16_t* lower, int32_t n,
                       const std::vector<CFindSimple> lists[4], CFindMultiPair& out, int32_t shortest)
{
    return ScanNext<15, false>(start, text, lower, n, lists, out, shortest);
}
int FindMultiPrevFixedMatchCase(int32_t start, const char16_t* text, const char16_t* lower, int32_t n,
                                const std::vector<CFindSimple> lists[4], CFindMultiPair& out, int32_t shortest)
{
    return ScanPrev<1, true>(start, text, lower, n, lists, out, shortest);
}
int FindMultiPrevFixedIgnoreCase(int32_t start, const char16_t* text, const char16_t* lower, int32_t n,
                                 const std::vector<CFindSimple> lists[4], CFindMultiPair& out, int32_t shortest)
{
    return ScanPrev<2, true>(start, text, lower, n, lists, out, shortest);
}
int FindMultiPrevFixedMixed(int32_t start, const char16_t* text, const char16_t* lower, int32_t n,
                            const std::vector<CFindSimple> lists[4], CFindMultiPair& out, int32_t shortest)
{
    return ScanPrev<15, true>(start, text, lower, n, lists, out, shortest);
}
int FindMultiPrevMixed(int32_t start, const char16_t* text, const char16_t* lower, int32_t n,
                       const std::vector<CFindSimple> lists[4], CFindMultiPair& out, int32_t shortest)
{
    return ScanPrev<15, false>(start, text, lower, n, lists, out, shortest);
}

int FindMultiNextAt(int32_t start, const char16_t* text, const char16_t* lower, int32_t n,
                    const std::vector<CFindSimple> lists[4], CFindMultiPair& out, int32_t shortest,
                    int32_t longest)
{
    // The last column where the shortest entry still fits is n - shortest: with n 10 and shortest
    // 4, start 6 is tried and start 7 gives 1 at once. The subtraction is done in 64 bits so that
    // it cannot wrap.
    if (int64_t(n) - shortest < start)
        return 1;
    // The mask of lists in use and the one-length test are known only at run time, while ScanNext
    // takes them as template arguments. ChooseScan bridges the two by calling the lambda with the
    // matching pair.
    return ChooseScan(ListsWithItems(lists), shortest == longest, [&]<unsigned Lists, bool Fixed>() {
        return ScanNext<Lists, Fixed>(start, text, lower, n, lists, out, shortest);
    });
}

int FindMultiPrevAt(int32_t start, const char16_t* text, const char16_t* lower, int32_t n,
                    const std::vector<CFindSimple> lists[4], CFindMultiPair& out, int32_t shortest,
                    int32_t longest)
{
    // A match ending at start needs at least shortest units before it, so a smaller start cannot
    // hold one.
    if (start < shortest)
        return 1;
    return ChooseScan(ListsWithItems(lists), shortest == longest, [&]<unsigned Lists, bool Fixed>() {
        return ScanPrev<Lists, Fixed>(start, text, lower, n, lists, out, shortest);
    });
}

// Tests the one column s without scanning on, for callers that walk the columns themselves, such
// as the regex matchers and the skip scans below. It assumes no common length and looks at all
// four lists.
int FindMultiTryStart(int32_t s, const char16_t* text, const char16_t* lower, int32_t n,
                      const std::vector<CFindSimple> lists[4], CFindMultiPair& out)
{
    if (s < 0 || s >= n)
        return 1;
    return TryFound(TryStart<false>(s, text, lower, n, CScanLists<CFindSimple>::Of<15>(lists)), s, out);
}

int FindMultiTryEnd(int32_t e, const char16_t* text, const char16_t* lower, int32_t n,
                    const std::vector<CFindSimple> lists[4], CFindMultiPair& out)
{
    // e is an exclusive end, so n is allowed and 0 is not: no entry of one unit or more can end
    // there.
    if (e <= 0 || e > n)
        return 1;
    return TryFoundEnd(TryEnd<false>(e, text, lower, n, CScanLists<CFindSimple>::Of<15>(lists)), e, out);
}

// Walks forward using filters that skip must have been built with from these same lists. A filter
// only proposes columns; TryStart decides at each one, so a false candidate costs time but gives
// no wrong hit.
int FindMultiNextSkip(int32_t start, const char16_t* text, const char16_t* lower, int32_t n,
                      const std::vector<CFindSimple> lists[4], CFindMultiPair& out, int32_t shortest,
                      const ov::multi::CFindMultiSkip& skip)
{
    start = std::max(start, 0);
    // At least one unit per entry keeps endCol at n - 1 or below, so each column tried holds a
    // unit.
    if (shortest <= 0)
        shortest = 1;
    if (int64_t(n) - shortest < start)
        return 1;
    const CScanLists<CFindSimple> l = CScanLists<CFindSimple>::Of<15>(lists);
    const int32_t endCol = n - shortest;
    // One pass of a filter kernel to the next column where an entry may start; the rules at
    // that column pick the match.
    auto filtered = [&](auto nextColumn) {
        // The kernels take an exclusive limit, hence endCol + 1 below. With n 20 and shortest 3,
        // endCol is 17 and columns up to 17 are searched. After a candidate that fails the rules,
        // the search resumes one column past it.
        for (int32_t s = start; s <= endCol;) {
            const int32_t column = nextColumn(s);
            if (column < 0)
                return 1;
            if (TryFound(TryStart<false>(column, text, lower, n, l), column, out) == 0)
                return 0;
            s = column + 1;
        }
        return 1;
    };
    // Column probes built from ignore-case entries hold folded units and must be compared with the
    // lowered line. Without that line columnBase is null and the slower routes below take over.
    const char16_t* const columnBase = skip.m_bColumnsFold ? lower : text;
    if (skip.m_pfnColumnStart && columnBase)
        return filtered([&](int32_t s) { return skip.m_pfnColumnStart(columnBase, s, endCol + 1, n, skip.m_columns); });
    // Build sets at most one of the two kernels: the pair kernel for few entries, the column
    // kernel for more. A negative m_nFew says that the pair set does not cover every entry.
    if (skip.m_nFew >= 0 && skip.m_pfnPairStart)
        return filtered([&](int32_t s) { return skip.m_pfnPairStart(text, lower, s, endCol + 1, n, skip.m_pairs); });
    // With no kernel to use, each column is put to the skip test first and gets the full
    // comparison only when it passes.
    for (int32_t s = start; s <= endCol; ++s)
        if (skip.MayStart(text, lower, s, n) && TryFound(TryStart<false>(s, text, lower, n, l), s, out) == 0)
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
    const CScanLists<CFindSimple> l = CScanLists<CFindSimple>::Of<15>(lists);
    // There is no kernel for this direction, so end columns are tested one by one. Stopping at
    // shortest, which is at least 1, keeps a unit before each e.
    for (int32_t e = start; e >= shortest; --e)
        if (skip.MayEnd(text, lower, e) && TryFoundEnd(TryEnd<false>(e, text, lower, n, l), e, out) == 0)
            return 0;
    return 1;
}

namespace {

/// A rough rank of how often a unit stands in text (spaces, common letters, digits and
/// separators high; capitals, other signs and non-ASCII units low), for choosing the
/// column filter's offsets.
int UnitWeight(char16_t u)
{
    // Examples: 'e' gives 8, 'h' 6, 'q' 4, 'Q' 3, '7' 6 and ',' 5. Only the order of the sums
    // matters to ChooseColumns, so the numbers affect speed and not which matches are found.
    if (u == u' ')
        return 10;
    if (u >= 0x80)
        return 2;
    if (u >= u'a' && u <= u'z') {
        constexpr const char16_t* Common = u"etaoinsr";
        constexpr const char16_t* Middle = u"hldcumfpgwyb";
        for (const char16_t* c = Common; *c; ++c)
            if (*c == u)
                return 8;
        for (const char16_t* c = Middle; *c; ++c)
            if (*c == u)
                return 6;
        return 4;
    }
    if (u >= u'0' && u <= u'9')
        return 6;
    if (u >= u'A' && u <= u'Z')
        return 3;
    if (u == u'.' || u == u',' || u == u'-' || u == u':' || u == u'/' || u == u'_' || u == u'=' || u == u'\t')
        return 5;
    // Tab was already given 5 above, so the 1 goes to the other control characters; the remaining
    // ASCII signs get 2.
    return u < 0x20 ? 1 : 2;
}

/// The column filter's probes for the entries of one case class (lists 1 and 3 when fold,
/// else 0 and 2): of the offsets below the shortest entry's length (the first 64) where the
/// entries hold at most eight units, the three of least weight (the lower offset on a tie).
/// False when the class is empty or no offset fits.
bool ChooseColumns(const std::vector<CFindSimple> lists[4], bool fold, ov::kernels::CMultiColumnSet& set)
{
    using ov::kernels::CMultiColumnSet;
    set = CMultiColumnSet{};
    int32_t shortest = INT32_MAX;
    // Stepping by two from 1 or 0 visits the lists of one case class, plain and whole-word: 1 and
    // 3, or 0 and 2.
    for (unsigned i = fold ? 1 : 0; i < 4; i += 2)
        for (const CFindSimple& e : lists[i])
            if (e.m_nFind > 0)
                shortest = std::min(shortest, e.m_nFind);
    if (shortest == INT32_MAX)
        return false;
    constexpr int32_t Span = 64;
    // One offset under consideration: the distinct units the entries hold there and the sum of
    // their weights.
    struct CProbe {
        int32_t at = 0;
        int weight = 0;
        int count = 0;
        char16_t units[CMultiColumnSet::MaxUnits] = {};
    };
    CProbe probes[Span];
    int eligible = 0;
    // Staying below the shortest length keeps the read at this offset inside every entry that is
    // counted.
    for (int32_t at = 0; at < std::min(shortest, Span); ++at) {
        CProbe probe;
        probe.at = at;
        bool fits = true;
        for (unsigned i = fold ? 1 : 0; i < 4 && fits; i += 2)
            for (const CFindSimple& e : lists[i]) {
                if (e.m_nFind <= 0)
                    continue;
                const char16_t u = e.m_pszFind[at];
                // A unit is counted once per offset, however many entries share it, so common
                // stems make an offset cheaper.
                if (std::find(probe.units, probe.units + probe.count, u) != probe.units + probe.count)
                    continue;
                // One distinct unit too many rules the offset out. Dropping the unit instead would
                // make the filter miss entries that hold it. The break leaves the inner loop and
                // fits ends the outer one.
                if (probe.count == CMultiColumnSet::MaxUnits) {
                    fits = false;
                    break;
                }
                probe.units[probe.count++] = u;
                // The weight is a sum, so few and rare units win. For "cat", "car" and "dog",
                // offset 0 holds c and d (12), offset 1 a and o (16), offset 2 t, r and g (22), so
                // offset 0 comes first.
                probe.weight += UnitWeight(u);
            }
        if (fits)
            probes[eligible++] = probe;
    }
    if (eligible == 0)
        return false;
    // The probes were added by rising offset and the sort is stable, which is what puts the lower
    // offset first on equal weights.
    std::stable_sort(probes, probes + eligible, [](const CProbe& a, const CProbe& b) { return a.weight < b.weight; });
    set.m_nProbes = std::min(eligible, CMultiColumnSet::MaxProbes);
    for (int p = 0; p < set.m_nProbes; ++p) {
        set.m_anAt[p] = probes[p].at;
        set.m_anUnits[p] = probes[p].count;
        std::copy(probes[p].units, probes[p].units + probes[p].count, set.m_aUnits[p]);
    }
    return true;
}

}  // namespace

namespace ov::multi {

// Rebuilds every filter from scratch, so it must run again whenever the lists change. It fills the
// bit tables for all entries, then picks at most one kernel, depending on how many entries there
// are and whether they share a case class.
void CFindMultiSkip::Build(const std::vector<CFindSimple> lists[4])
{
    // Eight tables: 0 to 3 describe how entries start, 4 to 7 how they end. Within each four, the
    // first two are for match-case entries and the last two for folded ones, each time single
    // units first and then hashed pairs.
    m_aBits.assign(size_t(8) * Words, 0);
    m_bCase = m_bFold = false;
    // Counts the entries held in the pair set; -1 means there were too many.
    m_nFew = 0;
    m_pairs = ov::kernels::CMultiPairSet{};
    m_pfnPairStart = nullptr;
    for (unsigned i = 0; i < 4; ++i) {
        const unsigned cls = (i & 1) ? 2 : 0;
        for (const CFindSimple& e : lists[i]) {
            if (e.m_nFind <= 0)
                continue;
            (cls ? m_bFold : m_bCase) = true;
            // The first entry beyond FewEntries sets the count to -1, and the test for a negative
            // count keeps it there. What the pair set already holds is then left unused.
            if (m_nFew >= 0 && m_nFew < FewEntries) {
                ov::kernels::CMultiPairSet& set = m_pairs;
                // The kernel gets the first unit and the last one with its offset: "abc" is kept
                // as 'a', 'c' and 2.
                set.m_aFirst[m_nFew] = e.m_pszFind[0];
                set.m_aLast[m_nFew] = e.m_pszFind[e.m_nFind - 1];
                set.m_anLastAt[m_nFew] = e.m_nFind - 1;
                set.m_abFold[m_nFew] = cls != 0;
                set.m_bAnyFold = set.m_bAnyFold || cls != 0;
                m_aFew[m_nFew++] = CEntry{e.m_pszFind, e.m_nFind, cls != 0};
                set.m_nCount = m_nFew;
            } else {
                m_nFew = -1;
            }
            const char16_t* p = e.m_pszFind;
            const int32_t n = e.m_nFind;
            // A one-unit entry has no neighbour to hash, so it goes to the single-unit tables, the
            // same unit marking its start and its end.
            if (n == 1) {
                Set(cls, p[0]);
                Set(4 + cls, p[0]);
            } else {
                Set(cls + 1, Hash(p[0], p[1]));
                // Ends are hashed from the outside in, the last unit before the one preceding it:
                // "abc" sets the hash of (a, b) for its start and of (c, b) for its end.
                Set(4 + cls + 1, Hash(p[n - 1], p[n - 2]));
            }
        }
    }
    if (m_nFew >= 0)
        m_pfnPairStart = ov::kernels::MultiPairStartKernel();
    m_columns = ov::kernels::CMultiColumnSet{};
    m_pfnColumnStart = nullptr;
    m_bColumnsFold = m_bFold;
    // A column filter reads one form of the line, either as it stands or lowered, so it is built
    // only when all entries belong to one case class, and only when they are too many for the pair
    // kernel.
    if (m_nFew < 0 && m_bCase != m_bFold && ChooseColumns(lists, m_bFold, m_columns))
        m_pfnColumnStart = ov::kernels::MultiColumnStartKernel();
}

// Copies the texts of the items into batch and sorts them into the four lists by their options.
// Whatever batch held before is dropped, and false leaves it empty.
bool MakeFindSimpleBatch(const std::vector<CFindSimpleItem>& items, CFindSimpleBatch& batch)
{
    for (auto& list : batch.m_aLists)
        list.clear();
    batch.m_aKeep.clear();
    // Reserved up front: the entries point into the kept texts.
    batch.m_aKeep.reserve(items.size());
    for (const CFindSimpleItem& item : items) {
        // Empty texts are left out, so each entry made here has at least one unit.
        if (item.m_strFind.empty())
            continue;
        // Lengths are kept as int32_t, so a longer text cannot be represented; the whole batch is
        // refused rather than searched without that item.
        if (item.m_strFind.size() > size_t(INT32_MAX)) {
            for (auto& list : batch.m_aLists)
                list.clear();
            batch.m_aKeep.clear();
            return false;
        }
        // If the vector grew here, its strings would move, and a short string's units may lie
        // inside the string object itself, leaving earlier entries pointing at freed memory. At
        // most items.size() are added, so it does not grow.
        batch.m_aKeep.push_back(item.m_strFind);
        std::u16string& text = batch.m_aKeep.back();
        if (!item.m_bMatchCase)
            MakeLowerFast(text.data(), text.data(), long(text.size()));
        // Ignoring case adds 1 and whole word adds 2: an item with whole word and without match
        // case goes to list 3.
        const int list = (item.m_bMatchCase ? 0 : 1) + (item.m_bWholeWord ? 2 : 0);
        batch.m_aLists[list].push_back(CFindSimple{text.data(), int32_t(text.size())});
    }
    // Each list is sorted and cleared of duplicates by itself, so the same text under different
    // options stays in both lists. Only entries are moved or removed; the kept texts stay in place
    // and the pointers remain valid.
    for (auto& list : batch.m_aLists) {
        ::SortByLengthString(list.data(), list.data() + list.size());
        ::RemoveDuplicateFindItems(list);
    }
    return true;
}

}  // namespace ov::multi
