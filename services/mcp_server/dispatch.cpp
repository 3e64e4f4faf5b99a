/*
 * Tracks each tool call from its posting to the application until an answer, a closed channel or a
 * deadline ends the wait. McpState holds the pending calls by id: register_and_post stores a call
 * and posts its request, and submit takes the entry out and sends the result through its
 * ReplySender to the CallWaiter on which a coroutine is suspended. Deadlines come from a
 * DeadlineQueue that serves many waiters with one timer, or from the waiter's own timer when it
 * has no queue. Posting happens under the table's lock, whereas waiters are woken outside their
 * own lock.
 */
#include "services/mcp_server/dispatch.h"

#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <vector>

namespace api::mcp_server::dispatch {

namespace {

std::atomic<uint64_t> g_PostCallback{0};
std::atomic<uint64_t> g_CancelCallback{0};

// Exchanging only from 0 lets the first real address win, even between threads: after calls with
// 0, A and B the slot holds A.
void SetOnce(std::atomic<uint64_t>& slot, uint64_t address) noexcept
{
    if (address == 0)
        return;
    uint64_t expected = 0;
    slot.compare_exchange_strong(expected, address, std::memory_order_acq_rel);
}

} // namespace

void set_post_callback(uint64_t address) noexcept
{
    SetOnce(g_PostCallback, address);
}

void set_cancel_callback(uint64_t address) noexcept
{
    SetOnce(g_CancelCallback, address);
}

PostCallback post_callback() noexcept
{
    return reinterpret_cast<PostCallback>(static_cast<uintptr_t>(g_PostCallback.load(std::memory_order_acquire)));
}

CancelCallback cancel_callback() noexcept
{
    return reinterpret_cast<CancelCallback>(static_cast<uintptr_t>(g_CancelCallback.load(std::memory_order_acquire)));
}

// False when no callback is registered or the callback refuses; register_and_post then takes the
// call out again.
bool FrameDispatch::post(const McpRequest* request)
{
    const PostCallback callback = post_callback();
    return callback != nullptr && callback(request);
}

FrameDispatch& FRAME_DISPATCH()
{
    // Never deleted, so the reference stays valid for threads that still run while static objects
    // are destroyed.
    static FrameDispatch* dispatch = new FrameDispatch;
    return *dispatch;
}

// ---- DeadlineQueue

DeadlineQueue::DeadlineQueue(asio::any_io_executor strand) : m_timer(std::move(strand)) {}

// The timer is armed again only for an earlier deadline. If it is set to fire in 60 seconds, an
// entry due in 600 leaves it alone and one due in 10 moves it forward. The returned key must not
// be used once its entry is erased.
DeadlineQueue::Key DeadlineQueue::Add(Clock::time_point deadline, std::weak_ptr<CallWaiter> waiter, uint64_t park)
{
    const Key key = m_entries.emplace(deadline, Entry{std::move(waiter), park});
    if (!m_closed && (!m_armed || deadline < m_armedAt))
        Arm(deadline);
    return key;
}

void DeadlineQueue::Remove(Key key)
{
    // The timer stays as it is: when it fires early it finds nothing due and waits for the
    // next deadline.
    m_entries.erase(key);
}

// Entries can still be added and removed afterwards, but no timer is armed for them.
void DeadlineQueue::Close()
{
    m_closed = true;
    m_armed = false;
    m_timer.cancel();
}

void DeadlineQueue::Arm(Clock::time_point at)
{
    m_armed = true;
    m_armedAt = at;
    m_timer.expires_at(at);
    // The handler's shared pointer keeps the queue alive while the wait is pending. Moving the
    // expiry or closing cancels the wait, which then ends with an error and is ignored.
    m_timer.async_wait([self = shared_from_this()](const std::error_code& ec) {
        if (!ec)
            self->Fired();
    });
}

void DeadlineQueue::Fired()
{
    m_armed = false;
    if (m_closed)
        return;
    const Clock::time_point now = Clock::now();
    std::vector<Entry> due;
    // Due entries leave the map, and the timer is set for the next one, before any waiter is
    // woken.
    while (!m_entries.empty() && m_entries.begin()->first <= now) {
        due.push_back(std::move(m_entries.begin()->second));
        m_entries.erase(m_entries.begin());
    }
    if (!m_entries.empty())
        Arm(m_entries.begin()->first);
    for (Entry& entry : due) {
        if (std::shared_ptr<CallWaiter> waiter = entry.waiter.lock()) {
            // The entry is already erased, so the key must go before the waiter resumes, or Wait
            // would remove it a second time.
            waiter->m_deadlineKey.reset();
            waiter->Expired(entry.park);
        }
    }
}

// ---- CallWaiter

CallWaiter::CallWaiter(asio::any_io_executor executor, std::shared_ptr<DeadlineQueue> deadlines)
    : m_timer(std::move(executor)), m_deadlines(std::move(deadlines))
{
}

// Taking the function out under the lock means that just one event or timer gets it; the rest find
// it empty. It is called after the lock is released.
void CallWaiter::Notify()
{
    std::function<void()> resume;
    {
        std::lock_guard lock(m_mutex);
        resume = std::move(m_resume);
        // A moved-from std::function has an unspecified value, so it is emptied explicitly.
        m_resume = nullptr;
    }
    if (resume)
        resume();
}

void CallWaiter::Expired(uint64_t park)
{
    std::function<void()> resume;
    {
        std::lock_guard lock(m_mutex);
        // The number ties a deadline to one suspension. If an answer or cancel ended park 3 and
        // the coroutine now waits in park 4, a late expiry of 3 must not wake it.
        if (park != m_park)
            return;
        resume = std::move(m_resume);
        m_resume = nullptr;
    }
    if (resume)
        resume();
}

// The first answer wins, and one that comes after the close is dropped. It is stored before the
// wake so that Wait finds it on its next check.
void CallWaiter::Deliver(McpResultCpp&& result)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_answer || m_closed)
            return;
        m_answer.emplace(std::move(result));
    }
    Notify();
}

