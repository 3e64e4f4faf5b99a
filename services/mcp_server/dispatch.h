#pragma once
// The pending tool calls: the table through which each posted call waits for the
// application's answer, the post and cancel callbacks that reach the application, the
// one-shot reply channel, and the deadlines of a call.
//
// - The post callback runs under the table's lock and only queues; a callback that calls back
//   into the table stops the process with a line that says so.
// - `mcp_submit_result` never waits: it takes the entry under the lock and hands the answer to
//   the waiting call's strand.
// - A call waits first for its answer, deadline and cancellation (in that priority), then for
//   the answer alone until the deadline plus `grace`; a macro has no server deadline. The calls
//   of one session run on its strand and keep their deadlines behind one timer
//   (`DeadlineQueue`).
// - Tests play the application with `tests/support/mcp_host` (post callback, a main-thread
//   queue, a tool runner over documents in memory, scripted answers).

#include "services/ffi/mcp_records.h"
#include "services/mcp_server/ids.h"
#include "services/mcp_server/reply_budget.h"
#include "services/mcp_socket/spin_window.h"

#include <nlohmann/json_fwd.hpp>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/steady_timer.hpp>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <unordered_map>

namespace api::mcp_server::dispatch {

using ids::ToolCallId;
using Clock = std::chrono::steady_clock;

/// Post callback: takes the request held by the pending entry; true when the application
/// has queued the call. Called with the table's lock held: it must only queue.
using PostCallback = bool (*)(const McpRequest* request);
/// Cancel callback: the id text's bytes (not zero-terminated) and length. No lock held.
using CancelCallback = void (*)(const uint8_t* id, size_t length);

/// Sets the process-wide post callback once: 0 is ignored, the first other address stays.
void set_post_callback(uint64_t address) noexcept;
/// The same for the cancel callback.
void set_cancel_callback(uint64_t address) noexcept;
PostCallback post_callback() noexcept;
CancelCallback cancel_callback() noexcept;

/// Posts a request to the application.
class IDispatcher {
public:
    virtual ~IDispatcher() = default;
    virtual bool post(const McpRequest* request) = 0;
};

/// The process-wide dispatcher: calls the post callback, false when none is registered.
/// target_frame is kept for the application; posting does not read it.
class FrameDispatch final : public IDispatcher {
public:
    bool post(const McpRequest* request) override;
    std::atomic<uintptr_t> target_frame{0};
};

/// Made on first use, never destroyed.
FrameDispatch& FRAME_DISPATCH();

class CallWaiter;

/// The deadlines of many calls that wait on one strand, behind one timer: the timer is
/// set again only when a new deadline comes before the one it waits for, so a call that
/// is answered in time costs no timer operation. Used only on that strand.
class DeadlineQueue : public std::enable_shared_from_this<DeadlineQueue> {
public:
    explicit DeadlineQueue(asio::any_io_executor strand);
    DeadlineQueue(const DeadlineQueue&) = delete;
    DeadlineQueue& operator=(const DeadlineQueue&) = delete;

    struct Entry {
        std::weak_ptr<CallWaiter> waiter;
        uint64_t park = 0;
    };
    using Key = std::multimap<Clock::time_point, Entry>::iterator;

    Key Add(Clock::time_point deadline, std::weak_ptr<CallWaiter> waiter, uint64_t park);
    void Remove(Key key);
    /// Stops the timer; entries still present never fire.
    void Close();
    size_t size() const noexcept { return m_entries.size(); }

private:
    void Arm(Clock::time_point at);
    void Fired();

    asio::steady_timer m_timer;
    std::multimap<Clock::time_point, Entry> m_entries;
    bool m_armed = false;
    bool m_closed = false;
    Clock::time_point m_armedAt;
};

/// The receiving side of one call's reply channel, with the call's other two wake-ups: the
/// client's cancellation and the deadline. An event resumes a parked wait with one post to
/// the waiter's executor, so the thread that delivers never waits and the answer costs one
/// hand-over.
class CallWaiter : public std::enable_shared_from_this<CallWaiter> {
public:
    enum class Wake : uint8_t {
        Answer,    ///< an answer is in; take it with TakeAnswer
        Closed,    ///< the sending end went away without an answer
        Deadline,  ///< the deadline passed first
        Cancelled, ///< the client cancelled first
    };

