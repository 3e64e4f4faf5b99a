#pragma once
// The used-column scans behind CDocCore::AutoAddSeparators.

#include <cstdint>

class CDocCore;

/// Clears map[i] (i < mapLength) for every unit i other than tab or space of lines
/// [first, end); the longest line reached, in units.
int64_t MarkUsedColumns(CDocCore* doc, uint8_t* map, int64_t mapLength, int64_t first, int64_t end);
/// The same by display columns: a character other than tab or space clears its first
/// column and the further columns of the character before it; marks and joined jamo take
/// no column. The widest line reached, in display columns.
int64_t MarkUsedColumnsByWidth(CDocCore* doc, uint8_t* map, int64_t mapLength, int64_t first, int64_t end);
