#pragma once
// Reference-counted tasks on the worker pool: RunAsync makes and submits one, WaitAsyncTask
// blocks until it ran (WaitAsyncTaskFor for at most a given time), ReleaseAsyncTask drops the
// caller's reference. A callable that returns a value leaves it in its task; a HANDLE owns the
// caller's reference, reads that result and waits before it lets go.

#include "core/document/workpool/work_pool.h"

#include <atomic>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

namespace ov {
namespace AsyncDetail {

/// A task: two references when made (the submitter's and the pool's), a done flag, its run
/// and delete functions; the callable follows in the derived record.
struct TASK {
    std::atomic<int32_t> m_nRefs{2};
    std::atomic<int32_t> m_bDone{0};
    /// Waiters asleep on the done word with a time limit: the run's end wakes them.
    std::atomic<int32_t> m_nSleepers{0};
    void (*m_pfnRun)(TASK*) = nullptr;
    void (*m_pfnDelete)(TASK*) = nullptr;
};

/// The result slot of a task whose callable returns R: cleared when built, set by the run
/// just before the task is marked done.
template <class R>
struct RESULT_OF {
    R m_result{};
    bool m_bHasResult = false;
};

template <>
struct RESULT_OF<void> {};

template <class TFn>
struct TASK_OF : TASK, RESULT_OF<std::invoke_result_t<TFn&>> {
    using RESULT = std::invoke_result_t<TFn&>;

    explicit TASK_OF(TFn&& fn) : m_fn(std::move(fn))
    {
        m_pfnRun = [](TASK* t) {
            auto* self = static_cast<TASK_OF*>(t);
            if constexpr (std::is_void_v<RESULT>) {
                self->m_fn();
            } else {
                self->m_result = self->m_fn();
                self->m_bHasResult = true;
            }
        };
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
/// Blocks until the task has run (at once for null: such a task ran on the caller). A task
/// still queued (no worker took it yet) is taken back and runs on this thread, as on a worker.
void WaitAsyncTask(AsyncTask* task);
/// Waits at most ns nanoseconds (a few looks first, then asleep until the task's end wakes it
/// or the limit passes) and answers whether the task has run. When the limit passed and no
/// worker has taken the task yet, on a pool worker it runs on this thread before the answer
/// (see `RunQueuedWorkHere`: the waiter must hold no lock the task takes); on any other
/// thread it stays queued for a worker and the answer is false, so the caller's loop goes on
/// reporting progress and looking at a cancel. With ns <= 0 it only looks.
/// True for null.
bool WaitAsyncTaskFor(AsyncTask* task, int64_t ns);
/// How many times this thread's WaitAsyncTaskFor went to sleep (for tests).
int64_t AsyncTaskSleepsOfThisThread();
/// The futex call of the timed wait (the system's by default), replaced by tests to see a
/// failing call: answers the previous one. The call answers 0 or -1 with errno set.
using AsyncTaskFutexCall = long (*)(int32_t* word, int op, int32_t value, const void* limit);
AsyncTaskFutexCall SetAsyncTaskFutexCallForTests(AsyncTaskFutexCall call);
/// Drops one reference; the last one deletes the task.
void ReleaseAsyncTask(AsyncTask* task);

/// Makes a task of fn and submits it; the caller waits for it and releases it (or hands it
/// to a HANDLE). For a callable without a result it is null when no task record can be had
/// (fn then ran on this thread); for one with a result that failure throws before anything
/// runs, so a result is never lost.
template <class TFn>
AsyncDetail::TASK_OF<TFn>* RunAsync(TFn fn)
{
    using TTask = AsyncDetail::TASK_OF<TFn>;
    if constexpr (std::is_void_v<typename TTask::RESULT>) {
        auto* task = new (std::nothrow) TTask(std::move(fn));
        if (!task) {
            fn();
            return nullptr;
        }
        SubmitAsyncTask(task);
        return task;
    } else {
        auto* task = new TTask(std::move(fn));
        SubmitAsyncTask(task);
        return task;
    }
}

namespace AsyncDetail {

/// Owns the caller's reference to a task made by RunAsync: Get waits and returns the result;
/// destruction waits too, so the task never outlives the frame whose data it uses.
template <class R>
class HANDLE {
public:
    template <class TFn>
    explicit HANDLE(TASK_OF<TFn>* task) : m_pTask(task)
    {
        static_assert(std::is_same_v<typename TASK_OF<TFn>::RESULT, R>);
        if constexpr (!std::is_void_v<R>)
            m_pSlot = task;
    }
    HANDLE(HANDLE&& other) noexcept : m_pTask(std::exchange(other.m_pTask, nullptr)), m_pSlot(std::exchange(other.m_pSlot, nullptr)) {}
    HANDLE(const HANDLE&) = delete;
    HANDLE& operator=(const HANDLE&) = delete;
    HANDLE& operator=(HANDLE&&) = delete;
    ~HANDLE()
    {
        WaitAsyncTask(m_pTask);
        ReleaseAsyncTask(m_pTask);
    }

    AsyncTask* Task() const { return m_pTask; }
    void Wait() const { WaitAsyncTask(m_pTask); }
    bool WaitFor(int64_t ns) const { return WaitAsyncTaskFor(m_pTask, ns); }

    /// Waits for the task and returns its result.
    R Get() const
    {
        WaitAsyncTask(m_pTask);
        if constexpr (!std::is_void_v<R>)
            return m_pSlot->m_result;
    }
    /// Whether the run stored its result (true once a wait has returned).
    bool HasResult() const
    {
        if constexpr (std::is_void_v<R>)
            return m_pTask == nullptr || m_pTask->m_bDone.load(std::memory_order_acquire) != 0;
        else
            return m_pSlot->m_bHasResult && m_pTask->m_bDone.load(std::memory_order_acquire) != 0;
    }

private:
    AsyncTask* m_pTask;
    RESULT_OF<std::conditional_t<std::is_void_v<R>, int, R>>* m_pSlot = nullptr;
};

template <class TFn>
HANDLE(TASK_OF<TFn>*) -> HANDLE<typename TASK_OF<TFn>::RESULT>;

}  // namespace AsyncDetail

}  // namespace ov
