/*
 * Forwards the application's bridge calls to the dispatch code, each inside GuardEntry. The
 * callback and frame setters write process-wide slots, while the calls about one tool call fetch
 * the server's current state and parse the id text first. A stopped server or an id that does not
 * parse gives false, null or a dropped result.
 */
#include "services/mcp_server/bridge.h"

#include "services/ffi/entry_guard.h"
#include "services/mcp_server/dispatch.h"
#include "services/mcp_server/server.h"

namespace api {

namespace d = mcp_server::dispatch;

void mcp_set_post_callback(uint64_t address)
{
    GuardEntry("mcp_set_post_callback", [&] { d::set_post_callback(address); });
}

void mcp_set_cancel_callback(uint64_t address)
{
    GuardEntry("mcp_set_cancel_callback", [&] { d::set_cancel_callback(address); });
}

void mcp_set_target_frame(uintptr_t frame)
{
    GuardEntry("mcp_set_target_frame", [&] { d::FRAME_DISPATCH().target_frame.store(frame); });
}

void mcp_clear_target_frame(uintptr_t frame)
{
    GuardEntry("mcp_clear_target_frame", [&] {
        // The exchange overwrites its first argument on failure, hence the copy. If frame A is
        // cleared after frame B was stored, the values differ and B stays the target.
        uintptr_t expected = frame;
        d::FRAME_DISPATCH().target_frame.compare_exchange_strong(expected, 0);
    });
}

bool mcp_is_cancelled(std::string_view id)
{
    return GuardEntry("mcp_is_cancelled", [&] {
        const std::shared_ptr<d::McpState> state = mcp_server::server::current_state();
        if (!state)
            return false;
        const std::optional<d::ToolCallId> parsed = mcp_server::ids::parse_tool_call_id(id);
        return parsed && state->is_cancelled(*parsed);
    });
}

std::shared_ptr<const McpRequest> mcp_hold_request(std::string_view id)
{
    // The return type is spelled out because the returns mix nullptr with a shared_ptr.
    return GuardEntry("mcp_hold_request", [&]() -> std::shared_ptr<const McpRequest> {
        const std::shared_ptr<d::McpState> state = mcp_server::server::current_state();
        if (!state)
            return nullptr;
        const std::optional<d::ToolCallId> parsed = mcp_server::ids::parse_tool_call_id(id);
        return parsed ? state->hold_request(*parsed) : nullptr;
    });
}

void mcp_submit_result(std::string_view id, McpResultCpp result)
{
    GuardEntry("mcp_submit_result", [&] {
        const std::shared_ptr<d::McpState> state = mcp_server::server::current_state();
        if (!state)
            return;
        if (const std::optional<d::ToolCallId> parsed = mcp_server::ids::parse_tool_call_id(id))
            state->submit(*parsed, std::move(result));
    });
}

} // namespace api
