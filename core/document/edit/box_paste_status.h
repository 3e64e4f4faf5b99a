#pragma once
// The refusals of a box paste (and of a paste of more lines than carets) whose rows left over
// would go onto a line the user cannot see.

#include "core/runtime/platform/status.h"

namespace ov {

/// The rows left over would go below the bottom of the narrowed range: nothing was changed.
inline constexpr HRESULT E_BOX_ROWS_PAST_NARROWED = static_cast<HRESULT>(0xA00000B5u);
/// The rows left over would go onto a line the filter hides: nothing was changed.
inline constexpr HRESULT E_BOX_ROWS_ON_HIDDEN = static_cast<HRESULT>(0xA00000B6u);

}  // namespace ov
