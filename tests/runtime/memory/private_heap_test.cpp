// Private heaps: block placement at the 1 MiB boundary, reallocation, failure
// paths, striping across threads and destruction on the heap-freeing thread.

#include "core/runtime/memory/private_heap.h"

#include "core/runtime/memory/private_heap_internal.h"
#include "core/runtime/memory/private_heap_record.h"
#include "core/runtime/platform/no_memory.h"
#include "core/runtime/platform/sanitizer_build.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#if OV_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace {

constexpr size_t MiB = 0x100000;
// Large enough that neither malloc nor a page mapping can provide it.
constexpr size_t Impossible = size_t(1) << 60;

using ov::detail::MappedPrivateHeapBlocks;
using ov::detail::PrivateHeapBlockCount;

struct CHeapGuard {
    explicit CHeapGuard(uint32_t flags) : h(ov::CreatePrivateHeap(flags)) {}
    ~CHeapGuard() { ov::DestroyPrivateHeap(h); }
    void* h;
};

void Fill(void* p, size_t n, unsigned seed)
{
    auto* bytes = static_cast<unsigned char*>(p);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<unsigned char>(i * 31 + seed);
}

bool HasFill(const void* p, size_t n, unsigned seed)
{
    auto* bytes = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) {
        if (bytes[i] != static_cast<unsigned char>(i * 31 + seed))
            return false;
    }
    return true;
}

// True when no stripe lock of the heap is held.
bool AllStripesFree(void* heap)
{
    for (auto& slot : static_cast<ov::detail::CHeapRecord*>(heap)->aStripes) {
        if (!slot.stripe.lock.IsFree())
            return false;
    }
    return true;
}

uint32_t StripeOf(const void* p)
{
    return (static_cast<const ov::detail::CBlockHeader*>(p) - 1)->nStripe;
}

TEST(PrivateHeap, BlocksAtTheMappingBoundary)
{
    struct CCase { const char* name; size_t n; int64_t nMapped; };
    const CCase cases[] = {
        {"empty", 0, 0},
        {"one_byte", 1, 0},
        {"largest_malloc_block", MiB - 33, 0},
        {"smallest_mapped_block", MiB - 32, 1},
        {"several_pages", 3 * MiB + 5, 1},
    };
    CHeapGuard heap(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int64_t mappedBefore = MappedPrivateHeapBlocks();
        void* p = ov::PrivateHeapAlloc(heap.h, c.n);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
        EXPECT_EQ(ov::PrivateHeapSize(heap.h, p), c.n);
        EXPECT_TRUE(ov::PrivateHeapValidate(heap.h, p));
        EXPECT_EQ(MappedPrivateHeapBlocks() - mappedBefore, c.nMapped);
        Fill(p, c.n, 7);
        EXPECT_TRUE(HasFill(p, c.n, 7));
        EXPECT_EQ(PrivateHeapBlockCount(heap.h), 1u);
        EXPECT_TRUE(ov::PrivateHeapFree(heap.h, p));
        EXPECT_EQ(MappedPrivateHeapBlocks(), mappedBefore);
        EXPECT_EQ(PrivateHeapBlockCount(heap.h), 0u);
    }
}

TEST(PrivateHeap, FreeAcceptsNullAndRefusesForeignAddresses)
{
    CHeapGuard heap(0);
    EXPECT_TRUE(ov::PrivateHeapFree(heap.h, nullptr));
    EXPECT_FALSE(ov::PrivateHeapValidate(heap.h, nullptr));
    alignas(16) unsigned char foreign[96] = {};
    EXPECT_FALSE(ov::PrivateHeapValidate(heap.h, foreign + 32));
    EXPECT_FALSE(ov::PrivateHeapFree(heap.h, foreign + 32));
    EXPECT_EQ(std::count(foreign, foreign + sizeof foreign, 0), 96);
}

