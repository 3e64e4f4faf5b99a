/*
 * Lets one thread cut short another's timed wait: a raise bumps a counter and makes an eventfd
 * readable, and the waiter polls that descriptor beside its own, or sleeps in short slices when
 * there is no eventfd.
 */
#include "services/mcp_socket/spin_window.h"

#include <cerrno>
#include <ctime>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace mcp_socket {

namespace {

// Without a descriptor of the signal, a waiter looks at its counter this often.
constexpr std::chrono::nanoseconds CounterLook = std::chrono::microseconds(20);

} // namespace

CWakeSignal::CWakeSignal() : m_fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

CWakeSignal::~CWakeSignal()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void CWakeSignal::Raise()
{
    m_count.fetch_add(1, std::memory_order_release);
    if (m_fd < 0)
        return;
    // A full counter (never in practice) is readable already: nothing is lost.
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_fd, &one, sizeof one);
}

void CWakeSignal::Drain()
{
    if (m_fd < 0)
        return;
    // One read takes the whole count and resets it to zero, so three raises before it cost a
    // single wake; m_count is left alone.
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = ::read(m_fd, &count, sizeof count);
}

void WaitForReadableOrWake(int fd, CWakeSignal* wake, std::chrono::nanoseconds left)
{
    pollfd fds[2];
    nfds_t n = 0;
    if (fd >= 0)
        fds[n++] = {fd, POLLIN, 0};
    const int wakeFd = wake ? wake->Fd() : -1;
    if (wakeFd >= 0)
        fds[n++] = {wakeFd, POLLIN, 0};
    if (wake && wakeFd < 0 && left > CounterLook)
        left = CounterLook;
    if (left.count() <= 0)
        return;
    timespec timeout{};
    timeout.tv_sec = time_t(left.count() / 1000000000);
    timeout.tv_nsec = long(left.count() % 1000000000);
    // The wake descriptor is added last, so when there is one it sits at n - 1; without the wakeFd
    // test that slot could be the caller's fd. Nothing is returned, so the caller must find out
    // for itself what ended the wait.
    if (::ppoll(fds, n, &timeout, nullptr) > 0 && wakeFd >= 0 && (fds[n - 1].revents & POLLIN))
        wake->Drain();
}

} // namespace mcp_socket
