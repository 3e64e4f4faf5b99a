#pragma once
// A new file on the inode a deleted file freed, tried on the real disk: the case where device
// and inode alone take a new file for the deleted one. File systems that hand out freed inodes
// again (ext4 does at once, and as soon as whatever still holds the deleted file lets go) make
// it in a try or a few; others never do (tmpfs), and the caller then checks a new file on
// another inode instead. The tests that must decide come from chosen identities; this try is
// an extra that never fails or skips for want of a file system that reuses inodes.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace ov::test {

/// How many files TakeFreedInode writes at the most.
constexpr int FreedInodeTries = 1024;

/// What TakeFreedInode made: a new file, and whether it took the deleted file's inode.
struct CFreedInodeTry {
    std::string path;  // empty when the file could not be deleted or the new one not made
    bool tookInode = false;
    std::string words;  // what happened, for a trace
};

/// Deletes the file at path, then writes files named prefix-N in folder (text bytes) until one
/// takes the inode the deleted file had, at most FreedInodeTries of them. The others are
/// removed as it goes, except those below the freed inode, which stay until the end (a file
/// system giving the lowest free inode first fills those holes first). When none took it, one
/// more file prefix.txt is the new file (on another inode, as a rule).
inline CFreedInodeTry TakeFreedInode(const std::filesystem::path& folder, const std::string& path,
                                     const std::string& prefix, const std::string& bytes)
{
    CFreedInodeTry made;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || ::unlink(path.c_str()) != 0)
        return made;
    const auto takes = [&](const std::string& name) {
        struct stat now {};
        return ::stat(name.c_str(), &now) == 0 && now.st_ino == info.st_ino && now.st_dev == info.st_dev;
    };
    std::vector<std::string> holes;
    int tries = 0;
    for (; tries < FreedInodeTries && made.path.empty(); ++tries) {
        const std::string name = (folder / (prefix + "-" + std::to_string(tries) + ".txt")).string();
        std::ofstream(name, std::ios::binary) << bytes;
        struct stat now {};
        if (::stat(name.c_str(), &now) != 0)
            break;
        if (now.st_ino == info.st_ino && now.st_dev == info.st_dev)
            made.path = name;
        else if (now.st_ino < info.st_ino)
            holes.push_back(name);
        else
            ::unlink(name.c_str());
    }
    for (const std::string& hole : holes)
        ::unlink(hole.c_str());
    if (!made.path.empty()) {
        made.tookInode = true;
        made.words = "a new file took the freed inode at try " + std::to_string(tries);
        return made;
    }
    const std::string name = (folder / (prefix + ".txt")).string();
    std::ofstream(name, std::ios::binary) << bytes;
    made.path = ::access(name.c_str(), F_OK) == 0 ? name : std::string();
    made.tookInode = takes(name);
    struct statfs fs {};
    char type[32] = "unknown";
    if (::statfs(folder.c_str(), &fs) == 0)
        std::snprintf(type, sizeof type, "0x%lx", static_cast<unsigned long>(fs.f_type));
    made.words = "the file system of " + folder.string() + " (type " + type + ") gave none of " +
                 std::to_string(tries) + " new files the freed inode; " +
                 (made.tookInode ? "the last one took it" : "checked a new file on another inode instead");
    return made;
}

}  // namespace ov::test
