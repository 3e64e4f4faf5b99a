// The loop variants: ParallelForThread tells each call its member number and
// ParallelForStatic hands out whole blocks of a range. Both visit every index
// exactly once and give the serial loop's result for any team size or pool.
#include "core/runtime/platform/no_memory.h"
#include "core/runtime/psort/parallel_for.h"
#include "tests/runtime/psort/team_scope.h"
#include "tests/support/latch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace psort_test;
using ParallelSortDetail::PFN_Submit;

struct LOOP_CASE {
    int64_t count;
    int64_t block;
};

const LOOP_CASE LoopCases[] = {{0, 1}, {1, 1}, {2, 1}, {5, 0}, {4097, 7}, {100003, 1000}, {100003, 200000}};

// Every index once; each member number is below the team size and one member's
// calls never overlap, so per-member sums kept without atomics add up.
TEST(ParallelForThread, EveryIndexOnceWithValidMembers)
{
    for (int threads : {1, 2, 15}) {
        for (PFN_Submit pool : {PFN_Submit(nullptr), PFN_Submit(RefusingPool)}) {
            CTeamScope scope(threads, pool);
            for (const LOOP_CASE& c : LoopCases) {
                SCOPED_TRACE(testing::Message() << threads << " threads, " << c.count << " by " << c.block);
                std::unique_ptr<std::atomic<int>[]> calls(new std::atomic<int>[c.count + 1]());
                std::vector<int64_t> sums(threads, 0);
                std::atomic<int> badMember{0};
                ParallelSortDetail::ParallelForThread<int64_t>(c.count, c.block, [&](int64_t i, int member) {
                    if (member < 0 || member >= threads) {
                        badMember++;
                        return;
                    }
                    calls[i]++;
                    sums[member] += i + 1;
                });
                EXPECT_EQ(badMember.load(), 0);
                int64_t wrong = 0;
                for (int64_t i = 0; i < c.count; ++i)
                    wrong += calls[i].load() != 1;
                EXPECT_EQ(wrong, 0);
                int64_t total = 0;
                for (int64_t s : sums)
                    total += s;
                EXPECT_EQ(total, c.count * (c.count + 1) / 2);
            }
        }
    }
}

// With one thread (or a refused team record) the loop runs on the caller, in
// index order, as member 0, and nothing goes to the pool.
TEST(ParallelForThread, OneThreadRunsInOrderOnTheCaller)
{
    for (bool refuse : {false, true}) {
        CTeamScope scope(refuse ? 15 : 1, CountingPool);
        std::unique_ptr<CRefuseAllocations> noTeam(refuse ? new CRefuseAllocations : nullptr);
        g_nSubmissions = 0;
        const std::thread::id caller = std::this_thread::get_id();
        std::vector<int64_t> order;
        bool elsewhere = false;
        int highestMember = 0;
        ParallelSortDetail::ParallelForThread<int64_t>(10000, 16, [&](int64_t i, int member) {
            order.push_back(i);
            elsewhere |= std::this_thread::get_id() != caller;
            highestMember = std::max(highestMember, member);
        });
        ASSERT_EQ(order.size(), 10000u);
        EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
        EXPECT_FALSE(elsewhere);
        EXPECT_EQ(highestMember, 0);
        EXPECT_EQ(g_nSubmissions.load(), 0);
    }
}

// Two claims on fifteen threads offer exactly one extra member to the pool.
TEST(ParallelForThread, TwoClaimsStartOneExtraMember)
{
    CTeamScope scope(15, CountingPool);
    g_nSubmissions = 0;
    std::atomic<int> highest{0};
    std::atomic<int> calls{0};
    ParallelSortDetail::ParallelForThread<uint64_t>(200, 100, [&](uint64_t, int member) {
        calls++;
        int seen = highest.load();
        while (member > seen && !highest.compare_exchange_weak(seen, member)) {
        }
    });
    EXPECT_EQ(g_nSubmissions.load(), 1);
    EXPECT_EQ(calls.load(), 200);
    EXPECT_LE(highest.load(), 1);
}

