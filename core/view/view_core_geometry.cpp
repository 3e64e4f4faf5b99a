// CViewCore: device coordinates of view rows and positions (fixed pitch and proportional
// fonts) and back, the window in characters, the frozen area, and printed pages with form
// feeds.
#include "core/view/view_core.h"

#include "core/document/layout/char_cluster.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/platform/locks.h"
#include "core/runtime/psort/parallel_for.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>

namespace {

constexpr double LeftOfAll = -DBL_MAX;
constexpr double RightOfAll = DBL_MAX;

/// A real character at which a device x may snap to the far side of its cluster.
bool IsRealChar(char16_t c) { return c != 0 && c != 0xFFFF && c != u'\r' && c != u'\n'; }

}  // namespace

int64_t CViewCore::GetNoScrollLogicalY() const { return std::max<int64_t>(m_pDoc->m_nFrozenLines, 0); }

int64_t CViewCore::GetNoScrollViewY() const
{
    const int64_t frozen = GetNoScrollLogicalY();
    if (frozen <= 0)
        return 0;
    const int64_t line = std::clamp<int64_t>(frozen, 0, std::max<int64_t>(m_pDoc->GetLineCount() - 1, 0));
    return m_pDoc->m_byWrapMode != 0 ? m_pDoc->LogicalToView(line, false) : line;
}

int32_t CViewCore::GetNoScrollViewX() const
{
    const CDocCore& doc = *m_pDoc;
    const int64_t k = doc.m_nFrozenColumns;
    if (doc.m_nCsvMode == 0 || k <= 0 || k >= int64_t(doc.m_anSepPos.size()))
        return 0;
    return doc.m_anSepPos[size_t(k - 1)];
}

double CViewCore::GetNoScrollDevX() const
{
    return m_pDoc->m_CharsetInfo.m_dOriginX + GetNoScrollViewX() * m_pDoc->m_CharsetInfo.m_dCellWidth;
}

int32_t CViewCore::RulerHeightCore(int32_t ruler) const
{
    int32_t height = m_pDoc->m_pConfig && m_pDoc->m_pConfig->m_CustomizeInfo.m_bShowRuler ? ruler : 0;
    if ((g_HostSettings.m_bShowHeader && m_pDoc->m_nCsvMode != 0) || m_pDoc->m_nCodePage == 65540)
        height += m_pDoc->m_CharsetInfo.m_nLineHeight;
    return height;
}

int32_t CViewCore::ViewToDevYCore(int64_t viewLine, bool frozen, int32_t ruler) const
{
    const int64_t frozenLines = GetNoScrollLogicalY();
    bool shift = viewLine >= 0;
    if (frozen && frozenLines > 0)
        shift = viewLine >= GetNoScrollViewY();
    const int64_t r = shift || !frozen ? viewLine - m_pData->m_ptScroll.y : viewLine;
    const int64_t limit = m_pDoc->m_CharsetInfo.m_nLayoutLimit;
    if (r <= -limit || r >= limit)
        return NoDevY32;
    return int32_t(RulerHeightCore(ruler) + m_pDoc->m_CharsetInfo.m_nLineHeight * r);
}

tagSIZEU CViewCore::PageSizePlain(int32_t width, int32_t height, int32_t ruler) const
{
    const CCharsetInfo& metrics = m_pDoc->m_CharsetInfo;
    tagSIZEU size;
    // A character width of 0 (or less) would divide to infinity: one column then.
    const double columns = metrics.m_dCellWidth > 0 ? (width - metrics.m_dOriginX) / metrics.m_dCellWidth + 1 : 1;
    size.cx = int32_t(std::clamp(columns, 1.0, double(INT32_MAX)));
    const int64_t lineHeight = metrics.m_nLineHeight;
    const int64_t rows = lineHeight > 0 ? (height - RulerHeightCore(ruler)) / lineHeight : 0;
    size.cy = std::max<int64_t>(rows - GetNoScrollViewY(), 1);
    return size;
}

