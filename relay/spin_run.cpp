#include "relay/spin_run.h"

namespace relay {

void RunSpinning(asio::io_context& context, mcp_socket::CSpinWindow& window)
{
    while (!context.stopped()) {
        if (window.IsOpen()) {
            // Ready handlers and a look at the descriptors without waiting.
            if (context.poll_one() == 0)
                mcp_socket::SpinPause();
        } else if (context.run_one() == 0) {
            return;
        }
    }
}

} // namespace relay
