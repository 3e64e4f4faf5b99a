#pragma once
// ParallelSortDetail::ParallelFor: a parallel loop over an index range whose
// blocks of consecutive indexes are claimed by the members of a loop team.
// ParallelForThread also tells the body which member calls it; ParallelForStatic
// hands out whole blocks of a range to a body that walks each block itself.

#include "core/runtime/psort/team.h"

#include <atomic>
#include <cstdint>
#include <new>
#include <type_traits>

namespace ParallelSortDetail {

/// The loop team: members claim blocks by an atomic add on `next`. With
/// WithMember the body is called as body(i, member).
template <class TIndex, class TBody, bool WithMember = false>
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
                    for (uint64_t i = start; i < end; ++i) {
                        if constexpr (WithMember)
                            body(TIndex(i), member);
                        else
                            body(TIndex(i));
                    }
                    if (completed.fetch_add(end - start, std::memory_order_acq_rel) + (end - start) == count)
                        Finish();
                    continue;
                }
            }
            if (IsDone())
                return;
            WaitForChange(seen);
        }
    }

    TBody& body;
    uint64_t count;
    uint64_t block;
    std::atomic<uint64_t> next{0};
    std::atomic<uint64_t> completed{0};
};

namespace ForDetail {

template <bool WithMember, class TIndex, class TBody>
void Run(TIndex count, TIndex block, TBody& body, int maxMembers = 0)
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
    using TTeam = FOR_TEAM<TIndex, TBody, WithMember>;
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
    ReleaseTeam(team);
}

}  // namespace ForDetail

/// Calls body(i) exactly once for each i in [0, count), in parallel, in
/// blocks of `block` consecutive indexes; returns when every call has
/// returned. Runs inline on the calling thread with fewer than 2 hardware
/// threads, a block of 0, fewer than 2 blocks or no memory for the team. The
/// body must be safe to call from several threads at once.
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
