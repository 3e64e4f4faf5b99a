// The instances of the parallel sorts for replacement records and ranges, and their entries.

#include "core/document/replace/replace_sorts.h"

#include "core/runtime/host/core_globals.h"
#include "core/runtime/psort/parallel_sort_impl.h"

#include <algorithm>
#include <thread>

// Makes the one set of instances of the three parallel sort templates for both element types; the
// empty first argument leaves out the `extern` with which the header declares the same instances.
// The two `Sort...` entries choose between the parallel and the standard sort on each call, while
// the four `Parallel...` entries go straight to the sort they name.
OV_REPLACE_SORT_INSTANCES(, CReplaceInfo, CReplaceInfoOrder);
OV_REPLACE_SORT_INSTANCES(, CRange, CRangeOrder);

bool ReplaceSortsInParallel()
{
    // `hardware_concurrency()` may answer 0 when the count is unknown, which here means one
    // thread. A setting of 1 gives false on any machine; 0 with 8 processors gives true.
    return g_nMaxThread > 1 || (g_nMaxThread <= 0 && std::thread::hardware_concurrency() > 1);
}

namespace {

/// The parallel sorts from 2,048 elements when threads are allowed, else the standard one.
template <class T, class TOrder>
void SortInOrder(T* first, T* last)
{
    // `last` must not lie before `first`: a negative difference would turn into a huge unsigned
    // count and pass the threshold.
    if (ReplaceSortsInParallel() && uint64_t(last - first) >= ParallelSortDetail::SortThreshold)
        ParallelSortDetail::ParallelSort(first, last, TOrder{}, true);
    else
        std::sort(first, last, TOrder{});
}

}  // namespace

void SortReplaceInfos(CReplaceInfo* first, CReplaceInfo* last)
{
    SortInOrder<CReplaceInfo, CReplaceInfoOrder>(first, last);
}

void SortRanges(CRange* first, CRange* last)
{
    SortInOrder<CRange, CRangeOrder>(first, last);
}

namespace {

template <class T, class TOrder>
void QuickSortOf(T* first, T* last)
{
    // Neither the thread setting nor the length is tested here; the threshold is only handed on.
    ParallelSortDetail::ParallelQuickSort(first, uint64_t(last - first), TOrder{}, ParallelSortDetail::SortThreshold);
}

template <class T, class TOrder>
void MergeSortOf(T* first, T* last)
{
    ParallelSortDetail::ParallelMergeSort(first, uint64_t(last - first), TOrder{}, ParallelSortDetail::SortThreshold);
}

}  // namespace

void ParallelQuickSortReplaceInfos(CReplaceInfo* first, CReplaceInfo* last)
{
    QuickSortOf<CReplaceInfo, CReplaceInfoOrder>(first, last);
}

void ParallelMergeSortReplaceInfos(CReplaceInfo* first, CReplaceInfo* last)
{
    MergeSortOf<CReplaceInfo, CReplaceInfoOrder>(first, last);
}

void ParallelQuickSortRanges(CRange* first, CRange* last)
{
    QuickSortOf<CRange, CRangeOrder>(first, last);
}

void ParallelMergeSortRanges(CRange* first, CRange* last)
{
    MergeSortOf<CRange, CRangeOrder>(first, last);
}
