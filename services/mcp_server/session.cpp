#include "services/mcp_server/session.h"

#include "services/mcp_socket/closing_line.h"
#include "services/mcp_socket/lines.h"
#include "services/mcp_server/handler.h"
#include "services/mcp_server/json_release.h"
#include "services/mcp_server/protocol.h"
#include "services/mcp_server/results.h"

#include <asio/co_spawn.hpp>
#include <asio/post.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/use_awaitable.hpp>

#include <atomic>
#include <cstdio>
#include <deque>
#include <unordered_map>
#include <vector>

namespace api::mcp_server::session {

using json = nlohmann::json;
using Socket = asio::local::stream_protocol::socket;

void CloseCount::Begin()
{
    std::lock_guard lock(m_mutex);
    ++m_open;
}

void CloseCount::End()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_open > 0)
            --m_open;
    }
    m_changed.notify_all();
}

bool CloseCount::WaitUntil(std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_until(lock, deadline, [this] { return m_open == 0; });
}

void SessionStop::Fire()
{
    std::map<uint64_t, std::function<void()>> actions;
    {
        std::lock_guard lock(m_mutex);
        if (m_fired)
            return;
        m_fired = true;
        actions.swap(m_actions);
    }
    for (auto& [key, action] : actions)
        action();
}

bool SessionStop::Fired() const
{
    std::lock_guard lock(m_mutex);
    return m_fired;
}

uint64_t SessionStop::Subscribe(std::function<void()> action)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_fired) {
            m_actions.emplace(++m_next, std::move(action));
            return m_next;
        }
    }
    action();
    return 0;
}

void SessionStop::Unsubscribe(uint64_t key)
{
    std::lock_guard lock(m_mutex);
    m_actions.erase(key);
}

namespace {

// Session tasks catch what they can answer; anything else escaping one is a fault of this
// library, and a session that silently lost a task would hang, so the process stops.
void StopOnFault(std::exception_ptr fault) noexcept
{
    if (!fault)
        return;
    try {
        std::rethrow_exception(fault);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "MCP: a session task failed: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "MCP: a session task failed\n");
    }
    std::fflush(stderr);
    std::abort();
}

// A timer used as a condition on the session's strand: waiters park on it until Notify.
class CSignal {
public:
    explicit CSignal(const asio::any_io_executor& executor) : m_timer(executor, asio::steady_timer::time_point::max()) {}
    asio::awaitable<void> Wait()
    {
        std::error_code ignored;
        co_await m_timer.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
    }
    void Notify() { m_timer.cancel(); }

private:
    asio::steady_timer m_timer;
};

// Everything of one connection. All members are touched on the session's strand only; each
// tool call is a task of its own on that strand, so its small work and its reply need no
// hand-over, while its waits leave the strand free.
class CSession : public std::enable_shared_from_this<CSession> {
public:
    CSession(Socket socket, asio::any_io_executor strand, std::shared_ptr<dispatch::McpState> state,
             std::shared_ptr<const std::string> version)
        : m_socket(std::move(socket)), m_strand(std::move(strand)), m_pBudget(state->reply_budget),
          m_spin(state->spin_clock), m_spinAfterPost(state->spin_after_post),
          m_spinAfterReply(state->spin_after_reply), m_handler(std::move(state), std::move(version)),
          m_room(m_strand), m_settled(m_strand),
          m_deadlines(std::make_shared<dispatch::DeadlineQueue>(m_strand))
    {
    }

