#pragma once
// The bodies of the parallel sorts: the quick sort team (QS_TEAM), the pairwise
// merge sort team (MS_TEAM), the multiway merge team (MW_TEAM) and the selector.
// Included only by the units that instantiate them for their records.

#include "core/runtime/psort/parallel_sort.h"
#include "core/runtime/psort/team.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <new>

namespace ParallelSortDetail {

template <class T>
T* AllocAligned(uint64_t count)
{
    if (AllocationsRefused())
        return nullptr;
    return static_cast<T*>(::operator new(count * sizeof(T), std::align_val_t(alignof(T)), std::nothrow));
}

template <class T>
void FreeAligned(void* buffer)
{
    ::operator delete(buffer, std::align_val_t(alignof(T)));
}

// ---- Serial sort ----------------------------------------------------------
//
// An introspective sort like the standard one, but every scan is bounded by
// its range: the standard sort relies on sentinels that only a consistent
// comparator guarantees, and an inconsistent one (or one that answers at
// random) would make it read and write outside the records. Here such a
// comparator can only give a poor order; the records stay a permutation.

constexpr uint64_t SerialInsertionLimit = 16;

template <class T, class TComp>
void InsertionSortBounded(T* first, uint64_t count, TComp& comp)
{
    for (uint64_t i = 1; i < count; ++i) {
        if (!comp(first[i], first[i - 1]))
            continue;
        T item = std::move(first[i]);
        uint64_t j = i;
        do {
            first[j] = std::move(first[j - 1]);
            --j;
        } while (j > 0 && comp(item, first[j - 1]));
        first[j] = std::move(item);
    }
}

// Moves the median of records a, b and c to record 0.
template <class T, class TComp>
void MedianToFirst(T* r, uint64_t a, uint64_t b, uint64_t c, TComp& comp)
{
    uint64_t m;
    if (comp(r[a], r[b]))
        m = comp(r[b], r[c]) ? b : comp(r[a], r[c]) ? c : a;
    else
        m = comp(r[a], r[c]) ? a : comp(r[b], r[c]) ? c : b;
    std::swap(r[0], r[m]);
}

template <class T, class TComp>
void IntroSortBounded(T* first, uint64_t n, int depth, TComp& comp)
{
    while (n > SerialInsertionLimit) {
        if (depth-- == 0) {
            std::make_heap(first, first + n, comp);
            std::sort_heap(first, first + n, comp);
            return;
        }
        MedianToFirst(first, 1, n / 2, n - 1, comp);
        // Pivot at record 0; [1, lo) sorts before it, [hi + 1, n) after.
        uint64_t lo = 1, hi = n;
        for (;;) {
            while (lo < n && comp(first[lo], first[0]))
                ++lo;
            --hi;
            while (hi > 0 && comp(first[0], first[hi]))
                --hi;
            if (lo >= hi)
                break;
            std::swap(first[lo], first[hi]);
            ++lo;
        }
        IntroSortBounded(first + lo, n - lo, depth, comp);
        n = lo;
    }
    InsertionSortBounded(first, n, comp);
}

/// The depth at which the introspective sorts turn to the heap sort: twice the binary
/// logarithm of the count.
inline int IntroSortDepth(uint64_t count)
{
    int depth = 0;
    for (uint64_t m = count; m > 1; m >>= 1)
        depth += 2;
    return depth;
}

template <class T, class TComp>
void SerialSort(T* first, uint64_t count, TComp& comp)
{
    if (count < 2)
        return;
    IntroSortBounded(first, count, IntroSortDepth(count), comp);
}

// ---- Serial sort with block partitions ------------------------------------
//
// The same introspective sort with a partition that decides a block of records
// at a time: the comparisons of a block only set offsets, so random keys cost
// no mispredicted branch per record, and the misplaced records of a left and a
// right block are then swapped in pairs. Records equal to the pivot stop both
// sides, as in the plain partition, so many equal keys still split evenly.
// Every index stays within the range whatever the comparator answers.

constexpr uint64_t PartitionBlock = 64;

// Pivot at record 0. Returns lo: [1, lo) holds no record after the pivot,
// [lo, n) none before it.
template <class T, class TComp>
uint64_t PartitionBlocks(T* r, uint64_t n, TComp& comp)
{
    const T pivot = r[0];
    uint64_t lo = 1, hi = n;  // [lo, hi) is not placed yet
    uint8_t left[PartitionBlock], right[PartitionBlock];
    uint64_t leftCount = 0, rightCount = 0, leftFirst = 0, rightFirst = 0;
    while (hi - lo >= 2 * PartitionBlock) {
        if (leftCount == 0) {
            leftFirst = 0;
            for (uint64_t i = 0; i < PartitionBlock; ++i) {
                left[leftCount] = uint8_t(i);
                leftCount += !comp(r[lo + i], pivot);
            }
        }
        if (rightCount == 0) {
            rightFirst = 0;
            for (uint64_t i = 0; i < PartitionBlock; ++i) {
                right[rightCount] = uint8_t(i);
                rightCount += !comp(pivot, r[hi - 1 - i]);
            }
        }
        const uint64_t pairs = std::min(leftCount, rightCount);
        for (uint64_t i = 0; i < pairs; ++i)
            std::swap(r[lo + left[leftFirst + i]], r[hi - 1 - right[rightFirst + i]]);
        leftCount -= pairs;
        rightCount -= pairs;
        leftFirst += pairs;
        rightFirst += pairs;
        if (leftCount == 0)
            lo += PartitionBlock;
        if (rightCount == 0)
            hi -= PartitionBlock;
    }
    // The rest record by record; a block with misplaced records left is scanned again.
    for (;;) {
        while (lo < hi && comp(r[lo], pivot))
            ++lo;
        while (lo < hi && comp(pivot, r[hi - 1]))
            --hi;
        if (hi - lo < 2)
            return lo;
        std::swap(r[lo], r[hi - 1]);
        ++lo;
        --hi;
    }
}

template <class T, class TComp>
void IntroSortBlocks(T* first, uint64_t n, int depth, TComp& comp)
{
    while (n > SerialInsertionLimit) {
        if (depth-- == 0) {
            std::make_heap(first, first + n, comp);
            std::sort_heap(first, first + n, comp);
            return;
        }
        MedianToFirst(first, 1, n / 2, n - 1, comp);
        const uint64_t lo = PartitionBlocks(first, n, comp);
        IntroSortBlocks(first + lo, n - lo, depth, comp);
        n = lo;
    }
    InsertionSortBounded(first, n, comp);
}

/// The serial sort with block partitions: faster than `SerialSort` on keys
/// whose comparisons are cheap and unpredictable. Not stable; records equal
/// under `comp` may end in another order than `SerialSort` leaves them.
template <class T, class TComp>
void SerialSortBlocks(T* first, uint64_t count, TComp& comp)
{
    if (count < 2)
        return;
    IntroSortBlocks(first, count, IntroSortDepth(count), comp);
}

// ---- Quick sort team ------------------------------------------------------

template <class T>
struct QS_SEGMENT {
    T* first;
    uint64_t count;
    uint64_t budget;
    int32_t level;
};

/// One member's queue; the budget rule keeps at most 20 entries in the ring.
template <class T>
struct QS_QUEUE {
    CUnfairLock lock;
    uint32_t head = 0;
    uint32_t tail = 0;
    QS_SEGMENT<T> ring[64];
};

template <class T, class TComp>
struct QS_TEAM : TEAM {
    QS_TEAM(TComp c, uint64_t t, int members, QS_QUEUE<T>* q)
        : comp(c), threshold(t), queueCount(members), queues(q) {}
    ~QS_TEAM() { delete[] queues; }

