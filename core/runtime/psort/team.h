#pragma once
// The common part of the parallel sort and loop teams: the team record with
// its waiting protocol, the unfair lock, and the settings a team reads (team
// size, worker pool, memory load), which tests can replace.

#include "core/runtime/platform/no_memory.h"

#include <atomic>
#include <cstdint>
#include <exception>

namespace ParallelSortDetail {

/// Submits fn(arg) to a worker pool; false when the pool refuses.
using PFN_Submit = bool (*)(void (*fn)(void*), void* arg);
/// The system memory load in percent.
using PFN_MemoryLoad = unsigned (*)();

/// Team size T: the hardware thread count, 1 to 1,024 (or the test value).
int TeamThreads();

/// Submits to the core's worker pool (or the test replacement).
bool SubmitToPool(void (*fn)(void*), void* arg);

/// The memory load the sort selector reads: the process-wide source (`ov::ProcessMemoryLoad`),
/// or the test replacement.
unsigned TeamMemoryLoad();

/// Test seams; each returns the previous value. A thread count of 0, a null
/// pool or a null memory-load source restores the default. Set them only
/// while no team runs.
int SetTeamThreadsForTest(int threads);
PFN_Submit SetTeamSubmitForTest(PFN_Submit submit);
PFN_MemoryLoad SetMemoryLoadForTest(PFN_MemoryLoad memoryLoad);
/// Makes every team record and scratch buffer allocation fail (true) so that
/// the fallbacks run; returns the previous setting.
bool SetRefuseAllocationsForTest(bool refuse);
/// Lets the next `allowed` team allocations through and refuses every one after them
/// (a negative count: no limit), so that a test reaches the roads taken when memory runs
/// short part-way; returns the previous count.
int64_t SetRefuseAllocationsAfterForTest(int64_t allowed);
/// Seam for tests: called at the start of each piece of work of a sort team on member
/// `member` (0 the calling thread); it may raise (null: none). Returns the previous one.
using PFN_WorkStart = void (*)(int member);
PFN_WorkStart SetWorkStartForTest(PFN_WorkStart start);
/// The seam above (null when none is set).
PFN_WorkStart WorkStartForTest();
/// True while allocations are refused for a test (each call counts as one allocation
/// against the limit above).
bool AllocationsRefused();

/// A one-word lock: spins up to 256 attempts with yield hints, then blocks.
class CUnfairLock {
public:
    void Lock();
    void Unlock();

private:
    std::atomic<uint32_t> m_word{0};
};

/// The part common to every team record.
struct TEAM {
    std::atomic<uint32_t> epoch{0};  ///< changes when work is published or the job ends
    std::atomic<uint32_t> waiters{0};  ///< members blocked on the epoch
    std::atomic<uint32_t> nextMember{1};  ///< the calling thread is member 0
    std::atomic<uint32_t> references{1};  ///< the calling thread holds one
    std::atomic<uint32_t> done{0};  ///< set once when the whole job is finished
    std::atomic<uint32_t> failed{0};  ///< 1 once work of the team raised
    /// The first raise (null for memory running out): written only by the member that set
    /// `failed`, before its work ends; read by the caller only once the team has ended.
    std::exception_ptr raised;

    /// Makes queued work or the done flag visible to idle members: advances
    /// the epoch and wakes one or all blocked members.
    void Publish(bool wakeOne);
    /// Sets done and wakes every member.
    void Finish();
    bool IsDone() const { return done.load(std::memory_order_acquire) != 0; }
    uint32_t Epoch() const { return epoch.load(std::memory_order_acquire); }
    /// Waits until the epoch differs from `seen`: spins for up to 100 µs in
    /// bursts of 64 yield hints, then blocks.
    void WaitForChange(uint32_t seen);

    // What a member's work raised. Work runs inside an out-of-memory scope of its own on
    // every member (a pool thread has none, where memory running out ended the process) and
    // inside a try; the first raise of the team is kept and no work starts after it. The
    // caller raises it once no member runs work on its frames any more.

    /// Runs work(); false when it raised (the first raise of the team is kept).
    template <class TWork>
    bool RunGuarded(TWork& work)
    {
        try {
            if (ov::CallCatchNoMemory(work))
                return true;
            Fail(nullptr);
        } catch (...) {
            Fail(std::current_exception());
        }
        return false;
    }
    /// Whether work of the team raised.
    bool Failed() const { return failed.load(std::memory_order_seq_cst) != 0; }

