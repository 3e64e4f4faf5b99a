#pragma once
// The statuses of a replacement refused because it would make a line longer than a line
// may be: told apart from a line too long for an expression to search.

#include "core/runtime/platform/status.h"

namespace ov {

/// A replacement would make a line too long; nothing was changed.
inline constexpr HRESULT E_REPLACE_LINE_TOO_LONG = static_cast<HRESULT>(0xA0000088u);
/// The same, after some lines were replaced (with several workers also lines after that
/// one): those stay, as one step that Undo takes back.
inline constexpr HRESULT E_REPLACE_LINE_TOO_LONG_PART_KEPT = static_cast<HRESULT>(0xA0000089u);

}  // namespace ov
