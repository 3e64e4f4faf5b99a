// Cell edit mode of the view core: beginning, ending (with verification) and cancelling the
// in-place edit of one cell or of every cell of a rectangle, the per-cell multi-selection
// of a rectangle, typing one character into several selected cells, and writing a whole
// cell text.
#include "core/view/view_core.h"

#include "core/csv/cell_quote.h"
#include "core/document/csv/column_entries.h"
#include "core/document/history/history_list.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr ov::HRESULT NoMemoryStatus = ov::HRESULT(0x8007000Eu);
/// A cell of the selection cannot be changed as one piece: a text the mode cannot hold.
constexpr ov::HRESULT CellNotHeldStatus = ov::HRESULT(0xA0000013u);
constexpr unsigned char EditEnd = 0;
constexpr unsigned char EditBegin = 1;
constexpr unsigned char EditReplace = 2;
constexpr unsigned char EditKeepSel = 3;
constexpr uint32_t Enter = 13;
/// Caret flags: remember the column and scroll; a cell jump that keeps the column; the
/// same, redrawing the caret's line.
constexpr unsigned CaretRememberScroll = 5;
constexpr unsigned CaretKeepColumn = 0x41;
constexpr unsigned CaretRedraw = 0x43;

/// No filter hides lines now (no condition, or the filter switched off).
bool NoFilterActive(const CDocCore& doc) { return !doc.IsFilterApplied(); }

/// The UTF-16 form of a code point (a pair above U+FFFF).
std::u16string CodePointText(uint32_t ch)
{
    if (ch < 0x10000)
        return std::u16string(1, char16_t(ch));
    const uint32_t c = ch - 0x10000;
    return std::u16string{char16_t(0xD800 + c / 0x400), char16_t(0xDC00 + c % 0x400)};
}

/// The text holds the separator (sepLen units) somewhere.
bool HoldsSeparator(const CSV& mode, const std::u16string& text)
{
    return mode.m_nDelimiterLen > 0 && !text.empty() &&
           wmemstr_bool(text.data(), text.data() + text.size(), mode.m_szDelimiter, mode.m_nDelimiterLen);
}

/// The top undo record is the cell-edit marker alone (it does not continue a group below).
bool TopIsEditMarker(const CHistoryList& undo)
{
    const uint32_t flag = undo[undo.Size() - 1].flag;
    return (flag & HistoryFlag::CsvEditStart) && !(flag & HistoryFlag::Continue);
}

/// Walking down the top group: true when the marker of the edit lies inside it (one more
/// undo reaches the edit's start).
bool TopGroupHoldsMarker(const CHistoryList& undo)
{
    for (size_t i = undo.Size(); i-- > 0;) {
        const CHistoryRecord& r = undo[i];
        if (r.flag & HistoryFlag::CsvEditStart)
            return true;
        if (!(r.flag & HistoryFlag::Continue) && r.Op() != HistoryOp::Marker)
            return false;
    }
    return false;
}

/// Whether a cell of columns topLeft.x..bottomRight.x on a line of topLeft.y..bottomRight.y
/// has a separator after it (the line has a cell right of the range).
bool SeparatorFollowsCells(CDocCore& doc, CPointU topLeft, CPointU bottomRight)
{
    // A block of several columns puts a separator after each of its cells but the last.
    if (topLeft.x < bottomRight.x)
        return true;
    const int64_t last = std::min<int64_t>(bottomRight.y, doc.GetLineCount() - 1);
    for (int64_t y = std::max<int64_t>(topLeft.y, 0); y <= last; ++y)
        if (doc.IsCellExist({bottomRight.x + 1, y}))
            return true;
    return false;
}

}  // namespace

void CViewCore::InvalidateCellCore(IViewCoreHooks& hooks, CPointU a, CPointU b) const
{
    if (a.y < 0 || b.y < 0)
        return;
    const int64_t first = std::min(a.y, b.y);
    const int64_t last = std::max(a.y, b.y);
    CDocCore& doc = *m_pDoc;
    const CPointU range[2] = {{0, first == 0 ? 0 : doc.LogicalToView(first - 1, true)},
                              {0x7FFFFFFF, doc.LogicalToView(last, true) + 1}};
    hooks.InvalidateRange(range);
}

