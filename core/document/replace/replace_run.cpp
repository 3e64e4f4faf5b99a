// The working state one call of ActualReplace shares with its loops: progress and memory
// checks, giving up undo, heap copies, the pending pieces of joined lines and the split
// of lines that grow past the maximum line length.

#include "core/document/replace/replace_run.h"

#include "core/document/read/source_watch.h"
#include "core/document/replace/line_guards.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

// Each member has its own initializer, so this object needs none. ReplaceTuningOf hands out a
// reference to it that CReplaceRun keeps as m_tuning, so it has to outlive every run.
const CReplaceTuning DefaultTuning;

// The tuning's own source, else the document's (its hook, else the process-wide source):
// one source decides for the undo checks and the replace loops alike.
uint32_t MemoryLoadOf(const CReplaceTuning& tuning, const CDocCore& doc)
{
    return tuning.m_pfnMemoryLoad ? tuning.m_pfnMemoryLoad() : doc.MemoryLoadNow();
}

}  // namespace

const CReplaceTuning& ReplaceTuningOf(const CDocCore* doc)
{
    return doc && doc->m_pReplaceTuning ? *doc->m_pReplaceTuning : DefaultTuning;
}

const char16_t* LineEndText(uint8_t kind)
{
    static const char16_t* const Ends[4] = {u"\r\n", u"\r", u"\n", u""};
    // The mask keeps the index inside the four entries; kind 3 yields the empty string, not null.
    return Ends[kind & 3];
}

bool FindTextBreak(const char16_t* text, int64_t n, int64_t from, CTextBreak& found)
{
    if (!text || from >= n)
        return false;
    const char16_t* p = NextCrLfW(text + from, text + n);
    if (!p)
        return false;
    found.m_nAt = p - text;
    // An LF found first stands alone, because a CR in front of it would have been found before it.
    // A search that starts between a CR and its LF therefore reports the LF as a break of its own.
    if (*p == u'\n') {
        found.m_nUnits = 1;
        // The bound is tested before the next unit is read, so a CR that is the last unit of the
        // range counts as a lone CR. For "ab\r\ncd" with n 6 the break is at 2 and takes 2 units;
        // with n 3 it takes 1 unit as a CR.
        found.m_nKind = LineEndLf;
    } else if (p + 1 < text + n && p[1] == u'\n') {
        found.m_nUnits = 2;
        found.m_nKind = LineEndCrLf;
    } else {
        found.m_nUnits = 1;
        found.m_nKind = LineEndCr;
    }
    return true;
}

// Undo and the memory check both start switched off. Until m_bUndo is set PushEntry records
// nothing, and until m_bCheckMemory is set Step only reports progress.
CReplaceRun::CReplaceRun(CDocCore& doc, std::vector<CReplaceInfo>& infos, CDocProgress* progress, uint64_t flags,
                         CHistoryHeap* heap, uint8_t mode)
    : m_doc(doc), m_infos(infos), m_pProgress(progress), m_nFlags(flags), m_pHeap(heap),
      m_tuning(ReplaceTuningOf(&doc)), m_nMode(mode)
{
}

ov::HRESULT CReplaceRun::TakeLinesAhead(size_t i)
{
    // m_nTakenFrom starts at SIZE_MAX, so the first call always gets past this test. With
    // single-line records and a batch of 4, the call for record 9 takes 9 to 6, the calls for 8 to
    // 6 return here, and the call for 5 takes the next batch.
    if (i >= m_infos.size() || i >= m_nTakenFrom)
        return 0;
    if ((m_doc.m_File.m_bFileBased & 1) == 0) {
        // Zero makes the test above true for every later index, so the document is not asked again
        // during this run.
        m_nTakenFrom = 0;
        return 0;
    }
    const size_t most = SourceTakeBatchLines(m_doc);
    if (most == SIZE_MAX) {
        // (The bench's peer: each record's load checks the file for itself.)
        m_nTakenFrom = 0;
        return 0;
    }
    m_aTakeLines.clear();
    size_t j = i + 1;
    // The size is tested before a record is added, and a record may add two lines, so the list can
    // exceed the batch by one. Only the first and last line of a range are listed, not those
    // between.
    while (j > 0 && m_aTakeLines.size() < most) {
        --j;
        const CReplaceInfo& r = m_infos[j];
        m_aTakeLines.push_back(r.m_ptStart.y);
        if (r.m_ptEnd.y != r.m_ptStart.y)
            m_aTakeLines.push_back(r.m_ptEnd.y);
    }
    m_nTakenFrom = j;
    return TakeSourceLinesAt(m_doc, m_aTakeLines.data(), m_aTakeLines.size());
}

