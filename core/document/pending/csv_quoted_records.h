#pragma once
// The quoted-record scanners of the separated-values column engine (stand-ins in
// csv_quoted_records.cpp until that engine exists).

#include <cstdint>

struct CSV;

/// Cells of the first record of text[0, len) in a mode that honours quotes (one-unit
/// separator); line breaks inside quoted cells do not end the record. *next receives the
/// start of the next record, or null when the text holds no record end.
int64_t CsvCountLineCellsQuoted(const CSV* mode, const char16_t* text, int64_t len, const char16_t** next);
/// The same for a separator of several units.
int64_t CsvCountLineCellsStrQuoted(const CSV* mode, const char16_t* text, int64_t len, const char16_t** next);
