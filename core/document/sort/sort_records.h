#pragma once
// The refusal of a sort or duplicate removal that would cut apart a record whose quoted
// cells hold line breaks: the engine reorders and deletes lines, not records.

#include "core/runtime/platform/status.h"

#include <cstdint>

class CDocCore;
class CDocProgress;

namespace ov::sortdoc {

/// A record running over several lines reaches the lines a sort or a duplicate removal
/// would move or delete: nothing was changed.
constexpr ov::HRESULT E_SORT_CUTS_RECORD = static_cast<ov::HRESULT>(0xA0000094u);
/// A record running over several lines would have cells moved between its lines by a sort
/// of the columns: nothing was changed.
constexpr ov::HRESULT E_SORT_COLUMNS_CUTS_RECORD = static_cast<ov::HRESULT>(0xA0000095u);
/// A record running over several lines reaches the lines that bookmarking duplicates would
/// compare one by one (a row's lines are no lines of their own): nothing was bookmarked.
constexpr ov::HRESULT E_BOOKMARK_DUPS_CUTS_RECORD = static_cast<ov::HRESULT>(0xA00000C0u);

/// 0 when no record over several lines (a quoted cell holding a line break, or a quote left
/// open, read as the column layout reads records) reaches a line of [first, end), or when
/// the document's mode lets no line break into a quoted cell; else 0xA0000094
/// (0xA0000095 with columns, for a sort of the columns). The walk builds no record text and
/// stops at the first such record; it polls progress (may be null) and a Stop gives
/// 0x80004004 with nothing changed. 0x8007001E when the source file read in place changed
/// on disk; 0x8007000E when memory ran out; when a line cannot be read, the cause its read
/// noted (0xA0000084 for the temporary line file). Ranges of fewer than two lines are never
/// cut. The caller checks the range against the document first.
ov::HRESULT RefuseRecordsOverLines(CDocCore& doc, int64_t first, int64_t end, CDocProgress* progress,
                                   bool columns = false);

}  // namespace ov::sortdoc
