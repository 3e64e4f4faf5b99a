#pragma once
// The key text of one item of the duplicate and unique passes and its 256-bit hash: the
// whole line, the selected part of it, or the key columns joined by the separated-values
// delimiter (each cell's length hashed before it when the delimiter is empty, so that
// different cell lists never share a key), lower-cased first with ignore case; empty keys
// may be skipped. The workers of the pass cut items; this is what each item becomes.

#include "core/document/sort/duplicate_hashes.h"

#include <cstdint>
#include <vector>

struct CSV;

/// How the items of a pass become keys.
struct CHashKeyRules {
    /// The key columns in order; empty or the one column -1: the whole line.
    std::vector<int32_t> columns;
    /// The separated-values mode of the document (column keys only).
    uint8_t csvMode = 0;
    bool lower = false;
    /// Column keys: a line whose key cells are all empty still counts (else it is skipped).
    bool keepEmptyCells = true;
    /// An empty line (for column keys: one whose joined key is empty) is skipped.
    bool ignoreEmptyLines = false;

    bool WholeLine() const { return columns.empty() || (columns.size() == 1 && columns[0] < 0); }
};

/// The hash of zero bytes, which every empty key gets.
void EmptyKeyHash(uint64_t out[4]);

/// The key of one item of a line of text [text, text + n): with sel (may be null) the
/// part [sel[0], sel[1]) of the key text (positions clamped to it). Writes the record's
/// hash and skip byte (the line is the caller's). Returns false, with status, only for a
/// column key without a separated-values mode (0x80004005). *hashedText (may be null)
/// becomes true when a part with characters was hashed. The scratch buffer grows to the
/// whole joined key, however many cells and delimiters it holds.
bool HashItemKey(const char16_t* text, int32_t n, const int32_t* sel, const CHashKeyRules& rules,
                 std::vector<char16_t>& scratch, HASH_INFO256& record, bool* hashedText, int32_t* status);
