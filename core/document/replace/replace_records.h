#pragma once
// The records of applying a replacement list: one replacement (CReplaceInfo), one applied
// change (CStartEndBuf), one collected new line (CInsertLineInfo), and the limits and test
// seams of the apply loops (CReplaceTuning).

#include "core/document/doc_core.h"

#include <cstdint>
#include <string>
#include <vector>

/// One replacement: the range [m_ptStart, m_ptEnd) of the document as it is before the
/// operation becomes m_nLength units of m_pText (NUL-terminated after them; the caller owns
/// it). A line end counts as one position at the end of its line; x = length + 1 lies
/// between the CR and the LF of a CR LF line end.
struct CReplaceInfo {
    const char16_t* m_pText = nullptr;
    CPointU m_ptStart;
    CPointU m_ptEnd;
    int32_t m_nLength = 0;
};

/// One applied change, pushed by the apply loops bottom-most first, in the positions of the
/// moment it was applied (turned into final positions before the history is written).
struct CStartEndBuf {
    CPointU m_ptStart;
    CPointU m_ptOldEnd;
    CPointU m_ptNewEnd;
    /// The replaced text (NUL-terminated) in the heap of the history list that receives
    /// the record, or null when nothing was removed or the text was not kept.
    char16_t* m_pText = nullptr;
    /// Units of m_pText (it may hold U+0000).
    int64_t m_nTextLen = 0;
};

/// One new line collected while a list is applied; inserted after the loop, bottom-most
/// first, in one pass.
struct CInsertLineInfo {
    /// The text (heap copy of the collecting loop), or null for an empty line.
    char16_t* m_pText = nullptr;
    /// The line, numbered as before the operation, in front of which the new line goes.
    int64_t m_nLine = 0;
    int32_t m_nLen = 0;
    /// Line-end kind: 0 CR LF, 1 CR, 2 LF, 3 none.
    uint8_t m_nKind = 0;
    /// Marks of the line it was split from that the new line takes (LINE_BOOKMARK).
    uint8_t m_byMarks = 0;
};

/// Limits of the apply loops; tests lower them to reach every path with small inputs.
struct CReplaceTuning {
    /// Longest line record; a longer logical line is split with kind-3 joins.
    int64_t m_nMaxLineLength = 67108860;
    /// Records from which the shape predicates and the position pass run in parallel, and
    /// the records of one parallel block.
    int64_t m_nParallelRecords = 0x40000;
    int64_t m_nParallelBlock = 2048;
    /// Most records applied with undo before the user is asked to go on without it.
    int64_t m_nUndoRecordLimit = 0x100000;
    /// Records from which the loops watch the memory load.
    int64_t m_nMemoryCheckRecords = 256;
    /// Units from which a copy or move of line text runs on the parallel kernels.
    int64_t m_nParallelCopyUnits = 0x1FFFF;
    /// Items between clock reads of the progress, and the least time between reports.
    int32_t m_nProgressInterval = 20000;
    int64_t m_nProgressMs = 500;
    /// Threads of the parallel scans (0: the host setting).
    int m_nThreads = 0;
    /// The memory load in percent (null: the document's, `CDocCore::MemoryLoadNow`).
    uint32_t (*m_pfnMemoryLoad)() = nullptr;
    /// Fault injection: the k-th heap allocation of one call runs out of memory (0 none).
    int64_t m_nFailAllocAt = 0;
    /// Fault injection: growing the rebuilt-line buffer for this line, or this line's
    /// record in a join of lines, runs out of memory (-1 none).
    int64_t m_nFailGrowthLine = -1;
    /// Most records one worker's undo list of replace steps holds; the next append gives
    /// the operation's undo up.
    uint64_t m_nUndoListLimit = 0x8000000;
    /// Records a worker's undo list may reach under "host.discardLengthyUndo" before a
    /// counting rewriter gives the operation's undo up.
    int64_t m_nLengthyUndoRecords = 0x100000;
    /// Lines between clock reads of the find and replace workers (single-line and
    /// multi-line workers), and the clock they read (null: the monotonic clock), in ms.
    int64_t m_nScanProgressLines = 1000;
    int64_t m_nScanProgressLinesMulti = 20000;
    int64_t (*m_pfnClockMs)() = nullptr;
    /// The bound of a new cell of the insert-column extraction and of the line rebuilt with
    /// it, in units: a cell text holds fewer with its terminator (the regular-expression
    /// cells 0x28 fewer still), a rebuilt line at most this many.
    int64_t m_nMaxCellUnits = 0x4000000;
    /// Most units a line record holds after a join of lines; a longer join ends its record
    /// with no line end and goes on in the next record.
    int64_t m_nMaxJoinedUnits = 0x3FFFFFF;
    /// Fault injection in the join of lines: the read of this line's text fails (-1 none),
    /// or hands back one unit fewer than the line holds (-1 none).
    int64_t m_nFailJoinReadLine = -1;
    int64_t m_nShortJoinReadLine = -1;
    /// Called in the join of lines after a group's texts are read and before the group is
    /// written, with the group's first line (null: nothing); a test changes the source file
    /// there.
    void (*m_pfnJoinGroupRead)(void* context, int64_t line) = nullptr;
    void* m_pJoinGroupReadContext = nullptr;
};

/// The limits in force for a document (its test seam, else the defaults).
const CReplaceTuning& ReplaceTuningOf(const CDocCore* doc);

/// The status of a record list that cannot be applied (out of order, overlapping, or
/// outside the document).
constexpr ov::HRESULT E_BAD_RECORDS = static_cast<ov::HRESULT>(0x80004005u);
/// The user cancelled (the progress, or the prompt to go on without undo).
constexpr ov::HRESULT E_REPLACE_CANCELLED = static_cast<ov::HRESULT>(0x80004004u);

/// Replacement records in position order (line, then column).
inline bool CompareReplaceInfo(const CReplaceInfo& a, const CReplaceInfo& b)
{
    return a.m_ptStart.y < b.m_ptStart.y || (a.m_ptStart.y == b.m_ptStart.y && a.m_ptStart.x < b.m_ptStart.x);
}

/// One select-all match: line y, units [xStart, xEnd) of its text.
struct CRange {
    int64_t y = 0;
    int32_t xStart = 0;
    int32_t xEnd = 0;
};

/// Ranges in position order: by line, then by start, both signed.
inline bool CompareRangeA(const CRange& a, const CRange& b)
{
    return a.y < b.y || (a.y == b.y && a.xStart < b.xStart);
}

/// One line of a multi-line find text: its text (NUL-terminated in the record's copy), its
/// length and the line break that ended it (2 LF, 1 a lone CR, 0 CR LF or the last piece).
struct CFindLinePiece {
    const char16_t* m_pszText = nullptr;
    int32_t m_nLen = 0;
    uint8_t m_nBreak = 0;
};

/// The find text of a multi-line plain find cut into lines: a scratch copy of the text
/// (room for its length plus 33 units), the next unread piece and the pieces.
struct CFindLines {
    std::u16string m_strCopy;
    size_t m_nNext = 0;
    std::vector<CFindLinePiece> m_aPieces;
};
using CFindLine = CFindLinePiece;
using CFindPiece = CFindLinePiece;
using CFindPieces = CFindLines;
