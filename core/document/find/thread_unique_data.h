#pragma once
// The record of one worker of a parallel find or replace (`CThreadUniqueData`, one slot of
// the parallel operations' family over `CParallelSlot`) and the shared record of one zone
// of a threaded find or replace that prepares it (`CThreadReplaceData`).

#include "core/document/doc_parallel.h"
#include "core/document/history/history_list.h"
#include "core/document/replace/replace_records.h"
#include "core/document/str_line.h"
#include "core/runtime/platform/locks.h"
#include "core/runtime/memory/buf.h"

#include <cstdint>
#include <vector>

class CDocCore;
class CExtractInfo;
struct CFuzzyFind;
class CNumRange;
class CThreadBuf;
struct CFindMultiData;
struct CSel;
struct CRegex;
struct CRegExpReplaceData;

/// The pass of a find or replace request: what the workers do with a match. Every value
/// other than Rewrite, Cells and Extract runs as Collect.
namespace ReplacePass {
/// Find: count, mark, bookmark, filter, select or collect replacement records.
inline constexpr uint8_t Collect = 0;
/// Rewrite each changed line in place.
inline constexpr uint8_t Rewrite = 1;
/// Write the matches of a separated-values column range into a new cell of the line.
inline constexpr uint8_t Cells = 2;
/// Copy matches or matching lines into the extraction target.
inline constexpr uint8_t Extract = 3;
}  // namespace ReplacePass

/// How the workers match (`m_nMatchMode`). Value 6 is never chosen; the driver sends it,
/// like every value it has no branch for, to the regular-expression workers.
inline constexpr uint8_t MATCH_TEXT_NOCASE = 0;
inline constexpr uint8_t MATCH_TEXT_CASE = 1;
inline constexpr uint8_t MATCH_REGEX = 2;
inline constexpr uint8_t MATCH_SIMPLE_NOCASE = 3;
inline constexpr uint8_t MATCH_SIMPLE_CASE = 4;
inline constexpr uint8_t MATCH_NUMBER_RANGE = 5;
inline constexpr uint8_t MATCH_FUZZY = 7;

/// Operation codes of the caller (`m_nKind`): a line test without change, a replace (2 is
/// accepted as a replace everywhere; only 3 rewrites lines), a find without change.
inline constexpr uint8_t ReplaceKindTest = 1;
inline constexpr uint8_t ReplaceKindReplace = 3;
inline constexpr uint8_t ReplaceKindFind = 7;

