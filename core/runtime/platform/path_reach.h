#pragma once
// What a path leads to when it is followed: the one decision behind the words of a path
// that names nothing usable (the editor's open and the terminal command say the same
// causes).

#include <cerrno>
#include <cstdint>

#include <sys/stat.h>

namespace ov {

/// How following a path ended.
enum class EPathReach : uint8_t {
    There,         ///< something is there (info holds what)
    Missing,       ///< nothing is there
    DanglingLink,  ///< a symbolic link whose target does not exist
    Unreachable,   ///< the path cannot be followed (error: a loop of links, a name too long, ...)
};

struct CPathReach {
    EPathReach state = EPathReach::Missing;
    int error = 0;  ///< the errno of the failed follow (ENOENT for Missing and DanglingLink)
    struct stat info {};
};

/// Follows path (stat), and tells a link to nothing from a missing name (lstat).
inline CPathReach ReachPath(const char* path)
{
    CPathReach reach;
    if (::stat(path, &reach.info) == 0) {
        reach.state = EPathReach::There;
        return reach;
    }
    reach.error = errno;
    struct stat link {};
    if (reach.error != ENOENT)
        reach.state = EPathReach::Unreachable;
    else if (::lstat(path, &link) == 0 && S_ISLNK(link.st_mode))
        reach.state = EPathReach::DanglingLink;
    return reach;
}

}  // namespace ov
