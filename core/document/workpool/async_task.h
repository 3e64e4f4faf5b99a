#pragma once
// Reference-counted tasks on the worker pool: RunAsync makes and submits one, WaitAsyncTask
// blocks until it ran, ReleaseAsyncTask drops the caller's reference.

#include "core/document/workpool/work_pool.h"

#include <atomic>
#include <cstdint>
#include <new>
#include <utility>

namespace ov {
namespace AsyncDetail {

/// A task: two references when made (the submitter's and the pool's), a done flag, its run
/// and delete functions; the callable follows in the derived record.
struct TASK {
    std::atomic<int32_t> m_nRefs{2};
    std::atomic<int32_t> m_bDone{0};
    void (*m_pfnRun)(TASK*) = nullptr;
    void (*m_pfnDelete)(TASK*) = nullptr;
};

template <class TFn>
struct TASK_OF : TASK {
    explicit TASK_OF(TFn&& fn) : m_fn(std::move(fn))
    {
        m_pfnRun = [](TASK* t) { static_cast<TASK_OF*>(t)->m_fn(); };
        m_pfnDelete = [](TASK* t) { delete static_cast<TASK_OF*>(t); };
    }
    TFn m_fn;
};

struct STATE_BASE {
    /// The pool's entry: runs the task, sets its done flag, wakes waiters and drops the
    /// pool's reference.
    static void Callback(void* task);
};

}  // namespace AsyncDetail

using AsyncTask = AsyncDetail::TASK;

/// Hands the task to the worker pool; when the pool refuses it, runs it on this thread.
void SubmitAsyncTask(AsyncTask* task);
/// Blocks until the task has run.
void WaitAsyncTask(AsyncTask* task);
/// Drops one reference; the last one deletes the task.
void ReleaseAsyncTask(AsyncTask* task);

/// Makes a task of fn and submits it; the caller waits for it and releases it. Null only
/// when no task record can be had (fn then ran on this thread).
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
