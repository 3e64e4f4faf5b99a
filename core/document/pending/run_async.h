#pragma once
// Stand-in until the reading engine's task layer lands in the worker pool: one task on the
// pool that the caller waits for and releases (same calls as that layer).

#include "core/document/workpool/work_pool.h"

#include <atomic>
#include <cstdint>
#include <new>
#include <utility>

namespace ov {

struct AsyncTask {
    std::atomic<int32_t> m_nRefs{2};
    std::atomic<int32_t> m_bDone{0};
    void (*m_pfnRun)(AsyncTask*) = nullptr;
    void (*m_pfnDelete)(AsyncTask*) = nullptr;
};

namespace AsyncDetail {
template <class TFn>
struct TASK_OF : AsyncTask {
    explicit TASK_OF(TFn&& fn) : m_fn(std::move(fn))
    {
        m_pfnRun = [](AsyncTask* t) { static_cast<TASK_OF*>(t)->m_fn(); };
        m_pfnDelete = [](AsyncTask* t) { delete static_cast<TASK_OF*>(t); };
    }
    TFn m_fn;
};
}  // namespace AsyncDetail

/// Hands the task to the pool; runs it on this thread when the pool refuses it.
void SubmitAsyncTask(AsyncTask* task);
/// Blocks until the task has run (null: returns at once).
void WaitAsyncTask(AsyncTask* task);
/// Drops one reference; the last deletes the task.
void ReleaseAsyncTask(AsyncTask* task);

/// Runs fn on the pool; null when no task record could be had (fn then ran here).
template <class TFn>
AsyncTask* RunAsync(TFn fn)
{
    auto* task = new (std::nothrow) AsyncDetail::TASK_OF<TFn>(std::move(fn));
    if (!task) {
        fn();
        return nullptr;
    }
    SubmitAsyncTask(task);
    return task;
}

}  // namespace ov
