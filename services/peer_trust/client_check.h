#pragma once
// client_is_trusted: the MCP server's check of every accepted socket
// connection: the same user, then the expected program.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace peer_trust {

struct PeerIdentity;

/// Prefix of every refusal line.
inline constexpr std::string_view RefusalPrefix = "MCP: refused a socket client: ";

/// The refusal line (without its newline) for the peer `peer`, or nothing when
/// it may be served. The user is compared first, from the socket alone; the
/// process is read only for a peer of this process's real user. Group ids are
/// not compared.
std::optional<std::string> client_refusal(const PeerIdentity& peer, std::span<const std::string_view> acceptedNames,
                                          const std::string& expectedProgram);

/// ReadPeer on `fd`, then client_refusal.
std::optional<std::string> client_refusal(int fd, std::span<const std::string_view> acceptedNames,
                                          const std::string& expectedProgram);

/// True when the peer of the connected Unix-domain socket `fd` may be served;
/// otherwise writes its refusal line to standard error in one write and
/// returns false. Keeps no state; any thread.
bool client_is_trusted(int fd, std::span<const std::string_view> acceptedNames, const std::string& expectedProgram);

} // namespace peer_trust
