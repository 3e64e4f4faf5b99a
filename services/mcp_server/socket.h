#pragma once
// The server's listening socket: the private folder, the lock that gives one process of the
// user the listener, the bound Unix-domain socket, and the accept loop that checks every peer
// and runs one session per trusted connection.
//
// The listener is started by `mcp_pipe_start` and stopped by `mcp_pipe_stop` and
// `mcp_server_stop`, all three synchronous with waits of 1 second at most. It tries the socket
// candidates of `services/mcp_socket`; each folder made (last component only, 0700), opened
// without following links, owned by the user and stripped of group and other bits; the lock
// "orvane-mcp-v1.lock" (`flock`; held elsewhere ends the search); the socket file 0600. Lock,
// listener and connections are close-on-exec (`accept4`); every connection passes
// `client_is_trusted` in the accept loop; EMFILE and ENFILE pause the loop 100 ms. Tests pass
// their own candidates and expected peer (`ListenOptions`);
// `tests/services/mcp_server/mcp_test_server` serves the Node end-to-end test.

#include "services/mcp_server/dispatch.h"
#include "services/mcp_server/session.h"

#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace api::mcp_server::socket {

/// Name of the lock file beside the socket.
inline constexpr std::string_view LockFileName = "orvane-mcp-v1.lock";
/// Written before the error when no candidate could be taken.
inline constexpr std::string_view CannotListenLine = "MCP: cannot listen on the socket: ";
/// Written before the error when an accept failed.
inline constexpr std::string_view AcceptFailedLine = "MCP: a socket connection failed: ";
/// Written before the failure when a session's task failed.
inline constexpr std::string_view SessionEndedLine = "MCP: a socket session ended: ";
/// The error when every candidate was too long for a socket address (or none was given).
inline constexpr std::string_view NoPathFits = "no socket path fits the app";
/// The error of a candidate path without a folder.
inline constexpr std::string_view NoDirectory = "the socket path has no directory";
/// Program names a peer may run.
inline constexpr std::string_view PeerProgramName = "orvane-mcp";

/// The error of a folder that another user owns, that is no directory or a symlink, or whose
/// group and other bits cannot be cleared.
std::string not_private_text(std::string_view folder);

/// The error of a candidate whose lock file or socket path holds something else than `wanted`
/// (a folder, a symbolic link, a FIFO, a regular file at the socket path): it is left as it is.
std::string not_own_file_text(std::string_view path, std::string_view wanted);

/// Where to listen and whom to serve. The bridge call uses DefaultOptions().
struct ListenOptions {
    /// Socket paths tried in order; paths over 107 bytes are skipped.
    std::vector<std::string> candidates;
    /// The program a peer must run (the relay beside this process's executable).
    std::string expected_program;
};

/// The socket candidates of this user, and "orvane-mcp" beside /proc/self/exe.
ListenOptions DefaultOptions();

/// What a start hands to the accept loop; the loop owns it until it ends.
struct Listener;

/// Outcome of trying the candidates.
struct OpenResult {
    std::unique_ptr<Listener, void (*)(Listener*)> listener{nullptr, nullptr};
    /// The error text when no candidate was taken.
    std::string error;
    /// The path taken.
    std::string path;
};

/// Tries the candidates in order: a private folder, the lock (held by another process ends
/// the search), removal of a stale socket, a listening socket bound inside the shared runtime
/// with mode 0600. All descriptors are close-on-exec.
OpenResult OpenListener(const ListenOptions& options);

/// Spawns the accept loop onto the shared runtime; no handle is kept. Each trusted connection
/// runs a session with a child of `stop`. `done` is set once the loop closed the socket,
/// removed its file and released the lock.
void SpawnAcceptLoop(std::unique_ptr<Listener, void (*)(Listener*)> listener, std::string expectedProgram,
                     std::shared_ptr<dispatch::McpState> state, std::shared_ptr<const std::string> version,
                     std::shared_ptr<session::SessionStop> stop, std::promise<void> done);

} // namespace api::mcp_server::socket