    asio::awaitable<void> Run(std::shared_ptr<SessionStop> stop)
    {
        std::error_code ignored;
        // Short replies go out at once from the task that made them; the writer task only
        // takes over when the socket is full.
        m_socket.non_blocking(true, ignored);
        // The server-wide bound on queued replies may close this connection when its client
        // has stopped reading.
        if (m_pBudget)
            m_pHolder = m_pBudget->Join(
                [weak = weak_from_this()] {
                    if (auto session = weak.lock())
                        asio::post(session->m_strand, [session] { session->CloseSocket(); });
                },
                m_socket.get_executor());
        uint64_t subscription = 0;
        if (stop) {
            subscription = stop->Subscribe([weak = weak_from_this(), closes = stop->Closes(), ticket = stop->Ticket()] {
                auto session = weak.lock();
                if (!session)
                    return;
                // Counted until the close has run (or its task is dropped unrun): from the
                // session's start when the accept loop counted it, else from here.
                std::shared_ptr<CloseTicket> counted = ticket ? ticket : std::make_shared<CloseTicket>(closes);
                std::shared_ptr<void> ended(nullptr, [counted](void*) { counted->Done(); });
                asio::post(session->m_strand, [session, ended] { session->CloseSayingWhatWasRead(); });
            });
        }
        co_await Reader();
        // The connection's end cancels every call still in flight.
        for (auto& [key, waiter] : m_inflight)
            waiter->Cancel();
        while (m_tasks > 0 || m_writing)
            co_await m_settled.Wait();
        m_deadlines->Close();
        if (stop)
            stop->Unsubscribe(subscription);
        CloseSocket();
        // A session that ended before any stop has no close left to wait for.
        if (stop && stop->Ticket())
            stop->Ticket()->Done();
        m_pHolder.reset();
    }

private:
    void CloseSocket()
    {
        std::error_code ignored;
        m_closing = true;
        m_socket.shutdown(Socket::shutdown_both, ignored);
        m_socket.close(ignored);
        // A reader waiting for room for one more owed reply takes nothing more up.
        m_room.Notify();
    }

    // The server stops: reading stops first (a line the client writes from now on fails to
    // reach this end at once), then the client is told how many of its lines were taken up
    // (closing_line), so it knows which of its unanswered requests were never read and never
    // run. When replies wait for a client that does not read them, or the socket takes not
    // the whole line, nothing is said: the client then cannot tell, and says so.
    void CloseSayingWhatWasRead()
    {
        if (m_closing)
            return;
        std::error_code ignored;
        m_socket.shutdown(Socket::shutdown_receive, ignored);
        m_closing = true;
        if (!m_writing && !m_writerDead) {
            const std::string line = mcp_socket::closing_line(m_linesTaken);
            m_socket.write_some(asio::buffer(line), ignored);
        }
        CloseSocket();
    }

    // The next line is taken up (handled) unless the connection is closing; lines are taken
    // in the order they came, so the count names them.
    bool TakeLine()
    {
        if (m_closing)
            return false;
        ++m_linesTaken;
        return true;
    }

    // Takes one more request whose reply is owed, once fewer than MaxOpenRequests are owed.
    // False when the peer is gone.
    asio::awaitable<bool> OpenRequest()
    {
        while (m_open >= MaxOpenRequests && !m_writerDead && !m_closing)
            co_await m_room.Wait();
        if (m_writerDead || m_closing)
            co_return false;
        ++m_open;
        co_return true;
    }

    // One owed reply was written or dropped.
    void CloseRequest()
    {
        if (m_open > 0)
            --m_open;
        m_room.Notify();
    }

    asio::awaitable<void> Reader()
    {
        mcp_socket::LineReader reader(protocol::MaxLineBytes);
        for (;;) {
            // Lines already read but not taken up stay untaken once the connection closes.
            if (m_writerDead || m_closing)
                co_return;
            std::optional<mcp_socket::LineEvent> event = reader.Take();
            if (!event) {
                std::error_code ec;
                const size_t got = co_await ReadSome(reader.Space(), ec);
                if (ec && ec != asio::error::eof)
                    co_return;
                reader.Filled(ec ? 0 : got);
                continue;
            }
            switch (event->kind) {
            case mcp_socket::LineEvent::Kind::Line:
                co_await HandleLine(event->bytes);
                break;
            case mcp_socket::LineEvent::Kind::TooLong:
                std::fprintf(stderr, "%.*s\n", static_cast<int>(OverLongLineLog.size()), OverLongLineLog.data());
                if (std::optional<std::string> id = mcp_socket::scan_prefix_for_request(event->bytes)) {
                    if (!co_await OpenRequest() || !TakeLine())
                        co_return;
                    co_await Enqueue(protocol::error_line(*id, protocol::InvalidRequestCode, OverLongLineMessage));
                } else if (!TakeLine()) {
                    co_return;
                }
                break;
            default:
                co_return;
            }
        }
    }

