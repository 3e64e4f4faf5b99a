// SortByLengthString on the parallel sorts, the removal of repeated entries, and the sort
// instances of the four comparators.
#include "core/search/multi/sort_by_length.h"

#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/psort/parallel_for.h"
#include "core/runtime/psort/parallel_sort_impl.h"

#include <algorithm>
#include <new>
#include <vector>

OV_MULTI_SORT_INSTANCES(, CReplaceSimple, ov::multi::CompareReplaceLength);
OV_MULTI_SORT_INSTANCES(, CReplaceSimple, ov::multi::CompareReplaceText);
OV_MULTI_SORT_INSTANCES(, CFindSimple, ov::multi::CompareFindLength);
OV_MULTI_SORT_INSTANCES(, CFindSimple, ov::multi::CompareFindText);

namespace {

/// Whether the lists' sorts may use more than the calling thread: the process-wide limit
/// and the host's thread setting (when above 0) both above 1. Read once on the calling
/// thread before any sort starts, never by the sorting threads.
bool ListSortsMayRunInParallel()
{
    const int setting = g_HostSettings.m_nMaxThreads;
    return g_nMaxThread > 1 && (setting <= 0 || setting > 1);
}

/// Entries of one length (above 0) to sort by their units.
template <class TItem>
struct CLengthGroup {
    TItem* m_pFirst;
    TItem* m_pLast;
};

/// Sorts each group of one length of [first, last) (sorted by length) by its units, a team
/// per group when parallel.
template <class TItem, class TLength, class TText>
void SortGroupsInTurn(TItem* first, TItem* last, bool parallel)
{
    for (TItem* group = first; group < last;) {
        TItem* end = std::upper_bound(group + 1, last, *group, TLength{});
        const uint32_t length = uint32_t(group->m_nFind);
        if (length != 0 && end - group > 1)
            ParallelSortDetail::ParallelSort(group, end, TText{length}, parallel);
        group = end;
    }
}

template <class TItem, class TLength, class TText>
void SortItems(TItem* first, TItem* last)
{
    if (first >= last)
        return;
    const bool parallel = ListSortsMayRunInParallel();
    ParallelSortDetail::ParallelSort(first, last, TLength{}, parallel);
    const int threads = parallel ? ParallelSortDetail::TeamThreads() : 1;
    std::vector<CLengthGroup<TItem>> groups;
    try {
        if (threads >= 2)
            for (TItem* group = first; group < last;) {
                TItem* end = std::upper_bound(group + 1, last, *group, TLength{});
                if (group->m_nFind != 0 && end - group > 1)
                    groups.push_back({group, end});
                group = end;
            }
    } catch (const std::bad_alloc&) {
        groups.clear();
    }
    if (groups.empty())
        return SortGroupsInTurn<TItem, TLength, TText>(first, last, parallel);
    // A group larger than a thread's share of the entries (and than the size a team sorts)
    // is sorted by a team of its own; the others by one team that hands them out largest
    // first, each sorted on one thread, so that the groups do not each wait for the slowest
    // member of a team of their own.
    const ptrdiff_t share = std::max<ptrdiff_t>((last - first) / threads, ptrdiff_t(ParallelSortDetail::SortThreshold));
    const auto size = [](const CLengthGroup<TItem>& g) { return g.m_pLast - g.m_pFirst; };
    std::sort(groups.begin(), groups.end(),
              [&](const CLengthGroup<TItem>& a, const CLengthGroup<TItem>& b) { return size(a) > size(b); });
    size_t large = 0;
    for (; large < groups.size() && size(groups[large]) > share; ++large)
        ParallelSortDetail::ParallelSort(groups[large].m_pFirst, groups[large].m_pLast,
                                         TText{uint32_t(groups[large].m_pFirst->m_nFind)}, true);
    ParallelSortDetail::ParallelFor(groups.size() - large, size_t(1), [&](size_t i) {
        const CLengthGroup<TItem>& g = groups[large + i];
        ParallelSortDetail::ParallelSort(g.m_pFirst, g.m_pLast, TText{uint32_t(g.m_pFirst->m_nFind)}, false);
    });
}

template <class TItem>
void RemoveRepeats(std::vector<TItem>& list)
{
    if (list.size() < 2)
        return;
    size_t lowest = list.size();
    for (size_t i = list.size() - 1; i > 0; --i) {
        const TItem& left = list[i - 1];
        TItem& right = list[i];
        if (left.m_nFind != 0 && left.m_nFind == right.m_nFind &&
            std::equal(left.m_pszFind, left.m_pszFind + left.m_nFind, right.m_pszFind)) {
            right.m_nFind = 0;
            lowest = i;
        }
    }
    if (lowest == list.size())
        return;
    size_t out = lowest;
    for (size_t i = lowest + 1; i < list.size(); ++i)
        if (list[i].m_nFind != 0)
            list[out++] = list[i];
    list.resize(out);
}

}  // namespace

void SortByLengthString(CReplaceSimple* first, CReplaceSimple* last)
{
    SortItems<CReplaceSimple, ov::multi::CompareReplaceLength, ov::multi::CompareReplaceText>(first, last);
}

void SortByLengthString(CFindSimple* first, CFindSimple* last)
{
    SortItems<CFindSimple, ov::multi::CompareFindLength, ov::multi::CompareFindText>(first, last);
}

void RemoveDuplicateReplaceItems(std::vector<CReplaceSimple>& list)
{
    RemoveRepeats(list);
}

void RemoveDuplicateFindItems(std::vector<CFindSimple>& list)
{
    RemoveRepeats(list);
}