int CViewCore::DoCsvEditCore(IViewCoreHooks& hooks, unsigned char mode, bool noVerify, CTypedCells* typed)
{
    CDocCore& doc = *m_pDoc;
    CViewData& d = *m_pData;
    if (doc.m_nCsvMode == 0 || !InCellSelMode())
        return 0;
    if (!d.m_bCellEdit && mode == EditEnd) {
        hooks.ShowCell();
        return 1;
    }
    if (d.m_bCellEdit) {
        if (mode != EditEnd)
            return 1;
        return EndCsvEdit(hooks, noVerify);
    }
    return BeginCsvEdit(hooks, mode, typed);
}

int CViewCore::BeginCsvEdit(IViewCoreHooks& hooks, unsigned char mode, CTypedCells* typed)
{
    CDocCore& doc = *m_pDoc;
    CViewData& d = *m_pData;
    if (d.m_pSelArray)
        return 0;
    if (!doc.InsideRestrict(d.m_ptCell.y) || !doc.InsideRestrict(d.m_ptCellAnchor.y))
        return 0;
    CPointU topLeft, bottomRight;
    GetCellTopBottom(topLeft, bottomRight);
    if (topLeft.y == bottomRight.y && doc.IsFilterHiddenLine(topLeft.y))
        return 0;
    hooks.ShowCell();
    hooks.ClearDocFlag();
    d.m_bCellEdit = 1;
    hooks.EditDeselect();
    doc.SaveHistoryCsvEditStart();
    // The cells as they are selected open the edit's step after its marker, so that its
    // undo selects them again (the redo list stays until the edit changes something). An
    // edit entered again by an undo records nothing.
    m_cellEditMark.reset();
    if (!doc.GetEditState().m_bUndoInProgress) {
        m_cellEditMark = SaveHistorySel(2);
        if (doc.m_UndoList.IndexOf(*m_cellEditMark) == CHistoryList::Gone)
            m_cellEditMark.reset();
        m_nCellEditChanges = doc.m_nModifyCount;
    }
    doc.m_aCellEnd.clear();
    if (!g_HostSettings.m_bEnableMultiSel) {
        d.m_ptCellAnchor = d.m_ptCell;
        hooks.TextEdited(2);
        GetCellTopBottom(topLeft, bottomRight);
    }
    if (PosEqual(d.m_ptCellAnchor, d.m_ptCell)) {
        int32_t end = 0;
        const CPointU start = doc.CellToLogical(d.m_ptCell, &end);
        doc.m_aCellEnd.push_back(CCellPos{int32_t(d.m_ptCell.x), start.y, int32_t(start.x), end});
        if (mode == EditReplace) {
            doc.GetMacroRecorder()->FinishInsert(true);
            SelectCellLogicalCore(hooks, start);
            if (d.m_bSel)
                DeleteStringCore(hooks, false, true, false, false, true, -1, false, true);
        } else {
            hooks.SetLogicalCaretPosCurr(CPointU{end, start.y}, CaretRememberScroll);
        }
    } else if (SetSelArrayCsvCore(hooks, topLeft, bottomRight, mode, -1, -1, typed) < 0) {
        // Editing went off with the failure, which was reported: nothing is being edited.
        RedrawCells(hooks);
        return 0;
    }
    hooks.CellEditReadOnly(doc.m_bReadOnly || doc.IsReading() || doc.IsCellEditVetoed());
    RedrawCells(hooks);
    return 1;
}

