#pragma once
// Duplicate removal: the options, the shared record of the duplicate passes and the
// per-worker record of the adjacent pass, and the test seams of the driver.

#include "core/document/doc_parallel.h"
#include "core/document/line_passes.h"
#include "core/document/read/thread_buf.h"
#include "core/document/sort/duplicate_hashes.h"
#include "core/document/sort/sort_doc.h"

#include <atomic>
#include <concepts>
#include <cstdint>
#include <string>
#include <vector>

struct CSel;
struct CSortInfo;
struct CSortKeySeams;

namespace ov::dedup {

/// Option bits of a duplicate operation (the key's flag word masked with FlagsMask).
constexpr uint32_t ovSortIgnoreCase = 0x1;
using ov::sortdoc::ovSortInspectSelOnly;
constexpr uint32_t ovIgnoreEmptyCells = 0x2000;
constexpr uint32_t ovIncludeAll = 0x8000;
constexpr uint32_t ovIgnoreEmptyLines = 0x10000;
constexpr uint32_t ovAdjacentOnly = 0x20000;
constexpr uint32_t ovBookmark = 0x200000;
constexpr uint32_t FlagsMask = 0x23A101;
/// A key whose flag word has this bit names a combine column.
constexpr uint32_t CombineColumn = 0x80000000u;

/// Combine options: case, empty values left out, values sorted or made unique before they
/// are joined (the other bits go to the value sort unchanged).
constexpr uint32_t ovCombineLinesIgnoreCase = 0x100;
using ov::ovSortRemoveEmpty;
constexpr uint32_t CombineSortValues = 0x4000000;
constexpr uint32_t CombineUniqueValues = 0x8000000;

/// Message ids of the string table.
constexpr uint16_t MsgDuplicateSearch = 202;
constexpr uint16_t MsgDuplicateProgress = 558;
constexpr uint16_t MsgBookmarkProgress = 1215;
constexpr uint16_t MsgDuplicatesDone = 347;
constexpr uint16_t MsgBookmarksDone = 602;

constexpr ov::HRESULT E_DUP_FAIL = static_cast<ov::HRESULT>(0x80004005u);
constexpr ov::HRESULT E_DUP_BAD_ARG = static_cast<ov::HRESULT>(0x80070057u);
constexpr ov::HRESULT E_DUP_NO_MEMORY = static_cast<ov::HRESULT>(0x8007000Eu);
constexpr ov::HRESULT E_DUP_READ_FAULT = static_cast<ov::HRESULT>(0x8007001Eu);
constexpr ov::HRESULT E_DUP_SEL_SPANS_LINES = static_cast<ov::HRESULT>(0xA0000016u);
constexpr ov::HRESULT E_DUP_SEL_SAME_LINE = static_cast<ov::HRESULT>(0xA0000017u);

}  // namespace ov::dedup

/// Test seams of duplicate removal (all off by default).
struct CDuplicateSeams {
    /// The store of the combined head with this number (0: the first) fails with
    /// nStoreStatus; -1 never.
    int32_t nFailHeadStore = -1;
    ov::HRESULT nStoreStatus = ov::dedup::E_DUP_FAIL;
    /// The combine worker runs out of memory after this many heads were stored; -1 never.
    int32_t nNoMemoryAfterHeads = -1;
    /// The combine run is cancelled after this many heads were stored; -1 never.
    int32_t nCancelAfterHeads = -1;
    /// The longest combined head line the combine may store; 0: the longest line the editor
    /// keeps.
    int64_t nLongestLine = 0;
    /// Counts every cell the combine looks up in a head it is combining; null: none.
    std::atomic<int64_t>* pHeadCellLookups = nullptr;
    /// This line reads as a failed read in the adjacent pass; -1 never.
    int64_t nUnreadableLine = -1;
    /// 1..1024 forces the worker count; above 0 the least items per worker and the block.
    int32_t nForceSlots = 0;
    int64_t nMinItems = 0;
    /// The mark array cannot be had.
    bool bFailMarks = false;
    CDuplicateSearchTuning search;
    const CSortKeySeams* pKeySeams = nullptr;
    /// The progress object the entry reports to instead of its own.
    CDocProgress* pProgress = nullptr;
};

/// The old text of a head line a combine rewrote, put back when the run fails.
struct CCombinedHead {
    int64_t line;
    std::u16string text;
    bool wasChanged;
};

