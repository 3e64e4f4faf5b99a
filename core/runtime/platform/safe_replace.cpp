// Replacing a file through a synced temporary file and one rename, or, where a rename would
// change the file's identity, by copying over it after reserving its size.

#include "core/runtime/platform/safe_replace.h"

#include "core/runtime/platform/detail/path_utf.h"
#include "core/runtime/platform/files.h"
#include "core/runtime/platform/write_calls.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ov {
namespace {

constexpr size_t CopyChunk = CSafeReplace::CopyPieceBytes;

// Pieces of CopyChunk bytes that bytes fill, the last one begun counted.
uint64_t PiecesOf(uint64_t bytes)
{
    return (bytes + CopyChunk - 1) / CopyChunk;
}

std::u16string ToUtf16(const std::string& utf8)
{
    return posix::detail::Utf8ToUtf16(utf8);
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string Realpath(const std::string& path)
{
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    return resolved ? std::string(resolved.get()) : std::string();
}

bool InOwnGroups(gid_t gid)
{
    if (gid == ::getegid())
        return true;
    const int n = ::getgroups(0, nullptr);
    if (n <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<size_t>(n));
    const int got = ::getgroups(n, groups.data());
    for (int i = 0; i < got; ++i)
        if (groups[static_cast<size_t>(i)] == gid)
            return true;
    return false;
}

// Six characters of a name nobody else picks: a per-process random stream mixed with a
// counter, over letters and digits.
std::string RandomSuffix()
{
    static constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::atomic<uint64_t> counter{0};
    thread_local std::mt19937_64 engine(std::random_device{}() ^
                                        uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()));
    uint64_t bits = engine() ^ (counter.fetch_add(1, std::memory_order_relaxed) * 0x9E3779B97F4A7C15ull);
    std::string out(6, 'x');
    for (char& c : out) {
        c = Alphabet[bits % 62];
        bits /= 62;
    }
    return out;
}

// Whether a failure to make or fill a file came from a folder without room.
bool NoRoom(int errorNumber)
{
    return errorNumber == ENOSPC || errorNumber == EDQUOT || errorNumber == EFBIG;
}

}  // namespace

std::string TemporaryFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? std::string(tmp) : std::string("/tmp");
}

std::string ResolveSaveTarget(const std::string& path, int* error)
{
    int why = ENOENT;
    const auto refuse = [&] {
        if (error)
            *error = why;
        return std::string();
    };
    if (path.empty())
        return refuse();
    std::string resolved = Realpath(path);
    if (!resolved.empty())
        return resolved;
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty()) {
        why = EISDIR;
        return refuse();
    }
    errno = 0;
    const std::string folder = Realpath(FolderOf(path));
    if (folder.empty()) {
        // The folder's own reason: missing, a file on the way, no permission, a loop.
        why = errno != 0 ? errno : ENOENT;
        return refuse();
    }
    return folder == "/" ? "/" + name : folder + "/" + name;
}

CSafeReplace::~CSafeReplace()
{
    Abort();
}

HRESULT CSafeReplace::CreateFileIn(const std::string& folder, mode_t mode, int& fd, std::string& name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = folder;
        if (name.empty() || name.back() != '/')
            name += '/';
        name += "ovT" + RandomSuffix();
        fd = WriteFileCalls().pfnOpen(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0)
            return S_OK;
        if (errno != EEXIST)
            return LastErrorFailure();
    }
    name.clear();
    return StatusFromErrno(EEXIST);
}

HRESULT CSafeReplace::CreateTemp(const std::string& folder)
{
    // Only we may read the new text before it is in place: a private temporary file outside
    // the target's folder, and one beside an existing target (it takes the target's mode
    // when it replaces it, and the target may be private). Beside a new target it starts
    // with the mode a new file gets, which the new target keeps.
    const mode_t mode = m_form == EForm::CopyOver || m_bTargetExisted ? 0600 : 0666;
    int fd = -1;
    std::string name;
    const HRESULT hr = CreateFileIn(folder, mode, fd, name);
    if (hr != S_OK)
        return hr;
    m_fdTemp = fd;
    m_strTemp8 = name;
    m_strTemp = ToUtf16(name);
    return S_OK;
}

