#pragma once
// The text of cells of one line (copy, length, code points) and the per-line loop over a
// block of lines that CDocCore::ThreadGetCellText runs for each part.

#include "core/runtime/host/csv_modes.h"

#include <cstdint>

/// Copies the text of cells firstColumn..lastColumn of a line (from the start of the first
/// cell to the end of the last, separators and quotes as they are) into buf: at most
/// room - 1 units, terminated when room is above 0. Returns the units copied; 0 when the
/// cells are not found. *pCut (may be null) is set when the text did not fit.
int32_t CopyColumnText(const CSV* mode, char16_t* buf, uint64_t room, const char16_t* text, int32_t len,
                       int32_t firstColumn, int32_t lastColumn, unsigned cellMode, bool* pCut = nullptr);
/// The units CopyColumnText would copy without a limit.
int32_t FindColumnText(const CSV* mode, const char16_t* text, int32_t len, int32_t firstColumn, int32_t lastColumn,
                       unsigned cellMode);
/// The same text counted in code points (a surrogate pair is one).
int32_t CountColumnTextCodePoints(const CSV* mode, const char16_t* text, int32_t len, int32_t firstColumn,
                                  int32_t lastColumn, unsigned cellMode);
