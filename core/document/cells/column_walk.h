#pragma once
// Conversions between a character position of one line and its separated-values column:
// LogicalToColumn and ColumnToLogical over a line's text, and the cell-end entries of a
// line in the document's cell-end array.

#include "core/document/doc_core.h"

#include <cstdint>

/// The column holding position pos.x of line pos.y in text[0, len): the separators that
/// end before min(x, len), plus 1 when x is at or past len and pastEnd is set. 0 for no
/// text, len <= 0 or a document without a mode. A position inside a separator of several
/// units belongs to the cell before it.
int32_t LogicalToColumn(const CDocCore* doc, const char16_t* text, int32_t len, CPointU pos, bool pastEnd);

/// The start of column cell.x of line cell.y in [first, last), counted from first. outEnd
/// (may be null) receives where the column's text ends (behind its separator with
/// withSep; the text end for the last column); outReached (may be null) the column
/// reached. No text: 0 everywhere; no mode: 0, outputs untouched; column <= 0: 0 and
/// reached 0; fewer columns: the text end through the result and outEnd, and the
/// separators found through outReached.
int32_t ColumnToLogical(const char16_t* first, const char16_t* last, const CDocCore* doc, CPointU cell,
                        int32_t* outEnd, bool withSep, int32_t* outReached);

/// The run of cell-end entries of a line in the document's array (sorted by line, then
/// column, both descending); empty when cell mode is off.
void CellEndRun(const CDocCore* doc, int64_t line, const CCellPos*& first, const CCellPos*& last);