TEST(PrivateHeap, ReAllocKeepsContentsAcrossTheBoundary)
{
    struct CCase { const char* name; size_t from; size_t to; int64_t nMappedAfter; };
    const CCase cases[] = {
        {"small_grows", 100, 5000, 0},
        {"small_shrinks", 5000, 10, 0},
        {"empty_grows", 0, 64, 0},
        {"small_to_large", 1000, 2 * MiB, 1},
        {"large_to_small", 2 * MiB, 1000, 0},
        {"large_to_larger", MiB, 4 * MiB, 1},
        {"largest_small_to_smallest_large", MiB - 33, MiB - 32, 1},
    };
    CHeapGuard heap(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int64_t mappedBefore = MappedPrivateHeapBlocks();
        void* p = ov::PrivateHeapAlloc(heap.h, c.from);
        ASSERT_NE(p, nullptr);
        Fill(p, c.from, 3);
        void* q = ov::PrivateHeapReAlloc(heap.h, p, c.to);
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(ov::PrivateHeapSize(heap.h, q), c.to);
        EXPECT_TRUE(HasFill(q, std::min(c.from, c.to), 3));
        EXPECT_EQ(MappedPrivateHeapBlocks() - mappedBefore, c.nMappedAfter);
        EXPECT_EQ(PrivateHeapBlockCount(heap.h), 1u);
        Fill(q, c.to, 4);
        EXPECT_TRUE(ov::PrivateHeapFree(heap.h, q));
        EXPECT_EQ(MappedPrivateHeapBlocks(), mappedBefore);
    }
}

TEST(PrivateHeap, FailedReAllocLeavesTheOldBlockUsable)
{
    for (size_t from : {size_t(200), 2 * MiB}) {
        SCOPED_TRACE(from);
        CHeapGuard heap(0);
        void* p = ov::PrivateHeapAlloc(heap.h, from);
        Fill(p, from, 9);
        EXPECT_EQ(ov::PrivateHeapReAlloc(heap.h, p, Impossible), nullptr);
        EXPECT_TRUE(ov::PrivateHeapValidate(heap.h, p));
        EXPECT_EQ(ov::PrivateHeapSize(heap.h, p), from);
        EXPECT_TRUE(HasFill(p, from, 9));
        EXPECT_EQ(PrivateHeapBlockCount(heap.h), 1u);
        EXPECT_TRUE(AllStripesFree(heap.h));
        EXPECT_TRUE(ov::PrivateHeapFree(heap.h, p));
    }
}

TEST(PrivateHeap, RaisingHeapReleasesItsStripeBeforeRaising)
{
    CHeapGuard heap(ov::HeapRaise);
    void* p = ov::PrivateHeapAlloc(heap.h, 64);
    Fill(p, 64, 1);
    auto allocImpossible = [&] { ov::PrivateHeapAlloc(heap.h, Impossible); };
    EXPECT_FALSE(ov::CallCatchNoMemory(allocImpossible));
    auto growImpossible = [&] { ov::PrivateHeapReAlloc(heap.h, p, Impossible); };
    EXPECT_FALSE(ov::CallCatchNoMemory(growImpossible));
    EXPECT_TRUE(AllStripesFree(heap.h));
    EXPECT_TRUE(HasFill(p, 64, 1));
    EXPECT_EQ(PrivateHeapBlockCount(heap.h), 1u);
    EXPECT_TRUE(ov::PrivateHeapFree(heap.h, p));
}

TEST(PrivateHeap, NonRaisingHeapReturnsNull)
{
    CHeapGuard heap(0);
    EXPECT_EQ(ov::PrivateHeapAlloc(heap.h, Impossible), nullptr);
    EXPECT_EQ(ov::PrivateHeapAlloc(heap.h, SIZE_MAX), nullptr);
    EXPECT_EQ(ov::HeapAllocAligned(heap.h, SIZE_MAX - 8), nullptr);
    EXPECT_EQ(PrivateHeapBlockCount(heap.h), 0u);
}

TEST(PrivateHeap, AlignedBlocks)
{
    CHeapGuard heap(0);
    std::vector<void*> blocks;
    for (size_t n : {size_t(0), size_t(1), size_t(63), size_t(64), size_t(1000), MiB - 100, 2 * MiB}) {
        void* p = ov::HeapAllocAligned(heap.h, n);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u) << n;
        Fill(p, n, 5);
        blocks.push_back(p);
    }
    EXPECT_EQ(PrivateHeapBlockCount(heap.h), blocks.size());
    for (void* p : blocks)
        EXPECT_TRUE(ov::HeapFreeAligned(heap.h, p));
    EXPECT_TRUE(ov::HeapFreeAligned(heap.h, nullptr));
    EXPECT_EQ(PrivateHeapBlockCount(heap.h), 0u);
}

