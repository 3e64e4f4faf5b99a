// How a team's members are started: every member is offered to the pool exactly once, all
// offers are made while the call runs, and whatever the pool refuses only leaves the team
// short: every index runs once, member numbers stay in range and one member's calls never
// overlap, and the sorts keep their order, for teams of 1 to 15.
#include "core/runtime/psort/line_keys.h"
#include "core/runtime/psort/parallel_for.h"
#include "core/runtime/psort/parallel_sort_impl.h"
#include "tests/runtime/psort/team_scope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {

using namespace psort_test;

/// A pool that refuses the k-th submission when bit k % 64 of its mask is set, counts the
/// submissions made from the calling thread, from elsewhere and after the call returned,
/// and hands the others to the core's pool.
struct CSeededPool {
    static inline std::atomic<uint64_t> s_mask{0};
    static inline std::atomic<int> s_calls{0}, s_accepted{0}, s_fromCaller{0}, s_late{0};
    static inline std::atomic<bool> s_returned{false};
    static inline std::thread::id s_caller;

    static void Reset(uint64_t mask)
    {
        s_mask = mask;
        s_calls = 0;
        s_accepted = 0;
        s_fromCaller = 0;
        s_late = 0;
        s_returned = false;
        s_caller = std::this_thread::get_id();
    }
    static bool Submit(void (*fn)(void*), void* arg)
    {
        if (s_returned.load())
            s_late.fetch_add(1);
        if (std::this_thread::get_id() == s_caller)
            s_fromCaller.fetch_add(1);
        const int k = s_calls.fetch_add(1);
        if (s_mask.load() >> (k % 64) & 1)
            return false;
        if (!ov::SubmitWork(fn, arg))
            return false;
        s_accepted.fetch_add(1);
        return true;
    }
};

/// The refusal masks a seed picks from: none, every one, every other, a seeded mix.
uint64_t PickMask(std::mt19937_64& rng)
{
    switch (rng() % 4) {
    case 0: return 0;
    case 1: return ~uint64_t(0);
    case 2: return 0xAAAAAAAAAAAAAAAAull;
    default: return rng() & rng();
    }
}

// Seeded loops of every kind (plain, with members, with the caller's wait) on teams of 1 to
// 15 over pools refusing some, all or none of the members: every index is called once, the
// members' numbers stay below the team's size, one member's calls never overlap, each of
// the team's members is offered exactly once, and no offer comes after the call returned.
TEST(TeamStart, SeededLoopsOfferEveryMemberOnceAndRunEveryIndexOnce)
{
    for (uint64_t seed = 1; seed <= 400; ++seed) {
        std::mt19937_64 rng(seed);
        const int threads = 1 + int(rng() % 15);
        const int64_t count = 1 + int64_t(rng() % 400);
        const int64_t block = 1 + int64_t(rng() % 9);
        const int kind = int(rng() % 3);
        const uint64_t mask = PickMask(rng);
        const int spin = int(rng() % 3) * 200;
        SCOPED_TRACE(testing::Message() << "seed " << seed << " threads " << threads << " count " << count
                                        << " block " << block << " kind " << kind << " mask " << mask);
        CTeamScope scope(threads, &CSeededPool::Submit);
        CSeededPool::Reset(mask);
        std::vector<std::atomic<int>> calls(static_cast<size_t>(count));
        std::vector<std::atomic<int>> busy(16);
        std::atomic<int> badMember{0}, overlaps{0}, waitsElsewhere{0};
        std::atomic<uint64_t> sink{0};
        const std::thread::id caller = std::this_thread::get_id();
        const auto body = [&](int64_t i, int member) {
            const int64_t blocks = (count + block - 1) / block;
            if (member < 0 || member >= std::min<int64_t>(blocks, threads) || member >= 16) {
                badMember.fetch_add(1);
            } else if (busy[size_t(member)].exchange(1) != 0) {
                overlaps.fetch_add(1);
            }
            calls[size_t(i)].fetch_add(1);
            uint64_t x = uint64_t(i) | 1;
            for (int r = 0; r < spin; ++r)
                x = x * 6364136223846793005ull + 1442695040888963407ull;
            sink.fetch_add(x, std::memory_order_relaxed);
            if (member >= 0 && member < 16)
                busy[size_t(member)].store(0);
        };
        if (kind == 0) {
            ParallelSortDetail::ParallelFor<int64_t>(count, block, [&](int64_t i) {
                calls[size_t(i)].fetch_add(1);
            });
        } else if (kind == 1) {
            ParallelSortDetail::ParallelForThread<int64_t>(count, block, body);
        } else {
            ParallelSortDetail::ParallelForThreadWaiting<int64_t>(count, block, body, 1, [&] {
                if (std::this_thread::get_id() != caller)
                    waitsElsewhere.fetch_add(1);
            });
        }
        CSeededPool::s_returned = true;
        for (int64_t i = 0; i < count; ++i)
            ASSERT_EQ(calls[size_t(i)].load(), 1) << "index " << i;
        EXPECT_EQ(badMember.load(), 0);
        EXPECT_EQ(overlaps.load(), 0);
        EXPECT_EQ(waitsElsewhere.load(), 0);
        const int64_t blocks = (count + block - 1) / block;
        const int members = blocks >= 2 && threads >= 2 ? int(std::min<int64_t>(blocks, threads)) : 1;
        EXPECT_EQ(CSeededPool::s_calls.load(), members - 1);
        EXPECT_EQ(CSeededPool::s_late.load(), 0);
        EXPECT_LE(CSeededPool::s_fromCaller.load(), members - 1);
    }
}

