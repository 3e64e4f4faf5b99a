#pragma once
// Cell counters of a text's first line (typed or pasted text in a separated-values
// document): the separators of the first line counted plainly, or with the backslash
// escape, and where the next line starts.

#include <cstdint>

struct CSV;

/// Cells of the first line of text[0, length): separators counted plainly (a longer
/// separator's occurrences do not overlap) plus one; at least 1. With next, *next becomes
/// the start of the second line (after CR LF, CR or LF) or null when there is none, and
/// only the first line is counted; without it the whole text is. unused is not read.
int64_t CsvCountFirstLineCells(const CSV* mode, const char16_t* text, int32_t length, const char16_t** next,
                               const void* unused);
/// The same, except that a separator preceded by a backslash does not count (one at the
/// very start of the text always does).
int64_t CsvCountFirstLineCellsEsc(const CSV* mode, const char16_t* text, int32_t length, const char16_t** next,
                                  const void* unused);
