#include "core/document/workpool/work_pool.h"

#include "core/runtime/platform/no_memory.h"

#include <atomic>
#include <condition_variable>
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
        lock.unlock();
        item.fn(item.arg);
        lock.lock();
    }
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
