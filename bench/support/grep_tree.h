#pragma once
// The folder tree of the find-in-files benchmarks: 100,000 files in 500 folders (25 top
// folders of 20 subfolders each, 200 files per subfolder), 5.4 GB in all: ten files of
// 200 MiB and the rest about 33 KiB, every file sparse beyond its first line, so the tree
// takes little disk. Two files in three end in ".txt"; one line holds "needle" and the
// file's number.

#include "bench/support/bench_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace ov::bench {

inline constexpr int GrepTreeFiles = 100000;
inline constexpr int GrepTreeFolders = 500;

/// Makes the tree in folder (made first); false when a file cannot be written.
inline bool MakeGrepTree(const std::filesystem::path& folder)
{
    static const char* const Extensions[] = {".txt", ".txt", ".log"};
    const int perFolder = GrepTreeFiles / GrepTreeFolders;
    constexpr uint64_t LargeBytes = uint64_t(200) << 20;
    constexpr uint64_t SmallBytes = 33700;
    for (int f = 0; f < GrepTreeFolders; ++f) {
        const std::filesystem::path sub = folder / ("top" + std::to_string(f / 20)) / ("sub" + std::to_string(f % 20));
        std::filesystem::create_directories(sub);
        for (int i = 0; i < perFolder; ++i) {
            const int n = f * perFolder + i;
            const std::string name = "file" + std::to_string(n) + Extensions[n % 3];
            const int fd = ::open((sub / name).c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
            if (fd < 0)
                return false;
            const std::string line = "line of file " + std::to_string(n) + " needle" + std::to_string(n % 100) + "\n";
            const bool ok = ::write(fd, line.data(), line.size()) == ssize_t(line.size()) &&
                            ::ftruncate(fd, off_t(n % 10000 == 0 ? LargeBytes : SmallBytes)) == 0;
            ::close(fd);
            if (!ok)
                return false;
        }
    }
    return true;
}

}  // namespace ov::bench
