// A comparator that raises in a sort team (the quick sort team, the pairwise merge team and
// the multiway merge team): on the calling thread while no pool member has started, on a
// pool member, and memory running out on a pool member. The first raise reaches the caller
// (memory running out as the caller's own out-of-memory escape) only once no member
// compares any more, and a member that starts late compares nothing.

#include "core/runtime/platform/no_memory.h"
#include "core/runtime/psort/parallel_sort_impl.h"
#include "tests/runtime/psort/team_scope.h"
#include "tests/support/latch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <random>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace psort_test;

enum class ETeam { Quick, Pairwise, Multiway };
enum class ERaise { OnTheCaller, OnAMember, NoMemoryOnAMember };

struct CRaised {
    int64_t call;
};

/// What the comparator copies of the teams share.
struct CCompareState {
    ERaise raise = ERaise::OnTheCaller;
    std::thread::id caller;
    /// The caller's call that raises (OnTheCaller), or after which the caller waits until a
    /// member has raised (so that members surely compare).
    int64_t at = 0;
    std::atomic<int64_t> callerCalls{0};
    std::atomic<int64_t> calls{0};
    std::atomic<int> inside{0};
    std::atomic<bool> memberRaised{false};
    std::atomic<bool> returned{false};
    std::atomic<int64_t> lateCalls{0};
    ov::test::CLatch raisedOnAMember;
};

struct CRaisingLess {
    CCompareState* state;
    bool operator()(uint64_t a, uint64_t b) const
    {
        CCompareState& s = *state;
        if (s.returned.load())
            s.lateCalls.fetch_add(1);
        s.calls.fetch_add(1, std::memory_order_relaxed);
        struct CInside {
            std::atomic<int>& n;
            explicit CInside(std::atomic<int>& count) : n(count) { n.fetch_add(1); }
            ~CInside() { n.fetch_sub(1); }
        } inside(s.inside);
        if (std::this_thread::get_id() == s.caller) {
            const int64_t call = s.callerCalls.fetch_add(1) + 1;
            if (s.raise == ERaise::OnTheCaller && call == s.at)
                throw CRaised{call};
            if (s.raise != ERaise::OnTheCaller && call == s.at) {
                EXPECT_TRUE(s.raisedOnAMember.Wait()) << "no pool member compared";
            }
        } else if (s.raise != ERaise::OnTheCaller && !s.memberRaised.exchange(true)) {
            s.raisedOnAMember.Open();
            if (s.raise == ERaise::NoMemoryOnAMember)
                ov::RaiseNoMemory();
            throw CRaised{-1};
        }
        return a < b;
    }
};

void SortWith(ETeam team, std::vector<uint64_t>& keys, CRaisingLess less)
{
    using namespace ParallelSortDetail;
    switch (team) {
    case ETeam::Quick: ParallelQuickSort(keys.data(), keys.size(), less, SortThreshold); break;
    case ETeam::Pairwise:
        PairwiseMergeSortWith<uint64_t, CRaisingLess, CPairwiseMergePolicy<uint64_t, CRaisingLess>>(
            keys.data(), keys.size(), less, SortThreshold);
        break;
    case ETeam::Multiway: ParallelMergeSort(keys.data(), keys.size(), less, SortThreshold); break;
    }
}

struct CTeamCase {
    const char* name;
    ETeam team;
};

const CTeamCase Teams[] = {{"QuickSortTeam", ETeam::Quick},
                           {"PairwiseMergeTeam", ETeam::Pairwise},
                           {"MultiwayMergeTeam", ETeam::Multiway}};

std::vector<uint64_t> RandomKeys(size_t n)
{
    std::mt19937_64 rng(41);
    std::vector<uint64_t> keys(n);
    for (uint64_t& k : keys)
        k = rng();
    return keys;
}

// A raise on the calling thread while the members wait in the pool: it reaches the caller
// at once, and the members that start afterwards compare nothing. Before, the raise left the
// team with its segments or chunks queued: the late members sorted them on the caller's
// unwound frames and then waited for ever for the raising piece (only the harness's time
// limit ended that run).
TEST(SortTeamRaise, ARaiseOnTheCallerEndsTheTeamAndLateMembersCompareNothing)
{
    for (const CTeamCase& t : Teams) {
        SCOPED_TRACE(t.name);
        g_held.clear();
        CTeamScope scope(4, &HoldMembers);
        std::vector<uint64_t> keys = RandomKeys(1 << 16);
        CCompareState state;
        state.raise = ERaise::OnTheCaller;
        state.caller = std::this_thread::get_id();
        state.at = 5000;
        int64_t raisedAt = 0;
        try {
            SortWith(t.team, keys, CRaisingLess{&state});
        } catch (const CRaised& raised) {
            raisedAt = raised.call;
        }
        EXPECT_EQ(raisedAt, 5000);
        const int64_t calls = state.calls.load();
        ASSERT_FALSE(g_held.empty());
        for (const auto& [fn, arg] : g_held)
            fn(arg);
        EXPECT_EQ(state.calls.load(), calls) << "a member that started late compared";
        g_held.clear();
    }
}

// A raise on a pool member, and memory running out there (which ended the process), reach
// the caller once no member compares any more.
TEST(SortTeamRaise, ARaiseOnAPoolMemberReachesTheCallerOnceNoMemberCompares)
{
    for (const ERaise raise : {ERaise::OnAMember, ERaise::NoMemoryOnAMember}) {
        for (const CTeamCase& t : Teams) {
            SCOPED_TRACE(std::string(t.name) + (raise == ERaise::OnAMember ? " raise" : " no memory"));
            CTeamScope scope(4);
            std::vector<uint64_t> keys = RandomKeys(1 << 16);
            CCompareState state;
            state.raise = raise;
            state.caller = std::this_thread::get_id();
            state.at = int64_t(keys.size()) + 100;
            bool caught = false, noMemory = false;
            auto sort = [&] {
                try {
                    SortWith(t.team, keys, CRaisingLess{&state});
                } catch (const CRaised&) {
                    caught = true;
                }
                EXPECT_EQ(state.inside.load(), 0) << "a member still compared when the sort returned";
                state.returned.store(true);
            };
            noMemory = !ov::CallCatchNoMemory(sort);
            if (noMemory) {
                EXPECT_EQ(state.inside.load(), 0) << "a member still compared when the sort returned";
                state.returned.store(true);
            }
            EXPECT_TRUE(state.memberRaised.load());
            EXPECT_EQ(caught, raise == ERaise::OnAMember);
            EXPECT_EQ(noMemory, raise == ERaise::NoMemoryOnAMember);
            // A sort after it runs as ever, and no member of the failed team came back.
            std::vector<uint64_t> again = RandomKeys(1 << 14);
            CCompareState quiet;
            quiet.raise = ERaise::OnTheCaller;
            quiet.caller = std::this_thread::get_id();
            SortWith(t.team, again, CRaisingLess{&quiet});
            EXPECT_TRUE(std::is_sorted(again.begin(), again.end()));
            EXPECT_EQ(state.lateCalls.load(), 0);
        }
    }
}

}  // namespace
