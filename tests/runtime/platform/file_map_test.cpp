// Tests of file mappings and the map-fault guard.

#include "core/runtime/platform/file_map.h"

#include "core/runtime/platform/map_fault_guard.h"
#include "core/runtime/platform/no_memory.h"
#include "core/runtime/platform/sanitizer_build.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#if OV_ASAN
// AddressSanitizer would take SIGBUS for its own report; leave the signal to the guard.
extern "C" const char* __asan_default_options()
{
    return "handle_sigbus=0";
}
#endif

namespace {

constexpr std::uint64_t MiB = 0x100000;

// A SIGBUS the guard does not answer goes to the previous action: the default ends the
// process with the signal; under ThreadSanitizer its own handler reports it and exits 66.
bool DiedOfBusFault(int status)
{
#if OV_TSAN
    return testing::ExitedWithCode(66)(status);
#else
    return testing::KilledBySignal(SIGBUS)(status);
#endif
}

// An unlinked temporary file of a given size whose byte i is 'a' + i % 26.
class FileMapTest : public testing::Test {
protected:
    void SetUp() override
    {
        // In the run's temporary folder (TMPDIR), unlinked at once.
        const std::u16string folder = std::filesystem::temp_directory_path().u16string();
        ASSERT_EQ(ov::CreateTempFile(folder.c_str(), m_file, true), ov::S_OK);
    }
    void TearDown() override { ov::CloseFile(m_file); }

    void Fill(std::uint64_t size)
    {
        std::string data(size, '\0');
        for (std::uint64_t i = 0; i < size; ++i) data[i] = static_cast<char>('a' + i % 26);
        ASSERT_TRUE(ov::SeekFile(m_file, 0));
        ASSERT_TRUE(ov::WriteFileAll(m_file, data.data(), size));
    }
    std::uint64_t Size()
    {
        std::uint64_t size = 0;
        ov::GetFileSize(m_file, size);
        return size;
    }
    void Truncate(std::uint64_t size) { ASSERT_EQ(ftruncate(ov::FileDescriptor(m_file), static_cast<off_t>(size)), 0); }

    ov::FileHandle m_file = ov::InvalidFileHandle();
};

char ReadByte(const char* p)
{
    return *static_cast<const volatile char*>(p);
}

TEST_F(FileMapTest, ReadWriteMappingExtendsButNeverShortens)
{
    Fill(100);
    void* map = nullptr;
    ASSERT_EQ(ov::CreateFileMapRW(m_file, 50, map), ov::S_OK);
    EXPECT_EQ(Size(), 100u);
    ov::CloseMap(map);
    ASSERT_EQ(ov::CreateFileMapRW(m_file, 3 * 4096, map), ov::S_OK);
    EXPECT_EQ(Size(), 3u * 4096);
    void* view = nullptr;
    ASSERT_EQ(ov::MapViewRW(map, view), ov::S_OK);
    ov::CloseMap(map);  // views outlive the object
    static_cast<char*>(view)[5000] = 'Z';
    EXPECT_EQ(ov::UnmapView(view), ov::S_OK);
    char c = 0;
    std::uint32_t read = 0;
    ASSERT_TRUE(ov::ReadFileAtPos(m_file, 5000, &c, 1, read));
    EXPECT_EQ(c, 'Z');
}

TEST_F(FileMapTest, ViewProtectionFollowsTheObject)
{
    Fill(8192);
    void* rw = nullptr;
    ASSERT_EQ(ov::CreateFileMapRW(m_file, 8192, rw), ov::S_OK);
    // The read-only name maps read and write on a writable object.
    auto* p = static_cast<char*>(ov::MapViewRangeRO(rw, 4096, 0));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0], 'a' + 4096 % 26);
    p[0] = '!';
    EXPECT_EQ(ov::UnmapView(p), ov::S_OK);
    ov::CloseMap(rw);
    void* ro = ov::CreateFileMapRO(m_file, 0);
    ASSERT_NE(ro, nullptr);
    auto* q = static_cast<const char*>(ov::MapViewRangeRO(ro, 0, 0));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q[4096], '!');
    EXPECT_EQ(q[8191], 'a' + 8191 % 26);
    EXPECT_EQ(ov::TryUnmapView(const_cast<char*>(q)), ov::S_OK);
    void* failed = reinterpret_cast<void*>(1);
    EXPECT_NE(ov::MapViewRangeRW(ro, 3, 10, failed), ov::S_OK);  // offset not page-aligned
    EXPECT_EQ(failed, nullptr);
    ov::CloseMap(ro);
}

// Resident kilobytes of the mapping that starts at view (its "Rss:" line in smaps), -1
// when it is not found.
long ResidentKiB(const void* view)
{
    char start[32];
    std::snprintf(start, sizeof start, "%lx-", reinterpret_cast<unsigned long>(view));
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        if (line.find('-') != std::string::npos && line.find(' ') > line.find('-') && std::isxdigit(line[0]))
            inside = line.rfind(start, 0) == 0;
        else if (inside && line.rfind("Rss:", 0) == 0)
            return std::strtol(line.c_str() + 4, nullptr, 10);
    }
    return -1;
}

