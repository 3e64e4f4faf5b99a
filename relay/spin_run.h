#pragma once
// RunSpinning: the relay's event loop, which polls instead of sleeping for a short time after
// each message it moves (see services/mcp_socket/spin_window.h).

#include <asio/io_context.hpp>

#include "services/mcp_socket/spin_window.h"

namespace relay {

/// Runs `context` until it is stopped or has no work left. While `window` is open it runs
/// ready handlers and looks at its descriptors and timers without blocking (a message that
/// arrives then is taken at its next look); once the window is closed it blocks for the next
/// handler, as io_context::run does. Handlers may open the window again.
void RunSpinning(asio::io_context& context, mcp_socket::CSpinWindow& window);

} // namespace relay