// Does nothing once an answer is stored, so a sender that goes away can't turn a delivered answer
// into a closed channel.
void CallWaiter::Close()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_answer || m_closed)
            return;
        m_closed = true;
    }
    Notify();
}

// The flag is never cleared here. A Wait that does not watch for it is woken once, finds nothing
// to return and suspends again.
void CallWaiter::Cancel()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_cancelled)
            return;
        m_cancelled = true;
    }
    Notify();
}

bool CallWaiter::Cancelled() const
{
    std::lock_guard lock(m_mutex);
    return m_cancelled;
}

// Call only after Wait has returned Answer, since the optional is dereferenced without a check.
// Marking the waiter closed makes later deliveries drop.
McpResultCpp CallWaiter::TakeAnswer()
{
    std::lock_guard lock(m_mutex);
    McpResultCpp out = std::move(*m_answer);
    m_answer.reset();
    m_closed = true;
    return out;
}

// Suspends the waiting coroutine until an event or the deadline. The coroutine's handler is
// kept behind a function that posts it to its own executor; whoever takes it first (an event
// on any thread, or the timer on the waiter's executor) resumes the wait, exactly once.
template <class TToken>
auto CallWaiter::Park(Clock::time_point deadline, bool watchCancel, TToken&& token)
{
    return asio::async_initiate<TToken, void()>(
        [this, deadline, watchCancel](auto handler) {
            // std::function needs a copyable target and the handler may be movable only, so it
            // lives behind a shared pointer.
            auto held = std::make_shared<decltype(handler)>(std::move(handler));
            std::function<void()> resume = [held, signal = m_wakeSignal] {
                auto executor = asio::get_associated_executor(*held);
                asio::post(executor, [held] { (*held)(); });
                // Raised after the handler is queued, so whoever sees the new count can rely on
                // the post having happened.
                if (signal)
                    signal->fetch_add(1, std::memory_order_release);
            };
            uint64_t park = 0;
            {
                std::lock_guard lock(m_mutex);
                // Checked again under the lock: an event that came after Wait's own check found no
                // function to call, and without this the coroutine would sleep through it.
                if (!ReadyLocked(watchCancel)) {
                    m_resume = std::move(resume);
                    park = ++m_park;
                }
            }
            // Nothing was parked because an event is already there. The handler is still posted
            // and not run inside the initiation.
            if (park == 0) {
                resume();
                return;
            }
            // time_point::max() stands for no deadline. An event may have taken the resume
            // function by now, in which case a later expiry finds it empty. The queue gets a weak
            // pointer, so a waiting entry does not keep a finished call alive.
            if (deadline != Clock::time_point::max() && m_deadlines) {
                m_deadlineKey = m_deadlines->Add(deadline, weak_from_this(), park);
            } else if (deadline != Clock::time_point::max()) {
                m_timer.expires_at(deadline);
                m_timer.async_wait([self = shared_from_this(), park](const std::error_code& ec) {
                    if (!ec)
                        self->Expired(park);
                });
            }
        },
        token);
}

