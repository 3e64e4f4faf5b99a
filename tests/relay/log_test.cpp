// The logger: never makes a caller wait, keeps 32 waiting lines, writes them
// whole and in order, and gives up on a stuck standard error after its grace.

#include <algorithm>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/use_awaitable.hpp>

#include <gtest/gtest.h>

#include "relay/log.h"

namespace relay {
namespace {

// A pipe whose read side the test drains after the logger is done.
struct CPipe {
    int read = -1;
    int write = -1;
    CPipe()
    {
        int fds[2];
        EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        read = fds[0];
        write = fds[1];
    }
    ~CPipe()
    {
        CloseWrite();
        ::close(read);
    }
    void CloseWrite()
    {
        if (write >= 0)
            ::close(std::exchange(write, -1));
    }
    std::string Drain()
    {
        CloseWrite();
        std::string all;
        char buffer[4096];
        for (ssize_t got; (got = ::read(read, buffer, sizeof buffer)) > 0;)
            all.append(buffer, static_cast<size_t>(got));
        return all;
    }
};

std::string Lines(int first, int last)
{
    std::string text;
    for (int i = first; i <= last; ++i)
        text += "error: line " + std::to_string(i) + "\n";
    return text;
}

// 33 lines from one handler, with no pause for the logger's task: the queue
// holds 32 and the 33rd is dropped; after Stop nothing more is written.
TEST(Logger, KeepsThirtyTwoWaitingLinesInOrder)
{
    CPipe pipe;
    asio::io_context context(1);
    std::vector<bool> accepted;
    asio::co_spawn(
        context,
        [&]() -> asio::awaitable<void> {
            CLogger logger(context.get_executor(), pipe.write);
            for (int i = 1; i <= 33; ++i)
                accepted.push_back(logger.Log("error: line " + std::to_string(i)));
            co_await logger.Stop();
            accepted.push_back(logger.Log("error: after stop"));
        },
        asio::detached);
    context.run();
    EXPECT_EQ(std::count(accepted.begin(), accepted.end(), true), 32);
    EXPECT_FALSE(accepted[32]);
    EXPECT_FALSE(accepted.back());
    EXPECT_EQ(pipe.Drain(), Lines(1, 32));
}

// Lines spread over time are all written; a full queue does not block a
// caller, and a standard error that takes nothing does not hold Stop beyond
// its grace.
TEST(Logger, StuckStandardErrorCostsLinesNotTime)
{
    std::signal(SIGPIPE, SIG_IGN);
    CPipe pipe;
    ASSERT_EQ(::fcntl(pipe.write, F_SETFL, O_NONBLOCK), 0);
    const std::string filler(4096, 'f');
    while (::write(pipe.write, filler.data(), filler.size()) > 0) {
    }
    ASSERT_EQ(::fcntl(pipe.write, F_SETFL, 0), 0);
    asio::io_context context(1);
    int accepted = 0;
    bool stopped = false;
    asio::co_spawn(
        context,
        [&]() -> asio::awaitable<void> {
            CLogger logger(context.get_executor(), pipe.write);
            for (int i = 0; i < 100; ++i)
                accepted += logger.Log("error: x") ? 1 : 0;
            co_await logger.Stop(std::chrono::milliseconds(50));
            stopped = true;
            // The lane is still stuck in its write; it does not hold the test.
            context.stop();
        },
        asio::detached);
    context.run();
    EXPECT_TRUE(stopped);
    EXPECT_EQ(accepted, 32);
    // Unstick the writer and let the task finish, so that nothing it started
    // outlives the io_context.
    std::thread drain([&] {
        char buffer[65536];
        while (::read(pipe.read, buffer, sizeof buffer) > 0) {
        }
    });
    context.restart();
    context.run();
    pipe.CloseWrite();
    drain.join();
}

// The process-wide logger: written at once before start, queued while it
// runs, dropped after stop.
TEST(Logger, ProcessLoggerBeforeDuringAndAfter)
{
    CPipe pipe;
    const int savedError = ::dup(STDERR_FILENO);
    ASSERT_GE(savedError, 0);
    ASSERT_EQ(::dup2(pipe.write, STDERR_FILENO), STDERR_FILENO);
    log_line("error: before");
    asio::io_context context(1);
    asio::co_spawn(
        context,
        [&]() -> asio::awaitable<void> {
            start_logger(context.get_executor());
            start_logger(context.get_executor()); // a second start changes nothing
            log_line("error: during");
            co_await stop_logger();
            log_line("error: after");
            co_await stop_logger();
        },
        asio::detached);
    context.run();
    ASSERT_EQ(::dup2(savedError, STDERR_FILENO), STDERR_FILENO);
    ::close(savedError);
    EXPECT_EQ(pipe.Drain(), "error: before\nerror: during\n");
}

} // namespace
} // namespace relay
