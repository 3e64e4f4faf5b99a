#include "relay/relay.h"

#include <cerrno>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <asio/experimental/as_tuple.hpp>
#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/channel.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "relay/blocking_lane.h"
#include "services/mcp_socket/closing_line.h"
#include "services/mcp_socket/lines.h"
#include "relay/log.h"
#include "relay/socket.h"
#include "relay/std_stream.h"
#include "services/peer_trust/peer_error.h"
#include "services/peer_trust/process_check.h"

namespace relay {

// Line framing and the JSON-RPC look-ups are shared with the editor's server.
using namespace mcp_socket;

namespace {

constexpr auto Awaitable = asio::experimental::as_tuple(asio::use_awaitable);
// A reply the editor has written whole is taken in one read.
constexpr size_t EditorReadBytes = 524288;
// The room asked for in a pipe on standard output (the most a user may ask for by default).
constexpr int OutputPipeBytes = 1 << 20;

// Replies run to hundreds of kilobytes (a page of matches): a pipe of the default 64 KiB takes
// one in several writes, each waiting for the client to read what the one before wrote. A
// larger pipe takes a reply in one write. A pipe that cannot grow (a limit of the system or
// the user) stays as it is, and one already larger is left alone.
void GrowOutputPipe(int fd)
{
    struct stat info{};
    if (::fstat(fd, &info) != 0 || !S_ISFIFO(info.st_mode))
        return;
    const int room = ::fcntl(fd, F_GETPIPE_SZ);
    if (room >= 0 && room < OutputPipeBytes)
        (void)::fcntl(fd, F_SETPIPE_SZ, OutputPipeBytes);
}

const std::string ClientLineTooLong =
    "error: a line from the client over " + std::to_string(MAX_LINE_BYTES) + " bytes was dropped";
const std::string EditorLineTooLong =
    "error: a line from Orvane over " + std::to_string(MAX_LINE_BYTES) + " bytes was dropped";
constexpr std::string_view RequestTooLong =
    "error: the request was over the line-size limit and was not sent to Orvane.";
constexpr std::string_view ConnectionLost =
    "error: the connection to Orvane was lost before this request was answered.";
// What the relay knows of an unanswered request when the connection ends, from what the editor
// said at its close (closing_line) and what the relay could write: never read, so never run;
// read and not answered; or nothing known (the editor ended without a word: it may have read
// and run it).
constexpr std::string_view NotReadSoNotRun =
    " Orvane closed the connection before it read this request: the request was not run and may be sent again.";
constexpr std::string_view ReadSoMayHaveRun =
    " Orvane had read this request when it closed the connection: it may have run (a tool may have changed a "
    "document); read the document's state before sending it again.";
constexpr std::string_view MayHaveRun =
    " Orvane may have read and run it (a tool may have changed a document); read the document's state before "
    "sending it again.";
// What the relay says of a request still owed when a write to the editor failed (the relay then
// drops the connection at once): not written whole, or after the lines the editor said it had
// read, so not run; else it may have run.
constexpr std::string_view NotSentWholeSoNotRun =
    " The request did not reach Orvane whole: it was not run and may be sent again.";
constexpr std::string_view StoppedBeforeSoNotRun =
    " Orvane had stopped reading before this request: it was not run and may be sent again.";
constexpr std::string_view WriteFailedLead = "error: writing to Orvane failed before this request was answered.";
constexpr std::string_view StallLeadEnd = ", and the relay dropped the connection before this request was answered.";
// Orvane's server accepts only the orvane-mcp beside it: a copy elsewhere is let in by no
// editor that has one, and sees its connection closed at once.
constexpr std::string_view NotBesideEditor =
    " This orvane-mcp does not lie beside Orvane; Orvane accepts only the orvane-mcp installed beside it.";

// What the main loop waits for: a line event from standard input, the end of
// the standard output writer, or the end of a connection's socket reader.
struct CRelayEvent {
    // After the end of input: Answered once the last owed reply was queued, ReplyWaitOver
    // when the wait for them ran out.
    enum class Kind : unsigned char { Input, WriterEnded, ConnectionEnded, Answered, ReplyWaitOver };
    Kind kind = Kind::Input;
    LineEvent line;
    uint64_t connection = 0;
};

// Lines go to standard output only through this queue; an empty string marks
// the end of run_relay's own lines.
using COutputQueue = asio::experimental::channel<void(asio::error_code, std::string)>;
// Capacity 0: a sender waits until the main loop takes its event, so
// standard input is read at most one line ahead.
using CInbox = asio::experimental::channel<void(asio::error_code, CRelayEvent)>;

// Ids of the client's requests sent on one connection and not yet answered,
// each stored as its canonical JSON text (which is also its key). Only the
// io_context's thread touches it, so it needs no lock.
// What standard input waits for: the client's requests still unanswered and
// the lines not yet written to standard output. Only the io_context's thread
// touches it.
struct COwed {
    explicit COwed(const asio::any_io_executor& executor) : room(executor, asio::steady_timer::time_point::max()) {}

