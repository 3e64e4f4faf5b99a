#include "services/peer_trust/peer_read.h"

#include <cerrno>

#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace peer_trust {

namespace {

#ifdef SO_PEERPIDFD
constexpr int PeerPidfdOption = SO_PEERPIDFD;
#else
constexpr int PeerPidfdOption = 77; // Linux 6.5; older C library headers lack the name
#endif

int PidfdOpen(pid_t pid)
{
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

// The pidfd the kernel recorded at connect. Only a kernel that does not know
// the option (ENOPROTOOPT) sends us to pidfd_open; any other failure means the
// connecting process is gone, and opening by pid could pin a newcomer.
void PinFromSocket(int fd, PeerIdentity& peer)
{
    int pidfd = -1;
    socklen_t length = sizeof pidfd;
    if (::getsockopt(fd, SOL_SOCKET, PeerPidfdOption, &pidfd, &length) == 0 && pidfd >= 0) {
        peer.pidfd.reset(pidfd);
        return;
    }
    if (errno != ENOPROTOOPT) {
        peer.pinError = errno;
        return;
    }
    const int opened = PidfdOpen(peer.pid);
    if (opened < 0)
        peer.pinError = errno;
    else
        peer.pidfd.reset(opened);
}

} // namespace

OwnedFd& OwnedFd::operator=(OwnedFd&& other) noexcept
{
    if (this != &other)
        reset(other.release());
    return *this;
}

int OwnedFd::release()
{
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

void OwnedFd::reset(int fd)
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
}

PeerIdentity ReadPeer(int fd, PinRoad road)
{
    PeerIdentity peer;
    ucred cred{};
    socklen_t length = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0) {
        peer.pinError = errno;
        return peer;
    }
    if (length != sizeof cred) {
        peer.pinError = EINVAL;
        return peer;
    }
    peer.hasCredentials = true;
    peer.uid = cred.uid;
    peer.gid = cred.gid;
    peer.pid = cred.pid;
    if (peer.pid <= 0) {
        peer.pinError = ESRCH;
        return peer;
    }
    if (road == PinRoad::Auto) {
        PinFromSocket(fd, peer);
        return peer;
    }
    const int opened = PidfdOpen(peer.pid);
    if (opened < 0)
        peer.pinError = errno;
    else
        peer.pidfd.reset(opened);
    return peer;
}

bool process_alive(int pidfd)
{
    return ::syscall(SYS_pidfd_send_signal, pidfd, 0, nullptr, 0) == 0;
}

} // namespace peer_trust
