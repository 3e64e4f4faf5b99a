#include "core/document/workpool/async_task.h"
#include "tests/document/workpool/late_workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace {

bool RefuseStart(void (*)(void*), void*)
{
    return false;
}

class CBlockGate {
public:
    static void Wait(void* arg)
    {
        auto* gate = static_cast<CBlockGate*>(arg);
        std::unique_lock lock(gate->m_mutex);
        gate->m_changed.wait(lock, [&] { return gate->m_bOpen; });
        ++gate->m_nPassed;
        gate->m_changed.notify_all();
    }
    void Open()
    {
        std::lock_guard lock(m_mutex);
        m_bOpen = true;
        m_changed.notify_all();
    }
    void WaitPassed(int n)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_nPassed >= n; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_bOpen = false;
    int m_nPassed = 0;
};

TEST(AsyncTaskTest, TasksRunOnWorkersAndAreWaitedFor)
{
    std::vector<int> results(6, 0);
    std::vector<ov::AsyncTask*> tasks;
    for (int i = 0; i < 6; ++i)
        tasks.push_back(ov::RunAsync([&results, i] { results[i] = i * i; }));
    for (ov::AsyncTask* task : tasks) {
        ov::WaitAsyncTask(task);
        EXPECT_EQ(task->m_bDone.load(), 1);
        ov::ReleaseAsyncTask(task);
    }
    EXPECT_EQ(results, (std::vector<int>{0, 1, 4, 9, 16, 25}));
}