    size_t requests = 0;
    size_t lines = 0;
    // Lines of standard input read and not yet counted by the main loop (as a request owed or
    // as owing nothing): until then each may be a request, so each counts as one. Without them
    // the input was read one line ahead of what the loop had counted, and one request more
    // than the editor takes up could be sent.
    size_t inHand = 0;
    bool over = false;
    asio::steady_timer room; ///< cancelled whenever something is settled

    bool Full() const { return requests + lines + inHand >= MaxOwedLines && !over; }
    void Settled() { room.cancel(); }
    // The main loop counted the line it took (`counted` is that line's own flag).
    void Taken(bool& counted)
    {
        if (!counted && inHand > 0) {
            counted = true;
            --inHand;
            Settled();
        }
    }
};

std::string IdAsSent(const std::string& line, const std::string& canonical);

// Each entry: the id's canonical text (the key) and, for each reply the editor owes under it,
// the id's text as that line sent it, which the relay's own replies carry (a line refused
// under the id of a request in flight is owed one besides the request's, so that refusal does
// not settle the request; two requests of one id spelled two ways are owed a reply each in
// its own spelling).
struct CPendingTable {
    explicit CPendingTable(COwed& owed) : owed(owed) {}

    // One reply owed: the id as its line spelled it, the number of that line among those
    // written on the connection (counted from 1), and whether the line reached the editor
    // whole (only then may the editor have run it).
    struct COwedReply {
        std::string sent;
        uint64_t line = 0;
        bool forwarded = false;
        bool operator==(const COwedReply&) const = default;
    };
    struct CEntry {
        std::vector<COwedReply> sent;
    };
    std::unordered_map<std::string, CEntry> ids;
    bool closed = false;
    COwed& owed;

    void Insert(const std::string& id, std::string sent, uint64_t line)
    {
        if (closed)
            return;
        CEntry& entry = ids.try_emplace(id).first->second;
        entry.sent.push_back(COwedReply{std::move(sent), line, false});
        // Every reply owed counts, as the editor counts every request it owes a reply (a
        // request that reuses an id in flight too): while the relay owes fewer than the editor
        // takes up, the editor never stops reading a request the relay writes.
        ++owed.requests;
    }
    // The editor's reply `line` under `id` settles the owed reply of its own spelling (the
    // first owed when none matches).
    void Remove(const std::string& id, const std::string& line)
    {
        const auto found = closed ? ids.end() : ids.find(id);
        if (found == ids.end())
            return;
        std::vector<COwedReply>& sent = found->second.sent;
        auto settled = sent.begin();
        const auto differs = [](const COwedReply& a, const COwedReply& b) { return a.sent != b.sent; };
        if (std::adjacent_find(sent.begin(), sent.end(), differs) != sent.end()) {
            const std::string spelled = IdAsSent(line, id);
            const auto same =
                std::find_if(sent.begin(), sent.end(), [&](const COwedReply& one) { return one.sent == spelled; });
            if (same != sent.end())
                settled = same;
        }
        Erase(found, settled);
    }
    // Line `line` owed a reply under `id` reached the editor whole.
    void MarkForwarded(const std::string& id, uint64_t line)
    {
        const auto found = closed ? ids.end() : ids.find(id);
        if (found == ids.end())
            return;
        for (COwedReply& one : found->second.sent)
            if (one.line == line)
                one.forwarded = true;
    }
    void Erase(std::unordered_map<std::string, CEntry>::iterator found, std::vector<COwedReply>::iterator one)
    {
        std::vector<COwedReply>& sent = found->second.sent;
        sent.erase(one);
        --owed.requests;
        owed.Settled();
        if (sent.empty())
            ids.erase(found);
    }
    // Every reply still owed, by the id's text as its line sent it: an id owed two replies (a
    // line refused under the id of a request in flight) comes twice, so the relay's own
    // answers stand for each of the editor's.
    std::vector<COwedReply> TakeAll()
    {
        closed = true;
        std::vector<COwedReply> sent;
        for (auto& [id, entry] : ids)
            for (COwedReply& one : entry.sent)
                sent.push_back(std::move(one));
        ids.clear();
        owed.requests -= sent.size();
        owed.Settled();
        return sent;
    }
};

struct CConnection {
    CConnection(EditorStream stream, uint64_t serial, COwed& owed)
        : socket(std::move(stream)), pending(owed), serial(serial)
    {
        // A write tries the socket at once and waits only for what it does not take.
        asio::error_code ignored;
        socket.non_blocking(true, ignored);
    }

