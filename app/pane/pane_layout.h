#pragma once
// CPaneLayout: where the rows of an editor pane go. The scroll position is a top view line
// (64-bit) and an x in device units; the visible view lines, their widget y, the gutter and
// the scroll ranges follow from the view-line count, the row height and the gutter width.

#include <cstdint>

/// A scroll range as the toolkit's adjustment holds it: in view lines (vertical) or device
/// units (horizontal), never in document-tall pixels.
struct CPaneRange {
    double lower = 0;
    double upper = 0;
    double value = 0;
    double page = 0;
    double step = 1;
};

/// Half-open range [first, end) of view lines.
struct CPaneRows {
    int64_t first = 0;
    int64_t end = 0;
};

class CPaneLayout {
public:
    /// The text's inset from the widget's edges, in widget pixels.
    static constexpr double Inset = 4;
    /// Sentinel of RowY for a row that is not shown.
    static constexpr double NoRow = -1e300;

    /// Row height in widget pixels (at least 1) and the width of one column.
    void SetMetrics(double columnWidth, int32_t rowHeight);
    /// The number of view lines of the document (at least 1 is laid out).
    void SetViewLineCount(int64_t lines);
    /// The gutter: shown or not, and the columns of its widest number (OVGutterColumns).
    void SetGutter(bool shown, int32_t columns);
    /// The widget's size in pixels.
    void SetSize(int32_t width, int32_t height);
    /// The widest text in device units (0 with wrapping: nothing to scroll sideways).
    void SetContentWidth(double width);
    /// View lines [0, rows) stay at the top while the rest scrolls under them (heading
    /// lines); held so that one scrolled row always remains.
    void SetFrozenRows(int64_t rows);
    /// A band of that height (widget pixels) above the rows: the column headings of a
    /// separated-values document; 0 (none) by default.
    void SetHeaderHeight(int32_t height);
    int32_t HeaderHeight() const { return m_nHeaderHeight; }
    /// Widget y of the top of the first row (below the inset and the heading band).
    double TextTop() const { return Inset + m_nHeaderHeight; }

    int64_t ViewLineCount() const { return m_nViewLines; }
    double ContentWidth() const { return m_dContentWidth; }
    double ColumnWidth() const { return m_dColumnWidth; }
    int32_t RowHeight() const { return m_nRowHeight; }
    int32_t Width() const { return m_nWidth; }
    int32_t Height() const { return m_nHeight; }

    /// Rows that fit whole, at least 1.
    int64_t FullRows() const;
    /// The largest top line: the last view line then sits on the last full row.
    int64_t MaxTopViewLine() const;
    int64_t TopViewLine() const { return m_nTopViewLine; }
    /// Scrolls so that line is the top row (clamped to [0, MaxTopViewLine]); true when it moved.
    bool ScrollToViewLine(int64_t line);
    /// Scrolls by the fewest rows that show line whole; true when it moved.
    bool EnsureRowVisible(int64_t line);

    double ScrollX() const { return m_dScrollX; }
    double MaxScrollX() const;
    /// Scrolls sideways (clamped); true when it moved.
    bool SetScrollX(double x);
    /// Scrolls sideways by the least that shows [left, right) of device x; true when it moved.
    bool EnsureXVisible(double left, double right);

    /// Device x [0, width) stays at the text's left edge while the rest scrolls sideways
    /// under it (heading columns); held within half the text area.
    void SetFrozenWidth(double width);
    double FrozenWidth() const;
    /// The frozen rows at the top, [0, FrozenRows()); none by default.
    int64_t FrozenRows() const;
    /// The scrolled view lines the widget shows below the frozen rows (from TopViewLine()
    /// plus the frozen count), the last possibly cut at the bottom edge.
    CPaneRows VisibleRows() const;
    /// Widget y of the top of a view line's row (NoRow when it is neither frozen nor among
    /// the visible rows).
    double RowY(int64_t line) const;
    /// The view line at widget y; above the text or below it the line before the top or
    /// past the last visible row (for autoscroll), clamped to the document.
    int64_t ViewLineAtY(double y) const;

    int32_t GutterColumns() const { return m_nGutterColumns; }
    /// The gutter's width in widget pixels (0 when hidden).
    double GutterWidth() const;
    /// Widget x of the text's device x 0.
    double TextLeft() const { return GutterWidth() + Inset; }
    /// Width of the text area in widget pixels.
    double TextWidth() const;
    /// Widget x of a device x and back.
    double WidgetX(double deviceX) const { return TextLeft() + deviceX - m_dScrollX; }
    /// Widget x back to device x: inside the frozen width no scroll applies.
    double DeviceX(double widgetX) const
    {
        const double x = widgetX - TextLeft();
        return x >= 0 && x < FrozenWidth() ? x : x + m_dScrollX;
    }

    /// The adjustments' ranges: vertical in view lines, horizontal in device units.
    CPaneRange VerticalRange() const;
    CPaneRange HorizontalRange() const;

private:
    void Clamp();

    int64_t m_nViewLines = 1;
    int64_t m_nTopViewLine = 0;
    int64_t m_nFrozenRows = 0;
    double m_dFrozenWidth = 0;
    double m_dScrollX = 0;
    double m_dColumnWidth = 8;
    double m_dContentWidth = 0;
    int32_t m_nRowHeight = 16;
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    int32_t m_nGutterColumns = 0;
    int32_t m_nHeaderHeight = 0;
    bool m_bGutter = false;
};
