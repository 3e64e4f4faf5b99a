// The pane object's line-range commands: carets at the starts or ends of the selected lines,
// removing empty lines, copying, cutting, deleting and selecting the bookmarked lines,
// clearing bookmarks, moving lines and inserting a file at the caret.
#include "core/document/history/history_checkpoint.h"
#include "core/document/history/line_runs.h"
#include "core/document/replace/replace_predicates.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/host/host_settings.h"
#include "core/view/basic_view.h"

#include <algorithm>

namespace ov {

namespace {

constexpr HRESULT NotInLargeFileMode = HRESULT(0x80004001u);
constexpr HRESULT Cancelled = HRESULT(0x80004004u);
constexpr HRESULT FailedStatus = HRESULT(0x80004005u);
constexpr uint32_t StreamKind = 1;
constexpr uint32_t BoxKind = 3;
constexpr uint16_t IdMoveLineUp = 3858;
constexpr uint16_t IdMoveLineDown = 3859;
/// Caret flags after deleting lines: the view column is remembered (1), and 64.
constexpr unsigned CaretAfterLineDelete = 65;
/// Read modes of OpenFile: the whole text held in memory.
constexpr uint8_t ReadIntoMemory = 2;

bool PreservesLineEnds(const CDocCore& doc)
{
    return doc.m_pConfig && doc.m_pConfig->m_CustomizeInfo.m_bNoChangeCrLf;
}

}  // namespace

void CBasicView::SelectBeginEndLines(int32_t atStart)
{
    CViewData& d = m_ViewData;
    if (!g_HostSettings.m_bEnableMultiSel || d.m_bSel != 1 || d.m_pSelArray || HasLargeFileModel())
        return;
    BeginCommand(false);
    d.m_nSelMode = 0;
    CPointU top, bottom;
    GetLogicalSelTopBottom(top, bottom, false);
    // A stream selection that ends at the start of a line leaves that line out.
    if (bottom.x == 0 && !d.m_bBox && bottom.y > top.y)
        --bottom.y;
    // Lines a filter hides get no caret: the bottom caret (the one the caret stands on) goes
    // on the last shown line, not on the shown line after the selection.
    CBasicDoc& doc = *m_pDoc;
    while (bottom.y > top.y) {
        const CStrLine* rec = doc.RecordAt(bottom.y);
        if (!rec || !(rec->m_byFlags & LINE_HIDDEN))
            break;
        --bottom.y;
    }
    VerticalSelectionCore(*this, atStart == 1 ? 0 : -1, top.y, bottom.y + 1);
    d.m_nRememberedX = -1;
    m_pWindow->OnTextEdited();
    m_pWindow->OnCaretMoved(true);
}

int32_t CBasicView::RemoveEmptyLines(int64_t* count)
{
    if (count)
        *count = 0;
    if (!IsDocEditable() || HasLargeFileModel())
        return 1;
    BeginCommand(false);
    m_nPane16 = 0;
    CBasicDoc& doc = *m_pDoc;
    CViewData& d = m_ViewData;
    // Nothing removed takes the record back and keeps what Redo offers.
    CHistoryCheckpoint checkpoint(doc);
    SaveHistorySel(0);
    if (!d.m_pSelArray && d.m_bSel && d.m_bBox)
        SetSelArrayCore(*this, false);
    CPointU top, bottom;
    if (d.m_bSel) {
        GetLogicalSelTopBottom(top, bottom, false);
    } else if (HasSelection()) {
        // A cell selection: its whole lines, the bottom one kept as for a selection.
        GetCellTopBottom(top, bottom);
        top.x = 0;
        bottom = {0, bottom.y + 1};
    } else {
        top = {0, std::max(doc.GetRestrictTop(0), GetNoScrollLogicalY())};
        bottom = doc.GetLogicalBottomPos(false);
        if (doc.m_nCsvMode != 0 && doc.m_nFrozenColumns > 0)
            top.x = doc.CellToLogical({doc.m_nFrozenColumns, top.y}, nullptr).x;
    }
    doc.SaveHistoryRevision(top.y, bottom.y + 1);
    if (doc.UsesTempFile())
        doc.ReleasePendingLines();

    int64_t removed = 0;
    bool failed = false;
    CPointU caret = d.m_ptLogicalCaret;
    if (d.m_pSelArray && !d.m_pSelArray->empty()) {
        std::vector<CSel>& sels = *d.m_pSelArray;
        for (size_t i = 0; i < sels.size(); ++i) {
            CSel& s = sels[i];
            const int64_t n = RemoveEmptyLinesRange(&doc, nullptr, s.m_nStartLine, s.m_nEndLine);
            if (n < 0) {
                failed = true;
                break;
            }
            const CPointU oldEnd = SelEnd(s);
            s.m_nEndLine -= n;
            s.m_nCaretLine = s.m_nEndLine;
            s.m_nCaretPos = s.m_nEndPos;
            if (n > 0)
                AdjustAfterReplaceSel(sels, &s, oldEnd);
            removed += n;
        }
        if (removed > 0)
            doc.SetViewLines(top.y, bottom.y - top.y + 1, -1, false);
        if (!failed)
            caret = SelCaret(sels.front());
    } else {
        const int64_t n = RemoveEmptyLinesRange(&doc, nullptr, top.y, bottom.y);
        if (n < 0) {
            failed = true;
        } else {
            removed = n;
            bottom.y -= n;
            if (d.m_bSel) {
                d.m_ptSelStart = top;
                d.m_ptSelEnd = bottom;
                // A selection left holding nothing is none (as Undo and Redo give it back).
                if (PosEqual(top, bottom))
                    d.m_bSel = 0;
            }
            caret = doc.LimitLogical(bottom, false);
        }
    }
    if (removed == 0) {
        // Nothing changed: the selection step goes too, and so do the marks' records, and
        // the older steps they let go to make room under the limit of undo records come back.
        checkpoint.Restore();
    } else {
        // Also after a failure part-way: the removed lines keep their records, so one undo
        // brings them back.
        doc.SetModifiedFlag(true);
        doc.ReCalcPos(false, 0, -1, false);
        if (count && !failed)
            *count = removed;
    }
    if (!failed)
        SetLogicalCaretData(caret, false);
    else
        SetLogicalCaretData(doc.LimitLogical(d.m_ptLogicalCaret, false), false);
    m_pWindow->OnTextEdited();
    m_pWindow->OnCaretMoved(true);
    if (failed)
        return FailedStatus;
    return removed == 0 ? 1 : 0;
}

int32_t CBasicView::CopyBookmarkedLines(bool cut, std::u16string& text, uint32_t& kind)
{
    text.clear();
    kind = m_ViewData.m_bBox ? BoxKind : StreamKind;
    if (HasLargeFileModel())
        return NotInLargeFileMode;
    if (m_pDoc->m_nBookmarks.load(std::memory_order_relaxed) <= 0)
        return 1;
    m_pDoc->GetMacroRecorder()->FinishInsert(true);
    // A text that could not be built is no copy (its status says why): nothing is cut either.
    if (const HRESULT status = m_pDoc->GetBookmarkedLinesText(text, PreservesLineEnds(*m_pDoc) ? 0 : 1);
        Failed(status))
        return status;
    if (cut && IsDocEditable()) {
        const int32_t status = DeleteBookmarkedLines(nullptr);
        if (status < 0)
            return status;
    }
    return 0;
}

int32_t CBasicView::DeleteBookmarkedLines(int64_t* count)
{
    if (count)
        *count = 0;
    if (HasLargeFileModel())
        return NotInLargeFileMode;
    if (!IsDocEditable() || m_pDoc->m_nBookmarks.load(std::memory_order_relaxed) <= 0)
        return 1;
    BeginCommand(false);
    m_nPane16 = 0;
    // Nothing deleted takes the record back and keeps what Redo offers.
    CHistoryCheckpoint checkpoint(*m_pDoc);
    const CHistoryMark saved = SaveHistorySel(0);
    HRESULT failure = S_OK;
    const int64_t n = m_pDoc->BookmarkDelete(nullptr, &failure);
    // Nothing deleted (refused, declined or failed: the document is as before): the
    // selection step goes too.
    if (n <= 0)
        m_pDoc->UndoHistory(saved);
    const CPointU caret = m_pDoc->LimitLogical(m_ViewData.m_ptLogicalCaret, false);
    if (caret.y < m_pDoc->GetLogicalLines()) {
        SetLogicalCaretDataFlags(caret, CaretAfterLineDelete);
        m_pWindow->OnCaretMoved(false);
    }
    m_pWindow->OnTextEdited();
    m_pWindow->OnCaretMoved(true);
    if (n > 0) {
        if (count)
            *count = n;
        return 0;
    }
    if (n == 0)
        return 1;
    // A line that could not be had (a file changed on disk) or memory that ran out is told
    // as such; a refused undo is a cancel.
    return failure < 0 ? failure : Cancelled;
}

int32_t CBasicView::SelectBookmarkedLines()
{
    if (HasLargeFileModel())
        return NotInLargeFileMode;
    m_pDoc->GetMacroRecorder()->FinishInsert(true);
    const HRESULT status = SelectBookmarkedLinesCore(*this, nullptr);
    m_pWindow->OnTextEdited();
    m_pWindow->InvalidateText();
    m_pWindow->OnCaretMoved(true);
    return status;
}

void CBasicView::ClearBookmarks()
{
    BeginCommand(false);
    m_pDoc->BookmarkClear();
    m_pWindow->OnTextEdited();
}

void CBasicView::InvertBookmarks()
{
    BeginCommand(false);
    m_pDoc->BookmarkInvert();
    m_pWindow->OnTextEdited();
}

int32_t CBasicView::MoveLines(bool up)
{
    if (!IsDocEditable() || m_pDoc->IsFilterApplied() || m_ViewData.m_bCellEdit)
        return FailedStatus;
    BeginCommand(false);
    // Memory that runs out is told in words; what the move did keeps its records. (The
    // window's own work on the moved lines and the caret may run out of memory too.)
    int moved = 0;
    if (const int32_t memory = RunLineEdit([&] {
            moved = MoveLinesCore(*this, up ? IdMoveLineUp : IdMoveLineDown);
            WindowCall([&] { m_pWindow->OnTextEdited(); });
            WindowCall([&] { m_pWindow->OnCaretMoved(true); });
        }))
        return memory;
    return TellWindowThenAnswer(moved < 0 ? moved : (moved ? 0 : 1));
}

int32_t CBasicView::InsertFile(const char16_t* path, uint32_t codePage)
{
    if (!IsDocEditable() || !path || HasLargeFileModel())
        return FailedStatus;
    if (m_ViewData.m_bCellEdit) {
        const int ended = DoCsvEditCore(*this, 0, false, nullptr);
        m_pWindow->OnTextEdited();
        if (ended == -1 || m_ViewData.m_bCellEdit)
            return Cancelled;
    }
    std::u16string text;
    {
        // The file is read whole before anything is pasted.
        CBasicDoc source(m_pDoc->m_pConfig, m_pDoc->m_pCharset);
        source.NewDocument(0);
        if (source.OpenFile(path, codePage, ReadIntoMemory, 0, ~uint64_t(0)) == -1)
            return FailedStatus;
        text = source.GetText();
    }
    Paste(text, StreamKind, false, false, nullptr);
    return 0;
}

}  // namespace ov
