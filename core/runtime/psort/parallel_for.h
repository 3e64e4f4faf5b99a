#pragma once
// ParallelSortDetail::ParallelFor: a parallel loop over an index range whose
// blocks of consecutive indexes are claimed by the members of a loop team.
// ParallelForThread also tells the body which member calls it; ParallelForStatic
// hands out whole blocks of a range to a body that walks each block itself;
// ParallelForThreadWaiting lets the calling thread do other work at an interval
// while the pool threads still run the last blocks.

#include "core/runtime/psort/team.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <new>
#include <type_traits>

namespace ParallelSortDetail {

/// The loop team: members claim blocks by an atomic add on `next`. With
/// WithMember the body is called as body(i, member). With CallerWaits the
/// calling thread (member 0) leaves Run once no block is left to claim and waits
/// in WaitAsCaller instead; whoever ends the last block wakes it.
template <class TIndex, class TBody, bool WithMember = false, bool CallerWaits = false>
struct FOR_TEAM : TEAM {
    FOR_TEAM(TBody& b, uint64_t n, uint64_t blk) : body(b), count(n), block(blk) {}

    void Run(int member)
    {
        for (;;) {
            uint32_t seen = Epoch();
            if (next.load(std::memory_order_relaxed) < count) {
                uint64_t start = next.fetch_add(block, std::memory_order_relaxed);
                if (start < count) {
                    uint64_t end = start + block < count ? start + block : count;
                    RunBlock(start, end, member);
                    if (completed.fetch_add(end - start, std::memory_order_acq_rel) + (end - start) == count) {
                        Finish();
                        if constexpr (CallerWaits) {
                            // Taking the lock orders the done flag before a waiter's look at it.
                            { std::lock_guard<std::mutex> hold(waiting.ended); }
                            waiting.endedChanged.notify_all();
                        }
                    }
                    continue;
                }
            }
            if (IsDone())
                return;
            if constexpr (CallerWaits) {
                // Every block was claimed: nothing more can come to this member.
                if (member == 0)
                    return;
            }
            WaitForChange(seen);
        }
    }

    /// Calls the body over [start, end). What a call raises (memory running out included,
    /// on a pool member too) is kept (the first one of the team) and ends the block; the
    /// blocks begun after it are counted done without calls, so the team still ends, and the
    /// caller raises it once no member runs the body on its frames any more.
    void RunBlock(uint64_t start, uint64_t end, int member)
    {
        if (Failed())
            return;
        auto calls = [&] {
            for (uint64_t i = start; i < end; ++i) {
                if constexpr (WithMember)
                    body(TIndex(i), member);
                else
                    body(TIndex(i));
            }
        };
        RunGuarded(calls);
    }

    /// The calling thread's wait for the team's end: wait() after each step that
    /// passed with the team still running. What wait() raises (memory running out
    /// while it reports, say) is kept and wait is called no more: the team's end is
    /// still waited for, since pool threads are running the body on the caller's
    /// frames, and the caller raises it again once the team ended.
    template <class TWait>
    std::exception_ptr WaitAsCaller(std::chrono::milliseconds step, TWait& wait)
    {
        std::exception_ptr raised;
        std::unique_lock<std::mutex> hold(waiting.ended);
        while (!waiting.endedChanged.wait_for(hold, step, [&] { return IsDone(); })) {
            if (raised)
                continue;
            hold.unlock();
            try {
                wait();
            } catch (...) {
                raised = std::current_exception();
            }
            hold.lock();
        }
        return raised;
    }

