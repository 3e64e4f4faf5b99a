#pragma once
// The statuses of column commands refused in words: each names what was refused and why,
// and the application's status table holds its words. A refused command changed nothing.
// The last one tells a column command stopped part-way whose changed lines stay.

#include "core/runtime/platform/status.h"

/// Transpose: the lines do not all hold the same number of cells.
inline constexpr ov::HRESULT E_TRANSPOSE_RAGGED = static_cast<ov::HRESULT>(0xA0000074u);
/// Transpose: a cell holds a quote that does not enclose the whole cell (a stray or open
/// quote, text after the closing quote, a quoted cell running over several lines).
inline constexpr ov::HRESULT E_TRANSPOSE_QUOTES = static_cast<ov::HRESULT>(0xA0000075u);
/// A column command that would change lines the filter hides (or one that works on the
/// shown lines' order, Move Left and Right) while the filter hides lines.
inline constexpr ov::HRESULT E_COLUMNS_LINES_HIDDEN = static_cast<ov::HRESULT>(0xA0000076u);
/// Transpose: a transposed line, or the table, would be too long.
inline constexpr ov::HRESULT E_TRANSPOSE_TOO_LONG = static_cast<ov::HRESULT>(0xA0000077u);
/// Transpose: the table has no columns to exchange with its lines (no line holds a cell).
inline constexpr ov::HRESULT E_TRANSPOSE_NO_COLUMNS = static_cast<ov::HRESULT>(0xA0000098u);
/// Combine Columns with one column selected: combining needs two or more.
inline constexpr ov::HRESULT E_COMBINE_ONE_COLUMN = static_cast<ov::HRESULT>(0xA000009Au);
/// Move or Copy Columns to a place past the one just behind the last column.
inline constexpr ov::HRESULT E_MOVE_PAST_COLUMNS = static_cast<ov::HRESULT>(0xA000009Bu);
/// A command that works on each line by itself over a block a record running over several
/// lines reaches (a quoted cell holding a line break): the record would be cut. (Move and
/// Copy Columns, Move Left and Right, Indent and Unindent over columns take such a record
/// whole; the fills of cells and flash fill answer it.)
inline constexpr ov::HRESULT E_COLUMNS_RECORD_OVER_LINES = static_cast<ov::HRESULT>(0xA00000A4u);
/// Indent or Unindent over columns of a record running over several lines that would read
/// otherwise afterwards: the indentation goes in front of the column's cell, so a quoted
/// cell holding a line break would no longer start with its quote (its line breaks would
/// end the record), or blanks taken away would let a quote open a cell.
inline constexpr ov::HRESULT E_INDENT_CHANGES_RECORD = static_cast<ov::HRESULT>(0xA00000C9u);
/// Sort Items over columns of a record running over several lines whose selected cells run
/// on past the line where they start (a quoted cell holds a line break): sorting their
/// items would move text between the record's lines.
inline constexpr ov::HRESULT E_SORT_ITEMS_OVER_LINES = static_cast<ov::HRESULT>(0xA00000B2u);
/// Sort Items over columns of a record running over several lines whose sorted items would
/// make the record read as other cells (a quote moved away from its cell's start or end).
inline constexpr ov::HRESULT E_SORT_ITEMS_CHANGES_RECORD = static_cast<ov::HRESULT>(0xA00000B3u);
/// Manage Columns (the rearrangement of the columns) over a table whose rows run over
/// several lines: each line's cells would be put in the new order, moving cells between a
/// row's lines.
inline constexpr ov::HRESULT E_REARRANGE_CUTS_RECORD = static_cast<ov::HRESULT>(0xA00000B4u);
/// A column command stopped part-way whose lines changed so far stay as one undo step that
/// Undo takes back (the rest were left as they were). Where no undo step holds them, the
/// stop is told as a conversion stopped part-way that cannot be undone (0xA0000060).
inline constexpr ov::HRESULT S_COLUMNS_STOPPED_KEPT_AS_STEP = static_cast<ov::HRESULT>(0xA00000A7u);