// The order of the checks decides ties: an answer beats a close, a close beats the deadline, and
// the deadline beats a cancel. Thus an answer that is stored when the deadline has passed is still
// returned. After Cancelled, a caller that wants to go on waiting must pass watchCancel = false,
// because the flag stays set and would end the next wait at once.
asio::awaitable<CallWaiter::Wake> CallWaiter::Wait(Clock::time_point deadline, bool watchCancel)
{
    for (;;) {
        bool cancelled = false;
        {
            std::lock_guard lock(m_mutex);
            if (m_answer)
                co_return Wake::Answer;
            if (m_closed)
                co_return Wake::Closed;
            cancelled = watchCancel && m_cancelled;
        }
        if (Clock::now() >= deadline)
            co_return Wake::Deadline;
        if (cancelled)
            co_return Wake::Cancelled;
        co_await Park(deadline, watchCancel, asio::use_awaitable);
        // Woken by an event: the deadline's timer or entry is not needed any more.
        if (m_deadlineKey) {
            m_deadlines->Remove(*m_deadlineKey);
            m_deadlineKey.reset();
        } else if (!m_deadlines) {
            m_timer.cancel();
        }
    }
}

// ---- ReplySender

ReplySender& ReplySender::operator=(ReplySender&& other) noexcept
{
    // Without this test, assigning a sender to itself would close its own channel.
    if (this != &other) {
        reset();
        m_waiter = std::move(other.m_waiter);
    }
    return *this;
}

// A sender dropped without an answer closes its waiter, so the wait ends with Closed and not only
// at the deadline.
ReplySender::~ReplySender()
{
    reset();
}

// Moving the waiter out makes the sender good for one answer; the destructor then finds nothing to
// close.
void ReplySender::send(McpResultCpp&& result)
{
    if (std::shared_ptr<CallWaiter> waiter = std::move(m_waiter))
        waiter->Deliver(std::move(result));
}

void ReplySender::reset()
{
    if (std::shared_ptr<CallWaiter> waiter = std::move(m_waiter))
        waiter->Close();
}

// ---- McpState

// The table's lock remembers its owner: the post callback runs under it, and a callback
// that calls back into the table would otherwise wait for itself forever.
class McpState::Lock {
public:
    Lock(McpState& state, const char* entry) : m_state(state)
    {
        // Relaxed order is enough: a thread can find its own id here only if it stored it itself.
        if (m_state.m_owner.load(std::memory_order_relaxed) == std::this_thread::get_id()) {
            std::fprintf(stderr,
                         "MCP: %s was called from inside the post callback; the post callback must only "
                         "queue the call and return, and answer it later from another call stack\n",
                         entry);
            std::fflush(stderr);
            std::abort();
        }
        m_state.m_mutex.lock();
        m_state.m_owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }
    ~Lock()
    {
        // Cleared before the unlock; afterwards it could wipe out the id of the next owner.
        m_state.m_owner.store(std::thread::id(), std::memory_order_relaxed);
        m_state.m_mutex.unlock();
    }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    McpState& m_state;
};

McpState::McpState() : McpState(FRAME_DISPATCH()) {}

McpState::McpState(IDispatcher& dispatcherRef) : dispatcher(&dispatcherRef) {}

