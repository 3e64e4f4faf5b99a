#include "relay/std_stream.h"

#include <cerrno>

#include <fcntl.h>
#include <poll.h>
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
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (copy < 0)
        return;
    asio::posix::stream_descriptor watch(executor);
    asio::error_code ec;
    // epoll refuses regular files (EPERM); those never wait long anyway.
    watch.assign(copy, ec);
    if (ec) {
        ::close(copy);
        return;
    }
    m_watch.emplace(std::move(watch));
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
            auto waited = co_await m_watch->async_wait(asio::posix::descriptor_base::wait_read, Awaitable);
            (void)waited;
            continue;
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
        if (err == EAGAIN && m_watch) {
            auto [waited] = co_await m_watch->async_wait(asio::posix::descriptor_base::wait_write, Awaitable);
            if (!waited)
                continue;
        }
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
