// The shared runtime and the blocking frame: one runtime under a race, bodies on the caller's
// thread, refusal of blocking calls inside the runtime, faults and contexts.

#include "services/runtime/context.h"
#include "services/runtime/runtime.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

namespace api::http::runtime {
namespace {

using namespace std::chrono_literals;

// Waits on a timer of the shared runtime and reports where the body ran.
struct CWhere {
    std::thread::id before, after;
    asio::io_context* pRuntime = nullptr;
};

asio::awaitable<Result<CWhere>> WhereBody()
{
    CWhere where;
    where.before = std::this_thread::get_id();
    where.pRuntime = &Runtime();
    asio::steady_timer timer(Runtime(), 5ms);
    co_await timer.async_wait(asio::use_awaitable);
    where.after = std::this_thread::get_id();
    co_return where;
}

TEST(BlockOn, SixteenThreadsRaceTheFirstCallOnOneRuntime)
{
    constexpr int Threads = 16;
    std::barrier start(Threads);
    std::vector<std::thread> threads;
    std::vector<CWhere> seen(Threads);
    std::vector<std::thread::id> callers(Threads);
    for (int i = 0; i < Threads; ++i) {
        threads.emplace_back([&, i] {
            callers[i] = std::this_thread::get_id();
            start.arrive_and_wait();
            auto result = BlockOn(WhereBody());
            ASSERT_TRUE(result->has_value());
            seen[i] = result->value();
        });
    }
    for (auto& t : threads)
        t.join();
    for (int i = 0; i < Threads; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].pRuntime, seen[0].pRuntime);
        // The body and the completion it awaited ran on the calling thread.
        EXPECT_EQ(seen[i].before, callers[i]);
        EXPECT_EQ(seen[i].after, callers[i]);
    }
    EXPECT_EQ(WorkerCount(), std::max(1u, std::thread::hardware_concurrency()));
}

TEST(BlockOn, ErrorOfTheBodyReachesTheRecord)
{
    auto body = []() -> asio::awaitable<Result<int>> { co_return Error("outer", Error(""), "").Context("ctx"); };
    auto result = BlockOn(body());
    ASSERT_FALSE(result->has_value());
    EXPECT_EQ(result->err_to_string(), "ctx: outer");
}

TEST(BlockOn, CallsInSequenceOnOneThreadAreIndependent)
{
    for (int i = 0; i < 3; ++i) {
        auto body = [i]() -> asio::awaitable<Result<int>> { co_return i * 2; };
        auto result = BlockOn(body());
        ASSERT_TRUE(result->has_value());
        EXPECT_EQ(result->value(), i * 2);
    }
    EXPECT_FALSE(InsideRuntime());
}

TEST(Spawn, RunsOnAWorkerThread)
{
    std::promise<bool> inside;
    auto future = inside.get_future();
    // The promise goes in as a parameter: a coroutine lambda's captures die with the lambda.
    Spawn([](std::promise<bool>* promise) -> asio::awaitable<void> {
        promise->set_value(InsideRuntime());
        co_return;
    }(&inside));
    EXPECT_TRUE(future.get());
    EXPECT_FALSE(InsideRuntime());
}

asio::awaitable<Result<int>> Answer()
{
    co_return 42;
}

void BlockOnAWorkerThread()
{
    Spawn([]() -> asio::awaitable<void> {
        BlockOn(Answer());
        co_return;
    }());
    std::this_thread::sleep_for(10s);
}

void BlockInsideABlockingCall()
{
    auto outer = []() -> asio::awaitable<Result<int>> { co_return BlockOn(Answer())->value(); };
    BlockOn(outer());
}

// Matchers, not regular expressions: glibc's regexec can hang in sanitizer builds here.
auto RefusalLine()
{
    return ::testing::StartsWith("Orvane services: cannot start a runtime from within a runtime (");
}

// Refused calls end the process with one line instead of waiting for ever.
TEST(BlockOnDeathTest, RefusedOnAWorkerThread)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(BlockOnAWorkerThread(), RefusalLine());
}

TEST(BlockOnDeathTest, RefusedInsideAnotherBlockingCall)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(BlockInsideABlockingCall(), RefusalLine());
}

// A static object made before the runtime; its destructor leaves time for a running task to
// notice that it is gone.
struct CWatched {
    std::atomic<bool> bAlive{true};
    ~CWatched()
    {
        bAlive = false;
        std::this_thread::sleep_for(100ms);
    }
};

CWatched& Watched()
{
    static CWatched watched;
    return watched;
}

// A task that would run until the process ends looks at the static object every millisecond.
void ExitWhileATaskUsesAStatic()
{
    Watched();
    Spawn([]() -> asio::awaitable<void> {
        asio::steady_timer timer(Runtime());
        for (;;) {
            if (!Watched().bAlive) {
                std::fputs("a task ran after static objects were destroyed\n", stderr);
                std::_Exit(3);
            }
            timer.expires_after(1ms);
            co_await timer.async_wait(asio::use_awaitable);
        }
    }());
    std::this_thread::sleep_for(20ms);
    std::exit(0);
}

TEST(RuntimeExitDeathTest, WorkersStopBeforeStaticObjectsAreDestroyed)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ExitWhileATaskUsesAStatic(), ::testing::ExitedWithCode(0),
                ::testing::Not(::testing::HasSubstr("a task ran")));
}

TEST(BlockOnDeathTest, FaultInsideABodyStopsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto body = []() -> asio::awaitable<Result<int>> {
        throw std::logic_error("broken assumption");
        co_return 0;
    };
    EXPECT_DEATH(BlockOn(body()), ::testing::HasSubstr("Orvane services: fault inside an asynchronous body: broken assumption\n"));
}

TEST(WithContext, PutsTheStepAboveTheError)
{
    Result<int> failed(Error("connection refused"));
    auto wrapped = WithContext(std::move(failed), "list tools request");
    ASSERT_FALSE(wrapped.has_value());
    EXPECT_EQ(wrapped.err_to_string(), "list tools request: connection refused");
    auto passed = WithContext(Result<int>(7), "list tools request");
    ASSERT_TRUE(passed.has_value());
    EXPECT_EQ(passed.value(), 7);
}

} // namespace
} // namespace api::http::runtime