int64_t CViewCore::DevY(int64_t viewLine, int32_t ruler) const
{
    const int64_t r = viewLine - m_pData->m_ptScroll.y;
    const int64_t limit = m_pDoc->m_CharsetInfo.m_nLayoutLimit;
    if (r <= -limit || r >= limit)
        return NoDevY;
    const int64_t y = RulerHeightCore(ruler) + m_pDoc->m_CharsetInfo.m_nLineHeight * r;
    return int32_t(y) == NoDevY32 ? NoDevY : y;
}

bool CViewCore::UsesProportionalMetrics() const
{
    return (m_pDoc->m_CharsetInfo.m_bProportional & 1) != 0 && m_pDoc->m_nCodePage != 65540;
}

/// Device width of the first count units of a row's text (rowLen units from the row start).
double CViewCore::RowWidth(const char16_t* row, int32_t rowLen, int32_t count, bool lineStart, int64_t line) const
{
    const CCharsetInfo& metrics = m_pDoc->m_CharsetInfo;
    const bool simple = m_pDoc->IsSimpleLine(line);
    const int32_t startCol = lineStart ? 0 : -1;
    if (g_HostSettings.m_bUseDirectWrite)
        return simple ? metrics.GetStringWidthSimple(row, rowLen, count, startCol, m_pDoc, line)
                      : metrics.GetStringWidth(row, rowLen, count, startCol, m_pDoc, line);
    return double(simple ? metrics.GetStringWidthIntSimple(row, rowLen, count, startCol, m_pDoc, line)
                         : metrics.GetStringWidthInt(row, rowLen, count, startCol, m_pDoc, line));
}

/// Width of the wrap indent of a continuation row (0 when it is off).
double CViewCore::WrapIndentWidth(const CStrLine& rec, const char16_t* text, int32_t len) const
{
    const CDocCore& doc = *m_pDoc;
    if (!doc.m_pConfig || !(doc.m_pConfig->m_CustomizeInfo.m_bWrapIndent & 1))
        return 0;
    return rec.GetIndentWrap(&doc, text, len, doc.m_pConfig->m_CustomizeInfo.m_bWrapIndent) *
           doc.m_CharsetInfo.m_dCellWidth;
}

/// The device x (before the margin and the scroll) of index x of a line in proportional
/// metrics, with its view line; x past the end lies whole characters past the line's end.
double CViewCore::ProportionalX(int64_t line, int64_t x, bool rowEnd, int64_t& viewLine) const
{
    CDocCore& doc = *m_pDoc;
    ov::CCriticalSectionLock lock(doc.m_aLines.m_cs);
    viewLine = doc.LogicalToView(line, false);
    const CStrLine* rec = doc.GetStrLine(line);
    if (!rec)
        return -1;
    CLineBuf buf;
    int32_t len = 0;
    const char16_t* text = rec->GetPreviewString(&doc, buf, line, len);
    if (!text)
        text = u"";
    const int32_t at = int32_t(std::min<int64_t>(x, len));
    int32_t row = 0;
    const int32_t rowStart = doc.m_byWrapMode != 0 ? rec->PosToPrevRetPos(&doc, at, rowEnd, &row) : 0;
    double width = RowWidth(text + rowStart, len - rowStart, at - rowStart, rowStart == 0, line);
    if (row > 0)
        width += WrapIndentWidth(*rec, text, len);
    if (x > len)
        width += double(x - len) * doc.m_CharsetInfo.m_dCellWidth;
    viewLine += row;
    return width;
}

