// The relay's standard output: a write larger than the pipe waits on the io_context for room
// (the loop goes on meanwhile), arrives whole and in order whatever the reader's pace, leaves
// the descriptor blocking, and ends with the error text when the reader goes away.

#include <atomic>
#include <functional>
#include <csignal>
#include <optional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

#include <gtest/gtest.h>

#include "relay/std_stream.h"

namespace relay {
namespace {

std::string Pattern(size_t bytes)
{
    std::string text(bytes, '\0');
    for (size_t i = 0; i < bytes; ++i)
        text[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return text;
}

// Runs `context` with a ticker on it that counts `ticks` once a turn of the loop until `done`
// is set (the loop's other work goes on between the ticks).
void RunTicking(asio::io_context& context, std::atomic<int>& ticks, const std::atomic<bool>& done)
{
    std::function<void()> tick = [&] {
        if (done.load())
            return;
        ++ticks;
        asio::post(context, tick);
    };
    asio::post(context, tick);
    context.run();
}

struct CWriteRun {
    std::optional<std::string> failure = "not finished";
    std::string read;  ///< what the reader took
    int ticksWhileWriting = 0;
    bool blockingAfter = false;
};

// Writes `bytes` through a CStandardStream on the pipe's write end while a ticker runs on the
// same loop; the reader starts only once the loop has ticked `ticksBeforeReading` times, then
// reads `chunk` bytes at a time (or closes its end when `closeReader`).
CWriteRun RunWrite(const std::string& bytes, int ticksBeforeReading, size_t chunk, bool closeReader)
{
    int ends[2];
    EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    CWriteRun run;
    std::atomic<int> ticks {0};
    std::atomic<bool> done {false};
    std::thread reader([&] {
        while (ticks.load() < ticksBeforeReading && !done.load())
            std::this_thread::yield();
        if (closeReader) {
            ::close(ends[0]);
            return;
        }
        std::string buffer(chunk, '\0');
        for (;;) {
            const ssize_t n = ::read(ends[0], buffer.data(), chunk);
            if (n <= 0)
                break;
            run.read.append(buffer, 0, size_t(n));
        }
        ::close(ends[0]);
    });
    {
        asio::io_context context(1);
        CStandardStream output(context.get_executor(), ends[1]);
        asio::co_spawn(
            context,
            [&]() -> asio::awaitable<void> {
                run.failure = co_await output.WriteAll(bytes);
                run.ticksWhileWriting = ticks.load();
                done.store(true);
            },
            asio::detached);
        RunTicking(context, ticks, done);
        const int flags = ::fcntl(ends[1], F_GETFL);
        run.blockingAfter = flags >= 0 && (flags & O_NONBLOCK) == 0;
    }
    ::close(ends[1]);
    reader.join();
    return run;
}

TEST(StandardStream, WritesLargerThanThePipeArriveWholeWhileTheLoopRuns)
{
    struct CCase {
        const char* name;
        size_t bytes;
        size_t chunk;
    };
    const CCase cases[] = {
        {"OneByte", 1, 4096},
        {"JustUnderThePipe", 65535, 65536},
        {"ThePipe", 65536, 1000},
        {"OneOverThePipe", 65537, 65536},
        {"APageOfMatches", 300000, 4096},
        {"SmallReads", 200001, 17},
        {"Megabytes", 5 << 20, 65536},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = Pattern(c.bytes);
        // Over the pipe's room the write must wait while the loop ticks: the reader holds back
        // until it has ticked a while.
        const bool overThePipe = c.bytes > 65536;
        const CWriteRun run = RunWrite(bytes, overThePipe ? 200 : 0, c.chunk, false);
        EXPECT_EQ(run.failure, std::nullopt);
        EXPECT_TRUE(run.read == bytes) << run.read.size() << " bytes read of " << bytes.size();
        EXPECT_TRUE(run.blockingAfter);
        if (overThePipe) {
            EXPECT_GE(run.ticksWhileWriting, 200);
        }
    }
}

TEST(StandardStream, AReaderGoneWhileTheWriteWaitsEndsItWithTheErrorText)
{
    // The relay ignores the signal; here too, so the write sees the error.
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    const CWriteRun run = RunWrite(Pattern(1 << 20), 50, 4096, true);
    std::signal(SIGPIPE, previous);
    ASSERT_TRUE(run.failure.has_value());
    EXPECT_NE(run.failure->find("Broken pipe"), std::string::npos) << *run.failure;
    EXPECT_TRUE(run.blockingAfter);
}

// A read that waits for the client's input leaves standard input blocking: its open file may
// be shared (with a terminal's shell, another process), whose reads would fail then.
TEST(StandardStream, AReadThatWaitsLeavesTheInputBlocking)
{
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    std::atomic<int> ticks {0};
    std::atomic<bool> done {false};
    long got = -1;
    std::string into(16, '\0');
    std::thread writer([&] {
        while (ticks.load() < 100)
            std::this_thread::yield();
        EXPECT_EQ(::write(ends[1], "line\n", 5), 5);
    });
    {
        asio::io_context context(1);
        CStandardStream input(context.get_executor(), ends[0]);
        asio::co_spawn(
            context,
            [&]() -> asio::awaitable<void> {
                got = co_await input.ReadSome({into.data(), into.size()});
                done.store(true);
            },
            asio::detached);
        RunTicking(context, ticks, done);
    }
    writer.join();
    EXPECT_EQ(got, 5);
    EXPECT_EQ(into.substr(0, 5), "line\n");
    const int flags = ::fcntl(ends[0], F_GETFL);
    EXPECT_EQ(flags & O_NONBLOCK, 0);
    ::close(ends[0]);
    ::close(ends[1]);
}

} // namespace
} // namespace relay
