#pragma once
// The cell text parsers: the inside of a quoted cell, and the text of one cell of a line
// unquoted, unescaped or raw, as a user means it.

#include "core/runtime/lines/cell_pos.h"
#include "core/runtime/memory/buf.h"

#include <cstdint>

struct CSV;

/// The growable UTF-16 scratch buffer the parsers write into (the document's line buffer).
using CCellTextBuf = CBuf<char16_t, int, false, false>;

/// The inside of the quoted cell src[0, len) into dst (capacity units, NUL-terminated):
/// a doubled quote stands for one quote; a quote that is not doubled ends the result and
/// it and everything after it are dropped (then *dropped, when given, is set). False, with
/// nothing written, when len <= 1, a pointer is null, len >= capacity, or the cell does not
/// begin and end with the quote. The units written (NULs of the cell among them) go into
/// *written when given. Thread-safe.
bool CsvUnquoteCell(const char16_t* src, int32_t len, char16_t* dst, int32_t capacity, char16_t quote,
                    bool* dropped = nullptr, int32_t* written = nullptr);

/// The readable text of the cell src[0, n) under the mode into dst (room for n + 1
/// units): escape modes decode the backslashes (when the cell holds one) by the rule of
/// cell_quote.h, quoting modes unquote, other modes strip one pair of enclosing quotes.
/// The units written (every unit of the text, NULs too), or -1 when no conversion applies
/// or it would drop text (the raw text then stands).
int32_t CsvConvertCell(const CSV& mode, const char16_t* src, int32_t n, char16_t* dst, int32_t capacity);

/// Where cell `column` of the line text[0, len) starts under the mode (-1: the line lacks
/// it, or no mode or a negative column), its units in *cellLen (with the separator that
/// follows when withSep). [cellEnds, cellEndsEnd) as for CsvGetCellText.
int32_t CsvCellRange(const CSV* mode, const char16_t* text, int32_t len, const CCellPos* cellEnds,
                     const CCellPos* cellEndsEnd, int32_t column, int64_t line, bool withSep, int32_t* cellLen);

/// The text of cell `column` of the line text[0, len) into buf (NUL-terminated). kind 0:
/// unquoted or unescaped; 1: raw; 2: raw with the separator that follows. [cellEnds,
/// cellEndsEnd) is the document's whole cell-end array (equal pointers: none) and is
/// consulted for `line` when line >= 0. Returns 1 when the text was converted; 0 for the
/// raw text (also when a conversion would drop text: "QabQx" gives the raw cell) or an
/// empty buffer when the line lacks the cell. The text's units, NULs of the cell among
/// them, go into *units when given (a reader to the first NUL would lose what follows).
/// Raises out of memory through the buffer.
int32_t CsvGetCellText(const CSV* mode, const char16_t* text, int32_t len, const CCellPos* cellEnds,
                       const CCellPos* cellEndsEnd, int32_t column, int64_t line, uint32_t kind, CCellTextBuf& buf,
                       int32_t* units = nullptr);

/// The records of `line` in the cell-end array [begin, end) (sorted by line, then column,
/// both descending).
void CsvCellEndsOfLine(const CCellPos* begin, const CCellPos* end, int64_t line, const CCellPos*& first,
                       const CCellPos*& last);