    TComp comp;
    uint64_t threshold;
    int32_t queueCount;
    QS_QUEUE<T>* queues;
    std::atomic<int64_t> pending{0};
    std::atomic<int64_t> active{1};

    bool Less(const T& a, const T& b) { return comp(a, b); }

    uint64_t Median3(T* r, uint64_t a, uint64_t b, uint64_t c)
    {
        if (Less(r[a], r[b]))
            return !Less(r[a], r[c]) ? a : Less(r[b], r[c]) ? b : c;
        return !Less(r[b], r[c]) ? b : Less(r[a], r[c]) ? a : c;
    }

    /// The pivot index from nine samples, and whether the three medians
    /// were all equal.
    uint64_t ChoosePivot(T* r, uint64_t n, bool& allEqual)
    {
        const uint64_t s = n / 8;
        uint64_t m1 = Median3(r, 0, s, 2 * s), m2 = Median3(r, 3 * s, 4 * s, 5 * s);
        uint64_t m3 = Median3(r, 6 * s, 7 * s, n - 1);
        allEqual = false;
        const T &A = r[m1], &B = r[m2], &C = r[m3];
        if (Less(A, B))
            return !Less(A, C) ? m1 : Less(B, C) ? m2 : m3;
        if (Less(B, C))
            return Less(A, C) ? m1 : m3;
        allEqual = !Less(C, A);
        return m2;
    }

    // The partitions' scans stop at the segment's ends as well as at the
    // sampled records: a consistent comparator never reaches the ends, an
    // inconsistent one must not run past them.

    // Pivot at r[0]. Returns the pivot slot; [m, rightFirst) is final.
    uint64_t PartitionThreeWay(T* r, uint64_t n, uint64_t& rightFirst)
    {
        const T& v = r[0];
        uint64_t j = n - 1;
        while (j > 0 && Less(v, r[j]))
            --j;
        uint64_t i = 1;
        while (i <= j && Less(r[i], v))
            ++i;
        uint64_t k = j;
        while (i <= j) {
            if (Less(r[j], v)) {
                std::swap(r[i], r[j]);
                ++i;
            } else {
                --j;
            }
            while (j >= i && Less(v, r[j])) {
                std::swap(r[j], r[k]);
                --j;
                --k;
            }
        }
        rightFirst = k + 1;
        return i - 1;
    }

    uint64_t PartitionTwoWay(T* r, uint64_t n, uint64_t& rightFirst)
    {
        const T& v = r[0];
        uint64_t i = 1, j = n - 1;
        for (;;) {
            while (j > 0 && Less(v, r[j]))
                --j;
            while (i < n && Less(r[i], v))
                ++i;
            if (i >= j)
                break;
            std::swap(r[i], r[j]);
            --j;
            if (i >= j)
                break;
            ++i;
        }
        rightFirst = j + 1;
        return j;
    }

    void Push(int member, T* first, uint64_t count, uint64_t budget, int32_t level)
    {
        active.fetch_add(1, std::memory_order_relaxed);
        QS_QUEUE<T>& q = queues[member];
        q.lock.Lock();
        q.ring[q.tail % 64] = QS_SEGMENT<T>{first, count, budget, level};
        ++q.tail;
        q.lock.Unlock();
        pending.fetch_add(1, std::memory_order_release);
        Publish(true);
    }

