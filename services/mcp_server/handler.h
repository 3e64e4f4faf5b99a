#pragma once
// The server role of one MCP connection: the answer to "initialize", the tool list, and
// the tool-call flow (arguments, registration and post, the two waits, the reply).

#include "services/ffi/mcp_records.h"
#include "services/mcp_server/dispatch.h"
#include "services/mcp_server/json_release.h"

#include <asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace api::mcp_server::handler {

/// The five lines of the server's instructions, joined by line feeds.
extern const std::string_view Instructions;
/// The error code and message of a reply over MaxReplyBytes.
inline constexpr std::string_view ResultTooLargeCode = "resultTooLarge";
inline constexpr std::string_view ResultTooLargeMessage = "the result is larger than 8388608 bytes; ask for less";
/// The tool error of a call the editor cannot take (a refused post): a tool result, so that
/// hosts pass it on to the model rather than treat it as a broken server.
inline constexpr std::string_view EditorNotAvailableCode = "editorNotAvailable";
inline constexpr std::string_view EditorNotAvailableMessage = "the editor is not available";

/// The tool error of a call whose tool was asked to stop (its time ran out or the client
/// cancelled it) and gave no answer within the grace after that: it has not stopped, so it may
/// still finish its change, and the call is not answered as cancelled.
inline constexpr std::string_view NotStoppedCode = "notStopped";
inline constexpr std::string_view NotStoppedMessage =
    "the tool call timed out or was cancelled, but the tool has not stopped: it may still finish its change; "
    "read the document's state before retrying";

/// How a tools/call ends: a JSON-RPC error (code and message) or a tool result.
struct CallOutcome {
    bool rpc_error = false;
    int32_t code = 0;
    std::string message;
    McpResultCpp result;
};

class McpHandler {
public:
    McpHandler(std::shared_ptr<dispatch::McpState> state, std::shared_ptr<const std::string> version);

    /// The initialize result for a negotiated protocol version.
    CCallJson get_info(std::string_view protocolVersion) const;
    /// The compact initialize result text for the client's requested version.
    std::string initialize_result_text(std::optional<std::string_view> requested) const;
    /// The compact tools/list result: {"tools":[...]} from the cached array, no cursor.
    static const std::string& list_tools_text();

    /// The tool-call flow. `waiter` carries the client's cancellation and must have been
    /// made on the executor this coroutine runs on (a strand).
    asio::awaitable<CallOutcome> handle_tool_call(std::string name, CCallJson arguments,
                                                  std::shared_ptr<dispatch::CallWaiter> waiter) const;

    /// The result text of a tools/call reply line: the call result of the outcome, or the
    /// "resultTooLarge" tool error when the whole line would pass MaxReplyBytes.
    /// `idText` is the request id as the line carries it. The line is written into `storage`
    /// (whatever it held is dropped; its room is kept), so a caller may hand back the storage of
    /// a line already sent.
    static std::string reply_line(std::string_view idText, const CallOutcome& outcome, std::string storage = {});

    const std::shared_ptr<dispatch::McpState>& state() const noexcept { return m_state; }

private:
    std::shared_ptr<dispatch::McpState> m_state;
    std::shared_ptr<const std::string> m_version;
};

} // namespace api::mcp_server::handler
