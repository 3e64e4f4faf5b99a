// The sorts of replacement records and ranges into document order: every entry (the
// chooser on one and on several threads, the quick and the merge sort) over a table of
// sizes around the parallel threshold and of orders (sorted, reversed, all equal, one line,
// dropped records at line -1, columns out of order, random), against the standard sort; and
// the thread test reading the host's thread setting.

#include "core/document/replace/replace_sorts.h"

#include "core/runtime/host/core_globals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

enum class EOrder { Sorted, Reversed, AllEqual, OneLine, Dropped, ColumnsBackward, Random };
enum class EEntry { OneThread, Threads, Quick, Merge };

struct CSortCase {
    const char* name;
    EOrder order;
    size_t n;
};

const CSortCase SortCases[] = {
    {"empty", EOrder::Random, 0},
    {"one", EOrder::Random, 1},
    {"two_reversed", EOrder::Reversed, 2},
    {"below_threshold", EOrder::Random, 2047},
    {"at_threshold", EOrder::Random, 2048},
    {"above_threshold", EOrder::Random, 2049},
    {"sorted", EOrder::Sorted, 50000},
    {"reversed", EOrder::Reversed, 50000},
    {"all_equal", EOrder::AllEqual, 50000},
    {"one_line", EOrder::OneLine, 50000},
    {"dropped_records", EOrder::Dropped, 50000},
    {"columns_backward", EOrder::ColumnsBackward, 50000},
    {"random", EOrder::Random, 200000},
    {"large_sorted", EOrder::Sorted, 70000},
    {"large_reversed", EOrder::Reversed, 70000},
    {"large_all_equal", EOrder::AllEqual, 70000},
    {"large_one_line", EOrder::OneLine, 70000},
    {"large_dropped_records", EOrder::Dropped, 70000},
    {"large_columns_backward", EOrder::ColumnsBackward, 70000},
};

/// The line and column of element i of n in the order asked.
std::pair<int64_t, int32_t> KeyOf(EOrder order, size_t i, size_t n, std::mt19937_64& rng)
{
    switch (order) {
    case EOrder::Sorted: return {int64_t(i / 3), int32_t(i % 3)};
    case EOrder::Reversed: return {int64_t((n - i) / 3), int32_t((n - i) % 3)};
    case EOrder::AllEqual: return {7, 4};
    case EOrder::OneLine: return {3, int32_t(rng() % 100000)};
    case EOrder::Dropped: return {rng() % 4 == 0 ? -1 : int64_t(rng() % 1000), int32_t(rng() % 50)};
    case EOrder::ColumnsBackward: return {int64_t(i / 100), int32_t(1000 - i % 100)};
    case EOrder::Random: return {int64_t(rng() % (n + 1)), int32_t(rng() % 64) - 8};
    }
    return {0, 0};
}

/// Runs the entry with the host's thread setting as the entry asks.
template <class T>
void RunEntry(EEntry entry, std::vector<T>& v)
{
    T* const first = v.data();
    T* const last = v.data() + v.size();
    const int saved = g_nMaxThread;
    g_nMaxThread = entry == EEntry::OneThread ? 1 : std::max(2, int(std::thread::hardware_concurrency()));
    if constexpr (std::is_same_v<T, CReplaceInfo>) {
        switch (entry) {
        case EEntry::OneThread:
        case EEntry::Threads: SortReplaceInfos(first, last); break;
        case EEntry::Quick: ParallelQuickSortReplaceInfos(first, last); break;
        case EEntry::Merge: ParallelMergeSortReplaceInfos(first, last); break;
        }
    } else {
        switch (entry) {
        case EEntry::OneThread:
        case EEntry::Threads: SortRanges(first, last); break;
        case EEntry::Quick: ParallelQuickSortRanges(first, last); break;
        case EEntry::Merge: ParallelMergeSortRanges(first, last); break;
        }
    }
    g_nMaxThread = saved;
}

using CParam = std::tuple<size_t, EEntry>;

class ReplaceSorts : public ::testing::TestWithParam<CParam> {};

