#pragma once
// The refusal of a line move or duplicate whose lines could not be written back as the lines
// they are.

#include "core/runtime/platform/status.h"

/// Moving (or duplicating) the lines would put a line ending in CR right above an empty line
/// ending in LF: the two would read back as one line ending in CR LF. Nothing is changed.
inline constexpr ov::HRESULT E_LINE_MOVE_JOINS_ENDS = static_cast<ov::HRESULT>(0xA00000C5u);
