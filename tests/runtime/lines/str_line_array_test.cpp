// The line-record array: reserve targets, the switch to chunks and back, gap moves
// across chunk boundaries against a vector model, the chunk cursor, the record loop.

#include "core/runtime/lines/str_line_array.h"

#include "core/runtime/host/core_globals.h"
#include "core/runtime/memory/blocks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <sstream>
#include <vector>

namespace {

// Both record layouts have the id in their first 8 bytes, which lets IdAt and SetId work without
// knowing the record size.
struct CRec24 {
    uint64_t id;
    uint64_t pad1;
    uint64_t pad2;
};
struct CRec32 {
    uint64_t id;
    uint64_t pad[3];
};

// Copies the bytes out instead of casting the record pointer, so the read depends on neither the
// record's type nor its alignment.
uint64_t IdAt(const CStrLineArray& a, int64_t i)
{
    uint64_t id;
    std::memcpy(&id, a.RecordAt(i), 8);
    return id;
}

void SetId(CStrLineArray& a, int64_t i, uint64_t id)
{
    std::memcpy(a.RecordAt(i), &id, 8);
}

int g_nAllocCalls = 0;
// Zero-based number of the allocation that must fail. The call counter starts at 0 and goes up, so
// -1 never matches and every request goes through to the real allocator.
int g_nFailAtCall = -1;
void* CountingAlloc(uint64_t bytes)
{
    if (g_nAllocCalls++ == g_nFailAtCall)
        return nullptr;
    return ov::AllocPages(bytes);
}

TEST(StrLineArray, ReserveTargets)
{
    struct CCase {
        uint64_t n;
        uint64_t target;
    };
    // Up to 2^30 the target is the next power of two strictly above n, so 4 gives 8 and not 4.
    // Beyond that it grows by a fixed 4096: 2^30 + 1 becomes 2^30 + 4097.
    const CCase cases[] = {
        {0, 1}, {1, 2}, {4, 8}, {4095, 4096}, {uint64_t(1) << 30, uint64_t(1) << 31},
        {(uint64_t(1) << 30) + 1, (uint64_t(1) << 30) + 4097},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(CStrLineArray::ReserveTarget(c.n), c.target);
    }
}

TEST(StrLineArray, ReserveAtOrBelowCountAllocatesNothing)
{
    CStrLineArray a;
    a.m_pfnAllocPages = CountingAlloc;
    g_nAllocCalls = 0;
    g_nFailAtCall = -1;
    // The counter was cleared before this insert, so the zero checked below covers these 100
    // records as well as the Reserve that asks for fewer than are present.
    ASSERT_TRUE(a.InsertRange(0, 100));
    EXPECT_EQ(a.Reserve(10), ov::S_OK);
    EXPECT_EQ(g_nAllocCalls, 0);
    EXPECT_EQ(a.Reserve(uint64_t(0x7FFFFFFFFFFFFFFF)), E_LINES_TOO_LARGE);
}

TEST(StrLineArray, SwitchesToChunksPastTheSingleLimitAndBackWhenTheFirstChunkFails)
{
    CStrLineArray a;
    a.m_nMaxSingle = 4096;
    a.m_pfnAllocPages = CountingAlloc;
    g_nAllocCalls = 0;
    g_nFailAtCall = -1;
    // 5000 is over the single limit of 4096, so the capacity is made of whole chunks: two of 4096
    // records, 8192 in all.
    EXPECT_EQ(a.SetCapacity(5000), ov::S_OK);
    EXPECT_EQ(a.m_nLinesPerChunk, 4096);
    EXPECT_EQ(a.m_nCapacity, 8192u);
    EXPECT_EQ(a.m_apChunks.size(), 2u);

    CStrLineArray b;
    b.m_nMaxSingle = 4096;
    b.m_pfnAllocPages = CountingAlloc;
    g_nAllocCalls = 0;
    // The very first allocation fails. SetCapacity must report that and fall back to the single
    // layout (no lines per chunk) with a capacity of 4096, still usable for the insert below.
    g_nFailAtCall = 0;
    EXPECT_TRUE(ov::Failed(b.SetCapacity(5000)));
    EXPECT_EQ(b.m_nLinesPerChunk, 0);
    EXPECT_EQ(b.m_nCapacity, 4096u);
    g_nFailAtCall = -1;
    ASSERT_TRUE(b.InsertRange(0, 10));
    SetId(b, 9, 77);
    EXPECT_EQ(IdAt(b, 9), 77u);
}

// Seeded inserts and deletes at a chunk size of 4,096 against a vector of ids.
TEST(StrLineArray, SeededEditsMatchAVectorModel)
{
    for (int small = 0; small < 2; ++small) {
        CStrLineArray a;
        a.m_bSmall = uint8_t(small);
        // Storage is dropped after m_bSmall changes and before Grow, so the array is built anew
        // under this setting and the 4096 limit.
        a.FreeAllChunks();
        a.m_nMaxSingle = 4096;
        ASSERT_TRUE(a.Grow());
        std::vector<uint64_t> model;
        std::mt19937_64 rng(1234 + small);
        std::ostringstream log;
        uint64_t next = 1;
        for (int step = 0; step < 400; ++step) {
            const int64_t count = int64_t(model.size());
            // An empty model must take the insert branch, because the delete branch takes a
            // remainder by count. Otherwise about two thirds of the steps insert, one twelfth move
            // and one quarter delete.
            if (count == 0 || rng() % 3 != 0) {
                int64_t pos = int64_t(rng() % uint64_t(count + 1));
                int64_t n = int64_t(rng() % 3000) + 1;
                log << "ins " << pos << " " << n << "\n";
                ASSERT_TRUE(a.InsertRange(pos, n));
                std::vector<uint64_t> ids;
                for (int64_t k = 0; k < n; ++k) {
                    // Inserted records must read as zero. Ids start at 1, so a leftover record
                    // from an earlier edit can't pass for a fresh one.
                    ASSERT_EQ(IdAt(a, pos + k), 0u);
                    SetId(a, pos + k, next);
                    ids.push_back(next++);
                }
                model.insert(model.begin() + pos, ids.begin(), ids.end());
            } else if (rng() % 4 == 0) {
                int64_t n = int64_t(rng() % uint64_t(count + 1));
                // With both starts at most count - n, source and destination stay inside the
                // array; they may overlap, hence memmove on the model.
                int64_t src = int64_t(rng() % uint64_t(count - n + 1)), dest = int64_t(rng() % uint64_t(count - n + 1));
                log << "move " << dest << " " << src << " " << n << "\n";
                a.MoveLineSlots(dest, src, n);
                std::memmove(model.data() + dest, model.data() + src, size_t(n) * 8);
                if (rng() % 2 == 0) {
                    log << "reserve " << count * 2 << "\n";
                    // Reserving in the middle of the run must not disturb any record; the next
                    // full comparison would show it.
                    ASSERT_EQ(a.Reserve(uint64_t(count * 2)), ov::S_OK);
                }
            } else {
                int64_t first = int64_t(rng() % uint64_t(count));
                // The end is exclusive and may equal first, so empty deletions occur too.
                int64_t last = first + int64_t(rng() % uint64_t(count - first + 1));
                log << "del " << first << " " << last << "\n";
                a.DeleteRange(first, last);
                model.erase(model.begin() + first, model.begin() + last);
            }
            ASSERT_EQ(a.m_nCount, int64_t(model.size())) << log.str();
            // The count is checked at every step, the contents only at every eighth to save time.
            // Step 399 is one of those, so the final state is compared as well.
            if (step % 8 != 7)
                continue;
            for (size_t i = 0; i < model.size(); ++i)
                ASSERT_EQ(IdAt(a, int64_t(i)), model[i]) << "line " << i << "\n" << log.str();
        }
        // Guards the test itself: without chunks in use, the edits would not have crossed any
        // chunk boundary.
        EXPECT_GT(a.m_nLinesPerChunk, 0);
    }
}

TEST(StrLineArray, InsertAtTheHighestCountSetsTheFullFlag)
{
    CStrLineArray a;
    ASSERT_NE(a.InsertAt(0), nullptr);
    EXPECT_EQ(a.m_bTooLarge, 0);
    // Only the count is looked at before anything moves: pretend the array is full.
    const int64_t count = a.m_nCount;
    a.m_nCount = 1099511627774;
    EXPECT_EQ(a.InsertAt(1), nullptr);
    EXPECT_EQ(a.m_bTooLarge, 1);
    // The true count of 1 has to be back before the next call, so that index 5 is refused for
    // lying past the end and not for a full array.
    a.m_nCount = count;
    a.m_bTooLarge = 0;
    EXPECT_EQ(a.InsertAt(5), nullptr) << "an index past the end is refused without the flag";
    EXPECT_EQ(a.m_bTooLarge, 0);
}

TEST(StrLineArray, MoveLineSlotsMatchesOneMemmove)
{
    // The destinations cover a shift down (0), overlapping shifts up (3000 and 4100) and a move
    // without overlap (9000).
    for (int64_t dest : {0, 3000, 4100, 9000}) {
        CStrLineArray a;
        a.m_nMaxSingle = 4096;
        ASSERT_TRUE(a.InsertRange(0, 13000));
        std::vector<uint64_t> model(13000);
        for (int64_t i = 0; i < 13000; ++i)
            SetId(a, i, model[size_t(i)] = uint64_t(i + 1));
        // Shortens the move so that it ends within the 13000 records: for 9000 n is 4000, for 4100
        // it is 8900, and both end exactly at 13000.
        const int64_t src = 2000, n = 9000 - (dest > 4000 ? dest - 4000 : 0);
        a.MoveLineSlots(dest, src, n);
        std::memmove(model.data() + dest, model.data() + src, size_t(n) * 8);
        for (int64_t i = 0; i < 13000; ++i)
            ASSERT_EQ(IdAt(a, i), model[size_t(i)]) << "dest " << dest << " line " << i;
    }
}

// Large moves run as rounds of parallel copies; overlapping shifts up and down must give
// the result of one memmove.
TEST(StrLineArray, LargeOverlappingMovesMatchOneMemmove)
{
    const int saved = g_nMaxThread;
    g_nMaxThread = 8;
    for (int64_t shift : {40000, -40000, 500, 150000}) {
        CStrLineArray a;
        const int64_t n = 260000;
        ASSERT_TRUE(a.InsertRange(0, n));
        std::vector<uint64_t> model(static_cast<size_t>(n));
        for (int64_t i = 0; i < n; ++i)
            SetId(a, i, model[size_t(i)] = uint64_t(i + 1));
        // Picks the longest move that fits: shift 40000 moves 220000 records from 0, and -40000
        // moves as many from 40000 down to 0. At 150000 only 110000 are left, so the ranges don't
        // overlap.
        const int64_t src = shift > 0 ? 0 : -shift, count = n - (shift > 0 ? shift : -shift);
        a.MoveLineSlots(src + shift, src, count);
        std::memmove(model.data() + src + shift, model.data() + src, size_t(count) * 8);
        for (int64_t i = 0; i < n; ++i)
            ASSERT_EQ(IdAt(a, i), model[size_t(i)]) << "shift " << shift << " line " << i;
    }
    g_nMaxThread = saved;
}

TEST(StrLineArray, DeleteEverythingKeepsChunkZeroAndDropsReservedChunks)
{
    CStrLineArray a;
    a.m_nMaxSingle = 4096;
    ASSERT_TRUE(a.InsertRange(0, 5000));
    ASSERT_EQ(a.Reserve(20000), ov::S_OK);
    EXPECT_GT(a.m_nLastChunk, 1);
    // An empty range removes no record but still releases the reserved chunks; 5000 records need
    // chunks 0 and 1.
    a.DeleteRange(10, 10);
    EXPECT_EQ(a.m_nLastChunk, 1);
    a.DeleteRange(0, a.m_nCount);
    EXPECT_EQ(a.m_nLastChunk, 0);
    EXPECT_EQ(a.m_nCount, 0);
    // With no records left, the end pointer must be back at the start of chunk 0, which is kept.
    EXPECT_EQ(a.m_pEnd, a.RecordAt(0));
}

int64_t WalkIterator(const CStrLineArray& a, int64_t first, int64_t last, bool clip, std::vector<uint64_t>& ids)
{
    CStrLineArray::CIterator it;
    it.Init(a, first, last, 1, -1, clip);
    int64_t n = 0;
    // A null m_pCur ends the walk. If Init already leaves it null, as for a range beyond the
    // capacity, the result is 0.
    while (it.m_pCur) {
        uint64_t id;
        std::memcpy(&id, it.m_pCur, 8);
        ids.push_back(id);
        ++n;
        it.Next();
    }
    return n;
}

TEST(StrLineArray, IteratorClipsAndStopsAtTheEnd)
{
    CStrLineArray a;
    a.m_nMaxSingle = 4096;
    ASSERT_EQ(a.SetCapacity(8192), ov::S_OK);
    ASSERT_TRUE(a.InsertRange(0, 8192));
    // Count and capacity are both 8192 here, so a range ending at 8192 also ends exactly on the
    // last chunk's end, where the cursor must stop without stepping into a further chunk.
    ASSERT_EQ(a.m_nCapacity, 8192u);
    for (int64_t i = 0; i < 8192; ++i)
        SetId(a, i, uint64_t(i));
    struct CCase {
        const char* name;
        int64_t first, last;
        bool clip;
        int64_t expected;
    };
    const CCase cases[] = {
        {"clip_negative_first", -5, 8192, true, 8192},
        {"ends_on_last_chunk_end", 4000, 8192, true, 4192},
        {"beyond_capacity", 0, 8193, true, 0},
        {"beyond_capacity_no_clip", 0, 9000, false, 0},
        {"middle", 100, 4200, false, 4100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint64_t> ids;
        EXPECT_EQ(WalkIterator(a, c.first, c.last, c.clip, ids), c.expected);
        for (size_t k = 0; k < ids.size(); ++k) {
            // Each id equals its index, so the k-th record visited must be first + k, with a
            // negative first counted as 0. This catches skips and repeats at the 4096 boundary.
            ASSERT_EQ(ids[k], uint64_t(std::max<int64_t>(c.first, 0)) + k);
        }
    }
    CStrLineArray b;
    ASSERT_TRUE(b.InsertRange(0, 20));
    // The end of 30 must lie past the count but within the capacity: then clipping cuts the walk
    // to 20 records, whereas an end beyond the capacity yields none.
    ASSERT_GE(b.m_nCapacity, 30u);
    std::vector<uint64_t> ids;
    EXPECT_EQ(WalkIterator(b, 0, 30, true, ids), 20);
}

TEST(StrLineArray, ForEachVisitsEveryRecordOnceInBothLayouts)
{
    // The first limit holds all 300000 records in one block; the second splits them into chunks of
    // 4096.
    for (uint64_t maxSingle : {uint64_t(1) << 24, uint64_t(4096)}) {
        CStrLineArray a;
        a.m_nMaxSingle = maxSingle;
        const int64_t n = 300000;
        ASSERT_TRUE(a.InsertRange(0, n));
        std::atomic<int64_t> sum{0};
        // The callback takes auto because the record may be either type. The sum is atomic so that
        // the total stays right if callbacks run on several threads.
        a.ForEachT<CRec24, CRec32>(0, n, [&](auto& rec) {
            rec.id += 1;
            sum.fetch_add(1, std::memory_order_relaxed);
        });
        EXPECT_EQ(sum.load(), n);
        // The sum proves the number of visits, and the samples show who got them: ids start at 0,
        // so a record skipped would read 0 and one visited twice 2.
        for (int64_t i = 0; i < n; i += 997)
            ASSERT_EQ(IdAt(a, i), 1u);
    }
}

}  // namespace