// Each thread keeps its own blocks, frees half and hands the rest to its
// neighbour, who frees them from its own stripe's point of view.
TEST(PrivateHeap, ThreadsAllocateAndFreeEachOthersBlocks)
{
    constexpr int Threads = 8;
    constexpr int BlocksPerThread = 3000;
    CHeapGuard heap(0);
    std::vector<std::vector<void*>> handed(Threads);
    std::vector<uint32_t> stripes(Threads);
    std::mutex handMutex;
    auto work = [&](int t) {
        std::vector<void*> mine;
        for (int i = 0; i < BlocksPerThread; ++i) {
            size_t n = (i % 97 == 0) ? MiB + i : static_cast<size_t>(i % 300);
            void* p = ov::PrivateHeapAlloc(heap.h, n);
            Fill(p, std::min<size_t>(n, 64), t);
            mine.push_back(p);
            if (i % 3 == 0 && mine.size() > 1) {
                void* grown = ov::PrivateHeapReAlloc(heap.h, mine[mine.size() - 2], 333);
                mine[mine.size() - 2] = grown;
            }
        }
        stripes[t] = StripeOf(mine.back());
        for (size_t i = 0; i < mine.size(); i += 2)
            ov::PrivateHeapFree(heap.h, mine[i]);
        std::lock_guard lock(handMutex);
        for (size_t i = 1; i < mine.size(); i += 2)
            handed[(t + 1) % Threads].push_back(mine[i]);
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back(work, t);
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(PrivateHeapBlockCount(heap.h), uint64_t(Threads) * BlocksPerThread / 2);
    EXPECT_EQ(std::set<uint32_t>(stripes.begin(), stripes.end()).size(), size_t(Threads));

    threads.clear();
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([&, t] {
            for (void* p : handed[t])
                EXPECT_TRUE(ov::PrivateHeapFree(heap.h, p));
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(PrivateHeapBlockCount(heap.h), 0u);
}

TEST(PrivateHeap, NoLockingHeapKeepsEveryBlockOnStripeZero)
{
    CHeapGuard heap(ov::HeapNoLocking);
    std::vector<void*> blocks;
    for (int t = 0; t < 3; ++t)
        std::thread([&] { blocks.push_back(ov::PrivateHeapAlloc(heap.h, 10)); }).join();
    blocks.push_back(ov::PrivateHeapReAlloc(heap.h, blocks.back(), 2 * MiB));
    blocks.erase(blocks.end() - 2);
    for (void* p : blocks)
        EXPECT_EQ(StripeOf(p), 0u);
    EXPECT_EQ(PrivateHeapBlockCount(heap.h), 3u);
}

void FillHeap(void* heap, uint64_t nBlocks)
{
    for (uint64_t i = 0; i < nBlocks; ++i)
        ov::PrivateHeapAlloc(heap, i % 50);
    ov::PrivateHeapAlloc(heap, 2 * MiB); // one mapped block among them
    ov::PrivateHeapFree(heap, ov::PrivateHeapAlloc(heap, 1));
    ASSERT_EQ(ov::detail::PrivateHeapBlockCount(heap), nBlocks + 1);
}

TEST(PrivateHeap, SmallHeapIsFreedOnTheCallingThread)
{
    int64_t liveBefore = ov::detail::LivePrivateHeaps();
    uint64_t backgroundBefore = ov::detail::HeapsFreedInBackground();
    void* heap = ov::CreatePrivateHeap(0);
    FillHeap(heap, ov::HeapBackgroundFreeBlocks - 2);
    int64_t mapped = MappedPrivateHeapBlocks();
    EXPECT_TRUE(ov::DestroyPrivateHeap(heap));
    EXPECT_EQ(ov::detail::LivePrivateHeaps(), liveBefore);
    EXPECT_EQ(MappedPrivateHeapBlocks(), mapped - 1);
    EXPECT_EQ(ov::detail::HeapsFreedInBackground(), backgroundBefore);
}

TEST(PrivateHeap, LargeHeapIsFreedByTheFreeingThread)
{
    int64_t liveBefore = ov::detail::LivePrivateHeaps();
    uint64_t backgroundBefore = ov::detail::HeapsFreedInBackground();
    for (int round = 1; round <= 2; ++round) {
        void* heap = ov::CreatePrivateHeap(0);
        FillHeap(heap, ov::HeapBackgroundFreeBlocks - 1);
        EXPECT_TRUE(ov::DestroyPrivateHeap(heap));
        // Wait for the freeing thread; this bounds a hang, it measures nothing.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (ov::detail::HeapsFreedInBackground() < backgroundBefore + round
               && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(ov::detail::HeapsFreedInBackground(), backgroundBefore + round);
        EXPECT_EQ(ov::detail::LivePrivateHeaps(), liveBefore);
    }
}

TEST(PrivateHeap, HeapBytesFollowEveryBlockChange)
{
    CHeapGuard heap(0);
    using ov::detail::BlockBytes;
    using ov::detail::PrivateHeapBytes;
    void* small = ov::PrivateHeapAlloc(heap.h, 0);
    void* other = ov::PrivateHeapAlloc(heap.h, 100);
    EXPECT_EQ(PrivateHeapBytes(heap.h), BlockBytes(0) + BlockBytes(100));
    EXPECT_EQ(BlockBytes(0), 33u);
    // Growing in place, then across the mapping boundary, then back.
    struct CStep { const char* name; size_t n; };
    const CStep steps[] = {{"grow_small", 5000}, {"to_mapping", 3 * MiB + 1}, {"back_to_malloc", 7}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        small = ov::PrivateHeapReAlloc(heap.h, small, step.n);
        ASSERT_NE(small, nullptr);
        EXPECT_EQ(PrivateHeapBytes(heap.h), BlockBytes(step.n) + BlockBytes(100));
    }
    EXPECT_GE(BlockBytes(3 * MiB + 1), 3 * MiB + 33);
    EXPECT_EQ(BlockBytes(3 * MiB + 1) % 4096, 0u);
    // A failed reallocation keeps the old block and its bytes.
    EXPECT_EQ(ov::PrivateHeapReAlloc(heap.h, other, Impossible), nullptr);
    EXPECT_EQ(PrivateHeapBytes(heap.h), BlockBytes(7) + BlockBytes(100));
    ov::PrivateHeapFree(heap.h, small);
    ov::PrivateHeapFree(heap.h, other);
    EXPECT_EQ(PrivateHeapBytes(heap.h), 0u);
}

#if OV_ASAN || OV_TSAN
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#if !(OV_ASAN || OV_TSAN)
// Resident memory of the process, from /proc/self/statm.
uint64_t ResidentBytes()
{
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f)
        return 0;
    unsigned long long size = 0, resident = 0;
    int got = std::fscanf(f, "%llu %llu", &size, &resident);
    std::fclose(f);
    return got == 2 ? resident * static_cast<uint64_t>(sysconf(_SC_PAGESIZE)) : 0;
}
#endif

// Memory the process holds for its heaps. Sanitizers add shadow memory for every byte
// touched and keep freed blocks in quarantine or caches, so resident memory says little
// there; their allocator's count of live bytes is the same measure without that.
uint64_t HeldBytes()
{
#if OV_ASAN || OV_TSAN
    return __sanitizer_get_current_allocated_bytes();
#else
    return ResidentBytes();
#endif
}

// A heap of exactly the background threshold of blocks, every byte written so
// that its memory is resident. Blocks of line-text sizes (0 to 255 bytes, a
// fixed spread) unless a size is given.
void* MakeWrittenHeap(size_t blockBytes = 0)
{
    void* heap = ov::CreatePrivateHeap(0);
    for (uint32_t i = 0; i < ov::HeapBackgroundFreeBlocks; ++i) {
        size_t n = blockBytes ? blockBytes : (i * 2654435761u) >> 24;
        std::memset(ov::PrivateHeapAlloc(heap, n), static_cast<int>(i), n);
    }
    return heap;
}

// Waits until the freeing thread has nothing left; this bounds a hang, it measures nothing.
void WaitForFreeingThread()
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ov::detail::HeapBytesWaitingToBeFreed() != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Holds the freeing thread for the life of the object, also when a test fails.
struct CFreeingHold {
    CFreeingHold() { ov::detail::HoldHeapFreeing(true); }
    ~CFreeingHold() { Release(); }
    void Release() { ov::detail::HoldHeapFreeing(false); }
};

TEST(PrivateHeap, StalledFreeingThreadMakesDestroyersFreeInPlace)
{
    const int64_t liveBefore = ov::detail::LivePrivateHeaps();
    const uint64_t backgroundBefore = ov::detail::HeapsFreedInBackground();
    const size_t blockBytes = 16 * 1024; // 64 MiB per heap
    const int heaps = 12;                // three times the bound
    CFreeingHold hold;
    const uint64_t heldBefore = HeldBytes();
    uint64_t heldMax = heldBefore;
    uint64_t heapBytes = 0;
    for (int i = 0; i < heaps; ++i) {
        void* heap = MakeWrittenHeap(blockBytes);
        heapBytes = ov::detail::PrivateHeapBytes(heap);
        heldMax = std::max(heldMax, HeldBytes());
        ov::DestroyPrivateHeap(heap);
        ASSERT_LE(ov::detail::HeapBytesWaitingToBeFreed(), ov::HeapBackgroundFreeBytes);
    }
    const uint64_t queued = ov::HeapBackgroundFreeBytes / heapBytes;
    EXPECT_EQ(ov::detail::HeapBytesWaitingToBeFreed(), queued * heapBytes);
    EXPECT_EQ(ov::detail::LivePrivateHeaps(), liveBefore + static_cast<int64_t>(queued));
    EXPECT_LE(heldMax - heldBefore, ov::HeapBackgroundFreeBytes + 2 * heapBytes);

    hold.Release();
    WaitForFreeingThread();
    EXPECT_EQ(ov::detail::HeapBytesWaitingToBeFreed(), 0u);
    EXPECT_EQ(ov::detail::HeapsFreedInBackground(), backgroundBefore + queued);
    EXPECT_EQ(ov::detail::LivePrivateHeaps(), liveBefore);
}

TEST(PrivateHeap, HeapLargerThanTheBoundIsHandedOverOnlyWhenNothingWaits)
{
    const int64_t liveBefore = ov::detail::LivePrivateHeaps();
    CFreeingHold hold;
    auto makeHuge = [] {
        void* heap = ov::CreatePrivateHeap(0);
        for (uint64_t i = 0; i < ov::HeapBackgroundFreeBlocks; ++i)
            ov::PrivateHeapAlloc(heap, 1);
        // One mapped block, untouched, puts the heap past the bound without using memory.
        ov::PrivateHeapAlloc(heap, ov::HeapBackgroundFreeBytes);
        return heap;
    };
    ov::DestroyPrivateHeap(makeHuge());
    const uint64_t waiting = ov::detail::HeapBytesWaitingToBeFreed();
    EXPECT_GT(waiting, ov::HeapBackgroundFreeBytes);
    EXPECT_EQ(ov::detail::LivePrivateHeaps(), liveBefore + 1);
    ov::DestroyPrivateHeap(makeHuge());
    EXPECT_EQ(ov::detail::HeapBytesWaitingToBeFreed(), waiting);
    EXPECT_EQ(ov::detail::LivePrivateHeaps(), liveBefore + 1);
    hold.Release();
    WaitForFreeingThread();
    EXPECT_EQ(ov::detail::LivePrivateHeaps(), liveBefore);
}

// Destroys heaps of 4,096 written blocks for two seconds, as fast as they can be
// made: without a bound the freeing thread falls behind (it contends with the
// allocating thread for the allocator) and memory grows by hundreds of MiB a second.
TEST(PrivateHeap, DestroyingLargeHeapsInALoopKeepsMemoryBounded)
{
    const int64_t liveBefore = ov::detail::LivePrivateHeaps();
    const uint64_t heldBefore = HeldBytes();
    uint64_t heldMax = heldBefore;
    uint64_t allowance = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < end) {
        void* heap = MakeWrittenHeap();
        allowance = ov::HeapBackgroundFreeBytes + 4 * ov::detail::PrivateHeapBytes(heap) + 64 * MiB;
        ov::DestroyPrivateHeap(heap);
        heldMax = std::max(heldMax, HeldBytes());
        if (heldMax - heldBefore > allowance)
            break; // failed; stop before the machine runs short
    }
    EXPECT_LE(heldMax - heldBefore, allowance);
    WaitForFreeingThread();
    EXPECT_EQ(ov::detail::LivePrivateHeaps(), liveBefore);
}

} // namespace

