#pragma once
// CReplaceRun: the working state of one call of `CDocCore::ActualReplace` that its loops
// share: the records, the progress and memory checks, the applied changes, the collected
// new lines, the pieces of joined lines still to be appended, and the scratch buffers.

#include "core/document/history/history_list.h"
#include "core/document/replace/replace_records.h"

#include <algorithm>
#include <string>
#include <vector>

class CReplaceRun {
public:
    CReplaceRun(CDocCore& doc, std::vector<CReplaceInfo>& infos, CDocProgress* progress, uint64_t flags,
                CHistoryHeap* heap, uint8_t mode);
    CReplaceRun(const CReplaceRun&) = delete;
    CReplaceRun& operator=(const CReplaceRun&) = delete;

    /// Counts one record for the progress; reports at the check interval when the least
    /// time has passed, then runs the memory check while it is armed. 0, or 0x80004004 when
    /// the user cancelled (the progress, or the prompt to go on without undo).
    ov::HRESULT Step();
    /// Before record i (the records are applied from the last back): when its lines were
    /// not taken yet, the lines of the batch of records from i down that lie in a file read
    /// in place are taken into memory under one check of the file (`TakeSourceLinesAt`),
    /// so that the records read checked text without a check of their own. 0, or
    /// 0x8007001E when the file changed on disk: the run stops before the batch, the
    /// records applied so far kept (their lines were checked before they changed).
    ov::HRESULT TakeLinesAhead(size_t i);
    /// Gives up undo for the rest of the run through the document's prompt (kept texts
    /// freed, entries dropped). 0, or 0x80004004 when the user refused.
    ov::HRESULT GiveUpUndo();
    /// A kept text was too large: the history (and the heap of the texts kept so far) was
    /// cleared, so this run records nothing more.
    void DropUndo();
    /// Counts one heap allocation of the run; raises out of memory at the injected one.
    void CountAlloc();
    /// A copy of n units with a NUL in the run's line heap (null for n 0). Raises out of
    /// memory.
    char16_t* CopyText(const char16_t* text, int64_t n);
    /// Pushes a piece of a joined line, to be appended to pieceLine when a record flushes.
    void PushPiece(const char16_t* text, int64_t n, int64_t pieceLine);
    /// Appends the pending pieces to their line (the last pushed first), splitting it when
    /// it grows past the maximum line length; open is that line's record when the caller
    /// has it open (null: opened here). 0, 0x80004005 or 0x8007000E.
    ov::HRESULT FlushPieces(CStrLine* open = nullptr);
    /// Stores a line that is longer than the maximum line length as records of at most
    /// that length joined by line-end kind 3 (the rest collected as new lines before
    /// line + 1); sets the long-line flag. The line record already holds the whole text.
    void SplitLongLine(CStrLine* rec, int64_t line);
    /// Lays out the wrap points of a line whose text was written. They are derived from the
    /// text: when their layout finds no memory the line keeps one row and the document's
    /// layout is marked stale to be laid out again, and the run goes on (the written text
    /// must keep its record).
    void LayOutLine(CStrLine* rec, int64_t line);
    /// Marks a line edited (mode 2: only held in memory, not modified).
    void MarkLine(CStrLine* rec) const;
    void PushEntry(CPointU start, CPointU oldEnd, CPointU newEnd, char16_t* oldText, int64_t oldLen);
    /// Moves the cells under edit by an applied change (its start, old end and new end in
    /// the positions of the moment): applied from the last record to the first, the cells
    /// end in positions of the finished document.
    void MapCellEnds(CPointU start, CPointU oldEnd, CPointU newEnd) const;

    CDocCore& m_doc;
    std::vector<CReplaceInfo>& m_infos;
    CDocProgress* m_pProgress;
    const uint64_t m_nFlags;
    CHistoryHeap* m_pHeap;
    const CReplaceTuning& m_tuning;
    const uint8_t m_nMode;
    /// Modes 1 and 3 (the separator layout's joins, without and with undo): a text's line
    /// breaks stay inside the joined line.
    bool JoinsInLine() const { return m_nMode == 1 || m_nMode == 3; }
    /// Bits the run's history records carry besides their own (the join bits of modes 3
    /// and 4).
    uint32_t m_nRecordFlags = 0;
    /// Undo kept for this run (cleared when it is given up half way).
    bool m_bUndo = false;
    bool m_bCheckMemory = false;
    bool m_bLongLine = false;
    int64_t m_nAllocs = 0;
    /// Records of the list applied so far.
    int64_t m_nApplied = 0;
    std::vector<CStartEndBuf> m_aEntries;
    std::vector<CInsertLineInfo> m_aNewLines;
    /// Makes room for more new lines before a line changes (so that adding them cannot fail
    /// afterwards), growing the list by at least half: an exact reserve per record would
    /// copy the whole list on every record.
    void ReserveNewLines(size_t more)
    {
        const size_t need = m_aNewLines.size() + more;
        if (need > m_aNewLines.capacity())
            m_aNewLines.reserve(std::max(need, m_aNewLines.capacity() + m_aNewLines.capacity() / 2));
    }
    /// New lines of the record being applied, before they join m_aNewLines.
    std::vector<CInsertLineInfo> m_aRecordLines;
    /// Copies of new-line texts; freed with the run.
    CHistoryHeap m_lineHeap;
    std::vector<std::u16string> m_aPieces;
    int64_t m_nPiecesLen = 0;
    int64_t m_nPieceLine = -1;
    CLineBuf m_scratch;
    CLineBuf m_endBuf;
    /// Records from this index up have had their lines taken (`TakeLinesAhead`).
    size_t m_nTakenFrom = SIZE_MAX;
    std::vector<int64_t> m_aTakeLines;
};

/// A line break found in a text: where the piece before it ends, how many units the break
/// takes (1 or 2) and its kind (0 CR LF, 1 CR, 2 LF).
struct CTextBreak {
    int64_t m_nAt = 0;
    uint8_t m_nUnits = 0;
    uint8_t m_nKind = 0;
};
/// The first line break of [text, text + n) from `from`; false when there is none. Scans
/// by length: a NUL inside the text is text.
bool FindTextBreak(const char16_t* text, int64_t n, int64_t from, CTextBreak& found);
/// The line-end text of a kind ("\r\n", "\r", "\n", "").
const char16_t* LineEndText(uint8_t kind);

/// The cell-end rule for one change at column x of its line by delta: a start after x and
/// an end at or after x move, those inside a deleted range to its start.
void ShiftCellEnd(CCellPos& cell, int64_t x, int64_t delta);

/// The one algorithm of the apply loops (general, insertion, deletion): the records from
/// the last to the first with the progress and memory checks and the flush rule.
template <bool TSameStr, bool TSeparateCRLF>
ov::HRESULT ApplyRecordsT(CDocCore& doc, CReplaceRun& run);
/// Marks the lines (first, last] of a join for removal: released now, their slots taken
/// out at the end of the pass. The observers hear of them numbered as if the removedAbove
/// lines released above them were already gone.
void RemoveJoinedLines(CDocCore& doc, int64_t first, int64_t last, int64_t removedAbove = 0);
/// The state a start line takes from the end line of a join: marks of a range from column
/// 0, the filter mark of an emptied line, the line end.
void JoinLineState(CDocCore& doc, CStrLine* startLine, CStrLine* endLine, int64_t startX, uint8_t endKind);
