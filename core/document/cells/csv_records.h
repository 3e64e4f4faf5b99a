#pragma once
// The record scanners of quote modes: the cells of the first record of a text, where
// line breaks inside quoted cells do not end the record.

#include <cstdint>

struct CSV;

/// Cells of the first record of text[0, len) in a mode that honours quotes (one-unit
/// separator); line breaks inside quoted cells do not end the record. *next receives the
/// start of the next record, or null when the text holds no record end. A quote opens a
/// quoted cell only at the cell's start; inside it a doubled quote is text.
int64_t CsvCountLineCellsQuoted(const CSV* mode, const char16_t* text, int64_t len, const char16_t** next);
/// The same for a separator of several units.
int64_t CsvCountLineCellsStrQuoted(const CSV* mode, const char16_t* text, int64_t len, const char16_t** next);
