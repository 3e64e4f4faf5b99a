// CViewCore: device coordinates of view rows and positions (fixed pitch), the window in
// characters, the frozen area, and printed pages with form feeds.
#include "core/view/view_core.h"

#include "core/runtime/config/config_core.h"
#include "core/runtime/host/host_settings.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

constexpr double LeftOfAll = -DBL_MAX;
constexpr double RightOfAll = DBL_MAX;

}  // namespace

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
    // Frozen columns are not kept by the document yet.
    return 0;
}

double CViewCore::GetNoScrollDevX() const { return m_pDoc->m_CharsetInfo.m_dOriginX + GetNoScrollViewX() * m_pDoc->m_CharsetInfo.m_dCellWidth; }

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

CDevPoint CViewCore::LogicalToDevCore(CPointU pos, bool rowEnd, bool frozenColumns, int32_t ruler,
                                      int64_t* pViewLine) const
{
    (void)frozenColumns;  // no frozen columns yet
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
    } else {
        const CPointU view = m_pDoc->LogicalToView(pos, rowEnd, false);
        viewLine = view.y;
        dev.x = metrics.m_dOriginX + (double(view.x) - scroll) * m_pDoc->GetCxChar(pos.y);
    }
    if (pViewLine)
        *pViewLine = viewLine;
    dev.y = DevY(viewLine, ruler);
    return dev;
}

CDevPoint CViewCore::ViewToDevCore(CPointU view, int32_t ruler) const
{
    const CCharsetInfo& metrics = m_pDoc->m_CharsetInfo;
    CDevPoint dev;
    if (view.x < 0)
        dev.x = LeftOfAll;
    else if (view.x == 0x7FFFFFFF)
        dev.x = RightOfAll;
    else
        dev.x = metrics.m_dOriginX + double(view.x - m_pData->m_ptScroll.x) * metrics.m_dCellWidth;
    dev.y = DevY(view.y, ruler);
    return dev;
}

// Calls page(index, firstViewLine, lastViewLine) for every page in order until it
// returns false; true when a form feed broke a page. A page holds pageLines rows; outside separated values a line that
// starts with a form feed begins a new page (unless the page is still empty) and one
// that ends with a form feed ends its page.
template <class TPage>
bool CViewCore::WalkPages(bool selection, int64_t pageLines, TPage&& page) const
{
    bool brokeByFormFeed = false;
    CDocCore& doc = *m_pDoc;
    const int64_t lines = doc.GetLineCount();
    int64_t first = 0, last = lines - 1, firstRow = 0;
    if (selection && m_pData->m_bSel) {
        CPointU top, bottom;
        GetLogicalSelTopBottom(top, bottom, false);
        first = std::max<int64_t>(top.y, 0);
        last = std::min(bottom.y, lines - 1);
        firstRow = doc.LogicalToView(top, false, false).y - doc.LogicalToView(first, false);
    }
    // An empty last line (text that ends with a line break) has no row.
    if (last == lines - 1 && last > first && doc.GetLineLength(last, false) == 0)
        --last;
    const bool countRows = doc.m_byWrapMode != 0 || doc.UsesTempFile() || doc.ReadsLinesInPlace();
    const bool formFeeds = doc.m_nCsvMode == 0;
    int64_t index = 0, rows = 0, pageFirst = -1, pageLast = -1;
    auto closePage = [&] {
        const bool more = page(index, pageFirst, pageLast);
        ++index;
        rows = 0;
        pageFirst = pageLast = -1;
        return more;
    };
    for (int64_t line = first; line <= last; ++line) {
        const int ff = formFeeds ? doc.GetStrLine(line) ? doc.GetStrLine(line)->FindFormFeed(&doc) : 0 : 0;
        if (ff == 1 && rows > 0) {
            brokeByFormFeed = true;
            if (!closePage())
                return true;
        }
        const int64_t view0 = doc.LogicalToView(line, false);
        int64_t n = 1;
        if (countRows)
            n = line + 1 < lines ? doc.LogicalToView(line + 1, false) - view0 : 1;
        for (int64_t r = line == first ? firstRow : 0; r < n; ++r) {
            if (rows == pageLines && !closePage())
                return brokeByFormFeed;
            if (pageFirst < 0)
                pageFirst = view0 + r;
            pageLast = view0 + r;
            ++rows;
        }
        if (ff == 2 && line < last) {
            brokeByFormFeed = true;
            if (!closePage())
                return true;
        }
    }
    page(index, pageFirst, pageLast);
    return brokeByFormFeed;
}

int64_t CViewCore::GetTotalPages(bool selection, int32_t pageLines, bool& formFeed) const
{
    formFeed = false;
    if (pageLines <= 0)
        return 1;
    int64_t pages = 0;
    formFeed = WalkPages(selection, pageLines, [&](int64_t, int64_t, int64_t) {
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
    WalkPages(false, pageLines, [&](int64_t index, int64_t firstView, int64_t lastView) {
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
    if (pageLines <= 0)
        return 1;
    int64_t first = 0, last = 0;
    WalkPages(selection, pageLines, [&](int64_t index, int64_t firstView, int64_t lastView) {
        first = std::max<int64_t>(firstView, 0);
        last = std::max<int64_t>(lastView, 0);
        return index < page;
    });
    if (pLastViewLine)
        *pLastViewLine = last;
    return first;
}
