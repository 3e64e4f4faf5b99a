// Work posted to the main loop and work deferred to the end of an operation: while an
// operation pumps the loop (the guard is up) nothing posted runs, and once the operation has
// returned everything runs in the order it came.

#include "app/documents/main_queue.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

class MainQueueTest : public testing::Test {
protected:
    void SetUp() override
    {
        OVSetMainPoster([this](std::function<void()> work) { m_loop.push_back(std::move(work)); });
    }
    void TearDown() override
    {
        for (auto& back : std::exchange(m_backs, {}))
            back();
        RunLoop();
        OVSetLoopReturnWatch(nullptr);
        OVSetMainPoster(nullptr);
    }
    /// One turn of the loop: what is ready now runs (what it posts waits for the next turn).
    void Turn()
    {
        std::deque<std::function<void()>> ready;
        ready.swap(m_loop);
        for (auto& work : ready)
            work();
    }
    void RunLoop()
    {
        for (int i = 0; i < 100 && !m_loop.empty(); ++i)
            Turn();
    }

    std::deque<std::function<void()>> m_loop;
    std::vector<std::string> m_log;
    // What the loop-return watch was given, run when the test says the loop turns again.
    std::vector<std::function<void()>> m_backs;
};

TEST_F(MainQueueTest, PostedAndDeferredWorkWaitsForTheOperationsEnd)
{
    OVPostToMain([this] { m_log.push_back("posted before"); });
    {
        // The operation pumps the loop twice; in between it runs (the loop does not turn).
        for (int pump = 0; pump < 2; ++pump) {
            const COVCoreOperationGuard guard;
            EXPECT_TRUE(OVCoreOperationRunning());
            {
                const COVCoreOperationGuard nested;  // nesting is counted
            }
            EXPECT_TRUE(OVCoreOperationRunning());
            OVRunWhenIdleOfOperations([this, pump] { m_log.push_back("deferred " + std::to_string(pump)); });
            OVPostToMain([this, pump] { m_log.push_back("posted " + std::to_string(pump)); });
            Turn();
            Turn();
        }
        EXPECT_FALSE(OVCoreOperationRunning());
        EXPECT_TRUE(m_log.empty());
        // Deferred work never runs inside the call, even with the guard down.
        OVRunWhenIdleOfOperations([this] { m_log.push_back("end of turn"); });
        EXPECT_TRUE(m_log.empty());
    }
    RunLoop();
    // Work that came due during a pump waits behind what was deferred before it came due.
    EXPECT_EQ(m_log, (std::vector<std::string> {"deferred 0", "posted before", "posted 0", "deferred 1", "posted 1",
                                                "end of turn"}));
}

TEST_F(MainQueueTest, WithoutAnOperationPostedWorkRunsAtTheNextTurn)
{
    OVPostToMain([this] { m_log.push_back("a"); });
    OVRunWhenIdleOfOperations([this] { m_log.push_back("b"); });
    EXPECT_TRUE(m_log.empty());
    Turn();
    EXPECT_EQ(m_log, (std::vector<std::string> {"a", "b"}));
}

// An operation holds the guard from its first report until the loop that called it turns
// again: loops it runs meanwhile (an alert's, with turns of their own) run none of the work
// posted or deferred, and a second hold in the same operation changes nothing.
TEST_F(MainQueueTest, AHeldOperationKeepsWorkBackThroughLoopsOfItsOwn)
{
    OVSetLoopReturnWatch([this](std::function<void()> back) { m_backs.push_back(std::move(back)); });
    OVHoldCoreOperation();
    OVHoldCoreOperation();
    EXPECT_TRUE(OVCoreOperationRunning());
    ASSERT_EQ(m_backs.size(), 1u) << "one hold per operation";
    OVRunWhenIdleOfOperations([this] { m_log.push_back("end of turn"); });
    OVPostToMain([this] { m_log.push_back("posted"); });
    {
        const COVCoreOperationGuard pump;  // a pump inside the operation
        Turn();
    }
    EXPECT_TRUE(OVCoreOperationRunning()) << "the pump's end leaves the operation's hold";
    for (int i = 0; i < 3; ++i)
        Turn();  // an alert's loop
    EXPECT_TRUE(m_log.empty());
    // The operation returns; its loop turns.
    std::exchange(m_backs, {}).front()();
    EXPECT_FALSE(OVCoreOperationRunning());
    RunLoop();
    EXPECT_EQ(m_log, (std::vector<std::string> {"end of turn", "posted"}));

    // The next operation holds again.
    OVHoldCoreOperation();
    EXPECT_TRUE(OVCoreOperationRunning());
    EXPECT_EQ(m_backs.size(), 1u);
}

// A hold ended early (the main thread waits between operations for posted work) lets that
// work run at the next turn; its watch's late call then ends nothing, not even a later hold.
TEST_F(MainQueueTest, AHoldEndedEarlyIsNotEndedAgainByItsWatch)
{
    OVSetLoopReturnWatch([this](std::function<void()> back) { m_backs.push_back(std::move(back)); });
    OVHoldCoreOperation();
    OVPostToMain([this] { m_log.push_back("read ended"); });
    OVEndCoreOperationHold();
    EXPECT_FALSE(OVCoreOperationRunning());
    Turn();
    EXPECT_EQ(m_log, (std::vector<std::string> {"read ended"}));

    std::function<void()> late = std::exchange(m_backs, {}).front();
    OVHoldCoreOperation();  // the next operation
    ASSERT_TRUE(OVCoreOperationRunning());
    late();
    EXPECT_TRUE(OVCoreOperationRunning()) << "the first hold's watch leaves the second";
    OVEndCoreOperationHold();
    OVEndCoreOperationHold();  // once is enough
    EXPECT_FALSE(OVCoreOperationRunning());
    {
        const COVCoreOperationGuard pump;
        EXPECT_TRUE(OVCoreOperationRunning()) << "the count of the guards is whole";
    }
    EXPECT_FALSE(OVCoreOperationRunning());
}

// Without a watch the hold ends at the next turn of the queue; without a loop nothing is held.
TEST_F(MainQueueTest, WithoutAWatchTheHoldEndsAtTheNextTurn)
{
    OVHoldCoreOperation();
    OVRunWhenIdleOfOperations([this] { m_log.push_back("deferred"); });
    EXPECT_TRUE(OVCoreOperationRunning());
    Turn();
    EXPECT_FALSE(OVCoreOperationRunning());
    RunLoop();
    EXPECT_EQ(m_log, (std::vector<std::string> {"deferred"}));

    OVSetMainPoster(nullptr);
    OVHoldCoreOperation();
    EXPECT_FALSE(OVCoreOperationRunning());
}

}  // namespace
