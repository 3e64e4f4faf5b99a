// Folder listing over opendir/fstatat and wildcard matching of file names.

#include "core/runtime/platform/folder_enum.h"

#include "core/runtime/kernels/scalar/scalar_kernels.h"
#include "core/runtime/platform/detail/path_utf.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unicode/unorm2.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace ov {
namespace {

std::string RealPath(const std::string& path)
{
    char* resolved = realpath(path.c_str(), nullptr);
    if (!resolved)
        return {};
    std::string r(resolved);
    std::free(resolved);
    return r;
}

// True when the resolved target is the listed folder or a folder above it.
bool IsSelfOrAncestor(const std::string& resolved, const std::string& base)
{
    if (resolved == base || resolved == "/")
        return true;
    return base.size() > resolved.size() && base.compare(0, resolved.size(), resolved) == 0 &&
           base[resolved.size()] == '/';
}

// An entry's name in UTF-16 as a walk lists it: each byte that is not UTF-8 becomes U+FFFD
// (not the lone surrogate that keeps it in a path), so NameProblem tells that the entry
// cannot be examined by its listed name.
std::u16string WalkName(std::string_view bytes)
{
    return ov::posix::detail::PathAsText(ov::posix::detail::Utf8ToUtf16(bytes));
}

// The name in UTF-16, composed when it is not already.
std::u16string EntryName(const char* bytes)
{
    const size_t len = std::strlen(bytes);
    if (len > size_t(INT_MAX))
        return {};
    std::u16string name = WalkName(std::string_view(bytes, len));
    if (name.empty())
        return name;
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
    if (U_FAILURE(status) || unorm2_isNormalized(nfc, name.data(), int32_t(name.size()), &status) || U_FAILURE(status))
        return name;
    std::u16string composed(3 * name.size() + 16, u'\0');
    status = U_ZERO_ERROR;
    const int32_t n = unorm2_normalize(nfc, name.data(), int32_t(name.size()), composed.data(),
                                       int32_t(composed.size()), &status);
    if (U_FAILURE(status) || n <= 0)
        return name;
    composed.resize(size_t(n));
    return composed;
}

char16_t UpperUnit(char16_t u)
{
    char16_t out;
    ov::scalar::MakeUpperFast(&u, &out, 1);
    return out;
}

bool NameBefore(const CDirEntry& a, const CDirEntry& b)
{
    const size_t n = std::min(a.m_sName.size(), b.m_sName.size());
    for (size_t i = 0; i < n; ++i) {
        const char16_t x = UpperUnit(a.m_sName[i]), y = UpperUnit(b.m_sName[i]);
        if (x != y)
            return x < y;
    }
    if (a.m_sName.size() != b.m_sName.size())
        return a.m_sName.size() < b.m_sName.size();
    return a.m_sName < b.m_sName;
}

std::u16string Widened(const std::string& path)
{
    return WalkName(path);
}

// A name or path as the system holds it, without loss: a byte that is not UTF-8 travels as the
// lone surrogate that gives it back (see posix::PathFromUtf8), so a path built from it opens
// the same file.
std::u16string Kept(const std::string& path)
{
    return posix::PathFromUtf8(path);
}

// The reason an entry cannot be examined by its name, before anything is read: a name
// that does not come back to the same bytes (not UTF-8), or a path past the platform's
// limit. 0 when neither.
HRESULT NameProblem(const char* rawName, const std::u16string& wide, const std::string& folder)
{
    const size_t bytes = std::strlen(rawName);
    const bool ascii = std::all_of(rawName, rawName + bytes, [](char c) { return (unsigned char)c < 0x80; });
    if (!ascii && posix::PathToUtf8(wide.c_str()) != rawName)
        return StatusFromErrno(EILSEQ);
    if (folder.size() + 1 + bytes >= size_t(PATH_MAX))
        return StatusFromErrno(ENAMETOOLONG);
    return S_OK;
}

// Reads one entry; false when it vanished, cannot be examined (unless such entries are
// reported), or links back up the tree.
bool ReadEntry(int dirFd, const char* rawName, const std::string& folder, const std::string& base,
               uint32_t options, CDirEntry& e)
{
    const bool report = (options & EnumReportUnexamined) != 0;
    e.m_hrError = S_OK;
    struct stat st;
    if (fstatat(dirFd, rawName, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (!report || errno == ENOENT)
            return false;  // vanished meanwhile, or not to be reported
        e.m_hrError = LastErrorFailure();
        std::memset(&st, 0, sizeof st);
    }
    e.m_bLink = S_ISLNK(st.st_mode);
    if (e.m_bLink) {
        struct stat target;
        if (fstatat(dirFd, rawName, &target, 0) == 0) {
            st = target;
            if ((S_ISDIR(st.st_mode) && !base.empty()) || (options & EnumResolveLinks)) {
                const std::string resolved = RealPath(base + "/" + rawName);
                if (S_ISDIR(st.st_mode) && !resolved.empty() && IsSelfOrAncestor(resolved, base))
                    return false;
                if (options & EnumResolveLinks)
                    e.m_sTarget = (options & EnumRawNames) ? Kept(resolved) : Widened(resolved);
            }
        } else if (report) {
            e.m_hrError = LastErrorFailure();  // the target is missing or the links loop
        }
    }
    e.m_sName = (options & EnumRawNames) ? Kept(rawName) : EntryName(rawName);
    if (report && e.m_hrError == S_OK)
        e.m_hrError = NameProblem(rawName, (options & EnumRawNames) ? e.m_sName : Widened(rawName), folder);
    e.m_bDir = S_ISDIR(st.st_mode);
    e.m_nSize = e.m_bDir ? 0 : uint64_t(st.st_size);
    e.m_ftWrite = posix::FileTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    e.m_bHidden = rawName[0] == '.';
    e.m_bReadOnly = (st.st_mode & 0222) == 0;
    e.m_nDevice = uint64_t(st.st_dev);
    e.m_nInode = uint64_t(st.st_ino);
    return true;
}

char16_t FoldUnit(char16_t u)
{
    if (u < 0x80)
        return u >= u'A' && u <= u'Z' ? char16_t(u + 0x20) : u;
    char16_t out;
    ov::scalar::MakeLowerFast(&u, &out, 1);
    return out;
}


} // namespace

HRESULT ListDirectory(const char16_t* folder, std::vector<CDirEntry>& entries, uint32_t options,
                      PfnDirNameFilter keepFile, void* context)
{
    const std::string path = posix::PathToUtf8(folder);
    DIR* dir = opendir(path.c_str());
    if (!dir)
        return LastErrorResult();
    const std::string base = RealPath(path);
    std::u16string name;
    for (;;) {
        // readdir answers null both at the end and on a read error: errno tells them
        // apart, and a listing cut short by an error is no listing.
        errno = 0;
        const dirent* d = readdir(dir);
        if (!d) {
            const int error = errno;
            closedir(dir);
            if (error != 0)
                return StatusFromErrno(error);
            break;
        }
        if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0)
            continue;
        if (keepFile && d->d_type == DT_REG) {
            // A plain file whose name is not wanted costs no examination.
            name = (options & EnumRawNames) ? Kept(d->d_name) : EntryName(d->d_name);
            if (!keepFile(context, name))
                continue;
        }
        CDirEntry e{};
        if (ReadEntry(dirfd(dir), d->d_name, path, base, options, e))
            entries.push_back(std::move(e));
    }
    if (!(options & EnumUnsorted))
        std::sort(entries.begin(), entries.end(), NameBefore);
    return S_OK;
}

