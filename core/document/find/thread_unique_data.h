#pragma once
// The record of one worker of a parallel find or replace (`CThreadUniqueData`, one slot of
// the parallel operations' family over `CParallelSlot`) and the shared record of one zone
// of a threaded find or replace that prepares it (`CThreadReplaceData`).

#include "core/document/doc_parallel.h"
#include "core/document/str_line.h"
#include "core/runtime/memory/buf.h"

#include <cstdint>
#include <vector>

class CDocCore;
class CNumRange;
class CThreadBuf;
struct CFindMultiData;
struct CRegex;

/// Operations of a find or replace zone.
inline constexpr uint8_t ReplaceZoneCollect = 0;
inline constexpr uint8_t ReplaceZoneRewrite = 1;
inline constexpr uint8_t ReplaceZoneCells = 2;
inline constexpr uint8_t ReplaceZoneExtract = 3;

/// What a worker record of a zone is made for (the fields it reads).
struct CThreadReplaceData {
    /// ReplaceZoneCollect, ...Rewrite, ...Cells or ...Extract.
    uint8_t m_nOperation = ReplaceZoneCollect;
    /// 1 when the zone runs on several threads.
    uint8_t m_bThreaded = 0;
    /// 1 when the zone writes line texts (rewrite and cell operations without the
    /// text-difference test).
    uint8_t m_bRewrite = 0;
    /// Second flag of the worker buffers (no read window unless staging).
    uint8_t m_bReadBuffer = 0;
    /// With code page 65540: a second buffer set.
    uint8_t m_bSecondBuffer = 0;
    /// Lines of a UTF-8 file searched as raw bytes.
    uint8_t m_bByteSearch = 0;
    /// Lines of a zone plus 260.
    int64_t m_nExpectedLines = 0;
};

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

    /// Multi-string find: the worker's compiled items (not owned; null or empty when the
    /// batch has none) and its index, 0 to threads - 1.
    const std::vector<CRegex*>* m_pRegexes = nullptr;
    const std::vector<CNumRange*>* m_pNumRanges = nullptr;
    int32_t m_nThread = 0;

    /// Find and replace zones.
    CThreadBuf* m_pThreadBuf2 = nullptr;
    int64_t m_nUndoToReserve = 0;
    CLineBuf m_bufRebuilt;
    char16_t* m_pCellBuf = nullptr;
    int32_t m_nCellBuf = 0;
    char16_t* m_pCellStart = nullptr;
    CLineBuf m_bufLine;
    CBuf<char, int> m_bufLineA;
    CLineBuf m_bufLine2;
    CLineBuf m_bufExtract;
    CBuf<char, int> m_bufExtractA;
};