int CViewCore::EndCsvEdit(IViewCoreHooks& hooks, bool noVerify)
{
    CDocCore& doc = *m_pDoc;
    CViewData& d = *m_pData;
    CPointU topLeft, bottomRight;
    GetCellTopBottom(topLeft, bottomRight);
    hooks.ShowCell();
    doc.GetMacroRecorder()->FinishInsert(true);
    bool failed = false;
    if (d.m_ptCell.y >= 0) {
        CPointU show = d.m_ptCell;
        if (!noVerify) {
            CPointU bad = show;
            if (doc.VerifyCells(topLeft, bottomRight, bad) == 2) {
                show = bad;
                failed = true;
            }
        }
        hooks.SetLogicalCaret(doc.CellToLogical(show, nullptr), false);
    }
    hooks.CaretMoved();
    d.m_nRememberedX = int32_t(d.m_ptViewCaret.x);
    if (failed)
        return -1;
    doc.m_aCellEnd.clear();
    d.m_bCellEdit = 0;
    const bool stepKept = m_cellEditMark && doc.m_nModifyCount != m_nCellEditChanges;
    DropEmptyEditStep();
    hooks.EditDeselect();
    hooks.CellEditEnded();
    hooks.CellSelChanged();
    hooks.CsvLinesEdited(d.m_ptCell.y, d.m_ptCell.y + 1);
    RedrawCells(hooks);
    // The edit's step ends here: its redo gives back this caret and cell selection, not the
    // place of the last character typed (noted when the typed run was recorded above).
    if (stepKept) {
        doc.DropCaretNote();
        NoteCaretAfterEdit();
    }
    return 1;
}

void CViewCore::DropEmptyEditStep()
{
    // An edit that changed nothing leaves no step: its selection record goes again.
    CDocCore& doc = *m_pDoc;
    if (m_cellEditMark && doc.m_nModifyCount == m_nCellEditChanges && doc.m_UndoList.HoldsRecordsAfter(*m_cellEditMark))
        doc.UndoHistory(*m_cellEditMark);
    m_cellEditMark.reset();
}

void CViewCore::RedrawCells(IViewCoreHooks& hooks) const
{
    const CViewData& d = *m_pData;
    InvalidateCellCore(hooks, d.m_ptCellAnchor, d.m_ptCell);
    hooks.InvalidateText();
}

ov::HRESULT CViewCore::SetSelArrayCsvCore(IViewCoreHooks& hooks, CPointU topLeft, CPointU bottomRight,
                                          unsigned char mode, int a, int b, CTypedCells* typed)
{
    CDocCore& doc = *m_pDoc;
    CViewData& d = *m_pData;
    ov::HRESULT status = 0;
    if (TypedCellsFit(topLeft, bottomRight, mode, a, typed)) {
        DeleteSelArray();
        d.m_pSelArray = new std::vector<CSel>(std::move(typed->m_sels));
        typed->m_sels.clear();
        doc.m_aCellEnd = std::move(typed->m_cellEnds);
        typed->m_cellEnds.clear();
        typed->m_bDone = false;
    } else {
        DeleteSelArray();
        const uint64_t n = uint64_t(bottomRight.x - topLeft.x + 1) * uint64_t(bottomRight.y - topLeft.y + 1);
        auto reserve = [&] {
            d.m_pSelArray = new std::vector<CSel>;
            doc.m_aCellEnd.reserve(size_t(n));
            d.m_pSelArray->reserve(size_t(n));
        };
        if (!ov::CallCatchNoMemory(reserve)) {
            AbandonCellEdit();
            hooks.ReportError(NoMemoryStatus);
            return NoMemoryStatus;
        }
        status = doc.SetSelArrayCsv1(*d.m_pSelArray, topLeft, bottomRight, mode, a, b);
        if (status < 0) {
            AbandonCellEdit();
            hooks.ReportError(status);
            return status;
        }
    }
    d.m_bSel = 1;
    d.m_bBox = 1;
    d.m_bKeepColumnTyping = 1;
    if (mode == EditReplace)
        DeleteStringCore(hooks, true, true, true, false, true, -1, false, true);
    hooks.CaretMoved();
    return status;
}

bool CViewCore::TypedCellsFit(CPointU topLeft, CPointU bottomRight, unsigned char mode, int a,
                              const CTypedCells* typed) const
{
    CDocCore& doc = *m_pDoc;
    if (!typed || a != -1 || !typed->m_bDone || typed->m_bKeepSel != (mode != EditBegin) || !NoFilterActive(doc))
        return false;
    if (topLeft.x != bottomRight.x || topLeft.x != typed->m_nColumn || topLeft.y != typed->m_yFirst)
        return false;
    return typed->m_yEnd == bottomRight.y + 1 || (typed->m_yEnd == bottomRight.y && doc.IsLineEmpty(bottomRight.y));
}

