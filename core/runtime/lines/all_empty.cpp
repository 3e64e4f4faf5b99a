// The parallel loop instance over selections.
#include "core/runtime/lines/all_empty.h"

#include "core/runtime/lines/sel.h"
#include "core/runtime/psort/parallel_for.h"

#include <atomic>

namespace {

// Every selection index on the loop team, in blocks of 4,096 selections.
template <class TBody>
void ForEachX(int64_t count, TBody&& body)
{
    ParallelSortDetail::ParallelFor<int64_t>(count, 4096, body);
}

}  // namespace

bool AllEmpty(const CSel* selections, int64_t count)
{
    std::atomic<bool> allEmpty{true};
    ForEachX(count, [&](int64_t i) {
        if (!selections[i].IsEmpty())
            allEmpty.store(false, std::memory_order_release);
    });
    return allEmpty.load(std::memory_order_acquire);
}
