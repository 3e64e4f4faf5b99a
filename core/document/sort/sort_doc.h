#pragma once
// The sort entry and the line sort driver: criteria, sort kinds, the order a sort makes
// and the undo step that holds it.

#include "core/document/sort/sort_order.h"
#include "core/runtime/host/locale/sort_flags.h"
#include "core/runtime/platform/status.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class CDocProgress;
struct CSortKeySeams;

/// One sort criterion: a separated-values column (-1: the whole line) and the flag word.
struct CSortInfo {
    int32_t m_nColumn = -1;
    uint32_t m_dwFlags = 0;
};

namespace ov::sortdoc {

/// The sort kind: the flag word AND KindMask.
constexpr uint32_t KindMask = 0x4078E000;
constexpr uint32_t KindText = 0;
constexpr uint32_t KindNumber = 0x40000000;
constexpr uint32_t KindDate = 0x80000;
constexpr uint32_t KindLength = 0x400000;
constexpr uint32_t KindWords = 0x100000;
constexpr uint32_t KindSimilarity = 0xA000;
constexpr uint32_t KindOccurrence = 0x200000;
constexpr uint32_t KindIPv4 = 0x4000;
constexpr uint32_t KindIPv6 = 0x2000;
constexpr uint32_t KindRandom = 0x8000;
constexpr uint32_t KindReverse = 0x6000;

constexpr uint32_t ovSortMoveCursor = 0x800;
constexpr uint32_t ovRemoveDuplicates = 0x8000000;
/// Duplicate operations: only the selected columns are compared.
constexpr uint32_t ovSortInspectSelOnly = 0x100;
/// Sorts: a column selection is ignored (whole lines are the keys) and the multi-selection
/// is not handed to the sort; the same bit tells combining to leave empty values out.
constexpr uint32_t ovSortInspectNotSelOnly = 0x200;
using ov::ovSortRemoveEmpty;
/// Cells are compared without their quotes: needs a column.
using ov::ovSortUnquoteCells;
/// Both bits: a duplicate operation that leaves no undo mark of the view and refreshes no
/// view.
constexpr uint32_t SortDuplicateQuiet = 0x8200000;

/// Message ids of the string table: the sort's progress text and its closing status.
constexpr uint16_t MsgSorting = 534;
constexpr uint16_t MsgSortProgress = 557;
constexpr uint16_t MsgSortDone = 875;

constexpr ov::HRESULT E_SORT_NOT_SUPPORTED = static_cast<ov::HRESULT>(0x80004001u);
constexpr ov::HRESULT E_SORT_ABORT = static_cast<ov::HRESULT>(0x80004004u);
constexpr ov::HRESULT E_SORT_FAIL = static_cast<ov::HRESULT>(0x80004005u);
constexpr ov::HRESULT E_SORT_BAD_ARG = static_cast<ov::HRESULT>(0x80070057u);
constexpr ov::HRESULT E_SORT_NO_MEMORY = static_cast<ov::HRESULT>(0x8007000Eu);

}  // namespace ov::sortdoc

/// Test seams of the sort (all off by default).
struct CSortDocSeams {
    /// The pass of this criterion (0: the first, most significant) fails with nFailStatus
    /// after its keys were sorted; -1 never.
    int32_t nFailCriterion = -1;
    ov::HRESULT nFailStatus = ov::sortdoc::E_SORT_FAIL;
    /// The record buffer of the write phase cannot be had.
    bool bFailRecordBuffer = false;
    /// Called at the start of the gather (the write phase), with the progress object.
    std::function<void(CDocProgress*)> onGather;
    /// The progress object the sort reports to instead of its own.
    CDocProgress* pProgress = nullptr;
    /// Random order uses this seed instead of the random device.
    bool bFixedSeed = false;
    uint32_t nSeed = 0;
    CSortLoopTuning tuning;
    /// The seams of every key pass (a worker out of memory at an item, an unreadable item).
    const CSortKeySeams* pKeySeams = nullptr;
};

/// One line-end change a sort made: the line and its kind before and after.
struct CLineEndChange {
    int64_t line;
    uint8_t before;
    uint8_t after;
};

/// What one sort step did, kept by its undo records: the items, the order (new position
/// -> item before the step; 4 bytes an item below 2^32 items) or a reversal, and the
/// line-end changes made before the records moved (old order) and after (new order).
struct CLineOrderStep {
    int64_t first = 0;
    int64_t count = 0;
    /// The items' lines from the top down; empty for a range.
    std::vector<int64_t> lines;
    std::vector<uint32_t> order32;
    std::vector<int64_t> order64;
    bool reverse = false;
    /// The document's mark that its lines no longer follow the source file, before the
    /// step; undoing the step puts it back.
    bool sortedBefore = false;
    /// The records of the range were shuffled in place with this seed.
    bool random = false;
    uint32_t seed = 0;
    std::vector<CLineEndChange> before;
    std::vector<CLineEndChange> after;
    /// A bookmark step (of a duplicate removal, whose undo steps hold text, which keeps no
    /// bookmarks): replayed in the direction applyInverse names, lines [first, first +
    /// count) are bookmarked exactly when they are in marked (sorted); the other way it
    /// does nothing.
    bool bookmarks = false;
    bool applyInverse = false;
    std::vector<int64_t> marked;
    /// Lines [marksFirst, marksEnd) whose change marks the command set: each replay of the
    /// step records their marks before it moves the records, so the way back gives them
    /// back (an empty range: none).
    int64_t marksFirst = 0;
    int64_t marksEnd = 0;

    CSortItems Items() const { return {first, count, lines.empty() ? nullptr : lines.data()}; }
    /// Lines [first, end) that the step touched.
    int64_t End() const { return lines.empty() ? first + count : lines.back() + 1; }
    /// Keeps order (position -> item) in the narrowest form.
    void SetOrder(const std::vector<int64_t>& order);
};

/// The document's table of sort steps that undo records name by number.
struct CLineOrderSteps {
    std::unordered_map<int64_t, std::shared_ptr<const CLineOrderStep>> steps;
    int64_t nNext = 1;
};

class CDocCore;
/// The change marks of lines [first, end) into bits: bit (y - first) % 64 of word
/// (y - first) / 64 for line y. False, bits empty, when memory ran out.
bool LineChangeBits(const CDocCore& doc, int64_t first, int64_t end, std::vector<uint64_t>& bits);
/// Empties the document's queue of lines waiting for their text to be released, releasing
/// nothing (the capacity stays); under the line-array lock, as workers may hold the
/// document.
void ClearDocListLocked(CDocCore& doc);
