// The temporary-file store with small blocks (4 KiB) and a cache of four entries:
// block validity of writes, eviction, pins that never make a getter wait, write-back
// failures that keep the data, flushes that keep pinned entries.

#include "core/runtime/lines/temp_file_store.h"

#include "core/runtime/host/host_settings.h"
#include "core/runtime/platform/files.h"
#include "core/runtime/platform/no_memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <latch>
#include <numeric>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

constexpr uint32_t Shift = 12;
constexpr uint32_t Block = 1u << Shift;

struct CErrorLog {
    std::vector<int> codes;
};
CErrorLog g_errors;
void RecordTempError(int code, bool, void*)
{
    g_errors.codes.push_back(code);
}

class TempFileStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_errors = {};
        m_oldHook = g_HostSettings.m_pfnTempFileError;
        g_HostSettings.m_pfnTempFileError = RecordTempError;
        m_store.SetGeometryForTest(Shift, 4);
        ASSERT_TRUE(m_store.Open());
    }
    void TearDown() override { g_HostSettings.m_pfnTempFileError = m_oldHook; }

    std::vector<char> Pattern(size_t n, int seed)
    {
        std::vector<char> bytes(n);
        for (size_t i = 0; i < n; ++i)
            bytes[i] = char((i * 31 + size_t(seed)) & 0xFF);
        return bytes;
    }
    CTempFileBlock* Cached(int32_t index)
    {
        for (auto& e : m_store.m_aBlocks)
            if (e->m_nIndex == index)
                return e.get();
        return nullptr;
    }

    CTempFileStore m_store;
    PFN_TEMP_FILE_ERROR m_oldHook = nullptr;
};

bool FailingWrite(ov::FileHandle, const void*, uint64_t)
{
    errno = ENOSPC;
    return false;
}

TEST_F(TempFileStoreTest, WritesMarkTheBlocksTheyReach)
{
    EXPECT_TRUE(m_store.Write(0, "x", 0));
    EXPECT_EQ(m_store.CachedBlocks(), 0u);

    auto a = Pattern(Block - 100, 1);
    ASSERT_TRUE(m_store.Write(100, a.data(), uint32_t(a.size())));
    EXPECT_EQ(m_store.CachedBlocks(), 1u) << "a write ending on a boundary stays in its block";
    EXPECT_EQ(Cached(0)->Valid(), Block);
    EXPECT_EQ(m_store.m_nEnd, Block);

    auto b = Pattern(3 * Block + 10, 2);
    const uint64_t at = Block + 50;
    ASSERT_TRUE(m_store.Write(at, b.data(), uint32_t(b.size())));
    EXPECT_EQ(Cached(1)->Valid(), Block);
    EXPECT_EQ(Cached(2)->Valid(), Block);
    EXPECT_EQ(Cached(3)->Valid(), Block);
    EXPECT_EQ(Cached(4)->Valid(), uint32_t((at + b.size()) & (Block - 1)));
    std::vector<char> back(b.size());
    ASSERT_TRUE(m_store.Read(back.data(), at, uint32_t(back.size())));
    EXPECT_EQ(back, b);
}

TEST_F(TempFileStoreTest, BlocksPastTheDataReadNothing)
{
    auto a = Pattern(2 * Block, 3);
    ASSERT_TRUE(m_store.Write(0, a.data(), uint32_t(a.size())));
    m_store.Flush(true);
    EXPECT_EQ(m_store.m_nLastBlockBytes, 0u);
    CTempFileBlock* atEnd = m_store.GetBlockRead(2);
    ASSERT_NE(atEnd, nullptr);
    EXPECT_EQ(atEnd->Valid(), 0u);
    CTempFileBlock* beyond = m_store.GetBlockRead(9);
    ASSERT_NE(beyond, nullptr);
    EXPECT_EQ(beyond->Valid(), 0u);
}

