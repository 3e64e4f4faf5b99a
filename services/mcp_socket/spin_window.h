#pragma once
// CSpinWindow: a short time right after a message in which a waiter that expects an answer or
// the next request soon takes it on its own thread, shared by the relay and the editor's
// server; CWakeSignal: the event a call's answer raises for such a waiter.
//
// A waiter that has just forwarded a request, or just given an answer, opens the window;
// while it is open the waiter looks at what it expects (its descriptors, the wake signal) and,
// when nothing is there, waits in the kernel for any of them until the window's end (Left),
// taking the processor only when something arrived; once its end has passed it waits as
// before. It never polls in a loop: a walk of many pages costs the waiting threads no
// processor time between messages. Nothing opens it while idle. The clock is given, so tests
// drive it.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace mcp_socket {

class CSpinWindow {
public:
    using Clock = std::chrono::steady_clock;
    using NowFn = std::function<Clock::time_point()>;

    /// With the steady clock unless another is given (tests).
    explicit CSpinWindow(NowFn now = nullptr) : m_now(now ? std::move(now) : NowFn(&Clock::now)) {}

    /// Opens the window for `bound` from now, or keeps a later end already set. A bound of 0
    /// or less opens nothing.
    void Open(std::chrono::nanoseconds bound)
    {
        if (bound.count() <= 0)
            return;
        const Clock::time_point end = m_now() + bound;
        if (!m_open || end > m_end)
            m_end = end;
        m_open = true;
    }

    /// True while the window is open: reads the clock, and closes the window for good the
    /// first time its end has been reached.
    bool IsOpen()
    {
        if (m_open && m_now() >= m_end)
            m_open = false;
        return m_open;
    }

    /// The time left until the window's end while it is open (one look at the clock, as
    /// IsOpen: the window closes for good at the first look at or past its end); none once
    /// it is closed.
    std::optional<std::chrono::nanoseconds> Left()
    {
        if (!m_open)
            return std::nullopt;
        const Clock::time_point now = m_now();
        if (now >= m_end) {
            m_open = false;
            return std::nullopt;
        }
        return std::chrono::duration_cast<std::chrono::nanoseconds>(m_end - now);
    }

    /// The window's end (meaningful while open).
    Clock::time_point End() const { return m_end; }

private:
    NowFn m_now;
    Clock::time_point m_end{};
    bool m_open = false;
};

/// An event raised from any thread (a call's answer posted to its strand) and waited for by
/// a waiter in its window: a counter the waiter compares with what it saw, and a descriptor
/// that becomes readable when the counter moves, so the waiter can wait for it in the kernel
/// beside its socket. Without a descriptor (none could be made) Fd is -1 and a waiter looks
/// at the counter at short intervals instead.
class CWakeSignal {
public:
    CWakeSignal();
    ~CWakeSignal();
    CWakeSignal(const CWakeSignal&) = delete;
    CWakeSignal& operator=(const CWakeSignal&) = delete;

    /// Moves the counter (release order), then makes the descriptor readable.
    void Raise();
    /// The counter (acquire order).
    uint32_t Seen() const { return m_count.load(std::memory_order_acquire); }
    /// The descriptor to wait on (-1: none).
    int Fd() const { return m_fd; }
    /// Empties the descriptor after a wait found it readable.
    void Drain();

private:
    std::atomic<uint32_t> m_count{0};
    int m_fd = -1;
};

/// Waits in the kernel until `fd` (when 0 or more) is readable, the wake signal's descriptor
/// is readable (then drained), or `left` has passed; a signal without a descriptor bounds the
/// wait to a few microseconds. Returns at once on an interrupted or failed wait: the caller
/// looks again.
void WaitForReadableOrWake(int fd, CWakeSignal* wake, std::chrono::nanoseconds left);

} // namespace mcp_socket
