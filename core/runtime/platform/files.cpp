// Handles, opening, reading, writing and positioning over POSIX descriptors.

#include "core/runtime/platform/files.h"

#include "core/runtime/platform/detail/path_utf.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ov {
namespace {

// The most that one read or write call is asked for; the loops cover larger counts in several
// calls.
constexpr std::uint64_t MaxIoBytes = 0x7FFFFFFF;

}  // namespace

// Opens with O_NONBLOCK so that the open itself cannot wait, then takes the flag off again so that
// later reads and writes block as usual.
int OpenWithoutBlocking(const char* path, int flags, unsigned mode)
{
    int fd;
    do
        fd = ::open(path, flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, static_cast<mode_t>(mode));
    while (fd < 0 && errno == EINTR);
    if (fd >= 0 && !(flags & O_NONBLOCK)) {
        const int status = fcntl(fd, F_GETFL);
        // If the flag cannot be taken off, the open counts as failed: callers rely on blocking
        // reads. errno is saved because close may change it.
        if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) < 0) {
            const int error = errno;
            close(fd);
            errno = error;
            return -1;
        }
    }
    return fd;
}

namespace {

HRESULT OpenStatus(const char16_t* path, int flags, FileHandle& file)
{
    int fd = OpenWithoutBlocking(posix::PathToUtf8(path).c_str(), flags, 0666);
    // On failure fd is -1 and file becomes the invalid handle, so callers may ignore the status
    // and test the handle instead.
    file = HandleFromDescriptor(fd);
    return fd < 0 ? LastErrorFailure() : S_OK;
}

// Reads from offset (or the current position when offset is negative) until count bytes or
// the end; false on an error, with read holding what came before it.
bool ReadLoop(int fd, std::int64_t offset, void* buffer, std::uint64_t count, std::uint64_t& read)
{
    // A single call may give fewer bytes than asked, so the loop goes on until count is reached, a
    // read gives 0 (the end) or an error comes. Reaching the end early is success; callers compare
    // read with count where that matters.
    auto* out = static_cast<char*>(buffer);
    read = 0;
    while (read < count) {
        std::size_t ask = static_cast<std::size_t>(std::min(count - read, MaxIoBytes));
        ssize_t got = offset < 0 ? ::read(fd, out + read, ask)
                                 : pread(fd, out + read, ask, static_cast<off_t>(offset + read));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) break;
        read += static_cast<std::uint64_t>(got);
    }
    return true;
}

}  // namespace

FileHandle InvalidFileHandle()
{
    return reinterpret_cast<FileHandle>(~std::uintptr_t(0));
}

FileHandle HandleFromDescriptor(int fd)
{
    if (fd < 0) return InvalidFileHandle();
    // Descriptor 0 becomes handle 1, which keeps null free. The sum is made unsigned, so even the
    // largest int cannot overflow.
    return reinterpret_cast<FileHandle>(static_cast<std::uintptr_t>(static_cast<std::uint32_t>(fd) + 1));
}

int FileDescriptor(FileHandle file)
{
    // The invalid handle gives -2 and a null handle -1; both are negative, so system calls refuse
    // them with EBADF.
    return static_cast<int>(reinterpret_cast<std::intptr_t>(file)) - 1;
}

int CloseFile(FileHandle file)
{
    return close(FileDescriptor(file));
}

HRESULT TryCloseFile(FileHandle file)
{
    return CloseFile(file) == 0 ? S_OK : LastErrorFailure();
}

namespace posix {

std::string PathToUtf8(const char16_t* path)
{
    if (path == nullptr) return {};
    return detail::Utf16ToPathBytes(path);
}

std::u16string PathFromUtf8(std::string_view path)
{
    return detail::Utf8ToUtf16(path);
}

FileTime FileTimeFromUnix(std::int64_t seconds, std::int64_t nanoseconds)
{
    // One second and 500 ns give 10,000,000 + 5 units on top of the distance from 1601 to 1970.
    // Less than 100 ns is cut off. Negative seconds wrap in the unsigned sum and still come out
    // right for times from 1601 on.
    return static_cast<FileTime>(seconds) * 10000000u + static_cast<FileTime>(nanoseconds / 100)
         + 116444736000000000u;
}

}  // namespace posix

