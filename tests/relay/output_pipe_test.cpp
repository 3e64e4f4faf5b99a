// The relay grows a pipe on its standard output so that a reply of hundreds of kilobytes goes
// in one write: a pipe of the default size grows to 1 MiB where the system and the user's
// limits allow it and stays as it is where they do not, a larger one is left alone, and other
// outputs are untouched.

#include <optional>
#include <string>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include <gtest/gtest.h>

#include "relay/relay.h"

namespace relay {
namespace {

// Runs the relay between an input that has already ended and `outFd`.
void RunOverEndedInput(int outFd)
{
    int input[2];
    ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
    ::close(input[1]);
    asio::io_context context(1);
    bool ended = false;
    asio::co_spawn(
        context,
        [&]() -> asio::awaitable<void> {
            const std::optional<std::string> failure = co_await run_relay("Orvane", input[0], outFd);
            EXPECT_EQ(failure, std::nullopt);
            ended = true;
        },
        asio::detached);
    context.run();
    EXPECT_TRUE(ended);
    ::close(input[0]);
}

// Whether this process may grow a pipe to 1 MiB (the system's pipe-max-size, the user's soft
// limit of pipe pages): asked of a scratch pipe.
bool MayGrowAPipeTo1MiB()
{
    int scratch[2];
    if (::pipe2(scratch, O_CLOEXEC) != 0)
        return false;
    const bool grown = ::fcntl(scratch[1], F_SETPIPE_SZ, 1 << 20) >= (1 << 20);
    ::close(scratch[0]);
    ::close(scratch[1]);
    return grown;
}

TEST(RelayOutput, APipeOnStandardOutputGrowsToTakeAReplyInOneWrite)
{
    // Where growth is refused the relay leaves the pipe as it found it (and still runs).
    const bool mayGrow = MayGrowAPipeTo1MiB();
    SCOPED_TRACE(mayGrow ? "growth allowed" : "growth refused");
    struct CCase {
        const char* name;
        int before;  ///< the pipe's size asked for before the relay runs (0: the default)
        int afterIfAllowed;  ///< the size after; unchanged where growth is refused
    };
    const CCase cases[] = {
        {"TheDefaultPipe", 0, 1 << 20},
        {"ASmallerPipe", 4096, 1 << 20},
        {"ALargerPipeStays", 2 << 20, 2 << 20},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        int output[2];
        ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
        if (c.before > 0 && ::fcntl(output[1], F_SETPIPE_SZ, c.before) < 0) {
            // Above the user's limit without the privilege to pass it.
            ::close(output[0]);
            ::close(output[1]);
            continue;
        }
        const int before = ::fcntl(output[0], F_GETPIPE_SZ);
        ASSERT_GT(before, 0);
        RunOverEndedInput(output[1]);
        const int expected = mayGrow || before >= (1 << 20) ? c.afterIfAllowed : before;
        EXPECT_EQ(::fcntl(output[0], F_GETPIPE_SZ), expected);
        ::close(output[0]);
        ::close(output[1]);
    }
}

TEST(RelayOutput, AFileOnStandardOutputIsLeftAsItIs)
{
    const int file = ::memfd_create("ov-relay-output", MFD_CLOEXEC);
    ASSERT_GE(file, 0);
    const int flags = ::fcntl(file, F_GETFL);
    RunOverEndedInput(file);
    EXPECT_EQ(::fcntl(file, F_GETFL), flags);
    EXPECT_EQ(::lseek(file, 0, SEEK_END), 0);
    ::close(file);
}

} // namespace
} // namespace relay
