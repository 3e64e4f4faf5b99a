#pragma once
// The cells of one line under any separated-values mode for the document's cell code:
// every cell's range, or the span of a run of cells, by the scanners of core/csv.

#include "core/csv/scan.h"
#include "core/runtime/lines/plain_cells.h"

#include <cstdint>
#include <vector>

struct CSV;

/// Appends every cell's range of text[0, len) (over its separator with includeSep) and
/// returns the cell count; [first, last) are the line's cell-end entries.
int32_t ScanCellRanges(const CSV& mode, const char16_t* text, int32_t len, bool includeSep,
                       std::vector<CCellRange>& ranges, const CCellPos* first, const CCellPos* last);

/// The start of cell k1 with the length of the run up to the end of cell k2 (over the
/// separator that follows with includeSep; to the line end when the line ends first);
/// -1 with length 0 when the line has fewer than k1 + 1 cells or k1 > k2. reached (may be
/// null) receives the index of the line's last cell when the line lacks cell k2; it asks
/// for the count form, which does not consult the cells under edit.
int32_t ScanCellSpan(const CSV& mode, const char16_t* text, int32_t len, int32_t k1, int32_t k2, int32_t& length,
                     bool includeSep, const CCellPos* first, const CCellPos* last, int32_t* reached = nullptr);
