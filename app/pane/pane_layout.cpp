/*
 * Keeps the scroll position of a pane valid and derives from it which rows and columns show where.
 * The setters force their input into a usable range and, where the scroll limits depend on it,
 * clamp the scroll position at once; the queries compute their results afresh from the stored
 * values. Clamping only ever pulls the position in, so a limit that shrinks and grows again does
 * not bring the old position back: sizes and counts belong before the scrolling that relies on
 * them.
 */
#include "app/pane/pane_layout.h"

#include <algorithm>
#include <cmath>

void CPaneLayout::SetMetrics(double columnWidth, int32_t rowHeight)
{
    // Both values must stay positive: the row height is a divisor in the row computations. A NaN
    // column width fails the comparison and becomes 1 too.
    m_dColumnWidth = columnWidth > 0 ? columnWidth : 1;
    m_nRowHeight = std::max(rowHeight, 1);
    Clamp();
}

void CPaneLayout::SetViewLineCount(int64_t lines)
{
    m_nViewLines = std::max<int64_t>(lines, 1);
    Clamp();
}

void CPaneLayout::SetGutter(bool shown, int32_t columns)
{
    m_bGutter = shown;
    m_nGutterColumns = shown ? std::max(columns, 1) : 0;
    Clamp();
}

void CPaneLayout::SetSize(int32_t width, int32_t height)
{
    m_nWidth = std::max(width, 0);
    m_nHeight = std::max(height, 0);
    Clamp();
}

void CPaneLayout::SetContentWidth(double width)
{
    m_dContentWidth = std::max(width, 0.0);
    Clamp();
}

void CPaneLayout::SetFrozenRows(int64_t rows)
{
    m_nFrozenRows = std::max<int64_t>(rows, 0);
    Clamp();
}

void CPaneLayout::SetHeaderHeight(int32_t height)
{
    m_nHeaderHeight = std::max(height, 0);
    Clamp();
}

void CPaneLayout::SetFrozenWidth(double width)
{
    // An infinite or NaN width counts as nothing frozen. No clamping is needed, as the scroll
    // limits do not depend on this width.
    m_dFrozenWidth = std::isfinite(width) ? std::max(width, 0.0) : 0;
}

// The half is applied on reading, so the full width asked for returns when the pane widens again.
double CPaneLayout::FrozenWidth() const { return std::min(m_dFrozenWidth, TextWidth() / 2); }

int64_t CPaneLayout::FrozenRows() const
{
    // Since FullRows is at least 1, the result is never negative. With 5 full rows and 10 asked
    // for, 4 are frozen and one scrolls.
    return std::min({m_nFrozenRows, FullRows() - 1, m_nViewLines});
}

int64_t CPaneLayout::FullRows() const
{
    // The inset counts at top and bottom. A height of 100 with rows of 16 and no band leaves 92,
    // so 5 rows fit whole; a pane too small gives a negative number here, raised to 1 below.
    const double usable = m_nHeight - 2 * Inset - m_nHeaderHeight;
    return std::max<int64_t>(int64_t(std::floor(usable / m_nRowHeight)), 1);
}

int64_t CPaneLayout::MaxTopViewLine() const { return std::max<int64_t>(m_nViewLines - FullRows(), 0); }

bool CPaneLayout::ScrollToViewLine(int64_t line)
{
    const int64_t top = std::clamp<int64_t>(line, 0, MaxTopViewLine());
    const bool moved = top != m_nTopViewLine;
    m_nTopViewLine = top;
    return moved;
}

bool CPaneLayout::EnsureRowVisible(int64_t line)
{
    line = std::clamp<int64_t>(line, 0, m_nViewLines - 1);
    const int64_t frozen = FrozenRows();
    if (line < frozen)
        return false;
    if (line < m_nTopViewLine + frozen)
        return ScrollToViewLine(line - frozen);
    if (line >= m_nTopViewLine + FullRows())
        return ScrollToViewLine(line - FullRows() + 1);
    return false;
}