    EditorStream socket;
    CPendingTable pending;
    // Replies run to hundreds of kilobytes (a page of matches): larger reads than the
    // client's lines need.
    LineReader reader{MAX_LINE_BYTES, EditorReadBytes};
    asio::cancellation_signal stop; // ends the socket reader wherever it waits
    uint64_t serial;
    bool dropped = false;
    bool heard = false; // a line came from the editor
    uint64_t linesWritten = 0; // the client's lines begun on this connection, in order
    // From the editor's closing line: how many of them it had taken up when it stopped reading.
    std::optional<uint64_t> linesRead;
};

struct CRelayState {
    CRelayState(const asio::any_io_executor& executor, int inFd, int outFd, mcp_socket::CSpinWindow* spin,
                CEditorWait editorWait)
        : input(executor, inFd), output(executor, outFd), queue(executor, OutputQueueLines), inbox(executor, 0),
          owed(executor), replyWait(executor), spin(spin), editorWait(std::move(editorWait))
    {
        inputLines.UseBuffers(&buffers);
    }

    CStandardStream input;
    CStandardStream output;
    CLineBuffers buffers; // only the io_context's thread uses them
    LineReader inputLines;
    CBlockingLane checkLane;
    COutputQueue queue;
    CInbox inbox;
    COwed owed;
    std::optional<std::string> outputFailure;
    bool inputEnded = false;        // the relay now only waits for the replies it owes
    asio::steady_timer replyWait;   // the limit of that wait, on the clock of editorWait
    bool replyWaiting = false;      // that wait is under way
    mcp_socket::CSpinWindow* spin;  // the event loop's window (none: the loop never spins)
    CEditorWait editorWait;         // the bound of a write the editor takes no byte of

    std::chrono::steady_clock::time_point Now() const
    {
        return editorWait.now ? editorWait.now() : std::chrono::steady_clock::now();
    }
    // How long a timer of that wait sleeps before the clock is read again, `left` being due.
    std::chrono::steady_clock::duration Recheck(std::chrono::steady_clock::duration left) const
    {
        return editorWait.recheck.count() > 0 ? std::min<std::chrono::steady_clock::duration>(left, editorWait.recheck)
                                              : left;
    }

    // A message moved: an answer or the next request is expected soon.
    void Spin(std::chrono::nanoseconds bound)
    {
        if (spin)
            spin->Open(bound);
    }

