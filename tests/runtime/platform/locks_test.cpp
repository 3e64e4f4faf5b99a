/*
 * Exercises ov::CUnfairLock and ov::CCriticalSection from several threads. The contention tests
 * hand one body to RunOnThreads, which joins its threads before it returns, so plain counters can
 * be read afterwards without the lock. The ownership tests use a short-lived second thread
 * instead, because a try by the owner of a critical section succeeds by re-entry and would prove
 * nothing about exclusion.
 */
#include "core/runtime/platform/locks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int ThreadCount = 8;
constexpr int Rounds = 20000;

template <typename TBody>
void RunOnThreads(int count, TBody body)
{
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i)
        threads.emplace_back(body, i);
    // The bodies capture the caller's locals by reference, so no thread may outlive this call.
    for (auto& thread : threads)
        thread.join();
}

TEST(UnfairLockTest, ExcludesUnderContention)
{
    ov::CUnfairLock lock;
    long counter = 0;  // plain: a lost update or a data race shows a broken lock
    RunOnThreads(ThreadCount, [&](int) {
        for (int i = 0; i < Rounds; ++i) {
            std::lock_guard guard(lock);
            ++counter;
        }
    });
    EXPECT_EQ(counter, long(ThreadCount) * Rounds);
    EXPECT_TRUE(lock.IsFree());
}

TEST(UnfairLockTest, TryLockFailsWhileHeld)
{
    ov::CUnfairLock lock;
    ASSERT_TRUE(lock.TryLock());
    bool otherGot = true;
    std::thread([&] { otherGot = lock.TryLock(); }).join();
    EXPECT_FALSE(otherGot);
    lock.Unlock();
    std::thread([&] { otherGot = lock.TryLock(); }).join();
    EXPECT_TRUE(otherGot);
}

TEST(CriticalSectionTest, OwnerReentersAndOthersWaitForTheLastLeave)
{
    ov::CCriticalSection section;
    section.Enter();
    section.Enter();
    EXPECT_TRUE(section.TryEnter());
    EXPECT_EQ(section.Depth(), 3);
    EXPECT_TRUE(section.IsOwnedByCaller());

    // Tries from a fresh thread and leaves again on success, so the probe does not change the
    // depth seen by the next step.
    auto otherTries = [&] {
        bool got = false;
        std::thread([&] {
            got = section.TryEnter();
            if (got) {
                EXPECT_TRUE(section.IsOwnedByCaller());
                section.Leave();
            }
        }).join();
        return got;
    };
    // Depth falls from 3 to 1 here, and at 1 another thread must still be refused.
    section.Leave();
    section.Leave();
    EXPECT_FALSE(otherTries());
    section.Leave();
    EXPECT_FALSE(section.IsOwnedByCaller());
    EXPECT_TRUE(otherTries());
}

TEST(CriticalSectionTest, NestedEntriesUnderContentionKeepOwnershipAndCounts)
{
    ov::CCriticalSection section;
    long counter = 0;
    std::atomic<int> inside{0};
    std::atomic<bool> broken{false};
    RunOnThreads(ThreadCount, [&](int) {
        for (int i = 0; i < Rounds / 4; ++i) {
            ov::CCriticalSectionLock outer(section);
            // fetch_add returns the count before the addition, so anything but 0 means a second
            // thread is inside the outer lock at the same time.
            if (inside.fetch_add(1) != 0)
                broken = true;
            {
                ov::CCriticalSectionLock inner(section);
                if (section.Depth() != 2 || !section.IsOwnedByCaller())
                    broken = true;
                ++counter;
            }
            if (section.Depth() != 1)
                broken = true;
            inside.fetch_sub(1);
        }
    });
    EXPECT_FALSE(broken.load());
    EXPECT_EQ(counter, long(ThreadCount) * (Rounds / 4));
}

TEST(CriticalSectionTest, BlockedThreadWakesWhenOwnerLeaves)
{
    ov::CCriticalSection section;
    std::atomic<bool> entered{false};
    section.Enter();
    std::thread waiter([&] {
        section.Enter();  // runs out of tries and blocks on the lock word
        entered = true;
        section.Leave();
    });
    // Gives the waiter time to reach Enter. A waiter that starts late cannot fail the check below,
    // since entered is false then too.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(entered.load());
    section.Leave();
    waiter.join();
    EXPECT_TRUE(entered.load());
}

}  // namespace