void CViewCore::AbandonCellEdit()
{
    CViewData& d = *m_pData;
    m_pDoc->m_aCellEnd.clear();
    DeleteSelArray();
    d.m_bCellEdit = 0;
}

bool CViewCore::EndCsvEditKeepSelCore(IViewCoreHooks& hooks)
{
    CViewData& d = *m_pData;
    if (!d.m_bCellEdit)
        return true;
    std::vector<CSel> copy;
    bool restoreSingle = false;
    if (d.m_bSel) {
        if (d.m_pSelArray)
            copy = *d.m_pSelArray;
        else
            restoreSingle = true;
    }
    const CPointU selStart = d.m_ptSelStart, selEnd = d.m_ptSelEnd, caret = d.m_ptLogicalCaret;
    const int r = DoCsvEditCore(hooks, EditEnd, false, nullptr);
    if (r == -1)
        return false;
    if (!copy.empty()) {
        hooks.ResetCurrentCell();
        hooks.EditDeselect();
        d.m_pSelArray = new std::vector<CSel>(std::move(copy));
        d.m_bBox = 0;
        hooks.SetSel(true);
        hooks.SetLogicalCaretPosCurr(caret, CaretKeepColumn);
        hooks.TextEdited(2);
    } else if (restoreSingle) {
        hooks.ResetCurrentCell();
        hooks.EditDeselect();
        hooks.SetSel(true);
        d.m_ptSelStart = selStart;
        d.m_ptSelEnd = selEnd;
        hooks.SetLogicalCaretPosCurr(selEnd, CaretKeepColumn);
        hooks.TextEdited(1);
    } else {
        hooks.SetLogicalCaretPosCurr(caret, CaretKeepColumn);
    }
    return true;
}

void CViewCore::UndoCsvEditCore(IViewCoreHooks& hooks)
{
    CDocCore& doc = *m_pDoc;
    CViewData& d = *m_pData;
    if (doc.m_nCsvMode == 0 || !d.m_bCellEdit)
        return;
    // Typing still held as a run goes into the history first, so that it is undone too.
    doc.GetMacroRecorder()->FinishInsert(true);
    const bool blocked = (doc.m_bReadOnly & 1) || doc.IsReading() || doc.IsCellEditVetoed();
    while (!blocked && !doc.m_UndoList.Empty() && !TopIsEditMarker(doc.m_UndoList)) {
        const bool last = TopGroupHoldsMarker(doc.m_UndoList);
        const size_t before = doc.m_UndoList.Size();
        hooks.Undo();
        // An undo that took nothing off the list was refused: going on would loop.
        if (last || doc.m_UndoList.Size() >= before || !d.m_bCellEdit)
            break;
    }
    doc.m_RedoList.Clear();
    doc.GetObserver()->OnUndoStateChanged();
    doc.UpdateAllViews(14, nullptr);
    hooks.SetLogicalCaretPosCurr(d.m_ptLogicalCaret, CaretRedraw);
}

