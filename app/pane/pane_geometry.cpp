#include "app/pane/pane_geometry.h"

#include "core/document/layout/markdown_data.h"
#include "core/runtime/host/csv_modes.h"
#include "core/view/basic_view.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

/// A row's place in its line.
struct CRowBounds {
    int64_t line = 0;
    int64_t start = 0;
    int64_t end = 0;
    int64_t lineLength = 0;
};

CRowBounds RowBounds(CDocCore& doc, int64_t viewLine)
{
    CRowBounds b;
    const CPointU start = doc.ViewToLogical(CPointU{0, viewLine});
    b.line = start.y;
    b.start = start.x;
    b.lineLength = doc.GetLineLength(b.line, false);
    b.end = b.lineLength;
    if (viewLine + 1 < doc.GetViewLineCount()) {
        const CPointU next = doc.ViewToLogical(CPointU{0, viewLine + 1});
        if (next.y == b.line && next.x > b.start)
            b.end = next.x;
    }
    return b;
}

bool IsMark(uint32_t cp)
{
    return (cp >= 0x0300 && cp <= 0x036F) || (cp >= 0x1AB0 && cp <= 0x1AFF) || (cp >= 0x1DC0 && cp <= 0x1DFF) ||
           (cp >= 0x20D0 && cp <= 0x20FF) || (cp >= 0xFE00 && cp <= 0xFE0F) || (cp >= 0xFE20 && cp <= 0xFE2F) ||
           cp == 0x200D;
}

uint32_t CodePointAt(const std::u16string& text, int32_t i, int32_t& units)
{
    const char16_t c = text[size_t(i)];
    units = 1;
    if (c >= 0xD800 && c <= 0xDBFF && size_t(i) + 1 < text.size()) {
        const char16_t d = text[size_t(i) + 1];
        if (d >= 0xDC00 && d <= 0xDFFF) {
            units = 2;
            return 0x10000 + ((uint32_t(c) - 0xD800) << 10) + (uint32_t(d) - 0xDC00);
        }
    }
    return c;
}

/// The start of the cluster after the one at i: a code point and the marks that follow it.
int32_t NextClusterStart(const std::u16string& text, int32_t i)
{
    int32_t units = 1;
    CodePointAt(text, i, units);
    int32_t j = i + units;
    while (size_t(j) < text.size()) {
        const uint32_t cp = CodePointAt(text, j, units);
        if (!IsMark(cp))
            break;
        j += units;
    }
    return j;
}

bool IsWideCluster(const std::u16string& text, int32_t i)
{
    if (text[size_t(i)] < 0x1100)
        return false;
    int32_t units = 1;
    CodePointAt(text, i, units);
    const char16_t* p = text.data() + i;
    return CCharsetInfo::ClusterCells(p, p + units) >= 2;
}

double CellWidth(const CDocCore& doc) { return doc.m_CharsetInfo.m_dCellWidth; }

/// Columns read on either side of the visible ones in a long row, so that clusters and wide
/// characters at the edges stay whole and small sideways scrolls reuse the row.
constexpr double LongRowMargin = 1024;

/// The units [from, to) of a long row read around device x [left, right), and the device x
/// of from (one conversion of the core; the rest is measured from there).
void LongRowUnits(CDocCore& doc, const CRowBounds& b, int64_t viewLine, double left, double right, int64_t& from,
                  int64_t& to)
{
    const double cw = std::max(CellWidth(doc), 1.0);
    const double firstColumn = std::max(std::floor(left / cw) - LongRowMargin, 0.0);
    const double columns = std::ceil((right - left) / cw) + 2 * LongRowMargin;
    const CPointU a = doc.ViewToLogical(CPointU{int64_t(std::min(firstColumn, 2e9)), viewLine});
    from = a.y == b.line ? std::clamp(a.x, b.start, b.end) : b.start;
    // A unit takes at least one column, but for marks: the margin covers a few of them.
    to = std::min(b.end, from + int64_t(columns));
}

