#pragma once
// The generated tables of the CSV benchmarks: lines of cells from a fixed seed, a number or
// a word in most cells, built until a size is reached, written to a file or kept as text.
// Each program says what its own cells hold; the cells every program shares are here.

#include "bench/support/bench_rng.h"

#include <cstdint>
#include <fstream>
#include <string>

namespace ov::bench {

/// The words of the generated tables' word cells.
inline constexpr const char* TableWords[] = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"};

/// Appends one of the table words, chosen by `rng`.
inline void AppendTableWord(std::string& line, CRng& rng)
{
    line += TableWords[rng.Next() % 8];
}

/// Appends the plain cell of `column`: a word in every third column (0, 3, 6, ...),
/// otherwise a number below 10,000,000.
inline void AppendWordOrNumber(std::string& line, int column, CRng& rng)
{
    if (column % 3 == 0)
        AppendTableWord(line, rng);
    else
        line += std::to_string(rng.Next() % 10000000);
}

/// Appends the cell of the 12-column table the column commands read: the line's number in
/// column 0; with `quoted`, columns 1 and 7 hold two quoted words (column 1's joined by the
/// separator); other cells are plain.
inline void AppendColumnsTableCell(std::string& line, int64_t lineIndex, int column, bool quoted, CRng& rng)
{
    if (column == 0) {
        line += std::to_string(lineIndex);
    } else if (quoted && (column == 1 || column == 7)) {
        line += '"';
        AppendTableWord(line, rng);
        line += column == 1 ? ", " : " ";
        AppendTableWord(line, rng);
        line += '"';
    } else {
        AppendWordOrNumber(line, column, rng);
    }
}

/// Builds the lines of a table until `bytes` are reached: each line holds `columns` cells
/// joined by `sep` and ends in "\n"; `cell(line, lineIndex, column, rng)` appends one cell
/// and `take(line)` receives each whole line. Returns the line count.
template <class FCell, class FTake>
int64_t BuildTableLines(int64_t bytes, uint64_t seed, int columns, char sep, FCell&& cell, FTake&& take)
{
    CRng rng{seed};
    std::string line;
    int64_t built = 0, lines = 0;
    while (built < bytes) {
        line.clear();
        for (int c = 0; c < columns; ++c) {
            if (c)
                line += sep;
            cell(line, lines, c, rng);
        }
        line += '\n';
        take(line);
        built += int64_t(line.size());
        ++lines;
    }
    return lines;
}

/// Writes the lines `BuildTableLines` builds to `path`. Returns the line count.
template <class FCell>
int64_t WriteTableFile(const std::string& path, int64_t bytes, uint64_t seed, int columns, char sep, FCell&& cell)
{
    std::ofstream out(path, std::ios::binary);
    return BuildTableLines(bytes, seed, columns, sep, cell, [&](const std::string& line) { out << line; });
}

/// The lines `BuildTableLines` builds, as one text.
template <class FCell>
std::string TableText(int64_t bytes, uint64_t seed, int columns, char sep, FCell&& cell)
{
    std::string text;
    text.reserve(size_t(bytes + 256));
    BuildTableLines(bytes, seed, columns, sep, cell, [&](const std::string& line) { text += line; });
    return text;
}

}  // namespace ov::bench
