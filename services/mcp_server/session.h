#pragma once
// One MCP connection: newline-delimited JSON-RPC 2.0 over a connected stream socket. Lines
// are read by the shared line reader; every tools/call runs as its own task; one writer
// sends the replies in the order they are ready; at most MaxOpenRequests replies are owed.
//
// When the server stops, a session stops reading first (the client's later writes fail at
// once), takes up none of the lines already read, and writes one last line before it closes
// (`mcp_socket::closing_line`): how many of the client's lines it took up, in their order. A
// request after those was never run. The stop's caller waits for these closes (`CloseCount`,
// within the stop's bound of 1 second), so a process that ends right after the stop has said
// it. When replies wait for a client that does not read (or the socket does not take the whole
// line) nothing is said, and the client cannot tell.
//
// While 8 requests (`MaxOpenRequests`) are owed a reply, running or unsent, the session reads
// nothing more, so a client that never reads holds at most 8 times the 8 MiB reply limit.
//
// For a short time after it posts a call (the state's `spin_after_post`) and after it writes a
// reply (`spin_after_reply`) the reader polls the socket without sleeping, letting the strand go
// whenever a call's answer is posted to it (`CallWaiter::SetWakeSignal`), so on an idle machine
// neither the answer nor the next request waits for a sleeping thread to wake; a read already
// waiting when a reply is written is woken to poll. Then the read waits as before.
// While the reader polls it holds the strand, and only a call's answer (through its waiter's
// wake signal) makes it let go. Everything else posted to the strand waits up to the window's
// end (at most the larger spin) or the reader's next message: a call's deadline timer, the
// close asked for by a stop of the session or by the reply budget, and any wait inside a tool
// call that does not go through the call's waiter. A longer window or a new wait of that kind
// inside a call is delayed by as much. No poll runs while a reply waits to be written.

#include "services/mcp_server/dispatch.h"

#include <asio/awaitable.hpp>
#include <asio/local/stream_protocol.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace api::mcp_server::session {

/// Most requests of one session whose reply is not yet written (calls running, replies
/// waiting for the writer). While that many are owed the session reads nothing more, so a
/// client that never reads holds at most MaxOpenRequests × protocol::MaxReplyBytes of replies
/// (64 MiB), plus the one request line read ahead (16 MiB at most). Across sessions, the
/// state's budget::ReplyBudget bounds the queued replies of all clients together.
inline constexpr size_t MaxOpenRequests = 8;
/// Logged for every dropped over-long line.
inline constexpr std::string_view OverLongLineLog = "MCP: a line from a socket client over 16777216 bytes was dropped";
/// Answered to an over-long request whose id could be read from its start.
inline constexpr std::string_view OverLongLineMessage = "the request was over the line-size limit";

/// The closes a stop asked of its sessions and that are not done yet (each writes the session's
/// closing line), so that the stop's caller can wait for them, bounded, before it goes on (an
/// application that quits next would otherwise end the process before they are written).
class CloseCount {
public:
    void Begin();
    void End();
    /// Waits until none is left or `deadline` has passed; true when none is left.
    bool WaitUntil(std::chrono::steady_clock::time_point deadline);

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    size_t m_open = 0;
};

/// One session counted in a CloseCount from the moment the accept loop starts it, so that a stop
/// that fires before the session has subscribed still waits for its close. Done (at most once,
/// and at the latest when the ticket is dropped) when the session's closing line is written or
/// the session has ended.
class CloseTicket {
public:
    explicit CloseTicket(std::shared_ptr<CloseCount> closes) : m_closes(std::move(closes)) { m_closes->Begin(); }
    ~CloseTicket() { Done(); }
    CloseTicket(const CloseTicket&) = delete;
    CloseTicket& operator=(const CloseTicket&) = delete;
    void Done()
    {
        if (!m_done.exchange(true))
            m_closes->End();
    }

private:
    std::shared_ptr<CloseCount> m_closes;
    std::atomic<bool> m_done{false};
};

/// The server's stop: every session subscribed closes its connection when it fires.
class SessionStop {
public:
    /// Counting the closes it asks for in `closes` (a session's own stop shares the server's).
    explicit SessionStop(std::shared_ptr<CloseCount> closes = std::make_shared<CloseCount>())
        : m_closes(std::move(closes))
    {
    }
    const std::shared_ptr<CloseCount>& Closes() const { return m_closes; }
    /// The ticket of the session this stop belongs to, when the accept loop counted it at its
    /// start; set before the session runs.
    void SetTicket(std::shared_ptr<CloseTicket> ticket) { m_ticket = std::move(ticket); }
    const std::shared_ptr<CloseTicket>& Ticket() const { return m_ticket; }
    /// Runs every subscribed action once; later subscribers run at once.
    void Fire();
    bool Fired() const;
    /// Runs `action` when the stop fires (at once when it has). Returns a key for Unsubscribe.
    uint64_t Subscribe(std::function<void()> action);
    void Unsubscribe(uint64_t key);

private:
    std::shared_ptr<CloseCount> m_closes;
    std::shared_ptr<CloseTicket> m_ticket;
    mutable std::mutex m_mutex;
    bool m_fired = false;
    uint64_t m_next = 0;
    std::map<uint64_t, std::function<void()>> m_actions;
};

/// Serves one connection until the peer closes it, a read or write fails, or `stop` fires.
/// The end of the connection cancels every call in flight; the session returns once their
/// replies are written or dropped. `version` is the application's version text; `stop` may
/// be null.
asio::awaitable<void> RunSession(asio::local::stream_protocol::socket stream, std::shared_ptr<dispatch::McpState> state,
                                 std::shared_ptr<const std::string> version, std::shared_ptr<SessionStop> stop);

} // namespace api::mcp_server::session
