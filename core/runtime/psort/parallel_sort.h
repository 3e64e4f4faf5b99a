#pragma once
// The parallel sorts of ParallelSortDetail: the selector, the in-place quick
// sort team and the merge sort team with its scratch buffer. The bodies live
// in parallel_sort_impl.h, instantiated by the key-sort units; the records'
// headers list the instances.

#include <cstdint>

namespace ParallelSortDetail {

/// Records at or below which a piece is sorted serially.
constexpr uint64_t SortThreshold = 2048;

/// Sorts [first, last) in place: serially below 2,048 records, with one
/// hardware thread, or when `parallel` is false; otherwise with the merge sort
/// team at a memory load of 60 % or less and the quick sort team above. The
/// host's thread setting is not read here: a caller that follows it passes
/// `parallel` accordingly. Not stable; `comp` must be a strict ordering. Never
/// fails for want of memory of its own (shortages fall back to a method that needs less
/// memory). A comparator that raises, or memory running out in it, on any member of a
/// team: no work starts after it, and the first raise reaches the caller once no member
/// sorts any more (memory running out as the caller's own out-of-memory escape); the
/// records are then in no order, and after a merge team some may be missing and others
/// twice, so a caller sorts a copy or keys it can drop.
template <class T, class TComp>
void ParallelSort(T* first, T* last, TComp comp, bool parallel = true);

/// Sorts `count` records in place with the quick sort team; needs no second
/// buffer. `threshold` (at least 8) is the largest piece sorted serially.
template <class T, class TComp>
void ParallelQuickSort(T* first, uint64_t count, TComp comp, uint64_t threshold);

/// Sorts `count` records with the merge sort team and a scratch buffer of
/// `count` records; falls back to `ParallelQuickSort` when memory is short.
template <class T, class TComp>
void ParallelMergeSort(T* first, uint64_t count, TComp comp, uint64_t threshold);

/// The same sort as `ParallelQuickSort` under its shorter name.
template <class T, class TComp>
inline void QuickSort(T* first, uint64_t count, TComp comp, uint64_t threshold)
{
    ParallelQuickSort(first, count, comp, threshold);
}

/// The same sort as `ParallelMergeSort` under its shorter name.
template <class T, class TComp>
inline void MergeSort(T* first, uint64_t count, TComp comp, uint64_t threshold)
{
    ParallelMergeSort(first, count, comp, threshold);
}

/// Frees a scratch buffer of T records allocated with T's alignment; handed
/// to the worker pool to free large buffers off the calling thread.
template <class T>
void FreeAligned(void* buffer);

}  // namespace ParallelSortDetail
