#pragma once
// The server-wide bound on reply bytes that clients have not taken yet. Each session already
// holds a bounded amount (session::MaxOpenRequests replies); this bound caps the sum over all
// sessions, so a crowd of clients that never read cannot hold the process's memory. Past the
// bound the largest holders among the sessions whose replies have stopped moving are closed,
// with a logged reason; a session whose client reads is never closed by it.

#include <asio/any_io_executor.hpp>
#include <asio/steady_timer.hpp>

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace api::mcp_server::budget {

/// Reply bytes all sessions together may hold for their clients before the largest holders
/// that have stopped reading are closed.
inline constexpr size_t DefaultReplyBudgetBytes = size_t(256) << 20;
/// A session's queued replies count as stopped once no byte of them has moved for this long.
inline constexpr std::chrono::milliseconds DefaultStallTime{std::chrono::seconds(5)};
/// The start of the line logged for each session closed by the bound.
inline constexpr std::string_view ClosedLogStart = "MCP: closed a socket client that stopped reading its replies: ";

class ReplyBudget : public std::enable_shared_from_this<ReplyBudget> {
public:
    using Clock = std::chrono::steady_clock;

    struct Options {
        size_t limit = DefaultReplyBudgetBytes;
        std::chrono::milliseconds stall = DefaultStallTime;
        std::function<Clock::time_point()> now;       ///< null: the steady clock
        std::function<void(std::string_view)> log;    ///< null: a line on standard error
    };

    /// One session's share. Dropping it takes the session's bytes out of the sum.
    class Holder {
    public:
        Holder(std::shared_ptr<ReplyBudget> budget, uint64_t key) : m_pBudget(std::move(budget)), m_key(key) {}
        ~Holder();
        Holder(const Holder&) = delete;
        Holder& operator=(const Holder&) = delete;

        /// `bytes` more wait for the client; may close the largest stopped holders.
        void Add(size_t bytes);
        /// The client took `bytes` of them: the session's replies are moving.
        void Taken(size_t bytes);
        /// `bytes` were dropped unread (the connection ended).
        void Dropped(size_t bytes);

    private:
        std::shared_ptr<ReplyBudget> m_pBudget;
        uint64_t m_key;
    };

    ReplyBudget();
    explicit ReplyBudget(Options options);
    ReplyBudget(const ReplyBudget&) = delete;
    ReplyBudget& operator=(const ReplyBudget&) = delete;

    /// Adds a session; `close` ends its connection (called at most once, from any thread, never
    /// under the budget's lock). `executor` carries the timer that looks again once queued
    /// bytes may have stopped.
    std::unique_ptr<Holder> Join(std::function<void()> close, const asio::any_io_executor& executor);

    /// Closes the largest stopped holders while the sum is over the limit.
    void Check();
    /// Bytes held by all sessions.
    size_t Total() const;
    const Options& Settings() const noexcept { return m_options; }

private:
    struct CShare {
        size_t bytes = 0;
        Clock::time_point lastMove;
        std::function<void()> close;
        bool bClosing = false;
    };

    Clock::time_point Now() const;
    void Change(uint64_t key, size_t added, size_t removed, bool bMoved);
    void Leave(uint64_t key);
    void ArmTimer(Clock::duration wait);

    Options m_options;
    mutable std::mutex m_mutex;  // guards the members below
    std::map<uint64_t, CShare> m_shares;
    uint64_t m_nextKey = 0;
    size_t m_total = 0;
    std::optional<asio::steady_timer> m_timer;
    bool m_bTimerArmed = false;
};

} // namespace api::mcp_server::budget
