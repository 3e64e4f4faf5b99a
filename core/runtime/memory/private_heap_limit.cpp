// The heap count, the reserve heaps and the heap limit.

#include "core/runtime/memory/private_heap.h"

#include "core/runtime/memory/private_heap_internal.h"

#include <algorithm>
#include <chrono>

// Keeps the count of live heaps and a limit on it that a failed creation sets once 256 or more are
// alive. Setting the limit destroys the reserve heaps; while it is in force, a creation at or
// above it must first pass a test run, at most one per quiet period. A passed test clears the
// limit and the reserve flag, so a later creation builds the reserve again.
std::atomic<int64_t> g_lHeapCount{0};
std::atomic<int64_t> g_lHeapLimit{0};
std::atomic<uint64_t> g_qwHeapLimitChecked{0};
std::atomic<int64_t> g_lHeapVerified{0};
std::atomic<bool> g_bHeapReserveMade{false};
std::atomic<void*> g_ahHeapReserve[HeapReserveCount];

namespace ov::detail {
namespace {

// From this many live heaps on, a reserve is held and a failed creation sets the limit.
constexpr int64_t HeapReserveFrom = 256;
// The limit is re-examined only when more than this many milliseconds have passed.
constexpr uint64_t HeapLimitQuietMs = 9999;

std::atomic<uint64_t (*)()> g_pfnHeapClock{nullptr};

uint64_t SteadyNowMs()
{
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<uint64_t>(ns.count()) / 1000000;
}

void MakeReserve()
{
    for (auto& slot : g_ahHeapReserve) {
        // The exchange hands each old handle to one thread only, so no reserve heap is destroyed
        // twice. A failed creation leaves the slot null.
        if (void* old = slot.exchange(ov::CreatePrivateHeap(0)))
            ov::DestroyPrivateHeap(old);
    }
}

} // namespace

uint64_t HeapNowMs()
{
    auto clock = g_pfnHeapClock.load();
    return clock ? clock() : SteadyNowMs();
}

void SetHeapClock(uint64_t (*clock)())
{
    g_pfnHeapClock.store(clock);
}

int64_t MakeAndDestroyTestHeaps(int64_t k)
{
    constexpr int64_t MaxTestHeaps = 256;
    void* heaps[MaxTestHeaps];
    k = std::min(k, MaxTestHeaps);
    int64_t made = 0;
    while (made < k && (heaps[made] = ov::CreatePrivateHeap(0)) != nullptr)
        ++made;
    for (int64_t i = 0; i < made; ++i)
        ov::DestroyPrivateHeap(heaps[i]);
    return made;
}

} // namespace ov::detail

void* NewPrivateHeap(uint32_t flags)
{
    int64_t count = g_lHeapCount.load();
    int64_t limit = g_lHeapLimit.load();
    if (limit != 0 && count >= limit && !CheckHeapLimit())
        return nullptr;
    if (count >= ov::detail::HeapReserveFrom && !g_bHeapReserveMade.exchange(true))
        ov::detail::MakeReserve();
    void* heap = ov::CreatePrivateHeap(flags);
    if (!heap) {
        if (count >= ov::detail::HeapReserveFrom)
            SetHeapLimit(count);
        return nullptr;
    }
    g_lHeapCount.fetch_add(1);
    return heap;
}

bool CheckHeapLimit()
{
    int64_t limit = g_lHeapLimit.load();
    if (limit == 0)
        return true;
    uint64_t now = ov::detail::HeapNowMs();
    uint64_t checked = g_qwHeapLimitChecked.load();
    // With a stamp of 5000, a call at 14999 is refused and one at 15000 goes on.
    if (now - checked <= ov::detail::HeapLimitQuietMs)
        return false;
    // Only the thread that moves the time stamp re-examines in this window.
    if (!g_qwHeapLimitChecked.compare_exchange_strong(checked, now))
        return false;
    // Limit 300 with 290 live gives 10 + 32 = 42 test heaps. The clamp keeps k within 256, the cap
    // in MakeAndDestroyTestHeaps; a larger k could never be reached and the limit would never
    // lift.
    int64_t k = std::clamp<int64_t>(limit - g_lHeapCount.load(), 0, 224) + 32;
    if (ov::detail::MakeAndDestroyTestHeaps(k) < k)
        return false;
    // The limit is cleared last, so a thread that reads 0 from this store finds the other two
    // already reset.
    g_lHeapVerified.store(0);
    g_bHeapReserveMade.store(false);
    g_lHeapLimit.store(0);
    return true;
}

void SetHeapLimit(int64_t count)
{
    int64_t none = 0;
    // An existing limit keeps its count and its running quiet period.
    if (g_lHeapLimit.compare_exchange_strong(none, count))
        g_qwHeapLimitChecked.store(ov::detail::HeapNowMs());
    for (auto& slot : g_ahHeapReserve) {
        if (void* heap = slot.exchange(nullptr))
            ov::DestroyPrivateHeap(heap);
    }
}