/// Device x of each run of a long row from the x of its first unit: widths of the document's
/// tables, tabs to the next stop of the document's tab width.
void MeasureLongRow(const CDocCore& doc, double x0, CPaneRowText& row)
{
    const CCharsetInfo& metrics = doc.m_CharsetInfo;
    const double tab = std::max(doc.GetTabSpace(), 1) * std::max(CellWidth(doc), 1.0);
    const char16_t* text = row.text.data();
    const char16_t* end = text + row.text.size();
    double x = x0;
    size_t run = 0;
    for (const char16_t* p = text; p < end;) {
        while (run < row.runs.size() && row.runs[run].first < p - text)
            ++run;
        if (run < row.runs.size() && row.runs[run].first == p - text)
            row.runs[run].x = x;
        if (*p == u'\t') {
            x = (std::floor(x / tab + 1e-9) + 1) * tab;
            ++p;
            continue;
        }
        double width = 0;
        p = metrics.GetCharWidth(p, width, end);
        x += width;
    }
    row.endX = x;
}

void AddRowRect(const ov::CBasicView& view, const CRowBounds& b, int64_t viewLine, CPointU a, CPointU z,
                std::vector<CPaneRect>& out)
{
    const CPointU rowStart{b.start, b.line}, rowEnd{b.end, b.line};
    const bool lastRow = b.end >= b.lineLength;
    const CPointU from = PosLess(rowStart, a) ? a : rowStart;
    const bool endsInRow = z.y == b.line && z.x <= b.end && (z.x < b.end || lastRow);
    const CPointU to = endsInRow ? z : rowEnd;
    if (PosLess(to, from))
        return;
    const double x0 = OVPaneDevX(view, from, false, nullptr);
    double x1 = OVPaneDevX(view, to, to.x == b.end && !lastRow, nullptr);
    // A stream that goes on past the line shows its line end as one column.
    if (!endsInRow && lastRow)
        x1 += CellWidth(*view.m_pDoc);
    if (x1 > x0)
        out.push_back({viewLine, x0, x1 - x0});
}

void AddStreamRects(const ov::CBasicView& view, CPointU a, CPointU z, int64_t first, int64_t end,
                    std::vector<CPaneRect>& out)
{
    if (PosLess(z, a))
        std::swap(a, z);
    if (PosEqual(a, z))
        return;
    CDocCore& doc = *view.m_pDoc;
    const int64_t va = std::max(doc.LogicalToView(a, false, false).y, first);
    const int64_t vz = std::min(doc.LogicalToView(z, true, false).y, end - 1);
    for (int64_t v = va; v <= vz; ++v)
        AddRowRect(view, RowBounds(doc, v), v, a, z, out);
}

/// The unit that ends a cell separator on a line laid out in cells (the last unit of the
/// separated-values mode's separator, or of a Markdown table's), or 0 for a line of plain
/// text. The core moves the text after a separator to its column's start, so a drawn run
/// must end there; ending one more often (a separator inside quotes) only costs a run.
char16_t CellBreakUnit(const CDocCore& doc, int64_t line)
{
    const CSV* mode = GetSVFromMode(doc.m_nCsvMode);
    if (!mode && doc.m_pMarkdown && FindRangeAt(doc.m_pMarkdown->m_aTables, line))
        mode = &CSVMarkdown;
    if (!mode || mode->m_nDelimiterLen <= 0)
        return 0;
    return mode->m_szDelimiter[mode->m_nDelimiterLen - 1];
}

