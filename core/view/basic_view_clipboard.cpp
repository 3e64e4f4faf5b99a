// The pane object's clipboard commands (copy, cut, paste), dropped text and undo/redo.
// Undo and redo restore the selection, its box and line flags, a whole-column selection,
// a multi-selection and a cell selection along with the text.
#include "core/document/history/history_checkpoint.h"
#include "core/runtime/platform/no_memory.h"
#include "core/view/basic_view.h"
#include "core/view/caret_place.h"

#include <memory>

namespace ov {

namespace {

/// The clipboard kind of plain text (not whole lines, a box or cells).
constexpr uint32_t StreamKind = 1;

/// A replay that was refused (a record outside a narrowed range, a cancel) and brought back
/// no text leaves both lists as they were: the caret block written for the way back goes,
/// a caret block it replayed comes back, and the next record opens a new group again.
/// True when the lists were put back so (no text record was replayed).
bool UndoRefusedReplay(CHistoryList& other, const CHistoryMark& otherMark, CHistoryList& replayed,
                       size_t replayedBefore, const std::vector<CHistoryRecord>& caretTail, CEditState& edit,
                       bool newGroupBefore, uint16_t groupFlagsBefore)
{
    const size_t otherBefore = other.IndexOf(otherMark);
    if (otherBefore == CHistoryList::Gone || replayed.Size() > replayedBefore ||
        replayedBefore - replayed.Size() > caretTail.size())
        return false;
    for (size_t k = otherBefore; k < other.Size(); ++k)
        if (other[k].Op() != HistoryOp::Caret && other[k].Op() != HistoryOp::Selection)
            return false;
    other.Truncate(otherBefore);
    const size_t lost = replayedBefore - replayed.Size();
    for (size_t k = caretTail.size() - lost; k < caretTail.size(); ++k)
        replayed.Append(caretTail[k]);
    edit.m_bNewUndoGroup = newGroupBefore;
    edit.m_wGroupFlags = groupFlagsBefore;
    return true;
}

/// The selection the user sees, as the replay's deselect finds it: a replay that changed
/// nothing gives it back.
struct CSelectionBefore {
    explicit CSelectionBefore(const CViewData& d)
        : sel(d.m_bSel), box(d.m_bBox), line(d.m_bLine), wordSel(d.m_bWordSel), keepColumnTyping(d.m_bKeepColumnTyping),
          start(d.m_ptSelStart), end(d.m_ptSelEnd), colFirst(d.m_nSelColFirst), colLast(d.m_nSelColLast),
          colEnded(d.m_nColSelEnded), curSel(d.m_iCurSel)
    {
        // Out of memory for the copy: nothing is given back (the replay's deselect stands).
        auto copy = [&] {
            if (d.m_pSelArray)
                array = *d.m_pSelArray;
        };
        kept = ov::CallCatchNoMemory(copy);
        hasArray = d.m_pSelArray != nullptr;
    }
    void Restore(CViewData& d) const
    {
        if (!kept)
            return;
        std::vector<CSel>* restored = nullptr;
        auto make = [&] { restored = hasArray ? new std::vector<CSel>(array) : nullptr; };
        if (!ov::CallCatchNoMemory(make))
            return;
        d.m_bSel = sel;
        d.m_bBox = box;
        d.m_bLine = line;
        d.m_bWordSel = wordSel;
        d.m_bKeepColumnTyping = keepColumnTyping;
        d.m_ptSelStart = start;
        d.m_ptSelEnd = end;
        d.m_nSelColFirst = colFirst;
        d.m_nSelColLast = colLast;
        d.m_nColSelEnded = colEnded;
        d.m_iCurSel = curSel;
        delete d.m_pSelArray;
        d.m_pSelArray = restored;
    }
    uint8_t sel, box, line, wordSel, keepColumnTyping;
    CPointU start, end;
    int32_t colFirst, colLast, colEnded, curSel;
    std::vector<CSel> array;
    bool hasArray = false;
    bool kept = false;
};

constexpr int CsvEditEnd = 0;
constexpr int CsvEditBegin = 1;

/// Sets a byte for the lifetime of the scope and puts the old value back.
class CByteScope {
public:
    CByteScope(uint8_t& byte, uint8_t value) : m_byte(byte), m_old(byte) { m_byte = value; }
    ~CByteScope() { m_byte = m_old; }
    CByteScope(const CByteScope&) = delete;
    CByteScope& operator=(const CByteScope&) = delete;

private:
    uint8_t& m_byte;
    uint8_t m_old;
};

}  // namespace

int32_t CBasicView::Copy(std::u16string& text, uint32_t& kind, bool inQuotes)
{
    return CopyTextCore(text, kind, inQuotes);
}

int32_t CBasicView::Cut(std::u16string& text, uint32_t& kind)
{
    CUpdateFrame frame;
    if (!NotifyReadOnlyHeadings()) {
        text.clear();
        kind = 1;
        return 1;
    }
    BeginCommand(false);
    // Memory that runs out in the cut is told; the text stays whole, and a cut that removed
    // nothing leaves the selection and no step.
    int32_t status = 1;
    if (const int32_t memory = RunLineEdit([&] { status = CutTextCore(*this, text, kind); }))
        return memory;
    return TellWindowThenAnswer(status);
}

void CBasicView::Paste(const std::u16string& text, uint32_t kind, bool inQuotes, bool withNewlines,
                       const std::vector<uint8_t>* outline)
{
    CUpdateFrame frame;
    if (!NotifyReadOnlyHeadings())
        return;
    BeginCommand(false);
    const std::vector<uint8_t>* collapsed = outline && !outline->empty() ? outline : nullptr;
    // Memory that runs out anywhere in the paste is told; the text stays whole.
    const int32_t memory = RunLineEdit([&] {
        // Text pasted over a selection holding just that text changes nothing and leaves no
        // step (one with a line break may take other line ends: it is pasted).
        if (kind == StreamKind && !inQuotes && TypeOverItsOwnTextCore(*this, text, EOverType::Insert))
            return;
        PasteTextCore(*this, text, kind, inQuotes, withNewlines, collapsed);
    });
    if (memory == 0)
        TellWindowMemory();
}

bool CBasicView::DropTextTakes(CPointU p, bool move) const
{
    const CViewData& d = m_ViewData;
    CBasicDoc& doc = *m_pDoc;
    if (!IsDocEditable() || d.m_bSel != 1 || d.m_pSelArray || d.m_bBox || doc.m_bCsvCellMode ||
        d.m_nSelColFirst != -1)
        return false;
    p = doc.LimitLogical(p, false);
    if (IsInsideLogicalSel(p, false, !move, true))
        return false;
    if ((move && !SelInsideRestrict()) || !doc.InsideRestrict(p.y))
        return false;
    // The step records the caret, which Undo can put back only inside the narrowed range: a
    // copy dragged from outside it is left to the host (which pastes at the drop point).
    return doc.InsideRestrict(d.m_ptLogicalCaret.y);
}

bool CBasicView::DropText(CPointU p, const std::u16string& text, uint32_t kind, bool move)
{
    CViewData& d = m_ViewData;
    CBasicDoc& doc = *m_pDoc;
    if (text.empty() || kind != 1 || !DropTextTakes(p, move))
        return false;
    p = doc.LimitLogical(p, false);
    CPointU top, bottom;
    GetLogicalSelTopBottom(top, bottom, false);
    CUpdateFrame frame;
    BeginCommand(false);
    // The selection record's room (and the caret note's) is taken first: a record that found
    // none would give the history up behind a notice the user can only acknowledge.
    if (!TakeRoomForStep())
        return true;  // (refused, told)
    // Memory that runs out outside the replace's own scope (the selection record) is told;
    // the text stays whole.
    const int32_t memory = RunLineEdit([&] {
        // Moved to its own end, the text stays where it is: it stays selected with the caret
        // at its end, and nothing is recorded (no empty step; what Redo offers stays).
        CPointU from = top, end = bottom;
        if (!move || !PosEqual(p, bottom)) {
            // The selection goes with the step, so that Undo selects the dragged text again; a
            // failed drop takes it back with the history as it was.
            CHistoryCheckpoint checkpoint(doc);
            SaveHistorySel(0);
            ov::HRESULT status = 0;
            end = doc.ReplaceLargeString(p, text.c_str(), top, bottom, false, !move, 1, nullptr, &status,
                                         text.c_str() + text.size());
            if (status < 0) {
                checkpoint.Restore();
                ReportError(status);
                WindowCall([&] { m_pWindow->OnTextEdited(); });
                return;
            }
            checkpoint.Commit();
            // The drop point as the replace moved it (a move before it shifts it).
            from = p;
        }
        EditDeselect();
        d.m_ptSelStart = from;
        d.m_ptSelEnd = end;
        d.m_bSel = PosEqual(from, end) ? 0 : 1;
        WindowCall([&] { m_pWindow->InvalidateText(); });
        SetLogicalCaretPosCurr(end, 1);
        WindowCall([&] { m_pWindow->OnTextEdited(); });
    });
    // The caret's window work that found no memory (the text stands) is told as the drop ends.
    if (memory == 0)
        TellWindowMemory();
    return true;
}

void CBasicView::FollowReplayedMode(uint8_t modeBefore, bool cellsRecorded)
{
    CBasicDoc& doc = *m_pDoc;
    // Fixed-width text has no cells: cell selection mode goes as a user's leave would.
    if (doc.m_nCsvMode == 0 && doc.m_bCsvCellMode) {
        SetCellMode(false);
        return;
    }
    // Fixed-width text given its separated-values mode back by a step whose caret record is
    // over cells (cell selection mode was left for it): the cells come back with the mode.
    if (modeBefore == 0 && doc.m_nCsvMode != 0 && cellsRecorded && !doc.m_bCsvCellMode)
        SetCellMode(true);
}

int32_t CBasicView::UndoRedo(bool redo)
{
    // The window's calls run in scopes of their own; what else of the pane's work after the
    // replay finds no memory stops there, the step replayed as far as the document took it,
    // and the pane's caret and selections are put inside the document.
    int32_t status = 0;
    if (const int32_t memory = RunGivingUpOnNoMemory([&] { status = UndoRedoBody(redo); }); memory != 0) {
        WindowCall([&] { FitViewToDocument(); });
        m_nWindowMemory = memory;
    }
    TellWindowMemory();
    // Stopped by the user (part-way or before any change): the cancel status, so that the
    // caller knows the step did not run whole.
    if (m_pDoc->m_bReplayStopped)
        return E_ABORT;
    return status;
}

int32_t CBasicView::UndoRedoBody(bool redo)
{
    m_nPane16 = 0;
    m_pDoc->m_bReplayStopped = false;
    if (!IsDocEditable() || (redo ? m_pDoc->IsRedoEmpty() : m_pDoc->IsUndoEmpty()))
        return 0;
    // The other views are told at the end, once the text is marked as the step left it; their
    // several selections go (a step's runs of replaced texts tell no span), their caret and
    // selection follow the records that tell one.
    CUpdateFrame frame;
    m_pDoc->NoteChangeWithoutSpan();
    CViewData& d = m_ViewData;
    // The caret and selections the user sees go with the step, so that the way back puts
    // them back (the step keeps the state it left after its first undo).
    CHistoryList& other = redo ? m_pDoc->m_UndoList : m_pDoc->m_RedoList;
    CHistoryList& replayed = redo ? m_pDoc->m_RedoList : m_pDoc->m_UndoList;
    // A typed run still open is recorded first (BeginCommand would do it below): it is the
    // step this Undo takes back, and recording it clears the redo list, so the lists are
    // measured only after it.
    m_pDoc->GetMacroRecorder()->FinishInsert(true);
    // A listed-lines record is laid out into the records it stands for before the lists
    // are measured (the replay would lay it out too).
    if (!m_pDoc->LayOutStepForReplay(redo))
        return 0;
    // A column command's step (its columns or their layout recorded): while the document is
    // narrowed, the replay refuses it whole where it would rewrite lines outside the range,
    // and the user is told why.
    bool columnStep = false;
    if (m_pDoc->AnyRestrict())
        for (size_t i = replayed.Size(); i-- > 0;) {
            columnStep = columnStep || replayed[i].Op() == HistoryOp::Columns;
            if (replayed[i].StartsGroup())
                break;
        }
    // Where the way back stood (a trim of its old end meanwhile moves it down).
    const CHistoryMark otherBefore = other.Mark();
    const size_t replayedBefore = replayed.Size();
    CEditState& edit = m_pDoc->GetEditState();
    const bool newGroupBefore = edit.m_bNewUndoGroup;
    const uint16_t groupFlagsBefore = edit.m_wGroupFlags;
    // The caret block that ends the replayed list (no text in it): a refused replay that
    // went no further than it puts it back. No room for its copy: nothing is replayed.
    size_t tail = replayedBefore;
    while (tail > 0 && (replayed[tail - 1].Op() == HistoryOp::Caret || replayed[tail - 1].Op() == HistoryOp::Selection))
        --tail;
    std::vector<CHistoryRecord> caretTail;
    auto copyTail = [&] {
        caretTail.assign(replayed.m_aRecords.begin() + ptrdiff_t(tail),
                         replayed.m_aRecords.begin() + ptrdiff_t(replayedBefore));
    };
    if (!ov::CallCatchNoMemory(copyTail)) {
        m_pDoc->GetPrompt()->ShowErrorCode(static_cast<int32_t>(ov::E_OUTOFMEMORY), 0, 16);
        return 0;
    }
    BeginCommand(false);
    // A step made inside the search range gives the range back with it.
    std::optional<CSearchRangeReplay> rangeStep = SearchRangeStepReplayed(redo);
    SaveHistorySelBeforeReplay(redo);
    const CSelectionBefore selectionBefore(d);
    CPointU caret = d.m_ptLogicalCaret;
    CPointU start{-1, -1}, end{-1, -1};
    bool box = false, line = false, state = d.m_bKeepColumnTyping != 0, refresh = false, wholeColumn = false,
         cells = false, cellEdit = false;
    std::vector<CSel>* sels = nullptr;
    const uint8_t modeBefore = m_pDoc->m_nCsvMode;
    const bool ok = m_pDoc->UndoRedo(caret, redo, start, end, box, line, sels, d.m_pSelArray == nullptr, state, false,
                                     refresh, wholeColumn, cells, cellEdit);
    // The replay's selections are this body's until the pane takes them: work after the replay
    // that finds no memory leaves through the wrapper's scope without leaking them.
    std::unique_ptr<std::vector<CSel>> ownedSels(sels);
    if (ok)
        FollowReplayedMode(modeBefore, cells);
    else if (columnStep && m_pDoc->AnyRestrict())
        WindowCall([&] { m_pWindow->ReportError(HRESULT(0xA0000019u)); });
    const int32_t status = ok ? 1 : 0;
    if (!ok && UndoRefusedReplay(other, otherBefore, replayed, replayedBefore, caretTail, edit, newGroupBefore,
                                 groupFlagsBefore)) {
        // Declined, stopped or out of memory before any text changed: the caret stays and
        // the selection comes back as it was.
        selectionBefore.Restore(d);
        FitViewToDocument();
        WindowCall([&] { m_pWindow->InvalidateText(); });
        WindowCall([&] { m_pWindow->OnTextEdited(); });
        return 0;
    }

    const int64_t lastLine = m_pDoc->GetLogicalLines() - 1;
    // The recorded positions are put inside the document as it is now: a record never
    // leaves the caret or a selection beyond its end (past a line's end only in a box the
    // record gives, or where the configuration allows virtual space: the box the view has
    // now is no reason).
    const bool pastLineEnds = box || m_pDoc->CDocCore::IsVirtualSpace();
    auto inside = [&](CPointU p) {
        const bool outside = p.y < 0 || p.y > lastLine || p.x < 0 ||
                             (!pastLineEnds && p.x > m_pDoc->GetLineLength(p.y, false));
        return outside ? FitLogical(p) : p;
    };
    if (!cells && start.y >= 0) {
        start = inside(start);
        end = inside(end);
    }
    caret = inside(caret);
    d.m_ptCellAnchor.y = std::min(d.m_ptCellAnchor.y, lastLine);
    d.m_ptCell.y = std::min(d.m_ptCell.y, lastLine);
    const bool cellMode = InCellMode();
    const bool multi = sels && !sels->empty();
    bool reenterCellEdit = false;
    if (start.y >= 0) {
        if (cells) {
            if (cellMode) {
                d.m_ptCellAnchor = start;
                d.m_ptCell = end;
                // Whole columns are selected again as whole columns, cells as cells, their
                // pair in the order it had: from the anchor's column, or the pair the record
                // kept (from the active cell's column to the anchor's).
                const bool kept = m_pDoc->m_nReplayedFirstColumn >= 0 && m_pDoc->m_nReplayedLastColumn >= 0;
                d.m_nSelColFirst = wholeColumn ? (kept ? m_pDoc->m_nReplayedFirstColumn : int32_t(start.x)) : -1;
                d.m_nSelColLast = wholeColumn ? (kept ? m_pDoc->m_nReplayedLastColumn : int32_t(end.x)) : -1;
                // The caret goes to the current cell, unless the record keeps it in the anchor
                // cell (a column selected by its heading has it there): the way back puts it
                // where it was.
                const CPointU recorded = caret;
                caret = m_pDoc->CellToLogical(end, nullptr);
                // (An anchor cell its line lacks stands at the line's end, where it would begin.)
                if (recorded.y == start.y && (m_pDoc->LogicalToCell(recorded, false, false) == start.x ||
                                              PosEqual(recorded, m_pDoc->CellToLogical(start, nullptr))))
                    caret = recorded;
                reenterCellEdit = multi;
            }
        } else if (!PosEqual(start, end) || multi) {
            d.m_ptSelStart = start;
            d.m_ptSelEnd = end;
            if (!cellMode) {
                d.m_bSel = 1;
                WindowCall([&] { m_pWindow->InvalidateText(); });
            }
            d.m_bBox = box;
            d.m_bLine = line;
            if (wholeColumn) {
                ColumnsOfEnds(start, end, box, d.m_nSelColFirst, d.m_nSelColLast);
                // A record that kept a column (its end alone cannot tell it) gives it.
                if (m_pDoc->m_nReplayedFirstColumn >= 0)
                    d.m_nSelColFirst = m_pDoc->m_nReplayedFirstColumn;
                if (m_pDoc->m_nReplayedLastColumn >= 0)
                    d.m_nSelColLast = m_pDoc->m_nReplayedLastColumn;
                // A cell wider than the layout's last column reaches past it: the columns
                // selected were the layout's.
                const int32_t lastColumn = std::max(m_pDoc->GetSepPosCount() - 1, 0);
                d.m_nSelColFirst = std::min(d.m_nSelColFirst, lastColumn);
                d.m_nSelColLast = std::min(d.m_nSelColLast, lastColumn);
            } else if (!cellMode) {
                // A selection the record kept as text selects no columns, whatever was
                // selected before the replay.
                d.m_nSelColFirst = d.m_nSelColLast = -1;
            }
        } else if (!cellMode) {
            EditDeselect();
            if (wholeColumn && m_pDoc->m_nCsvMode != 0) {
                // Selected columns that held no text: one empty cell, selected again, or
                // the columns a record kept (columns whose text went all show as one point).
                d.m_ptSelStart = d.m_ptSelEnd = start;
                d.m_nSelColFirst = d.m_nSelColLast = m_pDoc->LogicalToCell(start, false, false);
                const int32_t lastColumn = std::max(m_pDoc->GetSepPosCount() - 1, 0);
                if (m_pDoc->m_nReplayedFirstColumn >= 0)
                    d.m_nSelColFirst = std::min(m_pDoc->m_nReplayedFirstColumn, lastColumn);
                if (m_pDoc->m_nReplayedLastColumn >= 0)
                    d.m_nSelColLast = std::min(m_pDoc->m_nReplayedLastColumn, lastColumn);
            }
        }
    }
    if (!sels) {
        // The step kept no multi-selection: one shown now goes, and with it the stream
        // selection that mirrored its current member, unless the records set a selection.
        if (d.m_pSelArray && start.y < 0 && !cellMode)
            d.m_bSel = 0;
        delete d.m_pSelArray;
        d.m_pSelArray = nullptr;
    } else if (sels->empty()) {
        delete d.m_pSelArray;
        d.m_pSelArray = nullptr;
        d.m_bKeepColumnTyping = 0;
        d.m_bSel = 0;
        WindowCall([&] { m_pWindow->InvalidateText(); });
    } else {
        delete d.m_pSelArray;
        d.m_pSelArray = ownedSels.release();
        d.m_bKeepColumnTyping = state;
        if (cells && d.m_bCellEdit)
            d.m_bSel = 1;
    }
    if (reenterCellEdit) {
        CByteScope undoing(m_pDoc->GetEditState().m_bUndoInProgress, 1);
        DoCsvEditCore(*this, CsvEditBegin, false, nullptr);
    }
    if (cellMode && !d.m_bCellEdit && d.m_pSelArray && !d.m_bSel) {
        delete d.m_pSelArray;
        d.m_pSelArray = nullptr;
    }
    if (caret.y >= 0 && caret.y < m_pDoc->GetLogicalLines()) {
        // A step taken back or again inside folded lines shows them.
        ShowFoldedCaretLine(*m_pDoc, m_ViewData, caret);
        SetLogicalCaretDataFlags(caret, 5);
        WindowCall([&] { m_pWindow->OnCaretMoved(true); });
    }
    // What the records did not set (a selection kept from before, the selections of a
    // restored multi-selection) is put inside the document too.
    FitViewToDocument();
    // A step recorded without its caret (a typing run, a step of the document alone) ends
    // its way back with the state this replay gives: replayed, that way ends here again.
    const size_t otherAt = other.IndexOf(otherBefore);
    if (ok && otherAt != CHistoryList::Gone && other.Size() > otherAt && other[other.Size() - 1].Op() != HistoryOp::Caret)
        SaveHistorySel(redo ? 2 : 1);
    // Where a replay leaves the caret is no edit's end. A refused replay put both lists
    // back: the note still holds for the last step.
    if (ok) {
        m_pDoc->ForgetCaretNote();
        FollowSearchRangeStep(rangeStep, redo);
    }
    WindowCall([&] { m_pWindow->OnTextEdited(); });
    return status;
}

void CBasicView::EndCellEditForUndo()
{
    if (m_ViewData.m_bCellEdit && IsDocEditable())
        DoCsvEditCore(*this, CsvEditEnd, true, nullptr);
}

}  // namespace ov
