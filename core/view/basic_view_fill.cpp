// The pane object's fill commands: the drag of the fill handle (begin, each step, the
// release), its double click, the options that change how the last fill was done or go on
// with it, the fill dialog's two halves, flash fill and the macro form of auto fill.
//
// A drag or a double click holds the history (a checkpoint, the redo list set aside) and
// saves the selection as the first record of an undo step; the fill joins that step. A
// fill that fails or writes nothing has put the old text back itself (the view core's fill
// frame), so putting the held history back leaves text, undo and redo as they were before
// the gesture.

#include "core/runtime/host/host_settings.h"
#include "core/view/basic_view.h"
#include "core/view/fill_command.h"
#include "core/view/fill_series.h"

#include <algorithm>
#include <utility>

namespace ov {

namespace {

constexpr int32_t NotApplicable = int32_t(0x80004005u);
/// The fill dialog's OK over a document that can no longer be filled, told in words.
constexpr int32_t StillReading = int32_t(0xA00000F0u);
constexpr int32_t CannotChange = int32_t(0xA00000F1u);
/// The caret flags of a cell the drag reaches.
constexpr unsigned FillDragCaretFlags = 0x41;

}  // namespace

uint8_t CBasicView::FillOptionOfResult(int32_t result)
{
    switch (result & 0xF) {
    case 0:
    case 1: return uint8_t(ovFillCopy);
    case 2:
    case 3: return uint8_t(ovFillSeries);
    case 4: return uint8_t(ovFlashFill);
    default: return uint8_t(ovFillCopy);
    }
}

bool CBasicView::CanAutoFill() const
{
    if (HasLargeFileModel() || !IsDocEditable())
        return false;
    return InCellMode() ? g_HostSettings.m_bEnableAutoFill : g_HostSettings.m_bEnableAutoRepeat;
}

void CBasicView::RememberFill(int32_t result, bool vertical)
{
    // A fill that did nothing (0) has no step an option could redo another way.
    if (result <= 0 || m_nFillOptions == 0) {
        if (result == 0) {
            m_nFillOption = 0;
            m_fillStepEnd.reset();
        }
        return;
    }
    m_nFillOption = FillOptionOfResult(result);
    m_bFillVertical = vertical ? 1 : 0;
    m_fillStepEnd = m_pDoc->m_UndoList.Mark();
    m_nFillChanges = m_pDoc->m_nModifyCount.load(std::memory_order_relaxed);
    GetFillTarget(m_ptFillTargetTop, m_ptFillTargetBottom);
}

bool CBasicView::LastFillStepOnTop() const
{
    return m_fillStepEnd && m_pDoc->m_UndoList.EndsAt(*m_fillStepEnd) && m_pDoc->m_RedoList.Empty() &&
           m_pDoc->m_nModifyCount.load(std::memory_order_relaxed) == m_nFillChanges;
}

bool CBasicView::FillOptionStale() const
{
    if (m_nFillOption == 0 || m_bFillDrag)
        return false;
    // The option redoes the fill over the selection: it holds only while the document and
    // the filled range stand as the fill left them.
    CPointU top, bottom;
    GetFillTarget(top, bottom);
    return m_pDoc->m_nModifyCount.load(std::memory_order_relaxed) != m_nFillChanges ||
           !PosEqual(top, m_ptFillTargetTop) || !PosEqual(bottom, m_ptFillTargetBottom);
}

void CBasicView::DropStaleFillOption()
{
    if (FillOptionStale())
        m_nFillOption = 0;
}

bool CBasicView::CanFlashFill() const
{
    return InCellMode() && IsDocEditable() && !HasLargeFileModel();
}

void CBasicView::HoldFillHistory()
{
    EndFillHistory(false);
    m_nFillHoldClears = m_pDoc->m_UndoList.m_nClears;
    m_bFillHoldModified = m_pDoc->m_bModified != 0;
    m_fillHold.emplace(*m_pDoc);
}

int64_t CBasicView::FillHistoryIndex() const
{
    const size_t index = m_fillHistory ? m_pDoc->m_UndoList.IndexOf(*m_fillHistory) : CHistoryList::Gone;
    return index == CHistoryList::Gone ? -1 : int64_t(index);
}

void CBasicView::SaveFillHistory()
{
    m_fillHistory = SaveHistorySel(0);
    if (m_pDoc->m_UndoList.IndexOf(*m_fillHistory) == CHistoryList::Gone)
        m_fillHistory.reset();
    m_fillHoldEnd = m_pDoc->m_UndoList.Mark();
}

void CBasicView::EndFillHistory(bool filled)
{
    if (!m_fillHold)
        return;
    CBasicDoc& doc = *m_pDoc;
    // A failed fill that could not put the old text back (it kept none) marked the document
    // modified, and a history given up meanwhile no longer fits the held redo list: both
    // stand as after an edit, only the gesture's own records go.
    const bool textStayed = doc.m_bModified != 0 && !m_bFillHoldModified;
    const CEditState& state = doc.GetEditState();
    // So does an edit or an undo made during the drag (its records sit among the gesture's).
    const bool historyGone = doc.m_UndoList.m_nClears != m_nFillHoldClears || state.m_bHistoryOff ||
                             state.m_bHistoryLost || !doc.m_UndoList.EndsAt(m_fillHoldEnd) ||
                             !doc.m_RedoList.Empty();
    if (filled) {
        m_fillHold->Commit();
    } else if (textStayed || historyGone) {
        if (m_fillHistory && doc.m_UndoList.EndsAt(m_fillHoldEnd))
            doc.UndoHistory(*m_fillHistory);
        m_fillHold->Commit();
        doc.m_RedoList.Clear();
        doc.GetObserver()->OnUndoStateChanged();
    } else {
        m_fillHold->Restore();
    }
    m_fillHold.reset();
}

void CBasicView::FillDone()
{
    m_pWindow->OnTextEdited();
    m_pWindow->OnCaretMoved(true);
}

void CBasicView::GetFillTarget(CPointU& top, CPointU& bottom) const
{
    if (InCellMode())
        GetCellTopBottom(top, bottom);
    else
        GetFillDragPos(top, bottom);
}

bool CBasicView::AutoFillDragBegin()
{
    if (!CanAutoFill())
        return false;
    CViewData& d = m_ViewData;
    const bool cells = InCellMode();
    if (cells && d.m_ptCell.y < 0)
        return false;
    if (DoCsvEditCore(*this, 0, false, nullptr) == -1)
        return false;
    // A drag begun again before it ended drops the step the first one saved.
    if (m_bFillDrag) {
        EndFillHistory(false);
        m_fillHistory.reset();
    }
    BeginCommand(false);
    m_nFillOption = 0;
    HoldFillHistory();
    SaveFillHistory();
    if (cells) {
        CPointU topLeft, bottomRight;
        GetCellTopBottom(topLeft, bottomRight);
        d.m_ptCellAnchor = topLeft;
        d.m_ptCell = bottomRight;
        m_ptFillStart = topLeft;
        m_ptFillEnd = bottomRight;
    } else if (d.m_bSel) {
        GetFillDragPos(m_ptFillStart, m_ptFillEnd);
    }
    m_bFillDrag = 1;
    return true;
}

void CBasicView::AutoFillDragTo(CPointU pos, bool vertical)
{
    if (!m_bFillDrag)
        return;
    CBasicDoc& doc = *m_pDoc;
    CViewData& d = m_ViewData;
    // The target reaches at most one line below the last line (the one line a drag may add)
    // and one column past the last column.
    const int64_t lines = doc.GetLineCount();
    pos.y = std::clamp<int64_t>(pos.y, 0, lines);
    if (InCellMode()) {
        const int64_t columns = std::max<int64_t>(doc.GetSepPosCount(), m_ptFillEnd.x + 1);
        pos.x = std::clamp<int64_t>(pos.x, 0, columns);
        CPointU cell = pos;
        if (vertical)
            cell.x = m_ptFillEnd.x;
        else
            cell.y = m_ptFillEnd.y;
        d.m_ptCell = cell;
        if (cell.y < doc.GetLogicalLines()) {
            SetLogicalCaretDataFlags(doc.CellToLogical(cell, nullptr), FillDragCaretFlags);
            m_pWindow->OnCaretMoved(false);
        }
    } else {
        const int64_t length = pos.y < lines ? doc.GetLineLength(pos.y, true) : std::max<int64_t>(m_ptFillEnd.x, 0);
        pos.x = std::clamp<int64_t>(pos.x, 0, length + 1);
        d.m_bBox = 1;
        d.m_bLine = 0;
        d.m_bWordSel = 0;
        int64_t x = pos.x;
        if (vertical) {
            if (d.m_ptSelEnd.x < d.m_ptSelStart.x)
                std::swap(d.m_ptSelStart.x, d.m_ptSelEnd.x);
            const int32_t column = int32_t(std::clamp<int64_t>(m_ptFillEnd.x, 0, INT32_MAX));
            x = column;
            if (pos.y < lines) {
                int32_t from = 0, to = 0;
                doc.GetSelBoxSub(pos.y, column, column, &from, &to, true);
                x = from;
            }
        }
        d.m_bSel = 1;
        d.m_ptSelEnd = CPointU{x, pos.y};
        // The caret stays on a line that exists; the selection's end may lie one below.
        SetLogicalCaretData(doc.LimitLogical(d.m_ptSelEnd, false), false);
    }
    m_pWindow->OnTextEdited();
    m_pWindow->InvalidateText();
}

int32_t CBasicView::AutoFillDragEnd(bool option, bool shift)
{
    if (!m_bFillDrag)
        return 0;
    m_bFillDrag = 0;
    CPointU top, bottom;
    GetFillTarget(top, bottom);
    int32_t result = 0;
    if (PosEqual(top, m_ptFillStart) && PosEqual(bottom, m_ptFillEnd)) {
        m_nFillOptions = 0;
        EndFillHistory(false);
    } else {
        const bool vertical = top.y != m_ptFillStart.y || bottom.y != m_ptFillEnd.y;
        if (m_fillHistory)
            m_pDoc->GetEditState().m_bNewUndoGroup = false;
        m_nFillOptions = 0;
        result = AutoFillDragCore(*this, m_ptFillStart, m_ptFillEnd, 0, false, false, vertical, option, shift,
                                  &m_nFillOptions, m_fillHistory);
        m_nFillOption = 0;
        RememberFill(result, vertical);
        EndFillHistory(result > 0);
    }
    m_fillHistory.reset();
    FillDone();
    return result;
}

int32_t CBasicView::AutoFillAfterDrag(uint32_t flags, bool toEnd, bool ignoreEmpty, bool vertical, bool option,
                                      bool shift)
{
    m_nFillOptions = 0;
    const int32_t result = AutoFillDragCore(*this, m_ptFillStart, m_ptFillEnd, flags, toEnd, ignoreEmpty, vertical,
                                            option, shift, &m_nFillOptions, m_fillHistory);
    m_nFillOption = 0;
    if (!(toEnd && ignoreEmpty))
        RememberFill(result, vertical);
    return result;
}

int32_t CBasicView::AutoFillDoubleClick()
{
    if (!InCellMode() || HasLargeFileModel() || !IsDocEditable() || !g_HostSettings.m_bEnableAutoFill ||
        m_ViewData.m_ptCell.y < 0)
        return NotApplicable;
    BeginCommand(false);
    GetCellTopBottom(m_ptFillStart, m_ptFillEnd);
    HoldFillHistory();
    SaveFillHistory();
    m_nFillOptions = 0;
    const int32_t result = AutoFillDragCore(*this, m_ptFillStart, m_ptFillEnd, ovFillExpandSelection, true, false,
                                            true, false, false, &m_nFillOptions, m_fillHistory);
    m_nFillOption = 0;
    RememberFill(result, true);
    EndFillHistory(result > 0);
    m_fillHistory.reset();
    FillDone();
    return result;
}

int32_t CBasicView::AutoFillOption(uint32_t option, bool continueFill)
{
    DropStaleFillOption();
    const bool enabled = InCellMode() ? g_HostSettings.m_bEnableAutoFill : g_HostSettings.m_bEnableAutoRepeat;
    if (m_nFillOption == 0 || HasLargeFileModel() || !IsDocEditable() || !enabled)
        return NotApplicable;
    // The last fill redone another way replaces it: while its step is still the last one
    // the new fill joins that step, so one undo takes the whole fill back.
    const bool join = !continueFill && LastFillStepOnTop();
    BeginCommand(false);
    uint32_t flags = option;
    if (continueFill) {
        flags = m_nFillOption | (option & ovFillRepeat) | ovFillExpandSelection;
        CPointU top, bottom;
        GetFillTarget(top, bottom);
        m_ptFillEnd = bottom;
    }
    std::optional<CHistoryMark> history = m_fillHistory;
    if (join) {
        m_pDoc->GetEditState().m_bNewUndoGroup = false;
        history = m_pDoc->m_UndoList.Mark();
    }
    m_nFillOptions = 0;
    const int32_t result = AutoFillDragCore(*this, m_ptFillStart, m_ptFillEnd, flags, continueFill, true,
                                            m_bFillVertical != 0, false, false, &m_nFillOptions, history);
    m_nFillOption = 0;
    if (!continueFill)
        RememberFill(result, m_bFillVertical != 0);
    FillDone();
    return result;
}

bool CBasicView::AutoFillDialogBegin(CAutoFillDialog& dialog)
{
    if (HasLargeFileModel() || !IsDocEditable())
        return false;
    BeginCommand(false);
    DropStaleFillOption();
    return AutoFillDialogBeginCore(*this, dialog, m_nFillOption != 0, m_ptFillStart, m_ptFillEnd);
}

int32_t CBasicView::AutoFillDialogEnd(CAutoFillDialog& dialog)
{
    // The document may have changed while the dialog was shown (made read-only, read again
    // from its file, given a large-file model): nothing is filled into it then.
    if (m_pDoc->IsReading())
        return StillReading;
    if (HasLargeFileModel() || !IsDocEditable())
        return CannotChange;
    BeginCommand(false);
    m_nFillOption = 0;
    const int32_t result = AutoFillDialogEndCore(*this, dialog, std::nullopt);
    FillDone();
    return result;
}

int32_t CBasicView::FlashFill()
{
    if (!CanFlashFill())
        return NotApplicable;
    BeginCommand(false);
    m_nFillOption = 0;
    const int32_t result = FlashFillColumnCore(*this, std::nullopt);
    FillDone();
    return result;
}

int32_t CBasicView::AutoFill(CPointU sourceA, CPointU sourceB, CPointU targetA, CPointU targetB, uint32_t flags,
                             int64_t increment)
{
    if (!IsDocEditable() || HasLargeFileModel())
        return NotApplicable;
    BeginCommand(false);
    m_nFillOption = 0;
    const int32_t result =
        AutoFillCore(*this, sourceA, sourceB, targetA, targetB, flags, increment, nullptr, nullptr, std::nullopt);
    FillDone();
    return result;
}

}  // namespace ov