// A read that reaches past the written end is refused on both readers, instead of handing
// over the stale tail of a block.
TEST_F(TempFileStoreTest, ReadsPastTheWrittenEndAreRefused)
{
    const auto a = Pattern(Block + 100, 5);
    ASSERT_TRUE(m_store.Write(0, a.data(), uint32_t(a.size())));
    std::vector<char> back(200);
    EXPECT_TRUE(m_store.Read(back.data(), Block - 100, 200));
    EXPECT_TRUE(m_store.ReadLocked(back.data(), Block - 100, 200));
    EXPECT_FALSE(m_store.Read(back.data(), Block, 101));
    EXPECT_FALSE(m_store.ReadLocked(back.data(), Block, 101));
    EXPECT_FALSE(m_store.Read(back.data(), uint64_t(1) << 40, 1));
    EXPECT_TRUE(m_store.Read(back.data(), Block + 100, 0)) << "an empty read at the end";
}

TEST_F(TempFileStoreTest, EvictionTakesTheOnlyUnpinnedEntryAndWritesItBack)
{
    auto a = Pattern(4 * Block, 4);
    ASSERT_TRUE(m_store.Write(0, a.data(), uint32_t(a.size())));
    std::vector<CTempFileBlock*> pins;
    for (uint32_t k : {0u, 1u, 3u})
        pins.push_back(m_store.GetBlockLocked(k));
    m_store.m_nNextVictim = 3;
    CTempFileBlock* e = m_store.GetBlockRead(7);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->m_nIndex, 7);
    EXPECT_EQ(Cached(2), nullptr);
    for (auto* p : pins)
        p->Unpin();
    std::vector<char> back(Block);
    ASSERT_TRUE(m_store.Read(back.data(), 2 * Block, Block));
    EXPECT_TRUE(std::equal(back.begin(), back.end(), a.begin() + 2 * Block));
}

// Four threads hold a pin each and then need the lock themselves; the fifth getter must
// not wait under the lock for a pin to go.
TEST_F(TempFileStoreTest, PinsEverywhereNeverBlockAGetterOrAnAppend)
{
    auto a = Pattern(4 * Block, 5);
    ASSERT_TRUE(m_store.Write(0, a.data(), uint32_t(a.size())));
    std::latch pinned(4), fifthDone(1);
    std::vector<std::thread> threads;
    std::vector<int> appended(4, 0);
    for (uint32_t t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            CTempFileBlock* e = m_store.GetBlockLocked(t);
            pinned.count_down();
            fifthDone.wait();
            uint64_t pos = 0;
            char bytes[16] = {};
            appended[t] = m_store.Append(bytes, sizeof bytes, pos) ? 1 : 0;
            e->Unpin();
        });
    }
    pinned.wait();
    CTempFileBlock* fifth = m_store.GetBlockLocked(6);
    ASSERT_NE(fifth, nullptr);
    EXPECT_EQ(m_store.CachedBlocks(), 5u);
    uint64_t pos = 0;
    EXPECT_TRUE(m_store.Append("abcd", 4, pos));
    fifthDone.count_down();
    for (auto& th : threads)
        th.join();
    fifth->Unpin();
    EXPECT_EQ(std::accumulate(appended.begin(), appended.end(), 0), 4);
    m_store.Flush(false);
    EXPECT_EQ(m_store.CachedBlocks(), 0u) << "the block beyond the limit goes at the next flush";
}

TEST_F(TempFileStoreTest, AFailedWriteBackKeepsTheBlockAndReportsOnce)
{
    auto a = Pattern(4 * Block, 6);
    ASSERT_TRUE(m_store.Write(0, a.data(), uint32_t(a.size())));
    m_store.m_pfnWriteFile = FailingWrite;
    EXPECT_EQ(m_store.GetBlockRead(5), nullptr);
    ASSERT_EQ(g_errors.codes.size(), 1u);
    EXPECT_EQ(g_errors.codes[0], 2);
    std::vector<char> back(4 * Block);
    ASSERT_TRUE(m_store.Read(back.data(), 0, uint32_t(back.size())));
    EXPECT_EQ(back, a);

    m_store.m_pfnWriteFile = nullptr;
    m_store.Flush(false);
    ASSERT_NE(m_store.GetBlockRead(5), nullptr);
    ASSERT_TRUE(m_store.Read(back.data(), 0, uint32_t(back.size())));
    EXPECT_EQ(back, a);
}

