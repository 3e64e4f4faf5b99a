/*
 * Builds the parameters the client announces in initialize and turns the server's stored answer
 * into JSON text for the caller.
 */
#include "services/mcp/transport/handshake.h"

#include "services/ffi/json_text.h"
#include "services/mcp/client.h"

namespace api::mcp::transport {

nlohmann::json ClientConfig()
{
    return {{"protocolVersion", std::string(ProtocolVersion)},
            {"capabilities", nlohmann::json::object()},
            {"clientInfo", {{"name", std::string(ClientName)}, {"version", std::string(ClientVersion)}}}};
}

Result<std::string> SerializePeerInfo(const CMcpClient& client)
{
    const auto result = client.InitializeResult();
    if (!result)
        return std::string("null");
    nlohmann::json peer = nlohmann::json::object();
    // Only these four keys are copied; one the server left out stays out instead of becoming null,
    // and other members of the result are dropped.
    for (const char* key : {"protocolVersion", "capabilities", "serverInfo", "instructions"})
        if (result->contains(key))
            peer[key] = (*result)[key];
    Result<std::string> text = WriteJsonText(peer);
    if (!text.has_value())
        return Error("serialize peer info", text.error());
    return text;
}

} // namespace api::mcp::transport
