#pragma once
// The cell scanners of plain separated-values modes (no quotes, no escapes) for lines
// that hold cells under edit: all cell ranges of a line, or the span of a run of cells.

#include "core/runtime/lines/cell_pos.h"

#include <cstdint>
#include <utility>
#include <vector>

struct CSV;

/// A cell's start and end (exclusive), in UTF-16 units from the line start.
using CCellRange = std::pair<int32_t, int32_t>;

/// Appends the range of every cell of text[0, len) to ranges and returns the cell count
/// (an empty line is one empty cell). [first, last) are the cell-end entries of this line
/// (sorted by column, highest first); a recorded end other than -1 stands for the
/// separator that a search would find. includeSep widens every range but the last over
/// its separator. The "1" form searches the first unit of the mode's delimiter, the "N"
/// form the whole delimiter. Allocation failures propagate from the vector.
int32_t GetColumnRangePlainCells1(const CSV& mode, const char16_t* text, int32_t len, bool includeSep,
                                  std::vector<CCellRange>& ranges, const CCellPos* first, const CCellPos* last);
int32_t GetColumnRangePlainCellsN(const CSV& mode, const char16_t* text, int32_t len, bool includeSep,
                                  std::vector<CCellRange>& ranges, const CCellPos* first, const CCellPos* last);

/// The start of cell k1 and, through length, the length of the run up to the end of cell
/// k2 (over its separator with includeSep; to the line end when the line ends first).
/// -1 with length 0 when the line has fewer than k1 + 1 cells or when k1 > k2.
int32_t GetColumnRangePlainSpan1(const CSV& mode, const char16_t* text, int32_t len, int32_t k1, int32_t k2,
                                 int32_t& length, bool includeSep, const CCellPos* first, const CCellPos* last);
int32_t GetColumnRangePlainSpanN(const CSV& mode, const char16_t* text, int32_t len, int32_t k1, int32_t k2,
                                 int32_t& length, bool includeSep, const CCellPos* first, const CCellPos* last);

/// The recorded end of column in the cell-end entries [first, last) of one line (sorted
/// by column, highest first), or -1 when none is recorded.
int32_t FindRecordedCellEnd(const CCellPos* first, const CCellPos* last, int32_t column);