/// Appends the runs of units [i, n) of a row: split at tabs and around wide characters.
/// Without measure the runs take no x (a long row measures them afterwards); with cellX
/// not negative the first run starts there (a cell's start as the core places it).
void AddRuns(const ov::CBasicView& view, CPaneRowText& row, int32_t i, int32_t n, bool longRow, bool cell,
             double cellX, double cellRight = HUGE_VAL, bool drawn = true)
{
    if (cell && !drawn) {
        // Far from view: one run places the cell's units, never laid out.
        if (n > i)
            row.runs.push_back({i, n - i, cellX, cellRight, false});
        return;
    }
    // A row drawn without its cells (wrapped, long, a Markdown table) still ends a run after
    // each separator, so the next cell's text takes its own x from the core.
    const char16_t cellBreak = cell ? u'\0' : CellBreakUnit(*view.m_pDoc, row.line);
    bool first = true;
    while (i < n) {
        if (row.text[size_t(i)] == u'\t') {
            ++i;
            first = false;
            continue;
        }
        int32_t j = i;
        while (j < n && row.text[size_t(j)] != u'\t') {
            const int32_t next = NextClusterStart(row.text, j);
            // A wide character stands alone, so the renderer's advance cannot shift what follows.
            if (IsWideCluster(row.text, j)) {
                if (j == i)
                    j = next;
                break;
            }
            const bool endsSeparator = cellBreak != u'\0' && row.text[size_t(j)] == cellBreak;
            j = next;
            if (endsSeparator)
                break;
        }
        j = std::min(j, n);
        // A short row takes each run's x from the core; a long one measures from its start; a
        // cell's first run starts at the cell's x, and a cell far from view needs no exact x.
        const CPointU pos{row.textStart + i, row.line};
        double x = 0;
        if (cell && (first || !drawn))
            x = cellX;
        else if (!longRow)
            x = OVPaneDevX(view, pos, false, nullptr);
        row.runs.push_back({i, j - i, x, cellRight, drawn});
        first = false;
        i = j;
    }
}

/// The runs of an unwrapped row in a separated-values mode, cell by cell; false outside
/// such a mode (or when the line's cells cannot be had).
bool CellRuns(const ov::CBasicView& view, int64_t line, double left, double right, CPaneRowText& row)
{
    CDocCore& doc = *view.m_pDoc;
    if (doc.m_nCsvMode == 0 || doc.m_pMarkdown || row.textStart != 0)
        return false;
    std::vector<std::pair<int32_t, int32_t>> cells;
    const int32_t n = int32_t(row.text.size());
    if (doc.GetColumnPosArray(row.text.data(), n, line, 0, cells) <= 0 || cells.empty())
        return false;
    // A cell after a separator starts at its column's x: the core's column times its
    // character width, as LogicalToDevCore converts it (proportional metrics ask the core).
    const CCharsetInfo& metrics = doc.m_CharsetInfo;
    // The core's test of proportional metrics (LogicalToDevCore measures the row then).
    const bool proportional = (metrics.m_bProportional & 1) != 0 && doc.m_nCodePage != 65540;
    const double scroll = double(view.m_ViewData.m_ptScroll.x), cx = doc.GetCxChar(line);
    const auto cellX = [&](size_t k) {
        if (k == 0 || proportional)
            return OVPaneDevX(view, CPointU{cells[k].first, line}, false, nullptr);
        const double dev = metrics.m_dOriginX + (double(doc.GetSepPos(int32_t(k) - 1)) - scroll) * cx;
        return dev - metrics.m_dOriginX + scroll * CellWidth(doc);
    };
    const double margin = std::max(right - left, 0.0);
    row.cellsNearView = true;
    row.coverLeft = left - margin;
    row.coverRight = right + margin;
    row.shownLeft = left;
    row.shownRight = right;
    row.frozenRight = double(view.GetNoScrollViewX()) * CellWidth(doc);
    row.runs.reserve(cells.size() + 4);
    double x = cellX(0);
    row.colourFirst = n;
    row.colourEnd = 0;
    for (size_t k = 0; k < cells.size(); ++k) {
        const bool last = k + 1 == cells.size();
        const double next = last ? HUGE_VAL : cellX(k + 1);
        const int32_t from = std::clamp(cells[k].first, 0, n), to = std::clamp(cells[k].second, from, n);
        // A hidden column (no width) draws nothing; the others near the visible columns or
        // among the heading columns are laid out.
        const bool shown = (last || next > x) &&
                           ((next > row.coverLeft && x < row.coverRight) || x < row.frozenRight);
        AddRuns(view, row, from, to, false, true, x, next, shown);
        if (shown && to > from) {
            row.colourFirst = std::min(row.colourFirst, from);
            row.colourEnd = std::max(row.colourEnd, to);
        }
        if (last)
            row.endX = x;
        x = next;
    }
    if (row.colourEnd <= row.colourFirst)
        row.colourFirst = row.colourEnd = 0;
    return true;
}

}  // namespace