bool McpState::register_and_post(const ToolCallId& id, std::unique_ptr<McpRequest> request, ReplySender reply)
{
    CallEntry removed;
    {
        Lock lock(*this, "register and post");
        // An id that is already in the table reuses its entry, and assigning the new sender closes
        // the earlier waiter. The entry is complete before the post, so an answer from another
        // thread waits for the lock and then finds it.
        CallEntry& entry = m_calls[id];
        entry.reply = std::move(reply);
        entry.request = std::move(request);
        entry.stop_requested = false;
        if (dispatcher->post(entry.request.get()))
            return true;
        // Refused: the entry goes at once; its sender and request are dropped outside the lock.
        auto node = m_calls.extract(id);
        removed = std::move(node.mapped());
    }
    return false;
}

void McpState::request_stop_once(const ToolCallId& id)
{
    {
        Lock lock(*this, "request_stop_once");
        auto it = m_calls.find(id);
        // No entry, or the application was told already: it is told once per call.
        if (it == m_calls.end() || it->second.stop_requested)
            return;
        it->second.stop_requested = true;
    }
    // Called outside the lock, so the application may call back into the table. The flag is
    // already set, so mcp_is_cancelled answers true from within the callback. The id text lives
    // only for the duration of the call and is passed with its length.
    if (const CancelCallback callback = cancel_callback()) {
        const std::string text = ids::to_text(id);
        callback(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    }
}

// Only the sender is taken. The entry and its request stay for an application that is still
// working on the call, until submit or drop_all removes them; a late result then has no waiter and
// is dropped.
void McpState::abandon(const ToolCallId& id)
{
    ReplySender closed;
    {
        Lock lock(*this, "abandon");
        auto it = m_calls.find(id);
        if (it != m_calls.end())
            closed = std::move(it->second.reply);
    }
    // `closed` goes out of scope here, outside the lock, and closes the channel.
}

std::shared_ptr<const McpRequest> McpState::hold_request(const ToolCallId& id)
{
    Lock lock(*this, "mcp_hold_request");
    auto it = m_calls.find(id);
    return it != m_calls.end() ? it->second.request : nullptr;
}

bool McpState::is_cancelled(const ToolCallId& id)
{
    Lock lock(*this, "mcp_is_cancelled");
    auto it = m_calls.find(id);
    return it != m_calls.end() && it->second.stop_requested;
}

void McpState::submit(const ToolCallId& id, McpResultCpp&& result)
{
    CallEntry entry;
    {
        Lock lock(*this, "mcp_submit_result");
        // Extracting the entry lets one answer through per call; a second finds no node.
        auto node = m_calls.extract(id);
        if (node.empty())
            return;
        entry = std::move(node.mapped());
    }
    // Gives up the table's share of the request before the waiter wakes; a holder from
    // hold_request still keeps it alive.
    entry.request.reset();
    entry.reply.send(std::move(result));
}

void McpState::drop_all()
{
    std::unordered_map<ToolCallId, CallEntry, ids::ToolCallIdHash> dropped;
    {
        Lock lock(*this, "drop_all");
        // The swap empties the table at once, and the entries are destroyed after the lock is
        // released, closing each waiter that is still attached.
        dropped.swap(m_calls);
    }
}

size_t McpState::pending_count()
{
    Lock lock(*this, "pending_count");
    return m_calls.size();
}

bool McpState::contains(const ToolCallId& id)
{
    Lock lock(*this, "contains");
    return m_calls.count(id) != 0;
}

PendingGuard::~PendingGuard()
{
    // Runs on whichever path the owner's scope ends, so no call keeps a live channel to a wait
    // that is over.
    m_state->abandon(m_id);
}

// ---- Deadlines

std::chrono::nanoseconds effective_timeout(const McpState& state, McpToolKind kind, uint32_t timeoutSeconds) noexcept
{
    // Delay takes its limit from the state and ignores the argument. For other tools 0 means the
    // default, 600 seconds for RunMacro and 60 for the rest.
    if (kind == McpToolKind::Delay)
        return state.delay_timeout;
    if (timeoutSeconds != 0)
        return std::chrono::seconds(timeoutSeconds);
    return std::chrono::seconds(kind == McpToolKind::RunMacro ? 600 : 60);
}

Deadlines deadlines_from(Clock::time_point now, std::chrono::nanoseconds timeout, std::chrono::nanoseconds grace) noexcept
{
    const auto addSaturated = [](Clock::time_point at, Clock::duration by) {
        // Compares against the room left, so the test itself can't overflow.
        if (by.count() > 0 && at.time_since_epoch().count() > std::numeric_limits<Clock::rep>::max() - by.count())
            return Clock::time_point::max();
        return at + by;
    };
    Deadlines out;
    out.deadline = addSaturated(now, std::chrono::duration_cast<Clock::duration>(timeout));
    const Clock::time_point hard = addSaturated(out.deadline, std::chrono::duration_cast<Clock::duration>(grace));
    // A hard limit that would overflow falls back to the deadline, leaving no grace. Normally a
    // start at 100 s with a timeout of 60 s and a grace of 5 s gives 160 s and 165 s.
    out.hard = hard == Clock::time_point::max() ? out.deadline : hard;
    return out;
}

// Returns 0 for negative input and for a time that does not fit. For 10 s and 700000000 ns plus
// 1.5 s, the sums are 11 s and 1200000000 ns; the carry makes that 12 s and 200000000 ns, so the
// result is 12200.
int64_t deadline_unix_ms_at(int64_t nowSec, int64_t nowNsec, std::chrono::nanoseconds timeout) noexcept
{
    if (nowSec < 0 || timeout.count() < 0)
        return 0;
    const uint64_t timeoutSec = static_cast<uint64_t>(timeout.count()) / 1000000000ULL;
    const uint64_t timeoutNsec = static_cast<uint64_t>(timeout.count()) % 1000000000ULL;
    uint64_t sec = 0;
    if (__builtin_add_overflow(static_cast<uint64_t>(nowSec), timeoutSec, &sec))
        return 0;
    uint64_t nsec = static_cast<uint64_t>(nowNsec) + timeoutNsec;
    if (nsec >= 1000000000ULL) {
        nsec -= 1000000000ULL;
        if (__builtin_add_overflow(sec, uint64_t{1}, &sec))
            return 0;
    }
    // Seconds times 1000 can exceed 64 bits, so the product is formed in 128 and compared with
    // 2^63 before the cast.
    const unsigned __int128 ms = static_cast<unsigned __int128>(sec) * 1000 + nsec / 1000000;
    if (ms >= (static_cast<unsigned __int128>(1) << 63))
        return 0;
    return static_cast<int64_t>(ms);
}

int64_t deadline_unix_ms(std::chrono::nanoseconds timeout) noexcept
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return deadline_unix_ms_at(now.tv_sec, now.tv_nsec, timeout);
}

