// Facts about files by path, changing files by path, and copying.

#include "core/runtime/platform/files.h"

#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <unistd.h>

namespace ov {
namespace {

constexpr std::size_t CopyPieceBytes = 65536;

bool StatPath(const char16_t* path, struct stat& st)
{
    return stat(posix::PathToUtf8(path).c_str(), &st) == 0;
}

// Closes fd without letting close overwrite the errno of the failure being reported. The result is
// always false, so that a caller can return it directly.
bool CloseKeepingErrno(int fd)
{
    int saved = errno;
    close(fd);
    errno = saved;
    return false;
}

// Compares what the descriptors refer to, so two names of one file, through a hard or symbolic
// link, are recognised. If either fstat fails the answer is false.
bool IsSameOpenFile(int fd1, int fd2)
{
    struct stat st1, st2;
    return fstat(fd1, &st1) == 0 && fstat(fd2, &st2) == 0 && st1.st_dev == st2.st_dev
        && st1.st_ino == st2.st_ino;
}

// Opens the destination without truncating, so that a destination that is the source
// itself is refused before its contents are lost; -1 on failure (reason in errno).
int OpenCopyDestination(const char* path, int sourceFd, mode_t mode, bool overwrite)
{
    int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC | (overwrite ? 0 : O_EXCL), mode);
    if (fd < 0) return -1;
    if (IsSameOpenFile(sourceFd, fd)) {
        close(fd);
        errno = EINVAL;
        return -1;
    }
    // Old contents are dropped only here, once the destination is known to be another file than
    // the source.
    if (ftruncate(fd, 0) != 0) {
        CloseKeepingErrno(fd);
        return -1;
    }
    return fd;
}

// Copies until the end of in; false on a read or write error.
bool CopyPieces(int in, int out)
{
    char piece[CopyPieceBytes];
    for (;;) {
        ssize_t got = read(in, piece, sizeof piece);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        // A write may take less than it was given, so the rest of the piece is offered again from
        // done.
        for (ssize_t done = 0; done < got;) {
            ssize_t put = write(out, piece + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put < 0) return false;
            done += put;
        }
    }
}

}  // namespace

HRESULT GetFileStat(const char16_t* path, std::uint64_t* size, FileTime* modified)
{
    struct stat st;
    if (!StatPath(path, st)) {
        // The choice rests on the errno that stat left, so no other call may come between.
        return errno == ENOENT ? E_FILE_NOT_FOUND : errno == ENOTDIR ? E_PATH_NOT_FOUND : E_FAIL;
    }
    if (size) *size = static_cast<std::uint64_t>(st.st_size);
    if (modified) *modified = posix::FileTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    return S_OK;
}

bool IsFileExist(const char16_t* path)
{
    struct stat st;
    // Links are followed, so a link whose target is gone counts as missing; devices and FIFOs
    // count as files.
    return StatPath(path, st) && !S_ISDIR(st.st_mode);
}

bool IsReadOnlyFile(const char16_t* path)
{
    struct stat st;
    // Looks at the mode bits, not at what this process may do: 0444 is read-only, while 0464 is
    // not, even for a user outside the group.
    return StatPath(path, st) && (st.st_mode & 0222) == 0;
}

bool IsSameFile(const char16_t* path1, const char16_t* path2)
{
    struct stat st1, st2;
    return StatPath(path1, st1) && StatPath(path2, st2) && st1.st_dev == st2.st_dev
        && st1.st_ino == st2.st_ino;
}

namespace {

// Stands alone and guards no other data, so a relaxed load is enough for its readers.
std::atomic<bool> g_bStatxRefused {false};

// The identity from stat, without a birth time (a kernel or sandbox refusing statx).
bool IdentityOfStat(int dirFd, const char* path, int flags, CFileIdentity& identity)
{
    struct stat st {};
    if (fstatat(dirFd, path, &st, flags) != 0)
        return false;
    // hasBirth and birthNs are not set here: they keep the defaults that FileIdentityAt and
    // FileIdentityOf put in before the call.
    identity.device = std::uint64_t(st.st_dev);
    identity.serial = std::uint64_t(st.st_ino);
    identity.size = std::uint64_t(st.st_size);
    // Nanoseconds since 1970 in 64 signed bits reach about 292 years either way.
    identity.modifiedNs = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    identity.changedNs = std::int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return true;
}

// Reads the identity with statx and turns to stat only when the call itself is refused (ENOSYS or
// EPERM). Any other error, such as a missing file, is final and gives false.
bool IdentityOfStatx(int dirFd, const char* path, int flags, CFileIdentity& identity)
{
    if (g_bStatxRefused.load(std::memory_order_relaxed))
        return IdentityOfStat(dirFd, path, flags, identity);
    struct statx info {};
    if (statx(dirFd, path, flags, STATX_BASIC_STATS | STATX_BTIME, &info) != 0)
        return (errno == ENOSYS || errno == EPERM) && IdentityOfStat(dirFd, path, flags, identity);
    // Without a serial number MayBeSameFile would have nothing to tell files apart by, so this
    // counts as a failure.
    if ((info.stx_mask & STATX_INO) == 0)
        return false;
    // statx gives the device in two parts; joined, they can be compared with the st_dev that
    // IdentityOfStat stores.
    identity.device = makedev(info.stx_dev_major, info.stx_dev_minor);
    identity.serial = info.stx_ino;
    identity.size = info.stx_size;
    identity.modifiedNs = std::int64_t(info.stx_mtime.tv_sec) * 1000000000 + info.stx_mtime.tv_nsec;
    identity.changedNs = std::int64_t(info.stx_ctime.tv_sec) * 1000000000 + info.stx_ctime.tv_nsec;
    // A file system without birth times leaves the bit clear (and the field zero).
    identity.hasBirth = (info.stx_mask & STATX_BTIME) != 0;
    identity.birthNs =
        identity.hasBirth ? std::int64_t(info.stx_btime.tv_sec) * 1000000000 + info.stx_btime.tv_nsec : 0;
    return true;
}

}  // namespace