// Released pages leave the process's resident memory and every byte still reads as the
// file's. (The system may drop more than the whole pages inside the range: a file page
// mapped as part of a huge page goes with it.)
TEST_F(FileMapTest, ReleasedPagesLeaveResidentMemoryAndReadAgain)
{
    const std::uint64_t size = 8 * MiB;
    Fill(size);
    void* map = ov::CreateFileMapRO(m_file, 0);
    ASSERT_NE(map, nullptr);
    const auto* view = static_cast<const char*>(ov::MapViewRangeRO(map, 0, 0));
    ov::CloseMap(map);
    ASSERT_NE(view, nullptr);
    for (std::uint64_t i = 0; i < size; i += 512) ASSERT_EQ(ReadByte(view + i), static_cast<char>('a' + i % 26));
    const long page = sysconf(_SC_PAGESIZE);
    ASSERT_EQ(ResidentKiB(view), static_cast<long>(size / 1024));

    ov::ReleaseViewPages(view + MiB + 1, 6 * MiB - 2);
    const long left = ResidentKiB(view);
    EXPECT_GE(left, 0);
    EXPECT_LE(left, static_cast<long>((2 * MiB + 2 * std::uint64_t(page)) / 1024));
    ov::ReleaseViewPages(view + 100, 10);  // inside one page
    ov::ReleaseViewPages(nullptr, 4096);

    for (std::uint64_t i = 0; i < size; ++i)
        if (view[i] != static_cast<char>('a' + i % 26)) FAIL() << "byte " << i << " changed";
    EXPECT_EQ(ov::UnmapView(const_cast<char*>(view)), ov::S_OK);
}

TEST_F(FileMapTest, UnmapOfUnknownAddressIsInvalidArgument)
{
    Fill(8192);
    void* ro = ov::CreateFileMapRO(m_file, 0);
    auto* p = static_cast<char*>(ov::MapViewRangeRO(ro, 0, 0));
    errno = 0;
    EXPECT_EQ(ov::UnmapView(p + 4096), ov::E_INVALIDARG);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(ov::UnmapView(p), ov::S_OK);
    EXPECT_EQ(ov::UnmapView(p), ov::E_INVALIDARG);
    ov::CloseMap(ro);
}

TEST(MapFaultGuardTest, NormalReturnKeepsGuardAndScope)
{
    bool innerFailed = false;
    bool outerScopeKept = false;
    auto outer = [&] {
        ov::CNoMemoryJump* scope = ov::GetNoMemoryScope();
        auto guarded = [&] {
            auto faulting = [&] {
                auto deeper = [] { ov::RaiseMapFault(); };
                ov::CallCatchNoMemory(deeper);  // a scope the fault jumps over
            };
            innerFailed = !ov::GuardedMapAccess(faulting);
            outerScopeKept = ov::GetNoMemoryScope() == scope;
        };
        // The outer guard still catches after the inner one ended with a fault.
        EXPECT_TRUE(ov::GuardedMapAccess(guarded));
        auto again = [] { ov::RaiseMapFault(); };
        EXPECT_FALSE(ov::GuardedMapAccess(again));
    };
    EXPECT_TRUE(ov::CallCatchNoMemory(outer));
    EXPECT_TRUE(innerFailed);
    EXPECT_TRUE(outerScopeKept);
    EXPECT_EQ(ov::GetNoMemoryScope(), nullptr);
}

TEST(MapFaultGuardTest, ExceptionsLeaveNoStaleGuard)
{
    auto raising = [] { ov::RaiseNoMemory(); };
    auto guarded = [&] { ov::GuardedMapAccess(raising); };
    EXPECT_FALSE(ov::CallCatchNoMemory(guarded));
    // With a stale guard this would jump into a dead frame instead of dying.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ov::RaiseMapFault(), DiedOfBusFault, testing::_);
}

