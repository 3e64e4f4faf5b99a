#include "core/document/workpool/async_task.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace ov {
namespace {

void Finish(AsyncTask* task)
{
    task->m_bDone.store(1, std::memory_order_release);
    task->m_bDone.notify_all();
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
    while (!task->m_bDone.load(std::memory_order_acquire))
        task->m_bDone.wait(0, std::memory_order_acquire);
}

bool WaitAsyncTaskFor(AsyncTask* task, int64_t ns)
{
    if (!task || task->m_bDone.load(std::memory_order_acquire))
        return true;
    using Clock = std::chrono::steady_clock;
    // Capped so that the deadline cannot overflow the clock (that cap is still centuries).
    const int64_t limit = INT64_MAX / 2;
    const Clock::time_point deadline = Clock::now() + std::chrono::nanoseconds(ns < limit ? ns : limit);
    // Polls rather than a timed wait on the done word. Most tasks a caller waits for are
    // short, so the first polls come after a few yields and 20 us sleeps, growing to 1 ms:
    // a short task costs its caller microseconds, and the overrun stays below 1 ms.
    if (ns <= 0)
        return false;
    for (int yields = 0; yields < 64; ++yields) {
        if (task->m_bDone.load(std::memory_order_acquire))
            return true;
        std::this_thread::yield();
    }
    std::chrono::microseconds step(20);
    for (;;) {
        if (deadline - Clock::now() <= Clock::duration::zero())
            return task->m_bDone.load(std::memory_order_acquire) != 0;
        if (task->m_bDone.load(std::memory_order_acquire))
            return true;
        std::this_thread::sleep_for(step);
        step = std::min(step * 2, std::chrono::microseconds(1000));
        if (task->m_bDone.load(std::memory_order_acquire))
            return true;
    }
}

void ReleaseAsyncTask(AsyncTask* task)
{
    if (task && task->m_nRefs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        task->m_pfnDelete(task);
}

}  // namespace ov
