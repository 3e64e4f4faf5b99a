// One part of a large selection's text as a task of the worker pool.

#include "core/document/text/sel_string_part_task.h"

#include "core/document/doc_core.h"
#include "core/document/text/sel_string.h"
#include "core/document/workpool/work_pool.h"

namespace {

// Each part goes through submission and is then waited for; whichever thread runs it, it ends in
// the same routine, which adds one to the shared count.
void PartEntry(void* task)
{
    GetSelStringPartTask(static_cast<CSelStringPartTask*>(task));
}

}  // namespace

void GetSelStringPartTask(CSelStringPartTask* task)
{
    const int32_t status = task->m_pData->m_bCancel.load(std::memory_order_relaxed)
                               ? 1
                               : task->m_pDoc->GetSelStringLogicalBufMapKind(task->m_pData, task->m_pPart);
    // Notifying under the lock keeps a waiter from returning, and its wait record from going,
    // before the notify ends.
    std::lock_guard<std::mutex> lock(task->m_pWait->m_mutex);
    task->m_nStatus = status;
    ++task->m_pWait->m_nFinished;
    task->m_pWait->m_cv.notify_all();
}

bool SubmitSelStringPartTask(CSelStringPartTask* task)
{
    if (ov::SubmitWork(&PartEntry, task))
        return true;
    // A refused part is counted here too, so the waiter's count still includes it.
    GetSelStringPartTask(task);
    return false;
}

void RunQueuedSelStringParts(CSelStringPartTask* tasks, int first, int end)
{
    // The pool finds an item by function and argument, so both must match the submission.
    for (int k = first; k < end; ++k)
        ov::RunQueuedWorkHere(&PartEntry, &tasks[k]);
}

void WaitSelStringParts(CSelStringPartWait& wait, CSelStringPartTask* tasks, int count)
{
    // Must precede the lock: a part run here takes the same non-recursive mutex.
    RunQueuedSelStringParts(tasks, 0, count);
    std::unique_lock<std::mutex> lock(wait.m_mutex);
    wait.m_cv.wait(lock, [&] { return wait.m_nFinished >= count; });
}