CDevPoint CViewCore::LogicalToDevCore(CPointU pos, bool rowEnd, bool frozenColumns, int32_t ruler,
                                      int64_t* pViewLine) const
{
    const CCharsetInfo& metrics = m_pDoc->m_CharsetInfo;
    const double scroll = double(m_pData->m_ptScroll.x);
    CDevPoint dev;
    int64_t viewLine = 0;
    if (pos.x == 0) {
        viewLine = m_pDoc->LogicalToView(pos.y, true);
        dev.x = metrics.m_dOriginX - scroll * m_pDoc->GetCxChar(pos.y);
    } else if (pos.x < 0) {
        dev.x = LeftOfAll;
    } else if (pos.x == 0x7FFFFFFF) {
        viewLine = m_pDoc->LogicalToView(pos.y, true);
        dev.x = RightOfAll;
    } else if (UsesProportionalMetrics()) {
        dev.x = ProportionalX(pos.y, pos.x, rowEnd, viewLine) + metrics.m_dOriginX - scroll * metrics.m_dCellWidth;
    } else {
        const CPointU view = m_pDoc->LogicalToView(pos, rowEnd, false);
        viewLine = view.y;
        dev.x = metrics.m_dOriginX + (double(view.x) - scroll) * m_pDoc->GetCxChar(pos.y);
    }
    if (pViewLine)
        *pViewLine = viewLine;
    dev.y = DevY(viewLine, ruler);
    if (frozenColumns)
        dev.x = FrozenColumnsX(dev.x, pos.y);
    return dev;
}

// Left of the frozen columns' edge a position is drawn unscrolled; a scrolled position
// that falls under the frozen columns cannot be shown.
double CViewCore::FrozenColumnsX(double x, int64_t line) const
{
    const CCharsetInfo& metrics = m_pDoc->m_CharsetInfo;
    const int64_t c = m_pData->m_ptScroll.x;
    const int32_t frozenEnd = GetNoScrollViewX();
    if (frozenEnd <= 0 || c <= 0 || x == LeftOfAll || x == RightOfAll)
        return x;
    const double cx = m_pDoc->GetCxChar(line);
    if (metrics.m_dOriginX + double(frozenEnd - c) * metrics.m_dCellWidth > x)
        return x + double(c) * cx;
    if (metrics.m_dOriginX + double(frozenEnd) * metrics.m_dCellWidth > x)
        return LeftOfAll;
    return x;
}

CDevPoint CViewCore::ViewToDevCore(CPointU view, int32_t ruler) const
{
    CDocCore& doc = *m_pDoc;
    const CCharsetInfo& metrics = doc.m_CharsetInfo;
    const double scroll = double(m_pData->m_ptScroll.x);
    CDevPoint dev;
    if (view.x < 0) {
        dev.x = LeftOfAll;
    } else if (view.x == 0x7FFFFFFF) {
        dev.x = RightOfAll;
    } else if (view.x == 0 || !UsesProportionalMetrics()) {
        dev.x = metrics.m_dOriginX + (double(view.x) - scroll) * metrics.m_dCellWidth;
    } else {
        // The row of the view line, measured up to the logical index the view column holds.
        const CPointU pos = doc.ViewToLogical(view, 0x10, -1);
        const int64_t row = view.y - doc.LogicalToView(pos.y, false);
        double width = 0;
        {
            ov::CCriticalSectionLock lock(doc.m_aLines.m_cs);
            const CStrLine* rec = doc.GetStrLine(pos.y);
            CLineBuf buf;
            int32_t len = 0;
            const char16_t* text = rec ? rec->GetPreviewString(&doc, buf, pos.y, len) : nullptr;
            if (!text) {
                width = -1;
            } else {
                const int32_t rowStart = row > 0 && doc.m_byWrapMode != 0 ? rec->GetRetPos(&doc, row) : 0;
                const int32_t at = int32_t(std::clamp<int64_t>(pos.x, rowStart, len));
                width = RowWidth(text + rowStart, len - rowStart, at - rowStart, rowStart == 0, pos.y);
                if (row > 0)
                    width += WrapIndentWidth(*rec, text, len);
                if (pos.x > len)
                    width += double(pos.x - len) * metrics.m_dCellWidth;
            }
        }
        dev.x = width + metrics.m_dOriginX - scroll * metrics.m_dCellWidth;
    }
    dev.y = DevY(view.y, ruler);
    return dev;
}