// A block of PrivateHeapAllocReusing leaves its pages, when freed, for the next such block
// (of any heap) that maps as many pages or up to twice as many: that block starts at the same
// address and keeps its own size; the tail beyond it is given back. Blocks of
// PrivateHeapAlloc, small blocks and blocks of more than 64 MiB leave no pages behind, and an
// asked size larger than the pages kept, or less than half of them, gets fresh pages. A
// destroyed heap's reusing blocks leave their pages as a freed one does.
TEST(PrivateHeap, AReusingBlockTakesThePagesTheLastFreedOneLeft)
{
    struct CCase {
        const char* name;
        size_t freed;     ///< the size of the block freed first
        bool freedReusing;  ///< it was made by PrivateHeapAllocReusing
        size_t asked;     ///< the size asked next, of the reusing call
        bool destroyHeap;  ///< the first block goes with its heap instead of a free
        bool taken;
    };
    const CCase cases[] = {
        {"the_same_size", 5 * MiB, true, 5 * MiB, false, true},
        {"a_little_smaller", 5 * MiB, true, 5 * MiB - 4096, false, true},
        {"half_of_it", 6 * MiB, true, 3 * MiB, false, true},
        {"less_than_half_of_it", 6 * MiB, true, 2 * MiB, false, false},
        {"larger_than_it", 2 * MiB, true, 3 * MiB, false, false},
        {"freed_with_its_heap", 4 * MiB, true, 4 * MiB, true, true},
        {"freed_block_of_the_plain_call", 4 * MiB, false, 4 * MiB, false, false},
        {"small_block", MiB / 2, true, MiB / 2, false, false},
        {"over_64_mib", 65 * MiB, true, 65 * MiB, false, false},
    };
    ov::detail::DropPrivateHeapSpare();
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int64_t mapped = MappedPrivateHeapBlocks();
        void* first = nullptr;
        {
            CHeapGuard other(0);
            first = c.freedReusing ? ov::PrivateHeapAllocReusing(other.h, c.freed) : ov::PrivateHeapAlloc(other.h, c.freed);
            ASSERT_NE(first, nullptr);
            Fill(first, c.freed, 3);
            if (!c.destroyHeap) {
                EXPECT_TRUE(ov::PrivateHeapFree(other.h, first));
            }
        }
        EXPECT_EQ(MappedPrivateHeapBlocks(), mapped) << "a freed block is no block of a heap";
        const bool kept = c.freedReusing && c.freed >= MiB && c.freed <= 64 * MiB;
        EXPECT_EQ(ov::detail::PrivateHeapSpareBytes() > 0, kept);
#if OV_ASAN
        // A stale read of the freed block's kept pages is reported.
        if (kept) {
            EXPECT_TRUE(__asan_address_is_poisoned(first));
        }
#endif
        CHeapGuard heap(0);
        const int64_t reuses = ov::detail::PrivateHeapSpareReuses();
        void* next = ov::PrivateHeapAllocReusing(heap.h, c.asked);
        ASSERT_NE(next, nullptr);
        // (Fresh pages may come at the same address too: the count tells.)
        if (c.taken) {
            EXPECT_EQ(next, first);
        }
        EXPECT_EQ(ov::detail::PrivateHeapSpareReuses() - reuses, c.taken ? 1 : 0);
        EXPECT_EQ(ov::PrivateHeapSize(heap.h, next), c.asked);
#if OV_ASAN
        EXPECT_EQ(__asan_region_is_poisoned(next, c.asked), nullptr);
#endif
        EXPECT_TRUE(ov::PrivateHeapValidate(heap.h, next));
        if (c.taken) {
            EXPECT_EQ(ov::detail::PrivateHeapSpareBytes(), 0u) << "taken whole, its tail given back";
        }
        Fill(next, c.asked, 9);
        EXPECT_TRUE(HasFill(next, c.asked, 9));
        EXPECT_TRUE(ov::PrivateHeapFree(heap.h, next));
        EXPECT_EQ(MappedPrivateHeapBlocks(), mapped);
        ov::detail::DropPrivateHeapSpare();
        EXPECT_EQ(ov::detail::PrivateHeapSpareBytes(), 0u);
    }
}

