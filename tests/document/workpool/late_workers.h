#pragma once
// A scope in which no pool worker comes: every started worker is parked at a gate, and a
// worker the pool starts meanwhile is not run until the scope ends, as a thread the system
// is slow to run (or a worker whose wake was lost). Items submitted in the scope stay queued
// unless their waiter takes them back. Only the pool's own seams are used. The workers the
// pool starts in the scope run from its end on and stay (a pool's workers never exit) while
// the pool has fewer than `MostWorkers`; past it, and when a thread cannot be made, the pool
// forgets them, so a test repeated thousands of times in one process keeps a bounded pool
// (its parked workers take what is still queued).

#include "core/document/workpool/work_pool.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace ov::test {

class CLateWorkers {
public:
    /// The pool's size past which workers started in a scope are not made at its end.
    static constexpr int MostWorkers = 32;

    /// `busyWorkers` workers run an item of the test's that goes on in the scope: they are
    /// left out of the gate count (they take a gate item only once the scope ends).
    explicit CLateWorkers(int busyWorkers = 0)
    {
        m_previous = SetWorkerStarter(&Refuse);
        // A worker that just finished an item may not be idle yet: a refused submission is
        // tried again until every started worker but the busy ones holds a gate item.
        while (m_nParked < WorkPoolWorkerCount() - busyWorkers) {
            if (SubmitWork(&Park, this))
                ++m_nParked;
            else
                std::this_thread::yield();
        }
        SetWorkerStarter(&Late);
    }
    ~CLateWorkers()
    {
        SetWorkerStarter(m_previous);
        std::vector<std::pair<void (*)(void*), void*>> late;
        {
            std::lock_guard lock(Started().mutex);
            late.swap(Started().entries);
        }
        // The workers the pool counted as started come now (the pool forgets those past its
        // bound or that cannot be made), then the parked ones go on.
        const int made = WorkPoolWorkerCount() - static_cast<int>(late.size());
        int started = 0;
        int forgotten = 0;
        for (const auto& [entry, arg] : late) {
            if (made + started < MostWorkers && StartDetachedWorker(entry, arg))
                ++started;
            else
                ++forgotten;
        }
        ForgetUnstartedWorkers(forgotten);
        std::unique_lock lock(m_mutex);
        m_bOpen = true;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_nPassed == m_nParked; });
    }
    CLateWorkers(const CLateWorkers&) = delete;
    CLateWorkers& operator=(const CLateWorkers&) = delete;

    /// Workers the pool started in the scope (none of them has run yet).
    static size_t LateStarts()
    {
        std::lock_guard lock(Started().mutex);
        return Started().entries.size();
    }

private:
    struct CStarted {
        std::mutex mutex;
        std::vector<std::pair<void (*)(void*), void*>> entries;
    };
    static CStarted& Started()
    {
        static CStarted started;
        return started;
    }
    static bool Refuse(void (*)(void*), void*) { return false; }
    static bool Late(void (*entry)(void*), void* arg)
    {
        std::lock_guard lock(Started().mutex);
        Started().entries.emplace_back(entry, arg);
        return true;
    }
    static void Park(void* arg)
    {
        auto* self = static_cast<CLateWorkers*>(arg);
        std::unique_lock lock(self->m_mutex);
        self->m_changed.wait(lock, [&] { return self->m_bOpen; });
        ++self->m_nPassed;
        self->m_changed.notify_all();
    }

    WorkerStarter m_previous = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_bOpen = false;
    int m_nParked = 0;
    int m_nPassed = 0;
};

}  // namespace ov::test
