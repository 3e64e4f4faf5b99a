#pragma once
// The block of cells as a multi-selection: the request, the per-worker record, and the
// parallel driver that runs the builder over one piece of lines and merges its workers.

#include "core/document/doc_parallel.h"
#include "core/csv/scan.h"
#include "core/runtime/lines/cell_pos.h"
#include "core/runtime/memory/buf.h"

#include <cstdint>
#include <vector>

struct CSel;

/// A line whose text could not be obtained (the temporary line file or the source file
/// failed to read): the worker stops, and nothing of its piece is merged.
inline constexpr ov::HRESULT E_SEL_ARRAY_READ = static_cast<ov::HRESULT>(0x80004005u);

/// Most entries a worker reserves up front; past it the vectors grow as usual.
inline constexpr int64_t SelArrayReserveBudget = int64_t(1) << 20;

/// Test seams of one document's block selection (null on the document: none).
struct CSetSelArraySeams {
    /// Above 0: a fixed slot count of every piece.
    int32_t nForceSlots = 0;
    /// Above 0: the least lines per slot in place of 10,000 (fewer for long lines).
    int64_t nMinLines = 0;
    /// The worker reading this line fails as a read of the line's text would.
    int64_t nReadFailLine = -1;
    /// The worker reaching this line runs out of memory.
    int64_t nNoMemoryLine = -1;
    /// Above 0: the units a line's cell scan takes at a time in place of 1,024.
    int64_t nScanWindow = 0;
    /// The largest number of slots a piece ran with (written).
    int32_t nMaxSlotsSeen = 0;
    /// Pieces run (written).
    int32_t nPieces = 0;
};

/// The request of one block: filled by `CDocCore::SetSelArrayCsv1`, read by the workers.
/// `m_nPieceFirst`/`m_nPieceEnd` (the current piece) and `m_nSlotsUsed` are the driver's.
struct CSetSelArrayData : CParallelData {
    int64_t m_nRequestFirst = 0;
    int64_t m_nPieceFirst = 0;
    int64_t m_nPieceEnd = 0;
    /// The multi-selection being built and the document's cell-end array: the merge targets.
    std::vector<CSel>* m_pSelArray = nullptr;
    std::vector<CCellPos>* m_pCellEndArray = nullptr;
    /// -1: each selection covers its cell as the edit kind says; otherwise the offsets in
    /// each cell where the selection starts and where it ends (clamped to the cell).
    int32_t m_nCellFrom = -1;
    int32_t m_nCellTo = -1;
    int32_t m_nFirstCol = 0;
    int32_t m_nLastCol = 0;
    /// The last column the reservation counts with (the document's column count).
    int32_t m_nReserveLastCol = 0;
    int32_t m_nSlotsUsed = 0;
    /// The piece's file-backed lines lie in the current mapped view of the source file.
    uint8_t m_bInMapView = 0;
    /// 1: caret at the end of every cell; other values select every cell's text.
    uint8_t m_nEditKind = 0;
    /// Test seams (null: none); the driver writes the counts of its pieces.
    CSetSelArraySeams* m_pSeams = nullptr;
};

/// One worker's record: its read context (`pThreadContext`, owned), its line range
/// [`nBlockFirst`, `nBlockEnd`), its scratch buffer and the entries it builds.
struct CSetSelArrayUniqData : CParallelSlot {
    CSetSelArrayUniqData() = default;
    CSetSelArrayUniqData(const CSetSelArrayUniqData&) = delete;
    CSetSelArrayUniqData& operator=(const CSetSelArrayUniqData&) = delete;
    virtual ~CSetSelArrayUniqData();
    /// Makes the read context and sizes the scratch buffer for the longest line
    /// (file-backed documents), and reserves both vectors for the most the range can give
    /// (lines x columns, the columns limited to the document's, at most
    /// `SelArrayReserveBudget`). 0; running out of memory raises the out-of-memory escape.
    ov::HRESULT Initialize(CDocCore* doc, const CSetSelArrayData* data);

    CBuf<char16_t, int, false, false> m_buf;
    std::vector<CSel> m_selArray;
    std::vector<CCellPos> m_cellPosArray;
    /// The cells of the line being scanned (scratch).
    std::vector<CBeginEnd> m_lineCells;
};

/// The entries a slot may reserve for lines x (lastCol - firstCol + 1), checked in 64 bits
/// and capped at `SelArrayReserveBudget`; 0 for an empty product.
int64_t SelArrayReserveCount(int64_t lines, int32_t firstCol, int32_t lastCol);

/// Joins the slots' entries (the last slot's first) in front of the request's arrays, or
/// appends them when the arrays are empty. Returns status unchanged.
int32_t MergeSelArraySlots(int32_t status, int m, CSetSelArrayUniqData* const* slots, CSetSelArrayData& data);

/// Runs `CDocCore::SetSelArrayCsv2` over the piece [m_nPieceFirst, m_nPieceEnd): one slot
/// on the calling thread unless the piece is long enough for more (10,000 lines a slot,
/// fewer for long lines), even split, slots 1..M-1 on the worker pool, slot 0 here, then
/// the merge when no slot failed. 1 for an empty piece; 0x8007000E when no slot could be
/// made; a slot's failure otherwise (nothing merged).
ov::HRESULT DoParallelSetSelArray(CDocCore* doc, CSetSelArrayData& data);
