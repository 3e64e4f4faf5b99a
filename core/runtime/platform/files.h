#pragma once
// Files, paths and temporary files: opaque handles (descriptor + 1), UTF-16 paths, status
// values and file times in 100-ns units since 1601, over POSIX.

#include "core/runtime/platform/status.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace ov {

/// A file handle: the POSIX descriptor plus 1, so no valid handle is 0; invalid is -1.
using FileHandle = void*;

/// A file time: 100-ns intervals since 1 January 1601 UTC.
using FileTime = std::uint64_t;

/// The invalid handle (all ones).
FileHandle InvalidFileHandle();
/// The handle of a descriptor (descriptor + 1); -1 gives the invalid handle.
FileHandle HandleFromDescriptor(int fd);
/// The descriptor of a handle (handle - 1).
int FileDescriptor(FileHandle file);

/// Closes the handle; the result of `close` (0 or -1, reason in the last error).
int CloseFile(FileHandle file);
/// Closes the handle; 0 or the failure status.
HRESULT TryCloseFile(FileHandle file);

namespace posix {
/// The path's bytes as they go to the system; an empty or null path gives "". The lone
/// surrogates PathFromUtf8 makes of bytes that are not UTF-8 give those bytes back.
std::string PathToUtf8(const char16_t* path);
/// A path's bytes as the UTF-16 path the core takes, without loss (see PathToUtf8).
std::u16string PathFromUtf8(std::string_view path);
/// A time of the system (seconds and nanoseconds since 1970) as a file time.
FileTime FileTimeFromUnix(std::int64_t seconds, std::int64_t nanoseconds);
}  // namespace posix

/// The file's current path into buffer (capacity in units, with its terminating 0); returns
/// the length. When the buffer is too small, sets ERANGE and returns length + 1 without
/// writing. 0 when the system cannot tell.
std::uint32_t GetFilePath(FileHandle file, char16_t* buffer, std::uint32_t capacity);
/// A relative, non-empty path joined to the working folder as folder/path; any other path,
/// or any path when the working folder cannot be read, unchanged. Nothing is resolved.
std::u16string GetFullPath(const char16_t* path);

/// Always false here.
bool IsNetworkPath(const char16_t* path);
/// Always 0 here (not known).
std::uint32_t GetVolumeSectorSize(const char16_t* path);
/// Always true here.
bool CanMapFileOnDrive(const char16_t* path, bool write);
/// Always true here.
bool VolumeHoldsLargeFiles(FileHandle file);
/// Does nothing; true.
bool SetFileCreationTime(FileHandle file, FileTime time);
/// Does nothing; true.
bool SetFileAccessControl(const char16_t* path, const void* security);

// Opening. Every descriptor is close-on-exec; created files get mode 0666 before the
// process mask. Status results are 0 or the failure status, with the handle invalid.
// No open waits: a FIFO without a writer opens at once (and reads as empty), one opened for
// writing without a reader fails, and a terminal never becomes the controlling one.

/// `open` with O_CLOEXEC, O_NOCTTY and O_NONBLOCK added, EINTR retried; unless flags ask for
/// O_NONBLOCK themselves, the descriptor reads and writes blocking again once it is open.
/// -1 with errno on failure.
int OpenWithoutBlocking(const char* path, int flags, unsigned mode);

/// Opens for reading; the handle or the invalid handle.
FileHandle OpenFileRead(const char16_t* path, bool unused = false);
/// Opens for reading.
HRESULT OpenFileReadSequential(const char16_t* path, FileHandle& file);
/// Opens for reading; flag 4 also drops the system's cached pages of the file.
FileHandle OpenFileReadShared(const char16_t* path, std::uint32_t flags);
/// Opens an existing file for reading and writing.
HRESULT OpenFileUpdate(const char16_t* path, FileHandle& file);
/// Opens for reading and writing: flag 1 existing files only; else flag 2 creates a missing
/// file and keeps contents; neither creates or truncates.
HRESULT OpenFileWrite(const char16_t* path, std::uint32_t flags, FileHandle& file);
/// Opens for writing only, creating; truncates unless keep.
HRESULT OpenFileWriteExclusive(const char16_t* path, bool keep, FileHandle& file);
/// A second handle on the same open file; the invalid handle on failure.
FileHandle ReopenFileReadAsync(FileHandle file);

// Reading, writing, positioning: true on success, the reason in the last error otherwise.

/// Reads at the current position until count bytes or the end; read gets the bytes read
/// (also on failure).
bool ReadFileAt(FileHandle file, void* buffer, std::uint32_t count, std::uint32_t& read);
/// True only when exactly count bytes were read.
bool ReadFileAll(FileHandle file, void* buffer, std::uint64_t count);
/// Positional read from offset until count bytes or the end; the file position stays.
bool ReadFileAtPos(FileHandle file, std::uint64_t offset, void* buffer, std::uint32_t count,
                   std::uint32_t& read);
