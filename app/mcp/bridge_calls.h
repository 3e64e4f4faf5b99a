#pragma once
// The MCP bridge calls the application makes, behind one seam: the editor uses the service
// library's functions; tests put their own in (a start that is refused, a submit that
// records).

#include "services/ffi/mcp_records.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

struct COVMcpBridgeCalls {
    std::function<void(uint64_t address)> setPostCallback;
    std::function<bool(std::string_view version)> pipeStart;
    std::function<void()> pipeStop;
    std::function<void()> serverStop;
    std::function<bool(std::string_view id)> isCancelled;
    std::function<void(std::string_view id, api::McpResultCpp result)> submit;
    /// The posted request of a pending call, kept alive for the caller (null when the server
    /// holds none under that id; a bridge without it: none).
    std::function<std::shared_ptr<const api::McpRequest>(std::string_view id)> holdRequest;
};

/// The calls in use (the service library's until replaced). Main thread only.
COVMcpBridgeCalls& OVMcpBridgeCalls();
/// The service library's calls.
COVMcpBridgeCalls OVMcpLibraryBridgeCalls();