CPointU CViewCore::DevToLogicalProportionalCore(double x, int64_t viewLine, int32_t* pOut, bool* pRowEnd, bool snap,
                                                int32_t ruler, bool skipZeroWidth) const
{
    (void)ruler;
    CDocCore& doc = *m_pDoc;
    const CCharsetInfo& metrics = doc.m_CharsetInfo;
    if (pRowEnd)
        *pRowEnd = false;
    ov::CCriticalSectionLock lock(doc.m_aLines.m_cs);
    int32_t row = 0;
    const int64_t line = doc.ViewToLogicalRet(viewLine, &row, -1, pOut);
    const CStrLine* rec = line >= 0 && line < doc.GetLineCount() ? doc.GetStrLine(line) : nullptr;
    if (x <= 0 || !rec)
        return {0, line};
    CLineBuf buf;
    int32_t len = 0;
    const char16_t* text = rec->GetPreviewString(&doc, buf, line, len);
    if (!text)
        return {0, line};
    const bool wraps = doc.m_byWrapMode != 0 && !doc.IsSmall();
    const int32_t rows = wraps ? std::max(rec->GetLines(&doc), 1) : 1;
    const int32_t rowStart = wraps && row > 0 ? rec->GetRetPos(&doc, row) : 0;
    if (row > 0)
        x -= WrapIndentWidth(*rec, text, len);
    if (x > GetNoScrollDevX())
        x += double(m_pData->m_ptScroll.x) * metrics.m_dCellWidth;
    const double rel = x - metrics.m_dOriginX;
    const int32_t count =
        doc.DevToLen(rel, text + rowStart, text + len, doc.IsVirtualSpace(), line, len, 0, nullptr, nullptr);
    int64_t index = rowStart + std::max(count, 0);
    if (snap) {
        const int32_t nextRow = row + 1 < rows ? rec->GetRetPos(&doc, row + 1) : len;
        if (row + 1 < rows && index >= nextRow) {
            index = nextRow;
            if (pRowEnd)
                *pRowEnd = true;
        } else if (index < len && IsRealChar(text[index])) {
            index = SnapToCluster(text, len, rowStart, int32_t(index), rel, line, skipZeroWidth);
        }
    }
    return {std::max<int64_t>(index, 0), line};
}

/// index, or the end of the cluster at index when rel lies strictly nearer its right edge
/// (in separated values only within one column).
int32_t CViewCore::SnapToCluster(const char16_t* text, int32_t len, int32_t rowStart, int32_t index, double rel,
                                 int64_t line, bool skipZeroWidth) const
{
    const double left = RowWidth(text + rowStart, len - rowStart, index - rowStart, rowStart == 0, line);
    if (!(rel > left))
        return index;
    const char16_t* end = NextCharCluster(text + index, text + len);
    if (skipZeroWidth)
        while (end < text + len && *end == 0x200B)
            ++end;
    const int32_t clusterEnd = int32_t(end - text);
    if (clusterEnd <= index)
        return index;
    const double right = RowWidth(text + rowStart, len - rowStart, clusterEnd - rowStart, rowStart == 0, line);
    if (!(right - rel < rel - left))
        return index;
    if (m_pDoc->m_nCsvMode != 0 &&
        m_pDoc->LogicalToColumn({index, line}, false) != m_pDoc->LogicalToColumn({clusterEnd, line}, false))
        return index;
    return clusterEnd;
}

/// The lines the pages are counted over: the document, or the selection's lines from the
/// row of its top; an empty last line (text that ends with a line break) has no row.
CViewCore::CPageLines CViewCore::PagedLines(bool selection) const
{
    CDocCore& doc = *m_pDoc;
    const int64_t lines = doc.GetLineCount();
    CPageLines range{0, lines - 1, 0};
    if (selection && m_pData->m_bSel) {
        CPointU top, bottom;
        GetLogicalSelTopBottom(top, bottom, false);
        range.first = std::max<int64_t>(top.y, 0);
        range.last = std::min(bottom.y, lines - 1);
        range.firstRow = doc.LogicalToView(top, false, false).y - doc.LogicalToView(range.first, false);
    }
    if (range.last == lines - 1 && range.last > range.first && doc.GetLineLength(range.last, false) == 0)
        --range.last;
    return range;
}

