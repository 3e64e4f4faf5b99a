// Tests of aligned blocks, page blocks, large buffers and the region registry.

#include "core/runtime/memory/blocks.h"

#include "core/runtime/host/core_globals.h"
#include "core/runtime/memory/region_registry.h"
#include "core/runtime/platform/no_memory.h"
#include "core/runtime/psort/team.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace {

const std::uint64_t PageBytes = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));

bool IsAligned(const void* p, std::uint64_t alignment)
{
    return reinterpret_cast<std::uintptr_t>(p) % alignment == 0;
}

#ifdef MADV_POPULATE_WRITE
// Why the page-presence checks cannot hold on this kernel, or empty: a call to make one
// page present is refused, or it makes a whole huge page present (huge pages taken on every
// fault), so the pages present are not the ones asked for.
std::string PageByPageSkipReason()
{
    const std::uint64_t huge = 2 << 20;
    auto* probe = static_cast<unsigned char*>(ov::AllocFillPages(2 * huge));
    if (!probe)
        return "no memory for the probe mapping";
    auto* aligned = reinterpret_cast<unsigned char*>((reinterpret_cast<std::uintptr_t>(probe) + huge - 1) / huge * huge);
    std::string reason;
    std::vector<unsigned char> present(huge / PageBytes);
    if (madvise(aligned, PageBytes, MADV_POPULATE_WRITE) != 0)
        reason = "the kernel refuses to make pages present";
    else if (mincore(aligned, huge, present.data()) != 0)
        reason = "the kernel does not say which pages are present";
    else {
        std::uint64_t in = 0;
        for (unsigned char page : present)
            in += page & 1;
        if (in > 1)
            reason = "one page asked for made " + std::to_string(in) + " present (huge pages on every fault)";
    }
    ov::FreePages(probe);
    return reason;
}
#endif

TEST(BlocksTest, SizesAroundTheMappingSwitch)
{
    struct CCase { const char* name; std::uint64_t n; std::uint64_t alignment; bool mapped; std::uint64_t expectAlign; };
    const CCase Cases[] = {
        {"zero_bytes", 0, 1, false, 8},
        {"small_odd_alignment", 100, 3, false, 8},
        {"just_below_1mib", ov::MappedBlockBytes - 1, 64, false, 64},
        {"exactly_1mib", ov::MappedBlockBytes, 64, true, 64},
        {"1mib_page_alignment", ov::MappedBlockBytes, PageBytes, true, PageBytes},
        {"1mib_above_page_alignment", ov::MappedBlockBytes, PageBytes * 2, false, PageBytes * 2},
        {"huge_page_sized", 4 * ov::MappedBlockBytes, 64, true, 64},
    };
    for (const auto& c : Cases) {
        SCOPED_TRACE(c.name);
        void* p = ov::AlignedAlloc(c.n, c.alignment);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(IsAligned(p, c.expectAlign));
        EXPECT_EQ(ov::posix::RegionLength(p), c.mapped ? c.n : 0);
        std::memset(p, 0x5A, c.n);
        ov::AlignedFree(p);
        EXPECT_EQ(ov::posix::RegionLength(p), 0u);
    }
    ov::AlignedFree(nullptr);
}

TEST(BlocksTest, BlocksFreedOnAnotherThread)
{
    const std::uint64_t Sizes[] = {16, ov::MappedBlockBytes - 1, ov::MappedBlockBytes, 3 * ov::MappedBlockBytes};
    std::vector<void*> blocks;
    for (int round = 0; round < 8; ++round) {
        for (std::uint64_t n : Sizes) {
            void* p = ov::AlignedAlloc(n, 64);
            static_cast<char*>(p)[n - 1] = 1;
            blocks.push_back(p);
        }
    }
    std::thread other([&] {
        for (void* p : blocks) ov::AlignedFree(p);
    });
    other.join();
    for (void* p : blocks) EXPECT_EQ(ov::posix::RegionLength(p), 0u);
}

