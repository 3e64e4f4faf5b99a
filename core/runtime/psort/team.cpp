// Team settings, the unfair lock and the waiting protocol of the teams.
#include "core/runtime/psort/team.h"

#include "core/document/workpool/work_pool.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/memory/memory_status.h"

#include <algorithm>
#include <chrono>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace ParallelSortDetail {

namespace {

// Supplies the teams' settings, each read through an atomic that a test can override, together
// with the lock and the sleep and wake protocol of idle members. Members wait on an epoch counter:
// whoever makes work visible or ends the job advances it, and a waiter sleeps only while it still
// holds the value seen before.
std::atomic<int> g_nTestThreads{0};
std::atomic<PFN_Submit> g_pfnTestSubmit{nullptr};
std::atomic<PFN_MemoryLoad> g_pfnTestMemoryLoad{nullptr};
std::atomic<bool> g_bRefuseAllocations{false};
// Negative: no limit; otherwise the number of allocations still let through.
std::atomic<int64_t> g_nAllocationsLeft{-1};
std::atomic<PFN_WorkStart> g_pfnWorkStart{nullptr};

inline void YieldHint()
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

}  // namespace

int TeamThreads()
{
    int n = g_nTestThreads.load(std::memory_order_relaxed);
    if (n <= 0)
        n = ov::HardwareThreadCount();
    return std::clamp(n, 1, 1024);
}

bool SubmitToPool(void (*fn)(void*), void* arg)
{
    PFN_Submit submit = g_pfnTestSubmit.load(std::memory_order_relaxed);
    return submit ? submit(fn, arg) : ov::SubmitWork(fn, arg);
}

unsigned TeamMemoryLoad()
{
    PFN_MemoryLoad load = g_pfnTestMemoryLoad.load(std::memory_order_relaxed);
    return load ? load() : ov::ProcessMemoryLoad();
}

int SetTeamThreadsForTest(int threads)
{
    return g_nTestThreads.exchange(threads);
}

PFN_Submit SetTeamSubmitForTest(PFN_Submit submit)
{
    return g_pfnTestSubmit.exchange(submit);
}

PFN_MemoryLoad SetMemoryLoadForTest(PFN_MemoryLoad memoryLoad)
{
    return g_pfnTestMemoryLoad.exchange(memoryLoad);
}

bool SetRefuseAllocationsForTest(bool refuse)
{
    return g_bRefuseAllocations.exchange(refuse);
}

int64_t SetRefuseAllocationsAfterForTest(int64_t allowed)
{
    return g_nAllocationsLeft.exchange(allowed < 0 ? -1 : allowed);
}

PFN_WorkStart SetWorkStartForTest(PFN_WorkStart start)
{
    return g_pfnWorkStart.exchange(start);
}

PFN_WorkStart WorkStartForTest()
{
    return g_pfnWorkStart.load(std::memory_order_relaxed);
}

bool AllocationsRefused()
{
    if (g_bRefuseAllocations.load(std::memory_order_relaxed))
        return true;
    int64_t left = g_nAllocationsLeft.load(std::memory_order_relaxed);
    if (left < 0)
        return false;
    // Takes one from the count but never goes below 0, since a negative count would lift the
    // limit. With 2 allowed, successive calls see 2, 1 and 0, and the third is refused. A failed
    // exchange reloads left.
    while (left > 0 && !g_nAllocationsLeft.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) {
    }
    return left == 0;
}

// The word is 0 when free, 1 when held and 2 when held with possible sleepers.
void CUnfairLock::Lock()
{
    uint32_t expected = 0;
    if (m_word.compare_exchange_strong(expected, 1, std::memory_order_acquire))
        return;
    for (int attempt = 0; attempt < 256; ++attempt) {
        if (m_word.load(std::memory_order_relaxed) == 0) {
            // A failed exchange overwrites expected with the value it found.
            expected = 0;
            if (m_word.compare_exchange_weak(expected, 1, std::memory_order_acquire))
                return;
        } else {
            YieldHint();
        }
    }
    // Blocking: 2 marks a lock that may have sleepers.
    while (m_word.exchange(2, std::memory_order_acquire) != 0)
        m_word.wait(2, std::memory_order_relaxed);
}

void CUnfairLock::Unlock()
{
    // Only one sleeper is woken. It takes the lock by writing 2 again, so its own unlock wakes the
    // next.
    if (m_word.exchange(0, std::memory_order_release) == 2)
        m_word.notify_one();
}

void TEAM::Publish(bool wakeOne)
{
    // The epoch advances before waiters is read, while a waiter registers before it rechecks the
    // epoch. In this sequentially consistent order at least one side sees the other, so no wake-up
    // is lost.
    epoch.fetch_add(1, std::memory_order_seq_cst);
    if (waiters.load(std::memory_order_seq_cst) != 0) {
        if (wakeOne)
            epoch.notify_one();
        else
            epoch.notify_all();
    }
}

void TEAM::Finish()
{
    // Stored before the epoch moves, so a member that sees the new epoch also sees done.
    done.store(1, std::memory_order_release);
    Publish(false);
}

// The caller must read seen before its last look for work; otherwise work published in between
// could go unnoticed.
void TEAM::WaitForChange(uint32_t seen)
{
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    do {
        for (int i = 0; i < 64; ++i)
            YieldHint();
        if (epoch.load(std::memory_order_acquire) != seen)
            return;
    } while (Clock::now() - start < std::chrono::microseconds(100));
    waiters.fetch_add(1, std::memory_order_seq_cst);
    if (epoch.load(std::memory_order_seq_cst) == seen)
        epoch.wait(seen, std::memory_order_acquire);
    // Relaxed is enough: a count that is briefly too high costs only a needless notify.
    waiters.fetch_sub(1, std::memory_order_relaxed);
}

}  // namespace ParallelSortDetail
