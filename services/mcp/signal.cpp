/*
 * Implements the one-shot flag by giving each waiter its own channel: Wait registers one and
 * suspends on it, and Fire sends to those still alive.
 */
#include "services/mcp/signal.h"

#include <asio/experimental/as_tuple.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <chrono>

namespace api::mcp {

void CSignal::Fire()
{
    std::vector<std::weak_ptr<Channel>> waiters;
    {
        std::lock_guard lock(m_mutex);
        if (m_bFired)
            return;
        m_bFired = true;
        waiters.swap(m_waiters);
    }
    // Sent with the lock released; a weak pointer that no longer locks belongs to a wait that has
    // ended.
    for (auto& weak : waiters)
        if (auto channel = weak.lock())
            channel->try_send(asio::error_code{}, 0);
}

bool CSignal::Fired() const
{
    std::lock_guard lock(m_mutex);
    return m_bFired;
}

asio::awaitable<void> CSignal::Wait()
{
    auto executor = co_await asio::this_coro::executor;
    auto channel = std::make_shared<Channel>(executor, 1);
    {
        std::lock_guard lock(m_mutex);
        // Test and registration share one lock, so Fire cannot slip in between; if it runs before
        // the receive below starts, the channel's one buffered slot keeps the value.
        if (m_bFired)
            co_return;
        // Drop the slots of waits that have ended, so a long-lived token does not grow.
        std::erase_if(m_waiters, [](const std::weak_ptr<Channel>& weak) { return weak.expired(); });
        m_waiters.push_back(channel);
    }
    co_await channel->async_receive(asio::experimental::as_tuple(asio::use_awaitable));
}

asio::awaitable<void> Sleep(long long ms)
{
    asio::steady_timer timer(co_await asio::this_coro::executor, std::chrono::milliseconds(ms));
    co_await timer.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
}

} // namespace api::mcp
