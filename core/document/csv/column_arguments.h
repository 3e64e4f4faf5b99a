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

/// How far past the document's columns an argument may reach.
enum class EColumnReach {
    Existing,  ///< a column the layout has: [0, columns)
    OneMore,   ///< also the column after the last, which the operation adds: [0, columns]
};

/// The columns of the document's layout.
int64_t DocumentColumns(const CDocCore& doc);

/// 0 when column lies in the reach of the document's columns, and its separators fit the
/// line length limit; else the user is told (the command, the column and the document's
/// columns) and 0x80070057 is returned.
ov::HRESULT CheckColumnArgument(CDocCore& doc, int64_t column, EColumnReach reach, const char16_t* command);

/// 0 when least <= value <= most; else the user is told (the command, what the value
/// counts, the value and its bounds) and 0x80070057 is returned.
ov::HRESULT CheckCountArgument(CDocCore& doc, int64_t value, int64_t least, int64_t most, const char16_t* what,
                               const char16_t* command);
