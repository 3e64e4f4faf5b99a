#pragma once
// The records of the MCP client as they cross the bridge.

#include "services/ffi/result.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace api {

struct ProtectedResourceMetadata {
    std::vector<std::string> authorization_servers;
    std::string resource_name;
    bool operator==(const ProtectedResourceMetadata&) const = default;
};

struct AuthRequiredInfo {
    bool auth_required = false;
    ProtectedResourceMetadata metadata;
    bool operator==(const AuthRequiredInfo&) const = default;
};

/// The answer of an MCP client request: the compact JSON of the answer, or (with an empty
/// text) the sign-in the server asks for.
struct MCPResult {
    std::string response_obj;
    AuthRequiredInfo auth_required;
    bool operator==(const MCPResult&) const = default;
};

using ResultMCPResult = Result<MCPResult>;

// Diagnostic printers: the record name, then every field by name in declared order.
std::ostream& operator<<(std::ostream& os, const ProtectedResourceMetadata& v);
std::ostream& operator<<(std::ostream& os, const AuthRequiredInfo& v);
std::ostream& operator<<(std::ostream& os, const MCPResult& v);

} // namespace api
