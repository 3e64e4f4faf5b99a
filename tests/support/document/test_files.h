#pragma once
// File helpers of the saving tests: whole-file reads and writes, status, and the count of
// temporary "ovT" files a save leaves in a folder.

#include "core/runtime/platform/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <sys/stat.h>

/// Widens an ASCII path.
inline std::u16string U16(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

/// The bytes of a file (empty when it cannot be read).
inline std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::string ReadAll(const std::u16string& path)
{
    return ReadAll(ov::posix::PathToUtf8(path.c_str()));
}

/// Replaces a file's bytes.
inline void WriteAll(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

/// The status of an existing file (a failed check when it is missing).
inline struct stat StatOf(const std::string& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info;
}

/// The temporary files a save left in folder.
inline int CountTempFiles(const std::filesystem::path& folder)
{
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        n += entry.path().filename().string().rfind("ovT", 0) == 0;
    return n;
}