McpResultCpp relay(std::optional<McpResultCpp>&& outcome, McpToolKind kind)
{
    // No outcome means the channel gave no answer; the caller then gets the editor-stopped tool
    // error for the same kind of tool.
    if (outcome)
        return std::move(*outcome);
    return McpResultCpp::tool_error(kind, std::string(EditorStoppedCode), std::string(EditorStoppedMessage));
}

bool client_supports_tasks(const nlohmann::json* capabilities) noexcept
{
    if (capabilities == nullptr || !capabilities->is_object())
        return false;
    const auto it = capabilities->find("tasks");
    // An empty object is enough; null, true or a text under "tasks" does not count.
    return it != capabilities->end() && it->is_object();
}

// Year-first dates of fixed width sort as bytes, so no parsing is needed. "2025-11-25" gives false
// and "2026-07-28" true. A bare prefix such as "2026-07" is false because it is shorter, and a
// longer text that begins with the date is true.
bool protocol_at_least_2026_07_28(std::optional<std::string_view> version) noexcept
{
    if (!version)
        return false;
    constexpr std::string_view Date = "2026-07-28";
    const size_t n = std::min(version->size(), Date.size());
    for (size_t i = 0; i < n; ++i) {
        const auto a = static_cast<unsigned char>((*version)[i]);
        const auto b = static_cast<unsigned char>(Date[i]);
        if (a != b)
            return a > b;
    }
    return version->size() >= Date.size();
}

} // namespace api::mcp_server::dispatch