    // Reads the next bytes from the client. While the spin window is open (a call was just
    // posted, or a reply just written) the socket is polled without sleeping, and the strand
    // is let go whenever a call's answer has been posted to it, so that call writes its reply
    // at once and the next request is read as soon as it comes; then the read waits as before.
    // A wait cancelled by a reply's spin (SpinForNextRequest) polls again.
    asio::awaitable<size_t> ReadSome(std::span<char> space, std::error_code& ec)
    {
        for (;;) {
            if (m_spin.IsOpen()) {
                uint32_t seen = m_wakes->load(std::memory_order_acquire);
                // What the last line started (a call's post) runs first.
                co_await asio::post(m_strand, asio::use_awaitable);
                // A write waiting on the socket runs on this strand: the poll stops for it.
                while (!m_writerDead && !m_writing && m_spin.IsOpen()) {
                    const size_t got = m_socket.read_some(asio::buffer(space.data(), space.size()), ec);
                    if (ec != asio::error::would_block && ec != asio::error::try_again)
                        co_return got;
                    ec = {};
                    if (const uint32_t now = m_wakes->load(std::memory_order_acquire); now != seen) {
                        seen = now;
                        co_await asio::post(m_strand, asio::use_awaitable);
                    } else {
                        mcp_socket::SpinPause();
                    }
                }
            }
            if (m_writerDead)
                co_return 0;
            m_readParked = true;
            const size_t got = co_await m_socket.async_read_some(asio::buffer(space.data(), space.size()),
                                                                 asio::redirect_error(asio::use_awaitable, ec));
            m_readParked = false;
            const bool woken = std::exchange(m_readWoken, false);
            if (!(woken && ec == asio::error::operation_aborted && got == 0))
                co_return got;
            ec = {};
        }
    }

    // A reply was written: the client's next request is expected soon. A read already waiting
    // is cancelled so that it polls instead. While a write waits on the socket nothing is
    // done (a cancel stops every wait of the socket, and a poll would hold the writer back):
    // after a reply too large for the socket the read waits as before.
    void SpinForNextRequest()
    {
        if (m_writing || m_writerDead)
            return;
        m_spin.Open(m_spinAfterReply);
        if (m_readParked && !m_readWoken && m_spinAfterReply.count() > 0) {
            std::error_code ignored;
            m_readWoken = true;
            m_socket.cancel(ignored);
        }
    }

    asio::awaitable<void> HandleLine(std::string_view line)
    {
        protocol::Message message = protocol::parse_message(line);
        // Every request and every refused line is owed one reply. While MaxOpenRequests are
        // owed the reader waits here, holding this one message, and reads nothing more: a
        // client that never reads its replies holds at most that many in this process.
        const bool owed =
            message.kind == protocol::Message::Kind::Request || message.kind == protocol::Message::Kind::Refused;
        if (owed && !co_await OpenRequest())
            co_return;
        if (!TakeLine())
            co_return;
        switch (message.kind) {
        case protocol::Message::Kind::Refused:
            co_await Enqueue(protocol::error_line(message.id_as_sent, message.error_code, message.error_message));
            co_return;
        case protocol::Message::Kind::Response:
            co_return;
        case protocol::Message::Kind::Notification:
            if (message.method == "notifications/cancelled" && message.params->is_object()) {
                const auto it = message.params->find("requestId");
                if (it != message.params->end()) {
                    const auto found = m_inflight.find(protocol::id_text(*it));
                    if (found != m_inflight.end())
                        found->second->Cancel();
                }
            }
            co_return;
        case protocol::Message::Kind::Request:
            break;
        }
        // Replies carry the id as it came; calls are known for cancellation by its value.
        std::string idText = std::move(message.id_as_sent);
        if (message.method == "tools/call") {
            StartCall(std::move(idText), protocol::id_text(message.id), std::move(message.params));
            co_return;
        }
        // "server/discover" belongs to a revision this server does not speak yet: it is
        // refused as an unknown method below.
        if (message.method == "initialize") {
            std::optional<std::string_view> requested;
            if (message.params->is_object()) {
                const auto it = message.params->find("protocolVersion");
                if (it != message.params->end() && it->is_string())
                    requested = it->get_ref<const std::string&>();
            }
            co_await Enqueue(protocol::result_line(idText, m_handler.initialize_result_text(requested)));
        } else if (message.method == "ping") {
            co_await Enqueue(protocol::result_line(idText, "{}"));
        } else if (message.method == "tools/list") {
            co_await Enqueue(protocol::result_line(idText, handler::McpHandler::list_tools_text()));
        } else {
            co_await Enqueue(protocol::error_line(idText, protocol::MethodNotFoundCode, "Method not found: " + results::QuotedValue(message.method)));
        }
    }