// Threads making and freeing reusing blocks of the same size at once: each block is whole
// and its own while it lives (no two live blocks share pages), and every mapping goes.
TEST(PrivateHeap, ThreadsShareTheSpareOfReusingBlocks)
{
    ov::detail::DropPrivateHeapSpare();
    const int64_t mapped = MappedPrivateHeapBlocks();
    CHeapGuard heap(0);
    std::vector<std::thread> threads;
    std::atomic<int> broken{0};
    for (unsigned t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (unsigned round = 0; round < 20; ++round) {
                void* p = ov::PrivateHeapAllocReusing(heap.h, 2 * MiB);
                if (!p) {
                    broken.fetch_add(1);
                    return;
                }
                Fill(p, 2 * MiB, t * 64 + round);
                if (!HasFill(p, 2 * MiB, t * 64 + round))
                    broken.fetch_add(1);
                ov::PrivateHeapFree(heap.h, p);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(broken.load(), 0);
    EXPECT_EQ(MappedPrivateHeapBlocks(), mapped);
    ov::detail::DropPrivateHeapSpare();
}

// The system's address space of the process limited so that a reusing block's fresh pages do
// not fit while a spare of another size is kept: the spare is given back and the block made.
// (Not under ThreadSanitizer, whose own mappings the limit would break; AddressSanitizer's
// shadow is reserved before the limit is set, and counts in the size the limit starts from.)
TEST(PrivateHeap, AReusingBlockThatFindsNoRoomTakesTheRoomOfTheSpare)
{
    if (OV_TSAN)
        GTEST_SKIP() << "the address-space limit would break the sanitizer's own mappings";
    ov::detail::DropPrivateHeapSpare();
    CHeapGuard heap(0);
    void* first = ov::PrivateHeapAllocReusing(heap.h, 60 * MiB);
    ASSERT_NE(first, nullptr);
    Fill(first, 60 * MiB, 5);
    EXPECT_TRUE(ov::PrivateHeapFree(heap.h, first));
    ASSERT_GT(ov::detail::PrivateHeapSpareBytes(), 32 * MiB);
    FILE* status = std::fopen("/proc/self/status", "r");
    ASSERT_NE(status, nullptr);
    char line[256];
    unsigned long long vmKiB = 0;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmSize: %llu kB", &vmKiB) == 1)
            break;
    std::fclose(status);
    ASSERT_GT(vmKiB, 0u);
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &before), 0);
    rlimit tight = before;
    tight.rlim_cur = rlim_t(vmKiB) * 1024 + 8 * MiB;
    if (before.rlim_cur != RLIM_INFINITY && before.rlim_cur < tight.rlim_cur)
        GTEST_SKIP() << "the address space is limited already";
    ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
    // 20 MiB: less than half the spare, so it is not taken, and more than the limit leaves.
    void* next = ov::PrivateHeapAllocReusing(heap.h, 20 * MiB);
    setrlimit(RLIMIT_AS, &before);
    ASSERT_NE(next, nullptr) << "the spare's room was not given back";
    EXPECT_EQ(ov::detail::PrivateHeapSpareBytes(), 0u);
    Fill(next, 20 * MiB, 6);
    EXPECT_TRUE(HasFill(next, 20 * MiB, 6));
    EXPECT_TRUE(ov::PrivateHeapFree(heap.h, next));
    ov::detail::DropPrivateHeapSpare();
}
