// The pane object's convert and Markdown commands: the selection converted by the view
// core (its failures put the text back, the selection record taken back here) or the whole
// document by the document; Markdown and HTML formatting at the caret, and the style the
// style box shows.

#include "core/document/history/history_checkpoint.h"
#include "core/view/basic_view.h"

#include <algorithm>
#include <string>
#include <vector>

namespace ov {

namespace {

constexpr int32_t BadArgument = int32_t(0x80070057u);
constexpr int32_t Refused = int32_t(0x80004005u);
/// A Cancel at the too-large-to-undo question, as the document answers it and as it is told.
constexpr int32_t StatusStopped = int32_t(0x80004004u);
constexpr int32_t StatusCancelledUnchanged = int32_t(0xA0000010u);
constexpr uint32_t IdMask = 0xF000Fu;
/// The date-format conversion, which needs a format text and one of its option bits.
constexpr uint32_t DateFormatId = 0x1000Du;
constexpr uint32_t DateFormatOptions = 0x4000000u | 0x8000000u;
/// The whole document even when there is a selection.
constexpr uint32_t WholeDocument = 0x100u;
/// The binary hexadecimal view's code page.
constexpr uint32_t HexViewCodePage = 65540;
/// The longest locale name a conversion takes, in UTF-16 units.
constexpr size_t MaxLocaleName = 84;

constexpr uint16_t MarkdownHyperlink = 23271;
constexpr uint16_t MarkdownTable = 23273;
constexpr uint16_t MarkdownImage = 23277;

bool IsEmptyText(const char16_t* text) { return !text || !*text; }

}  // namespace

int32_t CBasicView::Convert(uint32_t id, const CFullHalfCore* table, const char16_t* text, uint32_t options,
                            const char16_t* locale, long* count)
{
    if (count)
        *count = 0;
    if ((id & IdMask) == DateFormatId && (IsEmptyText(text) || !(options & DateFormatOptions)))
        return BadArgument;
    if (locale && std::char_traits<char16_t>::length(locale) > MaxLocaleName)
        return BadArgument;
    BeginCommand(false);
    // Neither a read-only document nor the hexadecimal view's text is converted, whether
    // the selection or the whole document would be.
    if (!IsDocEditable() || m_pDoc->m_nCodePage == HexViewCodePage)
        return Refused;

    const bool selection = !(id & WholeDocument) && HasSelection();
    int32_t status = 0;
    if (selection || m_pDoc->AnyRestrict()) {
        // The selection, or with any restriction of the document the lines it leaves to
        // edit alone, by the view core, which puts the text back itself on every failure.
        // The restrictions: a narrowed range (the text outside it is not the user's to
        // convert now), the fast view, reading, locked access, and heading lines kept from
        // editing. What stays to take back is the selection record saved here (and the
        // redo list it cleared).
        if (!selection)
            EditDeselect();
        CHistoryCheckpoint checkpoint(*m_pDoc);
        // The view core's questions come before any text changes: they take this record out too.
        const CAskOverTheHistoryBefore askOver(*m_pDoc, checkpoint);
        const CHistoryMark before = SaveHistorySel(0);
        m_ViewData.m_bLine = 0;
        int32_t threads = 1;
        int64_t changed = 0;
        status = Convert1Core(Hooks(), selection ? id : id | WholeDocument, table, &threads, &changed, text, options,
                              locale);
        if (status == 0) {
            m_pDoc->SetModifiedFlag(true);
            checkpoint.Commit();
        } else if (status == StatusConvertStoppedKept) {
            // The lines converted before the failure stay, with no way back: nothing to
            // take back but the selection record (a question took it out already, and an
            // edit made while it was up keeps its records).
            if (checkpoint.Open())
                m_pDoc->UndoHistory(before);
            checkpoint.Commit();
        } else {
            if (checkpoint.Open())
                m_pDoc->UndoHistory(before);
            checkpoint.Restore();
        }
        if (count)
            *count = long(changed);
    } else {
        // The whole document. The caret and a selection it replaces are saved first, in
        // the same undo step, so that undo gives them back with the text.
        CEditState& state = m_pDoc->GetEditState();
        const bool saveSelection = state.m_nCombineUndo == 0;
        CHistoryCheckpoint checkpoint(*m_pDoc);
        // The document's question comes before any text changes: it takes this record out too.
        const CAskOverTheHistoryBefore askOver(*m_pDoc, checkpoint);
        CHistoryMark before;
        if (saveSelection) {
            state.m_bNewUndoGroup = true;
            state.m_nCombineUndo = 2;
            before = SaveHistorySel(0);
        }
        EditDeselect();
        int64_t changed = 0;
        status = m_pDoc->Convert(id, table, text, options, locale, &changed);
        if (saveSelection) {
            state.m_nCombineUndo = 0;
            state.m_bNewUndoGroup = true;
            // A question took the selection record out already (and an edit made while it
            // was up keeps its records).
            if (status == 0 || status == StatusConvertStoppedKept) {
                if (status != 0 && checkpoint.Open())
                    m_pDoc->UndoHistory(before);
                checkpoint.Commit();
            } else {
                // Nothing changed: the selection record goes with the rest.
                if (checkpoint.Open())
                    m_pDoc->UndoHistory(before);
                checkpoint.Restore();
            }
        }
        if (count)
            *count = long(changed);
        // A Cancel at the too-large question changed nothing, and is told as the view
        // core's conversion tells it.
        if (status == StatusStopped)
            status = StatusCancelledUnchanged;
        // The document tells nobody; the view core's conversion above tells its own. An
        // empty document has nothing to convert, which is no failure to tell.
        if (status < 0 && status != Refused)
            m_pWindow->ReportError(status);
        SetLogicalCaretData(m_pDoc->LimitLogical(m_ViewData.m_ptLogicalCaret, false), false);
    }
    m_pWindow->OnTextEdited();
    m_pWindow->OnCaretMoved(false);
    return status;
}

namespace {

/// The place of a point of the text in its cell.
CBasicView::CCellPlace PlaceOf(CDocCore& doc, CPointU p)
{
    CBasicView::CCellPlace place;
    place.line = p.y;
    const int64_t lines = doc.GetLogicalLines();
    if (p.y < 0 || p.y >= lines)
        return place;
    const int64_t length = doc.GetLineLength(p.y, true);
    if (p.x > length) {
        place.past = p.x - length;
        return place;
    }
    place.column = std::max(doc.LogicalToCell(p, false, false), 0);
    int32_t end = 0;
    const CPointU start = doc.CellToLogical(CPointU{place.column, p.y}, &end);
    place.offset = p.x >= end && end >= start.x ? -1 : int32_t(std::max<int64_t>(p.x - start.x, 0));
    return place;
}

/// The point of a place in its cell over the document as it is now: inside the cell, or at
/// its end, or as far past the line's end as before; a line past the document's end is its
/// last line.
CPointU PointOf(CDocCore& doc, const CBasicView::CCellPlace& place)
{
    const int64_t lines = doc.GetLogicalLines();
    if (lines <= 0)
        return CPointU{0, 0};
    const int64_t y = std::clamp<int64_t>(place.line, 0, lines - 1);
    if (place.past > 0)
        return CPointU{doc.GetLineLength(y, true) + place.past, y};
    int32_t end = 0;
    const CPointU start = doc.CellToLogical(CPointU{place.column, y}, &end);
    const int64_t length = doc.GetLineLength(y, true);
    end = int32_t(std::clamp<int64_t>(end, start.x, length));
    const int64_t x = place.offset < 0 ? end : std::min<int64_t>(start.x + place.offset, end);
    return CPointU{x, y};
}

/// A cell inside the document as it is now (its line at most the last one).
CPointU CellInside(CDocCore& doc, CPointU cell)
{
    const int64_t lines = doc.GetLogicalLines();
    cell.y = std::clamp<int64_t>(cell.y, 0, std::max<int64_t>(lines - 1, 0));
    cell.x = std::max<int64_t>(cell.x, 0);
    return cell;
}

constexpr uint32_t RecordBox = 0x00100000u, RecordColumns = 0x40000000u, RecordLine = 0x10000000u,
                   RecordCells = 0x80000000u;

}  // namespace

CBasicView::CSelectionInCells CBasicView::SelectionInCells() const
{
    CSelectionInCells out;
    CDocCore& doc = *m_pDoc;
    const CViewData& d = m_ViewData;
    if (doc.m_nCsvMode == 0 || doc.GetLogicalLines() <= 0)
        return out;
    out.valid = true;
    out.cellMode = InCellMode();
    out.cellAnchor = d.m_ptCellAnchor;
    out.cell = d.m_ptCell;
    out.colFirst = d.m_nSelColFirst;
    out.colLast = d.m_nSelColLast;
    out.sel = d.m_bSel != 0;
    out.box = d.m_bBox != 0;
    out.line = d.m_bLine != 0;
    out.caret = PlaceOf(doc, d.m_ptLogicalCaret);
    out.start = PlaceOf(doc, d.m_ptSelStart);
    out.end = PlaceOf(doc, d.m_ptSelEnd);
    if (d.m_pSelArray) {
        out.multi = true;
        out.sels.reserve(d.m_pSelArray->size());
        for (const CSel& s : *d.m_pSelArray)
            out.sels.push_back({PlaceOf(doc, SelStart(s)), PlaceOf(doc, SelEnd(s)), PlaceOf(doc, SelCaret(s))});
    }
    return out;
}

bool CBasicView::RecordOfSelectionInCells(CDocCore& doc, const CSelectionInCells& in, CDocCore::CCaretBefore& out)
{
    if (!in.valid || doc.m_nCsvMode == 0 || doc.GetLogicalLines() <= 0)
        return false;
    out = CDocCore::CCaretBefore{};
    const bool wholeColumns = in.colFirst >= 0 && in.colLast >= 0;
    if (in.cellMode && doc.m_bCsvCellMode) {
        // As the pane records cells: the anchor and the current cell, the caret where it was
        // in its cell (in the current one, or in the anchor cell of columns selected by
        // their heading).
        const CPointU anchor = CellInside(doc, in.cellAnchor), cell = CellInside(doc, in.cell);
        out.m_ptCaret = PointOf(doc, in.caret);
        out.m_ptSelStart = anchor;
        out.m_ptSelEnd = cell;
        out.m_nViewFlags = RecordCells | (wholeColumns ? RecordColumns : 0);
        return true;
    }
    out.m_ptCaret = PointOf(doc, in.caret);
    out.m_ptSelStart = out.m_ptSelEnd = out.m_ptCaret;
    if (in.sel && !in.multi) {
        out.m_ptSelStart = PointOf(doc, in.start);
        out.m_ptSelEnd = PointOf(doc, in.end);
    }
    if (in.box) {
        out.m_nViewFlags |= RecordBox;
        if (in.colFirst >= 0)
            out.m_nViewFlags |= RecordColumns;
    }
    if (in.line)
        out.m_nViewFlags |= RecordLine;
    if (in.multi) {
        out.m_bMulti = true;
        out.m_aSels.reserve(in.sels.size());
        for (const auto& s : in.sels)
            out.m_aSels.push_back(MakeSel(PointOf(doc, s[0]), PointOf(doc, s[1]), PointOf(doc, s[2])));
    }
    return true;
}

bool CBasicView::PutSelectionInCells(const CSelectionInCells& in)
{
    CDocCore& doc = *m_pDoc;
    CViewData& d = m_ViewData;
    if (!in.valid || doc.m_nCsvMode == 0 || doc.GetLogicalLines() <= 0)
        return false;
    std::vector<CSel> sels;
    for (const auto& s : in.sels)
        sels.push_back(MakeSel(PointOf(doc, s[0]), PointOf(doc, s[1]), PointOf(doc, s[2])));
    auto* array = in.multi && !sels.empty() ? new std::vector<CSel>(std::move(sels)) : nullptr;
    delete d.m_pSelArray;
    d.m_pSelArray = array;
    d.m_iCurSel = -1;
    d.m_nSelColFirst = in.colFirst;
    d.m_nSelColLast = in.colLast;
    d.m_bLine = in.line;
    if (in.cellMode && InCellMode()) {
        // The cells as they were: the anchor, the current cell, whole columns still whole
        // columns, the caret where it was in its cell.
        d.m_ptCellAnchor = CellInside(doc, in.cellAnchor);
        d.m_ptCell = CellInside(doc, in.cell);
        d.m_nRememberedCellX = int32_t(d.m_ptCell.x);
        d.m_bSel = array ? 1 : 0;
        d.m_bBox = in.box;
        SetLogicalCaretData(PointOf(doc, in.caret), false);
        d.m_ptSelStart = d.m_ptSelEnd = d.m_ptLogicalCaret;
    } else {
        const CPointU caret = PointOf(doc, in.caret);
        d.m_bBox = in.box;
        d.m_bSel = in.sel || array ? 1 : 0;
        d.m_ptSelStart = in.sel && !array ? PointOf(doc, in.start) : caret;
        d.m_ptSelEnd = in.sel && !array ? PointOf(doc, in.end) : caret;
        SetLogicalCaretData(caret, false);
        if (in.cellMode) {
            // Cell mode went (the text has no cells to select): the caret's cell.
            d.m_ptCellAnchor = d.m_ptCell = CPointU{doc.LogicalToCell(caret, false, false), caret.y};
        }
    }
    m_pWindow->InvalidateText();
    m_pWindow->OnCaretMoved(false);
    return true;
}

int32_t CBasicView::MarkdownCommand(uint16_t command, bool fromStyleBox, const char16_t* text, int32_t rows,
                                    int32_t columns)
{
    if (!IsDocEditable())
        return 1;
    if (!IsMarkdownQueryEnabled() && !IsHtmlQueryEnabled())
        return 1;
    switch (command) {
    case MarkdownHyperlink:
    case MarkdownImage:
        if (IsEmptyText(text))
            return 1;
        break;
    case MarkdownTable:
        if (rows < 0 || columns < 1)
            return 1;
        break;
    default:
        break;
    }
    BeginCommand(false);
    CacheMarkdownStyleCore();
    const int status = MarkdownCommandCore(Hooks(), command, fromStyleBox, text, rows, columns);
    CacheMarkdownStyleCore();
    m_pWindow->OnTextEdited();
    m_pWindow->OnCaretMoved(false);
    // A failed edit is told once and reaches the host as a failure (it beeps).
    if (status < 0) {
        m_pWindow->ReportError(status);
        return status;
    }
    return 0;
}

uint16_t CBasicView::MarkdownComboStyle(bool* enabled) const
{
    bool on = true;
    uint16_t style = 0;
    if (IsMarkdownQueryEnabled())
        style = GetMarkdownStyle();
    else if (IsHtmlQueryEnabled())
        style = m_pDoc->m_wCachedParagraphStyle;
    else
        on = false;
    if (enabled)
        *enabled = on;
    return style;
}

}  // namespace ov
