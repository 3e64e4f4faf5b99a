// Tests of the memory figures.

#include "core/runtime/memory/memory_status.h"

#include <gtest/gtest.h>

namespace {

TEST(MemoryStatusTest, LoadFromMeminfoText)
{
    struct CCase { const char* name; const char* text; std::uint32_t load; };
    const CCase Cases[] = {
        {"half", "MemTotal:  1000 kB\nMemFree: 10 kB\nMemAvailable:  500 kB\n", 50},
        {"rounds_down", "MemTotal: 3 kB\nMemAvailable: 1 kB\n", 66},
        {"all_available", "MemTotal: 1000 kB\nMemAvailable: 1000 kB\n", 0},
        {"more_than_total", "MemTotal: 1000 kB\nMemAvailable: 2000 kB\n", 0},
        {"none_available", "MemTotal: 1000 kB\nMemAvailable: 0 kB\n", 100},
        {"zero_total", "MemTotal: 0 kB\nMemAvailable: 0 kB\n", 0},
        {"missing_available", "MemTotal: 1000 kB\nMemFree: 10 kB\n", 0},
        {"prefix_key_ignored", "MemTotalX: 1 kB\nMemTotal: 400 kB\nMemAvailable: 100 kB", 75},
        {"empty", "", 0},
    };
    for (const auto& c : Cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ov::posix::MemoryLoadFromMeminfo(c.text), c.load);
    }
    std::uint64_t bytes = 0;
    EXPECT_TRUE(ov::posix::MeminfoBytes("MemAvailable:   2048 kB\n", "MemAvailable", bytes));
    EXPECT_EQ(bytes, 2048u * 1024);
}

TEST(MemoryStatusTest, SystemFiguresAreConsistent)
{
    std::uint64_t total = ov::GetTotalPhysicalMemory();
    EXPECT_GT(total, 0u);
    EXPECT_EQ(ov::GetTotalPageFile(), total);
    std::uint64_t available = ov::GetAvailPageFile();
    EXPECT_GT(available, 0u);
    EXPECT_LE(ov::GetMemoryLoad(), 100u);
}

std::uint32_t g_nReads = 0;
std::uint32_t g_nLoadToRead = 0;

std::uint32_t CountedRead()
{
    ++g_nReads;
    return g_nLoadToRead;
}

TEST(MemoryStatusTest, TheMachinesLoadIsReadOncePerIntervalOfTheClock)
{
    // Steps of the clock in milliseconds, the load the machine gives then, and whether it is read.
    struct CStep { std::uint64_t nowMs; std::uint32_t machine; bool read; std::uint32_t load; };
    constexpr std::uint64_t I = ov::CMemoryLoadCache::IntervalMs;
    const CStep Steps[] = {
        {0, 40, true, 40},            // the first ask reads (also at the clock's zero)
        {1, 90, false, 40},           // inside the interval the last value stands
        {I - 1, 90, false, 40},
        {I, 90, true, 90},            // a whole interval later it is read again
        {I + 5, 10, false, 90},
        {3 * I, 10, true, 10},
        {3 * I + I - 1, 100, false, 10},
        {3 * I + I, 300, true, 255},  // held to what the word keeps
    };
    ov::CMemoryLoadCache cache;
    g_nReads = 0;
    std::uint32_t reads = 0;
    for (const CStep& step : Steps) {
        SCOPED_TRACE(step.nowMs);
        g_nLoadToRead = step.machine;
        EXPECT_EQ(cache.Load(step.nowMs, CountedRead), step.load);
        reads += step.read ? 1 : 0;
        EXPECT_EQ(g_nReads, reads);
    }
}

}  // namespace
