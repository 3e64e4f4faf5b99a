// The default table of writing calls over POSIX and the switch tests use to replace it.

#include "core/runtime/platform/write_calls.h"

#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace ov {
namespace {

// Repeats the call with the same arguments while it fails with EINTR. It fits only calls that
// report failure as a negative result with the reason in errno.
template <typename TCall>
auto RetryOnInterrupt(TCall call)
{
    for (;;) {
        auto result = call();
        // errno is looked at only after a negative result, because a successful call need not
        // reset it. A short write is not negative, so it goes back to the caller, who has to write
        // the rest.
        if (result >= 0 || errno != EINTR) return result;
    }
}

int RealOpen(const char* path, int flags, mode_t mode)
{
    // O_CLOEXEC is added whatever the caller passes, so the descriptor does not leak into a
    // program started by exec.
    return RetryOnInterrupt([&] { return ::open(path, flags | O_CLOEXEC, mode); });
}

ssize_t RealPwrite(int fd, const void* data, size_t count, off_t offset)
{
    // The offset is explicit and the file position is not used, so a repeated call aims at the
    // same bytes.
    return RetryOnInterrupt([&] { return ::pwrite(fd, data, count, offset); });
}

ssize_t RealPwritev(int fd, const struct iovec* parts, int nParts, off_t offset)
{
    return RetryOnInterrupt([&] { return ::pwritev(fd, parts, nParts, offset); });
}

int RealFsync(int fd)
{
    return RetryOnInterrupt([&] { return ::fsync(fd); });
}

// close is never retried: on Linux the descriptor is gone even when it reports EINTR.
int RealClose(int fd)
{
    return ::close(fd);
}

int RealFstat(int fd, struct stat* info)
{
    return ::fstat(fd, info);
}

int RealFchmod(int fd, mode_t mode)
{
    return RetryOnInterrupt([&] { return ::fchmod(fd, mode); });
}

int RealFchown(int fd, uid_t owner, gid_t group)
{
    return RetryOnInterrupt([&] { return ::fchown(fd, owner, group); });
}

int RealRename(const char* from, const char* to)
{
    return ::rename(from, to);
}

int RealUnlink(const char* path)
{
    return ::unlink(path);
}

int RealFtruncate(int fd, off_t length)
{
    return RetryOnInterrupt([&] { return ::ftruncate(fd, length); });
}

int RealFallocate(int fd, off_t offset, off_t length)
{
    // RetryOnInterrupt would not work here: posix_fallocate returns the error number itself, and a
    // positive EINTR would pass for success.
    int result = 0;
    do
        result = ::posix_fallocate(fd, offset, length);
    while (result == EINTR);
    return result;
}

// The entries are matched to the fields of CWriteFileCalls by position. RealFsync and RealClose
// have the same signature, so swapping them would still compile.
const CWriteFileCalls RealCalls = {
    RealOpen, RealPwrite, RealPwritev, RealFsync, RealClose, RealFstat,
    RealFchmod, RealFchown, RealRename, RealUnlink, RealFtruncate, RealFallocate,
};

std::atomic<const CWriteFileCalls*> g_pActiveCalls{&RealCalls};

}  // namespace

const CWriteFileCalls& DefaultWriteFileCalls()
{
    return RealCalls;
}

const CWriteFileCalls& WriteFileCalls()
{
    // The acquire load pairs with the release half of the exchange in CScopedWriteFileCalls, so a
    // thread that sees a new table also sees its contents.
    return *g_pActiveCalls.load(std::memory_order_acquire);
}

// The exchange installs the new table and fetches the old one in one step. Nested objects must end
// in reverse order, or a destructor puts back the wrong table.
CScopedWriteFileCalls::CScopedWriteFileCalls(const CWriteFileCalls& calls)
    : m_pPrevious(g_pActiveCalls.exchange(&calls, std::memory_order_acq_rel))
{
}

CScopedWriteFileCalls::~CScopedWriteFileCalls()
{
    g_pActiveCalls.store(m_pPrevious, std::memory_order_release);
}

}  // namespace ov
