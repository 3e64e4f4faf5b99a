#pragma once
// Sorting the items of one piece of text: the piece is split at a separator string in a
// scratch copy, the items are ordered (or rid of repeats) by the list sort of the flag
// word, and joined back with the same separator.

#include "core/runtime/psort/sort_list.h"

#include <cstdint>
#include <vector>

/// The scratch copy of a piece, split into NUL-terminated items in place.
using CSortStringScratch = CBuf<char16_t, int, false, false>;

/// Orders the items of [first, last) (the whole piece: a NUL is a unit of an item like any
/// other) split at separator by
/// `SortSplitStringsHost` with flags, and writes them joined by the separator, with a
/// terminating NUL, into out. True when written (outLength then holds the length without
/// the NUL); false, with nothing written past outCapacity and outLength untouched, when the
/// result does not fit, the separator is null or empty, or a piece with a NUL holds every
/// other unit too. A flag word the list sort leaves
/// without an order (neither sorting nor removing repeats, or a kind it does not know)
/// writes the piece unchanged. All scratch objects belong to the caller and are reused
/// across calls; allocation failures raise the caller's out-of-memory escape.
bool SortString(const char16_t* first, const char16_t* last, char16_t* out, int64_t outCapacity, int32_t* outLength,
                const char16_t* separator, int32_t separatorLength, unsigned flags, const char16_t* locale,
                CSortTextHeap*& heap, CSortKeyBuf& keyScratch, CSortStringScratch& textScratch,
                std::vector<const char16_t*>& items, std::vector<const char16_t*>& ordered,
                const char16_t* dateLocale, const CNumRange* dateFormat);
