#pragma once
// The core's two case tables (simple mutual case pairs outside ASCII) in UTF-16 and UTF-8.

#include <cstdint>

/// Rows of each case table: CaseTableBmpRows one-unit rows sorted by key, then the
/// surrogate-pair rows (Deseret) sorted by high then low unit.
inline constexpr int CaseTableRows = 987;
inline constexpr int CaseTableBmpRows = 947;

/// One row of a UTF-16 case table: a key of 1 or 2 units and its value of as many units.
struct CCaseEntry {
    char16_t key[3];
    uint8_t keyLen;
    char16_t value[3];
    uint8_t valueLen;
};

/// One row of a UTF-8 case table: key and value as UTF-8 followed by zero bytes.
struct CCaseEntryUtf8 {
    char key[5];
    uint8_t keyLen;
    char value[5];
    uint8_t valueLen;
};

/// Lower case to upper case and its exact inverse (constant data).
extern const CCaseEntry aLowerToUpper[CaseTableRows];
extern const CCaseEntry aUpperToLower[CaseTableRows];

/// The UTF-8 forms of the two tables, same rows in the same order. Built once per process
/// before main runs (and on first use through ov::EnsureUtf8CaseTables); read-only after.
extern CCaseEntryUtf8 aLowerToUpperUtf8[CaseTableRows];
extern CCaseEntryUtf8 aUpperToLowerUtf8[CaseTableRows];

namespace ov {

/// Writes the UTF-8 form of a UTF-16 case table (CaseTableRows rows) to out.
void MakeUtf8CaseTable(const CCaseEntry* table, CCaseEntryUtf8* out);

/// Builds aLowerToUpperUtf8 and aUpperToLowerUtf8 once; safe from any thread.
void EnsureUtf8CaseTables();

} // namespace ov
