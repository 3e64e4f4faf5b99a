#pragma once
// The checks of column, count and width arguments of the separated-values, sort, fill and
// numbering entries: each is checked against the document before anything is allocated,
// and a refusal is told to the user in words.

#include "core/runtime/platform/status.h"

#include <cstdint>

class CDocCore;

/// Status of a refused argument.
inline constexpr ov::HRESULT E_ARGUMENT_OUT_OF_RANGE = static_cast<ov::HRESULT>(0x80070057u);
/// Most digits a number of a fill or a numbering run is padded to.
inline constexpr int64_t MostPaddedDigits = 1024;

/// Columns an argument may name past the document's: a column that no line holds reads
/// as an empty cell, and an operation may pad lines to it or add it.
inline constexpr int64_t ColumnMargin = 1024;

/// Most columns one list argument (the columns of a split) may name, repeats included.
inline constexpr int64_t MostListedColumns = 65536;

/// The columns of the document's layout.
int64_t DocumentColumns(const CDocCore& doc);

/// 0 when 0 <= column < the document's columns + `ColumnMargin`, the document's columns
/// being those of its layout or, past them, of the widest line (lines are read only for a
/// column past the layout's margin, and no further than the first line that holds it);
/// else the user is told (the command, the column and the document's columns) and
/// 0x80070057 is returned; a line that could not be read answers its status
/// (`LineUnreadStatus`: 0x8007001E when the file changed on disk), told by the caller.
ov::HRESULT CheckColumnArgument(CDocCore& doc, int64_t column, const char16_t* command);

/// 0 when 0 <= column < the columns of the document's layout (entries that read or write
/// only cells the layout has); else told and refused as `CheckColumnArgument` does.
ov::HRESULT CheckLayoutColumn(CDocCore& doc, int64_t column, const char16_t* command);

/// 0 when least <= value <= most; else the user is told (the command, what the value
/// counts, the value and its bounds) and 0x80070057 is returned.
ov::HRESULT CheckCountArgument(CDocCore& doc, int64_t value, int64_t least, int64_t most, const char16_t* what,
                               const char16_t* command);
