// Diagnostic printers of the MCP client's bridge records.
#include "services/mcp/records.h"

#include "services/ffi/redaction.h"

#include <ostream>

namespace api {

std::ostream& operator<<(std::ostream& os, const ProtectedResourceMetadata& v)
{
    os << "ProtectedResourceMetadata { authorization_servers: [";
    for (size_t i = 0; i < v.authorization_servers.size(); ++i) {
        // The separator goes before each item but the first, so an empty list prints as [].
        if (i > 0)
            os << ", ";
        PrintQuoted(os, v.authorization_servers[i]);
    }
    os << "], resource_name: ";
    PrintQuoted(os, v.resource_name);
    return os << " }";
}

std::ostream& operator<<(std::ostream& os, const AuthRequiredInfo& v)
{
    // The words are spelled out because a stream prints a bool as 1 or 0 by default.
    return os << "AuthRequiredInfo { auth_required: " << (v.auth_required ? "true" : "false")
              << ", metadata: " << v.metadata << " }";
}

std::ostream& operator<<(std::ostream& os, const MCPResult& v)
{
    os << "MCPResult { response_obj: ";
    PrintQuoted(os, v.response_obj);
    // The nested printer adds its own record name, giving "auth_required: AuthRequiredInfo {
    // auth_required: false, ...".
    return os << ", auth_required: " << v.auth_required << " }";
}

} // namespace api
