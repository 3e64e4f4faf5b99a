#include "app/pane/pane_geometry.h"

#include "app/pane/pane_row_ends.h"
#include "core/document/layout/column_measure.h"
#include "core/document/layout/markdown_data.h"
#include "core/document/str_line.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/host_settings.h"
#include "core/view/basic_view.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

const std::vector<std::pair<int32_t, int32_t>>* OVCutRowIntoCells(const CDocCore& doc, const CPaneRowText& row,
                                                                  CPaneCellCuts* cuts,
                                                                  std::vector<std::pair<int32_t, int32_t>>& scratch)
{
    scratch.clear();
    const CSV* mode = GetSVFromMode(doc.m_nCsvMode);
    if (!mode)
        return nullptr;
    // Cells under edit keep their recorded ends: those rows are cut each time.
    const bool keep = cuts && (!doc.m_bCsvCellMode || doc.m_aCellEnd.empty());
    CPaneCellCuts::CCut* kept = nullptr;
    if (keep) {
        const auto it = cuts->m_rows.find(row.viewLine);
        if (it != cuts->m_rows.end()) {
            kept = &it->second;
            // The texts compared as bytes (the string's own compare goes unit by unit).
            if (kept->line == row.line && kept->textStart == row.textStart && kept->text.size() == row.text.size() &&
                std::memcmp(kept->text.data(), row.text.data(), row.text.size() * sizeof(char16_t)) == 0 &&
                std::memcmp(&kept->mode, mode, sizeof(CSV)) == 0) {
                ++cuts->m_hits;
                return kept->cells.empty() ? nullptr : &kept->cells;
            }
        } else {
            cuts->MakeRoom();
            kept = &cuts->m_rows[row.viewLine];
        }
    }
    std::vector<std::pair<int32_t, int32_t>>& cells = kept ? kept->cells : scratch;
    cells.clear();
    // Recorded ends of cells under edit count from the line's start.
    if (doc.GetColumnPosArray(row.text.data(), int32_t(row.text.size()), row.textStart == 0 ? row.line : -1, 0,
                              cells) <= 0)
        cells.clear();
    if (kept) {
        kept->line = row.line;
        kept->textStart = row.textStart;
        kept->text = row.text;
        std::memcpy(&kept->mode, mode, sizeof(CSV));
    }
    return cells.empty() ? nullptr : &cells;
}

void CPaneCellCuts::KeepRows(int64_t first, int64_t end, int64_t headingFirst, int64_t headingEnd)
{
    m_first = first;
    m_end = std::max(end, first);
    m_headingFirst = headingFirst;
    m_headingEnd = std::max(headingEnd, headingFirst);
}

void CPaneCellCuts::MakeRoom()
{
    // Near two pages of rows: the heading rows, the rows shown and half a page on either side.
    const int64_t page = std::max<int64_t>(m_end - m_first, 1);
    const int64_t headings = m_headingEnd - m_headingFirst;
    const size_t limit = size_t(std::max<int64_t>(2 * page + headings, MinRows));
    if (m_rows.size() < limit)
        return;
    const int64_t from = m_first - page / 2, to = m_end + page / 2;
    std::erase_if(m_rows, [&](const auto& entry) {
        const int64_t v = entry.first;
        return (v < from || v >= to) && (v < m_headingFirst || v >= m_headingEnd);
    });
    if (m_rows.size() >= limit)
        m_rows.clear();
}

namespace {

}  // namespace

