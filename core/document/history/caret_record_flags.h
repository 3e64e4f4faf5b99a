#pragma once
// The bit of a caret record's flag word that the view writes (CViewCore::SelRecordNow) and the
// replay reads (ReplayCaretRecord) beside those of history_list.h.

#include <cstdint>

namespace HistoryFlag {

/// Operation 7 (caret) of whole columns selected as cells: the first selected column is the
/// active cell's and the last the anchor's (the selection was made from its right end). The
/// replay gives the pair back in that order through CDocCore::m_nReplayedFirstColumn and
/// m_nReplayedLastColumn.
constexpr uint32_t ColumnsFromActiveCell = 0x8000;

}  // namespace HistoryFlag
