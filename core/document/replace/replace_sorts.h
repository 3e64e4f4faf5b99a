#pragma once
// The sorts of replacement records and select-all ranges into document order, on the
// core's parallel sorts (`ParallelSortDetail`), with their instances made once in
// replace_sorts.cpp.

#include "core/document/replace/replace_records.h"
#include "core/runtime/psort/parallel_sort.h"

/// The orders as comparator types: `CompareReplaceInfo` and `CompareRangeA`.
struct CReplaceInfoOrder {
    bool operator()(const CReplaceInfo& a, const CReplaceInfo& b) const { return CompareReplaceInfo(a, b); }
};
struct CRangeOrder {
    bool operator()(const CRange& a, const CRange& b) const { return CompareRangeA(a, b); }
};

#define OV_REPLACE_SORT_INSTANCES(prefix, T, C)                                                  \
    prefix template void ParallelSortDetail::ParallelSort<T, C>(T*, T*, C, bool);                \
    prefix template void ParallelSortDetail::ParallelQuickSort<T, C>(T*, uint64_t, C, uint64_t); \
    prefix template void ParallelSortDetail::ParallelMergeSort<T, C>(T*, uint64_t, C, uint64_t)
OV_REPLACE_SORT_INSTANCES(extern, CReplaceInfo, CReplaceInfoOrder);
OV_REPLACE_SORT_INSTANCES(extern, CRange, CRangeOrder);

/// Whether the sorts may use more than one thread: the host's thread setting above 1, or
/// (set to 0 or below) more than one processor.
bool ReplaceSortsInParallel();

/// Sorts [first, last) into document order (not stable). With more than one thread allowed
/// and at least 2,048 elements: the merge sort at a memory load of 60 % or less, else the
/// quick sort (each falls back when its memory cannot be had); otherwise the standard sort.
void SortReplaceInfos(CReplaceInfo* first, CReplaceInfo* last);
void SortRanges(CRange* first, CRange* last);

/// The two sorts as the zone step calls them: begin and end, the threshold 2,048.
void ParallelQuickSortReplaceInfos(CReplaceInfo* first, CReplaceInfo* last);
void ParallelMergeSortReplaceInfos(CReplaceInfo* first, CReplaceInfo* last);
void ParallelQuickSortRanges(CRange* first, CRange* last);
void ParallelMergeSortRanges(CRange* first, CRange* last);
