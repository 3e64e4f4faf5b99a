#pragma once
// The task of one part of a large selection's text on the worker pool: the part runs
// through the document's part routine and then counts itself finished on a shared wait
// record, waking every waiter. A waiter takes back the parts no worker has taken yet.

#include <condition_variable>
#include <cstdint>
#include <mutex>

class CDocCore;
struct CGetSelStringData;
struct CGetSelStringUniqData;

/// The wait record the parts of one request share: the count of finished parts changes
/// only under the mutex, and the condition variable is signalled with it held.
struct CSelStringPartWait {
    std::mutex m_mutex;
    std::condition_variable m_cv;
    int m_nFinished = 0;
};

/// One part's task record, in the gatherer's frame (which outlives the task because the
/// gatherer waits for every part).
struct CSelStringPartTask {
    CDocCore* m_pDoc = nullptr;
    CGetSelStringData* m_pData = nullptr;
    CGetSelStringUniqData* m_pPart = nullptr;
    CSelStringPartWait* m_pWait = nullptr;
    /// The part's status; 1 until it ran.
    int32_t m_nStatus = 1;
};

/// Runs the part (`CDocCore::GetSelStringLogicalBufMapKind`; a part that starts after a
/// cancel copies nothing and answers 1), stores its status, then counts it finished and
/// wakes every waiter.
void GetSelStringPartTask(CSelStringPartTask* task);
/// The pool's entry: submits with `ov::SubmitWork`; when the pool refuses, the caller
/// runs the same routine on its own thread. True when the pool took the task.
bool SubmitSelStringPartTask(CSelStringPartTask* task);
/// Runs here, one after another, the tasks [first, end) no worker has taken yet (none was
/// woken in time, or the system has not yet run the thread started for them), as on a
/// worker (see `ov::RunQueuedWorkHere`).
void RunQueuedSelStringParts(CSelStringPartTask* tasks, int first, int end);
/// Waits until the count tasks have finished; a task no worker has taken yet runs on this
/// thread first, so the wait never depends on a worker that does not come.
void WaitSelStringParts(CSelStringPartWait& wait, CSelStringPartTask* tasks, int count);