/// The record every worker of one duplicate pass shares. Pairs of the adjacent pass are
/// the driver's items: pair i joins line i and i + 1 (range), or items i and i + 1 of the
/// selection records walked from the end of the vector (the top of the document first).
struct CThreadDataDD : CParallelData {
    /// Line of mark byte 0.
    int64_t m_nStart = 0;
    /// The selection records of a selection walk, else null.
    const std::vector<CSel>* m_pSels = nullptr;
    /// Key columns (-1 alone: the whole line) and combine columns.
    std::vector<int32_t> m_aKeys;
    std::vector<int32_t> m_aCombineCols;
    /// Mark array, one byte per line from m_nStart; set to 1 only, by atomic operations.
    uint8_t* m_pDelete = nullptr;
    const char16_t* m_pszSeparator = u"";
    /// The join's key hashing: the separator's length in units (0: cells are not split),
    /// the most pieces taken from one cell (0 or less: all) and the caller's key array (a
    /// `std::vector` of the pass's key record) the workers' keys are appended to.
    uint32_t m_nSeparatorLen = 0;
    int32_t m_nMaxPieces = 0;
    void* m_pKeyArray = nullptr;
    const char16_t* m_pszLocale = u"";
    uint32_t m_dwFlags = 0;
    uint32_t m_dwCombineFlags = 0;
    /// The pass rewrites lines (combine).
    bool m_bModify = false;
    /// Heads rewritten by the combine worker, oldest first.
    std::vector<CCombinedHead> m_aHeads;
    const CDuplicateSeams* m_pSeams = nullptr;
    /// Hashing workers: one record per item (line - m_nStart, or the selection item) and
    /// the key rules.
    HASH_INFO256* m_pHash = nullptr;
    const struct CHashKeyRules* m_pHashRules = nullptr;
    /// Whole lines hashed exactly that still lie in an unedited byte-encoded source file
    /// hash their stored bytes.
    bool m_bHashFileBytes = false;
    /// Set by a hashing worker when one of its selections had characters.
    std::atomic<bool> m_bHashedText{false};
    /// Hashing workers: the step each worker runs after every run of lines of a range it
    /// hashed (may be null; passes over selections ignore it; hash_lines.h).
    const struct CHashBlockHook* m_pBlockHook = nullptr;
    /// Test seams of the hashing workers (may be null): an item that reads as a failed read,
    /// an item whose worker runs out of memory.
    const CSortKeySeams* m_pKeySeams = nullptr;

    bool SelItems() const { return m_pSels != nullptr; }
};

/// The record of one hashing worker of the duplicate passes (the digest passes of
/// line_passes.h have the general form): its read context (file-backed lines), the line
/// buffer of file-kind text, the scratch of lower-cased lines and joined keys, and the copy
/// of a stored line too long for one read window.
template <>
struct CThreadUniqueDataDD<HASH_INFO256> : CParallelSlot {
    CThreadUniqueDataDD() = default;
    ~CThreadUniqueDataDD() { delete pThreadContext; }
    CThreadUniqueDataDD(const CThreadUniqueDataDD&) = delete;
    CThreadUniqueDataDD& operator=(const CThreadUniqueDataDD&) = delete;
    /// A file-backed document gets a read context and a line buffer of the longest line
    /// plus 96 units. Returns 0; raises out of memory.
    ov::HRESULT Initialize(CDocCore* doc, CThreadDataDD* data);

    CLineBuf m_bufLine;
    std::vector<char16_t> m_aScratch;
    std::vector<char> m_aRawCopy;
};

/// The record of one worker of the adjacent pass: its read context (file-backed lines),
/// the two line buffers that swap roles from pair to pair and the cell buffer; nCount is
/// the lines it marked (merged away, for a combine).
struct CThreadUniqueDataAdj : CParallelSlot {
    CThreadUniqueDataAdj() = default;
    ~CThreadUniqueDataAdj() { delete pThreadContext; }
    CThreadUniqueDataAdj(const CThreadUniqueDataAdj&) = delete;
    CThreadUniqueDataAdj& operator=(const CThreadUniqueDataAdj&) = delete;

