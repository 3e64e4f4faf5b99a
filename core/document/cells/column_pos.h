#pragma once
// The position and length of one cell of a separated-values line by mode number, for the
// find and replace engine: escape modes, quote modes (through the cell scanners) and
// plain modes.

#include <cstdint>

struct CSV;

/// The start of cell `column` of text[0, len) under mode number `mode` and its length;
/// start 0 and length 0 for a missing mode or a line with fewer cells.
int32_t GetColumnPosFast(const char16_t* text, int32_t len, uint8_t mode, int32_t column, int32_t& length);
/// Cells separated by every delimiter (with includeSep the length covers the delimiter
/// that ends the cell). -1 with length 0 when the line has fewer cells; an empty line has
/// one empty cell only as column 0.
int32_t GetColumnPosPlain(const CSV& mode, const char16_t* text, int32_t len, int32_t column, int32_t& length,
                          bool includeSep);
/// The same, a delimiter right after a backslash not separating cells (a delimiter at the
/// very start always does).
int32_t GetColumnPosEscaped(const CSV& mode, const char16_t* text, int32_t len, int32_t column, int32_t& length,
                            bool includeSep);
