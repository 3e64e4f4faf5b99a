/*
 * Forwards the bridge calls to the service library through one replaceable table.
 */
#include "app/mcp/bridge_calls.h"

#include "services/mcp_server/bridge.h"

COVMcpBridgeCalls OVMcpLibraryBridgeCalls()
{
    // Initialized by position: the order must match the members of COVMcpBridgeCalls.
    return {
        [](uint64_t address) { api::mcp_set_post_callback(address); },
        [](std::string_view version) { return api::mcp_pipe_start(version); },
        [] { api::mcp_pipe_stop(); },
        [] { api::mcp_server_stop(); },
        [](std::string_view id) { return api::mcp_is_cancelled(id); },
        [](std::string_view id, api::McpResultCpp result) { api::mcp_submit_result(id, std::move(result)); },
        [](std::string_view id) { return api::mcp_hold_request(id); },
    };
}

COVMcpBridgeCalls& OVMcpBridgeCalls()
{
    // Built on first use and returned by reference, so a replaced member stays in place for later
    // callers.
    static COVMcpBridgeCalls calls = OVMcpLibraryBridgeCalls();
    return calls;
}
