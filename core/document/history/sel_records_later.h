#pragma once
// The records of a multi-selection written after the call that made their room: the
// first record (which opens the group) goes in at once, the rest are written block by
// block on the threads that look at the selections for other work, or by Write, so that
// writing many of them costs the editing thread no time of its own.

#include "core/document/history/history_list.h"
#include "core/runtime/lines/sel.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

class CDocCore;

/// Filled by CDocCore::SaveHistoryCaretPos when it leaves the records after the first to
/// Write: the list had room for all of them, so nothing here allocates. OpenRoom grows the
/// list over the selections' records (left unset); WriteSels then writes the records of
/// some selections, on any thread, a grain of Grain selections at a time (each grain by the
/// one call that marks it first); Write writes every grain no call marked, their header and
/// the caret record. Until Write ran, nothing may change the list or the selections, nor
/// read the list once its room is open. A list found cleared, cut, grown or moved since
/// (its count of clears, its size or its records' place not as left) drops the records
/// still pending, writing and allocating nothing; Write a second time does nothing.
class CSelRecordsLater {
public:
    CSelRecordsLater() = default;
    CSelRecordsLater(const CSelRecordsLater&) = delete;
    CSelRecordsLater& operator=(const CSelRecordsLater&) = delete;
    ~CSelRecordsLater() { Write(); }

    /// Grows the list over the records of the selections after the first, left unset for
    /// WriteSels and Write (within the room made for them: never allocates), on the caller's
    /// thread before any WriteSels.
    void OpenRoom();
    /// Writes the records of the grains of selections [from, to) of sels lies over whole
    /// (the last grain ends at the last selection but one) and no call marked before, when
    /// sels is the multi-selection whose records wait and their room is open (else nothing):
    /// may run on several threads at once over any blocks, overlapping or not, while the
    /// caller waits for them. A grain only partly in [from, to) is left to Write.
    void WriteSels(const std::vector<CSel>& sels, size_t from, size_t to);
    /// Writes the records of every grain WriteSels did not mark, their header and the caret
    /// record, on the caller's thread.
    void Write();
    /// Selections a grain of WriteSels holds (grain g: selections [g * Grain, (g + 1) *
    /// Grain)); blocks that start and end on grains are written whole by WriteSels.
    static constexpr size_t Grain = 4096;
    /// The most grains: records of more selections are written at once, not left here.
    static constexpr size_t MaxGrains = 64 * 64;
    /// Records are waiting for Write.
    bool Pending() const { return m_pList != nullptr; }

private:
    friend class CDocCore;
    /// The list is as the records left it: not cleared, its size the one expected (the
    /// first record's, or with the room open the selections'), its records in place.
    bool ListAsLeft() const;
    /// Writes the records of selections [from, to) (to at most the last but one).
    void WriteRange(size_t from, size_t to) const;
    CHistoryList* m_pList = nullptr;
    const std::vector<CSel>* m_pSels = nullptr;
    uint32_t m_nRestFlag = 0;
    /// Where the record of the last selection but one goes (the selections' records after
    /// the first run from there, the last selection's first).
    size_t m_nBase = 0;
    /// The list's count of clears and its records' place when the records were left here.
    uint64_t m_nClears = 0;
    const CHistoryRecord* m_pData = nullptr;
    /// OpenRoom grew the list.
    bool m_bRoomOpen = false;
    /// The grains WriteSels marked (bit g % 64 of word g / 64), the first Words words in use.
    std::atomic<uint64_t> m_aMarked[MaxGrains / 64] = {};
    size_t m_nWords = 0;
    /// The records after the selections: their header and the caret record.
    CHistoryRecord m_header{}, m_caret{};
};
