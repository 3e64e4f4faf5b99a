/*
 * Passes MCP requests and session shutdown on to the client code, each inside an entry guard; a
 * request blocks its calling thread until the asynchronous work finishes.
 */
#include "services/ffi/mcp_client.h"

#include "services/mcp/request.h"
#include "services/runtime/blocking_entry.h"

namespace api {

std::unique_ptr<ResultMCPResult> mcp_request(std::string server, std::vector<HeaderEntry> headers,
                                             std::string_view method, std::string params)
{
    return GuardBlockingEntry("mcp_request", [&] {
        // The view is copied into an owned string.
        return http::runtime::BlockOn(mcp::request::McpRequestAsync(std::move(server), std::move(headers),
                                                                      std::string(method), std::move(params)));
    });
}

void mcp_close_all()
{
    GuardEntry("mcp_close_all", [] { mcp::request::McpCloseAll(); });
}

} // namespace api
