#pragma once
// The choice of sort of the join's key arrays, shared by the hash records and the text
// keys: a team of the parallel sorts or the serial sort. Included by the units that
// instantiate it; the teams' bodies come from parallel_sort_impl.h.

#include "core/runtime/host/core_globals.h"
#include "core/runtime/psort/hash_yx.h"
#include "core/runtime/psort/parallel_sort_impl.h"
#include "core/runtime/psort/team.h"

namespace ParallelSortDetail {

/// Sorts [first, last) by comp: with more than one thread allowed (tuning's count, else
/// `g_nMaxThread`) and at least the cut of records (tuning's, else 2,048), the merge team
/// at a memory load of 60 % or less and the quick sort team above it; otherwise serially
/// by the policy's serial sort. Pieces of at most 2,048 records are sorted serially.
template <class T, class TComp, class TPolicy = CMergePolicy<T, TComp>>
void SortJoinKeysWith(T* first, T* last, TComp comp, const CJoinSortTuning& tuning)
{
    const uint64_t count = first < last ? uint64_t(last - first) : 0;
    if (count < 2)
        return;
    const int threads = tuning.nThreads > 0 ? tuning.nThreads : g_nMaxThread;
    const uint64_t cut = tuning.nParallelCut > 0 ? tuning.nParallelCut : SortThreshold;
    if (threads > 1 && count >= cut) {
        if (TeamMemoryLoad() <= 60)
            MergeSortWith<T, TComp, TPolicy>(first, count, comp, SortThreshold);
        else
            ParallelQuickSort(first, count, comp, SortThreshold);
        return;
    }
    TPolicy::SerialSort(first, count, comp);
}

}  // namespace ParallelSortDetail
