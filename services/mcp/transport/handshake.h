#pragma once
// The MCP handshake settings both transports use: the client information announced, the
// protocol versions accepted in the server's answer, and the peer information as JSON.

#include "services/ffi/result.h"

#include <nlohmann/json.hpp>

#include <array>
#include <string>
#include <string_view>

namespace api::mcp {
class CMcpClient;
}

namespace api::mcp::transport {

/// The revision the client offers: the newest it speaks whole. A server may still answer
/// with any of AcceptedVersions.
inline constexpr std::string_view ProtocolVersion = "2025-11-25";
inline constexpr std::array<std::string_view, 4> AcceptedVersions = {"2026-07-28", "2025-11-25", "2025-06-18",
                                                                     "2025-03-26"};
inline constexpr std::string_view ClientName = "orvane-chat-with-ai";
inline constexpr std::string_view ClientVersion = "0.1.0";
inline constexpr std::string_view HandshakeContext = "initialize MCP client connection";

/// The params of the initialize request: protocol version, no capabilities, client info.
nlohmann::json ClientConfig();
/// The server's initialize result as compact JSON (protocolVersion, capabilities,
/// serverInfo, instructions), or "null" when the handshake kept none.
Result<std::string> SerializePeerInfo(const CMcpClient& client);

} // namespace api::mcp::transport
