// The pane object's convert and Markdown commands: the selection converted by the view
// core (its failures put the text back, the selection record taken back here) or the whole
// document by the document; Markdown and HTML formatting at the caret, and the style the
// style box shows.

#include "core/csv/scan.h"
#include "core/document/cells/column_walk.h"
#include "core/document/history/history_checkpoint.h"
#include "core/runtime/platform/no_memory.h"
#include "core/view/basic_view.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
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

/// The selection a pane shows, kept while the whole-document bit drops it: a conversion
/// refused, cancelled or failed with nothing changed gives it back as it was.
class CShownSelection {
public:
    /// Copies the multi-selection (0 or 0x8007000E when memory ran out, nothing changed).
    int32_t Take(const CViewData& d)
    {
        m_data = d;
        m_data.m_pSelArray = m_data.m_pSearchSelArray = nullptr;
        if (!d.m_pSelArray)
            return 0;
        return ov::RunNoMemoryScope([&] { m_sels = std::make_unique<std::vector<CSel>>(*d.m_pSelArray); });
    }
    /// Puts the selection back into d (whose multi-selection the deselect dropped).
    void PutBack(CViewData& d)
    {
        delete d.m_pSelArray;
        d.m_pSelArray = m_sels.release();
        d.m_nSelColFirst = m_data.m_nSelColFirst;
        d.m_nSelColLast = m_data.m_nSelColLast;
        d.m_nColSelEnded = m_data.m_nColSelEnded;
        d.m_iCurSel = m_data.m_iCurSel;
        d.m_nSelMode = m_data.m_nSelMode;
        d.m_bSel = m_data.m_bSel;
        d.m_bBox = m_data.m_bBox;
        d.m_bLine = m_data.m_bLine;
        d.m_bWordSel = m_data.m_bWordSel;
        d.m_bKeepColumnTyping = m_data.m_bKeepColumnTyping;
        d.m_ptSelStart = m_data.m_ptSelStart;
        d.m_ptSelEnd = m_data.m_ptSelEnd;
    }
    CPointU Caret() const { return m_data.m_ptLogicalCaret; }
    bool CaretRowEnd() const { return m_data.m_bCaretRowEnd != 0; }

private:
    CViewData m_data;
    std::unique_ptr<std::vector<CSel>> m_sels;
};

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
    if (!TakeRoomForStep())
        return ov::E_OUTOFMEMORY;

    const bool selection = !(id & WholeDocument) && HasSelection();
    // The whole-document bit drops a selection before the text changes: kept to give back.
    CShownSelection shown;
    if (!selection)
        if (const int32_t taken = shown.Take(m_ViewData); taken != 0)
            return taken;
    int32_t status = 0;
    if (selection || m_pDoc->AnyRestrict()) {
        // The selection, or with any restriction of the document the lines it leaves to
        // edit alone, by the view core, which puts the text back itself on every failure.
        // The restrictions: a narrowed range (the text outside it is not the user's to
        // convert now), the fast view, reading, locked access, and heading lines kept from
        // editing. What stays to take back is the selection record saved here (and the
        // redo list it cleared).
        CHistoryCheckpoint checkpoint(*m_pDoc);
        // The view core's questions come before any text changes: they take this record out too.
        const CAskOverTheHistoryBefore askOver(*m_pDoc, checkpoint);
        // The selection the whole-document bit replaces is saved before it goes, so that
        // Undo gives it back with the text.
        const CHistoryMark before = SaveHistorySel(0);
        if (!selection)
            EditDeselect();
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
    const bool textChanged = status == 0 || status == StatusConvertStoppedKept;
    if (!selection && textChanged) {
        // The whole text converted (or its lines before a failure kept) keeps the caret's
        // column; where the text before it changed length that column may fall between the
        // halves of a surrogate pair, which typing would split. The caret goes to the pair's
        // start: with marks joined (the text before it shorter) that is where it stood in the
        // text, and with marks split it stays before the pair it had not passed yet.
        StepOutOfSurrogatePairs();
    } else if (!selection && status < 0) {
        // Nothing changed: the selection the whole-document bit dropped comes back.
        shown.PutBack(m_ViewData);
        SetLogicalCaretData(shown.Caret(), shown.CaretRowEnd());
        m_pWindow->InvalidateText();
    }
    WindowCall([&] { m_pWindow->OnTextEdited(); });
    WindowCall([&] { m_pWindow->OnCaretMoved(false); });
    TellWindowMemory();
    return status;
}