    // Every line for standard output is counted until it is written.
    asio::awaitable<asio::error_code> Send(std::string line)
    {
        ++owed.lines;
        auto [ec] = co_await queue.async_send(asio::error_code(), std::move(line), Awaitable);
        if (ec) {
            --owed.lines;
            owed.Settled();
        }
        co_return ec;
    }
};

std::string ErrorText(int err)
{
    return peer_trust::system_error_text(err);
}

asio::awaitable<void> Queue(CRelayState& state, std::string line)
{
    co_await state.Send(std::move(line));
}

asio::awaitable<void> StdoutWriter(std::shared_ptr<CRelayState> state)
{
    for (;;) {
        auto got = co_await state->queue.async_receive(Awaitable);
        auto& [ec, line] = got;
        if (ec || line.empty())
            break;
        std::optional<std::string> failure = co_await state->output.WriteAll(line);
        if (failure) {
            state->outputFailure = std::move(failure);
            break;
        }
        state->Spin(SpinAfterAnswer);
        --state->owed.lines;
        state->owed.Settled();
        state->buffers.Give(std::move(line));
    }
    // Lines still queued are dropped; later senders find the queue closed.
    state->queue.close();
    CRelayEvent ended{CRelayEvent::Kind::WriterEnded, {}, 0};
    co_await state->inbox.async_send(asio::error_code(), std::move(ended), Awaitable);
}

asio::awaitable<LineEvent> NextInputLine(CRelayState& state)
{
    for (;;) {
        if (std::optional<LineEvent> event = state.inputLines.Take())
            co_return std::move(*event);
        const long got = co_await state.input.ReadSome(state.inputLines.Space());
        if (got < 0)
            co_return LineEvent{LineEvent::Kind::Error, {}, static_cast<int>(-got)};
        state.inputLines.Filled(static_cast<size_t>(got));
    }
}

asio::awaitable<void> InputPump(std::shared_ptr<CRelayState> state)
{
    for (;;) {
        // Back-pressure: a client that does not read its answers is not read either.
        while (state->owed.Full()) {
            std::error_code ignored;
            co_await state->owed.room.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
        }
        if (state->owed.over)
            co_return;
        LineEvent event = co_await NextInputLine(*state);
        const bool last = event.kind == LineEvent::Kind::End || event.kind == LineEvent::Kind::Error;
        CRelayEvent input{CRelayEvent::Kind::Input, std::move(event), 0};
        ++state->owed.inHand;
        auto got = co_await state->inbox.async_send(asio::error_code(), std::move(input), Awaitable);
        auto& [ec] = got;
        if (ec || last)
            co_return;
    }
}

asio::awaitable<LineEvent> NextSocketLine(CConnection& connection)
{
    for (;;) {
        if (std::optional<LineEvent> event = connection.reader.Take())
            co_return std::move(*event);
        const std::span<char> space = connection.reader.Space();
        auto got = co_await connection.socket.async_read_some(asio::buffer(space.data(), space.size()),
                                                                      Awaitable);
        auto& [ec, count] = got;
        if (ec == asio::error::eof)
            connection.reader.Filled(0);
        else if (ec)
            co_return LineEvent{LineEvent::Kind::Error, {}, ec.value()};
        else
            connection.reader.Filled(count);
    }
}

// Forwards the editor's lines; ends when the connection is lost or dropped.
asio::awaitable<void> SocketReader(std::shared_ptr<CRelayState> state, std::shared_ptr<CConnection> connection)
{
    try {
        for (;;) {
            LineEvent event = co_await NextSocketLine(*connection);
            if (connection->dropped)
                co_return;
            if (event.kind == LineEvent::Kind::TooLong) {
                log_line(EditorLineTooLong);
                break;
            }
            if (event.kind == LineEvent::Kind::Error) {
                // After its closing line the editor's close comes as a reset when lines of the
                // client's were still unread there: the end it announced, no failure.
                if (!connection->linesRead)
                    log_line("error: reading from Orvane failed: " + ErrorText(event.error));
                break;
            }
            if (event.kind == LineEvent::Kind::End || event.bytes.back() != '\n')
                break;
            connection->heard = true;
            // The editor's last word before it closes: kept, never given to the client.
            if (std::optional<uint64_t> read = parse_closing_line(event.bytes)) {
                connection->linesRead = read;
                continue;
            }
            const LineInfo info = classify_line(event.bytes);
            // A closed table means the connection was declared lost and its
            // requests answered; nothing more may reach the client from it.
            if (connection->pending.closed)
                break;
            if (info.kind == MessageKind::Response)
                connection->pending.Remove(*info.id, event.bytes);
            if (co_await state->Send(std::move(event.bytes)))
                break;
            // Awaited at the end of input.
            if (state->inputEnded && connection->pending.ids.empty()) {
                CRelayEvent answered{CRelayEvent::Kind::Answered, {}, connection->serial};
                co_await state->inbox.async_send(asio::error_code(), std::move(answered), Awaitable);
            }
        }
        if (!connection->dropped) {
            CRelayEvent ended{CRelayEvent::Kind::ConnectionEnded, {}, connection->serial};
            co_await state->inbox.async_send(asio::error_code(), std::move(ended), Awaitable);
        }
    } catch (const std::exception&) {
        // Cancelled because the connection was dropped.
    }
}

// The id of a request as the client wrote it: a number in a form the canonical key may change
// (a fraction, an exponent, more digits than 64 bits hold) keeps its every digit, and a string
// its escapes (looked for only when the line has a backslash).
std::string IdAsSent(const std::string& line, const std::string& canonical)
{
    const char first = canonical.empty() ? '"' : canonical.front();
    const bool bNumber = first == '-' || (first >= '0' && first <= '9');
    if ((bNumber && canonical.find_first_of(".eE") != std::string::npos) ||
        (first == '"' && line.find('\\') != std::string::npos))
        if (std::optional<std::string> sent = id_as_sent(line))
            return std::move(*sent);
    return canonical;
}

std::string LostCountLine(size_t count)
{
    return "error: the connection to Orvane was lost; " + std::to_string(count) + " pending request" +
           (count == 1 ? "" : "s") + " answered with an error.";
}

// "30 seconds", "1 second", "250 milliseconds".
std::string DurationText(std::chrono::milliseconds wait)
{
    const bool seconds = wait.count() % 1000 == 0;
    const long long n = seconds ? wait.count() / 1000 : wait.count();
    return std::to_string(n) + (seconds ? " second" : " millisecond") + (n == 1 ? "" : "s");
}

// A write to the editor that waits for room in the socket: when a byte of it last moved, and
// the signal that gives it up once none has moved for the bound.
struct CWriteWatch {
    explicit CWriteWatch(const asio::any_io_executor& executor) : timer(executor) {}
    asio::steady_timer timer;
    asio::cancellation_signal stop;
    std::chrono::steady_clock::time_point lastMove;
    bool finished = false;
    bool gaveUp = false;
};

asio::awaitable<void> WatchWrite(std::shared_ptr<CRelayState> state, std::shared_ptr<CWriteWatch> watch)
{
    for (;;) {
        if (watch->finished)
            co_return;
        const auto left = watch->lastMove + state->editorWait.bound - state->Now();
        if (left <= std::chrono::steady_clock::duration::zero()) {
            watch->gaveUp = true;
            watch->stop.emit(asio::cancellation_type::terminal);
            co_return;
        }
        watch->timer.expires_after(state->Recheck(left));
        co_await watch->timer.async_wait(Awaitable);
    }
}

// What a write to the editor came to: the bytes it took, the error that ended it, and whether
// it was given up because no byte moved for the bound.
struct CWriteOutcome {
    asio::error_code ec;
    size_t written = 0;
    bool stalled = false;
};

// Sends ReplyWaitOver to the main loop once `wait` has passed on the relay's clock, unless the
// wait for the owed replies ended before (replyWaiting cleared).
asio::awaitable<void> ReplyWaitTimer(std::shared_ptr<CRelayState> state, std::chrono::milliseconds wait)
{
    const auto deadline = state->Now() + wait;
    for (;;) {
        if (!state->replyWaiting)
            co_return;
        const auto left = deadline - state->Now();
        if (left <= std::chrono::steady_clock::duration::zero())
            break;
        state->replyWait.expires_after(state->Recheck(left));
        co_await state->replyWait.async_wait(Awaitable);
    }
    CRelayEvent over{CRelayEvent::Kind::ReplyWaitOver, {}, 0};
    co_await state->inbox.async_send(asio::error_code(), std::move(over), Awaitable);
}

class CRelay {
public:
    CRelay(std::shared_ptr<CRelayState> state, std::string expectedName, std::chrono::milliseconds replyWait)
        : m_state(std::move(state)), m_expectedName(std::move(expectedName)), m_replyWait(replyWait)
    {
    }

