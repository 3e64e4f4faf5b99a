#pragma once
// The rows of the fill benchmarks' table: "y,name<a>,<v>,city<b>,<w>" from a hash of the row
// number, the first row holding name3346 and city345 (the cells the example joins), written
// to a file in 1 MiB blocks.

#include <cstdint>
#include <fstream>
#include <string>

namespace ov::bench {

/// The five cells of row y, "y,name<a>,<v>,city<b>,<w>".
inline std::string FillTableRow(int64_t y)
{
    const uint64_t h = uint64_t(y) * 0x9E3779B97F4A7C15ull;
    return std::to_string(y) + ",name" + std::to_string(y == 0 ? 3346 : h % 10000) + "," +
           std::to_string((h >> 20) % 1000) + ",city" + std::to_string(y == 0 ? 345 : (h >> 32) % 1000) + "," +
           std::to_string((h >> 44) % 100);
}

/// Writes rowOf(y) and a line feed for each of `rows` rows to `path`.
template <class FRow>
void WriteRowsFile(const std::string& path, int64_t rows, FRow&& rowOf)
{
    std::ofstream out(path, std::ios::binary);
    std::string block;
    for (int64_t y = 0; y < rows; ++y) {
        block += rowOf(y);
        block += '\n';
        if (block.size() > (1 << 20)) {
            out << block;
            block.clear();
        }
    }
    out << block;
}

}  // namespace ov::bench
