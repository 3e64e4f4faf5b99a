// The heap-limit check before a parallel recalculation of positions.

#include "core/runtime/memory/verify_heap_limit.h"

#include "core/runtime/memory/private_heap.h"
#include "core/runtime/memory/private_heap_internal.h"

namespace {

// Answers whether 64 more heaps can be made, from an earlier proof when it reaches far enough,
// otherwise by making 128 test heaps.
constexpr int64_t VerifyFrom = 256;
constexpr int64_t VerifyMargin = 64;
constexpr int64_t VerifyTestHeaps = 128;

} // namespace

bool VerifyHeapLimit()
{
    int64_t count = g_lHeapCount.load();
    if (count < VerifyFrom)
        return true;
    int64_t limit = g_lHeapLimit.load();
    if (limit == 0 || (limit < count + VerifyMargin && CheckHeapLimit())) {
        if (g_lHeapVerified.load() >= count + VerifyMargin)
            return true;
        int64_t made = ov::detail::MakeAndDestroyTestHeaps(VerifyTestHeaps);
        if (made == VerifyTestHeaps) {
            g_lHeapVerified.store(count + VerifyTestHeaps);
            return true;
        }
        // With 300 live heaps and 40 made, the limit becomes 340, short of the 364 needed, so the
        // result is false; 64 made would still pass.
        SetHeapLimit(count + made);
    }
    return g_lHeapLimit.load() >= count + VerifyMargin;
}
