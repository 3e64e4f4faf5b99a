#pragma once
// CSignal: a flag that is raised once and that any number of tasks can await; the session
// token of the MCP client and the "answer arrived" mark of a pending request.

#include <asio/awaitable.hpp>
#include <asio/experimental/concurrent_channel.hpp>

#include <memory>
#include <mutex>
#include <vector>

namespace api::mcp {

class CSignal {
public:
    /// Raises the flag and wakes every waiter; later calls do nothing.
    void Fire();
    bool Fired() const;
    /// Returns once the flag is raised (at once when it already is). The wait takes part in
    /// Asio's per-operation cancellation, so it can stand in a race with other awaitables.
    asio::awaitable<void> Wait();

private:
    using Channel = asio::experimental::concurrent_channel<void(asio::error_code, int)>;
    mutable std::mutex m_mutex;
    bool m_bFired = false;
    std::vector<std::weak_ptr<Channel>> m_waiters;
};

/// The cancellation token of a session: copies share one flag.
using CancelToken = std::shared_ptr<CSignal>;
inline CancelToken MakeToken() { return std::make_shared<CSignal>(); }

/// Waits `ms` milliseconds on the current executor (ends early when cancelled).
asio::awaitable<void> Sleep(long long ms);

} // namespace api::mcp
