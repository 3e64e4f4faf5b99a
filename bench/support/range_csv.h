#pragma once
// The comma-separated benchmark file of the range and filter benchmarks: fixed-seed lines
// of about 64 bytes, "id,word,three words,integer,date,word", the integer 0 to 999,999,
// the date yyyy-MM-dd, and " needle42" at the end of one line in 3,000.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>

namespace ov::bench {

/// Writes about `bytes` of such lines to path; returns the number of lines written.
inline int64_t WriteRangeCsv(const std::string& path, uint64_t bytes)
{
    static const char* const Words[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf",
                                        "hotel", "india", "juliet", "kilo",  "lima",    "mike"};
    std::mt19937_64 rng(150);
    std::ofstream out(path, std::ios::binary);
    std::string buffer;
    char line[160];
    uint64_t written = 0;
    int64_t lines = 0;
    auto word = [&] { return Words[rng() % std::size(Words)]; };
    while (written < bytes) {
        const int n = std::snprintf(line, sizeof line, "%lld,%s,%s %s %s,%d,%04d-%02d-%02d,%s%s\n",
                                    (long long)lines, word(), word(), word(), word(), int(rng() % 1000000),
                                    int(2000 + rng() % 25), int(1 + rng() % 12), int(1 + rng() % 28), word(),
                                    rng() % 3000 == 0 ? " needle42" : "");
        buffer.append(line, size_t(n));
        written += uint64_t(n);
        ++lines;
        if (buffer.size() > (1u << 24)) {
            out.write(buffer.data(), std::streamsize(buffer.size()));
            buffer.clear();
        }
    }
    out.write(buffer.data(), std::streamsize(buffer.size()));
    return lines;
}

}  // namespace ov::bench
