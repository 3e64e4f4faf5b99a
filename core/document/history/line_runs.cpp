// Removing runs of whole lines with undo. Each run of removed lines is recorded as one
// deletion (from the start of its first line to the start of the line after it), walking
// from the bottom up so that the undo puts the runs back top-down; then the records go in
// one pass of the line array. A recording that fails leaves nothing behind: no line is
// removed and the records this call wrote are dropped again, since an undo would otherwise
// insert lines that were never removed.

#include "core/document/history/line_runs.h"

#include "core/document/doc_core.h"
#include "core/document/history/history_checkpoint.h"
#include "core/document/history/history_list.h"
#include "core/document/history/range_text.h"

#include <algorithm>
#include <memory>

namespace {

bool HistoryOff(CDocCore& doc)
{
    const CEditState& state = doc.GetEditState();
    return state.m_bHistoryOff || state.m_bHistoryLost;
}

/// The outcome of recording: go on with undo, go on without (history cleared), or fail.
enum class CRecording { Recorded, WithoutUndo, Failed };

CRecording Judge(ov::HRESULT status)
{
    if (status == S_TOO_LARGE_TO_UNDO)
        return CRecording::WithoutUndo;
    return status < 0 ? CRecording::Failed : CRecording::Recorded;
}

CRecording RecordRange(CDocCore& doc, CPointU from, CPointU to)
{
    std::unique_ptr<char16_t[]> buf;
    return Judge(DeleteRangeText(&doc, from, to, &buf));
}

/// The end of a removed run s..t: the start of the line after t, or the end of t's text
/// when t is the document's last line (nothing follows it).
CPointU RunEnd(CDocCore& doc, int64_t t)
{
    if (t == doc.GetLineCount() - 1)
        return CPointU{doc.GetLineLength(t, true), t};
    return CPointU{0, t + 1};
}

/// A CR line followed by an empty LF line: their text reads as one CR LF, and put back in
/// one piece it would come back as one line.
bool CrBeforeEmptyLf(CDocCore& doc, int64_t y)
{
    return y + 1 < doc.GetLineCount() && doc.GetReturnType(y) == LineEndCr && doc.GetReturnType(y + 1) == LineEndLf &&
           CDocCore::IsEmptyRecord(doc.RecordAt(y + 1));
}

/// Records every run of lines of [first, end) that pick chooses, bottom run first; stops
/// recording (without failing) once the history is off or was cleared. A run is split
/// between a CR line and an empty LF line after it, so that undo puts both back apart.
template <class TPick>
CRecording RecordRuns(CDocCore& doc, int64_t first, int64_t end, TPick pick)
{
    int64_t s = -1, t = -1;
    auto flush = [&]() {
        const CRecording r = RecordRange(doc, CPointU{0, s}, RunEnd(doc, t));
        s = t = -1;
        return r;
    };
    for (int64_t y = end - 1; y >= first; --y) {
        if (HistoryOff(doc))
            return CRecording::Recorded;
        if (pick(doc.RecordAt(y))) {
            if (t >= 0 && CrBeforeEmptyLf(doc, y)) {
                if (const CRecording r = flush(); r != CRecording::Recorded)
                    return r;
            }
            if (t < 0)
                t = y;
            s = y;
        } else if (t >= 0) {
            if (const CRecording r = flush(); r != CRecording::Recorded)
                return r;
        }
    }
    if (t >= 0 && !HistoryOff(doc))
        return flush();
    return CRecording::Recorded;
}

bool IsMarkedRecord(const CStrLine* rec)
{
    return (rec->m_byFlags & LINE_FIND_MARK) != 0;
}

/// The document's last line is emptied instead of removed: the line before it keeps its
/// line end, so a line must follow it (and a document keeps at least one line).
void EmptyLastLine(CDocCore& doc, int64_t y)
{
    CStrLine* rec = doc.RecordAt(y);
    if (!doc.IsSmall() && rec->RetPosArray())
        rec->FreeRetPos(&doc);
    rec->m_pText = &EmptyStrStruct;
    rec->MarkEdited(&doc);
}

void ShrinkNarrowing(CDocCore& doc, int64_t removed)
{
    if (removed > 0 && doc.m_nRestrictBottom != -1)
        doc.m_nRestrictBottom -= removed;
}

/// The first empty line of [first, end) from the top (dir 1) or from the bottom; -1.
int64_t EdgeEmptyLine(CDocCore& doc, int64_t first, int64_t end, bool fromTop)
{
    CStrLineArray::CIterator it;
    if (fromTop) {
        it.Init(doc.m_aLines, first, end, 1, first, true);
        for (int64_t y = first; y < end; ++y, it.Next())
            if (CDocCore::IsEmptyRecord(reinterpret_cast<const CStrLine*>(it.m_pCur)))
                return y;
        return -1;
    }
    for (int64_t y = end - 1; y >= first; --y)
        if (CDocCore::IsEmptyRecord(doc.RecordAt(y)))
            return y;
    return -1;
}

/// Whether a CR line of [f, l) is followed by an empty LF line.
bool HasCrBeforeEmptyLf(CDocCore& doc, int64_t f, int64_t l)
{
    CStrLineArray::CIterator it;
    it.Init(doc.m_aLines, f, l, 1, f, true);
    for (int64_t y = f; y < l; ++y, it.Next())
        if ((reinterpret_cast<const CStrLine*>(it.m_pCur)->m_byFlags & LINE_END_MASK) == LineEndCr &&
            CrBeforeEmptyLf(doc, y))
            return true;
    return false;
}

}  // namespace