// A pool that refuses the first offers: the next members are offered all the same, so a
// team still starts with every member the pool took (and every member is offered once).
TEST(TeamStart, RefusedFirstOffersAreMadeAgainWithTheNextMembers)
{
    for (int refused = 0; refused <= 14; ++refused) {
        SCOPED_TRACE(refused);
        CTeamScope scope(15, &CSeededPool::Submit);
        CSeededPool::Reset(refused == 0 ? 0 : (uint64_t(1) << refused) - 1);
        std::atomic<int> arrived{0};
        const int expected = 15 - refused;
        std::vector<std::atomic<int>> calls(15);
        ParallelSortDetail::ParallelForThread<int>(15, 1, [&](int i, int) {
            calls[size_t(i)].fetch_add(1);
            // Hold each of the first members until every member the pool took is at work.
            if (arrived.fetch_add(1) < expected)
                while (arrived.load() < expected)
                    std::this_thread::yield();
        });
        CSeededPool::s_returned = true;
        for (const auto& c : calls)
            EXPECT_EQ(c.load(), 1);
        EXPECT_EQ(CSeededPool::s_calls.load(), 14);
        EXPECT_EQ(CSeededPool::s_accepted.load(), 14 - refused);
        EXPECT_EQ(CSeededPool::s_late.load(), 0);
    }
}

// Both sort teams over pools refusing seeded members, teams of 2 to 15: the order of the
// serial sort with a tie-breaking comparator, every member offered once.
TEST(TeamStart, SeededSortTeamsKeepTheSerialOrder)
{
    for (uint64_t seed = 1; seed <= 60; ++seed) {
        std::mt19937_64 rng(seed);
        const int threads = 2 + int(rng() % 14);
        const uint64_t mask = PickMask(rng);
        const size_t n = 3000 + size_t(rng() % 60000);
        const bool merge = rng() % 2;
        SCOPED_TRACE(testing::Message() << "seed " << seed << " threads " << threads << " n " << n << " merge "
                                        << merge << " mask " << mask);
        std::vector<LINE_INT> v(n);
        for (size_t i = 0; i < n; ++i)
            v[i] = LINE_INT{int32_t(rng() % 5000), int64_t(i)};
        auto expected = v;
        std::sort(expected.begin(), expected.end(), CompareLineStableA<LINE_INT>{});
        CTeamScope scope(threads, &CSeededPool::Submit, LowLoad);
        CSeededPool::Reset(mask);
        if (merge)
            ParallelSortDetail::ParallelMergeSort(v.data(), v.size(), CompareLineStableA<LINE_INT>{},
                                                  ParallelSortDetail::SortThreshold);
        else
            ParallelSortDetail::ParallelQuickSort(v.data(), v.size(), CompareLineStableA<LINE_INT>{},
                                                  ParallelSortDetail::SortThreshold);
        CSeededPool::s_returned = true;
        ASSERT_TRUE(std::equal(v.begin(), v.end(), expected.begin(), expected.end(),
                               [](const LINE_INT& a, const LINE_INT& b) {
                                   return a.key == b.key && a.index == b.index;
                               }));
        EXPECT_EQ(CSeededPool::s_late.load(), 0);
    }
}

}  // namespace