CPaneRowBounds OVPaneRowBounds(CDocCore& doc, int64_t viewLine)
{
    CPaneRowBounds b;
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

namespace {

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

/// Whether the separators the columns of a row's cells read (from its first column on)
/// never go back (a check of debug builds).
[[maybe_unused]] bool SeparatorsRise(const std::vector<int32_t>& seps, int32_t firstColumn, size_t cells)
{
    const size_t from = std::min(size_t(std::max(firstColumn - 1, 0)), seps.size());
    const size_t to = std::min(size_t(std::max(firstColumn, 0)) + cells, seps.size());
    return std::is_sorted(seps.begin() + ptrdiff_t(from), seps.begin() + ptrdiff_t(std::max(from, to)));
}

/// Columns read on either side of the visible ones in a long row, so that clusters and wide
/// characters at the edges stay whole and small sideways scrolls reuse the row.
constexpr double LongRowMargin = 1024;

/// The units [from, to) of a long row read around device x [left, right), and the device x
/// of from (one conversion of the core; the rest is measured from there).
void LongRowUnits(CDocCore& doc, const CPaneRowBounds& b, int64_t viewLine, double left, double right, int64_t& from,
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

void AddRowRect(const ov::CBasicView& view, const CPaneRowBounds& b, int64_t viewLine, CPointU a, CPointU z,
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
        AddRowRect(view, OVPaneRowBounds(doc, v), v, a, z, out);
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

/// Device x after the units [from, to) of a row starting at x: widths of the document's
/// tables, tabs to the next stop of the document's tab width.
double Advance(const CDocCore& doc, const std::u16string& text, int32_t from, int32_t to, double x)
{
    const CCharsetInfo& metrics = doc.m_CharsetInfo;
    const double tab = std::max(doc.GetTabSpace(), 1) * std::max(CellWidth(doc), 1.0);
    const char16_t* end = text.data() + to;
    for (const char16_t* p = text.data() + from; p < end;) {
        if (*p == u'\t') {
            x = (std::floor(x / tab + 1e-9) + 1) * tab;
            ++p;
            continue;
        }
        double width = 0;
        const char16_t* next = metrics.GetCharWidth(p, width, end);
        p = next > p ? next : p + 1;
        x += width;
    }
    return x;
}

/// Where a cell's run is drawn: its first unit's x, and the column edges its text is cut at.
struct CCellPlace {
    double x = 0;
    double left = -HUGE_VAL;
    double right = HUGE_VAL;
    bool drawn = true;
};

/// Appends the runs of units [i, n) of a row: split at tabs and around wide characters.
/// Without measure the runs take no x (a long row measures them afterwards). A cell's
/// first run starts at cell.x (its start as the core places it); in a long row the cell's
/// other runs are measured from there, in a short one the core gives their x.
void AddRuns(const ov::CBasicView& view, CPaneRowText& row, int32_t i, int32_t n, bool longRow, bool cell,
             const CCellPlace& place = {})
{
    if (cell && !place.drawn) {
        // Far from view: one run places the cell's units, never laid out.
        if (n > i)
            row.runs.emplace_back(i, n - i, place.x, place.right, false, place.left);
        return;
    }
    // A row drawn without its cells (a Markdown table) still ends a run after
    // each separator, so the next cell's text takes its own x from the core.
    const char16_t cellBreak = cell ? u'\0' : CellBreakUnit(*view.m_pDoc, row.line);
    bool first = true;
    double x = place.x;
    int32_t measured = i;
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
        // A short row takes each run's x from the core; a long one measures from its start (a
        // cell of a long row from the cell's start); a cell's first run starts at its x.
        const CPointU pos{row.textStart + i, row.line};
        if (cell && longRow && !first) {
            x = Advance(*view.m_pDoc, row.text, measured, i, x);
            measured = i;
        } else if (cell && first) {
            x = place.x;
        } else if (!longRow) {
            x = OVPaneDevX(view, pos, false, nullptr);
        } else {
            x = 0;
        }
        row.runs.emplace_back(i, j - i, x, cell ? place.right : HUGE_VAL, true, cell ? place.left : -HUGE_VAL);
        first = false;
        i = j;
    }
}

/// The part of a row of separated values that CellRuns cuts: row.text starts at the start
/// of the cell of column firstColumn, and its first skip units precede the row (a wrapped
/// row starting inside a cell). coreX: each cell starts at the core's x of its first unit
/// and is cut where the next cell starts (wrapped rows); else at its column's edges.
struct CCellWindow {
    int32_t firstColumn = 0;
    int32_t skip = 0;
    bool longRow = false;
    bool coreX = false;
    /// How far either side of the shown columns cells are laid out (negative: their width).
    double margin = -1;
    /// The cuts kept from earlier frames (may be null: the row is cut again).
    CPaneCellCuts* cuts = nullptr;
    /// The cells that are not laid out have runs placing their units (false: they have
    /// none, and the far cells right of the view are not walked).
    bool farRuns = true;
};

/// The runs of a row in a separated-values mode, cell by cell; false when the row's cells
/// cannot be had.
bool CellRuns(const ov::CBasicView& view, const CCellWindow& w, double left, double right, CPaneRowText& row)
{
    CDocCore& doc = *view.m_pDoc;
    const int64_t line = row.line;
    // The kept cells are read in place; a wrapped row's (never kept) are trimmed below.
    std::vector<std::pair<int32_t, int32_t>> scratch;
    const std::vector<std::pair<int32_t, int32_t>>* cut = OVCutRowIntoCells(doc, row, w.cuts, scratch);
    if (!cut)
        return false;
    int32_t firstColumn = w.firstColumn;
    if (w.skip > 0) {
        // Only the cells of the row: those before it go, the one it starts inside begins at 0.
        if (cut != &scratch)
            scratch = *cut;
        cut = &scratch;
        std::vector<std::pair<int32_t, int32_t>>& cells = scratch;
        const int32_t skip = std::min(w.skip, int32_t(row.text.size()));
        size_t drop = 0;
        while (drop + 1 < cells.size() && cells[drop].second < skip && cells[drop + 1].first <= skip)
            ++drop;
        cells.erase(cells.begin(), cells.begin() + std::ptrdiff_t(drop));
        firstColumn += int32_t(drop);
        for (auto& [a, z] : cells) {
            a = std::max(a - skip, 0);
            z = std::max(z - skip, a);
        }
        row.text.erase(0, size_t(skip));
        row.textStart += skip;
    }
    const std::vector<std::pair<int32_t, int32_t>>& cells = *cut;
    const int32_t n = int32_t(row.text.size());
    const CCharsetInfo& metrics = doc.m_CharsetInfo;
    // The core's test of proportional metrics (LogicalToDevCore measures the row then).
    const bool proportional = (metrics.m_bProportional & 1) != 0 && doc.m_nCodePage != 65540;
    const double scroll = double(view.m_ViewData.m_ptScroll.x), cx = doc.GetCxChar(line);
    // A column's left edge as LogicalToDevCore converts a cell's start: the core's column
    // times its character width (the array read in place: this runs for every cell).
    const std::vector<int32_t>& seps = doc.m_anSepPos;
    const double scrolled = scroll * CellWidth(doc);
    const auto edge = [&](int32_t column) {
        const int32_t sep = column <= 0 ? 0 : size_t(column - 1) < seps.size() ? seps[size_t(column - 1)]
                                                                                : doc.GetSepPos(column - 1);
        const double dev = (double(sep) - scroll) * cx;
        return dev + scrolled;
    };
    const auto coreX = [&](size_t k) {
        return OVPaneDevX(view, CPointU{row.textStart + cells[k].first, line}, false, nullptr);
    };
    const int32_t columns = doc.GetSepPosCount();
    const double margin = w.margin >= 0 ? w.margin : std::max(right - left, 0.0);
    row.cellsNearView = true;
    row.coverLeft = left - margin;
    row.coverRight = right + margin;
    row.shownLeft = left;
    row.shownRight = right;
    row.frozenRight = double(view.GetNoScrollViewX()) * CellWidth(doc);
    row.runs.reserve(cells.size() + 4);
    row.colourFirst = n;
    row.colourEnd = 0;
    double nextX = w.coreX ? coreX(0) : 0;
    // The caret's cell (the one under edit holds the caret) shows all its text: the cells it
    // passes are cut from the left where its text ends.
    const CPointU caret = view.m_ViewData.m_ptLogicalCaret;
    const int64_t caretAt = caret.y == line ? caret.x - row.textStart : -1;
    double coveredTo = -HUGE_VAL;
    // The left edge of the cell's column: the right edge of the cell before it.
    double nextLeft = w.coreX ? 0 : edge(firstColumn);
    // Cell k's column from its left edge: its right edge (the cell is cut there; a hidden
    // column has no width) and the left edge of the next cell's column. Past the columns the
    // array holds, the next cell's start or nothing.
    struct CColumnSpan {
        double left, right, next;
    };
    const auto columnSpan = [&](size_t k, double columnLeft) {
        const bool lastCell = k + 1 == cells.size();
        const int32_t column = firstColumn + int32_t(k);
        const double next = !lastCell || column < columns ? edge(column + 1) : columnLeft;
        return CColumnSpan{columnLeft, column < columns || !lastCell ? next : HUGE_VAL, next};
    };
    const auto holdsCaret = [&](size_t k) { return caretAt >= cells[k].first && caretAt <= cells[k].second; };
    // A column wholly outside the cells laid out (not the first column, the heading columns
    // or the caret's cell): its run only places its units at the column's edge.
    const auto isFar = [&](size_t k, const CColumnSpan& span) {
        return !holdsCaret(k) && (k > 0 || firstColumn > 0) && span.left >= row.frozenRight &&
               (span.left >= row.coverRight || span.right <= row.coverLeft);
    };
    for (size_t k = 0; k < cells.size(); ++k) {
        const bool last = k + 1 == cells.size();
        const int32_t column = firstColumn + int32_t(k);
        CCellPlace place;
        if (w.coreX) {
            // A wrapped row: cells where the core puts them, each cut where the next starts.
            place.x = nextX;
            nextX = last ? HUGE_VAL : coreX(k + 1);
            place.right = nextX > place.x ? nextX : HUGE_VAL;
        } else {
            CColumnSpan span = columnSpan(k, nextLeft);
            place.left = span.left;
            place.right = span.right;
            nextLeft = span.next;
            if (isFar(k, span)) {
                // A far cell skips the steps below (a document of thousands of columns has
                // thousands such cells a row), and so do the far cells after it, up to the
                // caret's cell or a cell near the view (which the outer loop takes).
                for (;;) {
                    const int32_t from = std::clamp(cells[k].first, 0, n), to = std::clamp(cells[k].second, from, n);
                    if (to > from && w.farRuns)
                        row.runs.emplace_back(from, to - from, span.left, span.right, false,
                                              std::max(span.left, coveredTo));
                    if (k + 1 == cells.size()) {
                        row.endX = span.left;
                        break;
                    }
                    // Without their runs the cells right of the view need no walk: every later
                    // column starts further right, so all are far unless the caret is ahead.
                    // This rests on separators never decreasing (a hidden column repeats the
                    // one before); were one to go back, its cell would be left out unseen.
                    if (!w.farRuns && span.left >= std::max(row.coverRight, row.frozenRight) &&
                        caretAt < cells[k + 1].first) {
                        k = cells.size() - 1;
                        row.endX = edge(firstColumn + int32_t(k));
                        assert(row.endX >= span.left && SeparatorsRise(seps, firstColumn, cells.size()) &&
                               "separators never decrease");
                        break;
                    }
                    const CColumnSpan after = columnSpan(k + 1, nextLeft);
                    if (!isFar(k + 1, after))
                        break;
                    span = after;
                    nextLeft = after.next;
                    ++k;
                }
                continue;
            }
            // Proportional metrics: the core measures the row up to the cell (its text may
            // stand off its left edge), only for the cells that may be drawn; a cell far from
            // view keeps its column's edge.
            const bool near = place.right > place.left &&
                              ((place.right > row.coverLeft && place.left < row.coverRight) ||
                               place.left < row.frozenRight);
            place.x = ((proportional && (near || holdsCaret(k))) || (k == 0 && column == 0)) ? coreX(k) : place.left;
        }
        const int32_t from = std::clamp(cells[k].first, 0, n), to = std::clamp(cells[k].second, from, n);
        if (coveredTo > place.left)
            place.left = coveredTo;
        if (row.openCell < 0 && caretAt >= from && caretAt <= to && to > from && place.right > place.x) {
            row.openCell = row.textStart + from;
            coveredTo = std::max(place.right, Advance(doc, row.text, from, to, place.x));
            place.right = HUGE_VAL;
        }
        // The cells near the visible columns or among the heading columns are laid out.
        const double cellLeft = std::max(place.x, place.left);
        place.drawn = place.right > cellLeft &&
                      ((place.right > row.coverLeft && cellLeft < row.coverRight) || cellLeft < row.frozenRight);
        if (place.drawn || w.farRuns)
            AddRuns(view, row, from, to, w.longRow, true, place);
        if (place.drawn && to > from) {
            row.colourFirst = std::min(row.colourFirst, from);
            row.colourEnd = std::max(row.colourEnd, to);
        }
        if (last)
            row.endX = place.x;
    }
    if (row.colourEnd <= row.colourFirst)
        row.colourFirst = row.colourEnd = 0;
    return true;
}

/// Units of a long row of separated values read from the first cell near the visible
/// columns: at most this many (a cell longer than that shows its start only).
constexpr int64_t LongCellRowUnits = int64_t(1) << 16;

/// The row of a long unwrapped line of separated values: read from the start of the cell
/// of the first column near [left, right) (the heading columns when right is not past left).
bool LongCellRow(ov::CBasicView& view, const CPaneRowBounds& b, double left, double right, double cellMargin,
                 bool farRuns, CPaneRowText& row)
{
    CDocCore& doc = *view.m_pDoc;
    const double cw = std::max(CellWidth(doc), 1.0);
    if (right <= left)
        left = 0;  // the unscrolled pass over the heading columns
    const double margin = std::max(right - left, 0.0);
    const double fromColumns = std::clamp(std::floor((left - margin) / cw), 0.0, 2e9);
    const double toColumns = std::clamp(std::ceil((right + margin) / cw), 0.0, 2e9);
    const int32_t first = doc.ViewToColumn(int32_t(fromColumns), true);
    const int32_t past = doc.ViewToColumn(int32_t(toColumns), true);
    const CPointU start = first > 0 ? doc.CellToLogical(CPointU{first, b.line}, nullptr) : CPointU{0, b.line};
    if (start.y != b.line)
        return false;
    int64_t to = b.end;
    if (past < INT32_MAX) {
        const CPointU end = doc.CellToLogical(CPointU{int64_t(past) + 1, b.line}, nullptr);
        if (end.y == b.line && end.x > start.x)
            to = end.x;
    }
    const int64_t from = std::clamp<int64_t>(start.x, 0, b.end);
    to = std::clamp<int64_t>(std::min(to, from + LongCellRowUnits), from, b.end);
    row.text.resize(size_t(to - from));
    row.textStart = from;
    if (to > from) {
        const CLineTextSegment seg =
            doc.GetLineTextSegment(b.line, uint64_t(from), row.text.data(), int64_t(row.text.size()));
        if (seg.m_nStatus != 0 || seg.m_xStart != from)
            return false;
        row.text.resize(size_t(std::clamp<int64_t>(to - from, 0, seg.m_cch)));
    }
    CCellWindow w;
    w.firstColumn = from == 0 ? 0 : first;
    w.longRow = true;
    w.margin = cellMargin;
    w.farRuns = farRuns;
    if (!CellRuns(view, w, left, right, row))
        return false;
    row.shownLeft = left;
    return true;
}

/// The row of a wrapped line of separated values: the cells of [b.start, b.end) at the
/// core's x, read from the start of the cell the row starts inside.
bool WrappedCellRow(ov::CBasicView& view, const CPaneRowBounds& b, double left, double right, double cellMargin,
                    bool farRuns, CPaneRowText& row)
{
    CDocCore& doc = *view.m_pDoc;
    const int32_t column = b.start > 0 ? doc.LogicalToCell(CPointU{b.start, b.line}, false, false) : 0;
    const CPointU start = column > 0 ? doc.CellToLogical(CPointU{column, b.line}, nullptr) : CPointU{0, b.line};
    if (start.y != b.line || start.x > b.start || b.end - start.x > LongCellRowUnits)
        return false;
    row.text.resize(size_t(b.end - start.x));
    if (!row.text.empty()) {
        const CLineTextSegment seg =
            doc.GetLineTextSegment(b.line, uint64_t(start.x), row.text.data(), int64_t(row.text.size()));
        if (seg.m_nStatus != 0 || seg.m_xStart != start.x || seg.m_cch < int64_t(row.text.size()))
            return false;
    }
    row.textStart = start.x;
    CCellWindow w;
    w.firstColumn = column;
    w.skip = int32_t(b.start - start.x);
    w.coreX = true;
    w.margin = cellMargin;
    w.farRuns = farRuns;
    return CellRuns(view, w, left, right, row);
}

}  // namespace

double OVPaneDevX(const ov::CBasicView& view, CPointU pos, bool rowEnd, int64_t* pViewLine)
{
    const CDevPoint dev = view.LogicalToDevCore(pos, rowEnd, false, 0, pViewLine);
    const double scrolled = double(view.m_ViewData.m_ptScroll.x) * CellWidth(*view.m_pDoc);
    return dev.x - view.m_pDoc->m_CharsetInfo.m_dOriginX + scrolled;
}

double OVNearCellMargin(const CDocCore& doc)
{
    return 8 * std::max(CellWidth(doc), 1.0) + 2 * double(std::max(doc.m_CharsetInfo.m_nLineHeight, 1));
}

CPaneRowText OVPaneRowText(ov::CBasicView& view, int64_t viewLine, double left, double right, CPaneCellCuts* cuts,
                           double cellMargin, CPaneRowText* room, bool farRuns)
{
    CDocCore& doc = *view.m_pDoc;
    CPaneRowText row;
    if (room) {
        // The room's text keeps its units until the line's are read over them (a resize to
        // the same length then fills nothing).
        row.text.swap(room->text);
        row.runs.swap(room->runs);
        row.runs.clear();
    }
    row.viewLine = viewLine;
    if (viewLine < 0 || viewLine >= doc.GetViewLineCount()) {
        row.text.clear();
        return row;
    }
    const CPaneRowBounds b = OVPaneRowBounds(doc, viewLine);
    row.line = b.line;
    row.rowStart = b.start;
    row.rowEnd = b.end;
    const bool longRow = b.end - b.start > WholeRowUnits;
    int64_t from = b.start, to = b.end;
    if (longRow)
        LongRowUnits(doc, b, viewLine, left, right, from, to);
    row.textStart = from;
    if (to > from) {
        // One unit more: a start inside a surrogate pair moves back one unit. Only the units
        // read stay (at most the segment's count).
        row.text.resize(size_t(to - from + 1));
        const CLineTextSegment seg =
            doc.GetLineTextSegment(b.line, uint64_t(from), row.text.data(), int64_t(row.text.size()));
        row.textStart = seg.m_nStatus == 0 ? seg.m_xStart : from;
        row.text.resize(seg.m_nStatus == 0 ? size_t(std::clamp<int64_t>(to - seg.m_xStart, 0, seg.m_cch)) : 0);
    } else {
        row.text.clear();
    }
    if (doc.m_nCsvMode != 0 && !doc.m_pMarkdown) {
        // Rows of separated values: cells at their columns' x; a long row read from the
        // first cell near the view, a wrapped row cut at the cells the core wraps.
        const bool whole = b.start == 0 && b.end == b.lineLength;
        if (whole && !longRow && row.textStart == 0) {
            // CellRuns leaves the row as it was when it has no cells: no copy is needed.
            CCellWindow plain;
            plain.cuts = cuts;
            plain.margin = cellMargin;
            plain.farRuns = farRuns;
            if (CellRuns(view, plain, left, right, row))
                return row;
        } else {
            CPaneRowText cellRow = row;
            if (whole && longRow && LongCellRow(view, b, left, right, cellMargin, farRuns, cellRow))
                return cellRow;
            cellRow = row;
            if (!whole && WrappedCellRow(view, b, left, right, cellMargin, farRuns, cellRow))
                return cellRow;
        }
    }
    AddRuns(view, row, 0, int32_t(row.text.size()), longRow, false);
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
                                double right, double cellMargin, CPaneRowText* room, bool farRuns)
{
    const int64_t key = viewLine * 2 + (right <= left ? 1 : 0);
    const auto it = m_long.find(key);
    const CPointU caret = view.m_ViewData.m_ptLogicalCaret;
    if (it != m_long.end() && it->second.generation == generation && it->second.farRuns == farRuns &&
        it->second.row.coverLeft <= std::max(left, 0.0) &&
        it->second.row.coverRight >= right && (!it->second.row.cellsNearView || PosEqual(it->second.caret, caret)))
        return it->second.row;
    CPaneRowText row = OVPaneRowText(view, viewLine, left, right, &m_cuts, cellMargin, room, farRuns);
    if (row.rowEnd - row.rowStart > WholeRowUnits) {
        if (m_long.size() > 256)
            m_long.clear();
        m_long[key] = {generation, caret, farRuns, row};
    }
    return row;
}

double OVRowEndX(const ov::CBasicView& view, int64_t viewLine)
{
    CDocCore& doc = *view.m_pDoc;
    if (viewLine < 0 || viewLine >= doc.GetViewLineCount())
        return 0;
    const CPaneRowBounds b = OVPaneRowBounds(doc, viewLine);
    if (b.end - b.start > WholeRowUnits)
        return double(b.end - b.start) * CellWidth(doc);
    return OVPaneDevX(view, CPointU{b.end, b.line}, b.end < b.lineLength, nullptr);
}

double OVWidestRow(const ov::CBasicView& view, int64_t first, int64_t end, CPaneRowEnds* kept)
{
    double widest = 0;
    if (kept)
        kept->SetRowsInView(first, end);
    for (int64_t v = std::max<int64_t>(first, 0); v < end; ++v)
        widest = std::max(widest, kept ? kept->RowEndX(view, v) : OVRowEndX(view, v));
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

std::vector<CPaneHeading> OVColumnHeadings(const ov::CBasicView& view, double left, double right,
                                           double frozenRight)
{
    std::vector<CPaneHeading> out;
    const CDocCore& doc = *view.m_pDoc;
    if (doc.m_nCsvMode == 0)
        return out;
    const double cw = CellWidth(doc);
    const CViewData& d = view.m_ViewData;
    const std::vector<int32_t>& seps = doc.m_anSepPos;
    // The first column that ends right of left (the edges only grow).
    const auto first = std::upper_bound(seps.begin(), seps.end(), left / std::max(cw, 1e-9),
                                        [](double x, int32_t sep) { return x < double(sep); });
    auto add = [&](size_t i) {
        const int32_t from = i == 0 ? 0 : std::max(seps[i - 1], 0);
        if (seps[i] <= from)
            return;  // hidden
        CPaneHeading h;
        h.column = int32_t(i);
        h.left = double(from) * cw;
        h.right = double(seps[i]) * cw;
        h.text = ColumnHeading(int32_t(i), g_HostSettings.m_byteHeaderType);
        h.selected = d.m_nSelColFirst >= 0 && int64_t(i) >= std::min(d.m_nSelColFirst, d.m_nSelColLast) &&
                     int64_t(i) <= std::max(d.m_nSelColFirst, d.m_nSelColLast);
        out.push_back(std::move(h));
    };
    size_t i = 0;
    for (; i < seps.size() && double(i == 0 ? 0 : seps[i - 1]) * cw < frozenRight; ++i)
        add(i);
    for (i = std::max(i, size_t(first - seps.begin())); i < seps.size(); ++i) {
        if (double(i == 0 ? 0 : seps[i - 1]) * cw >= right)
            break;
        add(i);
    }
    return out;
}

int32_t OVHeadingColumnAt(const ov::CBasicView& view, double deviceX, bool clampRight)
{
    const CDocCore& doc = *view.m_pDoc;
    const std::vector<int32_t>& seps = doc.m_anSepPos;
    if (doc.m_nCsvMode == 0 || seps.empty() || deviceX < 0)
        return -1;
    const double column = deviceX / std::max(CellWidth(doc), 1e-9);
    // The first edge right of x ends the column that holds it (a hidden column's edge equals
    // the one before it, so it is never that first edge).
    const auto it = std::upper_bound(seps.begin(), seps.end(), column,
                                     [](double x, int32_t sep) { return x < double(sep); });
    if (it == seps.end())
        return clampRight ? int32_t(seps.size() - 1) : -1;
    return int32_t(it - seps.begin());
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
