#pragma once
// The records of a multi-selection written after the call that made their room: the
// first record (which opens the group) goes in at once, the rest are written by Write on
// any one thread while the caller looks at the selections for other work, so that writing
// many of them costs the editing thread no time of its own.

#include "core/document/history/history_list.h"
#include "core/runtime/lines/sel.h"

#include <cstdint>
#include <vector>

class CDocCore;

/// Filled by CDocCore::SaveHistoryCaretPos when it leaves the records after the first to
/// Write: the list had room for all of them, so Write never allocates. Until Write ran,
/// nothing may change the list or the selections; Write a second time does nothing.
class CSelRecordsLater {
public:
    CSelRecordsLater() = default;
    CSelRecordsLater(const CSelRecordsLater&) = delete;
    CSelRecordsLater& operator=(const CSelRecordsLater&) = delete;
    ~CSelRecordsLater() { Write(); }

    /// Writes the selections after the first, their header and the caret record.
    void Write();
    /// Records are waiting for Write.
    bool Pending() const { return m_pList != nullptr; }

private:
    friend class CDocCore;
    CHistoryList* m_pList = nullptr;
    const std::vector<CSel>* m_pSels = nullptr;
    uint32_t m_nRestFlag = 0;
    /// The records after the selections: their header and the caret record.
    CHistoryRecord m_header{}, m_caret{};
};
