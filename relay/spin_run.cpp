#include "relay/spin_run.h"

namespace relay {

void RunSpinning(asio::io_context& context, mcp_socket::CSpinWindow& window)
{
    while (!context.stopped()) {
        if (const std::optional<std::chrono::nanoseconds> left = window.Left()) {
            // One ready handler, or a wait in the kernel for a descriptor, a timer or a post
            // until the window's end.
            context.run_one_for(*left);
        } else if (context.run_one() == 0) {
            return;
        }
    }
}

} // namespace relay
