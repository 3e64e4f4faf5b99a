// The relay's event loop polls while the window after a message is open and blocks once it
// has closed; the relay opens the window after each request it forwards and each line it gives
// the client. The clock is the tests' own: each look at it is one microsecond.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/local/stream_protocol.hpp>
#include <asio/post.hpp>
#include <asio/use_future.hpp>

#include <gtest/gtest.h>

#include "relay/relay.h"
#include "relay/spin_run.h"
#include "relay_support.h"

namespace relay::test {
namespace {

using namespace std::chrono_literals;
using Clock = mcp_socket::CSpinWindow::Clock;

Clock::time_point Micro(int64_t n)
{
    return Clock::time_point(std::chrono::microseconds(n));
}

// The window opened for 100 µs at 0 is looked at once a turn: the loop turns at 1 … 99 without
// blocking, closes the window at 100 and blocks then; a handler posted at that last look runs
// in the blocking turn, and the clock is never read again.
TEST(RelaySpin, TheLoopPollsUntilTheWindowsEndThenBlocks)
{
    asio::io_context context(1);
    auto work = asio::make_work_guard(context);
    int64_t reads = 0;
    int64_t readsWhenRun = -1;
    mcp_socket::CSpinWindow window([&] {
        const int64_t now = reads++;
        if (now == 100)
            asio::post(context, [&] {
                readsWhenRun = reads;
                context.stop();
            });
        return Micro(now);
    });
    window.Open(100us);
    RunSpinning(context, window);
    EXPECT_EQ(reads, 101);       // the open, then the looks at 1 … 100
    EXPECT_EQ(readsWhenRun, 101); // run after the last look, by the blocking turn
    EXPECT_FALSE(window.IsOpen());
    EXPECT_EQ(reads, 101);
}

// Bytes that reach a socket during the window are read at the loop's next look, not after the
// window's end.
TEST(RelaySpin, AMessageArrivingDuringTheWindowIsTakenAtOnce)
{
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    asio::io_context context(1);
    asio::local::stream_protocol::socket socket(context);
    socket.assign(asio::local::stream_protocol(), fds[0]);
    int64_t reads = 0;
    int64_t takenAt = -1;
    char byte = 0;
    socket.async_read_some(asio::buffer(&byte, 1), [&](const asio::error_code& ec, size_t n) {
        EXPECT_FALSE(ec);
        EXPECT_EQ(n, 1u);
        takenAt = reads;
        context.stop();
    });
    mcp_socket::CSpinWindow window([&] {
        const int64_t now = reads++;
        if (now == 30) {
            EXPECT_EQ(::write(fds[1], "x", 1), 1);
        }
        return Micro(now);
    });
    window.Open(1000us);
    RunSpinning(context, window);
    EXPECT_EQ(byte, 'x');
    EXPECT_EQ(takenAt, 31); // the look at 30 wrote it; the turn after it read it
    ::close(fds[1]);
}

// With the stand-in editor: a ping forwarded opens the window for SpinAfterRequest, its answer
// given to the client opens it for SpinAfterAnswer (the clock stands still, so every read is
// an open and the end is the longest bound).
TEST(RelaySpin, TheRelayOpensTheWindowAfterARequestAndAfterAnAnswer)
{
    CPeerRun editor(OV_MCP_TEST_PEER);
    CProcess& peer = editor.peer;
    ASSERT_EQ(peer.ReadLine(), "ready");

    int opens = 0;
    mcp_socket::CSpinWindow window([&] {
        ++opens;
        return Micro(0);
    });
    const std::string written =
        RunRelayWithInput(R"({"jsonrpc":"2.0","id":2,"method":"ping","params":{}})" "\n", EndOfInputReplyWait, &window);
    EXPECT_EQ(written, R"({"jsonrpc":"2.0","id":2,"result":{}})" "\n");
    EXPECT_EQ(opens, 2);
    EXPECT_EQ(window.End(), Micro(0) + std::max(SpinAfterRequest, SpinAfterAnswer));
}

} // namespace
} // namespace relay::test