    asio::awaitable<std::optional<std::string>> Run()
    {
        const auto executor = co_await asio::this_coro::executor;
        asio::co_spawn(executor, StdoutWriter(m_state), asio::detached);
        asio::co_spawn(executor, InputPump(m_state), asio::detached);
        std::optional<std::string> result = co_await Loop();
        Drop();
        m_state->owed.over = true;
        m_state->owed.Settled();
        // Wakes every task still waiting to hand the loop an event.
        m_state->inbox.close();
        co_return result;
    }

private:
    asio::awaitable<std::optional<std::string>> Loop()
    {
        for (;;) {
            auto got = co_await m_state->inbox.async_receive(Awaitable);
            auto& [ec, event] = got;
            if (ec)
                co_return std::string("the relay's event queue failed");
            switch (event.kind) {
            case CRelayEvent::Kind::WriterEnded:
                co_return std::exchange(m_state->outputFailure, std::nullopt);
            case CRelayEvent::Kind::ConnectionEnded:
                if (m_connection && m_connection->serial == event.connection)
                    co_await AnswerPendingOnLoss();
                break;
            case CRelayEvent::Kind::Answered:
            case CRelayEvent::Kind::ReplyWaitOver:
                break;
            case CRelayEvent::Kind::Input:
                m_lineCounted = false;
                switch (event.line.kind) {
                case LineEvent::Kind::Error:
                    co_return ErrorText(event.line.error);
                case LineEvent::Kind::End:
                    co_return co_await FinishOutput();
                case LineEvent::Kind::TooLong:
                    co_await OnClientLineTooLong(event.line.bytes);
                    break;
                case LineEvent::Kind::Line:
                    co_await ClientLine(std::move(event.line.bytes));
                    break;
                }
                m_state->owed.Taken(m_lineCounted);
                break;
            }
        }
    }

