#pragma once
// The comma-separated tree of the find-in-files run benchmark: the benchmark file of
// bench/support/range_csv.h (fixed seed, " needle42" on one line in 3,000) cut at line ends
// into files of 1/4 to 7/4 of the mean size, 20 files per folder in folders of 20
// subfolders each ("top<k>/sub<j>/file<n>.csv").

#include "bench/support/bench_files.h"
#include "bench/support/range_csv.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace ov::bench {

/// Makes files files of about bytes in all below folder; false when a file cannot be
/// written.
inline bool MakeCsvTree(const std::filesystem::path& folder, int files, uint64_t bytes)
{
    static const char* const Words[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf",
                                        "hotel", "india", "juliet", "kilo",  "lima",    "mike"};
    std::mt19937_64 rng(150);
    auto word = [&] { return Words[rng() % std::size(Words)]; };
    const uint64_t mean = bytes / uint64_t(files > 0 ? files : 1);
    long long lines = 0;
    char line[160];
    std::string buffer;
    for (int n = 0; n < files; ++n) {
        const int f = n / 20;
        const std::filesystem::path sub = folder / ("top" + std::to_string(f / 20)) / ("sub" + std::to_string(f % 20));
        std::filesystem::create_directories(sub);
        const uint64_t size = mean / 4 + rng() % (mean * 3 / 2 + 1);
        buffer.clear();
        while (buffer.size() < size) {
            const int k = std::snprintf(line, sizeof line, "%lld,%s,%s %s %s,%d,%04d-%02d-%02d,%s%s\n", lines++,
                                        word(), word(), word(), word(), int(rng() % 1000000), int(2000 + rng() % 25),
                                        int(1 + rng() % 12), int(1 + rng() % 28), word(),
                                        rng() % 3000 == 0 ? " needle42" : "");
            buffer.append(line, size_t(k));
        }
        std::ofstream out(sub / ("file" + std::to_string(n) + ".csv"), std::ios::binary);
        if (!out.write(buffer.data(), std::streamsize(buffer.size())))
            return false;
    }
    return true;
}

/// The tree of files files and about mib MiB in the scratch folder's "tree", made on the
/// first call (later calls return the same folder).
inline const std::string& CsvTreeFolder(int files, int64_t mib)
{
    static const std::string folder = [files, mib] {
        const std::filesystem::path f = ScratchFolder() / "tree";
        if (!MakeCsvTree(f, files, uint64_t(mib) << 20))
            std::fprintf(stderr, "the tree could not be made in %s\n", f.c_str());
        return f.string();
    }();
    return folder;
}

/// The benchmark file of mib MiB whole as "range.csv" in the scratch folder's "one", made
/// on the first call.
inline const std::string& OneCsvFileFolder(int64_t mib)
{
    static const std::string folder = [mib] {
        const std::filesystem::path f = ScratchFolder() / "one";
        std::filesystem::create_directories(f);
        WriteRangeCsv((f / "range.csv").string(), uint64_t(mib) << 20);
        return f.string();
    }();
    return folder;
}

}  // namespace ov::bench