    /// `executor` must serialise its handlers (a strand, or a one-thread context); every
    /// Wait runs on it. With `deadlines` (a queue on the same strand) the deadline is kept
    /// there instead of on a timer of the waiter's own.
    explicit CallWaiter(asio::any_io_executor executor, std::shared_ptr<DeadlineQueue> deadlines = nullptr);

    /// Waits for the first event. Priority when several are ready: answer (or close), then
    /// the deadline, then the cancellation (watched only when `watchCancel`). The channel is
    /// looked at again after any other wake-up. Clock::time_point::max() means no deadline.
    asio::awaitable<Wake> Wait(Clock::time_point deadline, bool watchCancel);
    McpResultCpp TakeAnswer();

    /// Raises the cancellation (from any thread).
    void Cancel();
    bool Cancelled() const;

    /// A counter raised each time a parked wait is resumed, after the resumption is posted to
    /// the waiter's executor: a task spinning on that strand sees it and lets the wait run.
    void SetWakeSignal(std::shared_ptr<std::atomic<uint32_t>> signal) { m_wakeSignal = std::move(signal); }

private:
    friend class ReplySender;
    friend class DeadlineQueue;
    void Deliver(McpResultCpp&& result);
    void Close();
    /// Resumes the parked wait, if any.
    void Notify();
    /// The timer of the park with this number ran out.
    void Expired(uint64_t park);
    bool ReadyLocked(bool watchCancel) const { return m_answer || m_closed || (watchCancel && m_cancelled); }
    template <class TToken>
    auto Park(Clock::time_point deadline, bool watchCancel, TToken&& token);

    mutable std::mutex m_mutex;
    std::optional<McpResultCpp> m_answer;
    bool m_closed = false;
    bool m_cancelled = false;
    std::function<void()> m_resume; ///< set while a wait is parked
    uint64_t m_park = 0;
    asio::steady_timer m_timer;
    std::shared_ptr<DeadlineQueue> m_deadlines;
    std::optional<DeadlineQueue::Key> m_deadlineKey;
    std::shared_ptr<std::atomic<uint32_t>> m_wakeSignal; ///< set before the first wait
};

/// The sending end of a reply channel. Dropping it without sending closes the channel.
class ReplySender {
public:
    ReplySender() = default;
    explicit ReplySender(std::shared_ptr<CallWaiter> waiter) : m_waiter(std::move(waiter)) {}
    ReplySender(ReplySender&&) noexcept = default;
    ReplySender& operator=(ReplySender&& other) noexcept;
    ReplySender(const ReplySender&) = delete;
    ReplySender& operator=(const ReplySender&) = delete;
    ~ReplySender();

    bool empty() const noexcept { return !m_waiter; }
    /// Hands the result over; the sender is empty afterwards.
    void send(McpResultCpp&& result);
    /// Drops the sending end (closes the channel).
    void reset();

private:
    std::shared_ptr<CallWaiter> m_waiter;
};

/// One pending call.
struct CallEntry {
    ReplySender reply;                     ///< empty once closed
    /// Fixed address while the entry exists; the application may hold it longer (hold_request).
    std::shared_ptr<McpRequest> request;
    bool stop_requested = false;
};

/// How long a session polls its socket instead of sleeping once it has posted a call to the
/// application: the main thread's answer is expected soon (a page of a Find walk computed
/// ahead is answered within a few hundred microseconds), and a server thread that sleeps on
/// an idle machine wakes slowly.
inline constexpr std::chrono::microseconds SessionSpinAfterPost{250};
/// How long a session polls its socket instead of sleeping once it has written a reply: in a
/// walk the client's next request follows as soon as it has read and parsed the answer (about
/// 100 microseconds for a page of 1,000 matches, after the client and the relay woke).
inline constexpr std::chrono::microseconds SessionSpinAfterReply{500};

/// The server's pending-call table and its settings; shared by every session.
class McpState {
public:
    McpState();
    explicit McpState(IDispatcher& dispatcher);
    McpState(const McpState&) = delete;
    McpState& operator=(const McpState&) = delete;

