#include "core/document/workpool/async_task.h"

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

void ReleaseAsyncTask(AsyncTask* task)
{
    if (task && task->m_nRefs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        task->m_pfnDelete(task);
}

}  // namespace ov
