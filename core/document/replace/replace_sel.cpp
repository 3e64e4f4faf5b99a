// Replace in selections: the pass of one request run inside each selection of a
// multi-selection (a box arrives as one selection per line), on one thread, with one thread
// record, so the undo records of every selection merge as one step and the selections stay
// on the text they cover.

#include "core/document/doc_core.h"
#include "core/document/find/extract_info.h"
#include "core/document/find/thread_unique_data.h"
#include "core/document/history/history_checkpoint.h"
#include "core/document/history/replace_history.h"
#include "core/document/replace/line/undo_append.h"
#include "core/document/replace/replace_driver.h"
#include "core/document/replace/st_mem/collect.h"
#include "core/document/replace/st_mem/driver.h"
#include "core/document/replace/zone_runner.h"
#include "core/runtime/lines/sel.h"
#include "core/runtime/platform/no_memory.h"
#include "core/search/find_flags.h"

#include <algorithm>
#include <vector>

namespace {

using ov::collect::CCollectProgress;

/// The user declined to go on without undo: what the pass did was taken back.
constexpr ov::HRESULT E_NO_UNDO_DECLINED = static_cast<ov::HRESULT>(0xA0000010u);

/// Moves a point on line y at or after column from by delta units.
void ShiftOnLine(int64_t& line, int32_t& pos, int64_t y, int32_t from, int32_t delta)
{
    if (line == y && pos >= from)
        pos += delta;
}

/// After a rewrite of selection i (its old end `end`, its last line's new end at column
/// newEndX): the selection's end moves by the change of that line's length, and what stands
/// right of the old end on that line (the selections before i, the request's end) with it.
void FollowRewrittenEnd(std::vector<CSel*>& sels, size_t i, CPointU end, int64_t newEndX, CPointU& rangeEnd)
{
    const int32_t delta = int32_t(newEndX - end.x);
    if (delta != 0) {
        for (size_t j = 0; j < i; ++j) {
            CSel& other = *sels[j];
            ShiftOnLine(other.m_nStartLine, other.m_nStartPos, end.y, int32_t(end.x), delta);
            ShiftOnLine(other.m_nEndLine, other.m_nEndPos, end.y, int32_t(end.x), delta);
            ShiftOnLine(other.m_nCaretLine, other.m_nCaretPos, end.y, int32_t(end.x), delta);
        }
        if (rangeEnd.y == end.y && rangeEnd.x >= end.x)
            rangeEnd.x += delta;
    }
    sels[i]->m_nEndPos = int32_t(newEndX);
}

/// The lines the selections cover (of a document of lineCount lines), the total of the
/// pass's progress.
int64_t LinesOf(const std::vector<CSel*>& sels, int64_t lineCount)
{
    int64_t total = 0;
    for (const CSel* sel : sels)
        total += std::max<int64_t>(0, std::min<int64_t>(sel->m_nEndLine + 1, lineCount) - sel->m_nStartLine);
    return total;
}

/// The progress point of a selection pass after `walked` of `total` lines: a rewrite's
/// low-memory test, then the report; false (the request stopped) when the user cancelled.
bool PassGoesOn(CDocCore& doc, CThreadReplaceData* data, CThreadUniqueData& thread, CCollectProgress& progress,
                int64_t walked, int64_t total)
{
    if (data->m_bRewrite)
        LowMemoryTest(&doc, data, &thread);
    if (data->m_bNoUndoDeclined)
        return false;
    const int64_t count = data->m_nCountBase + thread.nCount;
    const bool goOn = data->m_bCallerProgress == 1 ? progress.Fraction(walked, total, count)
                                                   : progress.Plain(walked, count);
    if (!goOn)
        data->m_bStop.store(true, std::memory_order_relaxed);
    return goOn;
}

/// Takes back a pass the user declined to go on with (its records in `list`, the document's
/// modified flag before it `modified`): the records become a group of their own, whatever
/// step an outer command holds open, and are replayed at once; the undo list, the redo
/// list, the open step and the modified flag are then as before the pass. When the replay
/// cannot run, the pass stays as one step that Undo takes back and the failure is returned.
ov::HRESULT TakeBackDeclinedPass(CDocCore& doc, const CThreadReplaceData* data, CHistoryList& list, int modified)
{
    CEditState& state = doc.GetEditState();
    CHistoryCheckpoint checkpoint(doc);  // the redo list held aside, the open step kept
    state.m_nCombineUndo = 0;
    state.m_bNewUndoGroup = true;
    state.m_wGroupFlags = 0;
    doc.m_bDiscardUndo.store(0, std::memory_order_relaxed);
    // The shared old text first, as a finished pass records it.
    const ov::HRESULT saved = doc.SaveHistory({0, 0}, {0, 0}, HistoryOp::SharedText, 0, data->m_pszFind,
                                              int64_t(data->m_nFindLen), modified ? 2 : 1, false, RevisionModified,
                                              nullptr);
    if (ov::Failed(saved)) {
        // Without it the records cannot be replayed: the pass stands without undo, and the
        // user is told.
        checkpoint.Commit();
        GiveUpReplaceUndo(&doc, &list);
        int first = modified;
        doc.CombineThreadHistory(&list, first, false);
        doc.GiveUpReplaceUndoForDocument(true);
        return ov::E_OUTOFMEMORY;
    }
    int first = modified;
    doc.CombineThreadHistory(&list, first, false);
    if (doc.m_bThreadHistoryDropped) {
        // The undo list had no room for the records: dropped and told by the merge.
        checkpoint.Commit();
        return ov::E_OUTOFMEMORY;
    }
    const ov::HRESULT undone = doc.UndoReplace(data->m_pszFind);
    if (undone != 0) {
        checkpoint.Commit();
        return ov::Failed(undone) ? undone : ov::E_FAIL;
    }
    checkpoint.Restore();
    doc.SetModifiedFlagInternal(modified != 0);
    return 0;
}

}  // namespace

