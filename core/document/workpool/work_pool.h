#pragma once
// The core's worker pool: one process-wide first-in, first-out queue of work
// items run by detached worker threads that never exit; a waiter may take an item
// no worker has taken yet and run it itself.

namespace ov {

/// A work item: a plain function and the untyped pointer passed to it.
/// It must not throw; the worker thread would end the process.
using WorkFn = void (*)(void* arg);

/// Appends (fn, arg) to the pool's queue (the pool is made at first use) and
/// answers true. When fewer workers are idle than items are queued, one more
/// detached worker is started, outside the pool's lock; otherwise one idle worker
/// is woken. When the needed thread cannot be started and no worker took the item
/// meanwhile, the item is taken out of the queue again and the answer is false:
/// the caller undoes what it prepared (or runs the item itself).
/// Thread-safe; items run in queue order (but for those taken back by `RunQueuedWorkHere`),
/// each exactly once.
bool SubmitWork(WorkFn fn, void* arg);

/// A waiter's road that never depends on a worker coming: when (fn, arg) is still queued
/// (no worker has taken it: none was woken in time, or the system has not yet run the
/// thread started for it), it is taken out of the queue and runs on this thread at once, as
/// on a worker (no out-of-memory scope of this thread's callers catches what it raises; an
/// exception ends the process; no map-fault guard of theirs is around it: a fault outside
/// the item's own guards reads zeros), and the answer is true. Unlike on a worker, it runs
/// with every lock the waiter holds: a lock the item takes that the waiter holds deadlocks
/// when plain, and when it lets its owner in again (the owner-tagged document locks) the
/// item gets in where a worker would wait, so a waiter may take back only items that take
/// no lock it holds. False when no such item is queued
/// (a worker took it: it runs or ran). Thread-safe.
bool RunQueuedWorkHere(WorkFn fn, void* arg);


/// True on a thread the pool started as its worker (an item taken back by a waiter runs on
/// the waiter's thread, which stays outside the pool). Thread-safe.
bool IsPoolWorkerThread();

/// Starts one detached thread running entry(arg); false when none could be made.
using WorkerStarter = bool (*)(void (*entry)(void*), void* arg);

/// The pool's default starter (std::thread, detached).
bool StartDetachedWorker(void (*entry)(void*), void* arg);

/// Seam for tests: replaces how the pool starts its workers (null restores
/// the default) and returns the previous starter.
WorkerStarter SetWorkerStarter(WorkerStarter starter);

/// Number of workers started so far (they never exit). Thread-safe.
int WorkPoolWorkerCount();

/// Seam for tests: hook(ctx) runs on the thread that takes each work item, just before the
/// item runs there (a worker, or a waiter that took it back); null to stop. A test changes
/// what the items will read there, once the work has begun. Items of any work call it (a
/// deferred free too): a test that counts its own work's items sets it once
/// `WorkPoolIdle()`. It returns once no call of the hook it replaces still runs, so the
/// old context may go then. Thread-safe, but never called from a hook, and a hook never
/// waits for the thread that sets hooks (either would wait for itself for ever).
void SetWorkItemHookForTest(void (*hook)(void*), void* ctx);

/// Seam for tests: no item is queued and none taken is still running. Thread-safe.
bool WorkPoolIdle();

/// Seam for tests: the number of items queued that no worker has taken yet. Thread-safe.
int QueuedWorkCount();

/// Seam for tests: the pool no longer counts `n` workers a test's starter answered as
/// started but whose threads it never made (at most as many as are counted). Items still
/// queued are left to the workers that exist. Thread-safe.
void ForgetUnstartedWorkers(int n);

}  // namespace ov
