#pragma once
// CStandardStream: standard input or output of the relay, read and written
// from the io_context's thread without a thread hop when the descriptor can
// say that it is ready, and through a blocking thread when it cannot.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/posix/stream_descriptor.hpp>

#include "relay/blocking_lane.h"

namespace relay {

/// A standard stream, never set non-blocking (its open file may be shared
/// with the client or a terminal). Reads and writes are first tried without
/// waiting (RWF_NOWAIT). A read or write that would block waits for readiness
/// on the io_context when epoll accepts the descriptor (pipes, sockets,
/// terminals); every call where the flag is not supported (regular files,
/// terminals, older kernels), and a call whose wait fails, runs as a blocking
/// call on a thread of its own.
class CStandardStream {
public:
    CStandardStream(const asio::any_io_executor& executor, int fd);

    /// Reads some bytes into `into`: the count (0 at the end), or -errno.
    asio::awaitable<long> ReadSome(std::span<char> into);

    /// Writes all of `bytes`: nothing, or the error text ("write zero" when a
    /// write accepts no bytes).
    asio::awaitable<std::optional<std::string>> WriteAll(std::string_view bytes);

private:
    /// Waits until the stream reports `events` (EPOLLIN, EPOLLOUT), an error or a hang-up;
    /// false when the wait itself failed.
    asio::awaitable<bool> AwaitReady(uint32_t events);

    int m_fd;
    std::optional<asio::posix::stream_descriptor> m_watch; // an epoll set holding m_fd alone, for readiness only
    bool m_tryNoWait = true;
    CBlockingLane m_lane;
};

} // namespace relay