    // A team whose work may end the job on a raise (the sort teams): each piece of work is
    // counted while it runs, and a raise ends the team at once (`Finish`); the caller then
    // waits until no counted work runs before it raises what was kept.

    /// Counted work running (`RunCounted`): on a line of its own, since every member changes
    /// it while the others spin on the epoch.
    alignas(64) std::atomic<uint32_t> running{0};

    /// Runs one piece of work of a team that ends on a raise on member `member`: nothing
    /// once work of the team raised; false when this piece raised (the team is then
    /// finished).
    template <class TWork>
    bool RunCounted(int member, TWork&& work)
    {
        running.fetch_add(1, std::memory_order_seq_cst);
        bool ran = false;
        if (!Failed()) {
            auto piece = [&] {
                if (const PFN_WorkStart start = WorkStartForTest())
                    start(member);
                work();
            };
            ran = RunGuarded(piece);
            if (!ran)
                Finish();
        }
        // A caller that saw the raise waits for the count to reach 0 (see `EndAfterRaise`).
        if (running.fetch_sub(1, std::memory_order_seq_cst) == 1 && Failed())
            running.notify_all();
        return ran;
    }
    /// On the calling thread once its own run returned (the team is done): when work raised,
    /// waits until no member runs counted work (the caller then raises what was kept).
    void EndAfterRaise()
    {
        if (!Failed())
            return;
        for (uint32_t n = running.load(std::memory_order_seq_cst); n != 0; n = running.load(std::memory_order_seq_cst))
            running.wait(n, std::memory_order_seq_cst);
    }

    /// The function handed to the pool for each extra member of a team of kind K: takes
    /// the next member number, works until the job is done, drops its reference.
    template <class K>
    static void Callback(void* arg);

private:
    /// Keeps the first raise: the member whose change of `failed` from 0 to 1 succeeds (seen
    /// by every member at once) stores it; later raises are dropped. The caller's read of it
    /// is ordered after the store by the team's end (the raising member's work ends after
    /// it: the count of running work or of finished blocks), not by `failed`.
    void Fail(std::exception_ptr what)
    {
        uint32_t none = 0;
        if (failed.compare_exchange_strong(none, 1, std::memory_order_seq_cst))
            raised = std::move(what);
    }
};

/// Drops one reference; the last holder deletes the team record.
template <class K>
void ReleaseTeam(K* team)
{
    if (team->references.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete team;
}

/// Raises what a team's work raised (null: memory ran out, raised as the calling thread's
/// own out-of-memory escape).
[[noreturn]] inline void RaiseTeamFailure(const std::exception_ptr& raised)
{
    if (raised)
        std::rethrow_exception(raised);
    ov::RaiseNoMemory();
}

/// The calling thread's end of a team that has ended (no member runs its work any more):
/// drops its reference and raises what the team's work raised, if anything. The raising
/// member stored it before its work ended, which came before the team's end. The exception
/// is moved out, not copied: a pool member may drop the last reference and delete the
/// record, and it must then destroy an empty pointer, not free the exception the caller's
/// catch still reads.
template <class K>
void ReleaseTeamAndRaise(K* team)
{
    const bool failed = team->Failed();
    std::exception_ptr raised = failed ? std::move(team->raised) : nullptr;
    ReleaseTeam(team);
    if (failed)
        RaiseTeamFailure(raised);
}

template <class K>
void TEAM::Callback(void* arg)
{
    K* team = static_cast<K*>(arg);
    uint32_t member = team->nextMember.fetch_add(1, std::memory_order_relaxed);
    team->Run(int(member));
    ReleaseTeam(team);
}

/// Offers the team to members - 1 pool workers; a refused submission takes
/// its reference back and leaves the team one member short.
template <class K>
void StartMembers(K* team, int members)
{
    for (int i = 1; i < members; ++i) {
        team->references.fetch_add(1, std::memory_order_relaxed);
        if (!SubmitToPool(&TEAM::Callback<K>, team))
            team->references.fetch_sub(1, std::memory_order_relaxed);
    }
}

}  // namespace ParallelSortDetail