TEST(AsyncTaskTest, LastReferenceDeletesTheCapture)
{
    auto held = std::make_shared<int>(7);
    ov::AsyncTask* task = ov::RunAsync([held] { (void)*held; });
    ov::WaitAsyncTask(task);
    ov::ReleaseAsyncTask(task);
    // The worker drops its reference just after marking the task done, so the last
    // release may be the worker's: give it a moment.
    for (int i = 0; i < 5000 && held.use_count() > 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(held.use_count(), 1) << "the task and its capture are gone";
}

// Parks every started worker at the gate. A worker that just finished an earlier task may
// not be idle again yet, so a refused submit is retried until all of them are parked.
int BlockEveryWorker(CBlockGate& gate)
{
    int blocked = 0;
    while (blocked < ov::WorkPoolWorkerCount()) {
        if (ov::SubmitWork(&CBlockGate::Wait, &gate))
            ++blocked;
        else
            std::this_thread::yield();
    }
    return blocked;
}

// With every worker busy and no thread to be had, the task runs on the submitting thread.
TEST(AsyncTaskTest, RefusedTaskRunsOnTheCaller)
{
    CBlockGate gate;
    const ov::WorkerStarter previous = ov::SetWorkerStarter(&RefuseStart);
    const int blocked = BlockEveryWorker(gate);
    std::thread::id ranOn;
    ov::AsyncTask* task = ov::RunAsync([&ranOn] { ranOn = std::this_thread::get_id(); });
    EXPECT_EQ(task->m_bDone.load(), 1) << "done before RunAsync returned";
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    ov::WaitAsyncTask(task);
    ov::ReleaseAsyncTask(task);
    ov::SetWorkerStarter(previous);
    gate.Open();
    gate.WaitPassed(blocked);
}

// A task whose callable returns a value hands it back through its handle, also when
// it ran on the caller because the pool refused it.
TEST(AsyncTaskTest, HandleReturnsTheResult)
{
    int input = 20;
    ov::AsyncDetail::HANDLE handle(ov::RunAsync([&input] { return input * 2 + 2; }));
    static_assert(std::is_same_v<decltype(handle), ov::AsyncDetail::HANDLE<int>>);
    EXPECT_EQ(handle.Get(), 42);
    EXPECT_TRUE(handle.HasResult());

    ov::AsyncDetail::HANDLE wide(ov::RunAsync([] { return 1LL << 40; }));
    EXPECT_EQ(wide.Get(), 1LL << 40);

    CBlockGate gate;
    const ov::WorkerStarter previous = ov::SetWorkerStarter(&RefuseStart);
    const int blocked = BlockEveryWorker(gate);
    {
        ov::AsyncDetail::HANDLE inline_(ov::RunAsync([] { return 7u; }));
        EXPECT_TRUE(inline_.HasResult()) << "ran on the caller before RunAsync returned";
        EXPECT_EQ(inline_.Get(), 7u);
    }
    ov::SetWorkerStarter(previous);
    gate.Open();
    gate.WaitPassed(blocked);
}

// Destroying a handle while its task runs blocks until the task is over; the task and
// its capture are freed once, by whichever side lets go last.
TEST(AsyncTaskTest, HandleDestructionWaitsForTheTask)
{
    std::atomic<bool> release{false};
    std::atomic<bool> finished{false};
    auto held = std::make_shared<int>(1);
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        release.store(true);
    });
    {
        ov::AsyncDetail::HANDLE handle(ov::RunAsync([&, held] {
            while (!release.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            finished.store(true);
            return 1;
        }));
    }
    EXPECT_TRUE(finished.load()) << "the handle let go before its task was over";
    opener.join();
    for (int i = 0; i < 5000 && held.use_count() > 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(held.use_count(), 1);
}

// WaitAsyncTaskFor gives up at its time limit while the task runs on, looks without
// sleeping for a limit of zero or less, and answers true at once for a finished task.
TEST(AsyncTaskTest, WaitForReturnsAtItsLimit)
{
    using Clock = std::chrono::steady_clock;
    std::atomic<bool> release{false};
    ov::AsyncDetail::HANDLE handle(ov::RunAsync([&release] {
        while (!release.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 5;
    }));
    const Clock::time_point start = Clock::now();
    EXPECT_FALSE(ov::WaitAsyncTaskFor(handle.Task(), 20'000'000));
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(20)) << "returned before its limit";
    EXPECT_FALSE(ov::WaitAsyncTaskFor(handle.Task(), 0));
    EXPECT_FALSE(ov::WaitAsyncTaskFor(handle.Task(), -1));
    EXPECT_FALSE(handle.HasResult());
    release.store(true);
    // No limit short of a hang: a huge limit must not overflow the clock into "expired".
    EXPECT_TRUE(ov::WaitAsyncTaskFor(handle.Task(), INT64_MAX));
    EXPECT_TRUE(ov::WaitAsyncTaskFor(handle.Task(), 0));
    EXPECT_EQ(handle.Get(), 5);
    EXPECT_TRUE(ov::WaitAsyncTaskFor(nullptr, 0)) << "a task that ran on the caller is done";
}

// The progress-keeping wait: steps of a limit until the task is done, something done
// between steps; a task that is already over needs no step.
TEST(AsyncTaskTest, StepwiseWaitSeesTheEnd)
{
    std::atomic<bool> release{false};
    ov::AsyncDetail::HANDLE handle(ov::RunAsync([&release] {
        while (!release.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 3;
    }));
    int steps = 0;
    while (!handle.WaitFor(2'000'000)) {
        if (++steps == 5)
            release.store(true);
    }
    EXPECT_GE(steps, 5);
    EXPECT_EQ(handle.Get(), 3);
    int idle = 0;
    while (!handle.WaitFor(500'000'000))
        ++idle;
    EXPECT_EQ(idle, 0);
}

// A waiter asleep on a task with no near limit is woken by the task's end (without the wake
// it would sleep on for ever): it sleeps at most a few times (a polling wait looks again and
// again), answers true, and a task that ends
// while its waiter is still looking needs no sleep at all.
TEST(AsyncTaskTest, ATasksEndWakesItsSleepingWaiter)
{
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::atomic<bool> release{false};
        ov::AsyncDetail::HANDLE handle(ov::RunAsync([&release, round] {
            while (!release.load())
                std::this_thread::yield();
            return round;
        }));
        std::atomic<int64_t> sleeps{-1};
        std::atomic<bool> answered{false};
        std::thread waiter([&] {
            const int64_t before = ov::AsyncTaskSleepsOfThisThread();
            answered.store(ov::WaitAsyncTaskFor(handle.Task(), INT64_MAX));
            sleeps.store(ov::AsyncTaskSleepsOfThisThread() - before);
        });
        // The waiter has counted itself asleep (or is about to sleep): then the task ends.
        while (handle.Task()->m_nSleepers.load() == 0)
            std::this_thread::yield();
        release.store(true);
        waiter.join();
        EXPECT_TRUE(answered.load());
        EXPECT_LE(sleeps.load(), 3) << "woken by the end, not by looking again";
        EXPECT_EQ(handle.Task()->m_nSleepers.load(), 0);
        EXPECT_EQ(handle.Get(), round);
    }
    // Already over: no sleep.
    ov::AsyncDetail::HANDLE done(ov::RunAsync([] { return 1; }));
    EXPECT_EQ(done.Get(), 1);
    const int64_t before = ov::AsyncTaskSleepsOfThisThread();
    EXPECT_TRUE(ov::WaitAsyncTaskFor(done.Task(), INT64_MAX));
    EXPECT_EQ(ov::AsyncTaskSleepsOfThisThread(), before);
}

// A futex call that cannot sleep (no such call, or a filter refusing it) does not make the
// wait spin: after each failed call the wait sleeps 1 ms. A wait for a task that ends at the
// fifth failed call has slept at least 1 ms between any two calls (a spinning wait makes the
// five in microseconds); a 30 ms wait makes at most 31 calls and answers false for a task
// still running. Both hold at any load (a sleep is never shorter than asked), and the first
// needs no limit that the wait's first looks could use up. Calls that end a sleep as usual
// (a signal, the word already set, the limit) are looked at again at once.
std::atomic<int64_t> g_failedCalls{0};
std::atomic<int> g_failure{0};
std::atomic<int64_t> g_releaseAtCall{0};
std::atomic<bool>* g_release = nullptr;
long FailingFutex(int32_t*, int, int32_t, const void*)
{
    if (g_failedCalls.fetch_add(1) + 1 == g_releaseAtCall.load() && g_release)
        g_release->store(true);
    errno = g_failure.load();
    return -1;
}

TEST(AsyncTaskTest, AFutexCallThatCannotSleepMakesTheWaitSleepInsteadOfSpinning)
{
    using Clock = std::chrono::steady_clock;
    struct SRound {
        int64_t releaseAtCall;  // 0: the task runs on past the wait's limit
        int64_t limitNs;
    };
    for (const int failure : {ENOSYS, EPERM, EINVAL}) {
        for (const SRound round : {SRound{5, INT64_MAX}, SRound{0, 30'000'000}}) {
            SCOPED_TRACE("errno " + std::to_string(failure) + ", the task ends at call " +
                         std::to_string(round.releaseAtCall));
            std::atomic<bool> release{false};
            ov::AsyncDetail::HANDLE handle(ov::RunAsync([&release] {
                while (!release.load())
                    std::this_thread::yield();
                return 7;
            }));
            g_failure.store(failure);
            g_failedCalls.store(0);
            g_release = &release;
            g_releaseAtCall.store(round.releaseAtCall);
            const ov::AsyncTaskFutexCall before = ov::SetAsyncTaskFutexCallForTests(FailingFutex);
            const Clock::time_point start = Clock::now();
            const bool answered = ov::WaitAsyncTaskFor(handle.Task(), round.limitNs);
            const int64_t elapsedMs =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
            ov::SetAsyncTaskFutexCallForTests(before);
            release.store(true);
            g_release = nullptr;
            const int64_t calls = g_failedCalls.load();
            if (round.releaseAtCall != 0) {
                EXPECT_TRUE(answered);
                EXPECT_GE(calls, round.releaseAtCall);
                EXPECT_GE(elapsedMs, calls - 1) << "a failed call is followed by a sleep";
            } else {
                EXPECT_FALSE(answered);
                EXPECT_LE(calls, 31);
            }
            EXPECT_EQ(handle.Get(), 7);
            EXPECT_EQ(handle.Task()->m_nSleepers.load(), 0);
        }
    }
}

// A wait for a task no worker has taken (every worker busy, the thread started for it not
// yet run by the system) runs the task on the waiting thread instead of waiting for a worker
// that does not come: a handle's result, a plain wait, a handle's end. Without it each wait
// here would last until the scope ended, that is for ever (the harness's time limit).
TEST(AsyncTaskTest, AWaitForATaskNoWorkerHasTakenRunsItOnTheWaiter)
{
    std::thread::id ranOn[3];
    {
        ov::test::CLateWorkers late;
        ov::AsyncDetail::HANDLE result(ov::RunAsync([&ranOn] {
            ranOn[0] = std::this_thread::get_id();
            return 42;
        }));
        EXPECT_FALSE(result.HasResult()) << "no worker came";
        EXPECT_EQ(result.Get(), 42);
        ov::AsyncTask* plain = ov::RunAsync([&ranOn] { ranOn[1] = std::this_thread::get_id(); });
        ov::WaitAsyncTask(plain);
        EXPECT_EQ(plain->m_bDone.load(), 1);
        ov::ReleaseAsyncTask(plain);
        { ov::AsyncDetail::HANDLE ended(ov::RunAsync([&ranOn] { ranOn[2] = std::this_thread::get_id(); })); }
        EXPECT_GE(ov::test::CLateWorkers::LateStarts(), 1u);
    }
    for (const std::thread::id& on : ranOn)
        EXPECT_EQ(on, std::this_thread::get_id());
}

// A timed wait whose limit passes while no worker has taken its task runs the task on the
// waiting thread and answers true; a wait that only looks does not. Without it a loop of
// timed waits (a long run's progress loop) waited for ever (the harness's time limit).
// Outside the pool a timed wait whose limit passes leaves a task no worker has taken queued:
// the caller's loop of steps goes on, and the task runs on a worker once the workers come.
TEST(AsyncTaskTest, ATimedWaitWhoseLimitPassesLeavesATaskNoWorkerHasTakenOutsideThePool)
{
    std::atomic<bool> ran{false};
    std::thread::id ranOn;
    ov::AsyncTask* task = nullptr;
    bool looked = true;
    int steps = 0;
    {
        ov::test::CLateWorkers late;
        task = ov::RunAsync([&] {
            ranOn = std::this_thread::get_id();
            ran = true;
        });
        looked = ov::WaitAsyncTaskFor(task, 0);
        while (steps < 5 && !ov::WaitAsyncTaskFor(task, 1))
            ++steps;
        EXPECT_FALSE(ran.load()) << "the wait ran the task on the waiting thread";
        EXPECT_GE(ov::test::CLateWorkers::LateStarts(), 1u);
    }
    EXPECT_FALSE(looked) << "a look ran the task";
    EXPECT_EQ(steps, 5) << "a wait answered the task ran while no worker came";
    while (!ov::WaitAsyncTaskFor(task, 1'000'000))
        ++steps;
    EXPECT_TRUE(ran.load());
    EXPECT_NE(ranOn, std::this_thread::get_id());
    ov::ReleaseAsyncTask(task);
}

// On a pool worker (where waiting could starve the pool) a timed wait whose limit passes
// runs a task no worker has taken on that worker.
TEST(AsyncTaskTest, ATimedWaitWhoseLimitPassesOnAPoolWorkerRunsATaskNoWorkerHasTaken)
{
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    bool go = false;
    bool waited = false;
    bool onWorker = false;
    std::thread::id waiterId;
    std::thread::id ranOn;
    ov::AsyncTask* waiter = ov::RunAsync([&] {
        std::unique_lock lock(mutex);
        started = true;
        changed.notify_all();
        changed.wait(lock, [&] { return go; });
        lock.unlock();
        onWorker = ov::IsPoolWorkerThread();
        waiterId = std::this_thread::get_id();
        ov::AsyncTask* task = ov::RunAsync([&ranOn] { ranOn = std::this_thread::get_id(); });
        waited = ov::WaitAsyncTaskFor(task, 1);
        ov::ReleaseAsyncTask(task);
    });
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return started; });
    }
    EXPECT_FALSE(ov::IsPoolWorkerThread());
    {
        ov::test::CLateWorkers late(1);
        {
            std::lock_guard lock(mutex);
            go = true;
            changed.notify_all();
        }
        ov::WaitAsyncTask(waiter);
        ov::ReleaseAsyncTask(waiter);
    }
    EXPECT_TRUE(onWorker);
    EXPECT_TRUE(waited);
    EXPECT_EQ(ranOn, waiterId);
}

