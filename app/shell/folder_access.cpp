/*
 * Reads files from local paths or "file:" URLs under a byte limit, and answers folder-access
 * questions with a plain yes, since no sandbox stands in between. ContentsOfFile turns its
 * argument into a local path and passes it through ContentsOfLocalFile to ReadLocalFile, where the
 * opening, checking and reading happen. PathForm gives paths one textual shape, which LiesUnder
 * and the test grant rely on. The test grant is the only state kept between calls.
 */
#include "app/shell/folder_access.h"

#include "core/runtime/platform/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <new>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A local path from a path or a "file:" URL; nullopt for any other URL.
std::optional<std::string> LocalPath(std::string_view path)
{
    constexpr std::string_view FileScheme = "file://";
    if (path.substr(0, FileScheme.size()) == FileScheme) {
        std::string_view rest = path.substr(FileScheme.size());
        if (rest.substr(0, 9) == "localhost")
            rest.remove_prefix(9);
        if (rest.empty() || rest[0] != '/')
            return std::nullopt;
        std::string local;
        for (size_t i = 0; i < rest.size(); ++i) {
            // The value of a hex digit, or -1. Setting bit 0x20 folds "A" to "F" onto the
            // lower-case letters.
            auto hex = [](char c) { return c >= '0' && c <= '9' ? c - '0' : (c | 0x20) >= 'a' && (c | 0x20) <= 'f' ? (c | 0x20) - 'a' + 10 : -1; };
            // "%41" becomes 4 * 16 + 1 = 65, "A". A "%" without two hex digits after it, as in
            // "50%" or "%zz", stays as it is.
            if (rest[i] == '%' && i + 2 < rest.size() && hex(rest[i + 1]) >= 0 && hex(rest[i + 2]) >= 0) {
                local += char(hex(rest[i + 1]) * 16 + hex(rest[i + 2]));
                i += 2;
            } else {
                local += rest[i];
            }
        }
        return local;
    }
    const size_t colon = path.find(':');
    const size_t slash = path.find('/');
    if (colon != std::string_view::npos && (slash == std::string_view::npos || colon < slash))
        return std::nullopt;  // a URL of another scheme
    if (path.empty())
        return std::nullopt;
    return std::string(path);
}

}  // namespace

namespace {
std::string g_testGrant;
}  // namespace

void OVFolderAccess::GrantForTests(std::string_view path)
{
    // The empty path is kept apart because PathForm would turn it into "/", which is not the empty
    // string that means no grant.
    g_testGrant = path.empty() ? std::string() : PathForm(path);
}

const std::string& OVFolderAccess::TestGrant()
{
    return g_testGrant;
}

// Without a sandbox every folder may be read; a test grant only adds to that.
bool OVFolderAccess::IsKept(std::string_view)
{
    return true;
}

bool OVFolderAccess::IsGranted(std::string_view path)
{
    return IsKept(path);
}

void OVFolderAccess::RequestFolder(std::string_view folder, std::string_view,
                                   const std::function<void(bool)>& completion)
{
    // The completion runs before RequestFolder returns, so a caller must be ready for it by then.
    if (completion)
        completion(IsGranted(folder));
}

void OVFolderAccess::GrantUrl(std::string_view) {}

std::optional<std::string> OVFolderAccess::ContentsOfFile(std::string_view path)
{
    const std::optional<std::string> local = LocalPath(path);
    if (!local)
        return std::nullopt;
    return ContentsOfLocalFile(local->c_str(), MaxFileBytes, true);
}

std::optional<std::string> OVFolderAccess::ContentsOfLocalFile(const char* path, std::size_t maxBytes, bool followLink)
{
    return ReadLocalFile(path, maxBytes, followLink).bytes;
}