/// Rows of one line: its view rows when rows are counted (the last line's up to the view
/// line count), else 1.
int64_t CViewCore::PageRowsOf(int64_t line, bool countRows) const
{
    if (!countRows)
        return 1;
    CDocCore& doc = *m_pDoc;
    const int64_t view0 = doc.LogicalToView(line, false);
    const int64_t next = line + 1 < doc.GetLineCount() ? doc.LogicalToView(line + 1, false) : doc.GetViewLineCount();
    return std::max<int64_t>(next - view0, 1);
}

/// The form feed of a line that breaks pages: 0 none, 1 at its start, 2 at its end.
int CViewCore::PageFormFeed(int64_t line) const
{
    if (m_pDoc->m_nCsvMode != 0)
        return 0;
    const CStrLine* rec = m_pDoc->RecordAt(line);
    return rec ? rec->FindFormFeed(m_pDoc) : 0;
}

// Calls page(index, firstViewLine, lastViewLine) for every page in order until it returns
// false; true when a form feed broke a page. A page holds pageLines rows; outside separated
// values a line that starts with a form feed begins a new page (unless the page is still
// empty) and one that ends with a form feed ends its page.
template <class TPage>
bool CViewCore::WalkPages(bool selection, int64_t pageLines, bool countRows, TPage&& page) const
{
    bool brokeByFormFeed = false;
    CDocCore& doc = *m_pDoc;
    const CPageLines range = PagedLines(selection);
    int64_t index = 0, rows = 0, pageFirst = -1, pageLast = -1;
    auto closePage = [&] {
        const bool more = page(index, pageFirst, pageLast);
        ++index;
        rows = 0;
        pageFirst = pageLast = -1;
        return more;
    };
    for (int64_t line = range.first; line <= range.last; ++line) {
        const int ff = PageFormFeed(line);
        if (ff == 1 && rows > 0) {
            brokeByFormFeed = true;
            if (!closePage())
                return true;
        }
        const int64_t view0 = doc.LogicalToView(line, false);
        const int64_t n = PageRowsOf(line, countRows);
        for (int64_t r = line == range.first ? range.firstRow : 0; r < n; ++r) {
            if (rows == pageLines && !closePage())
                return brokeByFormFeed;
            if (pageFirst < 0)
                pageFirst = view0 + r;
            pageLast = view0 + r;
            ++rows;
        }
        if (ff == 2 && line < range.last) {
            brokeByFormFeed = true;
            if (!closePage())
                return true;
        }
    }
    page(index, pageFirst, pageLast);
    return brokeByFormFeed;
}

/// Whether a line of [first, last] starts or ends with a form feed. Lines held in memory
/// are looked at on the pool (reading them changes nothing); others one by one here.
bool CViewCore::AnyFormFeed(int64_t first, int64_t last) const
{
    CDocCore& doc = *m_pDoc;
    const int64_t n = last - first + 1;
    const bool inMemory = !doc.UsesTempFile() && !doc.ReadsLinesInPlace();
    if (!inMemory || g_nMaxThread < 2 || n < m_tuning.m_nParallelSels) {
        for (int64_t line = first; line <= last; ++line)
            if (PageFormFeed(line) != 0)
                return true;
        return false;
    }
    std::atomic<bool> found{false};
    const int64_t block = 65536;
    ParallelSortDetail::ParallelFor<int64_t>((n + block - 1) / block, 1, [&](int64_t b) {
        if (found.load(std::memory_order_relaxed))
            return;
        const int64_t end = std::min(first + (b + 1) * block, last + 1);
        for (int64_t line = first + b * block; line < end; ++line) {
            const CStrLine* rec = doc.RecordAt(line);
            if (rec && rec->InMemory() && rec->FindFormFeed(&doc) != 0) {
                found.store(true, std::memory_order_relaxed);
                return;
            }
        }
    });
    return found.load();
}

