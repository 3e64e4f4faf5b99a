#pragma once
// Splitting an inserted text into new line records: options, stores and the instances of
// the kernel compiled in their own units.

#include "core/document/doc_core.h"

#include <cstdint>

namespace SplitOption {
/// Every new line takes the given line-end kind instead of the kind found in the text.
constexpr uint32_t KeepLineEnds = 0x1;
/// Lines are separated by LF alone; CR is an ordinary character.
constexpr uint32_t LfOnly = 0x2;
}  // namespace SplitOption

/// Where the split puts the text of a new line.
enum SplitStore : int {
    SplitTempStore = 0,     // appends prefix and piece to the temporary line file
    SplitTempPosStore = 1,  // records positions of a text already written there
    SplitArenaStore = 2,    // prefix and piece in a new arena block
    SplitArena2Store = 3,   // the piece alone in a new arena block
};

/// Longest line the core keeps, in units; a longer run without a line end is cut.
constexpr int64_t SplitMaxLineUnits = 0x3FFFFFC;

#define OV_SPLIT_INSTANCES_FOR(X, Store)                                                                     \
    X(Store, true, 1, false) X(Store, true, 1, true) X(Store, true, 2, false) X(Store, true, 2, true)        \
    X(Store, true, 0, false) X(Store, true, 0, true) X(Store, true, -1, false) X(Store, true, -1, true)      \
    X(Store, false, 1, false) X(Store, false, 1, true) X(Store, false, 2, false) X(Store, false, 2, true)    \
    X(Store, false, 0, false) X(Store, false, 0, true) X(Store, false, -1, false) X(Store, false, -1, true)

#define OV_SPLIT_EXTERN(Store, Lf, Kind, Progress)                                                           \
    extern template ov::HRESULT CDocCore::SplitToLinesT<Store, Lf, Kind, Progress>(                         \
        int64_t, int64_t, const char16_t*&, const char16_t*, const std::u16string&, uint64_t, const CKeptBreaks*);

OV_SPLIT_INSTANCES_FOR(OV_SPLIT_EXTERN, SplitTempStore)
OV_SPLIT_INSTANCES_FOR(OV_SPLIT_EXTERN, SplitTempPosStore)
OV_SPLIT_INSTANCES_FOR(OV_SPLIT_EXTERN, SplitArenaStore)
OV_SPLIT_INSTANCES_FOR(OV_SPLIT_EXTERN, SplitArena2Store)

#undef OV_SPLIT_EXTERN