TEST(BlocksTest, PagesAreZeroedAndFreedOnce)
{
    auto* p = static_cast<unsigned char*>(ov::AllocPages(3 * PageBytes));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(IsAligned(p, PageBytes));
    EXPECT_EQ(p[0] | p[3 * PageBytes - 1], 0);
    EXPECT_EQ(ov::posix::RegionLength(p), 3 * PageBytes);
    ov::FreePages(p);
    ov::FreePages(p);  // no record any more: nothing happens
    int onStack = 0;
    ov::FreePages(&onStack);
    ov::FreePages(nullptr);
    void* big = ov::AllocLargeBuf(64 * ov::MappedBlockBytes);
    EXPECT_EQ(ov::posix::RegionLength(big), 64 * ov::MappedBlockBytes);
    ov::FreeLargeBuf(big);
    ov::FreeLargeBuf(nullptr);
    EXPECT_EQ(ov::posix::RegionLength(big), 0u);
}

TEST(BlocksTest, FailedAllocationsRaiseOrReturnNull)
{
    const std::uint64_t Impossible = std::uint64_t(1) << 62;
    EXPECT_EQ(ov::AlignedAllocNoThrow(Impossible, 64), nullptr);
    EXPECT_EQ(ov::AllocPages(Impossible), nullptr);
    auto aligned = [&] { ov::AlignedAlloc(Impossible, 64); };
    EXPECT_FALSE(ov::CallCatchNoMemory(aligned));
    auto large = [&] { ov::AllocLargeBuf(Impossible); };
    EXPECT_FALSE(ov::CallCatchNoMemory(large));
}

// Faulting in changes no byte, inside the range or on the pages it shares with others,
// and leaves the range present; small ranges and null are left alone.
TEST(BlocksTest, PrefaultKeepsContentsAndMakesPagesPresent)
{
    const int savedThreads = g_nMaxThread;
    g_nMaxThread = 8;  // as the host sets it on a machine of several cores
    const std::uint64_t size = 40 << 20;
    auto* base = static_cast<unsigned char*>(ov::AllocPages(size));
    ASSERT_NE(base, nullptr);
    const std::uint64_t marks[] = {0, 122, 123, 4095, 4096, (20 << 20) + 5, size - 78, size - 77, size - 1};
    for (std::uint64_t at : marks)
        base[at] = static_cast<unsigned char>(at % 251 + 1);
    ov::PrefaultPages(base + 123, size - 200);
    ov::PrefaultPages(base, ov::PrefaultLeastBytes - 1);
    ov::PrefaultPages(nullptr, size);
    std::uint64_t marked = 0;
    for (std::uint64_t i = 0; i < size; ++i)
        marked += base[i] != 0;
    EXPECT_EQ(marked, std::size(marks));
    for (std::uint64_t at : marks)
        EXPECT_EQ(base[at], at % 251 + 1) << at;
#ifdef MADV_POPULATE_WRITE
    auto* fresh = static_cast<unsigned char*>(ov::AllocPages(size));
    ASSERT_NE(fresh, nullptr);
    if (ParallelSortDetail::TeamThreads() >= 2 && madvise(fresh, PageBytes, MADV_POPULATE_WRITE) == 0) {
        ov::PrefaultPages(fresh + PageBytes, size - PageBytes);
        std::vector<unsigned char> present(size / PageBytes);
        ASSERT_EQ(mincore(fresh, size, present.data()), 0);
        std::uint64_t in = 0;
        for (unsigned char p : present)
            in += p & 1;
        EXPECT_EQ(in, present.size());
    }
    ov::FreePages(fresh);
#endif
    ov::FreePages(base);
    g_nMaxThread = savedThreads;
}