ov::HRESULT ReplaceStringSelArray(CDocCore& doc, CRegex* regex, CThreadReplaceData* data, std::vector<CSel*>& sels,
                                  std::vector<CReplaceInfo>* infos, int64_t* found, int64_t* lines)
{
    if (found)
        *found = 0;
    if (lines)
        *lines = 0;
    if (sels.empty())
        return 1;
    int modified = doc.m_bModified ? 1 : 0;
    const bool undoOn = !doc.GetEditState().m_bHistoryOff;
    const bool rewrite = data->m_nOperation == ReplacePass::Rewrite;
    const CPointU rangeStart = data->m_ptStart;
    const CPointU endBefore = data->m_ptEnd;
    CPointU rangeEnd = data->m_ptEnd;
    data->m_bWholeDoc = 0;
    data->m_bBox = 0;
    // A rewrite asks before it goes on without undo; declined, it takes back what it did
    // and the selections are as they were.
    data->m_bAskNoUndo = rewrite && data->m_bRewrite ? 1 : 0;
    data->m_bNoUndoAgreed = 0;
    data->m_bNoUndoDeclined = 0;
    std::vector<CSel> before;
    if (data->m_bAskNoUndo) {
        auto keep = [&] {
            before.reserve(sels.size());
            for (const CSel* sel : sels)
                before.push_back(*sel);
        };
        if (!ov::CallCatchNoMemory(keep))
            return ov::E_OUTOFMEMORY;
    }
    CThreadUniqueData thread;
    CLentHeap lent(thread.m_History);
    ov::HRESULT status = StartOneThreadRun(&doc, regex, data, infos, thread, lent, modified);
    if (ov::Failed(status))
        return status;

    int64_t matchedLines = 0;
    const int64_t lineCount = doc.GetLineCount();
    const size_t n = sels.size();
    // One progress point across every selection: a box's lines are one-line selections, each
    // too short for the walk's own points. Every interval of lines worked, a rewrite's
    // low-memory test (the undo record cap and the memory load) and the report; a cancel
    // ends the pass.
    CCollectProgress progress(&doc, false);
    progress.Start(0, 1);
    int64_t walked = 0;
    const int64_t total = LinesOf(sels, lineCount);
    // A rewrite goes bottom up (the first selection is the bottom-most), so that no change
    // moves a selection still to be worked; every other pass top down.
    for (size_t k = 0; k < n; ++k) {
        const size_t i = rewrite ? k : n - 1 - k;
        CSel& sel = *sels[i];
        if (sel.m_nEndLine < sel.m_nStartLine ||
            (sel.m_nEndLine == sel.m_nStartLine && sel.m_nEndPos < sel.m_nStartPos))
            continue;
        if (sel.m_nStartLine >= lineCount)
            continue;
        const CPointU start{sel.m_nStartPos, sel.m_nStartLine};
        const CPointU end{sel.m_nEndPos, sel.m_nEndLine};
        data->m_ptStart = start;
        data->m_ptEnd = end;
        thread.nBlockFirst = start.y;
        thread.nBlockEnd = std::min<int64_t>(end.y + 1, lineCount);
        const CExtractInfo* const job = data->m_pExtractInfo;
        const bool nameOnly = job && job->m_nKind == ExtractFileNamesOnly;
        const size_t written = nameOnly ? size_t(job->m_nLinesWritten) + job->m_strOutput.size() : 0;
        data->m_nResultLines.store(0, std::memory_order_relaxed);
        status = ReplaceStrST(&doc, data, &thread);
        const int64_t resultLines = data->m_nResultLines.load(std::memory_order_relaxed);
        matchedLines += resultLines;
        // A rewrite counts the lines it rewrote: matches that all read as their replacement
        // rewrite none, and the selection's end and those above it stay.
        if (rewrite && resultLines > 0)
            FollowRewrittenEnd(sels, i, end, data->m_ptEnd.x, rangeEnd);
        if (status == 1)
            status = 0;
        if (ov::Failed(status) || data->Aborted())
            break;
        // The file name is the one item of an extract of file names: the first selection
        // that wrote it ends the whole pass.
        if (nameOnly && size_t(job->m_nLinesWritten) + job->m_strOutput.size() != written)
            break;
        walked += thread.nBlockEnd - thread.nBlockFirst;
        if (progress.Due(walked) && !PassGoesOn(doc, data, thread, progress, walked, total)) {
            status = ov::E_ABORT;
            break;
        }
    }
    data->m_ptStart = rangeStart;
    data->m_ptEnd = rangeEnd;
    if (rewrite && matchedLines > 0) {
        doc.InvalidateLayout();
        PutCaretsAtEnds(sels);
    }
    data->m_nResultLines.store(matchedLines, std::memory_order_relaxed);
    if (lines)
        *lines = matchedLines;

    // A declined pass still has its undo (the question comes before undo is given up); it
    // is taken back below and makes no step.
    const bool declined = data->m_bNoUndoDeclined != 0;
    if (data->m_bRewrite && !declined) {
        CHistoryList* const one[] = {&thread.m_History};
        FinishReplaceStep(&doc, data, one, modified, undoOn);
    }
    if (found)
        *found = thread.nCount;
    if (declined) {
        data->m_bAskNoUndo = data->m_bNoUndoDeclined = 0;
        // Nothing changed, nothing counts; undo and redo offer what they offered before.
        if (undoOn && !thread.m_History.Empty()) {
            const ov::HRESULT back = TakeBackDeclinedPass(doc, data, thread.m_History, modified);
            if (ov::Failed(back))
                return back;
        }
        for (size_t k = 0; k < sels.size() && k < before.size(); ++k)
            *sels[k] = before[k];
        data->m_ptEnd = endBefore;
        data->m_nResultLines.store(0, std::memory_order_relaxed);
        if (data->m_pRanges)
            data->m_pRanges->clear();
        if (found)
            *found = 0;
        if (lines)
            *lines = 0;
        return E_NO_UNDO_DECLINED;
    }
    data->m_bAskNoUndo = 0;
    return status;
}

