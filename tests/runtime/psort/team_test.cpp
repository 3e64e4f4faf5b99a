// The parallel loop and the two sort teams: every index once, the same sorted
// order for any team size, pool, memory load or allocation failure.
#include "core/runtime/host/host_settings.h"
#include "core/runtime/psort/line_keys.h"
#include "core/runtime/psort/parallel_for.h"
#include "core/runtime/psort/parallel_sort_impl.h"
#include "tests/runtime/psort/team_scope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <random>
#include <vector>

namespace {

using namespace psort_test;
using ParallelSortDetail::PFN_MemoryLoad;
using ParallelSortDetail::PFN_Submit;

TEST(ParallelFor, CallsEveryIndexOnce)
{
    const uint64_t Counts[] = {0, 1, 2, 4095, 4097, 100003};
    const uint64_t Blocks[] = {0, 1, 7, 1000, 5000};
    for (int threads : {1, 2, 15}) {
        for (PFN_Submit pool : {PFN_Submit(nullptr), PFN_Submit(RefusingPool)}) {
            CTeamScope scope(threads, pool);
            for (uint64_t count : Counts) {
                for (uint64_t block : Blocks) {
                    SCOPED_TRACE(testing::Message() << threads << " threads, " << count << " by " << block);
                    std::unique_ptr<std::atomic<int>[]> calls(new std::atomic<int>[count + 1]());
                    ParallelSortDetail::ParallelFor<uint64_t>(count, block, [&](uint64_t i) { calls[i]++; });
                    int64_t wrong = 0;
                    for (uint64_t i = 0; i < count; ++i)
                        wrong += calls[i].load() != 1;
                    EXPECT_EQ(wrong, 0);
                }
            }
        }
    }
}

TEST(ParallelFor, SignedAndThirtyTwoBitIndexes)
{
    CTeamScope scope(4);
    std::atomic<int64_t> sum{0};
    ParallelSortDetail::ParallelFor<int32_t>(10000, 64, [&](int32_t i) { sum += i; });
    EXPECT_EQ(sum.load(), 10000LL * 9999 / 2);
    sum = 0;
    ParallelSortDetail::ParallelFor<int64_t>(-5, 1, [&](int64_t i) { sum += i + 1; });
    EXPECT_EQ(sum.load(), 0);
}

std::vector<LINE_INT> RandomRecords(size_t n, int distinctKeys, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<LINE_INT> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = LINE_INT{distinctKeys ? int32_t(rng() % unsigned(distinctKeys)) - distinctKeys / 2 : 7,
                        int64_t(i)};
    return v;
}

bool SameRecords(const std::vector<LINE_INT>& a, const std::vector<LINE_INT>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const LINE_INT& x, const LINE_INT& y) { return x.key == y.key && x.index == y.index; });
}

enum class ESort { Selector, Quick, Merge, QuickShortName, MergeShortName };

template <class TComp>
void RunSort(ESort kind, std::vector<LINE_INT>& v, TComp comp)
{
    using namespace ParallelSortDetail;
    switch (kind) {
    case ESort::Selector: ParallelSort(v.data(), v.data() + v.size(), comp); break;
    case ESort::Quick: ParallelQuickSort(v.data(), v.size(), comp, SortThreshold); break;
    case ESort::Merge: ParallelMergeSort(v.data(), v.size(), comp, SortThreshold); break;
    case ESort::QuickShortName: QuickSort(v.data(), v.size(), comp, SortThreshold); break;
    case ESort::MergeShortName: MergeSort(v.data(), v.size(), comp, SortThreshold); break;
    }
}