// A member cap below the team's threads bounds the submissions and the member numbers.
TEST(ParallelForThread, MemberCapBoundsTheTeam)
{
    CTeamScope scope(15, CountingPool);
    for (int cap : {1, 3}) {
        g_nSubmissions = 0;
        std::atomic<int> highest{0};
        std::atomic<int> calls{0};
        ParallelSortDetail::ParallelForThread<uint64_t>(
            1000, 10,
            [&](uint64_t, int member) {
                calls++;
                int seen = highest.load();
                while (member > seen && !highest.compare_exchange_weak(seen, member)) {
                }
            },
            cap);
        EXPECT_EQ(g_nSubmissions.load(), cap - 1) << "cap " << cap;
        EXPECT_EQ(calls.load(), 1000);
        EXPECT_LT(highest.load(), cap);
    }
}

using ov::test::CLatch;

// While a pool member's call is held, the calling thread, its own call ended, runs the
// wait at its steps; the third wait lets the held call go, and the loop returns once it
// ended. The wait runs on the calling thread only and never inside its call; every index
// is called once.
TEST(ParallelForThreadWaiting, TheCallerWaitsAtItsStepsWhileAPoolMemberRuns)
{
    CTeamScope scope(2);
    CLatch held, release;
    std::atomic<int> calls[2] = {0, 0};
    std::atomic<bool> callerInBody{false}, heldReleasedByWait{false}, heldEnded{false};
    const std::thread::id caller = std::this_thread::get_id();
    int waits = 0, waitsElsewhere = 0, waitsInBody = 0, waitsAfterEnd = 0;
    ParallelSortDetail::ParallelForThreadWaiting<int64_t>(
        2, 1,
        [&](int64_t i, int member) {
            calls[i]++;
            if (member == 0) {
                callerInBody = true;
                // The other index must go to the pool member.
                EXPECT_TRUE(held.Wait()) << "no pool member took the other index";
                callerInBody = false;
            } else {
                held.Open();
                heldReleasedByWait = release.Wait();
                heldEnded = true;
            }
        },
        1,
        [&] {
            ++waits;
            waitsElsewhere += std::this_thread::get_id() != caller;
            waitsInBody += callerInBody.load();
            waitsAfterEnd += heldEnded.load();
            if (waits == 3)
                release.Open();
        });
    EXPECT_TRUE(heldReleasedByWait.load()) << "the calling thread did not wait at its steps";
    EXPECT_TRUE(heldEnded.load());
    EXPECT_GE(waits, 3);
    EXPECT_EQ(waitsElsewhere, 0);
    EXPECT_EQ(waitsInBody, 0);
    EXPECT_EQ(calls[0].load(), 1);
    EXPECT_EQ(calls[1].load(), 1);
    // A wait may begin as the held call ends, none after the loop saw the end.
    EXPECT_LE(waitsAfterEnd, 1);
}

// What the wait raises leaves the loop only once the held pool call ended: the calling
// thread calls the wait no more, waits on for the team's end, then raises it again (a
// report running out of memory once left pool threads running on the caller's frames).
TEST(ParallelForThreadWaiting, WhatTheWaitRaisesWaitsForThePoolCallsBeforeItLeaves)
{
    CTeamScope scope(2);
    CLatch held, release;
    std::atomic<bool> heldEnded{false};
    int waits = 0;
    struct CRaised {};
    bool raised = false;
    try {
        ParallelSortDetail::ParallelForThreadWaiting<int64_t>(
            2, 1,
            [&](int64_t, int member) {
                if (member == 0) {
                    EXPECT_TRUE(held.Wait()) << "no pool member took the other index";
                    return;
                }
                held.Open();
                // Let the wait raise first, then end a few steps later.
                EXPECT_TRUE(release.Wait());
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                heldEnded = true;
            },
            1,
            [&] {
                ++waits;
                release.Open();
                throw CRaised{};
            });
    } catch (const CRaised&) {
        raised = true;
        EXPECT_TRUE(heldEnded.load()) << "the loop left while a pool call still ran";
    }
    EXPECT_TRUE(raised);
    EXPECT_EQ(waits, 1) << "no wait after the one that raised";
}