HRESULT EnumDirectory(const char16_t* folder, PfnDirEntry callback, void* context, uint32_t options)
{
    std::vector<CDirEntry> entries;
    const HRESULT listed = ListDirectory(folder, entries, options);
    if (Failed(listed))
        return listed;
    for (const CDirEntry& e : entries)
        if (!callback(context, e))
            break;
    return S_OK;
}

std::u16string ResolvedPath(const char16_t* path)
{
    const std::string resolved = RealPath(posix::PathToUtf8(path));
    return resolved.empty() ? std::u16string() : Kept(resolved);
}

bool IsStarDotStar(const char16_t* first, const char16_t* last)
{
    return last - first == 3 && first[0] == u'*' && first[1] == u'.' && first[2] == u'*';
}

bool MatchWildcard(const char16_t* nameFirst, const char16_t* nameLast, const char16_t* patFirst,
                   const char16_t* patLast)
{
    const char16_t* n = nameFirst;
    const char16_t* p = patFirst;
    const char16_t* s = nullptr;  // name position after the last star's match
    const char16_t* r = nullptr;  // pattern position after the last star
    while (n < nameLast) {
        if (IsStarDotStar(p, patLast))
            return true;
        if (p < patLast && *p == u'?') {
            ++n, ++p;
            continue;
        }
        if (p < patLast && *p == u'*') {
            ++p;
            const char16_t* q = p;
            while (q < patLast && *q == u' ')
                ++q;
            if (q < patLast)
                p = q;  // spaces directly after a star are skipped when more follows
            r = p, s = n;
            continue;
        }
        if (p < patLast && FoldUnit(*p) == FoldUnit(*n)) {
            ++n, ++p;
            continue;
        }
        if (!r)
            return false;
        n = s + 1, p = r, s = n;  // the star takes one more name unit
    }
    if (IsStarDotStar(p, patLast))
        return true;
    while (p < patLast && *p == u'*')
        ++p;
    return p == patLast || (patLast - p == 1 && *p == u'?');
}

} // namespace ov
