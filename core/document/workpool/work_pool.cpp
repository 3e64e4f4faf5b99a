#include "core/document/workpool/work_pool.h"

#include "core/runtime/platform/map_fault_guard.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <iterator>
#include <list>
#include <new>
#include <mutex>
#include <system_error>
#include <thread>

namespace ov {
namespace {

struct CWorkItem {
    WorkFn fn;
    void* arg;
};

struct CWorkPool {
    std::mutex mutex;
    // A list, whose making allocates nothing: the pool made at first use never runs out of
    // memory (one item's node is allocated as it is queued).
    std::list<CWorkItem> queue;
    int nIdle = 0;     // workers waiting for an item (woken ones count until they look again)
    int nWorkers = 0;  // workers started
    // The wake count, changed under the mutex: an idle worker reads it under the mutex and
    // sleeps on the word (std::atomic::wait, the system's futex) until it differs; the
    // kernel compares the word, so each wake lets at least one idle worker look at the
    // queue again. A condition variable waited on with its predicate (the queue being
    // empty, notified under the same mutex) already saw a wake that came before the sleep;
    // what the word avoids is the system condition variable's own lost wake-up: the C
    // library's condition variable (its group-switching design, as here) has a known fault
    // in which a signal is taken by a waiter of an older group and a sleeping waiter stays
    // asleep with the queue full. No test can force that interleaving from outside.
    std::atomic<uint32_t> wakes{0};
};

// Made in place at first use, allocating nothing: memory that runs out then cannot throw
// out of the entry that first queues work (into a caller that takes no exception, or with
// no out-of-memory scope open, which ends the process). A first use that threw would be
// retried by the next call. Never destroyed: detached workers keep using it until the
// process ends.
CWorkPool& Pool()
{
    alignas(CWorkPool) static unsigned char storage[sizeof(CWorkPool)];
    static CWorkPool* const pool = ::new (static_cast<void*>(storage)) CWorkPool;
    return *pool;
}

std::atomic<WorkerStarter> g_pfnStartWorker{&StartDetachedWorker};

thread_local bool t_bPoolWorker = false;

std::atomic<void (*)(void*)> g_pfnItemHook{nullptr};
std::atomic<void*> g_pItemHookContext{nullptr};
// Hooks running now: a new hook is set only once none runs, so that none is left running
// on a context its test has let go (an item of other work may start at any time).
std::atomic<int> g_nItemHooksRunning{0};
// Items taken and not yet ended, for a test that waits for the pool to go idle: counted
// under the pool's lock as the item leaves the queue, so that an item is always queued or
// counted here until it has ended.
std::atomic<int> g_nItemsRunning{0};

void BeforeItem()
{
    // No hook set (all but a test's runs): nothing shared is written. One set after this
    // load is met by the next item; the setter waits only for calls that found a hook.
    if (!g_pfnItemHook.load(std::memory_order_relaxed))
        return;
    g_nItemHooksRunning.fetch_add(1);
    if (auto hook = g_pfnItemHook.load())
        hook(g_pItemHookContext.load());
    g_nItemHooksRunning.fetch_sub(1);
}

/// Runs one item taken from the queue (counted in g_nItemsRunning by the taker).
void RunTakenItem(WorkFn fn, void* arg)
{
    BeforeItem();
    fn(arg);
    g_nItemsRunning.fetch_sub(1);
}

void RunWorker(void* poolArg)
{
    auto& pool = *static_cast<CWorkPool*>(poolArg);
    t_bPoolWorker = true;
    std::unique_lock lock(pool.mutex);
    for (;;) {
        while (pool.queue.empty()) {
            ++pool.nIdle;
            const uint32_t seen = pool.wakes.load(std::memory_order_relaxed);
            lock.unlock();
            pool.wakes.wait(seen, std::memory_order_acquire);
            lock.lock();
            --pool.nIdle;
        }
        // The item's node leaves the queue under the lock and is freed outside it.
        std::list<CWorkItem> taken;
        taken.splice(taken.end(), pool.queue, pool.queue.begin());
        g_nItemsRunning.fetch_add(1);
        lock.unlock();
        RunTakenItem(taken.front().fn, taken.front().arg);
        taken.clear();
        lock.lock();
    }
}

// Starts one worker (without the pool's lock); true when it started. A thread that cannot
// be made for want of memory is one that cannot be started.
bool StartWorker(CWorkPool& pool)
{
    bool started = false;
    auto start = [&] { started = g_pfnStartWorker.load()(&RunWorker, &pool); };
    if (!CallCatchNoMemory(start))
        started = false;
    if (started) {
        std::lock_guard lock(pool.mutex);
        ++pool.nWorkers;
    }
    return started;
}

// The item runs as on a worker: no out-of-memory scope of this thread's callers catches
// what it raises (on a worker that ends the process), and an exception ends the process.
void RunAsWorker(WorkFn fn, void* arg) noexcept
{
    CNoMemoryJump* const scopes = GetNoMemoryScope();
    SetNoMemoryScope(nullptr);
    // Nor does a map-fault guard of a waiter's callers: a fault would jump out of the item
    // and the waiter's frames while workers still use them.
    RunOutsideMapFaultGuard(fn, arg);
    SetNoMemoryScope(scopes);
}

}  // namespace

bool StartDetachedWorker(void (*entry)(void*), void* arg)
{
    try {
        std::thread(entry, arg).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

bool IsPoolWorkerThread()
{
    return t_bPoolWorker;
}

WorkerStarter SetWorkerStarter(WorkerStarter starter)
{
    return g_pfnStartWorker.exchange(starter ? starter : &StartDetachedWorker);
}

bool SubmitWork(WorkFn fn, void* arg)
{
    CWorkPool& pool = Pool();
    {
        std::lock_guard lock(pool.mutex);
        // Running out of memory here must not escape to the caller, whose items queued
        // before this one would run on its unwound frames: nothing is queued, and the
        // caller runs the item itself.
        auto push = [&] { pool.queue.push_back({fn, arg}); };
        if (!CallCatchNoMemory(push))
            return false;
        if (pool.nIdle >= static_cast<int>(pool.queue.size())) {
            pool.wakes.fetch_add(1, std::memory_order_release);
            pool.wakes.notify_one();
            return true;
        }
    }
    // Thread creation can take long: it runs without the pool's lock, so workers and
    // other submitters go on meanwhile. The new worker may find the queue already empty.
    if (StartWorker(pool))
        return true;
    std::lock_guard lock(pool.mutex);
    // No thread: the item is taken back unless a worker already took it (then it runs).
    // Items with the same function and argument are alike, so any one of them will do.
    for (auto it = pool.queue.rbegin(); it != pool.queue.rend(); ++it) {
        if (it->fn == fn && it->arg == arg) {
            pool.queue.erase(std::next(it).base());
            return false;
        }
    }
    return true;
}

bool RunQueuedWorkHere(WorkFn fn, void* arg)
{
    CWorkPool& pool = Pool();
    {
        std::lock_guard lock(pool.mutex);
        const auto it = std::find_if(pool.queue.begin(), pool.queue.end(),
                                     [&](const CWorkItem& item) { return item.fn == fn && item.arg == arg; });
        if (it == pool.queue.end())
            return false;
        pool.queue.erase(it);
        g_nItemsRunning.fetch_add(1);
    }
    BeforeItem();
    RunAsWorker(fn, arg);
    g_nItemsRunning.fetch_sub(1);
    return true;
}

void SetWorkItemHookForTest(void (*hook)(void*), void* ctx)
{
    // An item that starts from here on finds no hook, and one that found the old hook has
    // ended it before the context changes.
    g_pfnItemHook.store(nullptr);
    while (g_nItemHooksRunning.load() != 0)
        std::this_thread::yield();
    g_pItemHookContext.store(ctx);
    g_pfnItemHook.store(hook);
}

int WorkPoolWorkerCount()
{
    CWorkPool& pool = Pool();
    std::lock_guard lock(pool.mutex);
    return pool.nWorkers;
}

bool WorkPoolIdle()
{
    CWorkPool& pool = Pool();
    std::lock_guard lock(pool.mutex);
    return pool.queue.empty() && g_nItemsRunning.load() == 0;
}

int QueuedWorkCount()
{
    CWorkPool& pool = Pool();
    std::lock_guard lock(pool.mutex);
    return static_cast<int>(pool.queue.size());
}

void ForgetUnstartedWorkers(int n)
{
    CWorkPool& pool = Pool();
    std::lock_guard lock(pool.mutex);
    pool.nWorkers -= std::clamp(n, 0, pool.nWorkers);
}

}  // namespace ov
