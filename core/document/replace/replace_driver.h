#pragma once
// The pieces of the replace driver that stand on their own: the case test of the raw-byte
// search, the dropping of overlapped replacement records, and the caller's progress report.

#include "core/document/replace/replace_records.h"

#include <cstdint>
#include <vector>

class CDocProgress;

/// Whether the character at the start of text (n units: 1, or 2 for a surrogate pair; any
/// other count is false) has an upper-case form in the core's case table whose UTF-8
/// length differs from its own.
bool IsCaseFoldSpecial(const char16_t* text, int n);

/// Whether some character of the n units of text (a surrogate pair counted as one) is case
/// fold special. A lone surrogate ends the walk with false; null is false.
bool HasCaseLengthChange(const char16_t* text, int64_t n);

/// Removes every record whose start line is -1, keeping the others in order.
void RemoveDroppedReplaceInfo(std::vector<CReplaceInfo>& infos);

/// Reports a count and a 16.16 fraction to the caller's progress display; false when the
/// user cancelled. A null progress goes on.
bool UpdateDocProgress(CDocProgress* progress, int64_t count, uint32_t fraction);
