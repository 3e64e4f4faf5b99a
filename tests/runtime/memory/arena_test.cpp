// Arena heaps: block sizes and growth, the choice between pages and a mapped
// temporary file, the reservation of the file's disk space and the fallbacks.
// The memory load, page supply, free disk space and space reservation are
// simulated through the arena's platform table; files and mappings are real.

#include "core/runtime/memory/arena.h"

#include "core/runtime/host/core_globals.h"
#include "core/runtime/memory/arena_internal.h"
#include "core/runtime/platform/status.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <dirent.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uint64_t KiB = 1024;
constexpr uint64_t MiB = 1024 * KiB;
constexpr uint64_t GiB = 1024 * MiB;

// The simulated machine.
uint32_t g_nLoad = 0;
bool g_bPagesFail = false;
int g_nPageCalls = 0;
bool g_bDiskUnknown = false;
uint64_t g_nFreeDisk = 100 * GiB;
int g_nReserveError = 0;
uint64_t g_nReservedBytes = 0;
// The populations asked for: where each starts and how many bytes.
std::vector<std::pair<char*, uint64_t>> g_aPopulated;

uint32_t FakeLoad() { return g_nLoad; }
void* FakePages(uint64_t n)
{
    ++g_nPageCalls;
    return g_bPagesFail ? nullptr : ov::detail::DefaultArenaPlatform().pfnAllocPages(n);
}
bool FakeDisk(const char16_t*, uint64_t& bytes)
{
    bytes = g_nFreeDisk;
    return !g_bDiskUnknown;
}
int FakeReserve(ov::FileHandle file, uint64_t bytes)
{
    g_nReservedBytes = bytes;
    return g_nReserveError ? g_nReserveError : ov::detail::DefaultArenaPlatform().pfnReserveFileSpace(file, bytes);
}

void FakePopulate(void* p, uint64_t n)
{
    g_aPopulated.emplace_back(static_cast<char*>(p), n);
    ov::detail::DefaultArenaPlatform().pfnPopulatePages(p, n);
}

std::u16string ToUtf16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

int CountEntries(const std::string& dir)
{
    int n = 0;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            n += std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0;
        closedir(d);
    }
    return n;
}

int CountOpenDescriptors()
{
    return CountEntries("/proc/self/fd");
}

class ArenaTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_nLoad = 0;
        g_bPagesFail = false;
        g_nPageCalls = 0;
        g_bDiskUnknown = false;
        g_nFreeDisk = 100 * GiB;
        g_nReserveError = 0;
        g_nReservedBytes = 0;
        g_aPopulated.clear();
        auto& platform = ov::detail::ArenaPlatform();
        platform.pfnGetMemoryLoad = FakeLoad;
        platform.pfnAllocPages = FakePages;
        platform.pfnGetFreeDiskSpace = FakeDisk;
        platform.pfnReserveFileSpace = FakeReserve;
        platform.pfnPopulatePages = FakePopulate;
        std::string pattern = (std::filesystem::temp_directory_path() / "ovarenaXXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        m_dir16 = ToUtf16(m_dir);
        m_nPages = g_nVirtualAllocCount.load();
        m_nViews = g_nMapViewCount.load();
        m_nFds = CountOpenDescriptors();
        m_pszSavedDir = ov::g_pszHeapTempDir;
        ov::g_pszHeapTempDir = m_dir16.c_str();
    }
    void TearDown() override
    {
        ov::detail::ArenaPlatform() = ov::detail::DefaultArenaPlatform();
        ov::g_pszHeapTempDir = m_pszSavedDir;
        EXPECT_EQ(CountEntries(m_dir), 0) << "a temporary file kept its name";
        rmdir(m_dir.c_str());
        EXPECT_EQ(g_nVirtualAllocCount.load(), m_nPages);
        EXPECT_EQ(g_nMapViewCount.load(), m_nViews);
        EXPECT_EQ(CountOpenDescriptors(), m_nFds) << "a temporary file was left open";
    }

    std::string m_dir;
    std::u16string m_dir16;
    int32_t m_nPages = 0;
    int32_t m_nViews = 0;
    int m_nFds = 0;
    const char16_t* m_pszSavedDir = nullptr;
};

