// The parallel sorts of the pivot and join key records: instances of the quick sort and
// merge sort teams, no algorithm of their own; the comparators of the record are inlined.
#include "core/runtime/psort/hash_yx.h"

#include "core/runtime/psort/join_sort.h"
#include "core/runtime/psort/parallel_sort_impl.h"

namespace {

/// A comparator known when the sort is compiled, so that the teams call it inline.
template <PFN_HashInfoYXLess TLess>
struct CKnownLess {
    bool operator()(const HASH_INFO256_YX& a, const HASH_INFO256_YX& b) const { return TLess(a, b); }
};

/// The merge sort team's policy for these records: the pieces and the short arrays by
/// the sort with block partitions (hash words compare at random, so a branch per record
/// would be mispredicted half the time), merges from both ends, the quick sort team when
/// memory is short.
template <class T, class TComp>
struct CHashMergePolicy {
    static constexpr bool PrecomputeSplits = false;
    static constexpr bool MergeFromBothEnds = true;
    static void SerialSort(T* first, uint64_t count, TComp& comp) { ParallelSortDetail::SerialSortBlocks(first, count, comp); }
    static void ChunkSort(T* chunk, T* /*scratch*/, uint64_t count, TComp& comp) { SerialSort(chunk, count, comp); }
    static void Fallback(T* first, uint64_t count, TComp& comp, uint64_t threshold)
    {
        ParallelSortDetail::ParallelQuickSort(first, count, comp, threshold);
    }
};

/// Runs sort with the comparator: the four comparators of this unit inline, any other
/// through its pointer.
template <class TSort>
void WithComparator(PFN_HashInfoYXLess less, TSort&& sort)
{
    if (less == &HashInfoYX::Compare256)
        sort(CKnownLess<&HashInfoYX::Compare256>{});
    else if (less == &HashInfoYX::Compare256Y)
        sort(CKnownLess<&HashInfoYX::Compare256Y>{});
    else if (less == &HashInfoYX::CompareX)
        sort(CKnownLess<&HashInfoYX::CompareX>{});
    else if (less == &HashInfoYX::CompareY)
        sort(CKnownLess<&HashInfoYX::CompareY>{});
    else
        sort(less);
}

}  // namespace

void SortHashInfoYX(HASH_INFO256_YX* first, HASH_INFO256_YX* last, PFN_HashInfoYXLess less)
{
    WithComparator(less, [&](auto comp) {
        ParallelSortDetail::ParallelQuickSort(first, uint64_t(last - first), comp, ParallelSortDetail::SortThreshold);
    });
}

void MergeSortHashInfoYX(HASH_INFO256_YX* first, HASH_INFO256_YX* last, PFN_HashInfoYXLess less)
{
    WithComparator(less, [&](auto comp) {
        using TComp = decltype(comp);
        ParallelSortDetail::MergeSortWith<HASH_INFO256_YX, TComp, CHashMergePolicy<HASH_INFO256_YX, TComp>>(
            first, uint64_t(last - first), comp, ParallelSortDetail::SortThreshold);
    });
}

namespace {

template <class T>
void SortJoinRecords(T* first, T* last, bool byHash, const CJoinSortTuning& tuning)
{
    using ParallelSortDetail::SortJoinKeysWith;
    if (byHash)
        SortJoinKeysWith<T, CompareHashYX<T>, CHashMergePolicy<T, CompareHashYX<T>>>(first, last, {}, tuning);
    else
        SortJoinKeysWith<T, CompareYX<T>, CHashMergePolicy<T, CompareYX<T>>>(first, last, {}, tuning);
}

}  // namespace

void SortJoinKeys(HASH_INFO256_Y* first, HASH_INFO256_Y* last, bool byHash, const CJoinSortTuning& tuning)
{
    SortJoinRecords(first, last, byHash, tuning);
}

void SortJoinKeys(HASH_INFO256_YX* first, HASH_INFO256_YX* last, bool byHash, const CJoinSortTuning& tuning)
{
    SortJoinRecords(first, last, byHash, tuning);
}
