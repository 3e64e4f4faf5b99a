// orvane-mcp: relays an MCP client's JSON-RPC lines on standard input and
// output to the running Orvane's MCP socket. Arguments are ignored.

#include <csignal>
#include <exception>
#include <optional>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "relay/log.h"
#include "relay/relay.h"
#include "relay/socket.h"
#include "relay/spin_run.h"

namespace relay {
namespace {

// A standard stream the client left closed gets /dev/null opened the wrong
// way round in its place: using it fails with EBADF as a closed stream would,
// and no socket or event descriptor of the relay can take its number.
void HoldClosedStandardStreams()
{
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) != -1)
            continue;
        const int opened = ::open("/dev/null", (fd == STDIN_FILENO ? O_WRONLY : O_RDONLY) | O_CLOEXEC);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

asio::awaitable<int> relay_main(mcp_socket::CSpinWindow& spin)
{
    start_logger(co_await asio::this_coro::executor);
    std::string expectedName(ExpectedProgramName);
    const std::optional<std::string> error =
        co_await run_relay(std::move(expectedName), STDIN_FILENO, STDOUT_FILENO, EndOfInputReplyWait, &spin);
    if (error)
        log_line("error: " + *error);
    co_await stop_logger();
    co_return error ? 1 : 0;
}

} // namespace
} // namespace relay

int main()
{
    // Writes to a closed standard output or socket fail with EPIPE instead.
    std::signal(SIGPIPE, SIG_IGN);
    relay::HoldClosedStandardStreams();
    asio::io_context context(1);
    mcp_socket::CSpinWindow spin;
    int status = 1;
    asio::co_spawn(context, relay::relay_main(spin), [&](std::exception_ptr error, int result) {
        status = error ? 1 : result;
        context.stop();
    });
    relay::RunSpinning(context, spin);
    // Threads blocked on standard input or error must not hold the exit up.
    ::_exit(status);
}
