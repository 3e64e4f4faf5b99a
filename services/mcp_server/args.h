#pragma once
// Reading one tools/call strictly into the McpRequest that crosses the bridge: the call's
// timeout, the tool's shape, every key against the shape's table, then the record checks.

#include "services/ffi/mcp_records.h"
#include "services/mcp_server/args/record.h"
#include "services/mcp_server/json_release.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace api::mcp_server::args {

/// JSON-RPC "invalid params", the code of every argument error.
inline constexpr int32_t InvalidParamsCode = -32602;
/// The largest "timeoutSeconds" a call may give: one day.
inline constexpr uint32_t MaxCallTimeoutSeconds = 86400;

/// An MCP error answered instead of running the call; it carries no data.
struct McpError {
    int32_t code = InvalidParamsCode;
    std::string message;
    bool operator==(const McpError&) const = default;
};

/// One row of the dispatch table: a tool name the reader knows, its kind and its shape.
struct ToolShape {
    std::string_view name;
    McpToolKind kind;
    const ArgRecord* record;
};

/// The 22 tools the reader knows, in kind order ("Find" to "SetCsvMode").
std::span<const ToolShape> tool_shapes() noexcept;

/// The row of a tool name (byte for byte), or null.
const ToolShape* find_tool_shape(std::string_view name) noexcept;

/// Reads a call's arguments (none, or JSON null, is read as {}) into the request of the
/// named tool, moving strings and arrays out of them. Fails with code -32602 and the first
/// problem found: a bad "timeoutSeconds" (not for "Delay", whose own argument it is), an
/// unknown name, a reading error prefixed "invalid arguments: ", or a record check.
/// Keeps no state; safe on several threads at once.
/// The server's road: the arguments come held, and are dropped without allocating.
std::variant<McpRequest, McpError> parse_args(std::string_view name, CCallJson arguments, std::string id);
/// The same for a value not yet held (taken into a holder first).
std::variant<McpRequest, McpError> parse_args(std::string_view name, std::optional<nlohmann::json> arguments,
                                              std::string id);

/// True when the text is empty or holds only characters of the Unicode White_Space
/// property (ill-formed UTF-8 counts as other text).
bool IsBlankText(std::string_view text) noexcept;

} // namespace api::mcp_server::args
