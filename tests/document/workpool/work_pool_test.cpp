#include "core/document/workpool/work_pool.h"
#include "core/runtime/platform/map_fault_guard.h"
#include "core/runtime/platform/no_memory.h"
#include "tests/document/workpool/late_workers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Liveness guard only: a pool that loses or never runs items fails instead of hanging.
constexpr auto Patience = std::chrono::seconds(60);

// Counts finished items and lets a test wait for a number of them.
class CDoneCounter {
public:
    void Add()
    {
        std::lock_guard lock(m_mutex);
        ++m_nDone;
        m_changed.notify_all();
    }
    bool WaitFor(int count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, Patience, [&] { return m_nDone >= count; });
    }
    int Done()
    {
        std::lock_guard lock(m_mutex);
        return m_nDone;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_nDone = 0;
};

// A gate that items wait at until the test opens it.
class CGate {
public:
    void Pass()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_bOpen; });
    }
    void Open()
    {
        std::lock_guard lock(m_mutex);
        m_bOpen = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_bOpen = false;
};

struct CCountedItem {
    std::atomic<int>* runs;
    CDoneCounter* done;
};

void RunCounted(void* arg)
{
    auto* item = static_cast<CCountedItem*>(arg);
    item->runs->fetch_add(1);
    item->done->Add();
}