void SetStatxRefusedForTest(bool refused)
{
    g_bStatxRefused.store(refused);
}

bool FileIdentityAt(const std::string& path, CFileIdentity& identity)
{
    identity = {};
    // c_str() would end at an embedded zero and name a different file, so such a path is refused.
    return !path.empty() && path.find('\0') == std::string::npos
        && IdentityOfStatx(AT_FDCWD, path.c_str(), 0, identity);
}

bool FileIdentityOf(FileHandle file, CFileIdentity& identity)
{
    identity = {};
    const int fd = FileDescriptor(file);
    // With AT_EMPTY_PATH and an empty path the call describes the descriptor itself. The test of
    // fd keeps out the invalid handle, which gives a negative number.
    return fd >= 0 && IdentityOfStatx(fd, "", AT_EMPTY_PATH, identity);
}

// Size and times are left out of the comparison, since a file changed in place is still the same
// file.
bool MayBeSameFile(const CFileIdentity& earlier, const CFileIdentity& now)
{
    if (earlier.device != now.device || earlier.serial != now.serial)
        return false;
    return !earlier.hasBirth || !now.hasBirth || earlier.birthNs == now.birthNs;
}

bool GetFreeDiskSpace(const char16_t* path, std::uint64_t& bytes)
{
    struct statvfs vfs;
    if (statvfs(posix::PathToUtf8(path).c_str(), &vfs) != 0) return false;
    // f_bavail counts units of f_frsize bytes: 1000 units of 4096 are 4,096,000 bytes. The cast
    // makes the product 64 bits wide.
    bytes = static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    return true;
}

FileTime GetNowFileTime()
{
    timeval now;
    gettimeofday(&now, nullptr);
    return posix::FileTimeFromUnix(now.tv_sec, std::int64_t(now.tv_usec) * 1000);
}

bool SetFileWriteTimeNow(const char16_t* path)
{
    // A null time array means the present moment to utimes.
    return utimes(posix::PathToUtf8(path).c_str(), nullptr) == 0;
}

bool SetFileAttr(const char16_t* path, std::uint32_t attributes)
{
    std::string utf8 = posix::PathToUtf8(path);
    struct stat st;
    if (stat(utf8.c_str(), &st) != 0) return false;
    // Setting and clearing are not inverse: 0664 becomes 0444 when made read-only and 0644
    // afterwards, as only the owner's write bit comes back.
    mode_t mode = (attributes & 1) ? (st.st_mode & 07555) : ((st.st_mode & 07777) | 0200);
    return chmod(utf8.c_str(), mode) == 0;
}

bool RemoveFile(const char16_t* path)
{
    return unlink(posix::PathToUtf8(path).c_str()) == 0;
}

bool CreateFolder(const char16_t* path)
{
    // EEXIST counts as success whatever bears the name, so true does not prove that it is a
    // folder.
    return mkdir(posix::PathToUtf8(path).c_str(), 0777) == 0 || errno == EEXIST;
}

bool ReplaceFileAtomic(const char16_t* newFile, const char16_t* target)
{
    // rename works only within one file system; across two it fails and the target stays as it
    // was.
    return rename(posix::PathToUtf8(newFile).c_str(), posix::PathToUtf8(target).c_str()) == 0;
}

bool CopyFileTo(const char16_t* source, const char16_t* destination, bool overwrite)
{
    // Opened without waiting, so a source that is a FIFO without a writer cannot hang the copy.
    int in = OpenWithoutBlocking(posix::PathToUtf8(source).c_str(), O_RDONLY, 0);
    if (in < 0) return false;
    struct stat st;
    if (fstat(in, &st) != 0) return CloseKeepingErrno(in);
    int out = OpenCopyDestination(posix::PathToUtf8(destination).c_str(), in, st.st_mode & 07777, overwrite);
    if (out < 0) return CloseKeepingErrno(in);
    bool copied = CopyPieces(in, out);
    // Both descriptors are closed with the errno of the failed read or write kept. The destination
    // stays, with the bytes written so far.
    if (!copied) {
        CloseKeepingErrno(in);
        return CloseKeepingErrno(out);
    }
    close(in);
    // A file system may report a failed write only at close, so this result decides. The source
    // was only read, so its close is not checked.
    return close(out) == 0;
}

}  // namespace ov