// The one-thread population of a worker: no byte changes, also on the pages at its edges,
// and the pages around the range are present afterwards; null is left alone.
TEST(BlocksTest, PopulateKeepsContentsAndMakesThePagesAroundPresent)
{
    const std::uint64_t size = 64 * PageBytes;
    auto* base = static_cast<unsigned char*>(ov::AllocFillPages(size));
    ASSERT_NE(base, nullptr);
    const std::uint64_t marks[] = {0, 5 * PageBytes - 1, 5 * PageBytes + 17, 9 * PageBytes, size - 1};
    for (std::uint64_t at : marks)
        base[at] = static_cast<unsigned char>(at % 251 + 1);
    ov::PopulatePages(base + 5 * PageBytes + 17, 4 * PageBytes - 30);
    ov::PopulatePages(nullptr, size);
    std::uint64_t marked = 0;
    for (std::uint64_t i = 0; i < size; ++i)
        marked += base[i] != 0;
    EXPECT_EQ(marked, std::size(marks));
    for (std::uint64_t at : marks)
        EXPECT_EQ(base[at], at % 251 + 1) << at;
#ifdef MADV_POPULATE_WRITE
    auto* fresh = static_cast<unsigned char*>(ov::AllocFillPages(size));
    ASSERT_NE(fresh, nullptr);
    if (madvise(fresh, PageBytes, MADV_POPULATE_WRITE) == 0) {
        ov::PopulatePages(fresh + 10 * PageBytes + 1, 3 * PageBytes);  // pages 10 to 13
        std::vector<unsigned char> present(size / PageBytes);
        ASSERT_EQ(mincore(fresh, size, present.data()), 0);
        for (std::uint64_t page = 10; page <= 13; ++page)
            EXPECT_EQ(present[page] & 1, 1) << page;
    }
    ov::FreePages(fresh);
#endif
    ov::FreePages(base);
}

// The population in pieces has no size threshold: a range of a few MiB across huge-page
// boundaries keeps every byte, and all its pages are present afterwards; null and an empty
// range are left alone.
TEST(BlocksTest, PopulateInPiecesKeepsContentsAndMakesEveryPagePresent)
{
    const std::uint64_t size = (5 << 20) + 3 * PageBytes;
    auto* base = static_cast<unsigned char*>(ov::AllocFillPages(size));
    ASSERT_NE(base, nullptr);
    const std::uint64_t marks[] = {0, 1, (2 << 20) - 1, 2 << 20, (4 << 20) + 7, size - 1};
    for (std::uint64_t at : marks)
        base[at] = static_cast<unsigned char>(at % 251 + 1);
    ov::PopulatePagesInPieces(base + 1, size - 2);
    ov::PopulatePagesInPieces(nullptr, size);
    ov::PopulatePagesInPieces(base, 0);
    std::uint64_t marked = 0;
    for (std::uint64_t i = 0; i < size; ++i)
        marked += base[i] != 0;
    EXPECT_EQ(marked, std::size(marks));
    for (std::uint64_t at : marks)
        EXPECT_EQ(base[at], at % 251 + 1) << at;
#ifdef MADV_POPULATE_WRITE
    auto* fresh = static_cast<unsigned char*>(ov::AllocFillPages(size));
    ASSERT_NE(fresh, nullptr);
    if (madvise(fresh, PageBytes, MADV_POPULATE_WRITE) == 0) {
        ov::PopulatePagesInPieces(fresh + 17, size - 40);
        std::vector<unsigned char> present(size / PageBytes);
        ASSERT_EQ(mincore(fresh, size, present.data()), 0);
        std::uint64_t in = 0;
        for (unsigned char p : present)
            in += p & 1;
        EXPECT_EQ(in, present.size());
    }
    ov::FreePages(fresh);
#endif
    ov::FreePages(base);
}