// Without a buffer for one of the first four blocks the operation gives up through the
// out-of-memory escape; with more entries the limit drops and an entry is reused.
TEST_F(TempFileStoreTest, NoBufferForABlock)
{
    auto a = Pattern(2 * Block, 9);
    ASSERT_TRUE(m_store.Write(0, a.data(), uint32_t(a.size())));
    m_store.m_bRefuseBuffersForTest = true;
    auto get = [this] { m_store.GetBlockRead(5); };
    EXPECT_FALSE(ov::CallCatchNoMemory(get));

    m_store.m_bRefuseBuffersForTest = false;
    m_store.SetGeometryForTest(Shift, 8);
    ASSERT_TRUE(m_store.Write(2 * Block, a.data(), uint32_t(a.size())));
    m_store.m_bRefuseBuffersForTest = true;
    ASSERT_NE(m_store.GetBlockRead(6), nullptr);
    EXPECT_EQ(m_store.m_nMaxBlocks, 4u);
    EXPECT_EQ(m_store.CachedBlocks(), 4u);
    m_store.m_bRefuseBuffersForTest = false;
    std::vector<char> back(2 * Block);
    ASSERT_TRUE(m_store.Read(back.data(), 0, uint32_t(back.size())));
    EXPECT_EQ(back, a);
}

TEST_F(TempFileStoreTest, FlushWithFreeKeepsPinnedEntries)
{
    auto a = Pattern(2 * Block, 7);
    ASSERT_TRUE(m_store.Write(0, a.data(), uint32_t(a.size())));
    CTempFileBlock* pinned = m_store.GetBlockLocked(1);
    m_store.Flush(true);
    ASSERT_EQ(m_store.CachedBlocks(), 1u);
    EXPECT_EQ(m_store.m_aBlocks[0].get(), pinned);
    EXPECT_EQ(pinned->m_bDirty, 0);
    EXPECT_EQ(std::memcmp(pinned->m_pData, a.data() + Block, Block), 0);
    pinned->Unpin();
}

TEST_F(TempFileStoreTest, WholeFileCachingNeedsOneEntryMoreThanTheFullBlocks)
{
    auto a = Pattern(3 * Block, 8);
    ASSERT_TRUE(m_store.Write(0, a.data(), uint32_t(a.size())));
    m_store.Flush(true);
    EXPECT_TRUE(m_store.CacheWholeFile());
    EXPECT_EQ(m_store.CachedBlocks(), 4u);
    ASSERT_TRUE(m_store.Write(3 * Block, a.data(), Block));
    m_store.Flush(true);
    EXPECT_FALSE(m_store.CacheWholeFile());
    EXPECT_EQ(m_store.m_bAllCached.load(), 0);
}

// The limit a pass sets: at least four entries, a test's fixed limit kept; room reserved.
TEST_F(TempFileStoreTest, CacheLimitHasAFloorAndTheTestLimitWins)
{
    struct CCase {
        const char* name;
        uint32_t fixed;
        uint32_t asked;
        uint32_t limit;
    };
    const CCase cases[] = {
        {"as asked", 0, 9, 9}, {"the floor", 0, 1, 4}, {"none asked", 0, 0, 4}, {"the test's limit", 4, 64, 4},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTempFileStore store;
        store.SetGeometryForTest(Shift, c.fixed);
        store.SetCacheLimit(c.asked);
        EXPECT_EQ(store.m_nMaxBlocks, c.limit);
        EXPECT_GE(store.m_aBlocks.capacity(), size_t(c.limit));
    }
}

