#pragma once
// The shared record and the per-slot record of an insertion at every selection, run on
// the document's line-range driver.

#include "core/document/doc_parallel.h"
#include "core/document/str_line.h"

#include <cstdint>
#include <vector>

struct CSel;

/// Command numbers the insertion at every selection maps or refuses.
namespace SelCommand {
constexpr uint32_t BoxExtendRight = 4025, BoxExtendLeft = 4026;
constexpr uint32_t Up = 4160, Down = 4161, PageUp = 4162, PageDown = 4163;
constexpr uint32_t Home = 4164, LogicalHome = 4165, End = 4166, LogicalEnd = 4167;
constexpr uint32_t Top = 4168, Bottom = 4169;
constexpr uint32_t Right = 4156, Left = 4157, RightWord = 4158, LeftWord = 4159;
constexpr uint32_t ShiftRightWord = 4174, ShiftLeftWord = 4175;
constexpr uint32_t ShiftRight = 4172, ShiftLeft = 4173;
constexpr uint32_t ShiftHome = 4180, ShiftLogicalHome = 4181, ShiftEnd = 4182, ShiftLogicalEnd = 4183;
constexpr uint32_t HomeText = 4296, ShiftHomeText = 4297;
constexpr uint32_t LogicalHomeText = 4333, ShiftLogicalHomeText = 4334;
}  // namespace SelCommand

/// The shared record of one run. The driver's range is [first selection line, bottom
/// line + 1); every field below is set before the run and only read by the workers.
struct CSelArrayInsertData : CParallelData {
    int64_t m_yTop = 0;
    std::vector<CSel>* m_pSelArray = nullptr;
    const char16_t* m_pszText = nullptr;
    /// Units of the text; -1 for one backspace (0x08) or delete (0x7F) unit; 0 for none.
    int32_t m_nTextLen = 0;
    /// The command after mapping; 0 for a plain insertion.
    uint32_t m_nKey = 0;
    uint8_t m_bText = 0;
    /// Every line (an empty last line not counted) carries the same number F of
    /// selections and the j-th selection from the top lies on line j / F: a grid.
    uint8_t m_bFreshBlocks = 0;
    uint8_t m_bSkipFiltered = 0;
    uint8_t m_bKeepSel = 0;
    uint8_t m_bAllEmpty = 0;
    uint8_t m_bExtend = 0;
    uint8_t m_bWriteCells = 0;
    uint8_t m_bCellRanges = 0;
    /// Seam for tests: at this line the worker fails as if memory ran out, kind 1 for the
    /// new text's heap block, kind 2 for a scratch buffer (the out-of-memory escape).
    int64_t m_nFaultLineForTest = -1;
    uint8_t m_nFaultKindForTest = 0;
};

/// The per-slot record of a run: the read and write context (`pThreadContext`, owned),
/// the scratch buffer of a file-backed line's old text and the one its new text is built
/// in. `nCount` counts the lines the worker rewrote.
struct CSelArrayInsertUniqData : CParallelSlot {
    CSelArrayInsertUniqData() = default;
    CSelArrayInsertUniqData(const CSelArrayInsertUniqData&) = delete;
    CSelArrayInsertUniqData& operator=(const CSelArrayInsertUniqData&) = delete;
    virtual ~CSelArrayInsertUniqData();
    /// Makes the context (writing for text operations) on the slot's heap and, for
    /// file-backed lines, sizes the scratch buffers for the longest line. 0; running out of
    /// memory raises the out-of-memory escape.
    ov::HRESULT Initialize(CDocCore* doc, CSelArrayInsertData* data);

    CLineBuf m_bufText;
    CLineBuf m_bufLine;
};

/// True for the commands that extend the selection while moving the caret.
bool IsCommandInSelGroup(uint32_t command);

/// Whether the selections (bottom-first) form a grid over the document's lines, counted
/// from the top: F selections on the top line, count = F x lines (an empty last line not
/// counted), the j-th selection from the top starting and ending on line j / F.
bool IsSelGrid(const std::vector<CSel>& sels, int64_t lines);

/// The storage kinds the per-selection workers are written for, and the workers of one
/// kind: keep-selection clear then set, each for a backspace or delete key (text length
/// -1), a text and no text; then the one worker of cell-by-cell insertion. Each worker
/// runs its cell-range form while `m_bCellRanges` is set (core/document/edit/
/// sel_array_workers.h).
constexpr int SelStorageMemory = 0, SelStorageWide = 1, SelStorageBytes = 2;
constexpr int SelWorkersPerStorage = 7;
constexpr int SelWorkerCells = 6;

/// A per-selection worker: runs the edit at the selections of its slot. 0 after it
/// rewrote a line (always for keys and insertions), 1 from a delete that rewrote none,
/// 0x8007000E without memory for a new text, the line store's failure otherwise.
using PFN_SEL_ARRAY_WORKER = int32_t (*)(CDocCore* doc, CSelArrayInsertData* data, CSelArrayInsertUniqData* slot);
/// The 21 workers, indexed by storage kind x 7 + worker of the kind.
extern PFN_SEL_ARRAY_WORKER g_apfnSelArrayWorkers[3 * SelWorkersPerStorage];

/// The worker `CDocCore::SelArrayInsert2` runs: lines in memory unless the document uses
/// a temporary line file or reads its lines in place, then wide (UTF-16 and hexadecimal
/// code pages) or byte lines; within a kind by the cells flag, keep-selection flag and
/// text length.
int SelArrayWorkerIndex(const CDocCore& doc, const CSelArrayInsertData& data);
