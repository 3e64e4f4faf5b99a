#include "core/settings/sync/sync_folder_files.h"

#include "core/runtime/platform/files.h"
#include "core/runtime/platform/write_calls.h"
#include "core/settings/settings_json.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace ov {
namespace {

// The names this program writes: the manifest and item files, all printable ASCII, so
// they widen to UTF-16 unit by unit and can never climb out of the folder.
bool IsFolderFileName(std::string_view fileName)
{
    if (fileName != "sync.json" && !IsSyncSharedFileName(fileName))
        return false;
    for (const char c : fileName)
        if (c < 0x20 || c > 0x7e)
            return false;
    return true;
}

// Reads the regular file open at fd whole into out; false on any failure.
bool ReadWhole(int fd, std::size_t size, std::string& out)
{
    out.resize(size);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::pread(fd, out.data() + done, size - done, off_t(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += std::size_t(got);
    }
    // A file that grew after its size was taken is being written in place: what was read
    // is no whole file.
    char extra = 0;
    ssize_t more = 0;
    do
        more = ::pread(fd, &extra, 1, off_t(size));
    while (more < 0 && errno == EINTR);
    return more == 0;
}

bool SyncFolder(const std::u16string& folder)
{
    const CWriteFileCalls& calls = WriteFileCalls();
    const int fd = calls.pfnOpen(posix::PathToUtf8(folder.c_str()).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool synced = calls.pfnFsync(fd) == 0;
    calls.pfnClose(fd);
    return synced;
}

}  // namespace

CSyncFolderFiles::CSyncFolderFiles(const char16_t* folder)
{
    if (!folder || !*folder)
        return;
    m_strFolder = folder;
    while (!m_strFolder.empty() && m_strFolder.back() == u'/')
        m_strFolder.pop_back();
    m_bValid = true;
}

std::u16string CSyncFolderFiles::PathOf(std::string_view fileName) const
{
    if (!m_bValid || !IsFolderFileName(fileName))
        return {};
    std::u16string path = m_strFolder;
    path += u'/';
    for (const char c : fileName)
        path += char16_t(c);
    return path;
}

int CSyncFolderFiles::ReadFile(std::string_view fileName, std::string& out)
{
    out.clear();
    const std::u16string path = PathOf(fileName);
    if (path.empty())
        return -1;
    const std::string path8 = posix::PathToUtf8(path.c_str());
    // No links followed (a link could lead anywhere on this machine) and no waiting on a
    // pipe someone put there.
    int fd = -1;
    do
        fd = ::open(path8.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return errno == ENOENT ? 0 : -1;
    struct stat info {};
    const bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 0
                    && std::uint64_t(info.st_size) <= MaxSyncFolderFileBytes
                    && ReadWhole(fd, std::size_t(info.st_size), out);
    ::close(fd);
    if (!ok) {
        out.clear();
        return -1;
    }
    return 1;
}

bool CSyncFolderFiles::WriteFile(std::string_view fileName, std::string_view bytes)
{
    const std::u16string path = PathOf(fileName);
    if (path.empty())
        return false;
    // The replace would write through a link to its target: refuse a target that is not a
    // plain file of the folder.
    struct stat info {};
    if (::lstat(posix::PathToUtf8(path.c_str()).c_str(), &info) == 0 && !S_ISREG(info.st_mode))
        return false;
    // One folder sync before the manifest covers every item file written before it, at a
    // fraction of the cost of one sync per file.
    const bool manifest = fileName == "sync.json";
    if (manifest && m_bFolderUnsynced) {
        if (!SyncFolder(m_strFolder.empty() ? std::u16string(u"/") : m_strFolder))
            return false;
        m_bFolderUnsynced = false;
    }
    if (!ReplaceFileBytes(path.c_str(), bytes, false, manifest))
        return false;
    m_bFolderUnsynced = m_bFolderUnsynced || !manifest;
    return true;
}

void CSyncFolderFiles::RemoveFile(std::string_view fileName)
{
    const std::u16string path = PathOf(fileName);
    if (!path.empty())
        ::unlink(posix::PathToUtf8(path.c_str()).c_str());
}

bool HasSyncSharedSettings(const char16_t* folder)
{
    const std::u16string path = CSyncFolderFiles(folder).PathOf("sync.json");
    return !path.empty() && IsFileExist(path.c_str());
}

CSyncResult SyncSharedSettings(const char16_t* folder, ISyncSharedLocal& local, CSyncBase* pBase, uint32_t flags,
                               const char* app, const char* version)
{
    CSyncFolderFiles files(folder);
    return SyncSharedSettings(files, local, pBase, flags, app, version);
}

}  // namespace ov