TEST_F(FileMapTest, TruncatedFileUnderReadOnlyView)
{
    const std::uint64_t Size = 3 * MiB;
    Fill(Size);
    void* map = ov::CreateFileMapRO(m_file, 0);
    auto* p = static_cast<const char*>(ov::MapViewRangeRO(map, 0, 0));
    ASSERT_NE(p, nullptr);
    const std::uint64_t Kept = MiB / 2;
    Truncate(Kept);
    char got = 0;
    auto lost = [&] { got = ReadByte(p + MiB + 10); };
    EXPECT_FALSE(ov::GuardedMapAccess(lost));
    auto kept = [&] { got = ReadByte(p + 100); };
    EXPECT_TRUE(ov::GuardedMapAccess(kept));
    EXPECT_EQ(got, 'a' + 100 % 26);

    // Unguarded: zeros, one count per 1 MiB window touched, and the data still in the file
    // before the fault stays readable. Windows are aligned in the address space, not in the
    // view, so the expected counts follow the view's address.
    auto windowOf = [p](std::uint64_t at) { return (reinterpret_cast<std::uintptr_t>(p) + at) / MiB; };
    std::uint64_t before = ov::posix::MapFaultsZeroed();
    EXPECT_EQ(ReadByte(p + Kept + 5000), 0);
    EXPECT_EQ(ReadByte(p + MiB - 1), 0);
    EXPECT_EQ(ov::posix::MapFaultsZeroed(), before + 1 + windowOf(MiB - 1) - windowOf(Kept + 5000));
    EXPECT_EQ(ReadByte(p + Kept - 1), static_cast<char>('a' + (Kept - 1) % 26));
    for (std::uint64_t at = MiB; at < Size; at += 4096) EXPECT_EQ(ReadByte(p + at), 0);
    EXPECT_EQ(ov::posix::MapFaultsZeroed(), before + 1 + windowOf(Size - 1) - windowOf(Kept + 5000));
    EXPECT_EQ(ov::UnmapView(const_cast<char*>(p)), ov::S_OK);
    ov::CloseMap(map);
}

// Faults outside a guard count each 1 MiB window once, in whatever order they land. Windows
// are aligned in the address space, so the offsets are taken from the first window boundary
// inside the view. Every case maps a fresh view over an empty file; a view mapped where an
// earlier one was starts with no window counted.
TEST_F(FileMapTest, ZeroFilledWindowsCountOnce)
{
    struct CCase { const char* name; std::vector<std::uint64_t> reads; std::uint64_t nWindows; };
    const CCase cases[] = {
        {"same_page_twice", {0x80000, 0x80000}, 1},
        {"lower_then_higher", {0x10000, 0xF0000}, 1},
        {"higher_then_lower", {0xF0000, 0x10000}, 1},
        {"descending_in_one_window", {0xFF000, 0xC0000, 0x80000, 0x1000, 0}, 1},
        {"descending_across_windows", {MiB + 0x80000, MiB + 0x1000, 0x80000, 0x1000}, 2},
        {"alternating_windows", {MiB + 0xF0000, 0xF0000, MiB, 0}, 2},
    };
    auto install = [] {};  // the handler comes with the first guarded access
    ASSERT_TRUE(ov::GuardedMapAccess(install));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        void* map = ov::CreateFileMapRO(m_file, 3 * MiB);
        ASSERT_NE(map, nullptr);
        auto* p = static_cast<const char*>(ov::MapViewRangeRO(map, 0, 0));
        ASSERT_NE(p, nullptr);
        const char* window = reinterpret_cast<const char*>((reinterpret_cast<std::uintptr_t>(p) + MiB - 1) & ~(MiB - 1));
        std::uint64_t before = ov::posix::MapFaultsZeroed();
        for (std::uint64_t at : c.reads) EXPECT_EQ(ReadByte(window + at), 0);
        EXPECT_EQ(ov::posix::MapFaultsZeroed() - before, c.nWindows);
        EXPECT_EQ(ov::UnmapView(const_cast<char*>(p)), ov::S_OK);
        ov::CloseMap(map);
    }
}

TEST_F(FileMapTest, ViewLongerThanTheFileFailsGuardedReadsBeyondTheEnd)
{
    Fill(4096);
    void* map = ov::CreateFileMapRO(m_file, 4 * 4096);
    auto* p = static_cast<const char*>(ov::MapViewRangeRO(map, 0, 0));
    ASSERT_NE(p, nullptr);
    auto beyond = [&] { ReadByte(p + 2 * 4096); };
    EXPECT_FALSE(ov::GuardedMapAccess(beyond));
    ov::UnmapView(const_cast<char*>(p));
    ov::CloseMap(map);
}

TEST_F(FileMapTest, GuardsArePerThread)
{
    Fill(MiB);
    void* map = ov::CreateFileMapRO(m_file, 0);
    auto* p = static_cast<const char*>(ov::MapViewRangeRO(map, 0, 0));
    Truncate(0);
    bool results[4] = {true, true, true, true};
    std::thread workers[4];
    for (int i = 0; i < 4; ++i) {
        workers[i] = std::thread([&, i] {
            auto read = [&] { ReadByte(p + i * 4096 * 16); };
            results[i] = ov::GuardedMapAccess(read);
        });
    }
    for (auto& w : workers) w.join();
    for (bool r : results) EXPECT_FALSE(r);
    ov::UnmapView(const_cast<char*>(p));
    ov::CloseMap(map);
}

TEST_F(FileMapTest, FaultInWritableViewOutsideGuardIsNotHidden)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Fill(2 * 4096);
    auto run = [&] {
        auto install = [] {};
        ov::GuardedMapAccess(install);
        void* map = nullptr;
        ov::CreateFileMapRW(m_file, 2 * 4096, map);
        void* view = nullptr;
        ov::MapViewRW(map, view);
        Truncate(0);
        ReadByte(static_cast<char*>(view) + 4096);
    };
    EXPECT_EXIT(run(), DiedOfBusFault, testing::_);
}

}  // namespace