// Run inline (one thread, a refused team record, fewer than two blocks) the loop never
// calls the wait and visits every index once on the calling thread; on a team every index
// is visited once whatever the step.
TEST(ParallelForThreadWaiting, InlineRunsNeverWaitAndEveryIndexIsCalledOnce)
{
    for (int threads : {1, 2, 15}) {
        for (PFN_Submit pool : {PFN_Submit(nullptr), PFN_Submit(RefusingPool)}) {
            CTeamScope scope(threads, pool);
            for (const LOOP_CASE& c : LoopCases) {
                SCOPED_TRACE(testing::Message() << threads << " threads, " << c.count << " by " << c.block);
                std::unique_ptr<std::atomic<int>[]> visits(new std::atomic<int>[c.count + 1]());
                std::atomic<int> badMember{0};
                int waits = 0;
                ParallelSortDetail::ParallelForThreadWaiting<int64_t>(
                    c.count, c.block,
                    [&](int64_t i, int member) {
                        badMember += member < 0 || member >= threads;
                        visits[i]++;
                    },
                    1, [&] { ++waits; });
                int64_t wrong = 0;
                for (int64_t i = 0; i < c.count; ++i)
                    wrong += visits[i].load() != 1;
                EXPECT_EQ(wrong, 0);
                EXPECT_EQ(badMember.load(), 0);
                const int64_t blocks = c.block ? (c.count + c.block - 1) / c.block : 0;
                if (threads == 1 || blocks < 2) {
                    EXPECT_EQ(waits, 0);
                }
            }
        }
    }
}

struct STATIC_CASE {
    int64_t begin;
    int64_t end;
    int64_t block;
};

// Blocks tile [begin, end) exactly: each block starts at begin + k * block,
// the (first, last) form and the first-only form agree, and a serial loop's
// result comes out on 1, 2 and 15 threads.
TEST(ParallelForStatic, BlocksTileTheRange)
{
    const STATIC_CASE Cases[] = {{0, 0, 8},      {5, 5, 8},          {7, 3, 8},       {0, 1, 2048},
                                 {-50, 50, 7},   {0, 2048 * 9, 2048}, {3, 100003, 2048}, {10, 20, 0},
                                 {10, 20, -3},   {0, 100, 1000}};
    for (int threads : {1, 2, 15}) {
        for (PFN_Submit pool : {PFN_Submit(nullptr), PFN_Submit(RefusingPool)}) {
            CTeamScope scope(threads, pool);
            for (const STATIC_CASE& c : Cases) {
                SCOPED_TRACE(testing::Message() << threads << " threads, [" << c.begin << ", " << c.end << ") by "
                                                << c.block);
                const int64_t length = std::max<int64_t>(0, c.end - c.begin);
                const int64_t step = c.block > 0 && c.block < length ? c.block : length;
                std::vector<int64_t> serial(length);
                for (int64_t i = c.begin; i < c.end; ++i)
                    serial[i - c.begin] = i * 3 + 1;

                std::vector<int64_t> pairs(length, 0), firsts(length, 0);
                std::unique_ptr<std::atomic<int>[]> visits(new std::atomic<int>[length + 1]());
                std::atomic<int> badStart{0};
                ParallelSortDetail::ParallelForStatic<int64_t>(c.begin, c.end, c.block, [&](int64_t first, int64_t last) {
                    if ((first - c.begin) % step != 0 || last - first > step || last > c.end)
                        badStart++;
                    for (int64_t i = first; i < last; ++i) {
                        visits[i - c.begin]++;
                        pairs[i - c.begin] = i * 3 + 1;
                    }
                });
                ParallelSortDetail::ParallelForStatic<int64_t>(c.begin, c.end, c.block, [&](int64_t first) {
                    for (int64_t i = first; i < std::min(first + step, c.end); ++i)
                        firsts[i - c.begin] = i * 3 + 1;
                });
                EXPECT_EQ(badStart.load(), 0);
                int64_t wrong = 0;
                for (int64_t i = 0; i < length; ++i)
                    wrong += visits[i].load() != 1;
                EXPECT_EQ(wrong, 0);
                EXPECT_EQ(pairs, serial);
                EXPECT_EQ(firsts, serial);
            }
        }
    }
}

// Unsigned indexes near the top of their range: the last block is cut at the
// end without wrapping around.
TEST(ParallelForStatic, UnsignedRangeEndsWithoutWrapping)
{
    CTeamScope scope(15);
    const uint64_t end = UINT64_MAX, begin = end - 10000;
    std::atomic<uint64_t> covered{0};
    std::atomic<int> overrun{0};
    ParallelSortDetail::ParallelForStatic<uint64_t>(begin, end, 2048, [&](uint64_t first, uint64_t last) {
        overrun += last < first || last > end;
        covered += last - first;
    });
    EXPECT_EQ(overrun.load(), 0);
    EXPECT_EQ(covered.load(), 10000u);
}

// ---- A call of the body that raises ------------------------------------------------------

enum class ELoopForm { Plain, WithMember, CallerWaits };

struct CRaiseCase {
    const char* name;
    ELoopForm form;
};