/// The rows of the paged lines when no form feed breaks a page among them; -1 when one may.
int64_t CViewCore::RowsWithoutFormFeeds(bool selection, bool countRows) const
{
    CDocCore& doc = *m_pDoc;
    const CPageLines range = PagedLines(selection);
    if (range.last < range.first)
        return 0;
    if (doc.m_nCsvMode == 0 && AnyFormFeed(range.first, range.last))
        return -1;
    if (!countRows)
        return range.last - range.first + 1;
    const int64_t end = range.last + 1 < doc.GetLineCount() ? doc.LogicalToView(range.last + 1, false)
                                                            : doc.LogicalToView(range.last, false) +
                                                                  PageRowsOf(range.last, true);
    return std::max<int64_t>(end - doc.LogicalToView(range.first, false) - range.firstRow, 0);
}

// Every line counts its view rows when lines wrap, when they are not plain records in
// memory, or in a compare document; else every line is one row.
bool CViewCore::PagesCountRows() const
{
    const CDocCore& doc = *m_pDoc;
    return doc.m_byWrapMode != 0 || doc.UsesTempFile() || doc.ReadsLinesInPlace() || doc.IsInCompare();
}

int64_t CViewCore::GetTotalPages(bool selection, int32_t pageLines, bool& formFeed) const
{
    formFeed = false;
    if (pageLines <= 0)
        return 1;
    // Without form feeds the pages follow from the row count alone.
    const int64_t rows = RowsWithoutFormFeeds(selection, PagesCountRows());
    if (rows >= 0)
        return std::max<int64_t>((rows + pageLines - 1) / pageLines, 1);
    int64_t pages = 0;
    formFeed = WalkPages(selection, pageLines, PagesCountRows(), [&](int64_t, int64_t, int64_t) {
        ++pages;
        return true;
    });
    return std::max<int64_t>(pages, 1);
}

int64_t CViewCore::ViewToPage(int64_t viewLine, int32_t pageLines, int64_t& lineInPage) const
{
    lineInPage = -1;
    if (pageLines <= 0)
        return 0;
    bool formFeed = false;
    const int64_t total = GetTotalPages(false, pageLines, formFeed);
    if (!formFeed) {
        lineInPage = viewLine % pageLines;
        return viewLine / pageLines;
    }
    int64_t found = -1;
    WalkPages(false, pageLines, PagesCountRows(), [&](int64_t index, int64_t firstView, int64_t lastView) {
        if (firstView >= 0 && firstView <= viewLine && lastView >= viewLine) {
            found = index;
            lineInPage = viewLine - firstView;
            return false;
        }
        return true;
    });
    return found >= 0 ? found : total;
}

int64_t CViewCore::PageToView(int32_t page, int32_t pageLines, int64_t* pLastViewLine, bool selection) const
{
    return PageToViewSub(page, pageLines, pLastViewLine, selection, PagesCountRows());
}

int64_t CViewCore::PageToViewCompare(int32_t page, int32_t pageLines, int64_t* pLastViewLine, bool selection) const
{
    return PageToViewSub(page, pageLines, pLastViewLine, selection, true);
}

int64_t CViewCore::PageToViewSub(int32_t page, int32_t pageLines, int64_t* pLastViewLine, bool selection,
                                 bool countRows) const
{
    if (pageLines <= 0)
        return 1;
    int64_t first = 0, last = 0;
    WalkPages(selection, pageLines, countRows, [&](int64_t index, int64_t firstView, int64_t lastView) {
        first = std::max<int64_t>(firstView, 0);
        last = std::max<int64_t>(lastView, 0);
        return index < page;
    });
    if (pLastViewLine)
        *pLastViewLine = last;
    return first;
}
