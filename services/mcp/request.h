#pragma once
// The MCP client requests: "initialize", "tools/list", "tools/call" and "close" on named
// sessions, and the protected-resource metadata of servers that require sign-in.

#include "services/ffi/http_records.h"
#include "services/mcp/records.h"

#include <asio/awaitable.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace api::mcp::request {

/// Where an initialize goes: a child process (command, args) or streamable HTTP (uri).
struct MCPLaunch {
    enum class Kind : uint8_t { Child, Http };
    Kind kind = Kind::Child;
    std::string command;
    std::vector<std::string> args;
    std::string uri;
};

struct MCPInitializeRequestParams {
    std::optional<std::string> uri;
    std::optional<std::string> command;
    std::vector<std::string> args;

    /// Reads the JSON text (an object, or an array in the order uri, command, args).
    static Result<MCPInitializeRequestParams> Parse(std::string_view text);
    /// A trimmed, non-empty command wins; else a trimmed, non-empty uri.
    Result<MCPLaunch> launch() const;
};

/// The value of the parameter `key` of a header such as WWW-Authenticate, or nothing.
std::optional<std::string> ExtractQuotedValue(std::string_view header, std::string_view key);

/// Reads protected-resource metadata (an object or the array form).
Result<ProtectedResourceMetadata> ParseResourceMetadata(std::string_view text);

/// The request's asynchronous body.
asio::awaitable<Result<MCPResult>> McpRequestAsync(std::string server, std::vector<HeaderEntry> headers,
                                                   std::string method, std::string params);
/// Blocking: runs the request on the shared runtime.
Result<MCPResult> McpRequest(std::string server, std::vector<HeaderEntry> headers, std::string_view method,
                             std::string params);
/// Ends every session without waiting for the servers.
void McpCloseAll();

} // namespace api::mcp::request
