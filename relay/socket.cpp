/*
 * Searches the candidate socket paths for one that accepts a connection, then decides whether the
 * process behind it may be talked to. `connect_to_editor` drives the search, and the first stream
 * that connects moves into `check_peer`, whose verdict becomes the result, with no return to the
 * remaining paths. The check goes from what the socket itself tells (credentials, user, pidfd) to
 * the slower look at the program, which runs on the caller's blocking lane. Expected failures
 * travel back as a `ConnectFailure` value, and `text()` turns that into the sentence for the
 * client.
 */
#include "relay/socket.h"

#include <cerrno>
#include <chrono>
#include <optional>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <asio/experimental/as_tuple.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "relay/blocking_lane.h"
#include "services/mcp_socket/socket_paths.h"
#include "services/peer_trust/peer_error.h"
#include "services/peer_trust/peer_read.h"
#include "services/peer_trust/process_check.h"

namespace relay {

namespace {

using namespace std::chrono_literals;

constexpr auto ConnectWindow = 2s;
constexpr auto PassInterval = 100ms;
constexpr std::string_view PeerCheckUnfinished = "the peer check did not finish";

// Leaves `expected` empty. Whoever builds a `WrongProgram` failure has to set it afterwards,
// because `text()` puts it in the sentence.
ConnectFailure Failure(ConnectFailure::Kind kind, std::string peer = {}, std::string detail = {})
{
    return {kind, std::move(peer), std::move(detail), {}};
}

// The result is only shown in messages, so a bare program name will do when the path cannot be
// read.
std::string OwnExecutablePath()
{
    const std::optional<peer_trust::ImagePath> own = peer_trust::image_path(::getpid());
    return own ? own->path : std::string("orvane-mcp");
}

// Maps the verdict of the program check to a failure. `pidfd` must still be open here, since an
// unreadable image is told apart from a process that has exited by asking it.
ConnectFailure PeerRefused(const peer_trust::PeerError& error, const std::string& expectedName, int pidfd)
{
    using PeerKind = peer_trust::PeerError::Kind;
    switch (error.kind) {
    case PeerKind::Unreadable:
        // The image also reads as missing once the process has gone.
        if (!peer_trust::process_alive(pidfd))
            return Failure(ConnectFailure::Kind::OpenFailed, {}, std::string(PeerCheckUnfinished));
        return Failure(ConnectFailure::Kind::OpenFailed, {}, error.detail);
    case PeerKind::NotAccepted:
        return Failure(ConnectFailure::Kind::NotAccepted, error.path, error.detail);
    case PeerKind::UnexpectedProgram: {
        // `detail` carries the relay's own path here, not the error's detail: `text()` prints it
        // after "This MCP server is", so the user can compare the two locations.
        ConnectFailure failure = Failure(ConnectFailure::Kind::WrongProgram, error.path, OwnExecutablePath());
        failure.expected = expectedName;
        return failure;
    }
    }
    return Failure(ConnectFailure::Kind::OpenFailed, {}, error.text());
}

// The two errors that let the search go on: no file at the path, or a socket file nobody listens
// on, as an ended process leaves behind. An editor that is starting may cure both.
bool IsAbsent(const asio::error_code& ec)
{
    return ec.value() == ENOENT || ec.value() == ECONNREFUSED;
}

bool IsDenied(const asio::error_code& ec)
{
    return ec.value() == EACCES || ec.value() == EPERM;
}

} // namespace

std::string ConnectFailure::text() const
{
    // A path on Linux may hold bytes that are not UTF-8, so paths are converted before they go
    // into text for the client.
    const std::string shownPeer = peer_trust::utf8_lossy(peer);
    switch (kind) {
    case Kind::NotRunning:
        return "error: no running Orvane was found. Start Orvane and turn on MCP in its settings.";
    case Kind::NotAvailable:
        return "error: the running Orvane's MCP socket is not available. Turn on MCP in Orvane's settings, "
               "or wait for Orvane to finish starting.";
    case Kind::AccessDenied:
        return "error: access denied opening the Orvane MCP socket. It may belong to another user, or its "
               "permissions may deny this account.";
    case Kind::WrongProgram:
        return "error: the Orvane MCP socket is served by " + shownPeer + ", not " + expected +
               ". This MCP server is " + peer_trust::utf8_lossy(detail) + ".";
    case Kind::NotAccepted:
        return "error: the Orvane MCP socket is served by " + shownPeer + ", which is not accepted: " + detail +
               ". Only the Orvane beside this MCP server, run by the same user, is accepted.";
    case Kind::OpenFailed:
        return "error: cannot open the Orvane MCP socket: " + detail;
    }
    return "error: cannot open the Orvane MCP socket";
}

// Owns `stream` from the call on: a return with a failure destroys it and so closes the
// connection, and success moves it back out to the caller.
asio::awaitable<ConnectResult> check_peer(EditorStream stream, std::string expectedName, CBlockingLane& checkLane)
{
    const peer_trust::PeerIdentity peer = peer_trust::ReadPeer(stream.native_handle());
    if (!peer.hasCredentials) {
        ConnectFailure failure =
            Failure(ConnectFailure::Kind::WrongProgram,
                    "a process that could not be identified (" + peer_trust::system_error_text(peer.pinError) + ")",
                    OwnExecutablePath());
        failure.expected = expectedName;
        co_return failure;
    }
    // The path looked up here only serves the message. The refusal rests on the user id alone and
    // stands when no path can be read.
    if (peer.uid != ::getuid()) {
        const std::optional<peer_trust::ImagePath> image =
            peer.pid > 0 ? peer_trust::image_path(peer.pid) : std::nullopt;
        co_return Failure(ConnectFailure::Kind::NotAccepted, image ? image->path : "a process of another user",
                          "it runs as another user");
    }
    if (!peer.pinned()) {
        // Pinning fails when the process has already gone; its pid may
        // belong to another process by now.
        co_return Failure(ConnectFailure::Kind::OpenFailed, {},
                          peer.pinError == ESRCH ? std::string(PeerCheckUnfinished)
                                                 : peer_trust::system_error_text(peer.pinError));
    }
    const std::string expectedFile = peer_trust::program_beside_self(expectedName);
    const int pidfd = peer.pidfd.get();
    const pid_t pid = peer.pid;
    // The lambda borrows locals of this coroutine from another thread. They stay in place because
    // the coroutine is suspended until the lane has finished, and `peer` keeps the pidfd open
    // throughout.
    const peer_trust::VerifyResult verdict = co_await checkLane.Run([&] {
        const std::string_view names[] = {expectedName};
        return peer_trust::verify_process(pid, pidfd, names, expectedFile);
    });
    if (verdict.error)
        co_return PeerRefused(*verdict.error, expectedName, pidfd);
    // This has to come after the verification. The check goes by pid, and a pid can be reused once
    // its process exits; a pinned process that is still alive now held its pid the whole time, so
    // what was read belongs to it.
    if (!peer_trust::process_alive(pidfd))
        co_return Failure(ConnectFailure::Kind::OpenFailed, {}, std::string(PeerCheckUnfinished));
    co_return std::move(stream);
}

asio::awaitable<ConnectResult> connect_to_editor(std::string expectedName, CBlockingLane& checkLane)
{
    const auto executor = co_await asio::this_coro::executor;
    std::optional<std::chrono::steady_clock::time_point> deadline;
    asio::steady_timer timer(executor);
    for (;;) {
        // Reset for each pass, so the final answer describes the last one: a path seen earlier but
        // gone by then gives `NotRunning`, not `NotAvailable`.
        bool existed = false;
        for (const std::string& path : mcp_socket::socket_candidates()) {
            struct stat info{};
            // Only chooses between the two messages at the end. The connection is tried whatever
            // `stat` says.
            if (::stat(path.c_str(), &info) == 0)
                existed = true;
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (fd < 0)
                co_return Failure(ConnectFailure::Kind::OpenFailed, {}, peer_trust::system_error_text(errno));
            EditorStream stream(executor);
            // From here the stream owns `fd`, so a candidate that does not accept has its
            // descriptor closed when the loop moves on.
            stream.assign(asio::local::stream_protocol(), fd);
            auto got = co_await stream.async_connect(asio::local::stream_protocol::endpoint(path),
                                                      asio::experimental::as_tuple(asio::use_awaitable));
            auto& [ec] = got;
            if (!ec) {
                ConnectResult checked = co_await check_peer(std::move(stream), expectedName, checkLane);
                co_return checked;
            }
            if (IsDenied(ec))
                co_return Failure(ConnectFailure::Kind::AccessDenied);
            if (!IsAbsent(ec))
                co_return Failure(ConnectFailure::Kind::OpenFailed, {}, peer_trust::system_error_text(ec.value()));
        }
        // The window starts when the first pass has failed, so slow connects in that pass do not
        // shorten it.
        if (!deadline)
            deadline = std::chrono::steady_clock::now() + ConnectWindow;
        timer.expires_after(PassInterval);
        co_await timer.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
        // Checked after the sleep and before another pass. With 100 ms sleeps in a 2 s window, the
        // twentieth sleep reaches the deadline at the latest, so there are at most 20 passes.
        if (std::chrono::steady_clock::now() >= *deadline)
            co_return Failure(existed ? ConnectFailure::Kind::NotAvailable : ConnectFailure::Kind::NotRunning);
    }
}

} // namespace relay