// The records come out in document order, every record (its text pointer and end with it)
// exactly once: the key sequence of the standard sort, and the same records.
TEST_P(ReplaceSorts, RecordsAndRangesEqualTheStandardSort)
{
    const CSortCase& c = SortCases[std::get<0>(GetParam())];
    const EEntry entry = std::get<1>(GetParam());
    std::mt19937_64 rng(119 + c.n);
    std::vector<CReplaceInfo> infos(c.n);
    std::vector<CRange> ranges(c.n);
    static const char16_t texts[4][2] = {u"a", u"b", u"c", u"d"};
    for (size_t i = 0; i < c.n; ++i) {
        const auto [y, x] = KeyOf(c.order, i, c.n, rng);
        infos[i] = CReplaceInfo{texts[i % 4], CPointU{x, y}, CPointU{x + int32_t(i % 5), y}, int32_t(i)};
        ranges[i] = CRange{y, x, x + int32_t(i % 7)};
    }
    std::vector<CReplaceInfo> wantInfos = infos;
    std::vector<CRange> wantRanges = ranges;
    std::sort(wantInfos.begin(), wantInfos.end(), CompareReplaceInfo);
    std::sort(wantRanges.begin(), wantRanges.end(), CompareRangeA);
    RunEntry(entry, infos);
    RunEntry(entry, ranges);
    ASSERT_TRUE(std::is_sorted(infos.begin(), infos.end(), CompareReplaceInfo));
    ASSERT_TRUE(std::is_sorted(ranges.begin(), ranges.end(), CompareRangeA));
    // Not stable: equal keys may come in another order; compare with ties broken by the
    // record's own index (m_nLength) and end.
    const auto byAll = [](const CReplaceInfo& a, const CReplaceInfo& b) {
        return std::tie(a.m_ptStart.y, a.m_ptStart.x, a.m_nLength) < std::tie(b.m_ptStart.y, b.m_ptStart.x, b.m_nLength);
    };
    std::sort(infos.begin(), infos.end(), byAll);
    std::sort(wantInfos.begin(), wantInfos.end(), byAll);
    for (size_t i = 0; i < c.n; ++i) {
        ASSERT_EQ(infos[i].m_nLength, wantInfos[i].m_nLength) << i;
        ASSERT_EQ(infos[i].m_pText, wantInfos[i].m_pText) << i;
        ASSERT_EQ(infos[i].m_ptEnd.x, wantInfos[i].m_ptEnd.x) << i;
    }
    const auto rangeAll = [](const CRange& a, const CRange& b) {
        return std::tie(a.y, a.xStart, a.xEnd) < std::tie(b.y, b.xStart, b.xEnd);
    };
    std::sort(ranges.begin(), ranges.end(), rangeAll);
    std::sort(wantRanges.begin(), wantRanges.end(), rangeAll);
    for (size_t i = 0; i < c.n; ++i) {
        ASSERT_EQ(ranges[i].y, wantRanges[i].y) << i;
        ASSERT_EQ(ranges[i].xStart, wantRanges[i].xStart) << i;
        ASSERT_EQ(ranges[i].xEnd, wantRanges[i].xEnd) << i;
    }
}

std::string ParamName(const ::testing::TestParamInfo<CParam>& info)
{
    static const char* const entries[] = {"one_thread", "threads", "quick", "merge"};
    return std::string(SortCases[std::get<0>(info.param)].name) + "_" + entries[int(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(Cases, ReplaceSorts,
                         ::testing::Combine(::testing::Range(size_t(0), std::size(SortCases)),
                                            ::testing::Values(EEntry::OneThread, EEntry::Threads, EEntry::Quick,
                                                              EEntry::Merge)),
                         ParamName);

TEST(ReplaceSortThreads, TheHostsThreadSettingDecides)
{
    const bool several = std::thread::hardware_concurrency() > 1;
    struct CCase {
        int setting;
        bool parallel;
    };
    const CCase cases[] = {{1, false}, {2, true}, {15, true}, {0, several}, {-1, several}};
    const int saved = g_nMaxThread;
    for (const CCase& c : cases) {
        g_nMaxThread = c.setting;
        EXPECT_EQ(ReplaceSortsInParallel(), c.parallel) << c.setting;
    }
    g_nMaxThread = saved;
}

}  // namespace
