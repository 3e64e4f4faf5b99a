#pragma once
// The system calls of file writing (open, positioned writes, sync, close, metadata, rename,
// unlink, cut, reservation) behind one table of function pointers, so tests can install a table that fails.

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>

namespace ov {

/// The calls every file writer and the atomic replace make. Each has the POSIX contract of
/// the call it is named for: -1 (or a negative count) with errno set on failure.
struct CWriteFileCalls {
    int (*pfnOpen)(const char* path, int flags, mode_t mode);
    ssize_t (*pfnPwrite)(int fd, const void* data, size_t count, off_t offset);
    ssize_t (*pfnPwritev)(int fd, const struct iovec* parts, int nParts, off_t offset);
    int (*pfnFsync)(int fd);
    int (*pfnClose)(int fd);
    int (*pfnFstat)(int fd, struct stat* info);
    int (*pfnFchmod)(int fd, mode_t mode);
    int (*pfnFchown)(int fd, uid_t owner, gid_t group);
    int (*pfnRename)(const char* from, const char* to);
    int (*pfnUnlink)(const char* path);
    int (*pfnFtruncate)(int fd, off_t length);
    /// As posix_fallocate: 0, or the error number itself (errno is not the channel).
    int (*pfnFallocate)(int fd, off_t offset, off_t length);
};

/// The table of the real system calls (EINTR is retried inside each).
const CWriteFileCalls& DefaultWriteFileCalls();

/// The active table: the default one unless a test installed another. Read it at each call;
/// installing happens before writers start and after they end, never during a write.
const CWriteFileCalls& WriteFileCalls();

/// Installs calls as the active table for its lifetime and restores the previous table
/// after. The table must outlive this object. For tests.
class CScopedWriteFileCalls {
public:
    explicit CScopedWriteFileCalls(const CWriteFileCalls& calls);
    ~CScopedWriteFileCalls();
    CScopedWriteFileCalls(const CScopedWriteFileCalls&) = delete;
    CScopedWriteFileCalls& operator=(const CScopedWriteFileCalls&) = delete;

private:
    const CWriteFileCalls* m_pPrevious;
};

}  // namespace ov