namespace {

/// Where the text of record r ends once it replaced its range.
CPointU NewEndOf(const CReplaceInfo& r)
{
    int64_t breaks = 0;
    int64_t tail = 0;
    for (int32_t k = 0; k < r.m_nLength; ++k) {
        const char16_t c = r.m_pText[k];
        if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && k + 1 < r.m_nLength && r.m_pText[k + 1] == u'\n')
                ++k;
            ++breaks;
            tail = 0;
        } else {
            ++tail;
        }
    }
    return breaks == 0 ? CPointU{r.m_ptStart.x + tail, r.m_ptStart.y} : CPointU{tail, r.m_ptStart.y + breaks};
}

/// Moves point (line, pos) for record r, both in the positions before r was applied and
/// every record below it already accounted for. stayAtEmpty: the point starts a selection,
/// and text inserted by an empty match right at it goes inside the selection (the point
/// stays in front of it).
void MovePoint(int64_t& line, int32_t& pos, const CReplaceInfo& r, CPointU newEnd, bool stayAtEmpty)
{
    const bool atOrAfter = line > r.m_ptEnd.y || (line == r.m_ptEnd.y && pos >= r.m_ptEnd.x);
    if (!atOrAfter)
        return;
    const bool empty = r.m_ptStart.x == r.m_ptEnd.x && r.m_ptStart.y == r.m_ptEnd.y;
    if (stayAtEmpty && empty && line == r.m_ptEnd.y && pos == r.m_ptEnd.x)
        return;
    if (line == r.m_ptEnd.y) {
        pos = int32_t(newEnd.x + (pos - r.m_ptEnd.x));
        line = newEnd.y;
    } else {
        line += newEnd.y - r.m_ptEnd.y;
    }
}

}  // namespace

void PutCaretsAtEnds(std::vector<CSel*>& sels)
{
    for (CSel* sel : sels) {
        sel->m_nCaretLine = sel->m_nEndLine;
        sel->m_nCaretPos = sel->m_nEndPos;
    }
}

void MoveSelsAfterReplace(std::vector<CSel*>& sels, const std::vector<CReplaceInfo>& applied)
{
    // From the bottom up: a record's positions hold until the records above it are applied,
    // and a point moved by a record below it is in the text above that record's end.
    for (auto it = applied.rbegin(); it != applied.rend(); ++it) {
        const CPointU newEnd = NewEndOf(*it);
        for (CSel* sel : sels) {
            MovePoint(sel->m_nStartLine, sel->m_nStartPos, *it, newEnd, true);
            MovePoint(sel->m_nEndLine, sel->m_nEndPos, *it, newEnd, false);
            MovePoint(sel->m_nCaretLine, sel->m_nCaretPos, *it, newEnd, false);
        }
    }
    if (!applied.empty())
        PutCaretsAtEnds(sels);
}
