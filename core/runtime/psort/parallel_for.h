#pragma once
// ParallelSortDetail::ParallelFor: a parallel loop over an index range whose
// blocks of consecutive indexes are claimed by the members of a loop team.

#include "core/runtime/psort/team.h"

#include <atomic>
#include <cstdint>
#include <new>
#include <type_traits>

namespace ParallelSortDetail {

/// The loop team: members claim blocks by an atomic add on `next`.
template <class TIndex, class TBody>
struct FOR_TEAM : TEAM {
    FOR_TEAM(TBody& b, uint64_t n, uint64_t blk) : body(b), count(n), block(blk) {}

    void Run(int /*member*/)
    {
        for (;;) {
            uint32_t seen = Epoch();
            if (next.load(std::memory_order_relaxed) < count) {
                uint64_t start = next.fetch_add(block, std::memory_order_relaxed);
                if (start < count) {
                    uint64_t end = start + block < count ? start + block : count;
                    for (uint64_t i = start; i < end; ++i)
                        body(TIndex(i));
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

/// Calls body(i) exactly once for each i in [0, count), in parallel, in
/// blocks of `block` consecutive indexes; returns when every call has
/// returned. Runs inline on the calling thread with fewer than 2 hardware
/// threads, a block of 0, fewer than 2 blocks or no memory for the team. The
/// body must be safe to call from several threads at once.
template <class TIndex, class TBody>
void ParallelFor(TIndex count, TIndex block, TBody&& body)
{
    if constexpr (std::is_signed_v<TIndex>) {
        if (count < 0)
            return;
    }
    if (count == 0)
        return;
    const int threads = TeamThreads();
    const uint64_t n = uint64_t(count), blk = uint64_t(block);
    const uint64_t blocks = blk ? (n + blk - 1) / blk : 0;
    using TTeam = FOR_TEAM<TIndex, std::remove_reference_t<TBody>>;
    TTeam* team = threads >= 2 && blocks >= 2 && !AllocationsRefused() ? new (std::nothrow) TTeam(body, n, blk) : nullptr;
    if (!team) {
        for (uint64_t i = 0; i < n; ++i)
            body(TIndex(i));
        return;
    }
    StartMembers(team, int(blocks < uint64_t(threads) ? blocks : uint64_t(threads)));
    team->Run(0);
    ReleaseTeam(team);
}

}  // namespace ParallelSortDetail