namespace {

/// The cells of one line at a time, each line scanned once (the points are asked for line
/// by line): the bounds ColumnToLogical and LogicalToColumn find, with the cells under edit.
class CLineCells {
public:
    explicit CLineCells(CDocCore& doc) : m_doc(doc), m_mode(GetSVFromMode(doc.m_nCsvMode)) {}
    /// The cells of line y (one empty cell for an empty or missing line) and its length.
    const std::vector<CBeginEnd>& Of(int64_t y, int32_t& length)
    {
        if (y != m_line) {
            m_line = y;
            m_cells.clear();
            m_length = 0;
            CStrLine* rec = m_mode && y >= 0 && y < m_doc.GetLogicalLines() ? m_doc.GetStrLine(y) : nullptr;
            const char16_t* text = rec ? rec->GetText() : nullptr;
            m_length = text ? rec->GetLength() : 0;
            if (m_length > 0) {
                const CCellPos *first, *last;
                CellEndRun(&m_doc, y, first, last);
                CsvColumnRangeOf(m_mode, text, m_length, 0, 0, nullptr, false, &m_cells, first, last);
            }
            if (m_cells.empty())
                m_cells.push_back(CBeginEnd{0, 0});
            m_enclosed.assign(m_cells.size(), false);
            for (size_t i = 0; text && i < m_cells.size(); ++i) {
                const int64_t b = m_cells[i].m_nBegin, e = std::min<int64_t>(m_cells[i].m_nEnd, m_length);
                m_enclosed[i] = e - b >= 2 && text[b] == m_mode->m_chQ && text[e - 1] == m_mode->m_chQ;
            }
        }
        length = m_length;
        return m_cells;
    }
    /// Whether cell i of the line Of read last stands inside a pair of quotes.
    bool Enclosed(size_t i) const { return i < m_enclosed.size() && m_enclosed[i]; }

private:
    CDocCore& m_doc;
    const CSV* m_mode;
    int64_t m_line = -1;
    int32_t m_length = 0;
    std::vector<CBeginEnd> m_cells;
    std::vector<bool> m_enclosed;
};

/// The place of a point of the text in its cell: the column holds the point when the
/// separators before it end at or before it (a point inside a separator of several units
/// belongs to the cell before it).
CBasicView::CCellPlace PlaceOf(CLineCells& lines, int64_t lineCount, CPointU p)
{
    CBasicView::CCellPlace place;
    place.line = p.y;
    if (p.y < 0 || p.y >= lineCount)
        return place;
    int32_t length = 0;
    const std::vector<CBeginEnd>& cells = lines.Of(p.y, length);
    if (p.x > length) {
        place.past = p.x - length;
        return place;
    }
    const int64_t x = std::max<int64_t>(p.x, 0);
    // The first cell starting after x, less one (cell 0 holds every point before cell 1).
    const auto after = std::upper_bound(cells.begin() + 1, cells.end(), x,
                                        [](int64_t v, const CBeginEnd& c) { return v < c.m_nBegin; });
    place.column = int32_t(after - cells.begin()) - 1;
    const CBeginEnd cell = cells[size_t(place.column)];
    place.offset = x >= cell.m_nEnd && cell.m_nEnd >= cell.m_nBegin ? -1
                                                                     : int32_t(std::max<int64_t>(x - cell.m_nBegin, 0));
    place.enclosed = lines.Enclosed(size_t(place.column));
    return place;
}

/// The point of a place in its cell over the document as it is now: inside the cell, or at
/// its end, or as far past the line's end as before; a line past the document's end is its
/// last line; a cell the line lacks is the line's end.
CPointU PointOf(CLineCells& lines, int64_t lineCount, const CBasicView::CCellPlace& place, int quotes)
{
    if (lineCount <= 0)
        return CPointU{0, 0};
    const int64_t y = std::clamp<int64_t>(place.line, 0, lineCount - 1);
    int32_t length = 0;
    const std::vector<CBeginEnd>& cells = lines.Of(y, length);
    if (place.past > 0)
        return CPointU{length + place.past, y};
    if (place.column < 0 || size_t(place.column) >= cells.size())
        return CPointU{length, y};
    const CBeginEnd cell = cells[size_t(place.column)];
    const int64_t start = cell.m_nBegin;
    const int64_t end = std::clamp<int64_t>(cell.m_nEnd, start, length);
    int64_t offset = place.offset;
    const bool enclosed = lines.Enclosed(size_t(place.column));
    if (quotes > 0 && !place.enclosed && enclosed) {
        // Quotes put round the cell: the point stays on the same character of its text.
        offset = offset < 0 ? end - 1 - start : offset + 1;
    } else if (quotes < 0 && place.enclosed && !enclosed && offset > 0) {
        offset -= 1;  // the quotes taken off
    }
    const int64_t x = offset < 0 ? end : std::min<int64_t>(start + offset, end);
    return CPointU{x, y};
}

/// Runs at(index, line) over every point of count, line by line (a stable order of the
/// lines, so that each line's cells are scanned once).
template <class TLine, class TAt>
void LineByLine(size_t count, TLine lineOf, TAt at)
{
    std::vector<std::pair<int64_t, size_t>> order;
    order.reserve(count);
    for (size_t i = 0; i < count; ++i)
        order.emplace_back(lineOf(i), i);
    // A multi-selection comes sorted bottom-most first: most orders are sorted already.
    const auto byLine = [](const auto& a, const auto& b) { return a.first < b.first; };
    if (!std::is_sorted(order.begin(), order.end(), byLine)) {
        if (std::is_sorted(order.rbegin(), order.rend(), byLine))
            std::reverse(order.begin(), order.end());
        else
            std::stable_sort(order.begin(), order.end(), byLine);
    }
    for (const auto& [line, i] : order)
        at(i);
}

/// The view state a selection in cells puts back over the document as it is now; sels
/// receives the multi-selection, which d points at.
void ViewDataOf(CDocCore& doc, const CBasicView::CSelectionInCells& in, bool cellModeNow, CViewData& d,
                std::vector<CSel>& sels)
{
    const int64_t lineCount = doc.GetLogicalLines();
    CLineCells lines(doc);
    // Points 0..2 the caret and the selection's ends, then three per selection.
    const size_t count = 3 + 3 * in.sels.size();
    std::vector<CPointU> points(count);
    const auto placeAt = [&](size_t i) -> const CBasicView::CCellPlace& {
        if (i < 3)
            return i == 0 ? in.caret : i == 1 ? in.start : in.end;
        return in.sels[(i - 3) / 3][(i - 3) % 3];
    };
    LineByLine(
        count, [&](size_t i) { return std::clamp<int64_t>(placeAt(i).line, 0, std::max<int64_t>(lineCount - 1, 0)); },
        [&](size_t i) { points[i] = PointOf(lines, lineCount, placeAt(i), in.quotes); });
    sels.clear();
    sels.reserve(in.sels.size());
    for (size_t k = 0; k < in.sels.size(); ++k)
        sels.push_back(MakeSel(points[3 + 3 * k], points[4 + 3 * k], points[5 + 3 * k]));
    const bool multi = in.multi && !sels.empty();
    d.m_pSelArray = multi ? &sels : nullptr;
    d.m_iCurSel = multi && in.currentSel >= 0 && size_t(in.currentSel) < sels.size() ? in.currentSel : -1;
    d.m_nSelColFirst = in.colFirst;
    d.m_nSelColLast = in.colLast;
    d.m_bSel = in.sel;
    d.m_bBox = in.box;
    d.m_bLine = in.line;
    d.m_bKeepColumnTyping = in.keepColumnTyping;
    d.m_ptLogicalCaret = points[0];
    d.m_ptSelStart = points[1];
    d.m_ptSelEnd = points[2];
    // Whole columns selected in text are a box over the layout's columns: its corners are
    // those columns' edges now (the text in the cells moved, and with it the layout), so
    // that the box names the same columns, and the replay of its record gives them back.
    const int64_t layoutColumns = int64_t(doc.m_anSepPos.size());
    if (in.boxByColumns && !in.cellMode && !multi && in.sel == 1 && in.box && in.colFirst >= 0 && in.colLast >= 0 &&
        std::max(in.colFirst, in.colLast) < layoutColumns) {
        const int32_t left = std::min(in.colFirst, in.colLast), right = std::max(in.colFirst, in.colLast);
        const bool startLeft = in.boxStartLeft;
        const int64_t xLeft = left == 0 ? 0 : doc.GetSepPos(left - 1);
        const int64_t xRight = doc.GetSepPos(right);
        const auto corner = [&](int64_t x, int64_t y) {
            return doc.ViewToLogical({x, doc.LogicalToView(y, false)}, 0x10, -1);
        };
        const bool caretAtEnd = PosEqual(points[0], points[2]), caretAtStart = PosEqual(points[0], points[1]);
        d.m_ptSelStart = corner(startLeft ? xLeft : xRight, points[1].y);
        d.m_ptSelEnd = corner(startLeft ? xRight : xLeft, points[2].y);
        if (caretAtEnd)
            d.m_ptLogicalCaret = d.m_ptSelEnd;
        else if (caretAtStart)
            d.m_ptLogicalCaret = d.m_ptSelStart;
    }
    const auto inside = [&](CPointU cell) {
        cell.y = std::clamp<int64_t>(cell.y, 0, std::max<int64_t>(lineCount - 1, 0));
        cell.x = std::max<int64_t>(cell.x, 0);
        return cell;
    };
    if (in.cellMode && cellModeNow) {
        // The cells as they were: the anchor, the current cell, whole columns still whole
        // columns, the caret where it was in its cell.
        d.m_ptCellAnchor = inside(in.cellAnchor);
        d.m_ptCell = inside(in.cell);
        d.m_nRememberedCellX = in.rememberedCellX;
    } else if (in.cellMode) {
        // Cell mode went (the text has no cells to select): the caret's cell.
        d.m_ptCellAnchor = d.m_ptCell = CPointU{doc.LogicalToCell(points[0], false, false), points[0].y};
    }
}

}  // namespace