/// One find or replace request over a document: created zeroed per request, shared
/// read-only by its workers except the result fields (`m_nResultLines`, `m_bFound` and
/// `m_ptFound*` under `csFound`, the stop byte). Its head (`CParallelData`) is the zone
/// scheduling. The same fields go by other names in the find engine's descriptions:
///
/// | field                | job-record name          | driver names                        |
/// |----------------------|--------------------------|-------------------------------------|
/// | m_nWholeFirst        | yOrigin                  | m_yFirst                            |
/// | m_nFirst, m_nEnd     | yZoneStart, yZoneEnd, yHandOutEnd | m_yLineFirst, m_yLineEnd   |
/// | nNextLine, nMinChunk | yNextFree, nMinPiece     |                                     |
/// | m_nThreadsUsed       | nWorkers                 |                                     |
/// | m_bStop              | bCancelled               | m_bStopped, m_bAbort                |
/// | bMappedView          | bMapView                 |                                     |
/// | csFound              | csFound                  |                                     |
/// | m_pszFind ...        | pszFind, pszFindUpper, pszReplace, pszFindUtf8, pszFindUpperUtf8, pszReplaceUtf8 | |
/// | m_pRanges            | pRanges                  |                                     |
/// | m_pNumRange          | pNumRange                |                                     |
/// | m_pFuzzyFind         | pFuzzy                   |                                     |
/// | m_pHeap              | pHeap                    |                                     |
/// | m_pExtractInfo       | pExtract                 |                                     |
/// | m_pFindLines         | pFindLines               |                                     |
/// | m_nCountBase         | llBaseCount              |                                     |
/// | m_nFlags             | nFlags                   |                                     |
/// | m_yProgress          | yProgress                |                                     |
/// | m_nExpectedLines     | nLinesPerWorker          |                                     |
/// | m_nResultLines       | llChangedLines           | m_nResult, m_nCount                 |
/// | m_nNextBlock         | llNextBlock              |                                     |
/// | m_nFilterCount       | nFilterCount             |                                     |
/// | m_ptStart, m_ptEnd   | ptStart, ptEnd           |                                     |
/// | m_ptRangeStart/End   | ptRangeStart, ptRangeEnd |                                     |
/// | m_ptFoundStart/End   | ptFoundStart, ptFoundEnd |                                     |
/// | m_ptColFirst/Last    |                          | m_ptColFirst, m_ptColLast           |
/// | m_nFindLen ...       | nFindLen, nReplaceLen, nFindUtf8Len, nReplaceUtf8Len |         |
/// | m_xBoxLeft/Right     | xViewLeft, xViewRight    |                                     |
/// | m_nExtraLines        | nExtraLines              |                                     |
/// | m_nKind              | nOp                      |                                     |
/// | m_nOperation         | nAction                  | m_nPass                             |
/// | m_nMatchMode         | nMatcher                 | m_nMode                             |
/// | m_bFound             | bFound                   |                                     |
/// | m_bRewrite           | bThreadHeaps             | m_bWritesLines                      |
/// | m_bBox               | bBox                     |                                     |
/// | m_bRangeInPoints     | bRangeInPoints           |                                     |
/// | m_bColumns           |                          | m_bColumns                          |
/// | m_bNegative          | bNegative                |                                     |
/// | m_bWholeDoc          | bWholeDoc                | m_bWholeLines, m_bWholeMap          |
/// | m_bOneHitPerLine     | bFirstPerLine            | m_bFindOne                          |
/// | m_bReplaceHasLF      | bReplaceHasLF            |                                     |
/// | m_bNeedTextDiff      | bNeedTextDiff            |                                     |
/// | m_bMultiLine         | bMultiLine               |                                     |
/// | m_bAllPiecesEmpty    | bAllPiecesEmpty          |                                     |
/// | m_bEndsWithBreak     | bEndsWithBreak           |                                     |
/// | m_bFindFirst         | bFindFirst               |                                     |
/// | m_bCallerProgress    | bCallerProgress          |                                     |
/// | m_bByteSearch        | bByteSearch              |                                     |
/// | m_bZoneMode          | bZoneMode                |                                     |
/// | m_bThreaded          | bParallel                |                                     |
struct CThreadReplaceData : CParallelData {
    /// Guards m_ptFoundStart and m_ptFoundEnd while the workers of a find-first pass race to
    /// report the earliest match.
    ov::CCriticalSection csFound;
    /// The find text (NUL-terminated; the pattern of a regular expression), its upper-cased
    /// copy (plain finds ignoring case only), the replacement template.
    const char16_t* m_pszFind = nullptr;
    const char16_t* m_pszFindUpper = nullptr;
    /// The capital partners of the lower-cased find text for every plain find ignoring case
    /// (whole words too), made once for the search; the per-line routines compare with it.
    const char16_t* m_pszFindPartners = nullptr;
    const char16_t* m_pszReplace = nullptr;
    /// UTF-8 forms for a search of raw file bytes (null when not made).
    const char* m_pszFindUtf8 = nullptr;
    const char* m_pszFindUpperUtf8 = nullptr;
    const char* m_pszReplaceUtf8 = nullptr;
    /// Select-all ranges of the request (the driver's own vector).
    std::vector<CRange>* m_pRanges = nullptr;
    const CNumRange* m_pNumRange = nullptr;
    const CFuzzyFind* m_pFuzzyFind = nullptr;
    /// Receives the replacement texts of collected records.
    CHistoryHeap* m_pHeap = nullptr;
    CExtractInfo* m_pExtractInfo = nullptr;
    /// The find text cut into lines (multi-line plain finds).
    CFindLines* m_pFindLines = nullptr;
    /// Matches counted before this pass; added to every progress report.
    int64_t m_nCountBase = 0;
    uint64_t m_nFlags = 0;
    /// The line worker 0 reports in interleaved scheduling.
    int64_t m_yProgress = 0;
    /// Lines of a zone per worker plus 260; workers size their buffers from it.
    int64_t m_nExpectedLines = 0;
    /// The workers' count: lines rewritten, lines matched or the running count (per pass).
    std::atomic<int64_t> m_nResultLines{0};
    /// Next 8,192-line block of a single-line find-first pass.
    std::atomic<int64_t> m_nNextBlock{0};
    /// Replacements the zone's rewrite workers have made so far, as each last told it (at
    /// its progress points and piece ends): the undo cap counts the whole zone.
    std::atomic<int64_t> m_nRecorded{0};
    /// Lines a filter shows before the zone; -1 when not to be recomputed.
    int64_t m_nFilterCount = 0;
    CPointU m_ptStart;
    CPointU m_ptEnd;
    CPointU m_ptRangeStart;
    CPointU m_ptRangeEnd;
    /// The earliest match of a find-first pass; (-1, -1) until one is found.
    CPointU m_ptFoundStart{-1, -1};
    CPointU m_ptFoundEnd{-1, -1};
    /// First and last separated-values column of a column-restricted request (x parts).
    CPointU m_ptColFirst;
    CPointU m_ptColLast;
    int32_t m_nFindLen = 0;
    int32_t m_nReplaceLen = 0;
    int32_t m_nFindUtf8Len = 0;
    int32_t m_nReplaceUtf8Len = 0;
    /// View columns of a box selection; 0 and -1 otherwise.
    int32_t m_xBoxLeft = 0;
    int32_t m_xBoxRight = -1;
    /// Line breaks in a multi-line find text.
    int32_t m_nExtraLines = 0;
    /// The caller's operation code (`ReplaceKind...`).
    uint8_t m_nKind = 0;
    /// The pass (`ReplacePass::...`).
    uint8_t m_nOperation = ReplacePass::Collect;
    /// `MATCH_...`.
    uint8_t m_nMatchMode = MATCH_TEXT_NOCASE;
    std::atomic<uint8_t> m_bFound{0};
    /// 1 when the zone writes line texts (rewrite and cell passes whose replacements are not
    /// collected): each worker writes into its own text heap and records its own undo.
    uint8_t m_bRewrite = 0;
    uint8_t m_bBox = 0;
    uint8_t m_bRangeInPoints = 0;
    uint8_t m_bColumns = 0;
    /// The filter keeps the lines that do not match.
    uint8_t m_bNegative = 0;
    uint8_t m_bWholeDoc = 0;
    uint8_t m_bOneHitPerLine = 0;
    uint8_t m_bReplaceHasLF = 0;
    uint8_t m_bNeedTextDiff = 0;
    uint8_t m_bMultiLine = 0;
    uint8_t m_bAllPiecesEmpty = 0;
    uint8_t m_bEndsWithBreak = 0;
    uint8_t m_bFindFirst = 0;
    uint8_t m_bCallerProgress = 0;
    /// Lines of a UTF-8 file searched as raw bytes (file-backed documents only).
    uint8_t m_bByteSearch = 0;
    uint8_t m_bZoneMode = 0;
    /// 1 when the zone runs on several threads.
    uint8_t m_bThreaded = 0;
    /// Second flag of the worker buffers (no read window unless staging).
    uint8_t m_bReadBuffer = 0;
    /// With code page 65540: a second buffer set.
    uint8_t m_bSecondBuffer = 0;
    /// A rewrite's low-memory test asks the user before it gives undo up (the selection
    /// pass); the user agreed (told once, no notice after), or declined (the pass stops and
    /// takes back what it did).
    uint8_t m_bAskNoUndo = 0;
    uint8_t m_bNoUndoAgreed = 0;
    uint8_t m_bNoUndoDeclined = 0;
};

