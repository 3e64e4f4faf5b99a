// One part of a large selection's text as a task of the worker pool.

#include "core/document/text/sel_string_part_task.h"

#include "core/document/doc_core.h"
#include "core/document/workpool/work_pool.h"

void GetSelStringPartTask(CSelStringPartTask* task)
{
    const int32_t status = task->m_pDoc->GetSelStringLogicalBufMapKind(task->m_pData, task->m_pPart);
    std::lock_guard<std::mutex> lock(task->m_pWait->m_mutex);
    task->m_nStatus = status;
    ++task->m_pWait->m_nFinished;
    task->m_pWait->m_cv.notify_all();
}

bool SubmitSelStringPartTask(CSelStringPartTask* task)
{
    if (ov::SubmitWork([](void* t) { GetSelStringPartTask(static_cast<CSelStringPartTask*>(t)); }, task))
        return true;
    GetSelStringPartTask(task);
    return false;
}

void WaitSelStringParts(CSelStringPartWait& wait, int count)
{
    std::unique_lock<std::mutex> lock(wait.m_mutex);
    wait.m_cv.wait(lock, [&] { return wait.m_nFinished >= count; });
}
