#pragma once
// The server slot: empty, running (a listener and its McpState) or stopped (the McpState
// alone). The state is made when the server first starts and kept across a stop and
// restart; the slot is emptied only when the server shuts down.

#include "services/mcp_server/dispatch.h"
#include "services/mcp_server/socket.h"

#include <memory>
#include <string_view>

namespace api::mcp_server::server {

/// The slot's state, or null when the slot is empty. Takes and releases the slot's lock.
std::shared_ptr<dispatch::McpState> current_state();

/// The slot's state, made (with the process-wide dispatcher) when the slot is empty.
std::shared_ptr<dispatch::McpState> hold_state();

/// Empties the slot and drops every pending entry of its state: waiting calls see their
/// channels closed; later answers find no entry.
void release_state();

/// Starts the listener unless it runs; true when it runs on return. A failed start writes
/// "MCP: cannot listen on the socket: " and the error and leaves the slot as it was.
bool start(std::string_view version, const socket::ListenOptions& options);

/// Stops listening and keeps the state; waits for the accept loop and for every session's close
/// (its closing line written) 1 second at most.
void pipe_stop();

/// Stops listening, drops every pending call and empties the slot; waits for the accept
/// loop and for every session's close 1 second at most.
void server_stop();

/// True while a listener runs.
bool running();

} // namespace api::mcp_server::server
