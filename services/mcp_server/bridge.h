#pragma once
// The MCP bridge calls of the application: the callback slots, the target frame, and the
// two calls that ask about and answer a posted tool call.

#include "services/ffi/mcp_records.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace api {

/// Registers the post callback; 0 is ignored and the first other address stays for good.
void mcp_set_post_callback(uint64_t address);
/// Registers the cancel callback, the same way.
void mcp_set_cancel_callback(uint64_t address);
/// Stores the target frame.
void mcp_set_target_frame(uintptr_t frame);
/// Clears the target frame when it still holds exactly `frame`.
void mcp_clear_target_frame(uintptr_t frame);
/// True when the server asked the call with this id to stop. Never from the post callback.
bool mcp_is_cancelled(std::string_view id);
/// The request of the pending call with this id, kept alive for the caller even when the
/// server drops its calls meanwhile (its shutdown); null for an unknown id or a stopped server.
/// Never from the post callback.
std::shared_ptr<const McpRequest> mcp_hold_request(std::string_view id);
/// Hands the answer of the call with this id to its waiting call; unknown ids, doubled
/// answers and a stopped server drop it. Never waits. Never from the post callback.
void mcp_submit_result(std::string_view id, McpResultCpp result);

/// Starts the MCP server's listener on the first socket candidate that can be taken, with
/// `version` as the server's version text; true when the listener runs on return (a second
/// start keeps the first version). False when another process of the user owns it.
bool mcp_pipe_start(std::string_view version);
/// Stops listening; pending calls stay for a restart. Waits 1 second at most.
void mcp_pipe_stop();
/// Stops listening and drops every pending call for good. Waits 1 second at most.
void mcp_server_stop();

} // namespace api
