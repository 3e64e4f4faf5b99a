// SortByLengthString on the parallel sorts, the removal of repeated entries, and the sort
// instances of the four comparators.
#include "core/search/multi/sort_by_length.h"

#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/psort/parallel_sort_impl.h"

#include <algorithm>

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

template <class TItem, class TLength, class TText>
void SortItems(TItem* first, TItem* last)
{
    if (first >= last)
        return;
    const bool parallel = ListSortsMayRunInParallel();
    ParallelSortDetail::ParallelSort(first, last, TLength{}, parallel);
    for (TItem* group = first; group < last;) {
        TItem* end = std::upper_bound(group + 1, last, *group, TLength{});
        const uint32_t length = uint32_t(group->m_nFind);
        if (length != 0 && end - group > 1)
            ParallelSortDetail::ParallelSort(group, end, TText{length}, parallel);
        group = end;
    }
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
