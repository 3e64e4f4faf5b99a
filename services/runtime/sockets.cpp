#include "services/runtime/sockets.h"

#include <sys/socket.h>

namespace api::http::runtime {

int OpenSocket(int domain, int type, int protocol) noexcept
{
    return ::socket(domain, type | SOCK_CLOEXEC | SOCK_NONBLOCK, protocol);
}

int AcceptSocket(int listener) noexcept
{
    return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
}

} // namespace api::http::runtime