HRESULT CSafeReplace::Begin(const char16_t* target)
{
    Abort();
    int why = 0;
    m_strTarget8 = ResolveSaveTarget(posix::PathToUtf8(target), &why);
    if (m_strTarget8.empty())
        return why == EISDIR ? E_IS_FOLDER : StatusFromErrno(why);
    m_strTarget = ToUtf16(m_strTarget8);
    m_strFolder8 = FolderOf(m_strTarget8);
    m_form = EForm::Rename;
    m_bModeSet = false;
    m_strKept8.clear();

    struct stat info {};
    m_bTargetExisted = ::stat(m_strTarget8.c_str(), &info) == 0;
    if (m_bTargetExisted) {
        if (S_ISDIR(info.st_mode))
            return E_IS_FOLDER;
        m_mode = info.st_mode & 07777;
        m_uid = info.st_uid;
        m_gid = info.st_gid;
        const bool root = ::geteuid() == 0;
        const bool foreignOwner = !root && (m_uid != ::geteuid() || !InOwnGroups(m_gid));
        if (info.st_nlink > 1 || foreignOwner || !S_ISREG(info.st_mode))
            m_form = EForm::CopyOver;
    }
    if (m_form == EForm::Rename) {
        const HRESULT hr = CreateTemp(m_strFolder8);
        if (hr == S_OK)
            return S_OK;
        // A folder where we may not make files: an existing target we can write is still
        // saved, by copying over it.
        const bool noEntry = hr == StatusFromErrno(EACCES) || hr == StatusFromErrno(EPERM);
        if (!noEntry || !m_bTargetExisted || ::access(m_strTarget8.c_str(), W_OK) != 0)
            return hr;
        m_form = EForm::CopyOver;
    }
    if (::access(m_strTarget8.c_str(), W_OK) != 0)
        return LastErrorFailure();
    return CreateTemp(TemporaryFolder());
}

void CSafeReplace::CloseTemp()
{
    if (m_fdTemp >= 0) {
        WriteFileCalls().pfnClose(m_fdTemp);
        m_fdTemp = -1;
    }
}

void CSafeReplace::Abort()
{
    CloseTemp();
    if (!m_strTemp8.empty()) {
        WriteFileCalls().pfnUnlink(m_strTemp8.c_str());
        m_strTemp8.clear();
        m_strTemp.clear();
    }
}

HRESULT CSafeReplace::SetMode(mode_t mode)
{
    if (m_fdTemp < 0)
        return E_FAIL;
    if (WriteFileCalls().pfnFchmod(m_fdTemp, mode) != 0)
        return LastErrorFailure();
    m_mode = mode;
    m_bModeSet = true;
    return S_OK;
}

HRESULT CSafeReplace::Commit()
{
    if (m_fdTemp < 0)
        return E_FAIL;
    const HRESULT hr = m_form == EForm::Rename ? CommitRename() : CommitCopyOver();
    if (Failed(hr))
        Abort();
    return hr;
}

HRESULT CSafeReplace::CommitRename()
{
    const CWriteFileCalls& calls = WriteFileCalls();
    if (calls.pfnFsync(m_fdTemp) != 0)
        return LastErrorFailure();
    if (m_bTargetExisted || m_bModeSet) {
        // Owner first: changing the owner clears the set-id bits that the mode then restores.
        if (m_bTargetExisted && calls.pfnFchown(m_fdTemp, m_uid, m_gid) != 0)
            return LastErrorFailure();
        if (calls.pfnFchmod(m_fdTemp, m_mode) != 0)
            return LastErrorFailure();
    }
    const int fd = m_fdTemp;
    m_fdTemp = -1;
    if (calls.pfnClose(fd) != 0)
        return LastErrorFailure();
    if (calls.pfnRename(m_strTemp8.c_str(), m_strTarget8.c_str()) != 0)
        return LastErrorFailure();
    m_strTemp8.clear();
    m_strTemp.clear();
    if (!m_bFolderSync)
        return S_OK;

    const int folder = calls.pfnOpen(m_strFolder8.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (folder < 0)
        return S_FOLDER_NOT_SYNCED;
    const bool synced = calls.pfnFsync(folder) == 0;
    calls.pfnClose(folder);
    return synced ? S_OK : S_FOLDER_NOT_SYNCED;
}

namespace {

// Told of each piece copied (its bytes); false stops the copy with ECANCELED.
using PieceCopied = std::function<bool(uint64_t)>;

// Copies [0, size) of from over to, through chunk; 0 or the errno of the failing call
// (ECANCELED when piece, given, asked to stop).
int CopyBytes(int from, int to, off_t size, char* chunk, const PieceCopied* piece)
{
    const CWriteFileCalls& calls = WriteFileCalls();
    for (off_t pos = 0; pos < size;) {
        const size_t want = static_cast<size_t>(std::min<off_t>(size - pos, off_t(CopyChunk)));
        const ssize_t got = ::pread(from, chunk, want, pos);
        if (got <= 0)
            return got < 0 ? errno : EIO;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = calls.pfnPwrite(to, chunk + done, size_t(got - done), pos + done);
            if (put <= 0)
                return put < 0 ? errno : EIO;
            done += put;
        }
        pos += got;
        if (piece && !(*piece)(uint64_t(got)))
            return ECANCELED;
    }
    return 0;
}

// Makes to hold exactly the size bytes of from, on the device: 0 or the errno that stopped it.
int RewriteWith(int from, int to, off_t size, char* chunk, const PieceCopied* piece = nullptr)
{
    const CWriteFileCalls& calls = WriteFileCalls();
    if (const int error = CopyBytes(from, to, size, chunk, piece); error != 0)
        return error;
    if (calls.pfnFtruncate(to, size) != 0 || calls.pfnFsync(to) != 0)
        return errno ? errno : EIO;
    return 0;
}

}  // namespace