    /// Makes the read context of a file-backed or rewriting pass and sizes the buffers for
    /// the longest line plus 96 units. Returns 0; raises out of memory.
    ov::HRESULT Initialize(CDocCore* doc, CThreadDataDD* data);

    CLineBuf m_buf[2];
    CLineBuf m_bufCell;
};

namespace ov::dedup {

/// The adjacent workers of one line storage (0 Mem, 1 Wide, 2 Byte): picks the worker by
/// item kind, case and compare mode and runs it.
template <int TStorage>
ov::HRESULT AdjacentDuplicateDispatch(CDocCore* doc, CThreadDataDD* data, CThreadUniqueDataAdj* slot);

extern template ov::HRESULT AdjacentDuplicateDispatch<0>(CDocCore*, CThreadDataDD*, CThreadUniqueDataAdj*);
extern template ov::HRESULT AdjacentDuplicateDispatch<1>(CDocCore*, CThreadDataDD*, CThreadUniqueDataAdj*);
extern template ov::HRESULT AdjacentDuplicateDispatch<2>(CDocCore*, CThreadDataDD*, CThreadUniqueDataAdj*);

}  // namespace ov::dedup

/// The walk of the duplicate passes: runs TMember (a member of CDocCore or of the
/// document's class, taking TData* and TSlot*; TData is CThreadDataDD, a record of a pass
/// that extends it, such as the pivot table's occurrence pass, or the occurrence sort's key
/// pass record, any record of the parallel head with a selection walk) over the pass's items on the
/// workers, piece by piece of [m_nFirst, m_nEnd), each piece's lines lying in one mapped
/// view of the source file. Line items are the piece's lines (`WalkMapViews`); selection
/// items (m_pSels, kept bottom first, item k being selection size - 1 - k) are those whose
/// line lies in the piece, and the driver runs over [item first, item end) of each piece.
/// sum (may be null) receives the workers' counts; kind 0 all threads, 1 half, 2 one;
/// maxSlots (may be null) is raised to the most workers a piece used. Returns 0x80004004
/// while the document is being read, a piece's failure or 0x20000007 (the walk stops
/// there), 0x80004005 when a view cannot be mapped, the first or a later one (never
/// success over items not walked), else 0 when any piece did work and 1 otherwise.
template <class TSlot, auto TMember, class TData>
    requires std::derived_from<TData, CParallelData> && requires(const TData& d) {
        { d.SelItems() } -> std::same_as<bool>;
        d.m_pSels;
    }
ov::HRESULT EnumLinesForDuplicates(CDocCore* doc, TData& data, int64_t* sum, int kind, int32_t* maxSlots)
{
    if (doc->IsReading())
        return E_PASS_ABORTED;
    if (!data.SelItems())
        return WalkMapViews<TData, TSlot, TMember>(doc, data, sum, kind, maxSlots);
    if (doc->OnParallelStart(1, &data) < 0)
        return E_PASS_ABORTED;
    const int64_t first = data.m_nFirst, end = data.m_nEnd;
    struct CRestore {
        TData& data;
        int64_t first, end;
        ~CRestore()
        {
            data.m_nFirst = first;
            data.m_nEnd = end;
        }
    } restore{data, first, end};
    CEnumMapView walk(doc, first, end);
    int64_t pieceFirst = 0, pieceEnd = 0;
    bool inView = false;
    ov::HRESULT next = walk.Init(pieceFirst, pieceEnd, &inView);
    if (next < 0)
        return next;
    ov::HRESULT result = next;
    bool worked = false;
    for (;;) {
        int64_t a = 0, b = 0;
        CEnumMapView::SelItemsOfPiece(*data.m_pSels, pieceFirst, pieceEnd, a, b);
        data.m_nFirst = a;
        data.m_nEnd = b;
        data.bMappedView = inView ? 1 : 0;
        data.nNextLine.store(a, std::memory_order_relaxed);
        const ov::HRESULT r = DoParallel<TData, TSlot, TMember>(doc, data, sum, kind, false);
        if (maxSlots)
            *maxSlots = std::max(*maxSlots, data.m_nThreadsUsed);
        if (r < 0 || r == S_LIMIT_REACHED)
            return r;
        worked = worked || r == 0;
        result = worked ? 0 : r;
        next = walk.GetNext(pieceFirst, pieceEnd);
        if (next < 0)
            return next;
        if (next != 0)
            return result;
    }
}
