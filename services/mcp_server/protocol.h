#pragma once
// The JSON-RPC 2.0 side of an MCP connection: reading one line into a request, a
// notification or a refusal, and writing reply lines. Objects are written with their keys
// in ascending byte order, compact, one line each.
//
// Protocol revisions spoken by the server: 2025-11-25, 2025-06-18, 2025-03-26 and 2024-11-05
// (`SupportedVersions`). A client that offers 2026-07-28, or a revision the server lacks, is
// answered with 2025-11-25; "server/discover" is an unknown method. 2026-07-28 joins the list
// only once the results carry what it requires.

#include "services/mcp_server/json_release.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace api::mcp_server::protocol {

/// The longest line a client may send, line feed included.
inline constexpr size_t MaxLineBytes = 16777216;
/// The longest tools/call reply line; the peers' readers close on longer lines.
inline constexpr size_t MaxReplyBytes = 8388608;

inline constexpr int32_t ParseErrorCode = -32700;
inline constexpr int32_t InvalidRequestCode = -32600;
inline constexpr int32_t MethodNotFoundCode = -32601;
inline constexpr int32_t InvalidParamsCode = -32602;
inline constexpr int32_t InternalErrorCode = -32603;

/// The protocol revisions this server speaks, newest first. 2026-07-28 is not among them
/// until its results carry what that revision requires: a client offering it is answered
/// with FallbackVersion.
inline constexpr std::array<std::string_view, 4> SupportedVersions = {
    "2025-11-25", "2025-06-18", "2025-03-26", "2024-11-05",
};
/// The revision answered to a client that asks for none or for one this server lacks.
inline constexpr std::string_view FallbackVersion = "2025-11-25";

/// The client's revision when this server speaks it, else FallbackVersion.
std::string_view negotiate_version(std::optional<std::string_view> requested) noexcept;

/// One line read as JSON-RPC.
struct Message {
    enum class Kind : uint8_t {
        Request,      ///< method and id: answer it
        Notification, ///< method without id: never answered
        Response,     ///< id without method: a client's answer, ignored
        Refused,      ///< answer with error_code / error_message for `id`
    };
    Kind kind = Kind::Refused;
    nlohmann::json id;      ///< the request's id; null when unknown
    std::string id_as_sent; ///< the id's text for replies: a number as it came, else compact
    std::string method;
    CCallJson params;       ///< null when absent; dropped without allocating
    int32_t error_code = 0;
    std::string error_message;
};

/// Reads one line (white space around the value allowed). Not JSON: -32700 with id null.
/// A batch or any other non-object, "jsonrpc" other than "2.0", a key given twice in any
/// object, arrays or objects nested more than mcp_socket::MaxJsonDepth levels (the reading
/// stops there), an id that is not a string, number or null or whose compact text is longer
/// than mcp_socket::MaxIdBytes, a "method" that is not a string,
/// or neither method nor id: -32600, with the id when one could be read (for a key given twice
/// or the nesting: when the top level gives it once, before the nesting). A line
/// mcp_socket::classify_line takes for a request is answered under that id (a line nested too
/// deep may be answered under its id although the relay takes it for no request).
Message parse_message(std::string_view line);

/// The compact text of a request id as replies carry it.
std::string id_text(const nlohmann::json& id);

/// {"id":<id>,"jsonrpc":"2.0","result":<resultText>} and a line feed.
std::string result_line(std::string_view idText, std::string_view resultText);
/// The same line written in place: the part before the result text, then (after the caller
/// appended the result text) the part after it.
void append_result_line_head(std::string& out, std::string_view idText);
void append_result_line_tail(std::string& out);
/// {"error":{"code":<code>,"message":<message>},"id":<id>,"jsonrpc":"2.0"} and a line feed.
std::string error_line(std::string_view idText, int32_t code, std::string_view message);

} // namespace api::mcp_server::protocol