int64_t DeleteFlaggedLines(CDocCore* doc, CDocProgress* progress, int64_t first, int64_t end)
{
    (void)progress;
    first = std::max<int64_t>(first, 0);
    end = std::min(end, doc->GetLineCount());
    // Nothing would be removed without a marked-line count: record nothing either.
    if (first >= end || doc->m_nFlaggedLines == 0)
        return 0;
    CHistoryCheckpoint checkpoint(*doc);
    if (RecordRuns(*doc, first, end, IsMarkedRecord) == CRecording::Failed) {
        checkpoint.Restore();
        return -1;
    }
    // A marked last line keeps its record, emptied; it counts among the lines removed.
    const int64_t last = doc->GetLineCount() - 1;
    const bool emptyLast = end - 1 == last && IsMarkedRecord(doc->RecordAt(last));
    if (emptyLast) {
        CStrLine* rec = doc->RecordAt(last);
        if ((rec->m_byFlags & LINE_BOOKMARK) && doc->m_nBookmarks.load(std::memory_order_relaxed) > 0)
            doc->m_nBookmarks.fetch_sub(1, std::memory_order_relaxed);
        rec->m_byFlags &= uint8_t(~(LINE_FIND_MARK | LINE_BOOKMARK));
    }
    const int64_t removed = doc->CompactLineArray(first, end - 1);
    ShrinkNarrowing(*doc, removed);
    if (emptyLast)
        EmptyLastLine(*doc, doc->GetLineCount() - 1);
    if (removed > 0 || emptyLast)
        doc->InvalidateLayout();
    return removed + (emptyLast ? 1 : 0);
}

int64_t RemoveEmptyLinesRange(CDocCore* doc, CDocProgress* progress, int64_t first, int64_t end)
{
    (void)progress;
    first = std::max<int64_t>(first, 0);
    // The document's last line is never removed.
    end = std::min(end, doc->GetLineCount() - 1);
    if (first >= end)
        return 0;
    CHistoryCheckpoint checkpoint(*doc);
    const bool wholeSpan = end - first >= WholeSpanRecordLines;
    int64_t f = -1, l = -1;
    bool spanRecorded = false;
    if (!wholeSpan) {
        if (RecordRuns(*doc, first, end, CDocCore::IsEmptyRecord) == CRecording::Failed) {
            checkpoint.Restore();
            return -1;
        }
    } else {
        f = EdgeEmptyLine(*doc, first, end, true);
        if (f < 0)
            return 0;
        l = EdgeEmptyLine(*doc, f, end, false);
        if (HasCrBeforeEmptyLf(*doc, f, l)) {
            // The span would come back with such a pair joined: record it by runs instead.
            if (RecordRuns(*doc, first, end, CDocCore::IsEmptyRecord) == CRecording::Failed) {
                checkpoint.Restore();
                return -1;
            }
        } else if (!HistoryOff(*doc)) {
            const CRecording r = RecordRange(*doc, CPointU{0, f}, CPointU{0, l + 1});
            if (r == CRecording::Failed) {
                checkpoint.Restore();
                return -1;
            }
            spanRecorded = r == CRecording::Recorded && !HistoryOff(*doc);
        }
    }
    const int64_t removed = doc->RemoveEmptyLineSlots(first, end);
    ShrinkNarrowing(*doc, removed);
    if (removed > 0)
        doc->InvalidateLayout();
    // The recorded span came back whole on undo: what remains of it is taken out first.
    if (spanRecorded && l + 1 - removed > f)
        doc->SaveHistory(CPointU{0, f}, CPointU{0, l + 1 - removed}, HistoryOp::InsertRange, 0, nullptr, 0, 0, false,
                         RevisionModified);
    return removed;
}
