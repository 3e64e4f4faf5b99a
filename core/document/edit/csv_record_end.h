#pragma once
// Record ends of separated-values text: where the first record of a text ends and how
// many cells it holds, for escape modes and plain modes. A CR, LF or CR LF ends a record.

#include <cstdint>

struct CSV;

/// Cells of the first record of text[0, len) in an escape mode: 1 plus the separators
/// found, not counting a separator right after a backslash. *next receives the start of
/// the next record (after its line break), or null when the text holds no line break.
int32_t NextCsvRecordEnd(const CSV* mode, const char16_t* text, int64_t len, const char16_t** next);
/// The same for a plain mode: every separator counts.
int32_t NextCsvRecordEnd2(const CSV* mode, const char16_t* text, int64_t len, const char16_t** next);
/// The scanner that fits the mode: escape, quote (line breaks inside quoted cells do not
/// end the record) or plain.
int32_t CsvRecordEnd(const CSV* mode, const char16_t* text, int64_t len, const char16_t** next);