    // End of input: wait for the editor's replies to what was forwarded, then stop the
    // editor's side and let the writer empty the queue.
    asio::awaitable<std::optional<std::string>> FinishOutput()
    {
        if (!co_await AwaitOwedReplies())
            co_return std::exchange(m_state->outputFailure, std::nullopt);
        Drop();
        std::string endMark;
        co_await Queue(*m_state, std::move(endMark));
        for (;;) {
            auto got = co_await m_state->inbox.async_receive(Awaitable);
            auto& [ec, event] = got;
            if (ec || event.kind == CRelayEvent::Kind::WriterEnded)
                break;
        }
        co_return std::exchange(m_state->outputFailure, std::nullopt);
    }

    // Waits until every request forwarded on the connection is answered, the connection is
    // lost (its requests then answered as lost) or m_replyWait has passed (each request still
    // owed then answered with an error). False when standard output failed meanwhile.
    asio::awaitable<bool> AwaitOwedReplies()
    {
        m_state->inputEnded = true;
        if (!m_connection || m_connection->pending.ids.empty())
            co_return true;
        m_state->replyWaiting = true;
        asio::co_spawn(co_await asio::this_coro::executor, ReplyWaitTimer(m_state, m_replyWait), asio::detached);
        bool bOutputLives = true;
        for (bool bWaiting = true; bWaiting;) {
            auto got = co_await m_state->inbox.async_receive(Awaitable);
            auto& [ec, event] = got;
            if (ec)
                break;
            switch (event.kind) {
            case CRelayEvent::Kind::WriterEnded:
                bOutputLives = false;
                bWaiting = false;
                break;
            case CRelayEvent::Kind::ConnectionEnded:
                if (m_connection && m_connection->serial == event.connection) {
                    co_await AnswerPendingOnLoss();
                    bWaiting = false;
                }
                break;
            case CRelayEvent::Kind::Answered:
                if (m_connection && m_connection->serial == event.connection)
                    bWaiting = !m_connection->pending.ids.empty();
                break;
            case CRelayEvent::Kind::ReplyWaitOver:
                co_await AnswerPendingUnanswered();
                bWaiting = false;
                break;
            case CRelayEvent::Kind::Input:
                break;
            }
        }
        m_state->replyWaiting = false;
        m_state->replyWait.cancel();
        co_return bOutputLives;
    }

    // The wait after the end of input ran out: every request still owed gets its error.
    asio::awaitable<void> AnswerPendingUnanswered()
    {
        if (!m_connection)
            co_return;
        const std::vector<CPendingTable::COwedReply> ids = m_connection->pending.TakeAll();
        const std::string message =
            "error: Orvane did not answer this request within " + DurationText(m_replyWait) + " after the input ended.";
        for (const CPendingTable::COwedReply& owed : ids) {
            std::string reply = error_reply(owed.sent, message);
            co_await Queue(*m_state, std::move(reply));
        }
        if (!ids.empty())
            log_line("error: the input ended; " + std::to_string(ids.size()) + " request" +
                     (ids.size() == 1 ? "" : "s") + " that Orvane did not answer within " + DurationText(m_replyWait) +
                     " answered with an error.");
    }

    asio::awaitable<void> OnClientLineTooLong(const std::string& prefix)
    {
        log_line(ClientLineTooLong);
        if (std::optional<std::string> id = scan_prefix_for_request(prefix)) {
            std::string reply = error_reply(*id, RequestTooLong);
            co_await Queue(*m_state, std::move(reply));
        }
    }