    TBody& body;
    uint64_t count;
    uint64_t block;
    std::atomic<uint64_t> next{0};
    std::atomic<uint64_t> completed{0};
    /// The lock and signal of the caller's wait; a loop without it carries neither.
    struct CWaiting {
        std::mutex ended;
        std::condition_variable endedChanged;
    };
    struct CNoWaiting {};
    [[no_unique_address]] std::conditional_t<CallerWaits, CWaiting, CNoWaiting> waiting;
};

/// What a loop without a caller's wait passes for it.
struct NO_WAIT {
    void operator()() const {}
};

namespace ForDetail {

template <bool WithMember, class TIndex, class TBody, bool CallerWaits = false, class TWait = const NO_WAIT>
void Run(TIndex count, TIndex block, TBody& body, int maxMembers = 0, int64_t stepMs = 0, TWait* wait = nullptr)
{
    if constexpr (std::is_signed_v<TIndex>) {
        if (count < 0)
            return;
    }
    if (count == 0)
        return;
    int threads = TeamThreads();
    if (maxMembers > 0 && maxMembers < threads)
        threads = maxMembers;
    const uint64_t n = uint64_t(count), blk = uint64_t(block);
    const uint64_t blocks = blk ? (n + blk - 1) / blk : 0;
    using TTeam = FOR_TEAM<TIndex, TBody, WithMember, CallerWaits>;
    TTeam* team = threads >= 2 && blocks >= 2 && !AllocationsRefused() ? new (std::nothrow) TTeam(body, n, blk) : nullptr;
    if (!team) {
        for (uint64_t i = 0; i < n; ++i) {
            if constexpr (WithMember)
                body(TIndex(i), 0);
            else
                body(TIndex(i));
        }
        return;
    }
    StartMembers(team, int(blocks < uint64_t(threads) ? blocks : uint64_t(threads)));
    team->Run(0);
    std::exception_ptr waitRaised;
    if constexpr (CallerWaits)
        waitRaised = team->WaitAsCaller(std::chrono::milliseconds(stepMs > 0 ? stepMs : 1), *wait);
    // The team has ended: no member calls the body any more, and what a call raised is
    // raised here (a call's exception wins over one of the caller's wait).
    ReleaseTeamAndRaise(team);
    if (waitRaised)
        std::rethrow_exception(waitRaised);
}

}  // namespace ForDetail

/// Calls body(i) exactly once for each i in [0, count), in parallel, in
/// blocks of `block` consecutive indexes; returns when every call has
/// returned. Runs inline on the calling thread with fewer than 2 hardware
/// threads, a block of 0, fewer than 2 blocks or no memory for the team. The
/// body must be safe to call from several threads at once. A call that raises
/// (on any member) ends its block, no block begins after it, and the first
/// exception is raised on the calling thread once every call that began has
/// returned.
template <class TIndex, class TBody>
void ParallelFor(TIndex count, TIndex block, TBody&& body)
{
    ForDetail::Run<false>(count, block, body);
}

/// ParallelFor whose body is called as body(i, member): member is 0 on the
/// calling thread and 1 ... members - 1 on the pool threads of the team, never
/// more than min(blocks, TeamThreads()) - 1, and one member's calls never
/// overlap, so a body may keep per-member state without locks. Inline runs
/// pass member 0. maxMembers > 0 caps the team (callers with per-member state
/// sized by their own thread setting).
template <class TIndex, class TBody>
void ParallelForThread(TIndex count, TIndex block, TBody&& body, int maxMembers = 0)
{
    ForDetail::Run<true>(count, block, body, maxMembers);
}

/// ParallelForThread whose calling thread, once no block is left for it to claim
/// (also when the pool threads claimed every block), calls wait() after every
/// stepMs milliseconds (at least 1) that pass while calls of the body still run
/// on pool threads, and returns when every call returned. wait runs only on the
/// calling thread, never while that thread is in the body, and never in an inline
/// run (there the body itself runs on the calling thread throughout).
template <class TIndex, class TBody, class TWait>
void ParallelForThreadWaiting(TIndex count, TIndex block, TBody&& body, int64_t stepMs, TWait&& wait,
                              int maxMembers = 0)
{
    ForDetail::Run<true, TIndex, std::remove_reference_t<TBody>, true, std::remove_reference_t<TWait>>(
        count, block, body, maxMembers, stepMs, &wait);
}

/// Splits [begin, end) into blocks of `block` indexes (the last one may be
/// shorter; a block of 0 or less makes the whole range one block) and calls the
/// body once for each block, in parallel: body(first, last) when it takes two
/// indexes, else body(first), leaving it to stop at min(first + block, end).
template <class TIndex, class TBody>
void ParallelForStatic(TIndex begin, TIndex end, TIndex block, TBody&& body)
{
    if (!(begin < end))
        return;
    const TIndex length = TIndex(end - begin);
    const TIndex step = block > 0 && block < length ? block : length;
    const TIndex blocks = TIndex(length / step + (length % step != 0));
    auto one = [&](TIndex k) {
        const TIndex first = TIndex(begin + k * step);
        if constexpr (std::is_invocable_v<TBody&, TIndex, TIndex>)
            body(first, TIndex(end - first < step ? end : first + step));
        else
            body(first);
    };
    ForDetail::Run<false>(blocks, TIndex(1), one);
}

}  // namespace ParallelSortDetail