    void StartCall(std::string idText, std::string key, CCallJson held)
    {
        // Held where its destruction allocates nothing: memory may run out while the call
        // starts, and the arguments go on held so up to their reading.
        json& params = *held;
        if (!params.is_object()) {
            Post(protocol::error_line(idText, protocol::InvalidParamsCode, "invalid params: expected an object"));
            return;
        }
        const auto nameIt = params.find("name");
        if (nameIt == params.end() || !nameIt->is_string()) {
            Post(protocol::error_line(idText, protocol::InvalidParamsCode, "invalid params: the tool name is missing"));
            return;
        }
        std::string name = std::move(nameIt->get_ref<std::string&>());
        CCallJson arguments;
        if (const auto it = params.find("arguments"); it != params.end())
            *arguments = std::move(*it);
        // The call waits on the session's strand: its own work is small, and its reply is
        // written from there without another hand-over.
        auto waiter = std::make_shared<dispatch::CallWaiter>(m_strand, m_deadlines);
        waiter->SetWakeSignal(m_wakes);
        // A later request with the same id takes over its cancellation.
        m_inflight[key] = waiter;
        ++m_tasks;
        asio::co_spawn(m_strand,
                       Call(shared_from_this(), std::move(idText), std::move(key), std::move(name), std::move(arguments),
                            waiter),
                       StopOnFault);
        // The call is posted as soon as the reader lets the strand go: its answer is expected soon.
        m_spin.Open(m_spinAfterPost);
    }

    // One tools/call, as a task of its own.
    static asio::awaitable<void> Call(std::shared_ptr<CSession> self, std::string idText, std::string key,
                                      std::string name, CCallJson arguments,
                                      std::shared_ptr<dispatch::CallWaiter> waiter)
    {
        std::string line;
        try {
            handler::CallOutcome outcome =
                co_await self->m_handler.handle_tool_call(std::move(name), std::move(arguments), waiter);
            line = handler::McpHandler::reply_line(idText, outcome, std::move(self->m_spare));
        } catch (const std::exception& e) {
            // Out of memory, as a rule: the call still gets its one reply.
            line = protocol::error_line(idText, protocol::InternalErrorCode, std::string("internal error: ") + e.what());
        }
        const auto it = self->m_inflight.find(key);
        if (it != self->m_inflight.end() && it->second == waiter)
            self->m_inflight.erase(it);
        co_await self->Enqueue(std::move(line));
        self->SpinForNextRequest();
        if (--self->m_tasks == 0)
            self->m_settled.Notify();
    }

    // A reply made outside a coroutine of the reader (still on the strand).
    void Post(std::string line)
    {
        ++m_tasks;
        asio::co_spawn(m_strand, PostLine(shared_from_this(), std::move(line)), StopOnFault);
    }

    static asio::awaitable<void> PostLine(std::shared_ptr<CSession> self, std::string line)
    {
        co_await self->Enqueue(std::move(line));
        if (--self->m_tasks == 0)
            self->m_settled.Notify();
    }

    // Sends the reply of one owed request (queued behind those being written); the request
    // is settled once the whole line is written or dropped.
    asio::awaitable<void> Enqueue(std::string line)
    {
        if (m_writerDead) {
            CloseRequest();
            co_return;
        }
        if (m_writing) {
            Queued(line.size());
            m_queue.push_back(std::move(line));
            co_return;
        }
        // Nothing is being written: try the socket at once.
        std::error_code ec;
        const size_t sent = m_socket.write_some(asio::buffer(line), ec);
        if (ec && ec != asio::error::would_block && ec != asio::error::try_again) {
            CloseRequest();
            WriterFailed();
            co_return;
        }
        if (sent == line.size()) {
            CloseRequest();
            KeepSpare(std::move(line));
            co_return;
        }
        line.erase(0, sent);
        Queued(line.size());
        m_queue.push_front(std::move(line));
        m_writing = true;
        asio::co_spawn(m_strand, Writer(shared_from_this()), StopOnFault);
    }