ov::HRESULT CReplaceRun::Step()
{
    CDocProgress* progress = m_pProgress;
    const int64_t items = ++progress->m_nItems;
    const int64_t interval = m_tuning.m_nProgressInterval;
    if (interval <= 0 || items % interval != 0)
        return 0;
    const int64_t now = SteadyMilliseconds();
    // Returning here also skips the memory check, which runs only right after a progress report.
    if (now - progress->m_nLastTime < m_tuning.m_nProgressMs)
        return 0;
    if (!progress->SetPos(int64_t(m_infos.size()), 0))
        return E_REPLACE_CANCELLED;
    progress->m_nLastTime = now;
    if (!m_bCheckMemory)
        return 0;
    // The size is that of the whole list, not the records applied so far, so a list at the limit
    // gives up undo at the first report, whatever the memory load.
    if (int64_t(m_infos.size()) < m_tuning.m_nUndoRecordLimit &&
        MemoryLoadOf(m_tuning, m_doc) < g_HostSettings.m_nMemoryThreshold)
        return 0;
    m_bCheckMemory = false;
    return GiveUpUndo();
}

ov::HRESULT CReplaceRun::GiveUpUndo()
{
    m_bCheckMemory = false;
    if (!m_bUndo)
        return 0;
    const ov::HRESULT status = m_doc.ActualReplaceLoop_PromptDiscardUndo(m_aEntries, m_pHeap);
    if (ov::Failed(status))
        return status;
    m_bUndo = false;
    return 0;
}

void CReplaceRun::DropUndo()
{
    // The kept texts are not freed one by one: their heap has already been cleared, so the
    // pointers in the entries must not be used again.
    m_aEntries.clear();
    m_bUndo = false;
    m_bCheckMemory = false;
    m_doc.GetEditState().m_bHistoryLost = true;
}

void CReplaceRun::CountAlloc()
{
    ++m_nAllocs;
    if (m_tuning.m_nFailAllocAt > 0 && m_nAllocs == m_tuning.m_nFailAllocAt)
        ov::RaiseNoMemory();
}

char16_t* CReplaceRun::CopyText(const char16_t* text, int64_t n)
{
    if (n <= 0)
        return nullptr;
    CountAlloc();
    auto* copy = static_cast<char16_t*>(m_lineHeap.Alloc(size_t(n + 1) * sizeof(char16_t)));
    if (!copy)
        ov::RaiseNoMemory();
    // Copying by length keeps a U+0000 inside the text, which a copy up to the terminator would
    // cut short.
    std::memcpy(copy, text, size_t(n) * sizeof(char16_t));
    copy[n] = 0;
    return copy;
}

void CReplaceRun::PushPiece(const char16_t* text, int64_t n, int64_t pieceLine)
{
    // The line is noted even for an empty piece, so pieces still pending go to the line named by
    // the latest call.
    m_nPieceLine = pieceLine;
    if (n <= 0)
        return;
    CountAlloc();
    m_aPieces.emplace_back(text, size_t(n));
    m_nPiecesLen += n;
}

ov::HRESULT CReplaceRun::FlushPieces(CStrLine* open)
{
    if (m_aPieces.empty())
        return 0;
    // Declared outside the branch so that a line opened here stays open until the function
    // returns; rec points into it.
    std::optional<CFastStrLine> line;
    CStrLine* rec = open;
    if (!rec) {
        line.emplace(&m_doc, m_nPieceLine);
        rec = line->WithText();
    }
    if (!rec)
        return E_BAD_RECORDS;
    const int32_t len = rec->GetLength();
    const ov::HRESULT status =
        rec->Replace2A(&m_doc, len, len, nullptr, 0, nullptr, 0, m_aPieces.data(), m_aPieces.size());
    if (ov::Failed(status))
        return status;
    // The pieces are dropped only once the line holds them; a failed Replace2A returns with them
    // still pending.
    m_aPieces.clear();
    m_nPiecesLen = 0;
    MarkLine(rec);
    if (rec->GetLength() > m_tuning.m_nMaxLineLength)
        SplitLongLine(rec, m_nPieceLine);
    else
        LayOutLine(rec, m_nPieceLine);
    return 0;
}

void CReplaceRun::LayOutLine(CStrLine* rec, int64_t line)
{
    if (ov::RunNoMemoryScope([&] { rec->CalcRetPos(&m_doc, 0, line); }) == 0)
        return;
    if (rec->RetPosArray())
        rec->FreeRetPos(&m_doc);
    m_doc.InvalidateLayout();
}

