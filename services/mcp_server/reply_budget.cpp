/*
 * Bounds the reply bytes queued for all clients together by closing sessions whose queues have
 * stopped moving. Each session reports additions and removals through the Holder that Join gives
 * it, and Change keeps the shares and their sum in step. After an addition Check compares the sum
 * with the limit and, when over, closes stalled sessions, the largest first, or sets a timer to
 * look again. One mutex guards the shares, the sum and the timer; log and close callbacks run
 * after Check has released it.
 */
#include "services/mcp_server/reply_budget.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace api::mcp_server::budget {

namespace {

// "40.0 MiB", or "512 bytes" below one mebibyte.
std::string SizeText(size_t bytes)
{
    if (bytes < (size_t(1) << 20))
        return std::to_string(bytes) + " bytes";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MiB", double(bytes) / double(size_t(1) << 20));
    return text;
}

} // namespace

ReplyBudget::Holder::~Holder()
{
    m_pBudget->Leave(m_key);
}

void ReplyBudget::Holder::Add(size_t bytes)
{
    m_pBudget->Change(m_key, bytes, 0, false);
    // May close sessions on the calling thread, this one included if its older bytes have stalled.
    m_pBudget->Check();
}

void ReplyBudget::Holder::Taken(size_t bytes)
{
    m_pBudget->Change(m_key, 0, bytes, true);
}

void ReplyBudget::Holder::Dropped(size_t bytes)
{
    m_pBudget->Change(m_key, 0, bytes, false);
}

ReplyBudget::ReplyBudget() : ReplyBudget(Options{}) {}

ReplyBudget::ReplyBudget(Options options) : m_options(std::move(options)) {}

std::unique_ptr<ReplyBudget::Holder> ReplyBudget::Join(std::function<void()> close,
                                                       const asio::any_io_executor& executor)
{
    std::lock_guard lock(m_mutex);
    const uint64_t key = ++m_nextKey;
    m_shares.emplace(key, CShare{0, Now(), std::move(close), false});
    // The first session's executor runs the timer for every later one.
    if (!m_timer)
        m_timer.emplace(executor);
    return std::make_unique<Holder>(shared_from_this(), key);
}

size_t ReplyBudget::Total() const
{
    std::lock_guard lock(m_mutex);
    return m_total;
}

ReplyBudget::Clock::time_point ReplyBudget::Now() const
{
    return m_options.now ? m_options.now() : Clock::now();
}

void ReplyBudget::Change(uint64_t key, size_t added, size_t removed, bool bMoved)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_shares.find(key);
    if (it == m_shares.end())
        return;
    CShare& share = it->second;
    // Bytes that start a queue have not waited yet.
    if (added > 0 && share.bytes == 0)
        share.lastMove = Now();
    share.bytes += added;
    m_total += added;
    // Without the cap, removing more than the share holds would wrap both unsigned counts; capped,
    // the total stays the sum of the shares.
    removed = std::min(removed, share.bytes);
    share.bytes -= removed;
    m_total -= removed;
    if (bMoved && removed > 0)
        share.lastMove = Now();
}

void ReplyBudget::Leave(uint64_t key)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_shares.find(key);
    if (it == m_shares.end())
        return;
    m_total -= it->second.bytes;
    m_shares.erase(it);
}

void ReplyBudget::Check()
{
    std::vector<std::function<void()>> closes;
    std::vector<std::string> lines;
    {
        std::lock_guard lock(m_mutex);
        if (m_total <= m_options.limit)
            return;
        const Clock::time_point now = Now();
        // What stays once the sessions already being closed are gone.
        size_t remaining = m_total;
        std::vector<CShare*> stopped;
        std::optional<Clock::time_point> nextStop;
        for (auto& [key, share] : m_shares) {
            if (share.bClosing) {
                // Its bytes stay in the total until Leave, so they are discounted here: with a
                // limit of 100, a total of 130 and 40 closing, 90 remain and no further session is
                // closed.
                remaining -= share.bytes;
            } else if (share.bytes > 0) {
                if (now - share.lastMove >= m_options.stall)
                    stopped.push_back(&share);
                else if (!nextStop || share.lastMove + m_options.stall < *nextStop)
                    nextStop = share.lastMove + m_options.stall;
            }
        }
        std::sort(stopped.begin(), stopped.end(), [](const CShare* a, const CShare* b) { return a->bytes > b->bytes; });
        for (CShare* share : stopped) {
            if (remaining <= m_options.limit)
                break;
            share->bClosing = true;
            lines.push_back(std::string(ClosedLogStart) + "it held " + SizeText(share->bytes) + " of the " +
                            SizeText(m_total) + " queued for all clients, over the bound of " +
                            SizeText(m_options.limit) + ".");
            remaining -= share->bytes;
            closes.push_back(std::exchange(share->close, nullptr));
        }
        // Still over: look again when the next queue may have stopped.
        if (remaining > m_options.limit && nextStop)
            ArmTimer(*nextStop - now);
    }
    // The mutex is free from here on: a close callback that destroys its Holder reaches Leave,
    // which locks it again.
    for (const std::string& line : lines) {
        if (m_options.log) {
            m_options.log(line);
        } else {
            std::fprintf(stderr, "%s\n", line.c_str());
            std::fflush(stderr);
        }
    }
    for (auto& close : closes)
        if (close)
            close();
}

void ReplyBudget::ArmTimer(Clock::duration wait)
{
    if (!m_timer)
        return;
    // The caller holds the mutex. The wait comes as a duration because the timer runs on the real
    // clock even when the options supply another.
    const auto at = Clock::now() + wait;
    // An earlier wait is kept; the Check it runs arms the next one if still needed.
    if (m_bTimerArmed && m_timer->expiry() <= at)
        return;
    m_bTimerArmed = true;
    m_timer->expires_at(at);
    // A weak pointer keeps the pending wait from prolonging the budget's life.
    m_timer->async_wait([weak = weak_from_this()](const std::error_code& ec) {
        if (ec)
            return;  // replaced by an earlier wait, which is pending now
        if (auto budget = weak.lock()) {
            {
                std::lock_guard lock(budget->m_mutex);
                budget->m_bTimerArmed = false;
            }
            // Runs after the flag is cleared, so that it can arm the timer anew, and after the
            // lock ends, since it locks too.
            budget->Check();
        }
    });
}

} // namespace api::mcp_server::budget