    asio::awaitable<void> ClientLine(std::string line)
    {
        // A last line without its line feed at the end of input is a message all the same, as
        // the editor takes it (a line cut short is no whole JSON text and is refused as any
        // malformed line): it goes on with the line feed it lacked.
        if (line.back() != '\n')
            line.push_back('\n');
        const LineInfo info = classify_line(line);
        if (!m_connection) {
            // Notifications and responses mean nothing to an editor not yet reached; every
            // other line (a request, a malformed line, a batch) is owed an answer: the
            // editor's, or the relay's own when the editor cannot be reached.
            if (info.kind == MessageKind::Notification || info.kind == MessageKind::Response)
                co_return;
            // The id the editor would answer under: the request's, the one a line nested too
            // deep is refused under, else null. Named first: g++ 12 frees a temporary of a
            // conditional inside co_await twice.
            const std::optional<std::string>& answered = info.id ? info.id : info.refusedId;
            const std::string id = answered ? IdAsSent(line, *answered) : std::string("null");
            if (!co_await Connect(id))
                co_return;
        }
        // The id the editor owes a reply under for this line, if any.
        const std::optional<std::string>& owedId = info.kind == MessageKind::Request ? info.id : info.refusedId;
        std::shared_ptr<CConnection> connection = m_connection;
        const uint64_t number = ++connection->linesWritten;
        if (owedId)
            connection->pending.Insert(*owedId, IdAsSent(line, *owedId), number);
        m_state->owed.Taken(m_lineCounted);
        const CWriteOutcome wrote = co_await WriteToEditor(*connection, line);
        const bool whole = SentWhole(line, wrote.written);
        if (owedId && whole)
            connection->pending.MarkForwarded(*owedId, number);
        m_state->buffers.Give(std::move(line));
        if (!wrote.ec && info.kind == MessageKind::Request)
            m_state->Spin(SpinAfterRequest);
        if (!wrote.ec)
            co_return;
        // A failed write, or one the editor took no byte of for the bound, ends the connection:
        // everything still owed is answered at once, and the next request connects anew.
        if (wrote.stalled)
            log_line("error: writing to Orvane failed: Orvane took no byte of a line for " +
                     DurationText(m_state->editorWait.bound));
        else
            log_line("error: writing to Orvane failed: " + ErrorText(wrote.ec.value()));
        co_await AnswerPendingOnWriteFailure(wrote.stalled);
    }

    // Writes `line` to the editor: at once as far as the socket takes it, then waiting for room
    // for as long as bytes keep moving; given up once none has moved for the bound.
    asio::awaitable<CWriteOutcome> WriteToEditor(CConnection& connection, const std::string& line)
    {
        CWriteOutcome outcome;
        outcome.written = connection.socket.write_some(asio::buffer(line), outcome.ec);
        if (outcome.ec == asio::error::would_block || outcome.ec == asio::error::try_again) {
            outcome.ec = {};
            outcome.written = 0;
        }
        if (outcome.ec || outcome.written == line.size())
            co_return outcome;
        auto watch = std::make_shared<CWriteWatch>(connection.socket.get_executor());
        watch->lastMove = m_state->Now();
        asio::co_spawn(connection.socket.get_executor(), WatchWrite(m_state, watch), asio::detached);
        while (outcome.written < line.size()) {
            // The watch may have given up in the turn a write moved bytes: the stall is decided
            // on the time of the last move, which the write updates, not on the flag alone.
            if (watch->gaveUp) {
                if (m_state->Now() - watch->lastMove >= m_state->editorWait.bound) {
                    outcome.ec = asio::error::operation_aborted;
                    outcome.stalled = true;
                    break;
                }
                watch->gaveUp = false;
                asio::co_spawn(connection.socket.get_executor(), WatchWrite(m_state, watch), asio::detached);
            }
            auto [ec, n] = co_await connection.socket.async_write_some(
                asio::buffer(line.data() + outcome.written, line.size() - outcome.written),
                asio::bind_cancellation_slot(watch->stop.slot(), Awaitable));
            outcome.written += n;
            if (n > 0)
                watch->lastMove = m_state->Now();
            if (ec) {
                outcome.ec = ec;
                outcome.stalled = watch->gaveUp && ec == asio::error::operation_aborted;
                break;
            }
        }
        watch->finished = true;
        watch->timer.cancel();
        co_return outcome;
    }

    // A write to the editor failed, or took no byte for the bound: each request still owed is
    // answered at once by what the relay knows of it (not written whole, or after the lines the
    // editor said it had read: not run; else it may have run), and the connection is dropped.
    asio::awaitable<void> AnswerPendingOnWriteFailure(bool stalled)
    {
        std::shared_ptr<CConnection> connection = std::exchange(m_connection, nullptr);
        if (!connection)
            co_return;
        const std::vector<CPendingTable::COwedReply> ids = connection->pending.TakeAll();
        const std::string lead = stalled ? "error: Orvane stopped reading: it took no byte for " +
                                               DurationText(m_state->editorWait.bound) + std::string(StallLeadEnd)
                                         : std::string(WriteFailedLead);
        for (const CPendingTable::COwedReply& owed : ids) {
            const std::string_view known = !owed.forwarded ? NotSentWholeSoNotRun
                                           : connection->linesRead && owed.line > *connection->linesRead
                                               ? StoppedBeforeSoNotRun
                                               : MayHaveRun;
            std::string reply = error_reply(owed.sent, lead + std::string(known));
            co_await Queue(*m_state, std::move(reply));
        }
        if (!ids.empty())
            log_line(LostCountLine(ids.size()));
        DropConnection(*connection);
    }