void CReplaceRun::SplitLongLine(CStrLine* rec, int64_t line)
{
    // At least 1, since the chunk arithmetic below divides by it.
    const int64_t most = std::max<int64_t>(m_tuning.m_nMaxLineLength, 1);
    const int64_t len = rec->GetLength();
    if (len <= most)
        return;
    m_bLongLine = true;
    // A split moves text to new line records, which the positions of the applied changes
    // cannot follow: this run gives up undo (the user was asked before the change).
    if (m_bUndo) {
        m_doc.GiveUpUndoForStep();
        m_doc.GetEditState().m_bHistoryOff = true;
        // NULL_STR is a shared constant rather than a block of the history heap, so it must not be
        // passed to the free call.
        for (CStartEndBuf& entry : m_aEntries)
            if (entry.m_pText && entry.m_pText != NULL_STR && m_pHeap && m_pHeap->m_hHeap)
                ov::PrivateHeapFree(m_pHeap->m_hHeap, entry.m_pText);
        m_aEntries.clear();
        m_bUndo = false;
    }
    const char16_t* text = rec->GetText();
    const uint8_t kind = rec->GetLineEnd();
    // Chunks after the first, bottom-most first, in front of the next line; copied before
    // the line is cut, so that running out of memory here loses nothing.
    std::vector<CInsertLineInfo> chunks;
    chunks.reserve(size_t((len - 1) / most));
    // Using len - 1 avoids an empty last chunk. With most 10, a length of 25 gives chunks at 20 (5
    // units) and 10 (10 units), and a length of 20 gives just the one at 10. Only the chunk that
    // reaches the end takes the line's own line end.
    for (int64_t from = (len - 1) / most * most; from >= most; from -= most) {
        const int64_t n = std::min(most, len - from);
        CInsertLineInfo info;
        info.m_pText = CopyText(text + from, n);
        info.m_nLine = line + 1;
        info.m_nLen = int32_t(n);
        info.m_nKind = from + n == len ? kind : LineEndNone;
        chunks.push_back(info);
    }
    // Room is made before the record is cut, so the insert below cannot run out of memory with the
    // text half moved.
    ReserveNewLines(chunks.size());
    m_aNewLines.insert(m_aNewLines.end(), chunks.begin(), chunks.end());
    rec->m_pText->Text()[most] = 0;
    rec->SetBlockLength(int32_t(most));
    rec->SetLineEnd(LineEndNone);
    MarkLine(rec);
    LayOutLine(rec, line);
}

void CReplaceRun::MarkLine(CStrLine* rec) const
{
    if (m_nMode != 2) {
        rec->MarkEdited(&m_doc);
        return;
    }
    // The inline-break split keeps the lines' modified marks.
    rec->m_wFlags |= LineFlag::Held;
    if (rec->m_pText)
        rec->m_byFlags &= uint8_t(~LINE_IN_SOURCE);
    m_doc.m_bFileOrderIntact = 0;
    m_doc.InvalidateLayout();
}

void ShiftCellEnd(CCellPos& cell, int64_t x, int64_t delta)
{
    // A start at x stays while an end at x moves, so text inserted at a cell's edge widens it:
    // with x 5 and delta 2, an empty cell 5..5 becomes 5..7. With delta -3, a start of 6 stops at
    // 5 instead of going to 3.
    if (cell.m_nStart > x)
        cell.m_nStart = int32_t(std::max<int64_t>(cell.m_nStart + delta, x));
    if (cell.m_nEnd >= x)
        cell.m_nEnd = int32_t(std::max<int64_t>(cell.m_nEnd + delta, x));
}

void CReplaceRun::MapCellEnds(CPointU s, CPointU oldEnd, CPointU newEnd) const
{
    if (m_doc.m_bCsvCellMode != 1 || m_doc.m_aCellEnd.empty())
        return;
    auto before = [](CPointU a, CPointU b) { return a.y < b.y || (a.y == b.y && a.x < b.x); };
    // A position inside the replaced range goes to its start; one after it follows the
    // range's end. A cell start at the change's start stays (the text goes in its cell).
    auto map = [&](CPointU p, bool start) -> CPointU {
        if (before(p, s) || (start && p.x == s.x && p.y == s.y))
            return p;
        if (before(p, oldEnd))
            return s;
        // Replacing columns 4 to 7 by one unit gives a new end of 5, so a position at 10 moves to
        // 8, while one at 5 has already gone to 4.
        if (p.y == oldEnd.y)
            return {newEnd.x + p.x - oldEnd.x, newEnd.y};
        return {p.x, p.y + newEnd.y - oldEnd.y};
    };
    for (CCellPos& cell : m_doc.m_aCellEnd) {
        if (cell.m_nLine < s.y)
            continue;
        const CPointU a = map({cell.m_nStart, cell.m_nLine}, true);
        const CPointU b = map({cell.m_nEnd, cell.m_nLine}, false);
        cell.m_nLine = b.y;
        cell.m_nEnd = int32_t(b.x);
        // A cell lies on one line, that of its end. When the change leaves the start on another
        // line the cell begins at column 0; otherwise the start is kept from passing the end.
        cell.m_nStart = int32_t(a.y == b.y ? std::min(a.x, b.x) : 0);
    }
}

void CReplaceRun::PushEntry(CPointU start, CPointU oldEnd, CPointU newEnd, char16_t* oldText, int64_t oldLen)
{
    if (!m_bUndo)
        return;
    // The length is stored as 0 when there is no text, so a null pointer never comes with a count.
    m_aEntries.push_back({start, oldEnd, newEnd, oldText, oldText ? oldLen : 0});
}
