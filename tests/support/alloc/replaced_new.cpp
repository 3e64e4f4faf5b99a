// The replaced global operator new of the test programs, linked into each program that
// arms it, with every arming: by size and by a process-wide countdown (alloc_failure.h,
// the view and window tests), and by a countdown of the calling thread
// (alloc_countdown.h, the document tests). It lives in a file of its own so that no
// caller inlines it next to a deallocation.

#include "core/document/history/text_spare.h"
#include "core/runtime/platform/no_memory.h"
#include "tests/support/alloc/alloc_countdown.h"
#include "tests/support/alloc/alloc_failure.h"

#include <cstdlib>
#include <malloc.h>

// The replacements below pair malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#include <new>

std::atomic<size_t> g_nFailAllocFrom{0};
std::atomic<int64_t> g_nFailAllocAt{0};
std::atomic<bool> g_bCountHistoryTexts{false};
std::atomic<bool> g_bFailAllocOnward{false};
std::atomic<int64_t> g_nGivenBack{0};

namespace {
/// The calling thread's countdown: allocations left before the failing one (0: not
/// armed), and whether it came.
thread_local int64_t t_nLeft = 0;
thread_local bool t_bFired = false;
/// Open CTestsOwnAllocations scopes of the calling thread.
thread_local int t_nOwn = 0;

/// True while memory stays short (the countdown's allocation failed and every later one
/// fails but for the bytes given back since).
bool StaysShort()
{
    return g_bFailAllocOnward.load(std::memory_order_relaxed) && g_nFailAllocAt.load(std::memory_order_relaxed) < 0;
}

/// The process's countdown: true for the allocation it counts down to, and, while memory
/// stays short, for every one after it that the bytes given back since cannot hold.
bool CountdownFails(size_t size)
{
    if (StaysShort()) {
        if (g_nGivenBack.fetch_sub(int64_t(size)) >= int64_t(size))
            return false;
        g_nGivenBack.fetch_add(int64_t(size));
        return true;
    }
    if (g_nFailAllocAt.load(std::memory_order_relaxed) > 0 && g_nFailAllocAt.fetch_sub(1) == 1) {
        g_nFailAllocAt = -1;
        return true;
    }
    return false;
}

/// True when this allocation is to fail: at or above the threshold, the one the process's
/// countdown counted down to (the countdown then stays below 0 until it is disarmed), or
/// the one the calling thread's countdown counted down to (once).
bool FailsNow(size_t size)
{
    if (t_nOwn > 0)
        return false;
    const size_t from = g_nFailAllocFrom.load(std::memory_order_relaxed);
    if (from > 0 && size >= from)
        return true;
    if (CountdownFails(size))
        return true;
    if (t_nLeft > 0 && --t_nLeft == 0) {
        t_bFired = true;
        return true;
    }
    return false;
}
/// What a history list's block for a text counts while memory stays short.
constexpr size_t HistoryTextBlock = 256;
/// A history list's block for a text counts as one allocation of the process's countdown
/// too, while asked for.
bool HistoryTextFails()
{
    return t_nOwn == 0 && g_bCountHistoryTexts.load(std::memory_order_relaxed) && CountdownFails(HistoryTextBlock);
}
const bool g_bHistoryHooked = (g_pfnHistoryTextAllocFails = HistoryTextFails, true);
}  // namespace

CTestsOwnAllocations::CTestsOwnAllocations()
{
    ++t_nOwn;
}

CTestsOwnAllocations::~CTestsOwnAllocations()
{
    --t_nOwn;
}

CAllocationCountdown::CAllocationCountdown(int64_t k)
{
    t_bFired = false;
    t_nLeft = k;
}

CAllocationCountdown::~CAllocationCountdown()
{
    t_nLeft = 0;
}

bool CAllocationCountdown::Fired() const
{
    return t_bFired;
}

void* operator new(size_t size)
{
    if (FailsNow(size)) {
        // As the core's new-handler does: escape to the innermost scope that can give up.
        if (ov::GetNoMemoryScope())
            ov::RaiseNoMemory();
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void* operator new[](size_t size) { return operator new(size); }
// The non-throwing forms too: left to the runtime (a sanitizer's among them), their blocks
// would reach the free below from another allocator.
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    if (FailsNow(size))
        return nullptr;
    return std::malloc(size ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
namespace {
/// Frees p; while memory stays short, what it held may be taken again.
void GiveBack(void* p) noexcept
{
    if (p && StaysShort())
        g_nGivenBack.fetch_add(int64_t(malloc_usable_size(p)));
    std::free(p);
}
}  // namespace
void operator delete(void* p, const std::nothrow_t&) noexcept { GiveBack(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { GiveBack(p); }
void operator delete(void* p) noexcept { GiveBack(p); }
void operator delete[](void* p) noexcept { GiveBack(p); }
void operator delete(void* p, size_t) noexcept { GiveBack(p); }
void operator delete[](void* p, size_t) noexcept { GiveBack(p); }
