#pragma once
// The cell routines of the insert-column extraction: the matches inside a range of
// separated-values cells of one line gathered into a new cell, inserted after the range
// with its separator, in every match mode.

#include "core/document/replace/line/line_args.h"

#include <cstdint>

/// Each routine finds the matches of the range left to right, builds the new cell's text
/// from them, and rebuilds the whole line in `pOut` with the separator and the new cell
/// inserted after the range (before a separator that ends the range, outside cell selection
/// mode, unless the span ends at a cell end: `CLineArgs::bSpanAtCellEnd`), its length in
/// the line-length cell, and one undo record spanning the inserted units (none when the
/// document's undo is off or given up). The text is the matched units (plain and fuzzy),
/// the template built for each number (number ranges) or the replacement of each match
/// (regular expressions, expanded when the template has references). The cell is stored as
/// the document's separated-values mode writes a cell (`CellNeedsQuoting`,
/// `AppendQuotedCell`: quotes doubled, separators and line breaks quoted, escapes in escape
/// modes); a text the mode cannot hold is inserted unchanged.
///
/// The range: a start past the line answers 0 and builds nothing; a start of -1 takes the
/// cells counted back from the line end by the bound (-1: the whole line); a bound of -1 or
/// past the line is the line end, and the resolved end is written back to the bound. Only
/// the found mark (bit 50) is recorded. The routines need the document's mode record
/// (`GetSVFromMode`) and answer -1 without it.
///
/// Bounds, counted in 64 bits before anything is written: the cell text holds fewer than
/// `CReplaceTuning::m_nMaxCellUnits` units with its terminator (0x28 fewer for regular
/// expressions) and the rebuilt line at most that many and no more than the longest line.
/// A line past a bound, a replacement that cannot be built or a failed step answers -1
/// with `pOut` untouched and the undo list as at entry; the caller keeps the old line.
/// Otherwise the number of matches (0 still inserts an empty cell).
///
/// The cell text is built in `pCellText` when given (room for the bound plus 32 units),
/// else in a buffer of the calling thread.
int32_t ReplaceInCellsIgnoreCase(const CLineArgs& a);
int32_t ReplaceInCellsMatchCase(const CLineArgs& a);
int32_t ReplaceInCellsNumRange(const CLineArgs& a);
int32_t ReplaceInCellsFuzzy(const CLineArgs& a);
int32_t ReplaceInCellsMatcher(const CLineArgs& a);
