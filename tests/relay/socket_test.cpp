// The relay's connect failures as the client reads them, and the peer check
// on connections whose process has already gone or is the expected program.

#include <string>
#include <variant>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/use_awaitable.hpp>

#include <gtest/gtest.h>

#include "relay/blocking_lane.h"
#include "relay/socket.h"
#include "services/peer_trust/process_check.h"

#include "relay_support.h"

namespace relay {
namespace {

TEST(ConnectFailure, Texts)
{
    using Kind = ConnectFailure::Kind;
    struct CCase {
        ConnectFailure failure;
        const char* text;
    };
    const CCase cases[] = {
        {{Kind::NotRunning, {}, {}, {}},
         "error: no running Orvane was found. Start Orvane and turn on MCP in its settings."},
        {{Kind::NotAvailable, {}, {}, {}},
         "error: the running Orvane's MCP socket is not available. Turn on MCP in Orvane's settings, or wait for "
         "Orvane to finish starting."},
        {{Kind::AccessDenied, {}, {}, {}},
         "error: access denied opening the Orvane MCP socket. It may belong to another user, or its permissions "
         "may deny this account."},
        {{Kind::WrongProgram, "/opt/x/evil", "/opt/bin/orvane-mcp", "Orvane"},
         "error: the Orvane MCP socket is served by /opt/x/evil, not Orvane. This MCP server is "
         "/opt/bin/orvane-mcp."},
        {{Kind::NotAccepted, "/opt/\xFFx/Orvane", "it runs as another user", {}},
         "error: the Orvane MCP socket is served by /opt/\xEF\xBF\xBDx/Orvane, which is not accepted: it runs as "
         "another user. Only the Orvane beside this MCP server, run by the same user, is accepted."},
        {{Kind::OpenFailed, {}, "Not a directory (os error 20)", {}},
         "error: cannot open the Orvane MCP socket: Not a directory (os error 20)"},
    };
    for (const CCase& c : cases)
        EXPECT_EQ(c.failure.text(), c.text);
}

// Runs check_peer on `fd` (adopted) with `expectedName`: the failure's text,
// or nothing when the peer was accepted.
std::optional<std::string> CheckPeer(int fd, const std::string& expectedName)
{
    asio::io_context context(1);
    CBlockingLane lane;
    std::optional<std::string> failure = "no result";
    asio::co_spawn(
        context,
        [&]() -> asio::awaitable<void> {
            EditorStream stream(context);
            stream.assign(asio::local::stream_protocol(), fd);
            ConnectResult result = co_await check_peer(std::move(stream), expectedName, lane);
            if (const ConnectFailure* refused = std::get_if<ConnectFailure>(&result))
                failure = refused->text();
            else
                failure.reset();
        },
        asio::detached);
    context.run();
    return failure;
}

std::string FileName(const std::string& path)
{
    return path.substr(path.rfind('/') + 1);
}

// The expected program beside the relay is the relay's own file here, and
// its own process is the peer: accepted.
TEST(CheckPeer, OwnProgramAccepted)
{
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    const std::string self = peer_trust::image_path(::getpid())->path;
    EXPECT_EQ(CheckPeer(pair[0], FileName(self)), std::nullopt);
    ::close(pair[1]);
}

// A peer that has exited and been reaped before the check: its pid may be
// anybody's by now, so nothing about it is trusted.
TEST(CheckPeer, PeerGoneBeforeTheCheck)
{
    const test::CTempFolder folder;
    const std::string path = folder.At("s.sock");
    asio::io_context context(1);
    asio::local::stream_protocol::acceptor acceptor(context, asio::local::stream_protocol::endpoint(path));
    const pid_t connector = ::fork();
    if (connector == 0) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        ::_exit(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(connector, &status, 0), connector);
    ASSERT_EQ(status, 0);
    asio::local::stream_protocol::socket accepted = acceptor.accept();
    const std::optional<std::string> failure = CheckPeer(accepted.release(), "Orvane");
    EXPECT_EQ(failure, "error: cannot open the Orvane MCP socket: the peer check did not finish");
}

} // namespace
} // namespace relay
