#pragma once
// The process-wide table of MCP client sessions, keyed by the caller's session name. An
// entry without a client is connecting; with one it is ready. The generation makes the
// newest initialize of a name the only one that may install its client.

#include "services/ffi/result.h"
#include "services/mcp/client.h"
#include "services/mcp/signal.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

namespace api::mcp::sessions {

struct SessionEntry {
    CancelToken token;
    uint64_t generation = 0;
    std::shared_ptr<CMcpClient> client;  ///< empty while connecting
};

/// One plain lock over the map; never held across a wait.
struct CSessionTable {
    std::mutex mutex;
    std::unordered_map<std::string, SessionEntry> map;
    uint64_t nextGeneration = 0;
};

/// The table, made on first use and kept for the life of the process.
CSessionTable& Sessions();

Error ClosedError(const std::string& name);
Error SupersededError(const std::string& name);
/// The superseded text when the table holds a newer generation of the name, else the closed text.
Error StaleSessionError(const std::string& name, uint64_t generation);
/// Cancels the token and closes the client (when there is one) in the background.
void ShutDownEntry(SessionEntry entry);
/// A detached task that closes the client within 5 seconds; the outcome is ignored.
void CloseClientInBackground(std::shared_ptr<CMcpClient> client);
/// The ready session's client and token, or "not found" / "still connecting".
Result<std::pair<std::shared_ptr<CMcpClient>, CancelToken>> ReadyPeer(const std::string& name);
/// Removes the entry of the name and shuts it down; an unknown name changes nothing.
void CloseSession(const std::string& name);

} // namespace api::mcp::sessions
