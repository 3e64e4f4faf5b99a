#pragma once
// The reading calls of settings files with a failure put in: the read of a file named
// "Settings.json" fails at its open (failAt 1) or at its second read (2, after its bytes
// came, before the end was seen) with failErrno; other files read as they are. A file the
// user cannot read or a disk failing part-way, for root too.

#include "core/settings/settings_read.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <string_view>

#include <sys/types.h>

namespace settings_test {

inline std::atomic<int> g_failAt{0};  // 0: nothing fails, 1: the open, 2: the second read
inline std::atomic<int> g_failErrno{0};
inline std::atomic<int> g_failingFd{-1};
inline std::atomic<int> g_readsOfIt{0};

inline bool IsSettingsJson(const char* path)
{
    const std::string_view p(path);
    return p.size() >= 14 && p.substr(p.size() - 14) == "/Settings.json";
}

inline int OpenFailing(const char* path, int flags)
{
    if (g_failAt == 1 && IsSettingsJson(path)) {
        errno = g_failErrno;
        return -1;
    }
    const int fd = ov::DefaultSettingsFileCalls().pfnOpen(path, flags);
    if (IsSettingsJson(path)) {
        g_failingFd = fd;
        g_readsOfIt = 0;
    }
    return fd;
}

inline ssize_t ReadFailing(int fd, void* data, std::size_t count)
{
    if (g_failAt == 2 && fd == g_failingFd && ++g_readsOfIt == 2) {
        errno = g_failErrno;
        return -1;
    }
    return ov::DefaultSettingsFileCalls().pfnRead(fd, data, count);
}

/// The real calls with the failing open and read.
inline ov::CSettingsFileCalls FailingSettingsCalls()
{
    ov::CSettingsFileCalls calls = ov::DefaultSettingsFileCalls();
    calls.pfnOpen = OpenFailing;
    calls.pfnRead = ReadFailing;
    return calls;
}

}  // namespace settings_test
