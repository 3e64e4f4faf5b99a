// The pane object's whole-line commands: deleting, cutting and copying lines, deleting the
// part of a line beside the caret, duplicating, tabifying, commenting, splitting and
// joining lines, and the tests that enable them.
#include "core/document/edit/join_reach.h"
#include "core/document/history/history_checkpoint.h"
#include "core/document/replace/filter_line_change.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/platform/no_memory.h"
#include "core/view/basic_view.h"
#include "core/view/selection_before.h"

namespace ov {

namespace {

constexpr HRESULT NotApplicable = HRESULT(0x80004005u);
constexpr uint32_t LinesKind = 2;
/// Line copies end their lines with the clipboard's line ends.
constexpr uint8_t ClipboardLineEnds = 2;
constexpr uint8_t OwnLineEnds = 0;
constexpr int32_t DeleteSelLines = 7;
constexpr int32_t DeleteToLineEnd = 5;
constexpr int32_t DeleteFromLineStart = 6;
constexpr unsigned IdEditCutLine = 4193;

/// Copied lines keep their own line ends when the configuration preserves them.
uint8_t LineCopyFlags(const CDocCore& doc)
{
    return doc.m_pConfig && doc.m_pConfig->m_CustomizeInfo.m_bNoChangeCrLf ? OwnLineEnds : ClipboardLineEnds;
}

/// The status of a line copy that gave no text: why the lines could not be had, else 1,
/// nothing to copy (the filter hides every line of the rows; memory running out and a line
/// that cannot be read always give their cause).
HRESULT CopyFailure(HRESULT failure)
{
    return failure < 0 ? failure : 1;
}

bool CellSelection(const CViewData& d) { return d.m_ptCellAnchor.y >= 0 && d.m_ptCell.y >= 0; }

/// Restores g_bMultiselCopyNL on every exit.
class CMultiselCopyScope {
public:
    explicit CMultiselCopyScope(bool value) : m_old(g_bMultiselCopyNL) { g_bMultiselCopyNL = value; }
    ~CMultiselCopyScope() { g_bMultiselCopyNL = m_old; }
    CMultiselCopyScope(const CMultiselCopyScope&) = delete;
    CMultiselCopyScope& operator=(const CMultiselCopyScope&) = delete;

private:
    bool m_old;
};

}  // namespace

int32_t CBasicView::DeleteLines(bool cut, std::u16string* pText, uint32_t* pKind)
{
    std::u16string localText;
    uint32_t localKind = 0;
    std::u16string& text = pText ? *pText : localText;
    uint32_t& kind = pKind ? *pKind : localKind;
    text.clear();
    kind = LinesKind;
    if (!IsDocEditable())
        return 1;
    BeginCommand(false);
    m_nPane16 = 0;
    CViewData& d = m_ViewData;
    if (InCellMode() && DoCsvEditCore(*this, 0, false, nullptr) == -1)
        return 1;
    if (!TakeRoomForStep())
        return ov::E_OUTOFMEMORY;
    // Memory that runs out (the copy of long lines, the records of a long deletion) is
    // told in words; what was deleted keeps its undo records.
    int32_t status = 0;
    bool copyRefused = false;
    const int32_t memory = RunLineEdit([&] {
        const uint8_t copyFlags = LineCopyFlags(*m_pDoc);
        // Nothing deleted (no line to delete, a failed copy) takes the selection record back
        // and leaves what Redo offers as it was.
        CHistoryCheckpoint checkpoint(*m_pDoc);
        SaveHistorySel(0);
        const uint64_t changesBefore = m_pDoc->m_nModifyCount.load(std::memory_order_relaxed);
        if (InCellMode() && CellSelection(d)) {
            CPointU top, bottom;
            GetCellTopBottom(top, bottom);
            HRESULT failure = 0;
            if (cut && (m_pDoc->GetLinesText(top.y, bottom.y, copyFlags, text, &failure) == 0 || text.empty())) {
                // No text (the filter hides every row, or the lines could not be had): nothing
                // is cut.
                text.clear();
                checkpoint.Restore();
                status = CopyFailure(failure);
            } else if (DeleteLineCore(*this, top.y, bottom.y)) {
                status = 0;
            } else {
                text.clear();
                status = 1;
                // Nothing deleted: no step that gives back only the selection.
                if (m_pDoc->m_nModifyCount.load(std::memory_order_relaxed) == changesBefore)
                    checkpoint.Restore();
                else
                    m_pDoc->SetModifiedFlag(true);
            }
        } else if (d.m_bSel && d.m_pSelArray) {
            if (cut) {
                // Preparing the cut widens the selections; a failed copy puts them back.
                const std::vector<CSel> selsBefore = *d.m_pSelArray;
                const CPointU startBefore = d.m_ptSelStart, endBefore = d.m_ptSelEnd, caretBefore = d.m_ptLogicalCaret;
                OnMoveKeyCore(*this, WindowSize(), IdEditCutLine);
                {
                    CMultiselCopyScope noSeparators(false);
                    status = CopyTextCore(text, kind, false);
                }
                // A copy that failed hands back no text: the lines stay.
                if (status != 0) {
                    text.clear();
                    if (d.m_pSelArray)
                        *d.m_pSelArray = selsBefore;
                    else
                        d.m_pSelArray = new std::vector<CSel>(selsBefore);
                    d.m_ptSelStart = startBefore;
                    d.m_ptSelEnd = endBefore;
                    d.m_bSel = 1;
                    SetLogicalCaretData(caretBefore, d.m_bCaretRowEnd != 0);
                    checkpoint.Restore();
                    copyRefused = true;
                    return;
                }
                const CPointU caret = d.m_ptLogicalCaret;
                const int64_t line =
                    d.m_pSelArray && !d.m_pSelArray->empty() ? d.m_pSelArray->back().m_nStartLine : caret.y;
                OnMoveKeyCore(*this, WindowSize(), ID_DELETE);
                m_pDoc->EditDeselectAll(true);
                const CPointU at = m_pDoc->LimitLogical({0, line}, false);
                if (at.y < m_pDoc->GetLogicalLines()) {
                    SetLogicalCaretDataFlags(at, 5);
                    m_pWindow->OnCaretMoved(true);
                }
            } else {
                const std::vector<std::u16string> back{std::u16string(1, u'\b')};
                status = ReplaceBoxStrArrayCore(*this, &back, 0, 0, 0, 0, 0, false, DeleteSelLines, 0, false, false, 0);
                m_pDoc->EditDeselectAll(true);
            }
        } else {
            int64_t first = d.m_ptLogicalCaret.y, last = first;
            if (d.m_bSel) {
                CPointU top, bottom;
                GetLogicalSelTopBottom(top, bottom, false);
                first = top.y;
                last = bottom.y;
                if (bottom.x == 0 && bottom.y > top.y)
                    --last;
            }
            bool built = true;
            HRESULT failure = 0;
            if (cut)
                built = m_pDoc->GetLinesText(first, last, copyFlags, text, &failure) != 0;
            // A deletion that deletes nothing (Cancel at the question whether to go on
            // without undo, a copy that failed) leaves the selection and caret as it found them.
            const CSelectionBefore selectionBefore(d);
            m_pDoc->EditDeselectAll(true);
            if (!built) {
                text.clear();
                checkpoint.Restore();
                selectionBefore.PutBack(*this, d);
                status = CopyFailure(failure);
            } else if (DeleteLineCore(*this, first, last)) {
                status = 0;
            } else {
                text.clear();
                status = 1;
                if (m_pDoc->m_nModifyCount.load(std::memory_order_relaxed) == changesBefore) {
                    checkpoint.Restore();
                    selectionBefore.PutBack(*this, d);
                } else {
                    // A long delete stopped part-way: the rows it removed keep their records,
                    // so one undo brings them back.
                    m_pDoc->SetModifiedFlag(true);
                }
            }
        }
    });
    if (memory != 0)
        return memory;
    WindowCall([&] { m_pWindow->OnTextEdited(); });
    if (!copyRefused)
        WindowCall([&] { m_pWindow->OnCaretMoved(true); });
    return TellWindowThenAnswer(status);
}

int32_t CBasicView::DeleteSideOfLine(bool right)
{
    if (!IsDocEditable())
        return 1;
    BeginCommand(false);
    m_nPane16 = 0;
    // Memory that runs out (the records of a long deletion) is told in words.
    HRESULT status = 0;
    const int32_t memory = RunLineEdit([&] {
        CHistoryCheckpoint checkpoint(*m_pDoc);
        SaveHistorySel(0);
        CViewData& d = m_ViewData;
        if (d.m_bSel && (d.m_bBox || d.m_pSelArray)) {
            const std::vector<std::u16string> back{std::u16string(1, u'\b')};
            const int32_t side = right ? DeleteToLineEnd : DeleteFromLineStart;
            status = ReplaceBoxStrArrayCore(*this, &back, 0, 0, 0, 0, 0, false, side, 0, false, false, 0);
            // Nothing deleted (every row at its line's end or start): the history as it was.
            if (status == 1)
                checkpoint.Restore();
        } else {
            CPointU top = d.m_ptLogicalCaret, bottom = top;
            if (d.m_bSel)
                GetLogicalSelTopBottom(top, bottom, false);
            CPointU start = right ? top : CPointU{0, top.y};
            const CPointU end = right ? CPointU{m_pDoc->GetLineLength(bottom.y, true), bottom.y} : bottom;
            const CPointU selStart = d.m_ptSelStart, selEnd = d.m_ptSelEnd;
            const uint8_t sel = d.m_bSel;
            m_pDoc->EditDeselectAll(true);
            if (PosEqual(start, end)) {
                checkpoint.Restore();
                status = 1;
            } else {
                const uint64_t changes = m_pDoc->m_nModifyCount.load(std::memory_order_relaxed);
                status = m_pDoc->DeleteStringLogical(start, end, false, 0, true);
                // A deletion that failed before it changed text (a line of a file changed on
                // disk, Cancel at the question whether to go on without Undo) leaves no step
                // and the caret where it was; a failure is told in words, a Cancel is the
                // user's own.
                if (ov::Failed(status) && m_pDoc->m_nModifyCount.load(std::memory_order_relaxed) == changes) {
                    checkpoint.Restore();
                    d.m_ptSelStart = selStart;
                    d.m_ptSelEnd = selEnd;
                    d.m_bSel = sel;
                    if (status != E_ABORT)
                        ReportError(status);
                    return;
                }
            }
            if (start.y < m_pDoc->GetLogicalLines()) {
                SetLogicalCaretDataFlags(start, g_HostSettings.m_bKeepCaretXPos ? 4 : 5);
                m_pWindow->OnCaretMoved(true);
            }
        }
    });
    if (memory != 0)
        return memory;
    WindowCall([&] { m_pWindow->OnTextEdited(); });
    WindowCall([&] { m_pWindow->OnCaretMoved(true); });
    return TellWindowThenAnswer(status);
}

int32_t CBasicView::CopyLines(std::u16string& text, uint32_t& kind)
{
    text.clear();
    kind = LinesKind;
    m_pDoc->GetMacroRecorder()->FinishInsert(true);
    CViewData& d = m_ViewData;
    const uint8_t copyFlags = LineCopyFlags(*m_pDoc);
    if (InCellMode() && CellSelection(d)) {
        CPointU top, bottom;
        GetCellTopBottom(top, bottom);
        HRESULT failure = 0;
        if (!m_pDoc->GetLinesText(top.y, bottom.y, copyFlags, text, &failure))
            return CopyFailure(failure);
        // The filter hides every row: nothing to copy.
        return text.empty() ? 1 : 0;
    }
    if (d.m_bSel) {
        if (d.m_pSelArray)
            return 1;
        CPointU top, bottom;
        GetLogicalSelTopBottom(top, bottom, false);
        top.x = 0;
        if (bottom.x >= 1 && bottom.y < m_pDoc->GetRestrictBottom())
            bottom = {0, bottom.y + 1};
        d.m_ptSelStart = top;
        d.m_ptSelEnd = bottom;
        d.m_bBox = 0;
        const HRESULT status = CopyTextCore(text, kind, false);
        m_pWindow->OnTextEdited();
        m_pWindow->InvalidateText();
        return status;
    }
    const int64_t line = d.m_ptLogicalCaret.y;
    if (m_pDoc->GetLineLength(line, true) == 0)
        return 1;
    int64_t last = line;
    const int64_t lines = m_pDoc->GetLogicalLines();
    while (last + 1 < lines && m_pDoc->IsHiddenLine(last + 1))
        ++last;
    HRESULT failure = 0;
    return m_pDoc->GetLinesText(line, last, copyFlags, text, &failure) ? 0 : CopyFailure(failure);
}

int32_t CBasicView::DuplicateLine(bool extendSel)
{
    if (!IsDocEditable() || !SelOrCaretInsideRestrict())
        return 1;
    BeginCommand(false);
    m_nPane16 = 0;
    if (InCellMode() && DoCsvEditCore(*this, 0, false, nullptr) == -1)
        return 1;
    if (!TakeRoomForStep())
        return ov::E_OUTOFMEMORY;
    const uint64_t changesBefore = m_pDoc->m_nModifyCount.load(std::memory_order_relaxed);
    // Memory that runs out (a copy of long lines) is told in words, nothing copied.
    if (const int32_t memory = RunLineEdit([&] { DuplicateLineCore(*this, extendSel); }))
        return memory;
    WindowCall([&] { m_pWindow->OnTextEdited(); });
    WindowCall([&] { m_pWindow->OnCaretMoved(true); });
    if (const int32_t window = TellWindowMemory())
        return window;  // (told; the lines stand)
    if (m_pDoc->m_nModifyCount.load(std::memory_order_relaxed) != changesBefore)
        return 0;
    // Nothing copied: the filter limit refused it (told by the core), a line that could not
    // be had (its file changed on disk) is told as such, else there was nothing to do.
    if (IsFilterEditLimited())
        return ov::E_FILTER_LIMITS_LINES;
    const CViewData& d = m_ViewData;
    int64_t first = d.m_ptLogicalCaret.y, last = first;
    if (InCellMode() && CellSelection(d)) {
        first = std::min(d.m_ptCellAnchor.y, d.m_ptCell.y);
        last = std::max(d.m_ptCellAnchor.y, d.m_ptCell.y);
    } else if (d.m_bSel) {
        CPointU top, bottom;
        GetLogicalSelTopBottom(top, bottom, false);
        first = top.y;
        last = bottom.y;
    }
    const HRESULT loaded = m_pDoc->CheckLinesLoad(first, last + 1);
    return loaded < 0 ? loaded : 1;
}

void CBasicView::KeepSelectionInsideLines(CPointU caret)
{
    CBasicDoc& doc = *m_pDoc;
    CViewData& d = m_ViewData;
    if (d.m_pSelArray) {
        for (CSel& sel : *d.m_pSelArray) {
            const CPointU start = doc.LimitLogical({sel.m_nStartPos, sel.m_nStartLine}, false);
            const CPointU end = doc.LimitLogical({sel.m_nEndPos, sel.m_nEndLine}, false);
            const CPointU at = doc.LimitLogical({sel.m_nCaretPos, sel.m_nCaretLine}, false);
            sel = MakeSel(start, end, at);
        }
    }
    d.m_ptSelStart = doc.LimitLogical(d.m_ptSelStart, false);
    d.m_ptSelEnd = doc.LimitLogical(d.m_ptSelEnd, false);
    SetLogicalCaretData(doc.LimitLogical(caret, false), false);
}

namespace {

/// The caret and the selection a line command found (the entries of several selections
/// are not copied: a copy per command would cost a whole list with many carets).
struct CSelectionFound {
    explicit CSelectionFound(const CViewData& d)
        : caret(d.m_ptLogicalCaret), start(d.m_ptSelStart), end(d.m_ptSelEnd), sel(d.m_bSel), box(d.m_bBox),
          line(d.m_bLine), word(d.m_bWordSel), mode(d.m_nSelMode), sels(d.m_pSelArray != nullptr)
    {
    }
    CPointU caret, start, end;
    uint8_t sel, box, line, word, mode;
    bool sels;
};

}  // namespace

bool CBasicView::TextChangedSince(const CHistoryMark& mark, uint64_t layout) const
{
    const CBasicDoc& doc = *m_pDoc;
    // Every write of a line's text marks the layout stale, with the history on, off or
    // given up; a text record after the mark tells it too.
    if (doc.m_nLayoutGeneration.load(std::memory_order_relaxed) != layout)
        return true;
    const size_t from = doc.m_UndoList.IndexOf(mark);
    if (from == CHistoryList::Gone)
        return false;
    for (size_t k = from; k < doc.m_UndoList.Size(); ++k) {
        const uint32_t op = doc.m_UndoList[k].Op();
        if (op != HistoryOp::Caret && op != HistoryOp::Selection)
            return true;
    }
    return false;
}

bool CBasicView::TakeRoomQuietly()
{
    // The records a line command writes before its text changes (its caret and selection,
    // its lines' marks); a command that writes more takes their room itself, or asks.
    constexpr uint64_t FirstRecords = 64;
    const CDocCore::CCaretNote& note = m_pDoc->m_CaretNote;
    const uint64_t noted = note.m_bValid ? uint64_t(note.m_aSels.size()) + 2 : 0;
    return m_pDoc->TakeRoomBeforeChange(FirstRecords + noted, nullptr, 0);
}

bool CBasicView::TakeRoomForStep()
{
    if (TakeRoomQuietly())
        return true;
    ReportError(ov::E_OUTOFMEMORY);
    return false;
}

int32_t CBasicView::RunLineEditImpl(void (*edit)(void*), void* ctx)
{
    CBasicDoc& doc = *m_pDoc;
    // A command that changes nothing and runs out of memory gives back the redo list it
    // found: its own checkpoint, left by the escape, restores the history.
    const CHistoryMark mark = doc.m_UndoList.Mark();
    const uint64_t layout = doc.m_nLayoutGeneration.load(std::memory_order_relaxed);
    // What an earlier entry's window work left untold is not this command's failure.
    TellEarlierWindowMemory();
    const uint64_t told = m_nMemoryTold;
    const CSelectionFound found(m_ViewData);
    struct CDepth {
        int& depth;
        explicit CDepth(int& d) : depth(++d) {}
        ~CDepth() { --depth; }
    };
    int32_t memory = 0;
    {
        // A history given up at the user's word comes back when the edit changed nothing.
        CHistoryHeldUntilChange held(doc);
        const CDepth inside(m_nLineEditDepth);
        memory = ov::RunGivingUpOnNoMemory([&] { edit(ctx); });
        // Out of memory, the edit may have changed text it has not marked yet: the held
        // history goes.
        if (memory != 0)
            held.Failed();
    }
    if (memory == 0 && m_nMemoryTold == told) {
        // The edit stands: the command makes its closing window calls, then tells the window's
        // work that found no memory in this run (m_nWindowMemory) and answers it.
        return 0;
    }
    const bool changed = TextChangedSince(mark, layout);
    if (!changed) {
        // Out of memory before any text changed (told here or by the command itself): the
        // records it left go, and the caret and selection are as the user left them.
        doc.UndoHistory(mark);
        CViewData& d = m_ViewData;
        if (d.m_pSelArray && !found.sels) {
            delete d.m_pSelArray;
            d.m_pSelArray = nullptr;
            d.m_iCurSel = -1;
        }
        d.m_ptSelStart = found.start;
        d.m_ptSelEnd = found.end;
        d.m_bSel = found.sel;
        d.m_bBox = found.box;
        d.m_bLine = found.line;
        d.m_bWordSel = found.word;
        d.m_nSelMode = found.mode;
        KeepSelectionInsideLines(found.caret);
    }
    if (memory == 0) {
        m_nWindowMemory = 0;  // (told with the command's own failure)
        return 0;
    }
    if (changed) {
        doc.SetModifiedFlag(true);
        // The command's own relayout may not have run: view lines and wrap points follow
        // the text (in a scope of their own; a layout without memory is done later).
        (void)ov::RunNoMemoryScope([&] {
            doc.SetViewLines(0, doc.GetLineCount(), -1, false);
            doc.ReCalcPos(false, 0, -1, false);
        });
        doc.NotifyViews(0);
        KeepSelectionInsideLines(m_ViewData.m_ptLogicalCaret);
    }
    ReportError(memory);
    m_nWindowMemory = 0;  // (told with the command's)
    WindowCall([&] { m_pWindow->OnTextEdited(); });
    WindowCall([&] { m_pWindow->OnCaretMoved(true); });
    m_nWindowMemory = 0;
    return memory;
}

void CBasicView::TellFailureOnce(int32_t status, uint64_t toldBefore)
{
    // A Cancel is the user's own; a failure the command told already is not told again.
    if (status < 0 && status != E_ABORT && m_nErrorsTold == toldBefore)
        ReportError(status);
}

bool CBasicView::CanTabify() const
{
    return IsDocEditable() && !m_ViewData.m_bBox && !InCellMode() && !HasLargeFileModel();
}

int32_t CBasicView::Tabify(bool toTabs, bool wholeDocument)
{
    if (!CanTabify())
        return NotApplicable;
    if (!wholeDocument && m_ViewData.m_bSel != 1)
        return 1;
    BeginCommand(false);
    m_nPane16 = 0;
    // Without room for the step's first records, a conversion that would change no line
    // says nothing changed (no memory is wanted), never that memory ran out.
    const int32_t room = TakeRoomUnlessUnchanged([&] {
        if (wholeDocument)
            return m_pDoc->TabifyWouldChange(0, m_pDoc->GetLineCount(), toTabs);
        CPointU top, bottom;
        GetLogicalSelTopBottom(top, bottom, false);
        return m_pDoc->TabifyWouldChange(top.y, bottom.x > 0 ? bottom.y + 1 : bottom.y, toTabs);
    });
    if (room != 0)
        return room;
    int done = 0;
    if (const int32_t memory = RunLineEdit([&] { done = TabifyCore(*this, toTabs, wholeDocument); }))
        return memory;
    if (!done) {
        return TellWindowThenAnswer(1);  // (its window work may have run out all the same)
    }
    WindowCall([&] { m_pWindow->OnTextEdited(); });
    WindowCall([&] { m_pWindow->OnCaretMoved(true); });
    return TellWindowThenAnswer(0);
}

bool CBasicView::CanComment() const
{
    if (!IsDocEditable() || HasLargeFileModel())
        return false;
    const bool inside =
        m_ViewData.m_bSel == 1 ? SelInsideRestrict() : m_pDoc->InsideRestrict(m_ViewData.m_ptLogicalCaret.y);
    if (!inside)
        return false;
    const CConfigCore* config = m_pDoc->m_pConfig;
    if (!config)
        return false;
    const uint8_t special = config->m_CustomizeInfo.m_nSpecialSyntax;
    // The delimiter copies of the text's own kind (empty when a delimiter is too long).
    const CHiliteSlot& slot = config->m_aSlots[0];
    return special == 1 || special == 2 || slot.m_szLowerComment1[0] != 0 ||
           (slot.m_szLowerMultiBegin[0] != 0 && slot.m_szLowerMultiEnd[0] != 0);
}

void CBasicView::Comment(bool comment)
{
    if (!CanComment())
        return;
    BeginCommand(false);
    m_nPane16 = 0;
    if (!TakeRoomForStep())
        return;
    if (RunLineEdit([&] { EditCommentCore(*this, comment); }) != 0)
        return;
    WindowCall([&] { m_pWindow->OnTextEdited(); });
    WindowCall([&] { m_pWindow->OnCaretMoved(true); });
    TellWindowMemory();
}

int32_t CBasicView::TrimTrailingBlanks()
{
    BeginCommand(false);
    const CPointU caret = m_ViewData.m_ptLogicalCaret;
    // The step opens with the caret and selections as they are, so that Undo gives them
    // back: the trim's own new step joins it.
    CEditState& state = m_pDoc->GetEditState();
    const bool combining = state.m_nCombineUndo == 0;
    if (combining) {
        state.m_bNewUndoGroup = true;
        state.m_nCombineUndo = 2;
    }
    bool trimmed = false;
    const int32_t memory = RunLineEdit([&] {
        CHistoryCheckpoint checkpoint(*m_pDoc);
        SaveHistorySel(0);
        trimmed = m_pDoc->TrimRight(caret.y, int32_t(caret.x)) != 0;
        if (!trimmed)
            checkpoint.Restore();
    });
    if (combining) {
        state.m_nCombineUndo = 0;
        state.m_bNewUndoGroup = true;
    }
    if (memory != 0)
        return memory;
    if (!trimmed) {
        return TellWindowThenAnswer(1);  // (its window work may have run out all the same)
    }
    // A selection end past the blanks that went stays at its line's new end, for every
    // selection of several.
    KeepSelectionInsideLines(caret);
    WindowCall([&] { m_pWindow->OnTextEdited(); });
    WindowCall([&] { m_pWindow->OnCaretMoved(true); });
    return TellWindowThenAnswer(0);
}

bool CBasicView::CanSplitLines() const
{
    return IsDocEditable() && !m_ViewData.m_bBox && m_pDoc->m_byWrapMode != 0 && !m_ViewData.m_pSelArray &&
           !HasLargeFileModel();
}

int32_t CBasicView::SplitLines(bool removeBlanks)
{
    if (!CanSplitLines())
        return NotApplicable;
    if (m_ViewData.m_bSel != 1)
        return 1;
    BeginCommand(false);
    m_nPane16 = 0;
    if (!TakeRoomForStep())
        return ov::E_OUTOFMEMORY;
    int done = 0;
    // The other panes hear of the change at the frame's end: the several carets its run of
    // edits could not follow go there, and their points stay inside the document. (It ends
    // before the closing window calls: what this pane's window work met there is told and
    // answered with them.)
    int32_t memory = 0;
    const uint64_t toldBefore = m_nErrorsTold;
    {
        CUpdateFrame frame;
        memory = RunLineEdit([&] { done = InsertCrWrapCore(*this, removeBlanks); });
    }
    if (memory != 0)
        return memory;
    if (done == 0) {
        return TellWindowThenAnswer(1);  // (its window work may have run out all the same)
    }
    TellFailureOnce(done, toldBefore);
    WindowCall([&] { m_pWindow->OnTextEdited(); });
    WindowCall([&] { m_pWindow->OnCaretMoved(true); });
    return TellWindowThenAnswer(done < 0 ? done : 0);
}

bool CBasicView::CanJoinLines() const
{
    return !m_pDoc->IsFilterApplied() && !m_pDoc->m_pMarkdown && IsDocEditable() && !m_ViewData.m_bBox &&
           !m_ViewData.m_pSelArray && m_pDoc->m_nCsvMode == 0 && !HasLargeFileModel();
}

int32_t CBasicView::JoinLines(bool join, bool* partly)
{
    if (partly)
        *partly = false;
    if (!CanJoinLines())
        return NotApplicable;
    if (m_ViewData.m_bSel != 1)
        return 1;
    BeginCommand(false);
    m_nPane16 = 0;
    // A join with no line break to take out records nothing and needs no room: memory short
    // answers as memory enough.
    CPointU top, bottom;
    GetLogicalSelTopBottom(top, bottom, false);
    if (!ov::JoinsNoLine(top.y, bottom.x, bottom.y) && !TakeRoomForStep())
        return ov::E_OUTOFMEMORY;
    int done = 0;
    // The other panes hear of the change at the frame's end: the several carets its run of
    // edits could not follow go there, and their points stay inside the document. (It ends
    // before the closing window calls: what this pane's window work met there is told and
    // answered with them.)
    int32_t memory = 0;
    const uint64_t toldBefore = m_nErrorsTold;
    {
        CUpdateFrame frame;
        memory = RunLineEdit([&] { done = DeleteCrWrapCore(*this, join ? 1 : 0, partly); });
    }
    if (memory != 0)
        return memory;
    if (done == 0) {
        return TellWindowThenAnswer(1);  // (its window work may have run out all the same)
    }
    TellFailureOnce(done, toldBefore);
    WindowCall([&] { m_pWindow->OnTextEdited(); });
    WindowCall([&] { m_pWindow->OnCaretMoved(true); });
    return TellWindowThenAnswer(done < 0 ? done : 0);
}

}  // namespace ov