double OVPaneDevX(const ov::CBasicView& view, CPointU pos, bool rowEnd, int64_t* pViewLine)
{
    const CDevPoint dev = view.LogicalToDevCore(pos, rowEnd, false, 0, pViewLine);
    const double scrolled = double(view.m_ViewData.m_ptScroll.x) * CellWidth(*view.m_pDoc);
    return dev.x - view.m_pDoc->m_CharsetInfo.m_dOriginX + scrolled;
}

CPaneRowText OVPaneRowText(ov::CBasicView& view, int64_t viewLine, double left, double right)
{
    CDocCore& doc = *view.m_pDoc;
    CPaneRowText row;
    row.viewLine = viewLine;
    if (viewLine < 0 || viewLine >= doc.GetViewLineCount())
        return row;
    const CRowBounds b = RowBounds(doc, viewLine);
    row.line = b.line;
    row.rowStart = b.start;
    row.rowEnd = b.end;
    const bool longRow = b.end - b.start > WholeRowUnits;
    int64_t from = b.start, to = b.end;
    if (longRow)
        LongRowUnits(doc, b, viewLine, left, right, from, to);
    row.textStart = from;
    if (to > from) {
        // One unit more: a start inside a surrogate pair moves back one unit.
        row.text.resize(size_t(to - from + 1));
        const CLineTextSegment seg =
            doc.GetLineTextSegment(b.line, uint64_t(from), row.text.data(), int64_t(row.text.size()));
        row.textStart = seg.m_nStatus == 0 ? seg.m_xStart : from;
        row.text.resize(seg.m_nStatus == 0 ? size_t(std::clamp<int64_t>(to - seg.m_xStart, 0, seg.m_cch)) : 0);
    }
    if (!longRow && b.start == 0 && b.end == b.lineLength && CellRuns(view, b.line, left, right, row))
        return row;
    AddRuns(view, row, 0, int32_t(row.text.size()), longRow, false, 0);
    if (longRow) {
        MeasureLongRow(doc, OVPaneDevX(view, CPointU{row.textStart, b.line}, false, nullptr), row);
        row.coverLeft = left - LongRowMargin * CellWidth(doc) / 2;
        row.coverRight = right + LongRowMargin * CellWidth(doc) / 2;
    } else {
        row.endX = OVPaneDevX(view, CPointU{b.end, b.line}, b.end < b.lineLength, nullptr);
    }
    return row;
}

CPaneRowText CPaneRowTexts::Row(ov::CBasicView& view, int64_t viewLine, uint64_t generation, double left,
                                double right)
{
    const auto it = m_long.find(viewLine);
    if (it != m_long.end() && it->second.generation == generation && it->second.row.coverLeft <= std::max(left, 0.0) &&
        it->second.row.coverRight >= right)
        return it->second.row;
    CPaneRowText row = OVPaneRowText(view, viewLine, left, right);
    if (row.rowEnd - row.rowStart > WholeRowUnits) {
        if (m_long.size() > 256)
            m_long.clear();
        m_long[viewLine] = {generation, row};
    }
    return row;
}

double OVRowEndX(const ov::CBasicView& view, int64_t viewLine)
{
    CDocCore& doc = *view.m_pDoc;
    if (viewLine < 0 || viewLine >= doc.GetViewLineCount())
        return 0;
    const CRowBounds b = RowBounds(doc, viewLine);
    if (b.end - b.start > WholeRowUnits)
        return double(b.end - b.start) * CellWidth(doc);
    return OVPaneDevX(view, CPointU{b.end, b.line}, b.end < b.lineLength, nullptr);
}

