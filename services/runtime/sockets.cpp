#include "services/runtime/sockets.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>

namespace api::http::runtime {

int OpenSocket(int domain, int type, int protocol) noexcept
{
    return ::socket(domain, type | SOCK_CLOEXEC | SOCK_NONBLOCK, protocol);
}

int AcceptSocket(int listener) noexcept
{
    return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
}

bool MarkCloseOnExec(int fd) noexcept
{
    const int flags = ::fcntl(fd, F_GETFD);
    return flags >= 0 && ((flags & FD_CLOEXEC) || ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC) == 0);
}

void MarkAllCloseOnExec() noexcept
{
    // One call on kernels since 5.11; older ones list the descriptors instead.
    if (::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) == 0)
        return;
    DIR* dir = ::opendir("/proc/self/fd");
    if (dir == nullptr)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        const int fd = std::atoi(entry->d_name);
        if (fd > 2 && fd != ::dirfd(dir))
            MarkCloseOnExec(fd);
    }
    ::closedir(dir);
}

} // namespace api::http::runtime
