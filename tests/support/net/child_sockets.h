#pragma once
// What a child process inherits: the sockets among the open descriptors of a process, and
// those of a child started now with posix_spawn (no file actions, as a careless caller would).

#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

extern char** environ;

namespace ov::test {

/// The "socket:[inode]" targets of the descriptors listed in `fdFolder`.
inline std::set<std::string> SocketsOf(const std::string& fdFolder)
{
    std::set<std::string> sockets;
    DIR* dir = ::opendir(fdFolder.c_str());
    if (dir == nullptr)
        return sockets;
    while (const dirent* entry = ::readdir(dir)) {
        char target[256];
        const std::string path = fdFolder + "/" + entry->d_name;
        const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, size_t(n)).starts_with("socket:"))
            sockets.insert(std::string(target, size_t(n)));
    }
    ::closedir(dir);
    return sockets;
}

/// Every descriptor listed in `fdFolder` above standard error, as "<target>" ("socket:[inode]",
/// "pipe:[inode]", a path).
inline std::set<std::string> DescriptorsOf(const std::string& fdFolder)
{
    std::set<std::string> targets;
    DIR* dir = ::opendir(fdFolder.c_str());
    if (dir == nullptr)
        return targets;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.' || std::atoi(entry->d_name) <= 2)
            continue;
        char target[256];
        const std::string path = fdFolder + "/" + entry->d_name;
        const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
        if (n > 0)
            targets.insert(std::string(target, size_t(n)));
    }
    ::closedir(dir);
    return targets;
}

/// What a child started now holds beyond its standard streams: it stops itself, is looked at
/// through /proc and then ended. `all` false keeps only the sockets.
inline std::set<std::string> ChildDescriptors(bool all = true)
{
    char* argv[] = {const_cast<char*>("/bin/sh"), const_cast<char*>("-c"), const_cast<char*>("kill -STOP $$"),
                    nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv, environ) != 0)
        return {"spawn failed"};
    int status = 0;
    ::waitpid(pid, &status, WUNTRACED);
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    std::set<std::string> held = all ? DescriptorsOf(folder) : SocketsOf(folder);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return held;
}

/// The sockets a child started now holds.
inline std::set<std::string> ChildSockets()
{
    return ChildDescriptors(false);
}

/// The "socket:[inode]" names of this process's TCP sockets whose remote port (or, with
/// `bLocal`, local port) is `port` (IPv4 and IPv6 tables of /proc/self/net).
inline std::set<std::string> SocketsToPort(int port, bool bLocal = false)
{
    std::set<std::string> sockets;
    for (const char* table : {"/proc/self/net/tcp", "/proc/self/net/tcp6"}) {
        FILE* file = std::fopen(table, "r");
        if (file == nullptr)
            continue;
        char line[512];
        std::fgets(line, sizeof line, file);  // the header
        while (std::fgets(line, sizeof line, file)) {
            char local[128], remote[128];
            unsigned long inode = 0;
            // sl local rem st tx:rx tr:when retrnsmt uid timeout inode
            if (std::sscanf(line, "%*s %127s %127s %*s %*s %*s %*s %*s %*s %lu", local, remote, &inode) != 3)
                continue;
            const char* colon = std::strrchr(bLocal ? local : remote, ':');
            if (colon != nullptr && std::strtol(colon + 1, nullptr, 16) == port)
                sockets.insert("socket:[" + std::to_string(inode) + "]");
        }
        std::fclose(file);
    }
    return sockets;
}

} // namespace ov::test
