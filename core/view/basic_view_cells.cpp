// The pane object's cell commands: selecting, clicking and dragging cells, the Tab key of
// separated values, escape, the active cell's text, cell selection mode and whole-column
// selections. Cell editing and cell drops are in basic_view_cell_edit.cpp.
#include "core/csv/cell_text.h"
#include "core/csv/scan.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/view/basic_view.h"

#include <algorithm>

namespace ov {

namespace {

constexpr int32_t StatusNothing = 1;
constexpr int32_t StatusNotApplicable = int32_t(0x80004005u);
constexpr int32_t StatusInvalidArg = int32_t(0x80070057u);
/// Caret flags of a dragged cell: remember the caret's view column, a cell jump.
constexpr unsigned CaretDragCell = 0x41;
/// The view flag of a caret record over cells: whole columns were selected.
constexpr uint32_t WholeColumnsRecorded = 0x40000000u;

/// A quoted cell from its opening quote at text[start], unquoted into out in one pass.
/// False (out unspecified) when the quote does not close just before the separator or the
/// line end; the general reader takes such cells.
bool UnquoteCellAt(const CSV& mode, const char16_t* text, int32_t len, int32_t start, std::u16string& out)
{
    const char16_t quote = mode.m_chQ;
    const char16_t* p = text + start + 1;
    const char16_t* end = text + len;
    out.clear();
    out.reserve(size_t(end - p));
    for (;;) {
        const char16_t* q = p < end ? wmemchr_fast(p, quote, static_cast<unsigned long>(end - p)) : nullptr;
        if (!q)
            return false;  // no closing quote on the line
        out.append(p, q);
        if (q + 1 < end && q[1] == quote) {
            out += quote;
            p = q + 2;
            continue;
        }
        const char16_t* after = q + 1;
        const int32_t sepLen = mode.m_nDelimiterLen;
        const char16_t* sep = mode.m_szDelimiter;
        return after == end || (sepLen > 0 && end - after >= sepLen && std::equal(sep, sep + sepLen, after));
    }
}

/// Cell `column` of line `line` (text[0, len)) as the cell reader gives it: unquoted or
/// unescaped when the mode's conversion applies (true), else the raw text (false; empty
/// when the line lacks the cell). [ends, endsEnd) is the document's cell-end array.
bool ReadCellText(const CSV& mode, const char16_t* text, int32_t len, const CCellPos* ends, const CCellPos* endsEnd,
                  int32_t column, int64_t line, std::u16string& out)
{
    out.clear();
    if (column < 0)
        return false;
    const CCellPos *editFirst = nullptr, *editLast = nullptr;
    CsvCellEndsOfLine(ends, endsEnd, line, editFirst, editLast);
    // A quoted cell whose cell ends are not recorded: found from the cells before it and
    // unquoted while it is scanned, so that a long cell is read once.
    if (CsvKindOf(mode) == ECsvKind::Quote && editFirst == editLast) {
        int32_t start = 0;
        if (column > 0) {
            int32_t before = 0;
            if (CsvColumnRangeOf(&mode, text, len, 0, column - 1, &before, true, nullptr, editFirst, editLast) < 0)
                return false;
            start = before;
        }
        if (start < len && text[start] == mode.m_chQ && UnquoteCellAt(mode, text, len, start, out))
            return true;
    }
    int32_t n = 0;
    const int32_t start = CsvColumnRangeOf(&mode, text, len, column, column, &n, false, nullptr, editFirst, editLast);
    if (start < 0) {
        out.clear();
        return false;
    }
    out.resize(size_t(n) + 1);
    const int32_t converted = CsvConvertCell(mode, text + start, n, out.data(), n + 1);
    if (converted >= 0) {
        out.resize(size_t(converted));
        return true;
    }
    out.assign(text + start, size_t(n));
    return false;
}

/// pos moved into the document. The document's limit keeps a negative line (its mark of
/// an unset position), which as a cell line would end the cell selection: a position
/// before the start is the start.
CPointU LimitCellPos(CDocCore& doc, CPointU pos)
{
    return doc.LimitLogical(CPointU{std::max<int64_t>(pos.x, 0), std::max<int64_t>(pos.y, 0)}, false);
}

}  // namespace

void CBasicView::SelectCell()
{
    CUpdateFrame frame;
    BeginCommand(false);
    SelectCellLogicalCore(*this, CPointU{-1, -1});
}

void CBasicView::GoToNextCell(bool backwards)
{
    CUpdateFrame frame;
    BeginCommand(false);
    NextCellCore(*this, !backwards);
}

bool CBasicView::Escape()
{
    CViewData& d = m_ViewData;
    BeginCommand(false);
    if (d.m_pSelArray && !d.m_pSelArray->empty()) {
        std::vector<CSel>& sels = *d.m_pSelArray;
        bool collapsed = false;
        for (CSel& s : sels) {
            if (s.m_nStartLine == s.m_nEndLine && s.m_nStartPos == s.m_nEndPos)
                continue;
            s.m_nStartLine = s.m_nEndLine = s.m_nCaretLine;
            s.m_nStartPos = s.m_nEndPos = s.m_nCaretPos;
            collapsed = true;
        }
        // The dragged selection's caret, when the index is one of the array's.
        const bool dragged = d.m_iCurSel >= 0 && size_t(d.m_iCurSel) < sels.size();
        d.m_nRememberedX = sels[dragged ? size_t(d.m_iCurSel) : 0].m_nCaretPos;
        d.m_iCurSel = -1;
        if (collapsed && g_HostSettings.m_bEnableMultiSel) {
            d.m_ptSelStart = d.m_ptSelEnd = d.m_ptLogicalCaret;
            m_pWindow->InvalidateText();
            m_pWindow->OnTextEdited();
            return true;
        }
    }
    if (InCellMode() && d.m_bCellEdit) {
        UndoCsvEditCore(*this);
        m_pWindow->OnTextEdited();
        return true;
    }
    const bool hadSel = d.m_bSel != 0;
    EditDeselect();
    return hadSel;
}

std::u16string CBasicView::GetCellText(bool* pQuoted) const
{
    if (pQuoted)
        *pQuoted = false;
    CBasicDoc& doc = *m_pDoc;
    const CViewData& d = m_ViewData;
    const CSV* mode = GetSVFromMode(doc.m_nCsvMode);
    if (!mode || !InCellMode() || d.m_ptCell.y < 0)
        return {};
    // An empty document: no line, or one without text.
    if (doc.GetLineCount() == 0 || (doc.GetLineCount() == 1 && doc.GetLineLength(0, false) == 0))
        return {};
    const CStrLine* rec = d.m_ptCell.y < doc.GetLogicalLines() ? doc.GetStrLine(d.m_ptCell.y) : nullptr;
    if (!rec)
        return {};
    // The cells under edit end where the document recorded them.
    const CCellPos* ends = doc.m_aCellEnd.empty() ? nullptr : doc.m_aCellEnd.data();
    const CCellPos* endsEnd = ends ? ends + doc.m_aCellEnd.size() : nullptr;
    std::u16string text;
    const bool converted = ReadCellText(*mode, rec->GetText(), rec->GetLength(), ends, endsEnd,
                                        int32_t(d.m_ptCell.x), d.m_ptCell.y, text);
    if (pQuoted)
        *pQuoted = converted;
    return text;
}

bool CBasicView::SetCellMode(bool on)
{
    CBasicDoc& doc = *m_pDoc;
    doc.GetMacroRecorder()->FinishInsert(true);
    // Hidden quotes belong to cell selection mode.
    if (!on)
        doc.ClearHideQuotes();
    doc.SetCsvCellMode(on);
    m_pWindow->OnTextEdited();
    m_pWindow->OnCaretMoved(false);
    return (doc.m_bCsvCellMode != 0) == on;
}

CDocCore::CCaretBefore CBasicView::LeaveForConversion(bool intoFixedWidth)
{
    // Read before cell mode goes: a cell selection is no text caret.
    CDocCore::CCaretBefore before = CaretBeforeNow();
    if (intoFixedWidth && InCellMode()) {
        SetCellMode(false);
        before.m_bCellModeLeft = true;
    }
    return before;
}

void CBasicView::BackFromFailedConversion(const CDocCore::CCaretBefore& before)
{
    if (!before.m_bCellModeLeft || m_pDoc->m_nCsvMode == 0 || m_pDoc->m_bCsvCellMode)
        return;
    SetCellMode(true);
    // The cells selected before, as the undo of a step gives them back (the anchor and the
    // active cell; whole columns stay whole columns).
    const CPointU anchor = before.m_ptSelStart, cell = before.m_ptSelEnd;
    const int64_t lines = m_pDoc->GetLogicalLines();
    if (anchor.y < 0 || cell.y < 0 || anchor.y >= lines || cell.y >= lines)
        return;
    JumpLogical(CPointU{0, anchor.y}, false, true, int32_t(anchor.x));
    JumpLogical(CPointU{0, cell.y}, true, false, int32_t(cell.x));
    if (before.m_nViewFlags & WholeColumnsRecorded) {
        m_ViewData.m_nSelColFirst = int32_t(anchor.x);
        m_ViewData.m_nSelColLast = int32_t(cell.x);
    }
}

void CBasicView::ClickCell(CPointU pos, bool extend)
{
    if (!InCellMode()) {
        ClickAt(pos, false, extend);
        return;
    }
    // The caret the last edit left goes with its redo (the click itself is no edit).
    NoteCaretAfterEdit();
    CBasicDoc& doc = *m_pDoc;
    CViewData& d = m_ViewData;
    const CPointU p = LimitCellPos(doc, pos);
    const CPointU cell{doc.LogicalToCell(p, false, false), p.y};
    if (d.m_bCellEdit) {
        CPointU topLeft, bottomRight;
        GetCellTopBottom(topLeft, bottomRight);
        const bool inside = cell.x >= topLeft.x && cell.x <= bottomRight.x && cell.y >= topLeft.y &&
                            cell.y <= bottomRight.y;
        if (inside) {
            // The click places the caret inside the edited text.
            if (!d.m_pSelArray)
                ClickAt(p, false, extend);
            return;
        }
        if (DoCsvEditCore(*this, 0, false, nullptr) == -1) {
            m_pWindow->OnTextEdited();
            return;
        }
    }
    doc.GetMacroRecorder()->FinishInsert(true);
    d.m_bLine = 0;
    const bool keepAnchor = extend && d.m_ptCellAnchor.y >= 0;
    JumpLogical(CPointU{0, cell.y}, false, !keepAnchor, int32_t(cell.x));
    m_pWindow->OnTextEdited();
    m_pWindow->OnCaretMoved(true);
}

void CBasicView::DragCellTo(CPointU pos)
{
    CBasicDoc& doc = *m_pDoc;
    CViewData& d = m_ViewData;
    if (!InCellMode() || d.m_bCellEdit || d.m_nSelColFirst != -1 || d.m_ptCellAnchor.y < 0)
        return;
    NoteCaretAfterEdit();
    CPointU p = LimitCellPos(doc, pos);
    if (d.m_bLine) {
        d.m_nLineSelView2 = doc.LogicalToView(CPointU{0, p.y}, false, false).y;
        p.x = 0;
    }
    d.m_ptCell = CPointU{doc.LogicalToCell(p, false, false), p.y};
    if (d.m_ptSearchStart.y != -1)
        SearchDeselect();
    const CPointU start = doc.CellToLogical(d.m_ptCell, nullptr);
    if (start.y < doc.GetLogicalLines()) {
        SetLogicalCaretDataFlags(start, CaretDragCell);
        m_pWindow->OnCaretMoved(false);
    }
    m_pWindow->InvalidateText();
    m_pWindow->OnTextEdited();
}

bool CBasicView::GetCellSelection(CPointU& topLeft, CPointU& bottomRight) const
{
    if (!InCellMode() || m_ViewData.m_ptCell.y < 0)
        return false;
    GetCellTopBottom(topLeft, bottomRight);
    return true;
}

int32_t CBasicView::SelectColumn(bool skipHeadings)
{
    CBasicDoc& doc = *m_pDoc;
    if (doc.m_nCsvMode == 0)
        return StatusNotApplicable;
    if (InCellMode() && m_ViewData.m_bCellEdit && DoCsvEditCore(*this, 0, false, nullptr) == -1)
        return StatusNothing;
    int32_t last = 0;
    const int32_t first = GetCurrentColumnLogical(CPointU{-1, -1}, &last, false);
    const int32_t count = doc.GetSepPosCount();
    if (first >= count)
        return StatusNothing;
    if (first < 0 || last < 0 || last >= count)
        return StatusInvalidArg;
    doc.GetMacroRecorder()->FinishInsert(true);
    m_ViewData.m_nSelColFirst = m_ViewData.m_nSelColLast = -1;
    SelectColumnsCore(*this, first, last, skipHeadings);
    m_pWindow->OnTextEdited();
    m_pWindow->OnCaretMoved(false);
    return 0;
}

int32_t CBasicView::SelectColumns(int32_t first, int32_t last, bool skipHeadings)
{
    CBasicDoc& doc = *m_pDoc;
    if (doc.m_nCsvMode == 0)
        return StatusNotApplicable;
    const int32_t count = doc.GetSepPosCount();
    if (first < 0 || last < 0 || first >= count || last >= count)
        return StatusInvalidArg;
    doc.GetMacroRecorder()->FinishInsert(true);
    m_ViewData.m_nSelColFirst = m_ViewData.m_nSelColLast = -1;
    SelectColumnsCore(*this, first, last, skipHeadings);
    m_pWindow->OnTextEdited();
    m_pWindow->OnCaretMoved(false);
    return 0;
}

bool CBasicView::GetSelectedColumns(int32_t& first, int32_t& last, bool* pWhole) const
{
    first = last = -1;
    if (pWhole)
        *pWhole = false;
    if (m_pDoc->m_nCsvMode == 0)
        return false;
    const bool whole = GetSelectedColumnRangeCore(first, last);
    if (pWhole)
        *pWhole = whole;
    return first >= 0;
}

int32_t CBasicView::AfterColumns(int32_t status)
{
    m_pWindow->OnTextEdited();
    m_pWindow->OnCaretMoved(true);
    return status;
}

}  // namespace ov