int CViewCore::TypeCellModeCore(IViewCoreHooks& hooks, uint32_t ch)
{
    CDocCore& doc = *m_pDoc;
    CViewData& d = *m_pData;
    if (ch == Enter) {
        if (!d.m_bCellEdit) {
            hooks.DoCsvEdit(EditBegin);
            return 2;
        }
        return hooks.DoCsvEdit(EditEnd) == 0 ? 0 : 1;
    }
    const CSV* mode = GetSVFromMode(doc.m_nCsvMode);
    if (!MultipleCellsSelected() || !NoFilterActive(doc) || !mode || mode->m_chQ == 0 || d.m_bCellEdit ||
        d.m_pSelArray)
        return 0;
    const std::u16string text = CodePointText(ch);
    if (text.find(mode->m_chQ) != std::u16string::npos || HoldsSeparator(*mode, text))
        return 0;
    const CHistoryMark mark = SaveHistorySel(0);
    const CHistoryMark recorded = doc.m_UndoList.Mark();
    const uint64_t changes = doc.m_nModifyCount;
    CPointU topLeft, bottomRight;
    GetCellTopBottom(topLeft, bottomRight);
    const unsigned char editMode = g_HostSettings.m_bMultiselKeepSel ? EditKeepSel : EditBegin;
    const int64_t lines = bottomRight.y - topLeft.y + 1;
    std::unique_ptr<CTypedCells> typed;
    if (topLeft.x == bottomRight.x && lines > 1 && g_HostSettings.m_bEnableMultiSel) {
        auto prepare = [&] {
            typed = std::make_unique<CTypedCells>();
            typed->m_bKeepSel = g_HostSettings.m_bMultiselKeepSel;
            typed->m_sels.resize(size_t(lines));
            typed->m_cellEnds.resize(size_t(lines));
        };
        if (!ov::CallCatchNoMemory(prepare))
            typed.reset();  // the cells are found again after the write
    }
    const ov::HRESULT status =
        doc.SetColumn(int32_t(topLeft.x), topLeft.y, lines, text.data(), text.data() + text.size(), nullptr, 0x81,
                      nullptr, true, int32_t(bottomRight.x), typed.get());
    if (status < 0) {
        hooks.ReportError(status);
        if (doc.m_nModifyCount == changes)
            DropSelRecordIfUnchanged(mark, recorded);
        return 1;
    }
    if (typed && typed->m_bDone)
        DoCsvEditCore(hooks, editMode, false, typed.get());
    else
        hooks.DoCsvEdit(editMode);
    return 1;
}

bool CViewCore::WriteCellEditTextCore(IViewCoreHooks& hooks, const std::u16string& text, bool alwaysQuote,
                                      bool write, bool& quoted)
{
    CDocCore& doc = *m_pDoc;
    CViewData& d = *m_pData;
    quoted = false;
    const CSV* mode = GetSVFromMode(doc.m_nCsvMode);
    if (!mode)
        return false;
    doc.GetMacroRecorder()->FinishInsert(true);
    // The stored form by the rule every cell writer follows (cell_quote.h): escape modes
    // escape (a text without anything to escape stays as it is), quoting modes quote a
    // text holding the quote, the separator, the start of a separator at its end or (where
    // cells hold them) a line break, plain modes put a text that is itself enclosed, or
    // ends in the start of a separator, inside one pair (their reading takes one pair off
    // and undoubles nothing). A mode without a quote character stores the text as it is;
    // the check below tells the user what it breaks.
    const int64_t length = int64_t(text.size());
    std::u16string cell = text;
    if (mode->m_bEscape || (mode->m_chQ != 0 && CellNeedsQuoting(*mode, text.data(), length, alwaysQuote ? 2u : 0u))) {
        cell.clear();
        AppendQuotedCell(*mode, text.data(), length, cell);
        quoted = true;
    }
    if (doc.CheckCellText(cell.data(), int32_t(std::min<size_t>(cell.size(), INT32_MAX))) == 2)
        return false;
    CPointU topLeft, bottomRight;
    GetCellTopBottom(topLeft, bottomRight);
    // An escape mode cannot hold a text ending in a backslash before a separator: its
    // escaped end would take the separator in and the cells would read otherwise.
    if (mode->m_bEscape && !EscapedCellHeld(text.data(), int64_t(text.size()), true) &&
        SeparatorFollowsCells(doc, topLeft, bottomRight)) {
        if (write)
            hooks.ReportError(CellNotHeldStatus);
        return false;
    }
    if (!write)
        return true;
    int64_t top = 0, bottom = 0;
    if (doc.GetRestrictRange(top, bottom, 0)) {
        topLeft.y = std::max(topLeft.y, top);
        bottomRight.y = std::min(bottomRight.y, bottom - 1);
    }
    if (!d.m_pSelArray) {
        doc.m_aCellEnd.clear();
        if (SetSelArrayCsvCore(hooks, topLeft, bottomRight, EditBegin, -1, -1, nullptr) < 0)
            return false;
    }
    SelArrayInsertCore(hooks, cell.c_str(), true, int64_t(cell.size()));
    return true;
}
