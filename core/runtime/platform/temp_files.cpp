// Temporary files and temporary file names.

#include "core/runtime/platform/files.h"

#include "core/runtime/platform/detail/path_utf.h"

#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace ov {
namespace {

// The folder in UTF-8 with a separator when it needs one; "" stays "" (the working folder).
std::string FolderPrefix(const char16_t* folder)
{
    std::string path = posix::PathToUtf8(folder);
    if (!path.empty() && path.back() != '/') path.push_back('/');
    return path;
}

}  // namespace

HRESULT CreateTempFile(const char16_t* folder, FileHandle& file, bool unlink)
{
    file = InvalidFileHandle();
    std::string path = FolderPrefix(folder) + "ORVXXXXXX";
    int fd = mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) return LastErrorFailure();
    if (unlink) ::unlink(path.c_str());
    file = HandleFromDescriptor(fd);
    return S_OK;
}

HRESULT CreateTempFileName(const char16_t* folder, const char16_t* prefix, std::u16string& path)
{
    // At most three bytes of the prefix, cut only between characters: a cut character would
    // make a name that does not convert back to the path returned.
    std::string start = posix::PathToUtf8(prefix);
    start.resize(posix::detail::Utf8PrefixBytes(start, 3));
    std::string utf8 = FolderPrefix(folder) + start + "XXXXXX";
    int fd = mkostemp(utf8.data(), O_CLOEXEC);
    if (fd < 0) return LastErrorFailure();
    close(fd);
    path = posix::detail::Utf8ToUtf16(utf8);
    return S_OK;
}

}  // namespace ov
