#include "relay/std_stream.h"

#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/uio.h>
#include <unistd.h>

#include <asio/experimental/as_tuple.hpp>
#include <asio/use_awaitable.hpp>

#include "services/peer_trust/peer_error.h"

namespace relay {

namespace {

constexpr auto Awaitable = asio::experimental::as_tuple(asio::use_awaitable);

// Errors that mean "this descriptor or kernel cannot do it without waiting",
// not a failure of the stream.
bool NoWaitUnsupported(int err)
{
    return err == EOPNOTSUPP || err == EINVAL || err == ENOSYS;
}

// A descriptor the client left non-blocking would fail a blocking call with
// EAGAIN; waiting in poll makes it behave as a blocking one.
void AwaitReady(int fd, short events)
{
    pollfd ready{fd, events, 0};
    ::poll(&ready, 1, -1);
}

long BlockingRead(int fd, std::span<char> into)
{
    for (;;) {
        const ssize_t got = ::read(fd, into.data(), into.size());
        if (got >= 0)
            return got;
        if (errno == EAGAIN)
            AwaitReady(fd, POLLIN);
        else if (errno != EINTR)
            return -errno;
    }
}

std::optional<std::string> BlockingWrite(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
        if (wrote > 0) {
            bytes.remove_prefix(static_cast<size_t>(wrote));
        } else if (wrote == 0) {
            return std::string("write zero");
        } else if (errno == EAGAIN) {
            AwaitReady(fd, POLLOUT);
        } else if (errno != EINTR) {
            return peer_trust::system_error_text(errno);
        }
    }
    return std::nullopt;
}

// One read or write that does not wait: the count, or -errno.
long ReadNoWait(int fd, std::span<char> into)
{
    iovec part{into.data(), into.size()};
    const ssize_t got = ::preadv2(fd, &part, 1, -1, RWF_NOWAIT);
    return got >= 0 ? got : -errno;
}

long WriteNoWait(int fd, std::string_view bytes)
{
    iovec part{const_cast<char*>(bytes.data()), bytes.size()};
    const ssize_t wrote = ::pwritev2(fd, &part, 1, -1, RWF_NOWAIT);
    return wrote >= 0 ? wrote : -errno;
}

} // namespace

CStandardStream::CStandardStream(const asio::any_io_executor& executor, int fd) : m_fd(fd)
{
    // Readiness comes from an epoll set of the stream's own that the io_context watches:
    // waiting on the descriptor itself, or on a duplicate (which shares its open file), would
    // have asio make that open file non-blocking, and the client or other processes may share
    // it (a terminal's shell, a pipe handed on).
    const int set = ::epoll_create1(EPOLL_CLOEXEC);
    if (set < 0)
        return;
    epoll_event event{};
    event.events = EPOLLONESHOT;
    event.data.fd = fd;
    // epoll refuses regular files (EPERM); those never wait long anyway.
    if (::epoll_ctl(set, EPOLL_CTL_ADD, fd, &event) != 0) {
        ::close(set);
        return;
    }
    asio::posix::stream_descriptor watch(executor);
    asio::error_code ec;
    watch.assign(set, ec);
    if (ec) {
        ::close(set);
        return;
    }
    m_watch.emplace(std::move(watch));
}

asio::awaitable<bool> CStandardStream::AwaitReady(uint32_t events)
{
    const int set = m_watch->native_handle();
    // What the set reported before is taken first, so that arming it again with the stream
    // ready wakes the io_context anew (it sees the set's changes only as they happen).
    epoll_event taken[1];
    while (::epoll_wait(set, taken, 1, 0) > 0) {
    }
    epoll_event event{};
    event.events = events | EPOLLONESHOT;
    event.data.fd = m_fd;
    if (::epoll_ctl(set, EPOLL_CTL_MOD, m_fd, &event) != 0)
        co_return false;
    auto [ec] = co_await m_watch->async_wait(asio::posix::descriptor_base::wait_read, Awaitable);
    co_return !ec;
}

asio::awaitable<long> CStandardStream::ReadSome(std::span<char> into)
{
    while (m_tryNoWait) {
        const long got = ReadNoWait(m_fd, into);
        if (got >= 0)
            co_return got;
        const int err = static_cast<int>(-got);
        if (err == EINTR)
            continue;
        if (err == EAGAIN && m_watch) {
            if (co_await AwaitReady(EPOLLIN))
                continue;
            break;
        }
        if (err == EAGAIN)
            break;
        if (!NoWaitUnsupported(err))
            co_return -err;
        m_tryNoWait = false;
    }
    co_return co_await m_lane.Run([fd = m_fd, into] { return BlockingRead(fd, into); });
}

asio::awaitable<std::optional<std::string>> CStandardStream::WriteAll(std::string_view bytes)
{
    while (m_tryNoWait && !bytes.empty()) {
        const long wrote = WriteNoWait(m_fd, bytes);
        if (wrote > 0) {
            bytes.remove_prefix(static_cast<size_t>(wrote));
            continue;
        }
        if (wrote == 0)
            co_return std::string("write zero");
        const int err = static_cast<int>(-wrote);
        if (err == EINTR)
            continue;
        // A full pipe: the writer waits on the io_context for room (the io_context goes on
        // reading and classifying the next lines while the client drains this one), without
        // a hand-over to another thread and back at every reply larger than the pipe.
        if (err == EAGAIN && m_watch && co_await AwaitReady(EPOLLOUT))
            continue;
        // No readiness to wait for: the rest goes to the blocking thread.
        if (err == EAGAIN)
            break;
        if (!NoWaitUnsupported(err))
            co_return peer_trust::system_error_text(err);
        m_tryNoWait = false;
    }
    if (bytes.empty())
        co_return std::nullopt;
    co_return co_await m_lane.Run([fd = m_fd, bytes] { return BlockingWrite(fd, bytes); });
}

} // namespace relay