CBasicView::CSelectionInCells CBasicView::SelectionInCells() const
{
    CSelectionInCells out;
    CDocCore& doc = *m_pDoc;
    const CViewData& d = m_ViewData;
    const int64_t lineCount = doc.GetLogicalLines();
    if (doc.m_nCsvMode == 0 || lineCount <= 0)
        return out;
    out.valid = true;
    out.cellMode = InCellMode();
    out.cellAnchor = d.m_ptCellAnchor;
    out.cell = d.m_ptCell;
    out.colFirst = d.m_nSelColFirst;
    out.colLast = d.m_nSelColLast;
    out.rememberedCellX = d.m_nRememberedCellX;
    out.sel = d.m_bSel;
    out.box = d.m_bBox;
    out.line = d.m_bLine;
    out.keepColumnTyping = d.m_bKeepColumnTyping;
    if (d.m_bBox && d.m_bSel == 1) {
        const auto viewX = [&](CPointU p) {
            const bool past = p.y >= 0 && p.y < lineCount && p.x > doc.GetLineLength(p.y, true);
            return doc.LogicalToView(p, false, past).x;
        };
        out.boxStartLeft = viewX(d.m_ptSelStart) <= viewX(d.m_ptSelEnd);
    }
    const std::vector<CSel>* array = d.m_pSelArray;
    out.multi = array != nullptr;
    out.currentSel = d.m_iCurSel;
    const size_t selCount = array ? array->size() : 0;
    out.sels.resize(selCount);
    const auto pointAt = [&](size_t i) {
        if (i < 3)
            return i == 0 ? d.m_ptLogicalCaret : i == 1 ? d.m_ptSelStart : d.m_ptSelEnd;
        const CSel& s = (*array)[(i - 3) / 3];
        const size_t k = (i - 3) % 3;
        return k == 0 ? SelStart(s) : k == 1 ? SelEnd(s) : SelCaret(s);
    };
    const auto placeAt = [&](size_t i) -> CCellPlace& {
        if (i < 3)
            return i == 0 ? out.caret : i == 1 ? out.start : out.end;
        return out.sels[(i - 3) / 3][(i - 3) % 3];
    };
    CLineCells lines(doc);
    LineByLine(
        3 + 3 * selCount, [&](size_t i) { return pointAt(i).y; },
        [&](size_t i) { placeAt(i) = PlaceOf(lines, lineCount, pointAt(i)); });
    return out;
}