// The pieces a caller runs on its own loop: one per huge page the whole pages around the
// range touch, each making present exactly its own pages of the range; none for null or an
// empty range.
TEST(BlocksTest, PagePiecesEachMakeTheirOwnPagesPresent)
{
    EXPECT_EQ(ov::PagePiecesOf(nullptr, 1 << 20).m_nCount, 0);
#ifdef MADV_POPULATE_WRITE
    const std::string skip = PageByPageSkipReason();
    const std::uint64_t huge = 2 << 20, size = 3 * huge + 5 * PageBytes;
    auto* fresh = static_cast<unsigned char*>(ov::AllocFillPages(size + huge));
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(ov::PagePiecesOf(fresh, 0).m_nCount, 0);
    // A range from one page past a huge-page boundary to a page into the fourth huge page.
    auto* aligned = reinterpret_cast<unsigned char*>((reinterpret_cast<std::uintptr_t>(fresh) + huge - 1) / huge * huge);
    unsigned char* from = aligned + PageBytes + 9;
    const std::uint64_t bytes = 3 * huge - PageBytes;
    const ov::CPagePieces pieces = ov::PagePiecesOf(from, bytes);
    ASSERT_EQ(pieces.m_nCount, 4);
    // Each byte of the range lies in the huge-page run that makes its page present; bytes
    // outside it give the nearest run.
    const struct {
        const unsigned char* at;
        std::int64_t run;
    } places[] = {{from, 0},           {aligned + huge - 1, 0}, {aligned + huge, 1},
                  {aligned + 2 * huge - 1, 1}, {aligned + 2 * huge, 2}, {aligned + 3 * huge, 3},
                  {from + bytes - 1, 3}, {aligned, 0},         {aligned + 4 * huge, 3}};
    for (const auto& place : places)
        EXPECT_EQ(pieces.IndexOf(place.at), place.run) << (place.at - aligned);
    EXPECT_EQ(ov::PagePiecesOf(nullptr, 1 << 20).IndexOf(from), -1);
    std::vector<unsigned char> present(size / PageBytes);
    const auto presentPages = [&] {
        EXPECT_EQ(mincore(aligned, size, present.data()), 0);
        std::vector<std::uint64_t> pages;
        for (std::uint64_t i = 0; i < present.size(); ++i)
            if (present[i] & 1)
                pages.push_back(i);
        return pages;
    };
    if (skip.empty() && presentPages().empty()) {
        pieces.Populate(1);
        std::vector<std::uint64_t> want;
        for (std::uint64_t i = huge / PageBytes; i < 2 * huge / PageBytes; ++i)
            want.push_back(i);
        EXPECT_EQ(presentPages(), want);
        pieces.Populate(0);
        pieces.Populate(3);
        pieces.Populate(2);
        want.clear();
        for (std::uint64_t i = 1, last = (PageBytes + 9 + bytes - 1) / PageBytes; i <= last; ++i)
            want.push_back(i);
        EXPECT_EQ(presentPages(), want);
    }
    ov::FreePages(fresh);
    if (!skip.empty())
        GTEST_SKIP() << "which pages are present is not checked: " << skip;
#endif
}

// The slices of each run, made present one at a time: each makes present exactly the
// pages of its share of the huge page that the range covers (none where the range does
// not reach), all slices together the pages of the whole run, and the slice index of a
// byte names the slice that made its page present.
TEST(BlocksTest, RunSlicesEachMakeTheirOwnPagesPresentInOrder)
{
    EXPECT_EQ(ov::PagePiecesOf(nullptr, 1 << 20).SliceIndexOf(nullptr), -1);
#ifdef MADV_POPULATE_WRITE
    const std::string skip = PageByPageSkipReason();
    const std::uint64_t huge = 2 << 20, sliceBytes = huge / ov::CPagePieces::Slices;
    ASSERT_EQ(sliceBytes % PageBytes, 0u);
    auto* fresh = static_cast<unsigned char*>(ov::AllocFillPages(4 * huge));
    ASSERT_NE(fresh, nullptr);
    auto* aligned = reinterpret_cast<unsigned char*>((reinterpret_cast<std::uintptr_t>(fresh) + huge - 1) / huge * huge);
    // From three pages into the third slice of the first huge page to a byte into the second
    // slice of the third: the first run's first two slices and the last run's last six
    // hold nothing of the range.
    unsigned char* from = aligned + 2 * sliceBytes + 3 * PageBytes + 5;
    unsigned char* to = aligned + 2 * huge + sliceBytes + 1;
    const ov::CPagePieces runs = ov::PagePiecesOf(from, std::uint64_t(to - from));
    ASSERT_EQ(runs.m_nCount, 3);
    const std::uint64_t pages = 3 * huge / PageBytes;
    std::vector<unsigned char> present(pages);
    const auto presentPages = [&] {
        EXPECT_EQ(mincore(aligned, 3 * huge, present.data()), 0);
        std::vector<std::uint64_t> in;
        for (std::uint64_t i = 0; i < pages; ++i)
            if (present[i] & 1)
                in.push_back(i);
        return in;
    };
    if (skip.empty() && presentPages().empty()) {
        const std::uint64_t firstPage = std::uint64_t(from - aligned) / PageBytes;
        const std::uint64_t endPage = (std::uint64_t(to - aligned) + PageBytes - 1) / PageBytes;
        std::vector<std::uint64_t> want;
        for (std::int64_t k = 0; k < runs.m_nCount; ++k) {
            for (int slice = 0; slice < ov::CPagePieces::Slices; ++slice) {
                SCOPED_TRACE(testing::Message() << "run " << k << " slice " << slice);
                runs.PopulateSlice(k, slice);
                const std::uint64_t start = (std::uint64_t(k) * huge + std::uint64_t(slice) * sliceBytes) / PageBytes;
                for (std::uint64_t i = std::max(start, firstPage); i < std::min(start + sliceBytes / PageBytes, endPage); ++i)
                    want.push_back(i);
                EXPECT_EQ(presentPages(), want);
                const std::int64_t index = k * ov::CPagePieces::Slices + slice;
                const unsigned char* first = aligned + start * PageBytes;
                if (first + sliceBytes > from && first < to) {
                    EXPECT_EQ(runs.SliceIndexOf(std::max(first, static_cast<const unsigned char*>(from))), index);
                    EXPECT_EQ(runs.SliceIndexOf(std::min(first + sliceBytes, static_cast<const unsigned char*>(to)) - 1), index);
                }
            }
        }
        // Bytes outside the range give the nearest slice that holds some of it.
        EXPECT_EQ(runs.SliceIndexOf(aligned), 2);
        EXPECT_EQ(runs.SliceIndexOf(aligned + 3 * huge), 2 * ov::CPagePieces::Slices + 1);
    }
    ov::FreePages(fresh);
    if (!skip.empty())
        GTEST_SKIP() << "which pages are present is not checked: " << skip;
#endif
}