std::uint32_t GetFilePath(FileHandle file, char16_t* buffer, std::uint32_t capacity)
{
    // The descriptor's link in /proc names its file; a full buffer means a cut path.
    char link[64];
    char target[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", FileDescriptor(file));
    ssize_t n = readlink(link, target, sizeof target);
    // readlink writes no terminating zero and cuts silently, so a result that fills the buffer may
    // be incomplete and is given up.
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof target)) return 0;
    std::u16string path = posix::detail::Utf8ToUtf16(std::string_view(target, static_cast<std::size_t>(n)));
    auto length = static_cast<std::uint32_t>(path.size());
    // A result above capacity therefore means that nothing was written, and is the capacity to
    // come back with; on success the result is below capacity.
    if (capacity < length + 1) {
        errno = ERANGE;
        return length + 1;
    }
    std::copy(path.begin(), path.end(), buffer);
    buffer[length] = 0;
    return length;
}

std::u16string GetFullPath(const char16_t* path)
{
    std::u16string given = path ? path : u"";
    // An empty path stays empty instead of turning into the working folder.
    if (given.empty() || given[0] == u'/') return given;
    // With a null buffer getcwd allocates the result itself, hence the free below.
    char* cwd = getcwd(nullptr, 0);
    if (cwd == nullptr) return given;
    std::u16string full = posix::detail::Utf8ToUtf16(cwd);
    std::free(cwd);
    // In /home/u, "../x" gives "/home/u/../x": the parts are joined as they stand.
    return full + u"/" + given;
}

bool IsNetworkPath(const char16_t*) { return false; }
std::uint32_t GetVolumeSectorSize(const char16_t*) { return 0; }
bool CanMapFileOnDrive(const char16_t*, bool) { return true; }
bool VolumeHoldsLargeFiles(FileHandle) { return true; }
bool SetFileCreationTime(FileHandle, FileTime) { return true; }
bool SetFileAccessControl(const char16_t*, const void*) { return true; }

FileHandle OpenFileRead(const char16_t* path, bool)
{
    FileHandle file;
    // The status is not needed: file is the invalid handle when the open failed, and errno has the
    // reason.
    OpenStatus(path, O_RDONLY, file);
    return file;
}

HRESULT OpenFileReadSequential(const char16_t* path, FileHandle& file)
{
    return OpenStatus(path, O_RDONLY, file);
}

FileHandle OpenFileReadShared(const char16_t* path, std::uint32_t flags)
{
    FileHandle file;
    if (Failed(OpenStatus(path, O_RDONLY, file))) return file;
    if (flags & 4) {
        // No per-descriptor cache switch here: drop the pages already cached and ask the
        // system not to keep more.
        posix_fadvise(FileDescriptor(file), 0, 0, POSIX_FADV_DONTNEED);
        posix_fadvise(FileDescriptor(file), 0, 0, POSIX_FADV_NOREUSE);
    }
    return file;
}

HRESULT OpenFileUpdate(const char16_t* path, FileHandle& file)
{
    return OpenStatus(path, O_RDWR, file);
}

HRESULT OpenFileWrite(const char16_t* path, std::uint32_t flags, FileHandle& file)
{
    // Flag 1 wins over flag 2, so 3 acts like 1. With neither, a missing file is made and an
    // existing one is emptied.
    int mode = (flags & 1) ? 0 : (flags & 2) ? O_CREAT : O_CREAT | O_TRUNC;
    return OpenStatus(path, O_RDWR | mode, file);
}

HRESULT OpenFileWriteExclusive(const char16_t* path, bool keep, FileHandle& file)
{
    return OpenStatus(path, O_WRONLY | O_CREAT | (keep ? 0 : O_TRUNC), file);
}

FileHandle ReopenFileReadAsync(FileHandle file)
{
    // The duplicate shares the file position with the original, so a seek or plain read through
    // one moves the other; positional reads do not. Each handle needs its own close.
    return HandleFromDescriptor(fcntl(FileDescriptor(file), F_DUPFD_CLOEXEC, 0));
}

bool ReadFileAt(FileHandle file, void* buffer, std::uint32_t count, std::uint32_t& read)
{
    std::uint64_t got = 0;
    // An offset of -1 makes ReadLoop read at the current position and move it on.
    bool ok = ReadLoop(FileDescriptor(file), -1, buffer, count, got);
    read = static_cast<std::uint32_t>(got);
    return ok;
}

