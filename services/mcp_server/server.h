#pragma once
// The server slot: the McpState of the running or stopped server. The state is made when
// the server first starts and kept across a stop and restart; the slot is emptied only when
// the server shuts down.

#include "services/mcp_server/dispatch.h"

#include <memory>

namespace api::mcp_server::server {

/// The slot's state, or null when the slot is empty. Takes and releases the slot's lock.
std::shared_ptr<dispatch::McpState> current_state();

/// The slot's state, made (with the process-wide dispatcher) when the slot is empty.
std::shared_ptr<dispatch::McpState> hold_state();

/// Empties the slot and drops every pending entry of its state: waiting calls see their
/// channels closed; later answers find no entry.
void release_state();

} // namespace api::mcp_server::server
