// The locale text sort: the serial locale sort (insertion, run merge, heap
// sort) and the locale merge team with split points found ahead.
#include "core/runtime/psort/line_str.h"
#include "core/runtime/psort/parallel_sort_impl.h"

#include <algorithm>

namespace ParallelSortDetail {

namespace {

// Length of the runs that are insertion-sorted before merging, and also the largest count that is
// sorted without asking for a scratch buffer.
constexpr uint64_t RunLength = 32;

template <class TComp>
void InsertionSort(LINE_STR* first, uint64_t count, TComp& comp)
{
    // A record moves left only past records it sorts strictly before, so equal records keep their
    // order. Counts of 0 and 1 fall straight through.
    for (uint64_t i = 1; i < count; ++i) {
        LINE_STR item = first[i];
        uint64_t j = i;
        for (; j > 0 && comp(item, first[j - 1]); --j)
            first[j] = first[j - 1];
        first[j] = item;
    }
}

// Merges [left, mid) and [mid, right) of `from` into `to` at the same
// offsets; the right record goes first only when it sorts before the left.
template <class TComp>
void MergeRuns(const LINE_STR* from, LINE_STR* to, uint64_t left, uint64_t mid, uint64_t right, TComp& comp)
{
    uint64_t i = left, j = mid, k = left;
    while (i < mid && j < right)
        to[k++] = comp(from[j], from[i]) ? from[j++] : from[i++];
    while (i < mid)
        to[k++] = from[i++];
    while (j < right)
        to[k++] = from[j++];
}

// Stable merge sort with a scratch area of `count` records.
template <class TComp>
void MergeSortRuns(LINE_STR* first, uint64_t count, LINE_STR* scratch, TComp& comp)
{
    // The last run may be shorter: 70 records give runs of 32, 32 and 6.
    for (uint64_t run = 0; run < count; run += RunLength)
        InsertionSort(first + run, std::min(RunLength, count - run), comp);
    if (count <= RunLength)
        return;
    LINE_STR *from = first, *to = scratch;
    // Each pass doubles the sorted width and swaps the roles of the two areas. With 70 records,
    // width 32 merges the first two runs and carries the 6 over, then width 64 merges 64 with 6.
    for (uint64_t width = RunLength; width < count; width *= 2) {
        for (uint64_t left = 0; left < count; left += 2 * width) {
            // A run without a partner gets mid equal to right and is simply copied. The copy is
            // needed because the next pass reads from the other area.
            uint64_t mid = std::min(left + width, count), right = std::min(left + 2 * width, count);
            MergeRuns(from, to, left, mid, right, comp);
        }
        std::swap(from, to);
    }
    // After an odd number of passes the result lies in the scratch area; 40 records take one pass
    // and are copied back, 70 take two and are not.
    if (from != first)
        std::copy(from, from + count, first);
}

// Expects both subtrees below parent to be heaps already, and sinks the parent until no child
// sorts after it. The record that sorts last ends up on top.
template <class TComp>
void SiftDown(LINE_STR* heap, uint64_t parent, uint64_t count, TComp& comp)
{
    for (;;) {
        uint64_t child = 2 * parent + 1;
        if (child >= count)
            return;
        if (child + 1 < count && comp(heap[child], heap[child + 1]))
            ++child;
        if (!comp(heap[parent], heap[child]))
            return;
        std::swap(heap[parent], heap[child]);
        parent = child;
    }
}

// Sorts in place without extra memory. Unlike the merge it can reorder records that compare equal,
// so their order holds only if the comparison itself breaks ties.
template <class TComp>
void HeapSort(LINE_STR* first, uint64_t count, TComp& comp)
{
    for (uint64_t parent = count / 2; parent-- > 0;)
        SiftDown(first, parent, count, comp);
    for (uint64_t end = count; end > 1; --end) {
        std::swap(first[0], first[end - 1]);
        SiftDown(first, 0, end - 1, comp);
    }
}

// The hooks MergeSortWith gets for locale text. ChunkSort uses the scratch area it is handed,
// while the serial sort and the fallback obtain their own.
template <class TComp>
struct CLocaleMergePolicy {
    static constexpr bool PrecomputeSplits = true;
    static void SerialSort(LINE_STR* first, uint64_t count, TComp& comp)
    {
        SortLineStrLocaleSerial(first, count, comp);
    }
    static void ChunkSort(LINE_STR* chunk, LINE_STR* scratch, uint64_t count, TComp& comp)
    {
        MergeSortRuns(chunk, count, scratch, comp);
    }
    static void Fallback(LINE_STR* first, uint64_t count, TComp& comp, uint64_t /*threshold*/)
    {
        SortLineStrLocaleSerial(first, count, comp);
    }
};

}  // namespace

template <class TComp>
void SortLineStrLocaleSerial(LINE_STR* first, uint64_t count, TComp& comp)
{
    if (count <= RunLength)
        return InsertionSort(first, count, comp);
    LINE_STR* scratch = AllocAligned<LINE_STR>(count);
    // Without memory for the scratch area the sort still completes, through the in-place heap
    // sort.
    if (!scratch)
        return HeapSort(first, count, comp);
    MergeSortRuns(first, count, scratch, comp);
    FreeAligned<LINE_STR>(scratch);
}

template <class TComp>
void SortLineStrLocale(LINE_STR* first, uint64_t count, TComp comp)
{
    if (count < 2)
        return;
    MergeSortWith<LINE_STR, TComp, CLocaleMergePolicy<TComp>>(first, count, comp, SortThreshold);
}

}  // namespace ParallelSortDetail

OV_LOCALE_SORT_INSTANCES(, CompareLineStrLocaleA);
OV_LOCALE_SORT_INSTANCES(, CompareLineStrLocaleStableA);
OV_LOCALE_SORT_INSTANCES(, CompareLineStrLocaleD);
OV_LOCALE_SORT_INSTANCES(, CompareLineStrLocaleStableD);
