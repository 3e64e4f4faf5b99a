#include "core/document/workpool/async_task.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <ctime>
#include <thread>

namespace ov {
namespace {

thread_local int64_t t_nSleeps = 0;

long SystemFutex(int32_t* word, int op, int32_t value, const void* limit)
{
    return syscall(SYS_futex, word, op, value, limit, nullptr, 0);
}

std::atomic<AsyncTaskFutexCall> g_futex{SystemFutex};

// The done word's futex: a timed sleep until the word leaves 0 or a wake.
int32_t* DoneWord(AsyncTask* task)
{
    static_assert(sizeof(std::atomic<int32_t>) == sizeof(int32_t) && std::atomic<int32_t>::is_always_lock_free);
    return reinterpret_cast<int32_t*>(&task->m_bDone);
}

void Finish(AsyncTask* task)
{
    // Sequentially consistent with the sleepers' count: a waiter that counted itself before
    // this store is woken below, one that counts itself after it sees the word set.
    task->m_bDone.store(1, std::memory_order_seq_cst);
    task->m_bDone.notify_all();
    if (task->m_nSleepers.load(std::memory_order_seq_cst) != 0)
        syscall(SYS_futex, DoneWord(task), FUTEX_WAKE_PRIVATE, INT32_MAX, nullptr, nullptr, 0);
    ReleaseAsyncTask(task);
}

}  // namespace

void AsyncDetail::STATE_BASE::Callback(void* arg)
{
    auto* task = static_cast<AsyncTask*>(arg);
    task->m_pfnRun(task);
    Finish(task);
}

void SubmitAsyncTask(AsyncTask* task)
{
    if (!SubmitWork(&AsyncDetail::STATE_BASE::Callback, task))
        AsyncDetail::STATE_BASE::Callback(task);
}

void WaitAsyncTask(AsyncTask* task)
{
    if (!task)
        return;
    // A task no worker has taken yet runs here, now: the wait never depends on a worker
    // that was not woken or that the system has not run yet.
    if (!task->m_bDone.load(std::memory_order_acquire) &&
        RunQueuedWorkHere(&AsyncDetail::STATE_BASE::Callback, task))
        return;
    while (!task->m_bDone.load(std::memory_order_acquire))
        task->m_bDone.wait(0, std::memory_order_acquire);
}

bool WaitAsyncTaskFor(AsyncTask* task, int64_t ns)
{
    if (!task || task->m_bDone.load(std::memory_order_acquire))
        return true;
    if (ns <= 0)
        return false;
    using Clock = std::chrono::steady_clock;
    // Capped so that the deadline cannot overflow the clock (that cap is still centuries).
    const int64_t limit = INT64_MAX / 2;
    const Clock::time_point deadline = Clock::now() + std::chrono::nanoseconds(ns < limit ? ns : limit);
    // Most tasks a caller waits for are short: a few looks first, then asleep on the done
    // word until the task's end wakes this thread or the limit passes (no polling: the wait
    // ends as the task does).
    for (int yields = 0; yields < 64; ++yields) {
        if (task->m_bDone.load(std::memory_order_acquire))
            return true;
        std::this_thread::yield();
    }
    task->m_nSleepers.fetch_add(1, std::memory_order_seq_cst);
    bool done = false;
    for (;;) {
        if (task->m_bDone.load(std::memory_order_seq_cst)) {
            done = true;
            break;
        }
        const Clock::duration left = deadline - Clock::now();
        if (left <= Clock::duration::zero())
            break;
        const int64_t leftNs = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        timespec wait{};
        wait.tv_sec = time_t(leftNs / 1'000'000'000);
        wait.tv_nsec = long(leftNs % 1'000'000'000);
        ++t_nSleeps;
        // Returns at a wake, at the limit, on a signal, or at once when the word is set. A
        // call that cannot sleep at all (no futex, a filter refusing it) would make this loop
        // spin to the limit: the wait sleeps 1 ms instead and looks again.
        const AsyncTaskFutexCall futex = g_futex.load(std::memory_order_relaxed);
        const int error = futex(DoneWord(task), FUTEX_WAIT_PRIVATE, 0, &wait) == 0 ? 0 : errno;
        if (error != 0 && error != EAGAIN && error != EINTR && error != ETIMEDOUT)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    task->m_nSleepers.fetch_sub(1, std::memory_order_seq_cst);
    // The limit passed and no worker has taken the task yet. On a thread outside the pool the
    // wait leaves it queued: its caller's loop reports progress and looks at a cancel between
    // waits, and a worker will come (the pool's wake count loses no wake). Run here, a task
    // (a whole worker's loop, claiming item after item) would end only at its end, with no
    // progress and no cancel. On a pool worker waiting could starve the pool (the worker
    // that would take the task may be this one): there the task runs here, now.
    if (!done && IsPoolWorkerThread() && !task->m_bDone.load(std::memory_order_acquire) &&
        RunQueuedWorkHere(&AsyncDetail::STATE_BASE::Callback, task))
        done = true;
    return done || task->m_bDone.load(std::memory_order_acquire) != 0;
}

int64_t AsyncTaskSleepsOfThisThread()
{
    return t_nSleeps;
}

AsyncTaskFutexCall SetAsyncTaskFutexCallForTests(AsyncTaskFutexCall call)
{
    return g_futex.exchange(call ? call : SystemFutex);
}

void ReleaseAsyncTask(AsyncTask* task)
{
    if (task && task->m_nRefs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        task->m_pfnDelete(task);
}

}  // namespace ov