// With a tie-breaking comparator the order is fixed: every team size, pool,
// memory load and sort kind must give exactly the serial result.
void ExpectSameAsSerial(size_t n, int distinct, std::initializer_list<int> threadCounts)
{
    auto input = RandomRecords(n, distinct, unsigned(n + distinct));
    auto expected = input;
    std::sort(expected.begin(), expected.end(), CompareLineStableA<LINE_INT>{});
    for (int threads : threadCounts) {
        for (PFN_Submit pool : {PFN_Submit(nullptr), PFN_Submit(RefusingPool)}) {
            for (PFN_MemoryLoad load : {PFN_MemoryLoad(LowLoad), PFN_MemoryLoad(HighLoad)}) {
                CTeamScope scope(threads, pool, load);
                for (ESort kind : {ESort::Selector, ESort::Quick, ESort::Merge, ESort::QuickShortName,
                                   ESort::MergeShortName}) {
                    SCOPED_TRACE(testing::Message() << "n " << n << " distinct " << distinct << " threads "
                                                    << threads << " refusing " << (pool != nullptr) << " kind "
                                                    << int(kind));
                    auto v = input;
                    RunSort(kind, v, CompareLineStableA<LINE_INT>{});
                    ASSERT_TRUE(SameRecords(v, expected));
                }
            }
        }
    }
}