TEST_F(ArenaTest, AddBlockSizes)
{
    struct CCase { const char* name; int64_t nNext; uint64_t nBlock; };
    const CCase cases[] = {
        {"tiny_request_gets_512k", 1, 512 * KiB},
        {"zero_gets_512k", 0, 512 * KiB},
        {"exactly_512k", 512 * KiB, 512 * KiB},
        {"one_past_512k", 512 * KiB + 1, 576 * KiB},
        {"rounded_up_to_64k", 600000, 655360},
        {"one_past_a_granule", 10 * 64 * KiB + 1, 11 * 64 * KiB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CMyHeap2<char16_t, 5u, 0ul> arena;
        arena.m_nNextSize = c.nNext;
        ASSERT_EQ(arena.AddBlock(), 0);
        EXPECT_EQ(arena.m_nBlockSize, c.nBlock);
        EXPECT_EQ(arena.m_pBlock, arena.m_apBlocks.back());
        EXPECT_EQ(arena.m_pBlockEnd, arena.m_pBlock->m_pBase + c.nBlock);
    }
}

TEST_F(ArenaTest, ReservationsThatDoNotFitAddLargerBlocks)
{
    struct CCase { const char* name; int64_t nNext; uint64_t nFirst; int64_t nRequest; uint64_t nAdded; int64_t nNextAfter; };
    const CCase cases[] = {
        {"doubles_when_the_block_is_as_large", 512 * KiB, 512 * KiB, 512 * KiB + 1, 1 * MiB, 1 * MiB},
        {"request_beyond_the_doubled_size", 1 * MiB, 1 * MiB, 3000000, 3014656, 3000000},
        {"next_size_already_larger", 2 * MiB, 512 * KiB, 600 * KiB, 2 * MiB, 2 * MiB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CMyHeap2<char8_t, 5u, 0ul> arena;
        arena.m_nNextSize = static_cast<int64_t>(c.nFirst);
        ASSERT_EQ(arena.AddBlock(), 0);
        arena.m_nNextSize = c.nNext;
        char* first = static_cast<char*>(arena.Reserve(100));
        EXPECT_EQ(first, arena.m_apBlocks[0]->m_pBase);
        EXPECT_EQ(arena.Reserve(28), first + 100);
        char* big = static_cast<char*>(arena.Reserve(c.nRequest));
        ASSERT_NE(big, nullptr);
        ASSERT_EQ(arena.m_apBlocks.size(), 2u);
        EXPECT_EQ(big, arena.m_apBlocks[1]->m_pBase);
        EXPECT_EQ(arena.m_nBlockSize, c.nAdded);
        EXPECT_EQ(arena.m_nNextSize, c.nNextAfter);
        std::memset(big, 0x5A, static_cast<size_t>(c.nRequest));
        // The old block's rest stays unused: the next small request follows the big one.
        EXPECT_EQ(arena.Reserve(8), big + c.nRequest);
    }
}

TEST_F(ArenaTest, SetBlockSizeReplacesOnlyAnUntouchedBlock)
{
    struct CCase { const char* name; int64_t nTaken; int64_t nSize; uint64_t nBlock; int64_t nNext; };
    const CCase cases[] = {
        {"untouched_is_replaced", 0, 1 * MiB + 1, 1 * MiB + 64 * KiB, 1 * MiB + 1},
        {"used_block_stays", 8, 2 * MiB, 512 * KiB, 2 * MiB},
        {"smaller_size_changes_nothing", 0, 1000, 512 * KiB, 512 * KiB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CMyHeap2<char16_t, 5u, 0ul> arena;
        ASSERT_EQ(arena.AddBlock(), 0);
        if (c.nTaken) {
            ASSERT_NE(arena.Reserve(c.nTaken), nullptr);
        }
        const int32_t pages = g_nVirtualAllocCount.load();
        arena.SetBlockSize(c.nSize);
        EXPECT_EQ(arena.m_apBlocks.size(), 1u);
        EXPECT_EQ(arena.m_pBlock, arena.m_apBlocks.back());
        EXPECT_EQ(arena.m_nBlockSize, c.nBlock);
        EXPECT_EQ(arena.m_pBlockEnd, arena.m_pBlock->m_pBase + c.nBlock);
        EXPECT_EQ(arena.m_nNextSize, c.nNext);
        EXPECT_EQ(g_nVirtualAllocCount.load(), pages) << "the replaced block was freed";
    }
}

TEST_F(ArenaTest, SetBlockSizeOnAnEmptyArenaOnlySizesTheFirstBlock)
{
    CMyHeap2<char8_t, 5u, 0ul> arena;
    arena.SetBlockSize(524289);
    EXPECT_TRUE(arena.m_apBlocks.empty());
    ASSERT_EQ(arena.AddBlock(), 0);
    EXPECT_EQ(arena.m_nBlockSize, 589824u);
}

TEST_F(ArenaTest, ReservationOfZeroAndExactFit)
{
    CMyHeap2<char16_t, 1u, 1ul> arena;
    ASSERT_EQ(arena.AddBlock(), 0);
    char* base = arena.m_pBlock->m_pBase;
    EXPECT_EQ(arena.Reserve(0), base);
    EXPECT_EQ(arena.Reserve(512 * KiB), base);
    EXPECT_EQ(arena.m_apBlocks.size(), 1u);
    EXPECT_EQ(arena.Reserve(0), base + 512 * KiB);
    EXPECT_EQ(arena.m_apBlocks.size(), 1u);
    EXPECT_NE(arena.Reserve(1), nullptr);
    EXPECT_EQ(arena.m_apBlocks.size(), 2u);
}

// Prepare makes room for n bytes the way Reserve would on overflow, so that the coming
// reservations of n bytes all land in one block, in order, and leave what was there alone.
TEST_F(ArenaTest, PrepareMakesRoomForTheComingReservations)
{
    struct CCase { const char* name; uint64_t nUsed; int64_t nPrepare; size_t nBlocks; };
    const CCase cases[] = {
        {"fits_the_current_block", 100, 400 * KiB, 1},
        {"exactly_the_rest", 100, 512 * KiB - 100, 1},
        {"one_past_the_rest", 100, 512 * KiB - 99, 2},
        {"large_enough_to_be_faulted_in", 100, 40 * MiB, 2},
        {"nothing", 100, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CMyHeap2<char8_t, 5u, 0ul> arena;
        ASSERT_EQ(arena.AddBlock(), 0);
        char* used = static_cast<char*>(arena.Reserve(int64_t(c.nUsed)));
        std::memset(used, 0x5A, c.nUsed);
        ASSERT_TRUE(arena.Prepare(c.nPrepare));
        ASSERT_EQ(arena.m_apBlocks.size(), c.nBlocks);
        char* start = arena.m_pBlock->m_pCur;
        EXPECT_GE(arena.m_pBlockEnd - start, c.nPrepare);
        // Reservations of the prepared size follow each other without another block, and
        // the room reads as zeros (faulting it in wrote nothing).
        int64_t taken = 0;
        for (int64_t piece = std::max<int64_t>(c.nPrepare / 7, 1); taken + piece <= c.nPrepare; taken += piece) {
            char* p = static_cast<char*>(arena.Reserve(piece));
            ASSERT_EQ(p, start + taken);
            EXPECT_EQ(p[0], 0);
            EXPECT_EQ(p[piece - 1], 0);
        }
        EXPECT_EQ(arena.m_apBlocks.size(), c.nBlocks);
        EXPECT_EQ(std::count(used, used + c.nUsed, 0x5A), int64_t(c.nUsed));
    }
}

/// The pages of [p, p + n) that are present, counted by `mincore`.
int64_t PresentPages(const char* p, uint64_t n)
{
    const uint64_t page = uint64_t(sysconf(_SC_PAGESIZE));
    const uintptr_t first = reinterpret_cast<uintptr_t>(p) / page * page;
    const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + n + page - 1) / page * page;
    std::vector<unsigned char> marks((end - first) / page);
    if (mincore(reinterpret_cast<void*>(first), end - first, marks.data()) != 0)
        return -1;
    return std::count_if(marks.begin(), marks.end(), [](unsigned char m) { return (m & 1) != 0; });
}

/// Whether this kernel makes pages present on request (`MADV_POPULATE_WRITE`, Linux 5.14 on);
/// where it cannot, `ov::PopulatePages` does nothing and only the requests can be checked.
bool PagesPopulate()
{
#ifdef MADV_POPULATE_WRITE
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    void* probe = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (probe == MAP_FAILED)
        return false;
    const bool works = madvise(probe, page, MADV_POPULATE_WRITE) == 0;
    munmap(probe, page);
    return works;
#else
    return false;
#endif
}

using CByteHeap = CMyHeap2<char8_t, 5u, 0ul>;

/// n bytes reserved in plain by `Reserve` and in ahead by `ReserveAhead`: the reservation
/// ahead, or null when either has none or the two differ (in their blocks or the offset).
char* ReserveBoth(CByteHeap& plain, CByteHeap& ahead, int64_t n)
{
    char* p = static_cast<char*>(plain.Reserve(n));
    char* q = static_cast<char*>(ahead.ReserveAhead(n));
    const bool same = p && q && plain.m_apBlocks.size() == ahead.m_apBlocks.size() &&
                      p - plain.m_pBlock->m_pBase == q - ahead.m_pBlock->m_pBase;
    return same ? q : nullptr;
}

// Reservations ahead give the bytes plain ones give (the same offsets, new blocks at the
// same points, null where there is no room and no block), and the pages of an anonymous
// block up to the ahead distance past the bump pointer are asked for (and, where the kernel
// can, present) before anything is written, never past the ahead distance.
TEST_F(ArenaTest, ReservationsAheadTakeTheSameBytesWithTheirPagesPresent)
{
    const bool populates = PagesPopulate();
    const int64_t sizes[] = {24, 200, 4096, 70000, 3, 300 * 1024, 1, 200 * 1024, 9000};
    CByteHeap plain, ahead;
    ASSERT_EQ(plain.AddBlock(), 0);
    ASSERT_EQ(ahead.AddBlock(), 0);
    for (int round = 0; round < 4; ++round) {
        for (int64_t n : sizes) {
            SCOPED_TRACE(n);
            char* q = ReserveBoth(plain, ahead, n);
            ASSERT_NE(q, nullptr);
            // Every whole page of the reservation and of the room made present with it (at
            // most the ahead distance past the reservation, inside the block) is asked for,
            // in requests inside the block, and is present.
            const char* mark = ahead.m_pBlock->m_pPresent;
            ASSERT_GE(mark, q + n);
            ASSERT_LE(mark, ahead.m_pBlockEnd);
            ASSERT_LE(uint64_t(mark - (q + n)), ov::ArenaPresentAheadBytes);
            for (const auto& [from, bytes] : g_aPopulated) {
                EXPECT_GE(from, ahead.m_pBlock->m_pBase);
                EXPECT_LE(from + bytes, ahead.m_pBlockEnd);
            }
            g_aPopulated.clear();
            const uint64_t page = uint64_t(sysconf(_SC_PAGESIZE));
            const uintptr_t from = (reinterpret_cast<uintptr_t>(q) + page - 1) / page * page;
            const uintptr_t to = reinterpret_cast<uintptr_t>(mark) / page * page;
            if (populates && to > from) {
                EXPECT_EQ(PresentPages(reinterpret_cast<char*>(from), to - from), int64_t((to - from) / page));
            }
            EXPECT_EQ(q[0], 0);
            std::memset(q, 0x5A, size_t(n));
        }
    }
    // Nothing is asked for, nor made present, past the ahead distance of a large, fresh
    // block (whose pages are kept small, so that a huge page cannot bring in its neighbours
    // where transparent huge pages are always on).
    CMyHeap2<char8_t, 5u, 0ul> large;
    large.m_nNextSize = int64_t(16 * MiB);
    ASSERT_EQ(large.AddBlock(), 0);
    madvise(large.m_pBlock->m_pBase, large.m_pBlock->m_nSize, MADV_NOHUGEPAGE);
    char* q = static_cast<char*>(large.ReserveAhead(100));
    ASSERT_NE(q, nullptr);
    ASSERT_EQ(g_aPopulated.size(), 1u);
    EXPECT_EQ(g_aPopulated[0].first, q);
    EXPECT_EQ(g_aPopulated[0].second, 100 + ov::ArenaPresentAheadBytes);
    const char* beyond = q + 100 + ov::ArenaPresentAheadBytes + 64 * KiB;
    EXPECT_EQ(PresentPages(beyond, 8 * MiB), 0);
    // No pages and no disk: null, as Reserve answers, and the blocks are kept.
    g_bPagesFail = true;
    g_bDiskUnknown = true;
    const size_t blocks = large.m_apBlocks.size();
    EXPECT_EQ(large.ReserveAhead(int64_t(64 * MiB)), nullptr);
    EXPECT_EQ(large.m_apBlocks.size(), blocks);
    EXPECT_NE(large.ReserveAhead(100), nullptr);
}

// A block of a temporary file (the memory load above the threshold) is left to the writes:
// reservations ahead take the bytes plain ones take and never ask for pages, while the mark
// stays inside the block.
TEST_F(ArenaTest, ReservationsAheadInATemporaryFileBlockPopulateNothing)
{
    g_nLoad = 95;
    CByteHeap plain, ahead;
    ASSERT_EQ(plain.AddBlock(), 0);
    ASSERT_EQ(ahead.AddBlock(), 0);
    ASSERT_FALSE(ahead.m_pBlock->m_bAnonymous);
    for (int64_t n : {24, 4096, 70000, 300 * 1024, 9000, 200 * 1024}) {
        SCOPED_TRACE(n);
        char* q = ReserveBoth(plain, ahead, n);
        ASSERT_NE(q, nullptr);
        EXPECT_FALSE(ahead.m_pBlock->m_bAnonymous);
        EXPECT_GE(ahead.m_pBlock->m_pPresent, q + n);
        EXPECT_LE(ahead.m_pBlock->m_pPresent, ahead.m_pBlockEnd);
        std::memset(q, 0x5A, size_t(n));
    }
    EXPECT_TRUE(g_aPopulated.empty());
}

// The mark goes with its block: a new block (`AddBlock`), an unused one replaced by a larger
// one (`SetBlockSize`) and a freed one have none, so the first reservation ahead in them asks
// for its pages from its own start; a block rewound to its base (as the document's heaps are
// when their text is freed) keeps it, so only the pages past it are asked for again.
TEST_F(ArenaTest, TheAheadMarkGoesWithItsBlock)
{
    CMyHeap2<char8_t, 5u, 0ul> heap;
    ASSERT_EQ(heap.AddBlock(), 0);
    EXPECT_EQ(heap.m_pBlock->m_pPresent, nullptr);
    char* q = static_cast<char*>(heap.ReserveAhead(1000));
    ASSERT_NE(q, nullptr);
    ASSERT_EQ(g_aPopulated.size(), 1u);
    EXPECT_EQ(g_aPopulated.back().first, q);
    char* const mark = heap.m_pBlock->m_pPresent;
    EXPECT_EQ(mark, q + 1000 + ov::ArenaPresentAheadBytes);
    // Within the mark: nothing asked for.
    ASSERT_NE(heap.ReserveAhead(1000), nullptr);
    EXPECT_EQ(g_aPopulated.size(), 1u);
    // Rewound: the pages before the mark are still there.
    heap.m_pBlock->m_pCur = heap.m_pBlock->m_pBase;
    ASSERT_EQ(heap.ReserveAhead(int64_t(ov::ArenaPresentAheadBytes)), heap.m_pBlock->m_pBase);
    EXPECT_EQ(g_aPopulated.size(), 1u);
    ASSERT_NE(heap.ReserveAhead(4000), nullptr);
    ASSERT_EQ(g_aPopulated.size(), 2u);
    EXPECT_EQ(g_aPopulated.back().first, mark);
    // A new block.
    g_aPopulated.clear();
    ASSERT_EQ(heap.AddBlock(), 0);
    EXPECT_EQ(heap.m_pBlock->m_pPresent, nullptr);
    q = static_cast<char*>(heap.ReserveAhead(10));
    ASSERT_EQ(g_aPopulated.size(), 1u);
    EXPECT_EQ(g_aPopulated.back().first, q);
    EXPECT_EQ(q, heap.m_pBlock->m_pBase);
    // An unused block replaced by a larger one.
    CMyHeap2<char8_t, 5u, 0ul> fresh;
    ASSERT_EQ(fresh.AddBlock(), 0);
    fresh.SetBlockSize(int64_t(4 * MiB));
    EXPECT_EQ(fresh.m_pBlock->m_pPresent, nullptr);
    g_aPopulated.clear();
    q = static_cast<char*>(fresh.ReserveAhead(10));
    ASSERT_EQ(g_aPopulated.size(), 1u);
    EXPECT_EQ(g_aPopulated.back().first, q);
    // A freed block.
    fresh.m_pBlock->Free();
    EXPECT_EQ(fresh.m_pBlock->m_pPresent, nullptr);
}

TEST_F(ArenaTest, PrepareWithoutAnyRouteFailsAndKeepsTheBlocks)
{
    CMyHeap2<char16_t, 5u, 0ul> arena;
    ASSERT_EQ(arena.AddBlock(), 0);
    g_bPagesFail = true;
    g_nFreeDisk = 0;
    EXPECT_FALSE(arena.Prepare(int64_t(1 * MiB)));
    EXPECT_EQ(arena.m_apBlocks.size(), 1u);
    EXPECT_TRUE(arena.Prepare(100));
    EXPECT_NE(arena.Reserve(100), nullptr);
}

TEST_F(ArenaTest, NegativeReservationEndsTheProcess)
{
    CMyHeap2<char16_t, 5u, 0ul> arena;
    ASSERT_EQ(arena.AddBlock(), 0);
    EXPECT_DEATH(arena.Reserve(-1), testing::HasSubstr("a size or a position that cannot be right"));
}

TEST_F(ArenaTest, ArenaWithoutAnyRouteKeepsItsBlocksAndReturnsNull)
{
    CMyHeap2<char16_t, 5u, 0ul> arena;
    ASSERT_EQ(arena.AddBlock(), 0);
    g_bPagesFail = true;
    g_nFreeDisk = 0;
    EXPECT_EQ(arena.Reserve(1 * MiB), nullptr);
    EXPECT_EQ(arena.m_apBlocks.size(), 1u);
    EXPECT_NE(arena.Reserve(100), nullptr);
}

TEST_F(ArenaTest, ArenaCopiesTheHeapFolderAndCounts)
{
    int32_t arenas = g_nMyHeapCount.load();
    std::u16string longDir(300, u'd');
    ov::g_pszHeapTempDir = longDir.c_str();
    {
        CMyHeap2<char16_t, 5u, 0ul> arena;
        EXPECT_EQ(g_nMyHeapCount.load(), arenas + 1);
        EXPECT_EQ(std::u16string(arena.m_szTempDir), longDir.substr(0, 246));
        EXPECT_EQ(arena.m_nNextSize, 524288);
        EXPECT_EQ(arena.m_nLoadThreshold, 90u);
        EXPECT_EQ(arena.m_pBlock, nullptr);
    }
    ov::g_pszHeapTempDir = m_dir16.c_str();
    EXPECT_EQ(g_nMyHeapCount.load(), arenas);
}

struct CRouteCase {
    const char* name;
    uint32_t nLoad;
    bool bPagesFail;
    bool bDiskUnknown;
    uint64_t nFreeDisk;
    int nReserveError;
    int32_t nStatus;
    bool bFile;      // the block is a mapped temporary file
    bool bAnonymous; // m_bAnonymous afterwards
    int nPageCalls;
};

TEST_F(ArenaTest, RouteChoice)
{
    constexpr uint64_t Size = 4 * MiB;
    constexpr uint64_t Enough = Size + 128 * MiB + 1;
    const int32_t noMemory = ov::E_OUTOFMEMORY;
    const int32_t diskFull = ov::StatusFromErrno(ENOSPC);
    const CRouteCase cases[] = {
        {"load_at_threshold_takes_pages", 90, false, false, Enough, 0, 0, false, true, 1},
        {"load_above_threshold_takes_a_file", 91, false, false, Enough, 0, 0, true, false, 0},
        {"high_load_and_no_room_falls_back_to_pages", 91, false, false, Enough - 1, 0, 0, false, true, 1},
        {"high_load_and_unknown_disk_falls_back_to_pages", 95, false, true, Enough, 0, 0, false, true, 1},
        {"high_load_and_full_disk_falls_back_to_pages", 95, false, false, Enough, ENOSPC, 0, false, true, 1},
        {"no_pages_takes_a_file", 10, true, false, Enough, 0, 0, true, false, 1},
        {"no_pages_and_no_room_fails", 10, true, false, Enough - 1, 0, noMemory, false, false, 1},
        {"no_pages_and_unknown_disk_fails", 10, true, true, Enough, 0, ov::E_FAIL, false, false, 1},
        {"no_pages_and_full_disk_fails", 10, true, false, Enough, ENOSPC, diskFull, false, false, 1},
        {"nothing_at_all_fails_with_the_file_status", 99, true, false, Enough, ENOSPC, diskFull, false, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_nLoad = c.nLoad;
        g_bPagesFail = c.bPagesFail;
        g_nPageCalls = 0;
        g_bDiskUnknown = c.bDiskUnknown;
        g_nFreeDisk = c.nFreeDisk;
        g_nReserveError = c.nReserveError;
        int32_t views = g_nMapViewCount.load();
        int32_t pages = g_nVirtualAllocCount.load();
        CVirtualMap block;
        EXPECT_EQ(block.Create(Size, m_dir16.c_str(), 90), c.nStatus);
        EXPECT_EQ(block.m_bAnonymous, c.bAnonymous);
        EXPECT_EQ(g_nPageCalls, c.nPageCalls);
        EXPECT_EQ(g_nMapViewCount.load() - views, c.bFile ? 1 : 0);
        bool ok = c.nStatus == 0;
        EXPECT_EQ(g_nVirtualAllocCount.load() - pages, ok && !c.bFile ? 1 : 0);
        EXPECT_EQ(block.m_hFile != ov::InvalidFileHandle(), c.bFile);
        EXPECT_EQ(block.m_nSize, ok ? Size : 0);
        if (ok) {
            EXPECT_EQ(block.m_pCur, block.m_pBase);
            EXPECT_EQ(block.m_pEnd, block.m_pBase + Size);
            block.m_pBase[0] = 1;
            block.m_pEnd[-1] = 2;
        } else {
            EXPECT_EQ(block.m_pBase, nullptr);
            EXPECT_EQ(block.m_hMap, nullptr);
        }
    }
}

TEST_F(ArenaTest, FileBlockHasItsDiskSpaceReservedAndNoName)
{
    g_nLoad = 100;
    constexpr uint64_t Size = 3 * MiB;
    CVirtualMap block;
    ASSERT_EQ(block.Create(Size, m_dir16.c_str(), 0), 0);
    ASSERT_NE(block.m_hFile, ov::InvalidFileHandle());
    EXPECT_EQ(g_nReservedBytes, Size);
    struct stat st {};
    ASSERT_EQ(fstat(ov::FileDescriptor(block.m_hFile), &st), 0);
    EXPECT_EQ(static_cast<uint64_t>(st.st_size), Size);
    EXPECT_GE(static_cast<uint64_t>(st.st_blocks) * 512, Size) << "the file is sparse";
    EXPECT_EQ(st.st_nlink, 0u);
    EXPECT_EQ(CountEntries(m_dir), 0);
    for (uint64_t i = 0; i < Size; i += 4096)
        block.m_pBase[i] = static_cast<char>(i / 4096);
    EXPECT_EQ(block.m_pBase[4096 * 7], 7);
    block.Free();
    EXPECT_EQ(block.m_hFile, ov::InvalidFileHandle());
    EXPECT_EQ(block.m_nSize, 0u);
    EXPECT_EQ(block.m_pBase, nullptr);
}

// Only the last reservation of the current block gives back its tail, and only down to the
// bytes it keeps: the next reservation then starts right after them. Any other pointer, a
// reservation with another after it, one of an older block, a size that is not its own or
// a kept size out of 0..n changes nothing.
TEST_F(ArenaTest, OnlyTheLastReservationGivesBackItsTail)
{
    CByteHeap heap;
    ASSERT_EQ(heap.AddBlock(), 0);
    char* a = static_cast<char*>(heap.Reserve(100));
    ASSERT_NE(a, nullptr);
    heap.ShrinkLast(a, 100, 40);
    EXPECT_EQ(heap.m_pBlock->m_pCur, a + 40);
    EXPECT_EQ(static_cast<char*>(heap.Reserve(10)), a + 40);
    char* b = a + 40;
    char* c = static_cast<char*>(heap.Reserve(30));
    ASSERT_EQ(c, b + 10);
    struct CCase {
        const char* name;
        char* p;
        int64_t n, used;
    };
    const CCase unchanged[] = {
        {"not the last", b, 10, 2},         {"a size not its own", c, 20, 5}, {"more kept than taken", c, 30, 31},
        {"less than nothing kept", c, 30, -1}, {"no pointer", nullptr, 30, 5}, {"past the block's bump", c, 31, 5},
    };
    for (const CCase& k : unchanged) {
        SCOPED_TRACE(k.name);
        heap.ShrinkLast(k.p, k.n, k.used);
        EXPECT_EQ(heap.m_pBlock->m_pCur, c + 30);
    }
    heap.ShrinkLast(c, 30, 30);
    EXPECT_EQ(heap.m_pBlock->m_pCur, c + 30);
    heap.ShrinkLast(c, 30, 0);
    EXPECT_EQ(heap.m_pBlock->m_pCur, c);
    // A reservation in a new block: the old block's last one gives nothing back any more.
    const int64_t whole = int64_t(heap.m_nBlockSize);
    char* d = static_cast<char*>(heap.Reserve(whole));
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(heap.m_apBlocks.size(), 2u);
    char* const oldCur = heap.m_apBlocks[0]->m_pCur;
    heap.ShrinkLast(c, 30, 1);
    EXPECT_EQ(heap.m_apBlocks[0]->m_pCur, oldCur);
    EXPECT_EQ(heap.m_pBlock->m_pCur, d + whole);
    heap.ShrinkLast(d, whole, 8);
    EXPECT_EQ(heap.m_pBlock->m_pCur, d + 8);
}

TEST_F(ArenaTest, BlockThatFellBackToAFileTriesTheFileFirstNextTime)
{
    g_nLoad = 95;
    CVirtualMap block;
    ASSERT_EQ(block.Create(MiB, m_dir16.c_str(), 0), 0);
    ASSERT_FALSE(block.m_bAnonymous);
    block.Free();
    EXPECT_FALSE(block.m_bAnonymous);
    g_nLoad = 0;
    g_nPageCalls = 0;
    ASSERT_EQ(block.Create(MiB, m_dir16.c_str(), 0), 0);
    EXPECT_NE(block.m_hFile, ov::InvalidFileHandle());
    EXPECT_EQ(g_nPageCalls, 0);
    // With the disk full it still falls back to pages, whatever the load.
    block.Free();
    g_nFreeDisk = 0;
    ASSERT_EQ(block.Create(MiB, m_dir16.c_str(), 0), 0);
    EXPECT_TRUE(block.m_bAnonymous);
    EXPECT_EQ(g_nPageCalls, 1);
}

TEST_F(ArenaTest, ThresholdOfZeroKeepsTheBlocksOwn)
{
    g_nLoad = 80;
    CVirtualMap block;
    block.m_nLoadThreshold = 70;
    ASSERT_EQ(block.Create(MiB, m_dir16.c_str(), 0), 0);
    EXPECT_EQ(block.m_nLoadThreshold, 70u);
    EXPECT_FALSE(block.m_bAnonymous);
    CVirtualMap other;
    ASSERT_EQ(other.Create(MiB, m_dir16.c_str(), 85), 0);
    EXPECT_EQ(other.m_nLoadThreshold, 85u);
    EXPECT_TRUE(other.m_bAnonymous);
}

TEST_F(ArenaTest, FileForAnEmptyBlock)
{
    g_nLoad = 100;
    CVirtualMap block;
    EXPECT_EQ(block.Create(0, m_dir16.c_str(), 0), 1);
    EXPECT_NE(block.m_hFile, ov::InvalidFileHandle());
    EXPECT_EQ(block.m_pBase, nullptr);
    EXPECT_EQ(g_nReservedBytes, 0u);
}

TEST_F(ArenaTest, FreeOfAnEmptyBlockChangesNothing)
{
    CVirtualMap block;
    block.Free();
    block.Free();
    EXPECT_EQ(block.m_hFile, ov::InvalidFileHandle());
    EXPECT_TRUE(block.m_bAnonymous);
    EXPECT_EQ(block.m_nLoadThreshold, 90u);
    EXPECT_EQ(block.m_pBase, nullptr);
}

TEST_F(ArenaTest, DestroyingAnArenaFreesEveryBlockOnce)
{
    {
        CMyHeap2<char16_t, 5u, 0ul> arena;
        arena.m_nLoadThreshold = 50;
        ASSERT_EQ(arena.AddBlock(), 0);
        g_nLoad = 60; // later blocks go to files
        // Each request is larger than the rest of the block and than the doubled size.
        for (int64_t request : {1 * MiB, 3 * MiB, 7 * MiB})
            ASSERT_NE(arena.Reserve(request), nullptr);
        EXPECT_EQ(arena.m_apBlocks.size(), 4u);
        EXPECT_EQ(g_nVirtualAllocCount.load() - m_nPages, 1);
        EXPECT_EQ(g_nMapViewCount.load() - m_nViews, 3);
    }
    // TearDown checks that the counters and descriptors are back.
}

} // namespace
