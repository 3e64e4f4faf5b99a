#pragma once
// A new file on the inode a deleted file freed: the case where device and inode alone take a
// new file for the deleted one. File systems that hand out freed inodes again (ext4 does at
// once, and as soon as whatever still holds the deleted file lets go) make it in a few tries;
// others never do, which the message below says.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace ov::test {

/// How many files TakeFreedInode writes at the most.
constexpr int FreedInodeTries = 65536;

/// Deletes the file at path, then writes files named prefix-N in folder (text bytes) until one
/// takes the inode the deleted file had, at most FreedInodeTries of them; the path of that
/// file, or empty when none took it. A file system giving the lowest free inode first fills
/// the holes below it first: those files stay until the end, the others are removed at once
/// (the freed inode may still be held for a moment by whatever read the file last).
inline std::string TakeFreedInode(const std::filesystem::path& folder, const std::string& path,
                                  const std::string& prefix, const std::string& bytes)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || ::unlink(path.c_str()) != 0)
        return {};
    std::vector<std::string> holes;
    std::string taker;
    for (int i = 0; i < FreedInodeTries && taker.empty(); ++i) {
        const std::string name = (folder / (prefix + "-" + std::to_string(i) + ".txt")).string();
        std::ofstream(name, std::ios::binary) << bytes;
        struct stat now {};
        if (::stat(name.c_str(), &now) != 0)
            break;
        if (now.st_ino == info.st_ino && now.st_dev == info.st_dev)
            taker = name;
        else if (now.st_ino < info.st_ino)
            holes.push_back(name);
        else
            ::unlink(name.c_str());
    }
    for (const std::string& hole : holes)
        ::unlink(hole.c_str());
    return taker;
}

/// What a test says when TakeFreedInode found no file on the freed inode: a skip naming the
/// folder's file system, or under CI=true (where nothing may skip) a failure asking for a
/// temporary folder on a file system that gives freed inodes again.
inline void NoFreedInodeTaken(const std::filesystem::path& folder)
{
    struct statfs fs {};
    char type[32] = "unknown";
    if (::statfs(folder.c_str(), &fs) == 0)
        std::snprintf(type, sizeof type, "0x%lx", static_cast<unsigned long>(fs.f_type));
    const std::string words = "the file system of " + folder.string() + " (type " + type + ") gave none of " +
                              std::to_string(FreedInodeTries) +
                              " new files the inode a deleted file freed; the case needs one that does (ext4 does): "
                              "set TMPDIR to a folder on such a file system";
    const char* ci = std::getenv("CI");
    if (ci && std::string(ci) == "true")
        ADD_FAILURE() << words;
    else
        GTEST_SKIP() << words;
}

}  // namespace ov::test
