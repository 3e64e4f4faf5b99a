#include "core/document/workpool/work_pool.h"

#include "core/runtime/platform/no_memory.h"

#include <algorithm>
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
    return SubmitWorkBatch(fn, arg, 1) == 1;
}

int SubmitWorkBatch(WorkFn fn, void* arg, int count)
{
    if (count <= 0)
        return 0;
    CWorkPool& pool = Pool();
    int queued = 0, wake = 0, idle = 0;
    {
        std::lock_guard lock(pool.mutex);
        // Running out of memory here must not escape to the caller, whose items queued
        // before these would run on its unwound frames: what could not be queued is refused,
        // and the caller runs it itself.
        auto push = [&] {
            for (; queued < count; ++queued)
                pool.queue.push_back({fn, arg});
        };
        CallCatchNoMemory(push);
        if (queued == 0)
            return 0;
        // As one submission after another would: an item finding an idle worker for it
        // (the idle ones not already counted for the items queued before) wakes one, every
        // other item needs a new worker.
        idle = pool.nIdle;
        const int before = static_cast<int>(pool.queue.size()) - queued;
        wake = std::clamp(idle - before, 0, queued);
    }
    // The woken workers take the lock as soon as they run: waking them after it is free
    // spares each a second wait. A worker counted idle is waiting, or was woken already and
    // takes items until the queue is empty, so no item is left without a worker.
    if (wake > 0 && wake >= idle)
        pool.wake.notify_all();
    else
        for (int i = 0; i < wake; ++i)
            pool.wake.notify_one();
    const int starts = queued - wake;
    if (starts == 0)
        return queued;
    // Thread creation can take long: it runs without the pool's lock, so workers and
    // other submitters go on meanwhile. A new worker may find the queue already empty.
    // A thread that cannot be made for want of memory is one that cannot be started.
    int started = 0;
    for (int i = 0; i < starts; ++i) {
        bool ok = false;
        auto start = [&] { ok = g_pfnStartWorker.load()(&RunWorker, &pool); };
        if (CallCatchNoMemory(start) && ok)
            ++started;
    }
    std::lock_guard lock(pool.mutex);
    pool.nWorkers += started;
    // For each thread not started an item is taken back unless workers already took them
    // all (then they run). Items with the same function and argument are alike, so any one
    // of them will do.
    int takenBack = 0;
    for (auto it = pool.queue.rbegin(); it != pool.queue.rend() && takenBack < starts - started;) {
        if (it->fn == fn && it->arg == arg) {
            it = std::make_reverse_iterator(pool.queue.erase(std::next(it).base()));
            ++takenBack;
        } else {
            ++it;
        }
    }
    return queued - takenBack;
}

int WorkPoolWorkerCount()
{
    CWorkPool& pool = Pool();
    std::lock_guard lock(pool.mutex);
    return pool.nWorkers;
}

}  // namespace ov
