#include "core/document/workpool/work_pool.h"

#include "core/runtime/platform/no_memory.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <iterator>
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
    std::condition_variable wake;
    std::deque<CWorkItem> queue;
    // The queue's length, also read without the lock by a worker woken ahead.
    std::atomic<size_t> queued{0};
    // Woken-ahead workers that saw an item come.
    std::atomic<int64_t> wokenAheadTaken{0};
    // Workers woken ahead (WakeWorkerAhead) from their wake until they go back to the queue,
    // and their items not yet taken from the queue.
    int nAhead = 0;
    int nAheadQueued = 0;
    // Items other than those of woken-ahead workers taken from the queue so far.
    std::atomic<int64_t> taken{0};
    int nIdle = 0;     // workers waiting for an item (woken ones count until they run)
    int nWorkers = 0;  // workers started
};

// Never destroyed: detached workers keep using it until the process ends.
CWorkPool& Pool()
{
    static CWorkPool* pool = new CWorkPool;
    return *pool;
}

std::atomic<WorkerStarter> g_pfnStartWorker{&StartDetachedWorker};

void WaitAwakeForItem(void* arg);
// The pool's count of items taken when this worker took its woken-ahead item.
thread_local int64_t t_nTakenAtWake = 0;

void RunWorker(void* poolArg)
{
    auto& pool = *static_cast<CWorkPool*>(poolArg);
    std::unique_lock lock(pool.mutex);
    for (;;) {
        while (pool.queue.empty()) {
            ++pool.nIdle;
            pool.wake.wait(lock);
            --pool.nIdle;
        }
        const CWorkItem item = pool.queue.front();
        pool.queue.pop_front();
        if (item.fn == &WaitAwakeForItem) {
            --pool.nAheadQueued;
            t_nTakenAtWake = pool.taken.load(std::memory_order_relaxed);
        } else {
            pool.taken.fetch_add(1, std::memory_order_release);
        }
        pool.queued.store(pool.queue.size(), std::memory_order_release);
        lock.unlock();
        item.fn(item.arg);
        lock.lock();
    }
}

int64_t SteadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The item of a worker woken ahead (its argument is the steady-clock time in nanoseconds at
// which it gives up): awake until an item is queued, then back to the queue.
void WaitAwakeForItem(void* arg)
{
    CWorkPool& pool = Pool();
    const auto until = int64_t(reinterpret_cast<uintptr_t>(arg));
    for (int looks = 0;; ++looks) {
        // An item queued, or one taken by another worker since this one woke (it came, and
        // another was quicker): either way nothing is left to wait for.
        if (pool.queued.load(std::memory_order_acquire) != 0 ||
            pool.taken.load(std::memory_order_acquire) != t_nTakenAtWake) {
            pool.wokenAheadTaken.fetch_add(1, std::memory_order_relaxed);
            break;
        }
        // The clock is read every few looks: a look alone is a few nanoseconds.
        if (looks % 64 == 0 && SteadyNs() >= until)
            break;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    // From now on a submitter wakes a worker again; this one goes back to the queue and takes
    // up what is there (an item queued after this would have woken another).
    std::lock_guard lock(pool.mutex);
    --pool.nAhead;
}

}  // namespace

bool WakeWorkerAhead(int64_t spinNs)
{
    if (spinNs <= 0)
        return false;
    CWorkPool& pool = Pool();
    const int64_t until = SteadyNs() + spinNs;
    std::lock_guard lock(pool.mutex);
    // Only a worker that sleeps now is woken; none is started for it.
    if (pool.nIdle <= static_cast<int>(pool.queue.size()))
        return false;
    auto push = [&] { pool.queue.push_back({&WaitAwakeForItem, reinterpret_cast<void*>(uintptr_t(until))}); };
    if (!CallCatchNoMemory(push))
        return false;
    ++pool.nAhead;
    ++pool.nAheadQueued;
    pool.queued.store(pool.queue.size(), std::memory_order_release);
    pool.wake.notify_one();
    return true;
}

int64_t WorkPoolWokenAheadTaken()
{
    return Pool().wokenAheadTaken.load(std::memory_order_relaxed);
}

bool StartDetachedWorker(void (*entry)(void*), void* arg)
{
    try {
        std::thread(entry, arg).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

WorkerStarter SetWorkerStarter(WorkerStarter starter)
{
    return g_pfnStartWorker.exchange(starter ? starter : &StartDetachedWorker);
}

bool SubmitWork(WorkFn fn, void* arg)
{
    CWorkPool& pool = Pool();
    bool needWorker = false;
    {
        std::lock_guard lock(pool.mutex);
        // Running out of memory here must not escape to the caller, whose items queued
        // before this one would run on its unwound frames: nothing is queued, and the
        // caller runs the item itself.
        auto push = [&] { pool.queue.push_back({fn, arg}); };
        if (!CallCatchNoMemory(push))
            return false;
        pool.queued.store(pool.queue.size(), std::memory_order_release);
        // A worker woken ahead and still awake takes the item up: no sleeping one is woken.
        if (static_cast<int>(pool.queue.size()) - pool.nAheadQueued <= pool.nAhead)
            return true;
        needWorker = pool.nIdle < static_cast<int>(pool.queue.size());
        if (!needWorker)
            pool.wake.notify_one();
    }
    if (!needWorker)
        return true;
    // Thread creation can take long: it runs without the pool's lock, so workers and
    // other submitters go on meanwhile. The new worker may find the queue already empty.
    // A thread that cannot be made for want of memory is one that cannot be started.
    bool started = false;
    auto start = [&] { started = g_pfnStartWorker.load()(&RunWorker, &pool); };
    if (!CallCatchNoMemory(start))
        started = false;
    std::lock_guard lock(pool.mutex);
    if (started) {
        ++pool.nWorkers;
        return true;
    }
    // No thread: the item is taken back unless a worker already took it (then it runs).
    // Items with the same function and argument are alike, so any one of them will do.
    for (auto it = pool.queue.rbegin(); it != pool.queue.rend(); ++it) {
        if (it->fn == fn && it->arg == arg) {
            pool.queue.erase(std::next(it).base());
            pool.queued.store(pool.queue.size(), std::memory_order_release);
            return false;
        }
    }
    return true;
}

int WorkPoolWorkerCount()
{
    CWorkPool& pool = Pool();
    std::lock_guard lock(pool.mutex);
    return pool.nWorkers;
}

}  // namespace ov