// TrimCache takes the lock for all it reads: beside a thread that writes under the lock it
// loses nothing (the race is for the thread sanitizer to judge), and a closed store has
// nothing to trim.
TEST_F(TempFileStoreTest, TrimCacheBesideLockedWritesAndOnAClosedStore)
{
    auto a = Pattern(8 * Block, 21);
    std::latch start(2);
    std::thread writer([&] {
        start.arrive_and_wait();
        for (int32_t k = 0; k < 8; ++k)
            EXPECT_TRUE(m_store.WriteLocked(uint64_t(k) * Block, a.data() + size_t(k) * Block, Block)) << k;
    });
    start.arrive_and_wait();
    for (int i = 0; i < 64; ++i)
        m_store.TrimCache();
    writer.join();
    std::vector<char> back(a.size());
    ASSERT_TRUE(m_store.ReadLocked(back.data(), 0, uint32_t(back.size())));
    EXPECT_EQ(back, a);

    CTempFileStore closed;
    EXPECT_TRUE(closed.TrimCache());
}

// Below the limit nothing is written; at it every dirty entry without pins is written back
// and stays cached, clean; a refused write-back keeps its block dirty and is told.
TEST_F(TempFileStoreTest, TrimCacheWritesBackOnlyAFullCache)
{
    auto a = Pattern(3 * Block, 11);
    ASSERT_TRUE(m_store.Write(0, a.data(), uint32_t(a.size())));
    EXPECT_TRUE(m_store.TrimCache());
    for (int32_t k = 0; k < 3; ++k)
        EXPECT_EQ(Cached(k)->m_bDirty, 1) << "below the limit " << k;

    auto b = Pattern(Block, 12);
    ASSERT_TRUE(m_store.Write(3 * Block, b.data(), Block));
    CTempFileBlock* pinned = m_store.GetBlockLocked(3);
    EXPECT_TRUE(m_store.TrimCache());
    for (int32_t k = 0; k < 3; ++k)
        EXPECT_EQ(Cached(k)->m_bDirty, 0) << "written back " << k;
    EXPECT_EQ(pinned->m_bDirty, 1) << "a pinned entry waits";
    EXPECT_EQ(m_store.CachedBlocks(), 4u) << "the entries stay cached";
    pinned->Unpin();

    // What was written back reads back from the file once the cache is gone.
    m_store.ResetCache();
    std::vector<char> back(3 * Block);
    ASSERT_TRUE(m_store.Read(back.data(), 0, uint32_t(back.size())));
    EXPECT_EQ(back, a);

    // A cache full of dirty blocks whose write-back is refused.
    for (int32_t k = 4; k < 8; ++k)
        ASSERT_TRUE(m_store.Write(uint64_t(k) * Block, b.data(), Block));
    m_store.m_pfnWriteFile = FailingWrite;
    EXPECT_FALSE(m_store.TrimCache());
    EXPECT_FALSE(g_errors.codes.empty()) << "the failure is told";
    for (int32_t k = 4; k < 8; ++k)
        EXPECT_EQ(Cached(k)->m_bDirty, 1) << "kept dirty " << k;
    m_store.m_pfnWriteFile = nullptr;
    m_store.Flush(true);
}