TEST(RegionRegistryTest, RecordsReplaceAndForget)
{
    alignas(64) static char area[4096];
    ov::posix::RememberRegion(area, 100);
    ov::posix::RememberRegion(area, 200);
    EXPECT_EQ(ov::posix::RegionLength(area), 200u);
    EXPECT_EQ(ov::posix::ForgetRegion(area), 200u);
    EXPECT_EQ(ov::posix::ForgetRegion(area), 0u);
}

TEST(RegionRegistryTest, OnlyReadOnlyFileViewsReachTheFaultTable)
{
    alignas(64) static char ro[4096];
    alignas(64) static char rw[4096];
    ov::posix::RememberFileView(ro, sizeof ro, true);
    ov::posix::RememberFileView(rw, sizeof rw, false);
    std::uintptr_t start = 0;
    std::uint64_t length = 0;
    EXPECT_TRUE(ov::posix::FindReadOnlyFileView(ro + 4095, start, length));
    EXPECT_EQ(start, reinterpret_cast<std::uintptr_t>(ro));
    EXPECT_EQ(length, sizeof ro);
    const void* pastEnd = reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(ro) + sizeof ro);
    EXPECT_FALSE(ov::posix::FindReadOnlyFileView(pastEnd, start, length));
    EXPECT_FALSE(ov::posix::FindReadOnlyFileView(rw, start, length));
    // Replacing a read-only record by a plain region withdraws it from the table.
    ov::posix::RememberRegion(ro, sizeof ro);
    EXPECT_FALSE(ov::posix::FindReadOnlyFileView(ro, start, length));
    ov::posix::RememberFileView(ro, sizeof ro, true);
    EXPECT_EQ(ov::posix::ForgetRegion(ro), sizeof ro);
    EXPECT_FALSE(ov::posix::FindReadOnlyFileView(ro, start, length));
    ov::posix::ForgetRegion(rw);
}

TEST(RegionRegistryTest, ConcurrentViewsStayFindable)
{
    constexpr int Threads = 4;
    constexpr int PerThread = 200;
    static char areas[Threads][PerThread][64];
    std::vector<std::thread> workers;
    std::atomic<int> misses{0};
    for (int t = 0; t < Threads; ++t) {
        workers.emplace_back([t, &misses] {
            for (int round = 0; round < 3; ++round) {
                for (auto& a : areas[t]) ov::posix::RememberFileView(a, sizeof a, true);
                for (auto& a : areas[t]) {
                    std::uintptr_t start = 0;
                    std::uint64_t length = 0;
                    if (!ov::posix::FindReadOnlyFileView(a + 10, start, length) || start != reinterpret_cast<std::uintptr_t>(a)) ++misses;
                }
                for (auto& a : areas[t]) ov::posix::ForgetRegion(a);
            }
        });
    }
    for (auto& w : workers) w.join();
    EXPECT_EQ(misses.load(), 0);
}

}  // namespace