OVFolderAccess::CLocalRead OVFolderAccess::ReadLocalFile(const char* path, std::size_t maxBytes, bool followLink)
{
    CLocalRead result;
    const int fd = ov::OpenWithoutBlocking(path, O_RDONLY | (followLink ? 0 : O_NOFOLLOW), 0);
    if (fd < 0) {
        result.failure = EReadFailure::CannotOpen;
        result.errorNumber = errno;
        return result;
    }
    struct stat info {};
    // The checks ask the open descriptor, not the path, so they concern the very file that is read
    // even if the path is replaced meanwhile.
    if (::fstat(fd, &info) != 0) {
        result.failure = EReadFailure::CannotRead;
        result.errorNumber = errno;
    } else if (!S_ISREG(info.st_mode)) {
        result.failure = EReadFailure::NotRegular;
    } else if (uint64_t(info.st_size) > maxBytes) {
        result.failure = EReadFailure::TooLarge;
    } else {
        try {
            // Reads until the end of the file: one that grew past the bound is refused too.
            std::string bytes(size_t(info.st_size) + 1, '\0');
            // The buffer has one byte more than the reported size: for a file of 10 bytes the
            // first read can get 10, and the second finds the end in the spare byte without
            // growing the buffer.
            size_t got = 0;
            for (;;) {
                if (got == bytes.size()) {
                    if (got > maxBytes) {
                        result.failure = EReadFailure::TooLarge;
                        break;
                    }
                    // Doubles the buffer up to one byte past the limit. That last byte is what
                    // shows a file to be too large: with maxBytes 100, a got of 101 is refused
                    // above.
                    bytes.resize(std::min(bytes.size() * 2, maxBytes + 1));
                }
                const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0) {
                    result.failure = EReadFailure::CannotRead;
                    result.errorNumber = errno;
                }
                if (n <= 0)
                    break;
                got += size_t(n);
            }
            if (result.failure == EReadFailure::None && got > maxBytes)
                result.failure = EReadFailure::TooLarge;
            if (result.failure == EReadFailure::None) {
                bytes.resize(got);
                result.bytes = std::move(bytes);
            }
        } catch (const std::bad_alloc&) {
            // Covers the first allocation and the later growth; bytes stays unset and the
            // descriptor is still closed below.
            result.failure = EReadFailure::OutOfMemory;
        }
    }
    ::close(fd);
    return result;
}

std::string OVFolderAccess::WithHomeExpanded(const std::string& path)
{
    // The "~" alone is cut off and the rest appended: "~/a" with HOME "/home/u" gives "/home/u/a".
    // An empty HOME counts as unset, and without any home folder the path comes back unchanged.
    if (path != "~" && !path.starts_with("~/"))
        return path;
    if (const char* home = std::getenv("HOME"); home && *home)
        return home + path.substr(1);
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir && *entry->pw_dir)
        return entry->pw_dir + path.substr(1);
    return path;
}

std::string OVFolderAccess::PathForm(std::string_view path)
{
    std::vector<std::string_view> parts;
    size_t i = 0;
    // The bound includes path.size(), so an empty path or a trailing slash yields one more empty
    // part, which is dropped.
    while (i <= path.size()) {
        size_t next = path.find('/', i);
        if (next == std::string_view::npos)
            next = path.size();
        std::string_view part = path.substr(i, next - i);
        if (part == "..") {
            // A ".." at the root has nothing to remove and is ignored: "/../a/./b/../c" becomes
            // "/a/c/". This works on the text alone and does not resolve symbolic links.
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = next + 1;
    }
    std::string form = "/";
    for (std::string_view part : parts) {
        form += part;
        form += '/';
    }
    return form;
}

bool OVFolderAccess::LiesUnder(std::string_view path, std::string_view folder)
{
    const std::string p = PathForm(path);
    const std::string f = PathForm(folder);
    // The closing slash of both forms makes the prefix test respect whole names: "/a/bc/" does not
    // begin with "/a/b/". A folder lies under itself.
    return p.compare(0, f.size(), f) == 0;
}
