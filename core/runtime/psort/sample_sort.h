#pragma once
// ParallelSortDetail::ParallelSampleSort: a parallel sort in few passes over memory, for
// large arrays of records. Splitters drawn from evenly spaced samples cut the key range
// into buckets; every member classifies a block of records and counts its buckets, the
// records are scattered bucket by bucket into a scratch array, and each bucket is sorted
// there (small enough to stay in cache) and copied back. Five passes over the records
// instead of the merge sort's one per merge level, and the buckets are handed out one by
// one, so members that the machine slows down take fewer of them.

#include "core/runtime/psort/parallel_for.h"
#include "core/runtime/psort/parallel_sort_impl.h"
#include "core/runtime/psort/team.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace ParallelSortDetail {

/// Records below which the sample sort declines (the merge and quick sorts serve them).
constexpr uint64_t SampleSortMinimum = uint64_t(1) << 16;
/// Samples drawn per bucket.
constexpr uint64_t SampleSortOversampling = 16;

/// The buckets for n records on `threads` members: a power of two, about 16 per member,
/// at most 4,096, and buckets of 2,048 records or more.
inline uint64_t SampleSortBuckets(uint64_t n, int threads)
{
    uint64_t buckets = 2;
    while (buckets < uint64_t(threads) * 16 && buckets < 4096 && n / (buckets * 2) >= 2048)
        buckets *= 2;
    return buckets;
}

/// Sorts [first, first + n) in place with `comp`, not stable. Returns false, leaving the
/// records as they were, when it does not run: fewer than 2 members, fewer records than
/// `SampleSortMinimum`, or no memory for its scratch array; the caller then uses another
/// sort. Whatever the comparator answers, the records stay a permutation of the input.
template <class T, class TComp>
bool ParallelSampleSort(T* first, uint64_t n, TComp comp)
{
    const int threads = TeamThreads();
    if (threads < 2 || n < SampleSortMinimum || AllocationsRefused())
        return false;
    const uint64_t buckets = SampleSortBuckets(n, threads);
    const uint64_t blocks = std::min<uint64_t>(uint64_t(threads) * 4, n / 4096);
    std::unique_ptr<uint16_t[]> ids(new (std::nothrow) uint16_t[n]);
    std::unique_ptr<uint64_t[]> counts(new (std::nothrow) uint64_t[blocks * buckets]());
    std::vector<T> splitters;
    std::vector<uint64_t> bucketStart;
    try {
        bucketStart.resize(buckets + 1);
        // Evenly spaced samples, sorted; every oversampling-th one is a splitter.
        std::vector<T> samples;
        const uint64_t taken = buckets * SampleSortOversampling;
        samples.reserve(taken);
        for (uint64_t k = 0; k < taken; ++k)
            samples.push_back(first[(k * n + n / 2) / taken]);
        SerialSort(samples.data(), samples.size(), comp);
        splitters.reserve(buckets - 1);
        for (uint64_t b = 1; b < buckets; ++b)
            splitters.push_back(samples[b * SampleSortOversampling - 1]);
    } catch (const std::bad_alloc&) {
        return false;
    }
    T* const scratch = ids && counts ? AllocAligned<T>(n) : nullptr;
    if (!scratch)
        return false;
    const T* const split = splitters.data();
    const uint64_t splits = splitters.size();
    const auto blockStart = [n, blocks](uint64_t k) { return k * (n / blocks) + k * (n % blocks) / blocks; };

    // Each record's bucket: the number of splitters that compare below it.
    ParallelFor<int64_t>(int64_t(blocks), 1, [&](int64_t k) {
        uint64_t* const count = counts.get() + uint64_t(k) * buckets;
        for (uint64_t i = blockStart(uint64_t(k)), end = blockStart(uint64_t(k) + 1); i < end; ++i) {
            const T* base = split;
            uint64_t length = splits;
            while (length > 0) {
                const uint64_t half = length / 2;
                const bool below = comp(base[half], first[i]);
                base = below ? base + half + 1 : base;
                length = below ? length - half - 1 : half;
            }
            const uint16_t id = uint16_t(base - split);
            ids[i] = id;
            ++count[id];
        }
    });
    // Where each block's share of each bucket goes: buckets in order, blocks in order.
    uint64_t at = 0;
    for (uint64_t b = 0; b < buckets; ++b) {
        bucketStart[b] = at;
        for (uint64_t k = 0; k < blocks; ++k) {
            const uint64_t c = counts[k * buckets + b];
            counts[k * buckets + b] = at;
            at += c;
        }
    }
    bucketStart[buckets] = at;
    ParallelFor<int64_t>(int64_t(blocks), 1, [&](int64_t k) {
        uint64_t* const next = counts.get() + uint64_t(k) * buckets;
        for (uint64_t i = blockStart(uint64_t(k)), end = blockStart(uint64_t(k) + 1); i < end; ++i)
            scratch[next[ids[i]]++] = first[i];
    });
    // Each bucket sorted in the scratch array and copied back; a bucket far above its share
    // (many equal keys) is sorted afterwards by the quick sort team.
    const uint64_t large = std::max<uint64_t>(n / buckets * 8, SortThreshold);
    ParallelFor<int64_t>(int64_t(buckets), 1, [&](int64_t b) {
        const uint64_t from = bucketStart[size_t(b)], count = bucketStart[size_t(b) + 1] - from;
        if (count < large)
            SerialSortBlocks(scratch + from, count, comp);
        std::copy(scratch + from, scratch + from + count, first + from);
    });
    for (uint64_t b = 0; b < buckets; ++b) {
        const uint64_t from = bucketStart[b], count = bucketStart[b + 1] - from;
        if (count >= large)
            ParallelQuickSort(first + from, count, comp, SortThreshold);
    }
    if (n * sizeof(T) < (uint64_t(1) << 20) || !SubmitToPool(&FreeAligned<T>, scratch))
        FreeAligned<T>(scratch);
    return true;
}

}  // namespace ParallelSortDetail