double OVWidestRow(const ov::CBasicView& view, int64_t first, int64_t end)
{
    double widest = 0;
    for (int64_t v = std::max<int64_t>(first, 0); v < end; ++v)
        widest = std::max(widest, OVRowEndX(view, v));
    return widest;
}

std::vector<CPaneRect> OVSelectionRects(const ov::CBasicView& view, int64_t first, int64_t end)
{
    std::vector<CPaneRect> out;
    const CViewData& d = view.m_ViewData;
    end = std::min(end, view.m_pDoc->GetViewLineCount());
    if (first >= end)
        return out;
    if (d.m_pSelArray && !d.m_pSelArray->empty()) {
        const int64_t firstLine = view.m_pDoc->ViewToLogical(CPointU{0, first}).y;
        const int64_t lastLine = view.m_pDoc->ViewToLogical(CPointU{0, end - 1}).y;
        for (const CSel& s : *d.m_pSelArray) {
            if (s.m_nEndLine < firstLine || s.m_nStartLine > lastLine)
                continue;
            AddStreamRects(view, SelStart(s), SelEnd(s), first, end, out);
        }
        return out;
    }
    if (!d.m_bSel)
        return out;
    if (d.m_bBox) {
        CPointU top, bottom;
        view.GetSelTopBottom(top, bottom, true);
        const double cw = CellWidth(*view.m_pDoc);
        for (int64_t v = std::max(top.y, first); v <= std::min(bottom.y, end - 1); ++v)
            out.push_back({v, double(top.x) * cw, double(bottom.x - top.x) * cw});
        return out;
    }
    CPointU top, bottom;
    view.GetLogicalSelTopBottom(top, bottom, true);
    AddStreamRects(view, top, bottom, first, end, out);
    return out;
}

std::vector<CPaneRect> OVCaretRects(const ov::CBasicView& view, int64_t first, int64_t end)
{
    std::vector<CPaneRect> out;
    const CViewData& d = view.m_ViewData;
    auto add = [&](CPointU pos, bool rowEnd) {
        // A caret on a line the filter hides is not drawn (it waits there while no line shows).
        if (view.m_pDoc->IsHiddenLine(pos.y))
            return;
        int64_t v = 0;
        const double x = OVPaneDevX(view, pos, rowEnd, &v);
        if (v >= first && v < end)
            out.push_back({v, x, 2});
    };
    if (d.m_pSelArray && !d.m_pSelArray->empty()) {
        for (const CSel& s : *d.m_pSelArray)
            add(SelCaret(s), false);
        return out;
    }
    add(d.m_ptLogicalCaret, d.m_bCaretRowEnd != 0);
    return out;
}

std::vector<double> OVColumnBoundaries(const ov::CBasicView& view)
{
    std::vector<double> out;
    const CDocCore& doc = *view.m_pDoc;
    if (doc.m_nCsvMode == 0)
        return out;
    const double cw = CellWidth(doc);
    int32_t left = 0;
    for (const int32_t right : doc.m_anSepPos) {
        if (right > left)
            out.push_back(double(right) * cw);
        left = std::max(left, right);
    }
    return out;
}

namespace {

/// Device x of a cell column's left edge and of its right edge (the row's end for the
/// last column).
std::pair<double, double> CellColumnX(const ov::CBasicView& view, int64_t column, int64_t viewLine)
{
    const CDocCore& doc = *view.m_pDoc;
    const double cw = CellWidth(doc);
    const int64_t count = int64_t(doc.m_anSepPos.size());
    const double left = column <= 0 || count == 0 ? 0 : double(doc.m_anSepPos[size_t(std::min(column, count) - 1)]) * cw;
    double right = column < count ? double(doc.m_anSepPos[size_t(column)]) * cw : OVRowEndX(view, viewLine);
    return {left, std::max(right, left)};
}

}  // namespace