    void SortSegment(int member, T* first, uint64_t n, uint64_t budget, int32_t level)
    {
        if (level >= 64)
            return SerialSort(first, n, comp);
        while (n >= 4 && n > threshold && budget > 1) {
            // A raise elsewhere ends the sort: the rest of this segment is left as it is.
            if (Failed())
                return;
            bool allEqual = false;
            uint64_t p = ChoosePivot(first, n, allEqual);
            if (p != 0)
                std::swap(first[0], first[p]);
            uint64_t rightFirst = 0;
            uint64_t m = allEqual && budget < 1024 ? PartitionThreeWay(first, n, rightFirst)
                                                   : PartitionTwoWay(first, n, rightFirst);
            std::swap(first[0], first[m]);
            budget /= 2;
            ++level;
            if (n - rightFirst >= 2)
                Push(member, first + rightFirst, n - rightFirst, budget, level);
            if (level >= 64)
                break;
            n = m;
        }
        SerialSort(first, n, comp);
    }

    bool TakeSegment(int member, QS_SEGMENT<T>& segment)
    {
        if (pending.load(std::memory_order_acquire) <= 0)
            return false;
        for (int k = 0; k < queueCount; ++k) {
            int index = (member + k) % queueCount;
            QS_QUEUE<T>& q = queues[index];
            q.lock.Lock();
            bool found = q.head != q.tail;
            if (found)
                segment = index == member ? q.ring[--q.tail % 64] : q.ring[q.head++ % 64];
            q.lock.Unlock();
            if (found)
                return true;
        }
        return false;
    }

    void EndSegment()
    {
        if (active.fetch_sub(1, std::memory_order_acq_rel) == 1)
            Finish();
    }

    void Run(int member)
    {
        for (;;) {
            uint32_t seen = Epoch();
            QS_SEGMENT<T> segment;
            if (TakeSegment(member, segment)) {
                pending.fetch_sub(1, std::memory_order_relaxed);
                RunCounted(member, [&] { SortSegment(member, segment.first, segment.count, segment.budget, segment.level); });
                EndSegment();
                continue;
            }
            if (IsDone())
                return;
            WaitForChange(seen);
        }
    }
};

template <class T, class TComp>
void ParallelQuickSort(T* first, uint64_t count, TComp comp, uint64_t threshold)
{
    const int threads = TeamThreads();
    const uint64_t wanted = count / threshold + 1;
    const int members = int(wanted < uint64_t(threads) ? wanted : uint64_t(threads));
    if (members < 2)
        return SerialSort(first, count, comp);
    auto* queues = AllocationsRefused() ? nullptr : new (std::nothrow) QS_QUEUE<T>[size_t(members)];
    auto* team = queues ? new (std::nothrow) QS_TEAM<T, TComp>(comp, threshold, members, queues) : nullptr;
    if (!team) {
        delete[] queues;
        return SerialSort(first, count, comp);
    }
    StartMembers(team, members);
    team->RunCounted(0, [&] { team->SortSegment(0, first, count, uint64_t(threads) * 1024, 0); });
    team->EndSegment();
    team->Run(0);
    // A comparator that raised (or memory that ran out) on any member ends the sort: the
    // records are left in some order, and the raise reaches the caller once no member
    // sorts any more.
    team->EndAfterRaise();
    ReleaseTeamAndRaise(team);
}

// ---- Merge sort team ------------------------------------------------------

struct MS_NODE {
    std::atomic<uint32_t> arrivals{0};
    std::atomic<uint64_t> partsLeft{0};
};

/// One queued merge part; the left range is used only when the policy
/// computes the split points ahead.
struct MS_JOB {
    int32_t level;
    uint64_t node;
    uint64_t part;
    uint64_t parts;
    uint64_t leftStart;
    uint64_t leftEnd;
};

/// The merge team's ordinary policy: pieces by the introspective sort, merged in one
/// multiway pass, the quick sort team when memory is short.
template <class T, class TComp>
struct CMergePolicy {
    static constexpr bool PrecomputeSplits = false;
    static constexpr bool MultiwayMerge = true;
    static void SerialSort(T* first, uint64_t count, TComp& comp) { ParallelSortDetail::SerialSort(first, count, comp); }
    static void ChunkSort(T* chunk, T* /*scratch*/, uint64_t count, TComp& comp) { SerialSort(chunk, count, comp); }
    static void Fallback(T* first, uint64_t count, TComp& comp, uint64_t threshold)
    {
        ParallelQuickSort(first, count, comp, threshold);
    }
};

/// The ordinary policy merging pairwise, round by round (the road before the multiway
/// merge, kept for comparisons).
template <class T, class TComp>
struct CPairwiseMergePolicy : CMergePolicy<T, TComp> {
    static constexpr bool MultiwayMerge = false;
};

/// True when the policy asks for merges from both ends (`MergeFromBothEnds`).
template <class TPolicy>
constexpr bool MergesFromBothEnds = requires { requires TPolicy::MergeFromBothEnds; };

/// Merges the runs [a, aEnd) and [b, bEnd) into d, a tie taking a's record. Branch-free:
/// the pointer select keeps random keys from costing a mispredicted branch per record.
template <class T, class TComp>
void MergeTwoRuns(const T* a, const T* aEnd, const T* b, const T* bEnd, T* d, TComp& comp)
{
    while (a < aEnd && b < bEnd) {
        const bool right = comp(*b, *a);
        *d++ = *(right ? b : a);
        b += right;
        a += !right;
    }
    d = std::copy(a, aEnd, d);
    std::copy(b, bEnd, d);
}

template <class T, class TComp, class TPolicy>
struct MS_TEAM : TEAM {
    ~MS_TEAM()
    {
        delete[] nodes;
        delete[] jobs;
    }

