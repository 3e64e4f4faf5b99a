#pragma once
// The application's half of every MCP tool call and the control of the MCP server.
//
// - OrvaneMcpPost (any thread, called by the service library under its pending-call lock):
//   refuses after the shutdown; otherwise reads the post generation, tells the Find page
//   computed ahead that a call arrived (OVMcpFindAheadCallArrived: a short lock of its own),
//   and posts one task to the main loop (OVPostToMain), which also runs while a modal dialog
//   or a core question is up, and answers true.
// - On the main thread the calls run one at a time in arrival order: a call that arrives
//   while a tool runs (also one waiting in a nested main-loop pass) waits its turn. A run
//   drops a call of an earlier generation or after the shutdown, answers "cancelled" for a
//   cancelled call and for a RunMacro call whose deadline passed, and otherwise runs
//   OVMcpRunTool with the active document and a fresh macro host, then submits the result.
// - OVMcpServer starts the socket listener while "MCPEnabled" and the AI switch are both on,
//   follows "OVAIChangedNotification", and stops the server for good at quit.

#include "app/documents/document.h"
#include "app/macros/objects/macro_host.h"
#include "services/ffi/mcp_records.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

extern "C" bool OrvaneMcpPost(const api::McpRequest* request);

class OVMcpServer {
public:
    /// Once per process registers OrvaneMcpPost and the listener of the AI switch; then
    /// applies the options.
    static void StartIfEnabled();
    /// Starts or stops the listener to match "MCPEnabled" and the AI switch. A start refused
    /// because another process owns the listener writes "MCP: the listener is owned by
    /// another Orvane process." to standard error and stays stopped.
    static void ApplyOptions();
    /// Stops the server for good (at quit): later posts are refused, queued calls dropped.
    static void Shutdown();
    /// The option's setter: stores "MCPEnabled", then StartIfEnabled.
    static void SetMcpEnabled(bool enabled);

    /// Whether the listener this process started runs.
    static bool Running();
    /// Whether a tool call is running on the main thread now.
    static bool ToolRunning();
    /// Runs run now when no tool call is on the stack; otherwise once the call on the stack
    /// (waiting in a nested main-loop pass) has been answered, before the next call runs. A
    /// quit asked from inside that pass waits for the answer: it would stop the server and
    /// close documents under the call, and its answer would be dropped.
    static void AfterCall(std::function<void()> run);
    /// Whether a tool call is on the stack now (its nested main-loop passes included).
    static bool CallOnStack();
    /// Whether work given to AfterCall waits for the call on the stack.
    static bool WorkWaitsForCall();
};

/// The log line of a start refused because another process owns the listener.
inline constexpr const char* OVMcpListenerOwnedLine = "MCP: the listener is owned by another Orvane process.";

/// The module state (process-wide): the running flag is main-thread only; the shut-down flag
/// is stored with release and read with acquire order; the post generation is read with
/// acquire and incremented with acquire-release order.
struct COVMcpModuleState {
    bool running = false;
    std::atomic<bool> shutDown {false};
    std::atomic<uint64_t> generation {0};
};
COVMcpModuleState& OVMcpModule();

/// The runner the intake calls (OVMcpRunTool unless replaced). Main thread only.
using OVMcpToolRunnerFn = std::function<api::McpResultCpp(const api::McpRequest&, std::shared_ptr<COVDocument>,
                                                          OVMacroHost&)>;
OVMcpToolRunnerFn& OVMcpToolRunner();

/// Tests: forgets the registration, the running flag and the shutdown (a fresh process).
void OVMcpResetForTest();
