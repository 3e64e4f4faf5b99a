#pragma once
// RunSpinning: the relay's event loop, with a window after each message it moves (see
// services/mcp_socket/spin_window.h) in which it waits only until the window's end.

#include <asio/io_context.hpp>

#include <chrono>
#include <optional>

#include "services/mcp_socket/spin_window.h"

namespace relay {

/// Runs `context` until it is stopped or has no work left. While `window` is open each turn
/// runs one ready handler or waits in the kernel for a descriptor, a timer or a post until the
/// window's end (a message that arrives then is taken at once; no turn polls in a loop); once
/// the window is closed it blocks for the next handler, as io_context::run does. Handlers may
/// open the window again.
void RunSpinning(asio::io_context& context, mcp_socket::CSpinWindow& window);

} // namespace relay
