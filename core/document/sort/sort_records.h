#pragma once
// The refusal of a sort or duplicate removal that would cut apart a record whose quoted
// cells hold line breaks: the engine reorders and deletes lines, not records.

#include "core/runtime/platform/status.h"

#include <cstdint>

class CDocCore;

namespace ov::sortdoc {

/// A record running over several lines reaches the lines a sort or a duplicate removal
/// would move or delete: nothing was changed.
constexpr ov::HRESULT E_SORT_CUTS_RECORD = static_cast<ov::HRESULT>(0xA0000094u);

/// 0 when no record over several lines (a quoted cell holding a line break, read as the
/// column layout reads records) reaches a line of [first, end), or when the document's
/// mode lets no line break into a quoted cell; 0xA0000094 when one does. 0x8007001E when
/// the source file read in place changed on disk; 0x8007000E when memory ran out;
/// 0x80004005 when a line cannot be read. Ranges of fewer than two lines are never cut.
ov::HRESULT RefuseRecordsOverLines(CDocCore& doc, int64_t first, int64_t end);

}  // namespace ov::sortdoc
