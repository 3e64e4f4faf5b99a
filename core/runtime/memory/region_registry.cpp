// The region registry.
//
// The hash map answers the free operations under a mutex. The fault handler cannot take a
// mutex (it may interrupt the thread that holds it), so read-only file views are also
// published in a fixed table of atomic slots: a slot is claimed with a compare-exchange
// from 0 to 1, filled, then published by a store of its start address; removal marks the
// start claimed first. The handler accepts a slot only when it reads the same start before
// and after the length. All accesses are sequentially consistent, which makes that check
// sound without fences.
//
// Each published view also carries one bit per zero-fill window, so that the handler counts
// a window once however many faults land in it. The bits are allocated and freed here,
// under the mutex; the handler only sets them.

#include "core/runtime/memory/region_registry.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

namespace ov::posix {
namespace {

constexpr int ViewSlots = 4096;
constexpr std::uintptr_t ClaimedSlot = 1;

struct CViewSlot {
    std::atomic<std::uintptr_t> start{0};
    std::atomic<std::uint64_t> length{0};
    std::atomic<std::atomic<std::uint64_t>*> zeroFilled{nullptr};  // one bit per window; may be null
};

static_assert(std::atomic<std::uintptr_t>::is_always_lock_free && std::atomic<std::uint64_t>::is_always_lock_free
                  && std::atomic<std::atomic<std::uint64_t>*>::is_always_lock_free,
              "the fault handler reads the view table from a signal handler");

std::uint64_t WindowIndex(std::uintptr_t start, std::uintptr_t at)
{
    return at / ZeroFillWindowBytes - start / ZeroFillWindowBytes;
}

// Zeroed bits for every window the view touches, or null when memory is short (the handler
// then counts every fault).
std::atomic<std::uint64_t>* NewWindowBits(void* start, std::uint64_t length)
{
    auto first = reinterpret_cast<std::uintptr_t>(start);
    std::uint64_t words = (length == 0 ? 0 : WindowIndex(first, first + length - 1)) / 64 + 1;
    void* bits = std::calloc(words, sizeof(std::atomic<std::uint64_t>));
    return static_cast<std::atomic<std::uint64_t>*>(bits);
}

CViewSlot g_aViewSlots[ViewSlots];

struct CRegion {
    std::uint64_t nLength;
    int nViewSlot;  // -1 when not in the fault table
};

struct CRegistry {
    std::mutex mutex;
    std::unordered_map<const void*, CRegion> regions;
};

CRegistry& Registry()
{
    static CRegistry* registry = new CRegistry;  // never destroyed: used until process end
    return *registry;
}

int PublishView(void* start, std::uint64_t length)
{
    for (int i = 0; i < ViewSlots; ++i) {
        std::uintptr_t expected = 0;
        if (g_aViewSlots[i].start.compare_exchange_strong(expected, ClaimedSlot)) {
            g_aViewSlots[i].length.store(length);
            g_aViewSlots[i].zeroFilled.store(NewWindowBits(start, length));
            g_aViewSlots[i].start.store(reinterpret_cast<std::uintptr_t>(start));
            return i;
        }
    }
    return -1;
}

void WithdrawView(int slot)
{
    if (slot < 0) return;
    g_aViewSlots[slot].start.store(ClaimedSlot);
    g_aViewSlots[slot].length.store(0);
    std::free(g_aViewSlots[slot].zeroFilled.exchange(nullptr));
    g_aViewSlots[slot].start.store(0);
}

// Caller holds the registry mutex.
void Insert(CRegistry& registry, void* start, CRegion region)
{
    auto [it, inserted] = registry.regions.try_emplace(start, region);
    if (!inserted) {
        WithdrawView(it->second.nViewSlot);
        it->second = region;
    }
}

}  // namespace

void RememberRegion(void* start, std::uint64_t length)
{
    CRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    Insert(registry, start, CRegion{length, -1});
}

void RememberFileView(void* start, std::uint64_t length, bool readOnly)
{
    CRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    Insert(registry, start, CRegion{length, readOnly ? PublishView(start, length) : -1});
}

std::uint64_t ForgetRegion(void* start)
{
    CRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    auto it = registry.regions.find(start);
    if (it == registry.regions.end()) return 0;
    std::uint64_t length = it->second.nLength;
    WithdrawView(it->second.nViewSlot);
    registry.regions.erase(it);
    return length;
}

std::uint64_t RegionLength(const void* start)
{
    CRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    auto it = registry.regions.find(start);
    return it == registry.regions.end() ? 0 : it->second.nLength;
}

bool FindReadOnlyFileView(const void* address, std::uintptr_t& start, std::uint64_t& length) noexcept
{
    auto at = reinterpret_cast<std::uintptr_t>(address);
    for (const CViewSlot& slot : g_aViewSlots) {
        std::uintptr_t first = slot.start.load();
        if (first <= ClaimedSlot || at < first) continue;
        std::uint64_t n = slot.length.load();
        if (slot.start.load() != first) continue;
        if (at - first < n) {
            start = first;
            length = n;
            return true;
        }
    }
    return false;
}

bool MarkZeroFilledWindow(std::uintptr_t start, const void* address) noexcept
{
    auto at = reinterpret_cast<std::uintptr_t>(address);
    for (CViewSlot& slot : g_aViewSlots) {
        if (slot.start.load() != start) continue;
        std::atomic<std::uint64_t>* bits = slot.zeroFilled.load();
        std::uint64_t n = slot.length.load();
        if (slot.start.load() != start) continue;
        if (at < start || at - start >= n) return true;
        if (!bits) return true;
        std::uint64_t window = WindowIndex(start, at);
        std::uint64_t bit = std::uint64_t(1) << (window % 64);
        return (bits[window / 64].fetch_or(bit) & bit) == 0;
    }
    return true;
}

}  // namespace ov::posix
