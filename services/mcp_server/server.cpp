#include "services/mcp_server/server.h"

#include <mutex>

namespace api::mcp_server::server {

namespace {

struct ServerSlot {
    std::mutex mutex;
    std::shared_ptr<dispatch::McpState> state;
};

ServerSlot& Slot()
{
    static ServerSlot* slot = new ServerSlot;
    return *slot;
}

} // namespace

std::shared_ptr<dispatch::McpState> current_state()
{
    ServerSlot& slot = Slot();
    std::lock_guard lock(slot.mutex);
    return slot.state;
}

std::shared_ptr<dispatch::McpState> hold_state()
{
    ServerSlot& slot = Slot();
    std::lock_guard lock(slot.mutex);
    if (!slot.state)
        slot.state = std::make_shared<dispatch::McpState>();
    return slot.state;
}

void release_state()
{
    std::shared_ptr<dispatch::McpState> state;
    {
        ServerSlot& slot = Slot();
        std::lock_guard lock(slot.mutex);
        state = std::move(slot.state);
    }
    // The slot's lock and the table's lock are never held together.
    if (state)
        state->drop_all();
}

} // namespace api::mcp_server::server
