#pragma once
// The bridge entries of the MCP client: one request to an outside MCP server over its session,
// and closing every session. The application does not call them.

#include "services/ffi/http_records.h"
#include "services/mcp/records.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace api {

/// Sends one request ("initialize", "tools/list", "tools/call", "close") to the server's
/// session and waits for the answer, or for the sign-in the server asks for. The server text,
/// the headers and the parameters are moved in.
std::unique_ptr<ResultMCPResult> mcp_request(std::string server, std::vector<HeaderEntry> headers,
                                             std::string_view method, std::string params);
/// Ends every session without waiting for the servers; reports nothing.
void mcp_close_all();

} // namespace api
