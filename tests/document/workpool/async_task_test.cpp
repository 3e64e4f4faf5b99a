#include "core/document/workpool/async_task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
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
    EXPECT_EQ(held.use_count(), 1) << "the task and its capture are gone";
}

// With every worker busy and no thread to be had, the task runs on the submitting thread.
TEST(AsyncTaskTest, RefusedTaskRunsOnTheCaller)
{
    CBlockGate gate;
    const ov::WorkerStarter previous = ov::SetWorkerStarter(&RefuseStart);
    int blocked = 0;
    while (ov::SubmitWork(&CBlockGate::Wait, &gate))
        ++blocked;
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

}  // namespace