// A write over bytes stored already that reaches a block the store cannot have (every
// entry dirty and its write-back refused) writes nothing at all: the bytes of the block it
// could have keep what they held, so a line's copy rewritten in place is never left half
// old and half new while the write is told as failed. The same for the locked write.
TEST_F(TempFileStoreTest, AWriteThatCannotHaveEveryBlockWritesNothing)
{
    for (const bool locked : {false, true}) {
        SCOPED_TRACE(locked ? "locked" : "unlocked");
        auto a = Pattern(5 * Block, 21);
        ASSERT_TRUE(m_store.Write(0, a.data(), uint32_t(a.size())));
        m_store.Flush(true);
        // Blocks 0 to 3 cached and dirty; block 4 only in the file.
        auto b = Pattern(4 * Block, 22);
        ASSERT_TRUE(m_store.Write(0, b.data(), uint32_t(b.size())));
        ASSERT_EQ(Cached(4), nullptr);
        m_store.m_pfnWriteFile = FailingWrite;
        const auto c = Pattern(16, 23);
        const uint64_t at = 4 * uint64_t(Block) - 8;
        const bool written = locked ? m_store.WriteLocked(at, c.data(), 16) : m_store.Write(at, c.data(), 16);
        EXPECT_FALSE(written);
        m_store.m_pfnWriteFile = nullptr;
        m_store.Flush(false);
        std::vector<char> back(16);
        ASSERT_TRUE(m_store.Read(back.data(), at, 16));
        std::vector<char> want(b.end() - 8, b.end());
        want.insert(want.end(), a.begin() + 4 * Block, a.begin() + 4 * Block + 8);
        EXPECT_EQ(back, want) << "the write changed the bytes it could reach";
        g_errors = {};
    }
}

}  // namespace

// Another program cuts the store's file under it. Bytes the file lost are refused, never
// handed out as zeros: not when a later write into the same block raises its valid length
// past them, not when a write-back past the file's new end leaves a hole, not after the
// block is read back again. Bytes the cut left, and bytes written after it, still read.
TEST_F(TempFileStoreTest, BytesTheCutFileLostAreRefusedEvenAfterLaterWrites)
{
    struct SCase {
        const char* name;
        uint64_t cutTo;      // the file's size after the cut
        uint64_t writeAt;    // where a write after the cut goes (0: an append)
        bool evictAfter;     // the store's cache written back and dropped after that write
    };
    const SCase cases[] = {
        {"an append into the block the cut shortened", 0, 0, false},
        {"the same, read back from the file", 0, 0, true},
        {"a write-back two blocks past the new end", 0, 4 * Block, true},
        {"a cut in the middle of the first block", Block / 2, 0, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTempFileStore store;
        store.SetGeometryForTest(Shift, 4);
        ASSERT_TRUE(store.Open());
        // Two and a half blocks of old data, all in the file, nothing cached.
        const std::vector<char> old = Pattern(2 * Block + Block / 2, 7);
        uint64_t at = 0;
        ASSERT_TRUE(store.Append(old.data(), old.size(), at));
        store.Flush(true);
        ASSERT_EQ(store.CachedBlocks(), 0u);
        ASSERT_EQ(::ftruncate(ov::FileDescriptor(store.m_hFile), off_t(c.cutTo)), 0);

        const std::vector<char> fresh = Pattern(100, 9);
        uint64_t freshAt = c.writeAt;
        if (c.writeAt == 0)
            ASSERT_TRUE(store.Append(fresh.data(), fresh.size(), freshAt));
        else
            ASSERT_TRUE(store.Write(c.writeAt, fresh.data(), uint32_t(fresh.size())));
        if (c.evictAfter)
            store.Flush(true);

        std::vector<char> got(fresh.size());
        EXPECT_TRUE(store.Read(got.data(), freshAt, uint32_t(got.size())));
        EXPECT_EQ(got, fresh) << "bytes written after the cut";
        // Old bytes past the cut: in the shortened block, and in the blocks the cut emptied.
        for (const uint64_t pos : {uint64_t(2 * Block + 10), uint64_t(Block + 10), uint64_t(Block / 2 + 10)}) {
            std::vector<char> lost(30, 'x');
            EXPECT_FALSE(store.Read(lost.data(), pos, uint32_t(lost.size()))) << "old bytes at " << pos;
        }
        if (c.cutTo > 0) {
            std::vector<char> kept(30);
            ASSERT_TRUE(store.Read(kept.data(), 10, uint32_t(kept.size())));
            EXPECT_TRUE(std::equal(kept.begin(), kept.end(), old.begin() + 10)) << "bytes the cut left";
        }
        store.Close();
    }
}