TEST(WorkPoolTest, RunsEveryItemOnceFromManySubmitters)
{
    constexpr int Submitters = 8;
    constexpr int PerSubmitter = 2000;
    std::vector<std::atomic<int>> runs(Submitters * PerSubmitter);
    std::vector<CCountedItem> items(runs.size());
    CDoneCounter done;
    std::atomic<int> refused{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < Submitters; ++t) {
        threads.emplace_back([&, t] {
            for (int i = t * PerSubmitter; i < (t + 1) * PerSubmitter; ++i) {
                items[i] = {&runs[i], &done};
                if (!ov::SubmitWork(&RunCounted, &items[i]))
                    refused.fetch_add(1);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    ASSERT_EQ(refused.load(), 0);
    ASSERT_TRUE(done.WaitFor(Submitters * PerSubmitter));
    for (size_t i = 0; i < runs.size(); ++i)
        ASSERT_EQ(runs[i].load(), 1) << "item " << i;
}

struct CRendezvous {
    std::mutex mutex;
    std::condition_variable changed;
    int nArrived = 0;
    int nNeeded = 0;
    bool bAllMet = false;
    CDoneCounter done;
};

// Each item waits until all items run at the same time: only a pool that
// grew to one worker per blocked item lets them all meet.
void Meet(void* arg)
{
    auto* r = static_cast<CRendezvous*>(arg);
    {
        std::unique_lock lock(r->mutex);
        if (++r->nArrived == r->nNeeded)
            r->bAllMet = true;
        r->changed.notify_all();
        r->changed.wait_for(lock, Patience, [&] { return r->bAllMet; });
    }
    r->done.Add();
}

TEST(WorkPoolTest, GrowsWhileWorkersAreBusy)
{
    auto rendezvous = std::make_unique<CRendezvous>();
    rendezvous->nNeeded = 16;
    for (int i = 0; i < rendezvous->nNeeded; ++i)
        ASSERT_TRUE(ov::SubmitWork(&Meet, rendezvous.get()));
    ASSERT_TRUE(rendezvous->done.WaitFor(rendezvous->nNeeded));
    EXPECT_TRUE(rendezvous->bAllMet);
    EXPECT_GE(ov::WorkPoolWorkerCount(), rendezvous->nNeeded);
}

// A starter that first checks, from another thread, that the pool's lock is free while
// it runs: a submission must not hold the lock over the slow thread creation.
std::atomic<int> g_nStartsUnderLock{0};
std::atomic<int> g_nStartsChecked{0};

bool StartWithLockProbe(void (*entry)(void*), void* arg)
{
    auto probe = std::make_shared<std::promise<void>>();
    std::future<void> done = probe->get_future();
    std::thread([probe] {
        ov::WorkPoolWorkerCount();  // takes the pool's lock
        probe->set_value();
    }).detach();
    if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
        g_nStartsUnderLock.fetch_add(1);
    g_nStartsChecked.fetch_add(1);
    return ov::StartDetachedWorker(entry, arg);
}

TEST(WorkPoolTest, WorkersStartOutsideThePoolLock)
{
    const ov::WorkerStarter previous = ov::SetWorkerStarter(&StartWithLockProbe);
    auto rendezvous = std::make_unique<CRendezvous>();
    // More items that wait for each other than workers exist: each needs a new worker.
    rendezvous->nNeeded = ov::WorkPoolWorkerCount() + 4;
    for (int i = 0; i < rendezvous->nNeeded; ++i)
        ASSERT_TRUE(ov::SubmitWork(&Meet, rendezvous.get()));
    ASSERT_TRUE(rendezvous->done.WaitFor(rendezvous->nNeeded));
    ov::SetWorkerStarter(previous);
    EXPECT_GE(g_nStartsChecked.load(), 1);
    EXPECT_EQ(g_nStartsUnderLock.load(), 0);
}

bool RefuseToStart(void (*)(void*), void*)
{
    return false;
}

struct CBlockedItem {
    CGate* gate;
    CDoneCounter* done;
    std::atomic<int>* runs;
};

void RunBlocked(void* arg)
{
    auto* item = static_cast<CBlockedItem*>(arg);
    item->gate->Pass();
    item->runs->fetch_add(1);
    item->done->Add();
}

TEST(WorkPoolTest, RefusedItemIsNotQueuedAndTheCallerCanUndo)
{
    const ov::WorkerStarter previous = ov::SetWorkerStarter(&RefuseToStart);
    CGate gate;
    CDoneCounter done;
    std::atomic<int> runs{0};
    // Idle workers left by earlier tests take items without a new thread;
    // once each is blocked at the gate, the next item needs one and is refused.
    std::vector<std::unique_ptr<CBlockedItem>> accepted;
    auto refusedItem = std::make_unique<CBlockedItem>(CBlockedItem{&gate, &done, &runs});
    for (;;) {
        auto item = std::make_unique<CBlockedItem>(CBlockedItem{&gate, &done, &runs});
        if (!ov::SubmitWork(&RunBlocked, item.get())) {
            refusedItem = std::move(item);
            break;
        }
        accepted.push_back(std::move(item));
        ASSERT_LT(accepted.size(), 10000u);
    }
    refusedItem.reset();  // the caller's undo: the pool must never touch it
    gate.Open();
    ASSERT_TRUE(done.WaitFor(static_cast<int>(accepted.size())));
    ov::SetWorkerStarter(previous);

    // The pool still works after the refusal.
    std::atomic<int> later{0};
    CDoneCounter laterDone;
    CCountedItem item{&later, &laterDone};
    ASSERT_TRUE(ov::SubmitWork(&RunCounted, &item));
    ASSERT_TRUE(laterDone.WaitFor(1));
    EXPECT_EQ(runs.load(), static_cast<int>(accepted.size()));
    EXPECT_EQ(done.Done(), static_cast<int>(accepted.size()));
}

struct CWhereRan {
    std::atomic<int> runs{0};
    std::thread::id on;
    bool scopeSeen = true;
    bool guardSeen = true;
};

void NoteWhereRan(void* arg)
{
    auto* where = static_cast<CWhereRan*>(arg);
    where->on = std::this_thread::get_id();
    where->scopeSeen = ov::GetNoMemoryScope() != nullptr;
    where->guardSeen = ov::InsideMapFaultGuard();
    where->runs.fetch_add(1);
}

// An item no worker has taken (every worker busy, the thread started for it not yet run by
// the system) is taken back by its waiter and runs on the waiter's thread at once, once, as
// on a worker: no out-of-memory scope and no map-fault guard of the waiter's is around it (a
// fault in it would jump out of frames workers still use), and the waiter's guard is back
// after it. An item a worker
// took, or one never queued, is not run again.
TEST(WorkPoolTest, AWaiterRunsAnItemNoWorkerHasTakenYet)
{
    CWhereRan where;
    bool ranHere = false;
    bool again = true;
    {
        ov::test::CLateWorkers late;
        ASSERT_TRUE(ov::SubmitWork(&NoteWhereRan, &where));
        EXPECT_EQ(where.runs.load(), 0) << "no worker came";
        EXPECT_GE(ov::test::CLateWorkers::LateStarts(), 1u);
        bool guardBack = false;
        auto take = [&] {
            ranHere = ov::RunQueuedWorkHere(&NoteWhereRan, &where);
            guardBack = ov::InsideMapFaultGuard();
        };
        auto guarded = [&] { EXPECT_TRUE(ov::CallCatchNoMemory(take)); };
        ASSERT_TRUE(ov::GuardedMapAccess(guarded));
        EXPECT_TRUE(guardBack) << "the waiter's guard was not back after the item";
        EXPECT_FALSE(ov::InsideMapFaultGuard());
        again = ov::RunQueuedWorkHere(&NoteWhereRan, &where);
    }
    EXPECT_TRUE(ranHere);
    EXPECT_FALSE(again) << "taken once";
    EXPECT_EQ(where.runs.load(), 1);
    EXPECT_EQ(where.on, std::this_thread::get_id());
    EXPECT_FALSE(where.scopeSeen) << "the waiter's out-of-memory scope was open around the item";
    EXPECT_FALSE(where.guardSeen) << "the waiter's map-fault guard was around the item";

    // Taken by a worker: the waiter finds nothing to take and the item runs once.
    CWhereRan taken;
    CDoneCounter done;
    struct CItem {
        CWhereRan* where;
        CDoneCounter* done;
    } item{&taken, &done};
    ASSERT_TRUE(ov::SubmitWork(
        [](void* arg) {
            auto* it = static_cast<CItem*>(arg);
            NoteWhereRan(it->where);
            it->done->Add();
        },
        &item));
    ASSERT_TRUE(done.WaitFor(1));
    EXPECT_FALSE(ov::RunQueuedWorkHere(&NoteWhereRan, &taken));
    EXPECT_EQ(taken.runs.load(), 1);
    EXPECT_NE(taken.on, std::this_thread::get_id());
}

}  // namespace

namespace {

// Scopes without workers, one after another as in a run repeated thousands of times in one
// process, keep the pool bounded: the workers started in each scope are made at its end only
// while the pool is small, and every scope still finds its items queued and takes them back.
TEST(WorkPoolTest, ScopesWithoutWorkersKeepThePoolBounded)
{
    constexpr int Scopes = 3 * ov::test::CLateWorkers::MostWorkers;
    const int before = ov::WorkPoolWorkerCount();
    for (int i = 0; i < Scopes; ++i) {
        CWhereRan where;
        {
            ov::test::CLateWorkers late;
            ASSERT_TRUE(ov::SubmitWork(&NoteWhereRan, &where));
            ASSERT_GE(ov::test::CLateWorkers::LateStarts(), 1u) << "scope " << i;
            ASSERT_TRUE(ov::RunQueuedWorkHere(&NoteWhereRan, &where)) << "scope " << i;
        }
        ASSERT_EQ(where.runs.load(), 1) << "scope " << i;
    }
    EXPECT_LE(ov::WorkPoolWorkerCount(), std::max(before, ov::test::CLateWorkers::MostWorkers) + 1);
    // The pool still runs items on its workers.
    CDoneCounter done;
    ASSERT_TRUE(ov::SubmitWork([](void* arg) { static_cast<CDoneCounter*>(arg)->Add(); }, &done));
    EXPECT_TRUE(done.WaitFor(1));
}

}  // namespace