    // Whether the editor may hold the JSON text of `line` whole after `written` of its bytes: a
    // line cut before its last byte that is no white space is no whole JSON text (a request
    // is an object, which only its last brace ends), even taken as a last line at the
    // connection's end.
    static bool SentWhole(const std::string& line, size_t written)
    {
        const size_t last = line.find_last_not_of(" \t\r\n");
        return last == std::string::npos || written > last;
    }

    asio::awaitable<bool> Connect(const std::string& requestId)
    {
        ConnectResult result = co_await connect_to_editor(m_expectedName, m_state->checkLane);
        if (ConnectFailure* failure = std::get_if<ConnectFailure>(&result)) {
            const std::string text = failure->text();
            std::string reply = error_reply(requestId, text);
            co_await Queue(*m_state, std::move(reply));
            log_line(text);
            co_return false;
        }
        m_connection =
            std::make_shared<CConnection>(std::move(std::get<EditorStream>(result)), ++m_serial, m_state->owed);
        m_connection->reader.UseBuffers(&m_state->buffers);
        const auto executor = co_await asio::this_coro::executor;
        asio::co_spawn(executor, SocketReader(m_state, m_connection),
                       asio::bind_cancellation_slot(m_connection->stop.slot(), asio::detached));
        co_return true;
    }

    asio::awaitable<void> AnswerPendingOnLoss()
    {
        std::shared_ptr<CConnection> connection = std::exchange(m_connection, nullptr);
        if (!connection)
            co_return;
        const std::vector<CPendingTable::COwedReply> ids = connection->pending.TakeAll();
        // Closed before a word from the editor, by a relay not beside any editor: most likely
        // the editor's peer check refused this copy.
        std::string unknown = std::string(ConnectionLost) + std::string(MayHaveRun);
        if (!connection->heard && !BesideEditor())
            unknown += NotBesideEditor;
        const std::string notRead = std::string(ConnectionLost) + std::string(NotReadSoNotRun);
        const std::string read = std::string(ConnectionLost) + std::string(ReadSoMayHaveRun);
        for (const CPendingTable::COwedReply& owed : ids) {
            const std::string& lost = !owed.forwarded             ? notRead
                                      : !connection->linesRead    ? unknown
                                      : owed.line > *connection->linesRead ? notRead
                                                                           : read;
            std::string reply = error_reply(owed.sent, lost);
            co_await Queue(*m_state, std::move(reply));
        }
        if (!ids.empty())
            log_line(LostCountLine(ids.size()));
        DropConnection(*connection);
    }

    bool BesideEditor() const
    {
        const std::string beside = peer_trust::program_beside_self(m_expectedName);
        return !beside.empty() && ::access(beside.c_str(), F_OK) == 0;
    }

    void Drop()
    {
        if (m_connection)
            DropConnection(*std::exchange(m_connection, nullptr));
    }

    static void DropConnection(CConnection& connection)
    {
        connection.dropped = true;
        connection.stop.emit(asio::cancellation_type::terminal);
        asio::error_code ignored;
        connection.socket.close(ignored);
    }

    std::shared_ptr<CRelayState> m_state;
    std::string m_expectedName;
    std::shared_ptr<CConnection> m_connection;
    uint64_t m_serial = 0;
    std::chrono::milliseconds m_replyWait;
    bool m_lineCounted = false; // the input line the loop handles is counted as owed or not
};

} // namespace

asio::awaitable<std::optional<std::string>> run_relay(std::string expectedName, int inFd, int outFd,
                                                      std::chrono::milliseconds replyWait,
                                                      mcp_socket::CSpinWindow* spin, CEditorWait editorWait)
{
    const auto executor = co_await asio::this_coro::executor;
    GrowOutputPipe(outFd);
    CRelay relay(std::make_shared<CRelayState>(executor, inFd, outFd, spin, std::move(editorWait)),
                 std::move(expectedName), replyWait);
    co_return co_await relay.Run();
}

} // namespace relay
