#pragma once
// GetCellsText: the text of a block of cells (a range, whole columns or whole rows) of a
// separated-values document, or its length.

#include "core/document/doc_core.h"

#include <cstdint>

/// Lines a part of the parallel count takes at least (tests lower it).
extern int64_t g_nCellTextLinesPerPart;

/// Cells firstColumn..lastColumn of lines [firstLine, endLine): cellMode 1 a range, 2 whole
/// columns, 3 whole rows; lineEnd as in the selected text (0 own, 1 LF, 2 CR LF, 3 none);
/// points counts code points. With buf: copies at most cap - 1 units, terminated, and
/// returns the units written + 1 (*pCut, may be null, set when the copy stopped at the
/// capacity). Without: the count + 1, counted in parts on the worker pool for large blocks.
/// 1 and an empty text without a separated-values mode; 0 for a buffer of capacity 0;
/// negative when a part failed (0x8007000E out of memory, 0x80004005 a line unreadable).
int64_t GetCellsText(CDocCore* doc, char16_t* buf, uint64_t cap, int32_t firstColumn, int32_t lastColumn,
                     int64_t firstLine, int64_t endLine, unsigned cellMode, uint8_t lineEnd, bool points,
                     bool* pCut = nullptr);