/// The codes a request's flags and arguments choose (the find engine's request builder
/// fills the request with them; tests check the tables through it).
struct CReplaceCodes {
    uint8_t nMatchMode = MATCH_TEXT_NOCASE;
    uint8_t nPass = ReplacePass::Collect;
    uint8_t bOneHitPerLine = 0;
    /// `m_bRewrite`: the pass writes lines in per-worker heaps with per-worker undo.
    uint8_t bThreadHeaps = 0;
    /// The upper-cased find text is made (plain finds ignoring case).
    uint8_t bFindUpper = 0;
    /// The UTF-8 forms of the find text are made.
    uint8_t bUtf8Forms = 0;
};

/// The codes for find text `find` (NUL-terminated; null is empty) with `flags`: `numRange`
/// a number range is given, `extractKind` the extraction target's kind (-1: none),
/// `kind` the caller's operation code.
CReplaceCodes ChooseReplaceCodes(const char16_t* find, uint64_t flags, bool numRange, int extractKind, uint8_t kind);

/// Lines whose undo entries a worker reserves at once; a larger need is only recorded.
inline constexpr int64_t ReplaceUndoReserveLines = 65536;
/// Cell buffer of a cell replace: the least capacity kept, and the size made.
inline constexpr int32_t ReplaceCellLeastUnits = 0x4000020;
inline constexpr int32_t ReplaceCellUnits = 0x4000120;