    TComp comp;
    uint64_t count = 0;
    uint64_t chunks = 0;
    int32_t levels = 0;
    int32_t threads = 0;
    T* buffers[2] = {};
    const T* copySource = nullptr;
    MS_NODE* nodes = nullptr;
    MS_JOB* jobs = nullptr;
    CUnfairLock jobsLock;
    uint64_t written = 0;
    uint64_t taken = 0;
    std::atomic<uint64_t> nextChunk{0};
    std::atomic<int64_t> queued{0};

    explicit MS_TEAM(TComp c) : comp(c) {}

    uint64_t Boundary(uint64_t k) const { return k * (count / chunks) + k * (count % chunks) / chunks; }
    MS_NODE& Node(int level, uint64_t j) { return nodes[(chunks >> level) + j]; }

    // Left-run records among the first o merged records.
    uint64_t SplitLeft(const T* left, uint64_t leftLen, const T* right, uint64_t rightLen, uint64_t o)
    {
        uint64_t lo = o > rightLen ? o - rightLen : 0, hi = std::min(leftLen, o);
        while (lo < hi) {
            uint64_t mid = (lo + hi) / 2;
            if (comp(right[o - mid - 1], left[mid]))
                hi = mid;
            else
                lo = mid + 1;
        }
        return lo;
    }

    struct CRuns {
        const T* left;
        const T* right;
        uint64_t leftLen, rightLen, total, b0;
    };

    CRuns RunsOf(int level, uint64_t j)
    {
        const T* src = buffers[(level - 1) & 1];
        uint64_t b0 = Boundary(j << level), bm = Boundary((j << level) + (uint64_t(1) << (level - 1)));
        uint64_t b1 = Boundary((j + 1) << level);
        return {src + b0, src + bm, bm - b0, b1 - bm, b1 - b0, b0};
    }

    static uint64_t PartEdge(uint64_t part, uint64_t total, uint64_t parts)
    {
        return uint64_t((unsigned __int128)part * total / parts);
    }

    void MergePart(const MS_JOB& job)
    {
        CRuns r = RunsOf(job.level, job.node);
        T* out = buffers[job.level & 1] + r.b0;
        uint64_t o0 = 0, o1 = r.total, l0 = 0, l1 = r.leftLen;
        if (job.parts > 1) {
            o0 = PartEdge(job.part, r.total, job.parts);
            o1 = PartEdge(job.part + 1, r.total, job.parts);
            if constexpr (TPolicy::PrecomputeSplits) {
                l0 = job.leftStart;
                l1 = job.leftEnd;
            } else {
                l0 = SplitLeft(r.left, r.leftLen, r.right, r.rightLen, o0);
                l1 = SplitLeft(r.left, r.leftLen, r.right, r.rightLen, o1);
                // An inconsistent comparator can make the split shrink as
                // the position grows: keep the part inside both runs and
                // its output exactly [o0, o1).
                l1 = std::clamp(l1, l0, l0 + (o1 - o0));
            }
        }
        const T *a = r.left + l0, *aEnd = r.left + l1, *b = r.right + (o0 - l0), *bEnd = r.right + (o1 - l1);
        T* d = out + o0;
        if constexpr (MergesFromBothEnds<TPolicy>) {
            // The smallest record to the front and the largest to the back in one
            // step: two independent chains of loads and compares. A tie at the back
            // takes the right record, so the output is that of the forward merge.
            // Both sides keep two records or more, so the ends never meet on one.
            T* e = out + o1;
            while (aEnd - a >= 2 && bEnd - b >= 2) {
                const bool right = comp(*b, *a);
                *d++ = *(right ? b : a);
                b += right;
                a += !right;
                const bool left = comp(bEnd[-1], aEnd[-1]);
                *--e = *(left ? aEnd - 1 : bEnd - 1);
                aEnd -= left;
                bEnd -= !left;
            }
        }
        MergeTwoRuns(a, aEnd, b, bEnd, d, comp);
    }

    void AppendJob(const MS_JOB& job)
    {
        jobsLock.Lock();
        jobs[written++] = job;
        jobsLock.Unlock();
        queued.fetch_add(1, std::memory_order_release);
    }

    // Queues parts 1 .. parts-1 of a node and returns part 0.
    MS_JOB QueueParts(int level, uint64_t j, uint64_t parts)
    {
        MS_JOB first{level, j, 0, parts, 0, 0};
        if constexpr (TPolicy::PrecomputeSplits) {
            CRuns r = RunsOf(level, j);
            uint64_t prev = 0, prevEdge = 0;
            for (uint64_t q = 1; q <= parts; ++q) {
                uint64_t edge = PartEdge(q, r.total, parts), split = r.leftLen;
                if (q < parts) {
                    split = SplitLeft(r.left, r.leftLen, r.right, r.rightLen, edge);
                    split = std::clamp(split, prev, prev + (edge - prevEdge));
                }
                if (q == 1) {
                    first.leftEnd = split;
                } else {
                    AppendJob(MS_JOB{level, j, q - 1, parts, prev, split});
                    Publish(true);
                }
                prev = split;
                prevEdge = edge;
            }
        } else {
            jobsLock.Lock();
            for (uint64_t p = 1; p < parts; ++p)
                jobs[written++] = MS_JOB{level, j, p, parts, 0, 0};
            jobsLock.Unlock();
            queued.fetch_add(int64_t(parts - 1), std::memory_order_release);
            Publish(false);
        }
        return first;
    }

