#pragma once
// ReadPeer: the credentials of the process at the other end of a connected
// Unix-domain socket, with that process pinned by a pidfd.

#include <sys/types.h>

namespace peer_trust {

/// Owns one file descriptor and closes it when dropped. Move-only.
class OwnedFd {
public:
    OwnedFd() = default;
    explicit OwnedFd(int fd) : m_fd(fd) {}
    OwnedFd(OwnedFd&& other) noexcept : m_fd(other.release()) {}
    OwnedFd& operator=(OwnedFd&& other) noexcept;
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    ~OwnedFd() { reset(); }

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    int release();
    void reset(int fd = -1);

private:
    int m_fd = -1;
};

/// What the socket tells about its peer.
struct PeerIdentity {
    bool hasCredentials = false; ///< SO_PEERCRED answered; uid, gid and pid are as they were at connect
    uid_t uid = 0;
    gid_t gid = 0;
    pid_t pid = 0;               ///< 0 when the peer's process is not visible from here
    OwnedFd pidfd;               ///< the connecting process itself; invalid when it could not be pinned
    int pinError = 0;            ///< errno of the failure when `pidfd` is invalid

    bool pinned() const { return pid > 0 && pidfd.valid(); }
};

/// How the peer's process is pinned.
enum class PinRoad : unsigned char {
    Auto,         ///< the socket's pidfd (SO_PEERPIDFD); pidfd_open(pid) only when the kernel lacks the option
    OpenByPid,    ///< pidfd_open(pid) alone, as on kernels before 6.5 (tests use it to cover that road)
};

/// Reads the peer of the connected Unix-domain socket `fd`. Never fails as a
/// whole: what could not be read is marked in the result. Blocks on nothing.
PeerIdentity ReadPeer(int fd, PinRoad road = PinRoad::Auto);

/// True while the process behind `pidfd` has not been reaped (signal 0 reaches it).
bool process_alive(int pidfd);

} // namespace peer_trust
