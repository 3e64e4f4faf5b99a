#pragma once
// CSpinWindow: a short time right after a message in which a waiter that expects an answer or
// the next request soon polls without sleeping, shared by the relay and the editor's server.
//
// On an idle machine a thread that sleeps in the kernel wakes slowly (an idle virtual
// processor takes tens to hundreds of microseconds), and a page walk pays that at every hop of
// every page. A waiter that has just forwarded a request, or just given an answer, opens the
// window; while it is open the waiter polls its descriptors without blocking; once its end has
// passed it blocks as before. Nothing opens it while idle, so an idle process never spins.
// The clock is given, so tests drive it.

#include <chrono>
#include <functional>

#include <sched.h>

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

    /// The window's end (meaningful while open).
    Clock::time_point End() const { return m_end; }

private:
    NowFn m_now;
    Clock::time_point m_end{};
    bool m_open = false;
};

/// Between two polls of a spin: gives the processor to any other thread that is ready to run
/// on it (on a loaded machine the spin then takes only what is left over), and returns at
/// once on an idle one.
inline void SpinPause()
{
    ::sched_yield();
}

} // namespace mcp_socket
