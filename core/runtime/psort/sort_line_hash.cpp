// Occurrence-count and hash sorts: SortHashCountKeys with its instances, the
// count kernel and the marking of duplicate runs.
#include "core/runtime/host/host_settings.h"
#include "core/runtime/kernels/sort_slots.h"
#include "core/runtime/psort/detail/key_sort_dispatch.h"

// Sorts records made of a 256-bit hash and a line index with a comparison chosen by the caller, on
// one thread or on a team. MarkDuplicateRuns works on the result of a hash sort, where equal
// hashes are neighbours, and overwrites w0, so the records can't be compared by hash afterwards.
// SortLineHash turns the flags into one of six count comparisons and uses the same sort.
template <class TComp>
void SortHashCountKeys(HASH_INFO256_COUNT* first, HASH_INFO256_COUNT* last, TComp comp)
{
    using namespace ParallelSortDetail;
    const uint64_t count = uint64_t(last - first);
    // A positive host setting decides the thread count; zero or a negative value leaves it to
    // TeamThreads().
    const int setting = g_HostSettings.m_nMaxThreads;
    const int threads = setting > 0 ? setting : TeamThreads();
    if (threads > 1 && count >= SortThreshold) {
        // The merge sort needs room for a merge buffer, so it is taken only up to a memory load of
        // 60; from 61 on the quick sort runs instead.
        if (TeamMemoryLoad() <= 60)
            ParallelMergeSort(first, count, comp, SortThreshold);
        else
            ParallelQuickSort(first, count, comp, SortThreshold);
        return;
    }
    SerialSort(first, count, comp);
}

template void SortHashCountKeys(HASH_INFO256_COUNT*, HASH_INFO256_COUNT*, Compare256CountA);
template void SortHashCountKeys(HASH_INFO256_COUNT*, HASH_INFO256_COUNT*, Compare256CountStableA);
template void SortHashCountKeys(HASH_INFO256_COUNT*, HASH_INFO256_COUNT*, Compare256CountGroupStableA);
template void SortHashCountKeys(HASH_INFO256_COUNT*, HASH_INFO256_COUNT*, Compare256CountD);
template void SortHashCountKeys(HASH_INFO256_COUNT*, HASH_INFO256_COUNT*, Compare256CountStableD);
template void SortHashCountKeys(HASH_INFO256_COUNT*, HASH_INFO256_COUNT*, Compare256CountGroupStableD);
// The last three comparisons are not reached from SortLineHash; sort_list.cpp uses them to group
// equal strings and to return to line order.
template void SortHashCountKeys(HASH_INFO256_COUNT*, HASH_INFO256_COUNT*, Compare256<HASH_INFO256_COUNT>);
template void SortHashCountKeys(HASH_INFO256_COUNT*, HASH_INFO256_COUNT*, CompareLine<HASH_INFO256_COUNT>);
template void SortHashCountKeys(HASH_INFO256_COUNT*, HASH_INFO256_COUNT*, Compare256ThenLine<HASH_INFO256_COUNT>);

// Hashes A A A B leave 0, 3, 3, 0 in w0. A follower's run is at least 2 long, so zero marks
// exactly the first record of each run.
int32_t MarkDuplicateRuns(HASH_INFO256_COUNT* first, HASH_INFO256_COUNT* last)
{
    auto sameHash = [](const HASH_INFO256_COUNT& a, const HASH_INFO256_COUNT& b) {
        return a.w0 == b.w0 && a.w1 == b.w1 && a.w2 == b.w2 && a.w3 == b.w3;
    };
    for (HASH_INFO256_COUNT* run = first; run < last;) {
        HASH_INFO256_COUNT* end = run + 1;
        while (end < last && sameHash(*end, *run))
            ++end;
        const uint64_t length = uint64_t(end - run);
        // This has to wait until the end of the run is known, because sameHash compares against
        // the w0 of this record.
        run->w0 = 0;
        for (HASH_INFO256_COUNT* p = run + 1; p < end; ++p)
            p->w0 = length;
        run = end;
    }
    return 0;
}

namespace ov::scalar {

void SortLineHash(HASH_INFO256_COUNT* first, HASH_INFO256_COUNT* last, unsigned flags)
{
    const bool ascending = flags & ov::SortAscendingBit;
    // Grouping is tested first, so it wins when the stable bit is set as well.
    if (flags & ov::ovSortGroupIdentical) {
        if (ascending)
            SortHashCountKeys(first, last, Compare256CountGroupStableA{});
        else
            SortHashCountKeys(first, last, Compare256CountGroupStableD{});
    } else if (flags & ov::ovSortStable) {
        if (ascending)
            SortHashCountKeys(first, last, Compare256CountStableA{});
        else
            SortHashCountKeys(first, last, Compare256CountStableD{});
    } else {
        if (ascending)
            SortHashCountKeys(first, last, Compare256CountA{});
        else
            SortHashCountKeys(first, last, Compare256CountD{});
    }
}

}  // namespace ov::scalar
