#pragma once
// The statuses of a replacement refused because of the lines a filter hides: told apart
// so that the words say what to change.

#include "core/runtime/platform/status.h"

namespace ov {

/// The replacement would add or remove lines while a filter hides lines and the filter
/// limit ("host.filterLimit") keeps the lines as they are; nothing was changed.
inline constexpr HRESULT E_FILTER_LIMITS_LINES = static_cast<HRESULT>(0xA000008Au);
/// Replace All of a find text that runs over line ends while a filter hides lines: its
/// matches may span hidden lines, which the replacement would take out unseen; nothing was
/// changed.
inline constexpr HRESULT E_FILTER_HIDES_MATCH_LINES = static_cast<HRESULT>(0xA000008Bu);

}  // namespace ov
