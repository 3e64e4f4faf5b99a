/*
 * Keeps the session table behind one mutex and takes entries out of it before their teardown
 * starts. ReadyPeer hands out shared copies of a session's client and token, so a caller can go on
 * using both after the entry is gone and learns of the closing from the fired token. CloseSession
 * erases the entry under the lock, then has ShutDownEntry cancel and close it with the lock
 * released.
 */
#include "services/mcp/sessions.h"

#include "services/runtime/runtime.h"

namespace api::mcp::sessions {

CSessionTable& Sessions()
{
    static CSessionTable* table = new CSessionTable();  // outlives every detached close task
    return *table;
}

Error ClosedError(const std::string& name) { return Error("session " + name + " was closed"); }

Error SupersededError(const std::string& name)
{
    return Error("initialize for session " + name + " was superseded by a newer initialize");
}

Error StaleSessionError(const std::string& name, uint64_t generation)
{
    bool bNewer = false;
    {
        auto& table = Sessions();
        std::lock_guard lock(table.mutex);
        auto it = table.map.find(name);
        // Generation 3 asking while the table holds 5 was superseded; an absent name or an equal
        // generation reads as closed.
        bNewer = it != table.map.end() && it->second.generation > generation;
    }
    return bNewer ? SupersededError(name) : ClosedError(name);
}

void ShutDownEntry(SessionEntry entry)
{
    entry.token->Fire();
    entry.token.reset();
    if (entry.client)
        CloseClientInBackground(std::move(entry.client));
}

void CloseClientInBackground(std::shared_ptr<CMcpClient> client)
{
    // The client is a coroutine parameter, not a capture, because the lambda object is gone before
    // the task ends.
    http::runtime::Spawn([](std::shared_ptr<CMcpClient> owned) -> asio::awaitable<void> {
        co_await owned->Close();
    }(std::move(client)));
}

Result<std::pair<std::shared_ptr<CMcpClient>, CancelToken>> ReadyPeer(const std::string& name)
{
    auto& table = Sessions();
    std::lock_guard lock(table.mutex);
    auto it = table.map.find(name);
    if (it == table.map.end())
        return Error("session " + name + " not found");
    if (!it->second.client)
        return Error("session " + name + " is still connecting");
    return std::make_pair(it->second.client, it->second.token);
}

void CloseSession(const std::string& name)
{
    std::optional<SessionEntry> removed;
    {
        auto& table = Sessions();
        std::lock_guard lock(table.mutex);
        auto it = table.map.find(name);
        if (it == table.map.end())
            return;
        removed = std::move(it->second);
        table.map.erase(it);
    }
    ShutDownEntry(std::move(*removed));
}

} // namespace api::mcp::sessions
