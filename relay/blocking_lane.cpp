/*
 * Passes jobs to a detached thread through a queue that the lane and the thread own together, so
 * the thread can finish its work after the lane is gone. The mutex guards both the jobs and the
 * closed flag.
 */
#include "relay/blocking_lane.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace relay {

struct CBlockingLane::CQueue {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::unique_ptr<IJob>> jobs;
    bool closed = false;
};

namespace {

template <class TQueue>
void Serve(const std::shared_ptr<TQueue>& queue)
{
    for (;;) {
        std::unique_lock lock(queue->mutex);
        queue->wake.wait(lock, [&] { return queue->closed || !queue->jobs.empty(); });
        // Emptiness, not closed, ends the thread: jobs queued before closing still run.
        if (queue->jobs.empty())
            return;
        auto job = std::move(queue->jobs.front());
        queue->jobs.pop_front();
        // Unlocked before Run, so that a blocking job does not hold up Submit.
        lock.unlock();
        job->Run();
    }
}

} // namespace

CBlockingLane::CBlockingLane() : m_queue(std::make_shared<CQueue>())
{
    std::thread([queue = m_queue] { Serve(queue); }).detach();
}

CBlockingLane::~CBlockingLane()
{
    {
        const std::lock_guard lock(m_queue->mutex);
        m_queue->closed = true;
    }
    m_queue->wake.notify_one();
}

void CBlockingLane::Submit(std::unique_ptr<IJob> job)
{
    {
        const std::lock_guard lock(m_queue->mutex);
        m_queue->jobs.push_back(std::move(job));
    }
    m_queue->wake.notify_one();
}

} // namespace relay