    IDispatcher* dispatcher;
    /// The server-side wait of the "Delay" tool.
    std::chrono::nanoseconds delay_timeout = std::chrono::seconds(120);
    /// How long an answer is still awaited after the time is up or the call was cancelled.
    std::chrono::nanoseconds grace = std::chrono::seconds(30);
    /// The bound on reply bytes queued for all the server's clients together.
    std::shared_ptr<budget::ReplyBudget> reply_budget = std::make_shared<budget::ReplyBudget>();
    /// The sessions' spins (0: none) and their clock (empty: the steady clock); tests change
    /// them before a session starts.
    std::chrono::nanoseconds spin_after_post = SessionSpinAfterPost;
    std::chrono::nanoseconds spin_after_reply = SessionSpinAfterReply;
    mcp_socket::CSpinWindow::NowFn spin_clock;

    /// Inserts the entry and posts its request under the lock; a refused post removes the
    /// entry again (dropping the request and the sender) and answers false.
    bool register_and_post(const ToolCallId& id, std::unique_ptr<McpRequest> request, ReplySender reply);
    /// Marks the entry; the first time only, calls the cancel callback (outside the lock).
    void request_stop_once(const ToolCallId& id);
    /// Closes the entry's channel; the entry and its request stay until the answer comes.
    void abandon(const ToolCallId& id);
    /// The entry's stop mark, false without an entry.
    bool is_cancelled(const ToolCallId& id);
    /// The entry's request, kept alive for the caller however the entry ends (the server's
    /// shutdown drops every entry); null without an entry.
    std::shared_ptr<const McpRequest> hold_request(const ToolCallId& id);
    /// Removes the entry and hands the result to its waiting call, if any; an unknown id
    /// drops the result. Never waits for the call.
    void submit(const ToolCallId& id, McpResultCpp&& result);
    /// Drops every entry (server shutdown); waiting calls see their channels closed.
    void drop_all();

    size_t pending_count();
    bool contains(const ToolCallId& id);

private:
    class Lock;
    std::mutex m_mutex;
    std::atomic<std::thread::id> m_owner{};
    std::unordered_map<ToolCallId, CallEntry, ids::ToolCallIdHash> m_calls;
};

/// Abandons its call when dropped.
class PendingGuard {
public:
    PendingGuard(std::shared_ptr<McpState> state, const ToolCallId& id) : m_state(std::move(state)), m_id(id) {}
    PendingGuard(const PendingGuard&) = delete;
    PendingGuard& operator=(const PendingGuard&) = delete;
    ~PendingGuard();

private:
    std::shared_ptr<McpState> m_state;
    ToolCallId m_id;
};

/// The effective timeout of a call: the state's delay_timeout for "Delay"; else the given
/// seconds, or 600 for "RunMacro" and 60 for the others when 0.
std::chrono::nanoseconds effective_timeout(const McpState& state, McpToolKind kind, uint32_t timeoutSeconds) noexcept;

struct Deadlines {
    Clock::time_point deadline;
    Clock::time_point hard; ///< deadline + grace, or deadline when that overflows
};
Deadlines deadlines_from(Clock::time_point now, std::chrono::nanoseconds timeout, std::chrono::nanoseconds grace) noexcept;

/// Wall-clock milliseconds since 1970 of `now` + `timeout`; 0 before the epoch, on overflow
/// of the seconds, or at 2^63 milliseconds and beyond.
int64_t deadline_unix_ms_at(int64_t nowSec, int64_t nowNsec, std::chrono::nanoseconds timeout) noexcept;
int64_t deadline_unix_ms(std::chrono::nanoseconds timeout) noexcept;

/// A received answer unchanged; a closed channel the "editorStopped" error of the kind.
McpResultCpp relay(std::optional<McpResultCpp>&& outcome, McpToolKind kind);

/// Whether the client's announced capabilities (absent: null) include tasks: a "tasks"
/// member holding an object.
bool client_supports_tasks(const nlohmann::json* capabilities) noexcept;
/// The version text compared with "2026-07-28" byte by byte over the shorter length.
bool protocol_at_least_2026_07_28(std::optional<std::string_view> version) noexcept;

} // namespace api::mcp_server::dispatch
