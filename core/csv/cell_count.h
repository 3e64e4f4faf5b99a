#pragma once
// The cell and separator counts of one line of separated values that every column
// operation shares: the quote-aware cell counters and the separator count of any mode.

#include <cstdint>

struct CSV;

/// Cells of a line of a quoted mode with a one-unit separator (the mode's first unit):
/// separators inside quoted sections do not split. The count is always the number of
/// cells the cell scanners of scan.h find on the line (at least 1; a length below 1, or a
/// mode without a separator, gives 1). Pure; any number of threads may count at once.
int32_t CsvCountCellsQuoted(const CSV* mode, const char16_t* text, int32_t len);

/// The same for the mode's whole separator string (occurrences do not overlap).
int32_t CsvCountCellsStrQuoted(const CSV* mode, const char16_t* text, int32_t len);

/// The separators of a line that end a cell, by the mode's kind: escape (a separator
/// directly preceded by a backslash does not count), quoted (the cell count minus 1) or
/// plain (every occurrence, strings without overlap). 0 for an empty line and for a mode
/// without a separator. Pure.
int32_t CsvCountSeparators(const CSV* mode, const char16_t* text, int32_t len);