    uint64_t PartsOf(int level, uint64_t size) const
    {
        uint64_t cap = uint64_t(threads) << (level + 2);
        if (cap < chunks)
            return 1;
        return std::min(std::max<uint64_t>(size, 511) / 256, cap / chunks);
    }

    // Node j of level L is complete: merge upwards while this thread is the
    // second child to arrive.
    void FinishNode(int level, uint64_t j)
    {
        for (;;) {
            if (level == levels)
                return Finish();
            uint64_t parent = j / 2;
            MS_NODE& node = Node(level + 1, parent);
            if (node.arrivals.fetch_add(1, std::memory_order_acq_rel) == 0)
                return;
            uint64_t size = Boundary((parent + 1) << (level + 1)) - Boundary(parent << (level + 1));
            uint64_t parts = PartsOf(level, size);
            if (parts >= 2) {
                node.partsLeft.store(parts, std::memory_order_relaxed);
                MergePart(QueueParts(level + 1, parent, parts));
                if (node.partsLeft.fetch_sub(1, std::memory_order_acq_rel) != 1)
                    return;
            } else {
                MergePart(MS_JOB{level + 1, parent, 0, 1, 0, 0});
            }
            ++level;
            j = parent;
        }
    }

    // A claim is made before its work is counted: after a raise the work of a claim is
    // skipped (see `RunCounted`), and the claims still run out, so every member leaves.
    bool TakeJob(int member)
    {
        if (nextChunk.load(std::memory_order_relaxed) < chunks) {
            uint64_t k = nextChunk.fetch_add(1, std::memory_order_relaxed);
            if (k < chunks) {
                RunCounted(member, [&] {
                    uint64_t b0 = Boundary(k), n = Boundary(k + 1) - b0;
                    if (copySource)
                        std::copy(copySource + b0, copySource + b0 + n, buffers[0] + b0);
                    TPolicy::ChunkSort(buffers[0] + b0, buffers[1] + b0, n, comp);
                    FinishNode(0, k);
                });
                return true;
            }
        }
        if (queued.load(std::memory_order_acquire) == 0)
            return false;
        jobsLock.Lock();
        if (taken == written) {
            jobsLock.Unlock();
            return false;
        }
        MS_JOB job = jobs[taken++];
        jobsLock.Unlock();
        queued.fetch_sub(1, std::memory_order_relaxed);
        RunCounted(member, [&] {
            MergePart(job);
            if (Node(job.level, job.node).partsLeft.fetch_sub(1, std::memory_order_acq_rel) == 1)
                FinishNode(job.level, job.node);
        });
        return true;
    }

    void Run(int member)
    {
        for (;;) {
            uint32_t seen = Epoch();
            if (TakeJob(member))
                continue;
            if (IsDone())
                return;
            WaitForChange(seen);
        }
    }
};

// ---- Multiway merge team --------------------------------------------------
//
// The merge team of the ordinary policy: the records are cut into pieces (about two per
// member), each piece copied into the scratch buffer and sorted there, and then all the
// pieces are merged in one pass straight into the caller's array by every member at once.
// The merged output is cut into parts of about 16,384 records, taken in turn; a part's
// share of each piece is found from sample records of the pieces, so no member waits on a
// merge round. A part merges its shares pairwise, round by round, in a buffer of its member
// small enough for the cache (or, without one, with a tournament of losers), a tie going to
// the earlier piece: the merge is stable, so for any strict ordering the output is that of
// merging the sorted pieces pairwise in order. Every index stays within the range and every
// record is written once whatever the comparator answers.

/// Pieces merged at once, at most.
constexpr uint64_t MultiwayMaxRuns = 256;

/// True when the policy merges all pieces in one pass (`MultiwayMerge`).
template <class TPolicy>
constexpr bool MergesMultiway = requires { requires TPolicy::MultiwayMerge; };
/// True when the policy's parts always merge through the tournament (`TournamentOnly`), the
/// way a member without a buffer merges; for tests.
template <class TPolicy>
constexpr bool MergesByTournament = requires { requires TPolicy::TournamentOnly; };

template <class T, class TComp, class TPolicy>
struct MW_TEAM : TEAM {
    explicit MW_TEAM(TComp c) : comp(c) {}
    ~MW_TEAM()
    {
        delete[] cuts;
        if (pieceBuffers) {
            for (int m = 0; m < members; ++m)
                if (pieceBuffers[m])
                    FreeAligned<T>(pieceBuffers[m]);
            delete[] pieceBuffers;
        }
    }

    TComp comp;
    const T* source = nullptr;  ///< the caller's records, copied piece by piece
    T* runs = nullptr;  ///< the scratch buffer: the sorted pieces
    T* out = nullptr;  ///< the caller's array: the merged output
    uint64_t count = 0;
    uint64_t chunks = 0;
    uint64_t parts = 0;
    /// (parts + 1) rows of `chunks` positions: row p holds where part p starts in each piece.
    uint64_t* cuts = nullptr;
    /// The largest part, known once the cuts are chosen.
    uint64_t largestPart = 0;
    /// One buffer of `largestPart` records per member, made at its first part (null when
    /// memory was short: that member merges through the tournament).
    T** pieceBuffers = nullptr;
    int members = 0;
    std::atomic<uint64_t> nextChunk{0};
    std::atomic<uint64_t> chunksDone{0};
    std::atomic<uint32_t> cutsReady{0};
    std::atomic<uint64_t> nextPart{0};
    std::atomic<uint64_t> partsDone{0};