TEST(ParallelSort, SameOrderForOneToFifteenThreads)
{
    ExpectSameAsSerial(40000, 1000, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
}

TEST(ParallelSort, SameOrderAtTheThresholdsAndForFewKeys)
{
    for (size_t n : {size_t(0), size_t(1), size_t(2047), size_t(2048), size_t(2049), size_t(65536)})
        for (int distinct : {0, 3, 1 << 30})
            ExpectSameAsSerial(n, distinct, {2, 15});
}

TEST(ParallelSort, AllEqualKeysAndPlainComparator)
{
    for (int threads : {2, 15}) {
        CTeamScope scope(threads, nullptr, HighLoad);
        for (ESort kind : {ESort::Quick, ESort::Merge}) {
            auto v = RandomRecords(300000, 0, 1);
            RunSort(kind, v, CompareLineA<LINE_INT>{});
            std::vector<int64_t> indexes;
            for (const auto& r : v)
                indexes.push_back(r.index);
            std::sort(indexes.begin(), indexes.end());
            for (size_t i = 0; i < indexes.size(); ++i)
                ASSERT_EQ(indexes[i], int64_t(i)) << "a record was lost or doubled";
        }
    }
}

/// The multiway merge with stable pieces: the whole sort is then stable, so equal keys must
/// keep their input order exactly when every tie goes to the earlier piece and every part
/// takes each piece's records once.
struct CStablePiecesPolicy {
    static constexpr bool PrecomputeSplits = false;
    static constexpr bool MultiwayMerge = true;
    static void SerialSort(LINE_INT* first, uint64_t count, CompareLineA<LINE_INT>& comp)
    {
        std::stable_sort(first, first + count, comp);
    }
    static void ChunkSort(LINE_INT* chunk, LINE_INT*, uint64_t count, CompareLineA<LINE_INT>& comp)
    {
        SerialSort(chunk, count, comp);
    }
    static void Fallback(LINE_INT* first, uint64_t count, CompareLineA<LINE_INT>& comp, uint64_t)
    {
        SerialSort(first, count, comp);
    }
};

/// The same, every part merged through the tournament (as by a member without a buffer).
struct CStableTournamentPolicy : CStablePiecesPolicy {
    static constexpr bool TournamentOnly = true;
};

struct CMergeCase {
    size_t n;
    int distinct;  // 0: all keys equal
};

const CMergeCase MergeCases[] = {{2049, 1000}, {4096, 0},      {4097, 3},      {40000, 1000},
                                 {65537, 1},   {300001, 1 << 30}, {300001, 17}, {1000003, 100000}};

// The one multiway pass gives the records the pairwise rounds gave (a strict order), the
// same key sequence and records for a plain order, and with stable pieces the stable order
// (parts merged pairwise and through the tournament), on team sizes from 2 to 17 (pieces
// and parts of every count, odd ones included).
TEST(ParallelSort, TheMultiwayMergeEqualsThePairwiseRoundsAndIsStable)
{
    using namespace ParallelSortDetail;
    for (const CMergeCase& c : MergeCases) {
        const auto input = RandomRecords(c.n, c.distinct, unsigned(c.n * 31 + unsigned(c.distinct)));
        auto stable = input;
        std::stable_sort(stable.begin(), stable.end(), CompareLineA<LINE_INT>{});
        for (int threads : {2, 3, 4, 5, 7, 8, 15, 16, 17}) {
            SCOPED_TRACE(testing::Message() << "n " << c.n << " distinct " << c.distinct << " threads " << threads);
            CTeamScope scope(threads, nullptr, LowLoad);
            auto multiway = input, pairwise = input;
            ParallelMergeSort(multiway.data(), multiway.size(), CompareLineStableA<LINE_INT>{}, SortThreshold);
            MergeSortWith<LINE_INT, CompareLineStableA<LINE_INT>, CPairwiseMergePolicy<LINE_INT, CompareLineStableA<LINE_INT>>>(
                pairwise.data(), pairwise.size(), CompareLineStableA<LINE_INT>{}, SortThreshold);
            ASSERT_TRUE(SameRecords(multiway, stable));
            ASSERT_TRUE(SameRecords(pairwise, stable));
            // The plain order: sorted keys and the same records (ties in any order).
            multiway = input;
            ParallelMergeSort(multiway.data(), multiway.size(), CompareLineA<LINE_INT>{}, SortThreshold);
            ASSERT_TRUE(std::is_sorted(multiway.begin(), multiway.end(), CompareLineA<LINE_INT>{}));
            std::sort(multiway.begin(), multiway.end(), CompareLineStableA<LINE_INT>{});
            ASSERT_TRUE(SameRecords(multiway, stable));
            // Stable pieces: the whole sort keeps the input order of equal keys, merged
            // pairwise inside each part or through the tournament.
            multiway = input;
            MergeSortWith<LINE_INT, CompareLineA<LINE_INT>, CStablePiecesPolicy>(
                multiway.data(), multiway.size(), CompareLineA<LINE_INT>{}, SortThreshold);
            ASSERT_TRUE(SameRecords(multiway, stable));
            multiway = input;
            MergeSortWith<LINE_INT, CompareLineA<LINE_INT>, CStableTournamentPolicy>(
                multiway.data(), multiway.size(), CompareLineA<LINE_INT>{}, SortThreshold);
            ASSERT_TRUE(SameRecords(multiway, stable));
        }
    }
}

TEST(ParallelSort, FallbacksWhenAllocationsFail)
{
    auto input = RandomRecords(50000, 100, 3);
    auto expected = input;
    std::sort(expected.begin(), expected.end(), CompareLineStableD<LINE_INT>{});
    CTeamScope scope(8);
    CRefuseAllocations refuse;
    for (ESort kind : {ESort::Selector, ESort::Quick, ESort::Merge}) {
        auto v = input;
        RunSort(kind, v, CompareLineStableD<LINE_INT>{});
        EXPECT_TRUE(SameRecords(v, expected)) << int(kind);
    }
    std::atomic<int> calls{0};
    ParallelSortDetail::ParallelFor<int>(100000, 10, [&](int) { calls++; });
    EXPECT_EQ(calls.load(), 100000);
}

// Memory running out part-way through the multiway merge: the allocations are counted
// (the scratch buffer, the members' buffer table, the cut samples, then one buffer per
// member at its first part of two shares or more) and every one after the allowed count
// is refused. Each road (fallback, no buffer table, no samples so one part merged through
// the tournament, no member buffer, some members with a buffer and some without) gives
// the stable order with every record kept.
TEST(ParallelSort, TheMultiwayMergeKeepsEveryRecordWhenMemoryRunsOutPartWay)
{
    using namespace ParallelSortDetail;
    const auto input = RandomRecords(200003, 1000, 11);
    auto stable = input;
    std::stable_sort(stable.begin(), stable.end(), CompareLineA<LINE_INT>{});
    for (int threads : {2, 3, 8, 15}) {
        for (int64_t allowed : {0, 1, 2, 3, 4, 5, 6, 1000}) {
            SCOPED_TRACE(testing::Message() << "threads " << threads << " allowed " << allowed);
            CTeamScope scope(threads, nullptr, LowLoad);
            auto v = input;
            const int64_t previous = SetRefuseAllocationsAfterForTest(allowed);
            MergeSortWith<LINE_INT, CompareLineA<LINE_INT>, CStablePiecesPolicy>(v.data(), v.size(),
                                                                                CompareLineA<LINE_INT>{},
                                                                                SortThreshold);
            SetRefuseAllocationsAfterForTest(previous);
            ASSERT_TRUE(SameRecords(v, stable));
            v = input;
            SetRefuseAllocationsAfterForTest(allowed);
            ParallelMergeSort(v.data(), v.size(), CompareLineStableA<LINE_INT>{}, SortThreshold);
            SetRefuseAllocationsAfterForTest(previous);
            ASSERT_TRUE(SameRecords(v, stable));
        }
    }
}

TEST(ParallelSort, StartsTeamsOnlyFrom2048Records)
{
    for (size_t n : {size_t(2047), size_t(2048), size_t(4097)}) {
        CTeamScope scope(4, CountingPool, LowLoad);
        g_nSubmissions = 0;
        auto v = RandomRecords(n, 1000, 5);
        RunSort(ESort::Selector, v, CompareLineStableA<LINE_INT>{});
        // 2,048 records enter the team selector but sort as one serial piece.
        EXPECT_EQ(g_nSubmissions.load() > 0, n > 2048) << n;
    }
}

// The shared selector decides by the hardware threads (here the test's team size) alone: the
// host's thread setting at 1 leaves it parallel; only its caller's `parallel` false keeps it
// on the calling thread.
TEST(ParallelSort, TheSelectorIgnoresTheHostThreadSettingAndFollowsItsCaller)
{
    struct CCase {
        const char* name;
        int hostSetting;
        bool parallel;
        bool teams;
    };
    const CCase cases[] = {
        {"no setting", 0, true, true},
        {"host setting 1", 1, true, true},
        {"the caller asks for serial", 0, false, false},
        {"host setting 1 and serial asked", 1, false, false},
    };
    auto input = RandomRecords(20000, 1000, 9);
    auto expected = input;
    std::sort(expected.begin(), expected.end(), CompareLineStableA<LINE_INT>{});
    for (const CCase& k : cases) {
        SCOPED_TRACE(k.name);
        CTeamScope scope(4, CountingPool, LowLoad);
        const int saved = g_HostSettings.m_nMaxThreads;
        g_HostSettings.m_nMaxThreads = k.hostSetting;
        g_nSubmissions = 0;
        auto v = input;
        if (k.parallel)
            ParallelSortDetail::ParallelSort(v.data(), v.data() + v.size(), CompareLineStableA<LINE_INT>{});
        else
            ParallelSortDetail::ParallelSort(v.data(), v.data() + v.size(), CompareLineStableA<LINE_INT>{}, false);
        g_HostSettings.m_nMaxThreads = saved;
        EXPECT_TRUE(SameRecords(v, expected));
        EXPECT_EQ(g_nSubmissions.load() > 0, k.teams);
    }
}

// A merge scratch buffer of 1 MiB or more is freed on the pool (one extra
// submission), a smaller one at once.
TEST(ParallelSort, LargeScratchIsFreedOnThePool)
{
    static std::atomic<int> frees;
    frees = 0;
    PFN_Submit spy = [](void (*fn)(void*), void* arg) {
        if (fn == &ParallelSortDetail::FreeAligned<LINE_INT>)
            frees++;
        return ov::SubmitWork(fn, arg);
    };
    CTeamScope scope(2, spy, LowLoad);
    auto big = RandomRecords(65536, 1000, 1);  // 1,048,576 bytes
    RunSort(ESort::Merge, big, CompareLineA<LINE_INT>{});
    EXPECT_EQ(frees.load(), 1);
    auto small = RandomRecords(65535, 1000, 1);  // 1,048,560 bytes
    RunSort(ESort::Merge, small, CompareLineA<LINE_INT>{});
    EXPECT_EQ(frees.load(), 1);
}

}  // namespace
