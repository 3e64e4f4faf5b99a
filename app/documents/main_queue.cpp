// The main loop's poster (see main_queue.h).

#include "app/documents/main_queue.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

namespace {

std::mutex g_mutex;
OVMainPoster g_poster;
std::thread::id g_mainThread = std::this_thread::get_id();

// The operation guard's depth (main thread only, read by any thread): the pumps' guards and
// the operation's hold.
std::atomic<int> g_nGuard {0};
OVLoopReturnWatch g_watch;
// Whether the running operation holds the guard, and the number of the hold (main thread only).
bool g_bHeld = false;
uint64_t g_nHold = 0;
// Work waiting for the end of an operation, and whether its run is posted.
std::deque<std::function<void()>> g_deferred;
bool g_bDrainPosted = false;

// Runs the waiting work, unless an operation pumps: then it waits for the guard to go.
void Drain()
{
    std::deque<std::function<void()>> work;
    {
        std::lock_guard lock(g_mutex);
        g_bDrainPosted = false;
        if (g_nGuard.load() > 0)
            return;  // the last guard posts the run again
        work.swap(g_deferred);
    }
    for (std::function<void()>& item : work)
        item();
}

// Posts Drain unless it is posted or nothing waits; the caller holds g_mutex.
void PostDrainLocked(OVMainPoster& poster)
{
    if (g_bDrainPosted || g_deferred.empty() || !g_poster)
        return;
    g_bDrainPosted = true;
    poster = g_poster;
}

void PostDrain()
{
    OVMainPoster poster;
    {
        std::lock_guard lock(g_mutex);
        PostDrainLocked(poster);
    }
    if (poster)
        poster(Drain);
}

}  // namespace

void OVSetMainPoster(OVMainPoster poster)
{
    std::lock_guard lock(g_mutex);
    g_poster = std::move(poster);
    g_mainThread = std::this_thread::get_id();
}

void OVPostToMain(std::function<void()> work)
{
    OVMainPoster poster;
    {
        std::lock_guard lock(g_mutex);
        poster = g_poster;
    }
    if (!poster)
        return;
    // Posted work that comes due while an operation pumps waits for its end.
    poster([work = std::move(work)]() mutable {
        if (OVCoreOperationRunning())
            OVRunWhenIdleOfOperations(std::move(work));
        else
            work();
    });
}

bool OVIsMainThread()
{
    std::lock_guard lock(g_mutex);
    return std::this_thread::get_id() == g_mainThread;
}

bool OVCoreOperationRunning()
{
    return g_nGuard.load(std::memory_order_relaxed) > 0;
}

COVCoreOperationGuard::COVCoreOperationGuard()
{
    g_nGuard.fetch_add(1);
}

COVCoreOperationGuard::~COVCoreOperationGuard()
{
    if (g_nGuard.fetch_sub(1) == 1)
        PostDrain();
}

void OVRunWhenIdleOfOperations(std::function<void()> work)
{
    {
        std::lock_guard lock(g_mutex);
        g_deferred.push_back(std::move(work));
    }
    PostDrain();
}

void OVSetLoopReturnWatch(OVLoopReturnWatch watch)
{
    std::lock_guard lock(g_mutex);
    g_watch = std::move(watch);
}

void OVHoldCoreOperation()
{
    if (g_bHeld)
        return;
    OVLoopReturnWatch watch;
    OVMainPoster poster;
    {
        std::lock_guard lock(g_mutex);
        watch = g_watch;
        poster = g_poster;
    }
    if (!watch && !poster)
        return;  // no loop runs anything that could be held back
    g_bHeld = true;
    g_nGuard.fetch_add(1);
    // A hold ended early (OVEndCoreOperationHold) is not ended again by its watch.
    auto back = [hold = ++g_nHold] {
        if (hold == g_nHold)
            OVEndCoreOperationHold();
    };
    if (watch)
        watch(back);
    else
        poster(back);
}

void OVEndCoreOperationHold()
{
    if (!g_bHeld)
        return;
    g_bHeld = false;
    ++g_nHold;
    if (g_nGuard.fetch_sub(1) == 1)
        PostDrain();
}