HRESULT CSafeReplace::CommitCopyOver()
{
    const CWriteFileCalls& calls = WriteFileCalls();
    if (calls.pfnFsync(m_fdTemp) != 0)
        return LastErrorFailure();
    struct stat info {};
    if (calls.pfnFstat(m_fdTemp, &info) != 0)
        return LastErrorFailure();
    const off_t size = info.st_size;

    // The target is read too: its old bytes are kept apart before the first of them changes.
    // A target the user may write but not read is copied over as before, without that guard.
    bool guarded = true;
    int target = calls.pfnOpen(m_strTarget8.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (target < 0 && errno == EACCES) {
        guarded = false;
        target = calls.pfnOpen(m_strTarget8.c_str(), O_WRONLY | O_CLOEXEC, 0);
    }
    if (target < 0)
        return LastErrorFailure();
    std::unique_ptr<char[]> chunk(new (std::nothrow) char[CopyChunk]);
    int kept = -1;
    std::string keptName;
    const auto dropKept = [&] {
        if (kept >= 0)
            calls.pfnClose(kept);
        if (!keptName.empty())
            calls.pfnUnlink(keptName.c_str());
        kept = -1;
        keptName.clear();
    };
    // Before the target changes: a failure leaves it as it was.
    const auto refuse = [&](int errorNumber) {
        dropKept();
        calls.pfnClose(target);
        return StatusFromErrno(errorNumber ? errorNumber : EIO);
    };
    if (!chunk)
        return refuse(ENOMEM);
    struct stat old {};
    if (calls.pfnFstat(target, &old) != 0)
        return refuse(errno);
    // Both copies are told as one count of pieces, each piece once (a short read within
    // a piece is not told again); only a guarded copy may be stopped.
    const uint64_t total = (guarded ? PiecesOf(uint64_t(old.st_size)) : 0) + PiecesOf(uint64_t(size));
    uint64_t before = 0, copied = 0, told = 0;  // pieces of the copies done, bytes of this copy
    const PieceCopied piece = [&](uint64_t bytes) {
        copied += bytes;
        const uint64_t done = before + PiecesOf(copied);
        if (!m_copyProgress || done == told)
            return true;
        told = done;
        return m_copyProgress(done, total, guarded) || !guarded;
    };
    // The old bytes are kept in the temporary folder; a folder without room for them is
    // said as such (the target's own disk may have room).
    if (guarded) {
        if (const HRESULT hr = CreateFileIn(TemporaryFolder(), 0600, kept, keptName); hr != S_OK) {
            calls.pfnClose(target);
            return NoRoom(ErrnoFromStatus(hr)) ? E_NO_ROOM_TO_KEEP_OLD_BYTES : hr;
        }
        if (const int error = RewriteWith(target, kept, old.st_size, chunk.get(), &piece); error != 0) {
            const HRESULT hr = refuse(error);
            return NoRoom(error) ? E_NO_ROOM_TO_KEEP_OLD_BYTES : error == ECANCELED ? E_ABORT : hr;
        }
    }
    before = told;
    copied = 0;
    // Reserve the whole size first, so a full disk stops the save before the first byte of
    // the target changes. File systems without reservation are copied to all the same. A
    // failed reservation may still have grown the target (a partial one, or zeros written
    // where the system has none): it is cut back to its old size.
    if (size > 0) {
        const int reserved = calls.pfnFallocate(target, 0, size);
        if (reserved != 0 && reserved != EOPNOTSUPP && reserved != EINVAL) {
            calls.pfnFtruncate(target, old.st_size);
            return refuse(reserved);
        }
    }
    if (!guarded) {
        // Nothing to put back: a failure part-way leaves the target as far as it got.
        if (const int error = RewriteWith(m_fdTemp, target, size, chunk.get(), &piece); error != 0)
            return refuse(error);
        if (calls.pfnClose(target) != 0)
            return LastErrorFailure();
        Abort();
        return S_OK;
    }
    // From the reservation on the target may have changed: a failure puts the old bytes back.
    if (const int error = RewriteWith(m_fdTemp, target, size, chunk.get(), &piece); error != 0) {
        HRESULT status = error == ECANCELED ? E_ABORT : StatusFromErrno(error);
        if (RewriteWith(kept, target, old.st_size, chunk.get()) == 0) {
            dropKept();
        } else {
            calls.pfnClose(kept);
            m_strKept8 = keptName;
            std::fprintf(stderr, "Orvane core: the save of %s stopped part-way; its old bytes are kept in %s\n",
                         m_strTarget8.c_str(), keptName.c_str());
            status = E_OLD_BYTES_KEPT_APART;
        }
        calls.pfnClose(target);
        return status;
    }
    dropKept();
    if (calls.pfnClose(target) != 0)
        return LastErrorFailure();
    Abort();  // the temporary copy is no longer needed
    return S_OK;
}

bool WriteAllTo(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(size_t(n));
    }
    return true;
}

}  // namespace ov
