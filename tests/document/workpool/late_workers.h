#pragma once
// A scope in which no pool worker comes: every started worker is parked at a gate, and a
// worker the pool starts meanwhile is not run until the scope ends, as a thread the system
// is slow to run (or a worker whose wake was lost). Items submitted in the scope stay queued
// unless their waiter takes them back. Only the pool's own seams are used. The workers the
// pool starts in the scope run from its end on and stay (a pool's workers never exit) while
// the pool has fewer than `MostWorkers`; past it, and when a thread cannot be made, the pool
// forgets them, so a test repeated thousands of times in one process keeps a bounded pool
// (its parked workers take what is still queued). The other form makes the first workers
// the pool starts in the scope at once and refuses the later ones, as a system that cannot
// make more threads: a submission then finds no worker and is refused. Those made stay too,
// and are made only while the pool has fewer than `MostWorkers` (past it every start is
// refused), so that form keeps the pool bounded as well however often a test repeats.

#include "core/document/workpool/work_pool.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace ov::test {

class CLateWorkers {
public:
    /// The pool's size past which workers started in a scope are not made (at its end, or at
    /// once in the second form).
    static constexpr int MostWorkers = 32;

    /// What becomes of the workers the pool starts in the scope: late (made, not run until the
    /// scope ends), or made and run at once for the first `madeStarts` of them and refused
    /// after them (a thread that cannot be made: the pool takes the item back and its
    /// submitter runs it itself).
    enum class EStarts { Late, RefusedAfterSome };

    /// `busyWorkers` workers run an item of the test's that goes on in the scope: they are
    /// left out of the gate count (they take a gate item only once the scope ends).
    explicit CLateWorkers(int busyWorkers = 0, EStarts starts = EStarts::Late, int madeStarts = 0)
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
        StartsLeft() = madeStarts;
        StartsAsked() = 0;
        SetWorkerStarter(starts == EStarts::Late ? &Late : &MadeThenRefused);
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

    /// The workers the pool asked to start in a scope of the second form (made or refused).
    static std::atomic<int>& StartsAsked()
    {
        static std::atomic<int> asked{0};
        return asked;
    }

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
    static std::atomic<int>& StartsLeft()
    {
        static std::atomic<int> left{0};
        return left;
    }
    static bool MadeThenRefused(void (*entry)(void*), void* arg)
    {
        StartsAsked().fetch_add(1);
        // Bounded as the late form: past MostWorkers a start is refused, made or not yet.
        return WorkPoolWorkerCount() < MostWorkers && StartsLeft().fetch_sub(1) > 0 && StartDetachedWorker(entry, arg);
    }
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
