// Enter/leave cost of the core's locks beside the standard library's, alone
// and with every benchmark thread taking the same lock.
#include "core/runtime/platform/locks.h"

#include <benchmark/benchmark.h>

#include <mutex>

namespace {

ov::CUnfairLock g_unfair;
ov::CCriticalSection g_section;
std::mutex g_mutex;
std::recursive_mutex g_recursive;
// A plain long, guarded by whichever lock the running benchmark takes.
long g_counter = 0;

// Works with any type that has lock() and unlock(). The increment keeps the critical section short
// but not empty, so the lock's own cost dominates.
template <typename TLock>
void LockUnlock(benchmark::State& state, TLock& lock)
{
    for (auto _ : state) {
        lock.lock();
        ++g_counter;
        lock.unlock();
    }
    benchmark::DoNotOptimize(g_counter);
    state.SetItemsProcessed(state.iterations());
}

void BM_UnfairLock(benchmark::State& state) { LockUnlock(state, g_unfair); }
void BM_CriticalSection(benchmark::State& state) { LockUnlock(state, g_section); }
void BM_StdMutex(benchmark::State& state) { LockUnlock(state, g_mutex); }
void BM_StdRecursiveMutex(benchmark::State& state) { LockUnlock(state, g_recursive); }

void BM_CriticalSectionNested(benchmark::State& state)
{
    // The second guard enters a section its thread already holds. Guards are destroyed in reverse
    // order, so inner leaves first; one item here is two enters and two leaves.
    for (auto _ : state) {
        ov::CCriticalSectionLock outer(g_section);
        ov::CCriticalSectionLock inner(g_section);
        ++g_counter;
    }
    benchmark::DoNotOptimize(g_counter);
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

// Runs with 1, 2, 4 and 8 threads. Wall-clock time is used because a thread asleep on a lock
// consumes no CPU time.
BENCHMARK(BM_UnfairLock)->ThreadRange(1, 8)->UseRealTime();
BENCHMARK(BM_CriticalSection)->ThreadRange(1, 8)->UseRealTime();
BENCHMARK(BM_StdMutex)->ThreadRange(1, 8)->UseRealTime();
BENCHMARK(BM_StdRecursiveMutex)->ThreadRange(1, 8)->UseRealTime();
BENCHMARK(BM_CriticalSectionNested)->Threads(1);

BENCHMARK_MAIN();