    uint64_t Boundary(uint64_t k) const { return k * (count / chunks) + k * (count % chunks) / chunks; }

    /// A sample: record `index` of piece `run`.
    struct CSample {
        const T* record;
        uint64_t run;
        uint64_t index;
    };

    /// The merge's order: by the comparator, then by piece, then by place in the piece.
    struct CSampleOrder {
        TComp* comp;
        bool operator()(const CSample& a, const CSample& b) const
        {
            if ((*comp)(*a.record, *b.record))
                return true;
            if ((*comp)(*b.record, *a.record))
                return false;
            return a.run < b.run || (a.run == b.run && a.index < b.index);
        }
    };

    /// Records of piece j that the merge puts before the sample s.
    uint64_t CutBefore(uint64_t j, const CSample& s)
    {
        if (j == s.run)
            return s.index;
        const T* piece = runs + Boundary(j);
        uint64_t lo = 0, hi = Boundary(j + 1) - Boundary(j);
        // Earlier pieces: records not after s (ties come first); later pieces: records
        // before s.
        while (lo < hi) {
            const uint64_t mid = lo + (hi - lo) / 2;
            const bool before = j < s.run ? !comp(*s.record, piece[mid]) : comp(piece[mid], *s.record);
            if (before)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    }

    /// Chooses the parts' cuts from evenly spaced samples of every piece (all pieces are
    /// sorted); falls back to one part when the samples' room cannot be had.
    void ChooseCuts()
    {
        const uint64_t k = chunks;
        uint64_t* first = cuts;
        uint64_t* last = cuts + parts * k;
        for (uint64_t j = 0; j < k; ++j) {
            first[j] = 0;
            last[j] = Boundary(j + 1) - Boundary(j);
        }
        if (parts < 2)
            return;
        // About four samples a part, however many parts there are (a fixed cap would leave
        // parts that share a sample empty and others many times the aimed size).
        const uint64_t perRun = std::max<uint64_t>((4 * parts + k - 1) / k, 8);
        const uint64_t total = perRun * k;
        CSample* samples = AllocationsRefused() ? nullptr : new (std::nothrow) CSample[total];
        if (!samples) {
            // One part over everything: every row after the first is the end. No member
            // tries a buffer of the whole input while memory is short: the part merges
            // through the tournament (no member merges before the cuts are published).
            for (uint64_t p = 1; p < parts; ++p)
                std::copy(last, last + k, cuts + p * k);
            delete[] pieceBuffers;
            pieceBuffers = nullptr;
            return;
        }
        for (uint64_t j = 0; j < k; ++j) {
            const uint64_t len = Boundary(j + 1) - Boundary(j);
            for (uint64_t t = 0; t < perRun; ++t) {
                const uint64_t index = std::min(len - 1, (t * len + len / 2) / perRun);
                samples[j * perRun + t] = CSample{runs + Boundary(j) + index, j, index};
            }
        }
        CSampleOrder order{&comp};
        SerialSort(samples, total, order);
        for (uint64_t p = 1; p < parts; ++p) {
            const CSample& s = samples[p * total / parts];
            uint64_t* row = cuts + p * k;
            const uint64_t* prev = row - k;
            // An inconsistent comparator may give cuts that go back: keep every row between
            // the one before it and the ends, so the parts cover each piece once.
            for (uint64_t j = 0; j < k; ++j)
                row[j] = std::clamp(CutBefore(j, s), prev[j], last[j]);
        }
        delete[] samples;
    }

    /// The records of part p.
    uint64_t PartSize(uint64_t p) const
    {
        uint64_t n = 0;
        for (uint64_t j = 0; j < chunks; ++j)
            n += cuts[(p + 1) * chunks + j] - cuts[p * chunks + j];
        return n;
    }

    /// Merges part p pairwise, round by round, between the member's buffer and the part's
    /// place in the output (a part is small enough to stay in the cache): adjacent shares
    /// in piece order, a tie to the earlier, so the output is the tournament's. False when
    /// the member has no buffer.
    bool MergePartPairwise(uint64_t p, int member)
    {
        if (!pieceBuffers || member < 0 || member >= members)
            return false;
        const uint64_t k = chunks;
        const uint64_t* lo = cuts + p * k;
        const uint64_t* hi = lo + k;
        const T* first[MultiwayMaxRuns];
        uint64_t length[MultiwayMaxRuns];
        uint64_t at = 0, runsLeft = 0;
        for (uint64_t j = 0; j < k; ++j) {
            at += lo[j];
            if (hi[j] > lo[j]) {
                first[runsLeft] = runs + Boundary(j) + lo[j];
                length[runsLeft++] = hi[j] - lo[j];
            }
        }
        T* const place = out + at;
        int rounds = 0;
        for (uint64_t n = runsLeft; n > 1; n = (n + 1) / 2)
            ++rounds;
        if (rounds == 0) {
            if (runsLeft == 1)
                std::copy(first[0], first[0] + length[0], place);
            return true;
        }
        // The buffer is made only for a part with two shares or more.
        if (!pieceBuffers[member])
            pieceBuffers[member] = AllocAligned<T>(std::max<uint64_t>(largestPart, 1));
        T* const buffer = pieceBuffers[member];
        if (!buffer)
            return false;
        for (int r = 0; r < rounds; ++r) {
            // The last round writes the output; the rounds before alternate.
            T* const to = (rounds - 1 - r) % 2 == 0 ? place : buffer;
            uint64_t written = 0, next = 0;
            for (uint64_t i = 0; i < runsLeft; i += 2) {
                T* const d = to + written;
                uint64_t n = length[i];
                if (i + 1 < runsLeft) {
                    MergeTwoRuns(first[i], first[i] + length[i], first[i + 1], first[i + 1] + length[i + 1], d,
                                 comp);
                    n += length[i + 1];
                } else {
                    std::copy(first[i], first[i] + n, d);
                }
                first[next] = d;
                length[next++] = n;
                written += n;
            }
            runsLeft = next;
        }
        return true;
    }

    /// Merges part p into the output: the shares [row p, row p + 1) of every piece, in
    /// order, through a tournament of losers (a tie goes to the earlier piece). The matches
    /// are decided without branches: an emptied share points at a record of its own piece
    /// and is marked spent, and spent shares (and the leaves past the pieces) lose to all.
    void MergePart(uint64_t p)
    {
        const uint64_t k = chunks;
        const uint64_t* lo = cuts + p * k;
        const uint64_t* hi = lo + k;
        uint64_t leaves = 1;
        while (leaves < k)
            leaves *= 2;
        const T* cur[MultiwayMaxRuns];
        const T* end[MultiwayMaxRuns];
        uint8_t spent[MultiwayMaxRuns];
        uint64_t at = 0, total = 0;
        for (uint64_t j = 0; j < leaves; ++j) {
            const T* piece = runs + Boundary(std::min(j, k - 1));
            cur[j] = j < k ? piece + lo[j] : piece;
            end[j] = j < k ? piece + hi[j] : piece;
            spent[j] = cur[j] == end[j];
            if (spent[j])
                cur[j] = piece;
            if (j < k) {
                at += lo[j];
                total += hi[j] - lo[j];
            }
        }
        T* d = out + at;
        // Whether the head of share a comes before that of share b.
        // One comparison: with a the earlier piece, a wins unless b's head is before it.
        const auto beats = [&](uint64_t a, uint64_t b) {
            const bool earlier = a < b;
            const T* left = earlier ? cur[b] : cur[a];
            const T* right = earlier ? cur[a] : cur[b];
            const bool first = comp(*left, *right) != earlier;
            return bool((spent[a] == 0) & (spent[b] | first));
        };
        uint64_t loser[MultiwayMaxRuns];
        uint64_t winners[2 * MultiwayMaxRuns];
        for (uint64_t n = 0; n < leaves; ++n)
            winners[leaves + n] = n;
        for (uint64_t n = leaves - 1; n >= 1; --n) {
            const uint64_t a = winners[2 * n], b = winners[2 * n + 1];
            const bool bWins = beats(b, a);
            winners[n] = bWins ? b : a;
            loser[n] = bWins ? a : b;
        }
        uint64_t winner = winners[1];
        for (uint64_t i = 0; i < total; ++i) {
            *d++ = *cur[winner]++;
            if (cur[winner] == end[winner]) [[unlikely]] {
                spent[winner] = 1;
                cur[winner] = runs + Boundary(winner);
            }
            for (uint64_t n = (winner + leaves) / 2; n >= 1; n /= 2) {
                const uint64_t l = loser[n];
                const bool swap = beats(l, winner);
                loser[n] = swap ? winner : l;
                winner = swap ? l : winner;
            }
        }
    }

    bool TakeJob(int member)
    {
        if (nextChunk.load(std::memory_order_relaxed) < chunks) {
            const uint64_t k = nextChunk.fetch_add(1, std::memory_order_relaxed);
            if (k < chunks) {
                // Claimed before counted, as in the pairwise team.
                RunCounted(member, [&] {
                    const uint64_t b0 = Boundary(k), n = Boundary(k + 1) - b0;
                    std::copy(source + b0, source + b0 + n, runs + b0);
                    TPolicy::ChunkSort(runs + b0, out + b0, n, comp);
                    if (chunksDone.fetch_add(1, std::memory_order_acq_rel) + 1 == chunks) {
                        ChooseCuts();
                        for (uint64_t q = 0; q < parts; ++q)
                            largestPart = std::max(largestPart, PartSize(q));
                        cutsReady.store(1, std::memory_order_release);
                        Publish(false);
                    }
                });
                return true;
            }
        }
        if (cutsReady.load(std::memory_order_acquire) == 0)
            return false;
        const uint64_t p = nextPart.fetch_add(1, std::memory_order_relaxed);
        if (p >= parts)
            return false;
        RunCounted(member, [&] {
            if (MergesByTournament<TPolicy> || !MergePartPairwise(p, member))
                MergePart(p);
            if (partsDone.fetch_add(1, std::memory_order_acq_rel) + 1 == parts)
                Finish();
        });
        return true;
    }

    void Run(int member)
    {
        for (;;) {
            const uint32_t seen = Epoch();
            if (TakeJob(member))
                continue;
            if (IsDone())
                return;
            WaitForChange(seen);
        }
    }
};

/// A merge team and its scratch buffer of `count` records; null team (and the buffer freed)
/// when either cannot be had.
template <class T, class TTeam, class TComp>
TTeam* NewMergeTeam(uint64_t count, TComp comp, T*& scratch)
{
    scratch = AllocAligned<T>(count);
    TTeam* team = scratch ? new (std::nothrow) TTeam(comp) : nullptr;
    if (!team && scratch) {
        FreeAligned<T>(scratch);
        scratch = nullptr;
    }
    return team;
}

/// Frees a team that could not start and its scratch buffer.
template <class T, class TTeam>
void DropMergeTeam(TTeam* team, T* scratch)
{
    delete team;
    if (scratch)
        FreeAligned<T>(scratch);
}

/// Runs a merge team with `members` members, the caller one of them, then frees the
/// scratch buffer of `count` records (one of 1 MiB or more on the worker pool). A
/// comparator that raised (or memory that ran out) on any member ends the sort: the
/// records are left in some order (some may be lost from the caller's array), and the raise
/// reaches the caller once no member merges any more and the buffer is freed.
template <class T, class TTeam>
void RunTeamAndFree(TTeam* team, int members, T* scratch, uint64_t count)
{
    StartMembers(team, members);
    team->Run(0);
    team->EndAfterRaise();
    if (count * sizeof(T) < (uint64_t(1) << 20) || !SubmitToPool(&FreeAligned<T>, scratch))
        FreeAligned<T>(scratch);
    ReleaseTeamAndRaise(team);
}

/// The multiway merge team: about two pieces per member, pieces of more than `threshold`
/// records, parts of about 16,384 records; serial below two pieces.
template <class T, class TComp, class TPolicy>
void MultiwayMergeSortWith(T* first, uint64_t count, TComp comp, uint64_t threshold)
{
    const int threads = TeamThreads();
    const uint64_t chunks = std::min<uint64_t>({uint64_t(threads) * 2, count / std::max<uint64_t>(threshold, 1),
                                                MultiwayMaxRuns});
    if (threads < 2 || chunks < 2)
        return TPolicy::SerialSort(first, count, comp);
    // Parts of about 16,384 records, small enough for the pairwise rounds to stay in the cache.
    const uint64_t parts = std::max<uint64_t>(count / 16384, 1);
    const int members = int(std::min<uint64_t>(chunks, uint64_t(threads)));
    using TTeam = MW_TEAM<T, TComp, TPolicy>;
    T* scratch = nullptr;
    TTeam* team = NewMergeTeam<T, TTeam>(count, comp, scratch);
    if (team) {
        team->cuts = new (std::nothrow) uint64_t[size_t((parts + 1) * chunks)];
        team->pieceBuffers = AllocationsRefused() ? nullptr : new (std::nothrow) T*[size_t(members)]();
        team->members = members;
    }
    if (!team || !team->cuts) {
        DropMergeTeam(team, scratch);
        return TPolicy::Fallback(first, count, comp, threshold);
    }
    team->source = first;
    team->runs = scratch;
    team->out = first;
    team->count = count;
    team->chunks = chunks;
    team->parts = parts;
    RunTeamAndFree(team, members, scratch, count);
}

/// The merge sort team that merges the pieces pairwise, round by round.
template <class T, class TComp, class TPolicy>
void PairwiseMergeSortWith(T* first, uint64_t count, TComp comp, uint64_t threshold)
{
    const int threads = TeamThreads();
    if (count <= threshold || threads < 2)
        return TPolicy::SerialSort(first, count, comp);
    uint64_t f = 1;
    while (f < uint64_t(threads))
        f *= 4;
    uint64_t chunks = 1;
    int levels = 0;
    while (chunks < f && count / chunks > threshold) {
        chunks *= 2;
        ++levels;
    }
    using TTeam = MS_TEAM<T, TComp, TPolicy>;
    T* scratch = nullptr;
    TTeam* team = NewMergeTeam<T, TTeam>(count, comp, scratch);
    if (team) {
        team->nodes = new (std::nothrow) MS_NODE[chunks];
        team->jobs = new (std::nothrow) MS_JOB[size_t(2) * size_t(threads) * size_t(levels)];
    }
    if (!team || !team->nodes || !team->jobs) {
        DropMergeTeam(team, scratch);
        return TPolicy::Fallback(first, count, comp, threshold);
    }
    team->count = count;
    team->chunks = chunks;
    team->levels = levels;
    team->threads = threads;
    // Chunks are sorted in A0 and level L is written to A(L mod 2), so the
    // root lands in the caller's array.
    team->buffers[0] = levels % 2 == 0 ? first : scratch;
    team->buffers[1] = levels % 2 == 0 ? scratch : first;
    team->copySource = levels % 2 == 0 ? nullptr : first;
    RunTeamAndFree(team, int(std::min<uint64_t>(chunks, uint64_t(threads))), scratch, count);
}

/// The merge sort team with a policy for its serial pieces and fallbacks: in one multiway
/// pass when the policy asks (`MultiwayMerge`), else pairwise.
template <class T, class TComp, class TPolicy>
void MergeSortWith(T* first, uint64_t count, TComp comp, uint64_t threshold)
{
    if constexpr (MergesMultiway<TPolicy>)
        MultiwayMergeSortWith<T, TComp, TPolicy>(first, count, comp, threshold);
    else
        PairwiseMergeSortWith<T, TComp, TPolicy>(first, count, comp, threshold);
}

template <class T, class TComp>
void ParallelMergeSort(T* first, uint64_t count, TComp comp, uint64_t threshold)
{
    MergeSortWith<T, TComp, CMergePolicy<T, TComp>>(first, count, comp, threshold);
}

template <class T, class TComp>
void ParallelSort(T* first, T* last, TComp comp, bool parallel)
{
    const uint64_t count = uint64_t(last - first);
    if (parallel && count >= SortThreshold && TeamThreads() >= 2) {
        if (TeamMemoryLoad() <= 60)
            ParallelMergeSort(first, count, comp, SortThreshold);
        else
            ParallelQuickSort(first, count, comp, SortThreshold);
        return;
    }
    SerialSort(first, count, comp);
}

}  // namespace ParallelSortDetail
