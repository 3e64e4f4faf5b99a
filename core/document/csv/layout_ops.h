#pragma once
// The used-column scans behind CDocCore::AutoAddSeparators.

#include <cstdint>
#include <vector>

class CDocCore;

/// Clears map[i] for every unit i other than tab or space of lines [first, end) (the map
/// grows with 1s where a line is longer); the longest line, in units; -1 when a line
/// holding text could not be read. Raises std::bad_alloc when memory runs out for a line.
int64_t MarkUsedColumns(CDocCore* doc, std::vector<uint8_t>& map, int64_t first, int64_t end);
/// The same by display columns, measured as the conversion from fixed width measures them
/// (a tab to the next tab stop of the document, a cluster the width of its base): a
/// character other than tab or space clears its first column and the further columns of
/// the character before it. The widest line reached, in display columns; -1 when a line
/// holding text could not be read. Raises std::bad_alloc when memory runs out.
int64_t MarkUsedColumnsByWidth(CDocCore* doc, std::vector<uint8_t>& map, int64_t first, int64_t end);
