#pragma once
// Sorting the items of one piece of text: the piece is split at a separator string in a
// scratch copy, the items are ordered (or rid of repeats) by the list sort of the flag
// word, and joined back with the same separator.

#include "core/runtime/psort/sort_list.h"

#include <cstdint>
#include <vector>

/// The scratch copy of a piece, split into NUL-terminated items in place.
using CSortStringScratch = CBuf<char16_t, int, false, false>;

/// Why `SortString` wrote nothing.
enum class ESortStringFailure {
    None,
    NoRoom,        ///< the result and its NUL do not fit the capacity
    BadArgument,   ///< the separator is null or empty, or an argument is missing or too long
    EveryUnitUsed, ///< the piece holds a NUL and every other unit: no unit can stand for the NUL
};

/// Orders the items of [first, last) (the whole piece: a NUL is a unit of an item like any
/// other) split at separator by
/// `SortSplitStringsHost` with flags, and writes them joined by the separator, with a
/// terminating NUL, into out. True when written (outLength then holds the length without
/// the NUL); false, with nothing written past outCapacity and outLength untouched, when the
/// result does not fit, the separator is null or empty, or a piece with a NUL holds every
/// other unit too; `why` (may be null) then tells which. A flag word the list sort leaves
/// without an order (neither sorting nor removing repeats, or a kind it does not know)
/// writes the piece unchanged. All scratch objects belong to the caller and are reused
/// across calls; allocation failures raise the caller's out-of-memory escape.
///
/// Inside the items a NUL is held as a stand-in: the lowest unit from U+0001 on that neither
/// the piece nor the separator holds (U+0001 unless the piece holds it). The items are
/// ordered with the stand-in in place of the NUL, so a NUL orders as that unit: with a
/// locale's collation, which ignores control units at first, «a\0b» orders next to «ab»
/// (before it); with the binary comparison it orders as the lowest unit the piece lacks,
/// before every unit above it. Repeats are told by the units, so «a\0b» and «ab» are
/// two items, both kept.
bool SortString(const char16_t* first, const char16_t* last, char16_t* out, int64_t outCapacity, int32_t* outLength,
                const char16_t* separator, int32_t separatorLength, unsigned flags, const char16_t* locale,
                CSortTextHeap*& heap, CSortKeyBuf& keyScratch, CSortStringScratch& textScratch,
                std::vector<const char16_t*>& items, std::vector<const char16_t*>& ordered,
                const char16_t* dateLocale, const CNumRange* dateFormat, ESortStringFailure* why = nullptr);
