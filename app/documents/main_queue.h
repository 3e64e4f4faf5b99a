#pragma once
// The main loop as the documents see it: work posted from any thread runs later on the main
// thread. The toolkit installs the poster; tests install their own queue.
//
// A core operation that runs on the main thread lets the main loop turn while it reports
// progress (the progress window's event pump), and a question it asks runs a loop of its own
// (an alert). Work posted here, and every other source that reads or changes documents, must
// not run then: while the operation guard is up such work goes to OVRunWhenIdleOfOperations
// and runs once the operation has returned to the loop that called it. The guard is up for
// the whole operation (from its first report, OVHoldCoreOperation, until that loop turns
// again) and, counted, around each pump (COVCoreOperationGuard). So while a question the
// operation asks is up, everything queued here waits for the user's answer too: the quit on a
// termination signal, MCP calls and requests of the URL channel run once the operation has
// ended.

#include <functional>

using OVMainPoster = std::function<void(std::function<void()>)>;

/// Installs the poster (null: posted work is dropped) and makes the calling thread the main
/// thread.
void OVSetMainPoster(OVMainPoster poster);
/// Runs work later on the main thread.
void OVPostToMain(std::function<void()> work);
/// Whether the calling thread is the main thread.
bool OVIsMainThread();

/// Whether a core operation runs on the main thread now (it may be pumping the main loop, or
/// waiting in a loop of its own for an answer).
bool OVCoreOperationRunning();
/// Keeps the operation guard up for its lifetime (nesting counted). Main thread only. When
/// the last guard goes and work waits, its run is posted again.
class COVCoreOperationGuard {
public:
    COVCoreOperationGuard();
    ~COVCoreOperationGuard();
    COVCoreOperationGuard(const COVCoreOperationGuard&) = delete;
    COVCoreOperationGuard& operator=(const COVCoreOperationGuard&) = delete;
};
/// Runs work on the main thread from the main loop once no operation pumps it: never inside
/// this call and never while the guard is up; works queued here run in order. Any thread.
void OVRunWhenIdleOfOperations(std::function<void()> work);

/// How the toolkit tells that the main loop which called the running operation turns again:
/// it runs `back` once then, and not in the loops the operation runs itself (its pump, an
/// alert's). Null: `back` is posted, for queues without nested loops.
using OVLoopReturnWatch = std::function<void(std::function<void()> back)>;
void OVSetLoopReturnWatch(OVLoopReturnWatch watch);
/// Raises the operation guard for the running operation, once: it stays up until the loop
/// that called the operation turns again (the watch's `back`), whatever loops run meanwhile.
/// Without a poster there is no loop and nothing is held. Main thread only.
void OVHoldCoreOperation();
/// The hold goes now: the main thread is between operations and waits in a loop of its own
/// for posted work (a tool runner waiting for a document's read). Main thread only.
void OVEndCoreOperationHold();
