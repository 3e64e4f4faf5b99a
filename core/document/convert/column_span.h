#pragma once
// GetColumnSpan: where a range of cells lies in one line of separated values, for the
// cell-range scope of the selection conversions.

#include "core/runtime/host/csv_modes.h"

#include <cstdint>

namespace ov::conv1 {

/// The span from the start of cell first to the end of cell last (the separator after it
/// left out) of the line [p, p + n) in the mode, through the mode's own cell scanner:
/// escaped cells (a separator right after a backslash is part of the cell, but one at the
/// line's start always counts), quoted cells (separators inside quotes do not count) or
/// plain cells. A line that ends before cell last gives the span to its end. False when the
/// line has fewer than first + 1 cells or the span is empty (an empty span counts with
/// allowEmpty).
bool GetColumnSpan(const CSV& mode, const char16_t* p, int32_t n, int32_t first, int32_t last, int32_t& start,
                   int32_t& length, bool allowEmpty = false);

}  // namespace ov::conv1