CPaneCells OVCellRects(const ov::CBasicView& view, int64_t first, int64_t end)
{
    CPaneCells out;
    CDocCore& doc = *view.m_pDoc;
    if (doc.m_nCsvMode == 0 || doc.m_bCsvCellMode == 0)
        return out;
    end = std::min(end, doc.GetViewLineCount());
    CPointU topLeft, bottomRight;
    const bool selected = view.GetCellSelection(topLeft, bottomRight);
    const CPointU active = view.m_ViewData.m_ptCell;
    for (int64_t v = std::max<int64_t>(first, 0); v < end; ++v) {
        const int64_t line = doc.ViewToLogical(CPointU{0, v}).y;
        if (selected && line >= topLeft.y && line <= bottomRight.y) {
            const double left = CellColumnX(view, topLeft.x, v).first;
            const double right = CellColumnX(view, bottomRight.x, v).second;
            if (right > left)
                out.selected.push_back({v, left, right - left});
        }
        if (line == active.y) {
            const auto [left, right] = CellColumnX(view, active.x, v);
            out.active.push_back({v, left, std::max(right - left, CellWidth(doc))});
        }
    }
    return out;
}

std::vector<CPaneRect> OVCellDropRects(const ov::CBasicView& view, CPointU target, int32_t side, int64_t first,
                                       int64_t end)
{
    std::vector<CPaneRect> out;
    CDocCore& doc = *view.m_pDoc;
    CPointU topLeft, bottomRight;
    if (!view.GetCellSelection(topLeft, bottomRight))
        return out;
    end = std::min(end, doc.GetViewLineCount());
    const int64_t lastLine = side == 2 ? target.y : side == 1 ? INT64_MAX : target.y + bottomRight.y - topLeft.y;
    const int64_t firstLine = side == 1 ? 0 : target.y;
    for (int64_t v = std::max<int64_t>(first, 0); v < end; ++v) {
        const int64_t line = doc.ViewToLogical(CPointU{0, v}).y;
        if (line < firstLine || line > lastLine)
            continue;
        if (side == 1) {
            out.push_back({v, CellColumnX(view, target.x, v).first, 2});
        } else if (side == 2) {
            out.push_back({v, 0, std::max(OVRowEndX(view, v), CellWidth(doc))});
        } else {
            const double left = CellColumnX(view, target.x, v).first;
            const double right = CellColumnX(view, target.x + bottomRight.x - topLeft.x, v).second;
            out.push_back({v, left, std::max(right - left, CellWidth(doc))});
        }
    }
    return out;
}

CPaneFillHandle OVFillHandle(const ov::CBasicView& view)
{
    CPaneFillHandle out;
    CDocCore& doc = *view.m_pDoc;
    if (!view.CanAutoFill())
        return out;
    const CViewData& d = view.m_ViewData;
    const auto lastRow = [&](int64_t line) {
        return doc.LogicalToView(CPointU{doc.GetLineLength(line, true), line}, false, false).y;
    };
    if (doc.m_nCsvMode != 0 && doc.m_bCsvCellMode != 0) {
        CPointU topLeft, bottomRight;
        if (d.m_bCellEdit || d.m_nSelColFirst >= 0 || !view.GetCellSelection(topLeft, bottomRight) ||
            bottomRight.y >= doc.GetLineCount())
            return out;
        out.viewLine = lastRow(bottomRight.y);
        out.x = CellColumnX(view, bottomRight.x, out.viewLine).second;
    } else {
        if (!d.m_bSel || d.m_pSelArray)
            return out;
        CPointU top, bottom;
        view.GetFillDragPos(top, bottom);
        if (bottom.y < 0 || bottom.y >= doc.GetLineCount())
            return out;
        if (d.m_bBox) {
            out.viewLine = lastRow(bottom.y);
            out.x = double(bottom.x) * CellWidth(doc);
        } else {
            CPointU logicalTop, logicalBottom;
            view.GetLogicalSelTopBottom(logicalTop, logicalBottom, false);
            out.x = OVPaneDevX(view, logicalBottom, false, &out.viewLine);
        }
    }
    out.shown = true;
    return out;
}

bool OVDocEditable(const CBasicDoc& doc)
{
    return !(doc.m_bReadOnly & 1) && !doc.IsReading() && doc.IsDocLocked() == 0;
}