// A progress loop of timed waits with a cancel while every worker is parked: the steps go on
// (the task, a loop that runs until the cancel, is not taken back onto the stepping thread,
// where it would spin for ever, for only a step sets the cancel), and once cancelled the
// untimed wait takes the task back and it ends at once.
TEST(AsyncTaskTest, AProgressLoopWhoseWorkersDoNotComeStepsOnUntilItsCancel)
{
    constexpr int CancelAt = 3;
    std::atomic<bool> cancel{false};
    std::atomic<int> rounds{0};
    int steps = 0;
    std::thread::id ranOn;
    {
        ov::test::CLateWorkers late;
        ov::AsyncTask* task = ov::RunAsync([&] {
            ranOn = std::this_thread::get_id();
            while (!cancel.load()) {
                ++rounds;
                std::this_thread::yield();
            }
        });
        while (!ov::WaitAsyncTaskFor(task, 1'000)) {
            if (++steps == CancelAt)
                cancel = true;
            if (cancel.load()) {
                ov::WaitAsyncTask(task);
                break;
            }
        }
        EXPECT_EQ(task->m_bDone.load(), 1);
        ov::ReleaseAsyncTask(task);
    }
    EXPECT_EQ(steps, CancelAt);
    EXPECT_EQ(rounds.load(), 0) << "the task ran before the cancel";
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

}  // namespace
