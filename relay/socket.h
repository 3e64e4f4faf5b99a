#pragma once
// The relay's way to the editor: find the MCP socket among the candidate
// paths, connect (waiting a little for an editor that is starting) and check
// that the program at the other end is this user's editor.

#include <string>
#include <string_view>
#include <variant>

#include <asio/awaitable.hpp>
#include <asio/local/stream_protocol.hpp>

namespace relay {

class CBlockingLane;

/// The connected stream to the editor.
using EditorStream = asio::local::stream_protocol::socket;

/// Name of the editor's executable, beside the relay's own.
inline constexpr std::string_view ExpectedProgramName = "Orvane";

/// Why no connection to the editor could be made; text() is shown to the
/// client and written to standard error.
struct ConnectFailure {
    enum class Kind : unsigned char {
        NotRunning,   ///< no candidate path existed during the last pass
        NotAvailable, ///< a candidate existed, but nobody accepted
        AccessDenied, ///< connecting was refused for lack of permission
        WrongProgram, ///< `peer` is not named like the expected program; `detail` is the relay's own path
        NotAccepted,  ///< `peer` is not accepted; `detail` is the reason
        OpenFailed,   ///< `detail` is the error text
    };

    Kind kind = Kind::NotRunning;
    std::string peer;
    std::string detail;
    std::string expected; ///< the expected program's name, for WrongProgram

    std::string text() const;
};

using ConnectResult = std::variant<EditorStream, ConnectFailure>;

/// Tries every candidate path (mcp_socket::socket_candidates) in order; when
/// none accepts, passes again every 100 ms for 2 s. The first connection made
/// is checked with check_peer and decides the result; a refusal for lack of
/// permission or any unexpected error ends the search at once.
asio::awaitable<ConnectResult> connect_to_editor(std::string expectedName, CBlockingLane& checkLane);

/// Accepts the peer of `stream` when it runs as this process's real user and
/// runs the file `expectedName` beside the relay's executable (by name alone
/// when no such file exists). The process is pinned by a pidfd for the whole
/// check; /proc reads run on `checkLane`. Closes the stream on refusal.
asio::awaitable<ConnectResult> check_peer(EditorStream stream, std::string expectedName, CBlockingLane& checkLane);

} // namespace relay