struct CThreadUniqueData : CParallelSlot {
    CThreadUniqueData() = default;
    ~CThreadUniqueData();
    CThreadUniqueData(const CThreadUniqueData&) = delete;
    CThreadUniqueData& operator=(const CThreadUniqueData&) = delete;

    /// A multi-string find: a read context when the document's lines are read in place or
    /// kept in the temporary line file (with a staging buffer when the shared record asks
    /// for one and that file is open). Returns 0; raises out of memory.
    ov::HRESULT Initialize(CDocCore* doc, const CFindMultiData* data);
    /// One zone of a find or replace: the worker buffers when the zone is threaded (a
    /// second set for code page 65540 when asked), the count of undo entries still to
    /// reserve, the rebuilt-line buffer, the cell buffer of a cell replace (0x80004005 when
    /// the document has no separated-values mode) and the line buffers of a file-backed
    /// document, all sized for the longest line. Raises out of memory.
    ov::HRESULT Initialize(CDocCore* doc, const CThreadReplaceData* data);
    /// A filter or hashing pass, which only reads lines: a read context when the document's
    /// lines are read in place or kept in the temporary line file. Returns 0; raises out of
    /// memory.
    ov::HRESULT Initialize(CDocCore* doc, const CParallelData* data);

    /// Multi-string find: the worker's compiled items (not owned; null or empty when the
    /// batch has none) and its index, 0 to threads - 1.
    const std::vector<CRegex*>* m_pRegexes = nullptr;
    const std::vector<CNumRange*>* m_pNumRanges = nullptr;
    int32_t m_nThread = 0;

    /// Batch replace: the worker's run of selection records [m_pSelBegin, m_pSelEnd) (null
    /// without a selection array), its replacements, and the size its undo list had before
    /// the line being rewritten (the records of a line that is not stored are taken back).
    CSel* m_pSelBegin = nullptr;
    CSel* m_pSelEnd = nullptr;
    int64_t m_nReplaced = 0;
    size_t m_nHistoryMark = 0;

    /// Find and replace zones. The thread's undo list of replace steps (its texts in a
    /// private heap, or in the document's undo heap when borrowed).
    CHistoryList m_History;
    /// The part of nCount already added to the zone's count of replacements
    /// (`CThreadReplaceData::m_nRecorded`).
    int64_t m_nToldRecorded = 0;
    /// The caller's replacement-record list (bit 56) and select-all ranges.
    std::vector<CReplaceInfo>* m_pReplaceInfos = nullptr;
    std::vector<CRange>* m_pRanges = nullptr;
    /// The worker's own job of a threaded extract pass (not owned; null otherwise): its
    /// pieces are joined into the request's job in line order after the pass.
    CExtractInfo* m_pExtractShard = nullptr;
    /// The compiled expression of a regular-expression request (not owned).
    CRegex* m_pRegex = nullptr;
    /// The replacement contexts the driver prepares for the length of its call (text, and
    /// byte text of file-backed documents).
    CRegExpReplaceData* m_pReplaceCtx = nullptr;
    CRegExpReplaceData* m_pReplaceCtxByte = nullptr;
    /// Lower-cased or normalised line text.
    CLineBuf m_bufLower;
    CThreadBuf* m_pThreadBuf2 = nullptr;
    int64_t m_nUndoToReserve = 0;
    /// The new text of a rewritten line (the line and scratch buffer of the drivers).
    CLineBuf m_bufRebuilt;
    /// Units of the text in m_bufRebuilt.
    int64_t m_nRebuiltLen = 0;
    /// The cell texts of one line of a cell pass.
    char16_t* m_pCellBuf = nullptr;
    int32_t m_nCellBuf = 0;
    char16_t* m_pCellStart = nullptr;
    /// The read buffer of file-backed lines.
    CLineBuf m_bufLine;
    CBuf<char, int> m_bufLineA;
    CLineBuf m_bufLine2;
    CLineBuf m_bufExtract;
    CBuf<char, int> m_bufExtractA;
};

/// The extraction job a worker writes into: its own shard in a threaded extract pass, else
/// the request's job.
inline CExtractInfo* ExtractTargetOf(const CThreadReplaceData* data, const CThreadUniqueData* thread)
{
    return thread && thread->m_pExtractShard ? thread->m_pExtractShard : data->m_pExtractInfo;
}

/// Releases everything a worker record owns, leaving it empty and reusable: its two read
/// contexts, its scratch and line buffers, its cell buffer, its undo records and the
/// private heap of their texts (a heap borrowed from the document's undo list stays). The
/// records must have been merged first. Null is ignored.
void FreeThreadFindData(CThreadUniqueData* thread);