    // The storage of a line sent, kept for the next reply (one per connection, up to
    // SpareLineBytes), so a page of matches is not written into fresh memory each time.
    void KeepSpare(std::string&& line)
    {
        if (line.capacity() <= SpareLineBytes && line.capacity() > m_spare.capacity())
            m_spare = std::move(line);
    }

    // Bytes now waiting for the client, counted in the server-wide bound.
    void Queued(size_t bytes)
    {
        m_queuedBytes += bytes;
        if (m_pHolder)
            m_pHolder->Add(bytes);
    }

    void WriterFailed()
    {
        // The peer is gone: later replies are dropped and reading stops.
        m_writerDead = true;
        m_queue.clear();
        if (m_pHolder)
            m_pHolder->Dropped(m_queuedBytes);
        m_queuedBytes = 0;
        m_open = 0;
        m_room.Notify();
        CloseSocket();
    }

    // Writes what is queued, in order, while the socket takes it slowly.
    static asio::awaitable<void> Writer(std::shared_ptr<CSession> self)
    {
        while (!self->m_queue.empty()) {
            std::string line = std::move(self->m_queue.front());
            self->m_queue.pop_front();
            std::error_code ec;
            // Piece by piece, so that the bound sees this client take its replies.
            for (size_t written = 0; written < line.size() && !ec;) {
                const size_t n = co_await self->m_socket.async_write_some(
                    asio::buffer(line.data() + written, line.size() - written),
                    asio::redirect_error(asio::use_awaitable, ec));
                written += n;
                self->m_queuedBytes -= n;
                if (self->m_pHolder)
                    self->m_pHolder->Taken(n);
            }
            if (ec) {
                self->WriterFailed();
                break;
            }
            self->CloseRequest();
            self->KeepSpare(std::move(line));
        }
        self->m_writing = false;
        self->m_settled.Notify();
    }

    Socket m_socket;
    asio::any_io_executor m_strand;
    std::shared_ptr<budget::ReplyBudget> m_pBudget;
    mcp_socket::CSpinWindow m_spin;            ///< the reader polls while it is open
    std::chrono::nanoseconds m_spinAfterPost;  ///< the state's spins
    std::chrono::nanoseconds m_spinAfterReply;
    /// Raised by a call's waiter when its answer is posted to the strand.
    std::shared_ptr<std::atomic<uint32_t>> m_wakes = std::make_shared<std::atomic<uint32_t>>(0);
    bool m_readParked = false; ///< the reader waits in async_read_some
    bool m_readWoken = false;  ///< that wait was cancelled to poll instead
    std::unique_ptr<budget::ReplyBudget::Holder> m_pHolder;
    size_t m_queuedBytes = 0; ///< of the lines in m_queue and the one being written
    handler::McpHandler m_handler;
    std::deque<std::string> m_queue;
    static constexpr size_t SpareLineBytes = size_t(1) << 20;
    std::string m_spare;  ///< the storage of a reply sent, for the next
    CSignal m_room;
    CSignal m_settled;
    std::shared_ptr<dispatch::DeadlineQueue> m_deadlines; ///< the calls' deadlines, one timer
    std::unordered_map<std::string, std::shared_ptr<dispatch::CallWaiter>> m_inflight;
    size_t m_tasks = 0;
    size_t m_open = 0;      ///< requests taken whose reply is not yet written
    bool m_writing = false; ///< the writer task owns the socket's write side
    bool m_writerDead = false;
    bool m_closing = false;     ///< nothing more is taken up
    uint64_t m_linesTaken = 0;  ///< the client's lines taken up, in their order
};

} // namespace

asio::awaitable<void> RunSession(Socket stream, std::shared_ptr<dispatch::McpState> state,
                                 std::shared_ptr<const std::string> version, std::shared_ptr<SessionStop> stop)
{
    asio::any_io_executor strand = asio::make_strand(stream.get_executor());
    auto session = std::make_shared<CSession>(std::move(stream), strand, std::move(state), std::move(version));
    co_await asio::co_spawn(strand, session->Run(std::move(stop)), asio::use_awaitable);
}

} // namespace api::mcp_server::session