const CRaiseCase RaiseCases[] = {
    {"ParallelFor", ELoopForm::Plain},
    {"ParallelForThread", ELoopForm::WithMember},
    {"ParallelForThreadWaiting", ELoopForm::CallerWaits},
};

template <class TBody>
void RunLoopForm(ELoopForm form, int64_t count, int64_t block, TBody body)
{
    switch (form) {
    case ELoopForm::Plain: ParallelSortDetail::ParallelFor<int64_t>(count, block, body); break;
    case ELoopForm::WithMember:
        ParallelSortDetail::ParallelForThread<int64_t>(count, block, [&](int64_t i, int) { body(i); });
        break;
    case ELoopForm::CallerWaits:
        ParallelSortDetail::ParallelForThreadWaiting<int64_t>(
            count, block, [&](int64_t i, int) { body(i); }, 1, [] {});
        break;
    }
}

struct CRaisedAt {
    int64_t index;
};

// A call that raises on the calling thread while the other members have not started: the
// exception reaches the caller only when the team has ended, and a member that starts late
// calls the body no more (the loop had given the members the blocks left, which they ran
// after the caller had the exception, on its unwound frames, and then waited for ever for
// the raising block to be counted: the harness's time limit ended that run).
TEST(ParallelForRaise, ACallThatRaisesOnTheCallerEndsTheTeamBeforeTheCallerHasIt)
{
    for (const CRaiseCase& c : RaiseCases) {
        SCOPED_TRACE(c.name);
        g_held.clear();
        CTeamScope scope(4, &HoldMembers);
        std::atomic<int64_t> calls{0};
        int64_t raisedAt = -1;
        try {
            RunLoopForm(c.form, 100, 10, [&](int64_t i) {
                calls.fetch_add(1);
                if (i == 35)
                    throw CRaisedAt{i};
            });
        } catch (const CRaisedAt& raised) {
            raisedAt = raised.index;
        }
        EXPECT_EQ(raisedAt, 35);
        EXPECT_EQ(calls.load(), 36) << "the calls before the raising one, in order on the caller";
        ASSERT_EQ(g_held.size(), 3u);
        for (const auto& [fn, arg] : g_held)
            fn(arg);
        EXPECT_EQ(calls.load(), 36) << "a member that started late called the body";
        g_held.clear();
    }
}

// A call that raises on a pool member (which ended the process), and one in which memory
// runs out there (which ended the process too: a pool thread has no out-of-memory scope),
// reach the caller (the latter as the caller's own out-of-memory escape), once the calls
// that began have returned; no index is called twice.
TEST(ParallelForRaise, ACallThatRaisesOnAPoolMemberReachesTheCaller)
{
    for (const bool noMemory : {false, true}) {
        for (const CRaiseCase& c : RaiseCases) {
            SCOPED_TRACE(std::string(c.name) + (noMemory ? " out of memory" : " exception"));
            CTeamScope scope(2);
            const std::thread::id caller = std::this_thread::get_id();
            CLatch memberRaised;
            std::vector<std::atomic<int>> calls(20);
            std::atomic<int64_t> memberIndex{-1};
            int64_t raisedAt = -1;
            auto loop = [&] {
                try {
                    RunLoopForm(c.form, 20, 1, [&](int64_t i) {
                        calls[size_t(i)].fetch_add(1);
                        if (std::this_thread::get_id() != caller) {
                            int64_t none = -1;
                            if (memberIndex.compare_exchange_strong(none, i)) {
                                memberRaised.Open();
                                if (noMemory)
                                    ov::RaiseNoMemory();
                                throw CRaisedAt{i};
                            }
                            return;
                        }
                        // The caller's first call waits until a pool member has raised.
                        if (!memberRaised.IsOpen()) {
                            EXPECT_TRUE(memberRaised.Wait()) << "no pool member came";
                        }
                    });
                } catch (const CRaisedAt& raised) {
                    raisedAt = raised.index;
                }
            };
            const bool returned = ov::CallCatchNoMemory(loop);
            EXPECT_EQ(returned, !noMemory) << "memory running out did not reach the caller's scope";
            if (!noMemory) {
                EXPECT_EQ(raisedAt, memberIndex.load()) << "the member's exception did not reach the caller";
            }
            for (size_t i = 0; i < calls.size(); ++i)
                EXPECT_LE(calls[i].load(), 1) << "index " << i;
        }
    }
}

}  // namespace