double CPaneLayout::TextWidth() const { return std::max(m_nWidth - GutterWidth() - 2 * Inset, 0.0); }

double CPaneLayout::MaxScrollX() const
{
    // One column of slack so that a caret after the widest text can be shown; nothing to
    // scroll when wrapping (content width 0).
    if (m_dContentWidth <= 0)
        return 0;
    return std::max(m_dContentWidth + m_dColumnWidth - TextWidth(), 0.0);
}

bool CPaneLayout::SetScrollX(double x)
{
    const double clamped = std::clamp(x, 0.0, MaxScrollX());
    const bool moved = clamped != m_dScrollX;
    m_dScrollX = clamped;
    return moved;
}

bool CPaneLayout::EnsureXVisible(double left, double right)
{
    const double width = TextWidth(), frozen = FrozenWidth();
    if (frozen > 0 && left < frozen)
        return false;  // the frozen columns never scroll
    // A place under the frozen columns (or left of the view) scrolls in right of them.
    if (left < m_dScrollX + frozen)
        return SetScrollX(left - frozen);
    // A span wider than the text area shows its start: with nothing frozen, [500, 800) in a width
    // of 200 scrolls to 500, not 600.
    if (right > m_dScrollX + width)
        return SetScrollX(std::min(left, right - width));
    return false;
}

CPaneRows CPaneLayout::VisibleRows() const
{
    const double usable = std::max(m_nHeight - TextTop(), 0.0);
    const int64_t rows = std::max<int64_t>(int64_t(std::ceil(usable / m_nRowHeight)), 1);
    // The frozen rows take the first rows: the scrolled ones start that many lines lower.
    const int64_t first = m_nTopViewLine + FrozenRows();
    // Rows are rounded up here, unlike in FullRows, to include one cut at the bottom. The outer
    // max keeps the range empty, not reversed, when the document ends within the frozen rows.
    return {first, std::max(first, std::min(m_nViewLines, m_nTopViewLine + rows))};
}

double CPaneLayout::RowY(int64_t line) const
{
    if (line >= 0 && line < FrozenRows())
        return TextTop() + double(line) * m_nRowHeight;
    // Lines under the frozen rows lie before rows.first and so get NoRow, although they are past
    // the top line.
    const CPaneRows rows = VisibleRows();
    if (line < rows.first || line >= rows.end)
        return NoRow;
    return TextTop() + double(line - m_nTopViewLine) * m_nRowHeight;
}

int64_t CPaneLayout::ViewLineAtY(double y) const
{
    // Floor, not truncation: a y slightly above the text must give -1, the line before the top,
    // and not row 0.
    const double rel = std::floor((y - TextTop()) / m_nRowHeight);
    if (rel >= 0 && rel < double(FrozenRows()))
        return int64_t(rel);
    // rel is small (widget pixels / row height), so the sum cannot overflow.
    const int64_t line = m_nTopViewLine + int64_t(std::clamp(rel, -1e12, 1e12));
    return std::clamp<int64_t>(line, 0, m_nViewLines - 1);
}

double CPaneLayout::GutterWidth() const
{
    // The digits with half a column on either side.
    return m_bGutter ? (m_nGutterColumns + 1) * m_dColumnWidth : 0;
}

CPaneRange CPaneLayout::VerticalRange() const
{
    // The page is cut to the line count, so upper minus page equals MaxTopViewLine and is 0 for a
    // document that fits.
    return {0, double(m_nViewLines), double(m_nTopViewLine), double(std::min(FullRows(), m_nViewLines)), 1};
}

CPaneRange CPaneLayout::HorizontalRange() const
{
    const double page = TextWidth();
    return {0, std::max(page + MaxScrollX(), page), m_dScrollX, page, m_dColumnWidth};
}

void CPaneLayout::Clamp()
{
    // Neither limit is ever below 0, which std::clamp requires of its bounds.
    m_nTopViewLine = std::clamp<int64_t>(m_nTopViewLine, 0, MaxTopViewLine());
    m_dScrollX = std::clamp(m_dScrollX, 0.0, MaxScrollX());
}
