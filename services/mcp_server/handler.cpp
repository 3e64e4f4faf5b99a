#include "services/mcp_server/handler.h"

#include "services/mcp_server/args.h"
#include "services/mcp_server/protocol.h"
#include "services/mcp_server/results.h"
#include "services/mcp_server/tools.h"

#include <variant>

namespace api::mcp_server::handler {

using json = nlohmann::json;
using dispatch::CallWaiter;
using dispatch::Clock;

const std::string_view Instructions =
    "Controls Orvane by calling Orvane commands.\n"
    "- Tools marked readOnly don't modify documents; all other tools do.\n"
    "- Unless a tool's description says otherwise, a call blocks the editor until it returns; RunMacro does not: "
    "other calls are answered while its macro runs, and it answers when the macro ends (a macro that sets "
    "Shell.KeepRunning may hold the run after that).\n"
    "- Every tool takes timeoutSeconds (default 60 seconds, RunMacro 600). When it passes, or when the client "
    "cancels, the tool stops at its next safe point and the call fails with cancelled; the server waits for that "
    "answer, and a tool that has not answered 30 seconds past the call's time is answered with notStopped: it may "
    "still finish its change (SetCsvMode answers notStopped itself when its wait gives up while the switch is "
    "under way). RunMacro: at its own time the editor stops the macro and the server waits for that answer; "
    "notStopped comes 30 seconds after the client's cancel. A stopped call may have changed part of what it was "
    "doing (Replace, Filter, FindInFiles, OpenDocument, SetCsvMode, RunMacro), so re-read the state before "
    "retrying; SaveDocument finishes a write that has begun.\n"
    "- On a connection error, Orvane is likely not running or Enable MCP Server is off in Customize > AI Options; "
    "start Orvane, turn it on, then retry.";

McpHandler::McpHandler(std::shared_ptr<dispatch::McpState> state, std::shared_ptr<const std::string> version)
    : m_state(std::move(state)), m_version(std::move(version))
{
    if (!m_version)
        m_version = std::make_shared<const std::string>();
}

CCallJson McpHandler::get_info(std::string_view protocolVersion) const
{
    // No icon and no "websiteUrl": both would need the maker's address, which is not settled.
    // Built one key at a time in holders: memory may run out while a client initializes.
    CCallJson info(json::object());
    CCallJson capabilities(json::object());
    (*capabilities)["tools"] = json::object();
    // Each slot is made before the held value moves into it.
    json& capabilitiesSlot = (*info)["capabilities"];
    capabilitiesSlot = std::move(*capabilities);
    (*info)["instructions"] = Instructions;
    (*info)["protocolVersion"] = protocolVersion;
    CCallJson server(json::object());
    (*server)["description"] = "Controls Orvane (text editor): read, search, and edit documents, open and save files, "
                               "CSV tools, and run macros. Orvane must be running to call any tool.";
    (*server)["name"] = "orvane";
    (*server)["title"] = "Orvane";
    (*server)["version"] = *m_version;
    json& serverSlot = (*info)["serverInfo"];
    serverSlot = std::move(*server);
    return info;
}

std::string McpHandler::initialize_result_text(std::optional<std::string_view> requested) const
{
    return results::DumpCompact(*get_info(protocol::negotiate_version(requested)));
}

const std::string& McpHandler::list_tools_text()
{
    static const std::string text = "{\"tools\":" + tools::tools_array_text() + "}";
    return text;
}

asio::awaitable<CallOutcome> McpHandler::handle_tool_call(std::string name, CCallJson arguments,
                                                          std::shared_ptr<CallWaiter> waiter) const
{
    CallOutcome out;
    if (tools::find_tool(name) == nullptr) {
        out.rpc_error = true;
        out.code = protocol::InvalidParamsCode;
        out.message = "unknown tool: " + results::QuotedValue(name);
        co_return out;
    }
    const dispatch::ToolCallId id = ids::new_tool_call_id();
    auto parsed = args::parse_args(name, std::move(arguments), ids::to_text(id));
    if (auto* error = std::get_if<args::McpError>(&parsed)) {
        out.rpc_error = true;
        out.code = error->code;
        out.message = std::move(error->message);
        co_return out;
    }
    auto request = std::make_unique<McpRequest>(std::move(std::get<McpRequest>(parsed)));
    const McpToolKind kind = request->kind;
    const auto timeout = dispatch::effective_timeout(*m_state, kind, request->timeout_seconds);
    const dispatch::Deadlines times = dispatch::deadlines_from(Clock::now(), timeout, m_state->grace);
    request->timeout_deadline_unix_ms = dispatch::deadline_unix_ms(timeout);

    if (!m_state->register_and_post(id, std::move(request), dispatch::ReplySender(waiter))) {
        out.result = McpResultCpp::tool_error(kind, std::string(EditorNotAvailableCode),
                                              std::string(EditorNotAvailableMessage));
        co_return out;
    }
    dispatch::PendingGuard guard(m_state, id);

    // The server does not time a macro out: the application stops it at its deadline.
    const bool macro = kind == McpToolKind::RunMacro;
    CallWaiter::Wake wake = co_await waiter->Wait(macro ? Clock::time_point::max() : times.deadline, true);
    if (wake == CallWaiter::Wake::Deadline || wake == CallWaiter::Wake::Cancelled) {
        m_state->request_stop_once(id);
        const Clock::time_point until =
            macro ? dispatch::deadlines_from(Clock::now(), std::chrono::nanoseconds(0), m_state->grace).hard : times.hard;
        wake = co_await waiter->Wait(until, false);
    }
    switch (wake) {
    case CallWaiter::Wake::Answer:
        out.result = waiter->TakeAnswer();
        break;
    case CallWaiter::Wake::Closed:
        out.result = dispatch::relay(std::nullopt, kind);
        break;
    default:
        // The tool was asked to stop and has not answered: it may be running still (a core
        // operation stops at its next progress report, and not at all in a part that cannot
        // be cancelled) and finish its change later.
        m_state->abandon(id);
        out.result = McpResultCpp::tool_error(kind, std::string(NotStoppedCode), std::string(NotStoppedMessage));
        break;
    }
    co_return out;
}

std::string McpHandler::reply_line(std::string_view idText, const CallOutcome& outcome, std::string storage)
{
    if (outcome.rpc_error)
        return protocol::error_line(idText, outcome.code, outcome.message);
    // Written straight into the line: a page of matches is not copied once more. A Find page
    // whose call result the editor wrote ahead (while it computed the page ahead) is sent as
    // written; that text holds no totals, so a page that carries one is written from its
    // records.
    std::string line = std::move(storage);
    line.clear();
    const auto& page = outcome.result.find_page;
    const std::shared_ptr<const std::string>& prepared = page.prepared.text;
    if (prepared && !outcome.result.is_error && outcome.result.kind == McpToolKind::Find
        && !page.match_count.has_value && !page.matched_lines.has_value) {
        line.reserve(idText.size() + prepared->size() + 48);
        protocol::append_result_line_head(line, idText);
        line += *prepared;
    } else {
        protocol::append_result_line_head(line, idText);
        results::AppendCallToolResult(line, results::to_call_tool_result(outcome.result));
    }
    protocol::append_result_line_tail(line);
    if (line.size() <= protocol::MaxReplyBytes)
        return line;
    std::string body;
    const McpResultCpp tooLarge = McpResultCpp::tool_error(outcome.result.kind, std::string(ResultTooLargeCode),
                                                           std::string(ResultTooLargeMessage));
    results::AppendCallToolResult(body, results::to_call_tool_result(tooLarge));
    return protocol::result_line(idText, body);
}

} // namespace api::mcp_server::handler