/// Writes everything or fails.
bool WriteFileAll(FileHandle file, const void* data, std::uint64_t count);
/// Moves to offset from the start.
bool SeekFile(FileHandle file, std::uint64_t offset);
/// Moves to the end; position gets it.
bool SeekFileEnd(FileHandle file, std::uint64_t& position);
/// The current position.
bool GetFilePos(FileHandle file, std::uint64_t& position);
/// The file's size.
bool GetFileSize(FileHandle file, std::uint64_t& size);
/// Truncates or extends the file to the current position.
bool SetFileEnd(FileHandle file);
/// As `ov::SetFileEnd`; the second value is ignored (writers pass 60,000 after unmapping).
bool SetFileEndAfterMap(FileHandle file, std::uint32_t unused);
/// Writes the file's data to the device (`fsync`).
bool FlushFile(FileHandle file);

/// A recorded read request; the read happens in `ov::WaitAsyncRead`.
struct CAsyncRead {
    FileHandle hFile;
    std::uint64_t nOffset;
    void* pBuffer;
    std::uint32_t nCount;
};

/// A zeroed context; never null (raises out of memory).
CAsyncRead* CreateAsyncRead();
void DestroyAsyncRead(CAsyncRead* context);
/// Records the request only.
void IssueAsyncRead(CAsyncRead* context, FileHandle file, std::uint64_t offset, void* buffer,
                    std::uint32_t count);
/// Performs the recorded read on file (positional, stops at the end); 0 or the failure
/// status, read gets the bytes read so far.
HRESULT WaitAsyncRead(CAsyncRead* context, FileHandle file, std::uint32_t& read);
/// Does nothing.
void CancelAsyncRead(CAsyncRead* context, FileHandle file);

// Facts by path (links followed).

/// 0; 0x80070002 when missing, 0x80070003 when a parent is not a folder, else 0x80004005.
HRESULT GetFileStat(const char16_t* path, std::uint64_t* size, FileTime* modified);
/// The path exists and is not a folder.
bool IsFileExist(const char16_t* path);
/// The path exists and has no write permission bit.
bool IsReadOnlyFile(const char16_t* path);
/// Both exist and are the same file (device and serial number).
bool IsSameFile(const char16_t* path1, const char16_t* path2);

/// A file's identity on disk as noted at one moment. A serial number a deleted file freed may
/// be taken by a file made later; where the file system keeps birth times, the birth time
/// tells the two apart.
struct CFileIdentity {
    std::uint64_t device = 0;
    std::uint64_t serial = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;  // status change time: set by the kernel on every write, by no tool
    std::int64_t birthNs = 0;
    bool hasBirth = false;  // the file system gave a birth time
};
/// The identity of the file at path (UTF-8, links followed); false when it cannot be read.
bool FileIdentityAt(const std::string& path, CFileIdentity& identity);
/// The identity of the open file; false when it cannot be read.
bool FileIdentityOf(FileHandle file, CFileIdentity& identity);
/// Whether an identity noted earlier and one read now may be the same file: the same device
/// and serial number and, where both have a birth time, the same birth time (without birth
/// times a serial number taken again cannot be told from the file that had it).
bool MayBeSameFile(const CFileIdentity& earlier, const CFileIdentity& now);
/// Test seam: while refused, the identity readers take the road of a kernel or sandbox that
/// refuses statx (ENOSYS or EPERM): stat, without a birth time.
void SetStatxRefusedForTest(bool refused);
/// Bytes available to unprivileged users on the path's file system.
bool GetFreeDiskSpace(const char16_t* path, std::uint64_t& bytes);
/// The present moment.
FileTime GetNowFileTime();

// Changing files by path.

/// Sets access and modification time to now.
bool SetFileWriteTimeNow(const char16_t* path);
/// Attribute bit 1 (read-only) clears every write bit; otherwise sets the owner's.
bool SetFileAttr(const char16_t* path, std::uint32_t attributes);
bool RemoveFile(const char16_t* path);
/// True when made or when the name already exists.
bool CreateFolder(const char16_t* path);
/// Renames newFile over target in one step.
bool ReplaceFileAtomic(const char16_t* newFile, const char16_t* target);
/// Copies the contents and permission bits. Without overwrite an existing destination
/// fails; copying a file onto itself fails (EINVAL) and leaves it intact.
bool CopyFileTo(const char16_t* source, const char16_t* destination, bool overwrite);

// Temporary files.

/// A new, empty file "ORVXXXXXX" in folder ("" = working folder), open for reading and
/// writing; with unlink its name is removed at once.
HRESULT CreateTempFile(const char16_t* folder, FileHandle& file, bool unlink);
/// Creates an empty file named by up to 3 bytes of prefix (never a cut character) and six
/// random characters in folder, closes it and returns its path.
HRESULT CreateTempFileName(const char16_t* folder, const char16_t* prefix, std::u16string& path);

}  // namespace ov
