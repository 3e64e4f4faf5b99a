#pragma once
// Building tool results: the error builder every MCP tool uses, the cancelled result, and
// the string conversions between the bridge records (UTF-8) and the platform (UTF-16).

#include "app/mcp/tool_errors.h"
#include "services/ffi/mcp_records.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

/// Resets result to an empty record, then makes it the error of the constant with the
/// context's path, find string and detail, each only when given. The kind is kept.
void OVMcpSetToolError(api::McpResultCpp& result, const ov::chat::CToolError& error,
                       const std::optional<std::u16string>& path = std::nullopt,
                       const std::optional<std::u16string>& findString = std::nullopt,
                       const std::optional<std::u16string>& detail = std::nullopt);
/// The same with a code and message of the call's own ("failTool", the macro codes).
void OVMcpSetToolError(api::McpResultCpp& result, std::u16string_view code, std::u16string_view message,
                       const std::optional<std::u16string>& path = std::nullopt,
                       const std::optional<std::u16string>& findString = std::nullopt,
                       const std::optional<std::u16string>& detail = std::nullopt);
/// "positionOutOfRange" with the 1-based x and y the call gave.
void OVMcpSetPositionError(api::McpResultCpp& result, int64_t x, int64_t y);
/// The result of a cancelled call: "cancelled" with no context (kind Find; callers set it).
api::McpResultCpp OVMcpCancelledResult();

/// A value the client sent as an error's words quote it: whole up to the bound of the
/// replies' quotes, else its first characters, "…" and its length in words.
std::u16string OVMcpQuotedValue(std::u16string_view value);
/// A path the client sent as an error's words quote it: as OVMcpQuotedValue, to the bound of
/// the longest path the system takes (a path a call could name is whole).
std::u16string OVMcpQuotedPath(std::u16string_view path);

/// Bridge text to platform text; bytes that are not valid UTF-8 give nullopt (callers
/// decide: the runner's arguments refuse them rather than take an empty text).
std::optional<std::u16string> OVMcpDecodeUtf8(std::string_view text);
/// Bridge text to platform text the lenient way: invalid UTF-8 gives "".
std::u16string OVMcpPlatformString(std::string_view text);
/// Platform text to bridge text; a lone surrogate becomes U+FFFD; none gives "".
std::string OVMcpBridgeString(const std::optional<std::u16string>& text);
std::string OVMcpBridgeString(std::u16string_view text);
/// None gives an absent value; anything else (the empty text too) a present one.
api::OptionalString OVMcpBridgeOptionalString(const std::optional<std::u16string>& text);