bool CBasicView::RecordOfSelectionInCells(CDocCore& doc, const CSelectionInCells& in, CDocCore::CCaretBefore& out)
{
    if (!in.valid || doc.m_nCsvMode == 0 || doc.GetLogicalLines() <= 0)
        return false;
    // The pane's own record of the state it will show.
    CViewData d;
    std::vector<CSel> sels;
    ViewDataOf(doc, in, doc.m_bCsvCellMode != 0, d, sels);
    CViewCore core;
    core.m_pDoc = &doc;
    core.m_pData = &d;
    out = core.CaretBeforeNow();
    return true;
}

bool CBasicView::PutSelectionInCells(const CSelectionInCells& in)
{
    CDocCore& doc = *m_pDoc;
    if (!in.valid || doc.m_nCsvMode == 0 || doc.GetLogicalLines() <= 0)
        return false;
    // Everything is made before the pane changes: memory running out leaves it as it was.
    CViewData& v = m_ViewData;
    CViewData d;
    d.m_ptCellAnchor = v.m_ptCellAnchor;
    d.m_ptCell = v.m_ptCell;
    d.m_nRememberedCellX = v.m_nRememberedCellX;
    std::vector<CSel> sels;
    ViewDataOf(doc, in, InCellMode(), d, sels);
    auto array = d.m_pSelArray ? std::make_unique<std::vector<CSel>>(std::move(sels)) : nullptr;
    delete v.m_pSelArray;
    v.m_pSelArray = array.release();
    v.m_iCurSel = d.m_iCurSel;
    v.m_nSelColFirst = d.m_nSelColFirst;
    v.m_nSelColLast = d.m_nSelColLast;
    v.m_bSel = d.m_bSel;
    v.m_bBox = d.m_bBox;
    v.m_bLine = d.m_bLine;
    v.m_bKeepColumnTyping = d.m_bKeepColumnTyping;
    v.m_ptCellAnchor = d.m_ptCellAnchor;
    v.m_ptCell = d.m_ptCell;
    v.m_nRememberedCellX = d.m_nRememberedCellX;
    SetLogicalCaretData(d.m_ptLogicalCaret, false);
    v.m_ptSelStart = d.m_ptSelStart;
    v.m_ptSelEnd = d.m_ptSelEnd;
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