bool ReadFileAll(FileHandle file, void* buffer, std::uint64_t count)
{
    std::uint64_t got = 0;
    // A file that ends before count gives false although no read failed; errno is then left unset
    // by this call.
    return ReadLoop(FileDescriptor(file), -1, buffer, count, got) && got == count;
}

bool ReadFileAtPos(FileHandle file, std::uint64_t offset, void* buffer, std::uint32_t count,
                   std::uint32_t& read)
{
    std::uint64_t got = 0;
    // ReadLoop takes a negative offset as the current position, so offset must stay below 2^63.
    bool ok = ReadLoop(FileDescriptor(file), static_cast<std::int64_t>(offset), buffer, count, got);
    read = static_cast<std::uint32_t>(got);
    return ok;
}

bool WriteFileAll(FileHandle file, const void* data, std::uint64_t count)
{
    const auto* in = static_cast<const char*>(data);
    std::uint64_t done = 0;
    // Goes on after short writes from where the last one ended. A count of 0 succeeds without any
    // call. On failure, the bytes already taken stay written and the position has moved past them.
    while (done < count) {
        ssize_t put = write(FileDescriptor(file), in + done, static_cast<std::size_t>(std::min(count - done, MaxIoBytes)));
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return false;
        // A write that takes nothing would be asked again for ever: the device is full.
        if (put == 0) {
            errno = ENOSPC;
            return false;
        }
        done += static_cast<std::uint64_t>(put);
    }
    return true;
}

bool SeekFile(FileHandle file, std::uint64_t offset)
{
    return lseek(FileDescriptor(file), static_cast<off_t>(offset), SEEK_SET) >= 0;
}

bool SeekFileEnd(FileHandle file, std::uint64_t& position)
{
    off_t at = lseek(FileDescriptor(file), 0, SEEK_END);
    if (at < 0) return false;
    position = static_cast<std::uint64_t>(at);
    return true;
}

bool GetFilePos(FileHandle file, std::uint64_t& position)
{
    // Moving by 0 from the current position changes nothing and returns where it is. Pipes have no
    // position and fail here.
    off_t at = lseek(FileDescriptor(file), 0, SEEK_CUR);
    if (at < 0) return false;
    position = static_cast<std::uint64_t>(at);
    return true;
}

bool GetFileSize(FileHandle file, std::uint64_t& size)
{
    struct stat st;
    if (fstat(FileDescriptor(file), &st) != 0) return false;
    size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

bool SetFileEnd(FileHandle file)
{
    off_t at = lseek(FileDescriptor(file), 0, SEEK_CUR);
    // ftruncate takes a length, not a position, so the position is read first. A file that grows
    // reads as zeros in the new part, and the position stays at the new end.
    return at >= 0 && ftruncate(FileDescriptor(file), at) == 0;
}

bool SetFileEndAfterMap(FileHandle file, std::uint32_t)
{
    return SetFileEnd(file);
}

bool FlushFile(FileHandle file)
{
    return fsync(FileDescriptor(file)) == 0;
}

CAsyncRead* CreateAsyncRead()
{
    auto* context = new (std::nothrow) CAsyncRead{};
    // The nothrow form gives null instead of throwing, so that running out of memory goes through
    // RaiseNoMemory.
    if (context == nullptr) RaiseNoMemory();
    return context;
}

void DestroyAsyncRead(CAsyncRead* context)
{
    delete context;
}

// No read starts here, so buffer must stay valid until WaitAsyncRead has returned. A second
// request on the same context replaces the first.
void IssueAsyncRead(CAsyncRead* context, FileHandle file, std::uint64_t offset, void* buffer,
                    std::uint32_t count)
{
    *context = CAsyncRead{file, offset, buffer, count};
}

HRESULT WaitAsyncRead(CAsyncRead* context, FileHandle file, std::uint32_t& read)
{
    std::uint64_t got = 0;
    // Reads from the file passed in, not from the recorded hFile. The request is not cleared, so
    // another wait performs the same read again.
    bool ok = ReadLoop(FileDescriptor(file), static_cast<std::int64_t>(context->nOffset),
                       context->pBuffer, context->nCount, got);
    read = static_cast<std::uint32_t>(got);
    return ok ? S_OK : LastErrorFailure();
}

// Nothing is in flight between issue and wait, so there is nothing to stop; the recorded request
// stays in the context.
void CancelAsyncRead(CAsyncRead*, FileHandle) {}

}  // namespace ov
