#pragma once
// What the pane draws of its pane object, in device units from the text's left edge (no
// scroll applied): each visible row's text cut into runs placed at the core's x, the
// selection rectangles (stream, box, every selection of a multi-selection) and the carets.

#include "core/document/doc_core.h"
#include "core/runtime/host/csv_modes.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ov {
class CBasicView;
}

/// A piece of a row drawn as one text run: no tab inside, x from the core's measures.
struct CPaneRun {
    int32_t first = 0;  ///< unit index in CPaneRowText::text
    int32_t count = 0;
    double x = 0;       ///< device x of its first unit from the row's left edge
    /// A cell's run: its column's right edge (its text is cut there; a wrapped row's cell
    /// where the next cell starts); infinite else.
    double right = HUGE_VAL;
    /// Laid out and drawn (a cell far from the visible columns has a run for its units'
    /// places only).
    bool drawn = true;
    /// A cell's run: its column's left edge (text of a right-aligned cell wider than its
    /// column is cut there too); minus infinity else.
    double left = -HUGE_VAL;
};

/// One view row as the pane draws it. For a row longer than the window only the units
/// around the visible columns are read (textStart says where they start in the line).
struct CPaneRowText {
    int64_t viewLine = 0;
    int64_t line = 0;
    int64_t rowStart = 0;   ///< logical x of the row's first unit
    int64_t rowEnd = 0;     ///< logical x past its last unit
    int64_t textStart = 0;  ///< logical x of text[0]
    std::u16string text;
    std::vector<CPaneRun> runs;
    double endX = 0;        ///< device x of the row's end (of the text read, for a long row)
    /// A long row serves device x [coverLeft, coverRight) without being read again.
    double coverLeft = 0;
    double coverRight = 0;
    /// A row of separated values has runs only for the cells near the visible columns:
    /// its runs serve device x [coverLeft, coverRight) and [0, frozenRight) (the heading
    /// columns); [shownLeft, shownRight) is what the frame asked for.
    bool cellsNearView = false;
    double frozenRight = 0;
    double shownLeft = 0;
    double shownRight = 0;
    /// The units [colourFirst, colourEnd) that are drawn (colourEnd -1: all): only they are
    /// coloured. A row of cells near the view draws from its first drawn cell to its last,
    /// and its endX is its last cell's start (the units give its end).
    int32_t colourFirst = 0;
    int32_t colourEnd = -1;
    /// A row of cells: the logical x of the cell holding the caret (or under edit), which is
    /// not cut at its column but drawn over the cells it passes (-1: none).
    int64_t openCell = -1;
};

/// Rows at most this long are read whole; longer ones only around the visible columns.
constexpr int64_t WholeRowUnits = 4096;

/// The cells rows of separated values were cut into, kept by view line with the text, the
/// line and the mode they were cut from, so a frame after an edit elsewhere or a column
/// width change (a boundary drag) does not cut its rows again. At most near two pages of
/// rows are kept: the heading rows and the rows last shown with half a page on either side.
class CPaneCellCuts {
public:
    void Clear() { m_rows.clear(); }
    /// The view lines [first, end) shown now, and the heading rows [headingFirst, headingEnd)
    /// shown above them: the rows kept are those near them.
    void KeepRows(int64_t first, int64_t end, int64_t headingFirst = 0, int64_t headingEnd = 0);
    /// Rows whose cells were taken from what was kept (for a test).
    uint64_t Hits() const { return m_hits; }
    /// Rows kept now (for a test).
    size_t Kept() const { return m_rows.size(); }
    /// Rows kept at the least, however few rows are shown.
    static constexpr int64_t MinRows = 64;

private:
    friend const std::vector<std::pair<int32_t, int32_t>>* OVCutRowIntoCells(
        const CDocCore& doc, const CPaneRowText& row, CPaneCellCuts* cuts,
        std::vector<std::pair<int32_t, int32_t>>& scratch);
    struct CCut {
        int64_t line = -1;
        int64_t textStart = 0;
        std::u16string text;
        CSV mode;
        std::vector<std::pair<int32_t, int32_t>> cells;
    };
    /// Room for one more row: the rows far from those shown go, all when too many stay.
    void MakeRoom();
    std::unordered_map<int64_t, CCut> m_rows;
    uint64_t m_hits = 0;
    int64_t m_first = 0;
    int64_t m_end = 0;
    int64_t m_headingFirst = 0;
    int64_t m_headingEnd = 0;
};

/// The row of a view line, reading the units that fall in device x [left, right) (with a
/// margin) when the row is longer than WholeRowUnits. Runs split at tabs and around wide
/// characters; a short row's runs take x from the core, a long row's are measured from the
/// core's x of its first unit read (converting a column of a long line walks the line).
/// In a separated-values mode a row's runs also split at each cell, each cell starting at
/// its column's x as the core places it (a separator takes no room and has no run) and cut
/// at its column's edges, and only the cells near [left, right) and the heading columns
/// are laid out; a long row is read from the first cell near [left, right) (from the
/// heading columns when right is not past left), a wrapped row takes the core's x of each
/// of its cells; a Markdown table's row ends a run after each separator.
/// cellMargin: how far either side of [left, right) the cells of a row of separated values
/// are laid out (negative: the width right - left, so sideways scrolling within a window's
/// width lays out nothing again; a frame after an edit or a column width change needs only
/// the cells it shows, NearCellMargin).
/// room (may be null): a row drawn before whose text and runs buffers the row takes (their
/// room only: they are emptied), so a frame does not allocate them again.
/// farRuns: the cells of a row of separated values that are not laid out have runs
/// (drawn false) placing their units; false leaves them out (what a frame draws, which
/// reads only the runs laid out, is the same), so a row of thousands of cells costs what
/// its cells near the view cost.
CPaneRowText OVPaneRowText(ov::CBasicView& view, int64_t viewLine, double left, double right,
                           CPaneCellCuts* cuts = nullptr, double cellMargin = -1, CPaneRowText* room = nullptr,
                           bool farRuns = true);

/// The margin of cells laid out around the shown columns for a frame that only shows them
/// (device units): the pane's inset and the glyphs reaching past a cell's edge stay inside.
double OVNearCellMargin(const CDocCore& doc);

/// The cells of a row of separated values ({start, end} of each in units of row.text) as the
/// core cuts row.text; with cuts, those kept there (read in place, valid until cuts next
/// changes) while the row's line, text and mode are those they were cut from and no cell is
/// under edit, else cut and kept; without cuts, cut into scratch. Null when the row has no
/// cells (no separated-values mode).
const std::vector<std::pair<int32_t, int32_t>>* OVCutRowIntoCells(const CDocCore& doc, const CPaneRowText& row,
                                                                  CPaneCellCuts* cuts,
                                                                  std::vector<std::pair<int32_t, int32_t>>& scratch);

/// The long rows of a pane, kept while the edit generation holds and the visible columns
/// stay inside what was read, so frames do not walk a huge line again.
class CPaneRowTexts {
public:
    /// cellMargin, room and farRuns as OVPaneRowText's.
    CPaneRowText Row(ov::CBasicView& view, int64_t viewLine, uint64_t generation, double left, double right,
                     double cellMargin = -1, CPaneRowText* room = nullptr, bool farRuns = true);
    void Clear()
    {
        m_long.clear();
        m_cuts.Clear();
    }
    const CPaneCellCuts& Cuts() const { return m_cuts; }
    /// The view lines [first, end) and the heading rows [headingFirst, headingEnd) a frame
    /// shows (the cell cuts kept are those near them).
    void KeepCutsFor(int64_t first, int64_t end, int64_t headingFirst = 0, int64_t headingEnd = 0)
    {
        m_cuts.KeepRows(first, end, headingFirst, headingEnd);
    }

private:
    struct CEntry {
        uint64_t generation = 0;
        CPointU caret;  ///< a row of cells leaves the caret's cell uncut
        bool farRuns = true;
        CPaneRowText row;
    };
    /// By view line and pass (the heading columns' pass reads other cells of a row).
    std::unordered_map<int64_t, CEntry> m_long;
    CPaneCellCuts m_cuts;
};

/// Device x of the end of a view row: the core's for a row of at most WholeRowUnits units,
/// else its units times the column width (an estimate that needs no walk of the line).
double OVRowEndX(const ov::CBasicView& view, int64_t viewLine);

/// A row's place in its line: the line and the units [start, end) of its lineLength.
struct CPaneRowBounds {
    int64_t line = 0;
    int64_t start = 0;
    int64_t end = 0;
    int64_t lineLength = 0;
};
CPaneRowBounds OVPaneRowBounds(CDocCore& doc, int64_t viewLine);

class CPaneRowEnds;

/// The widest row end of view lines [first, end) (the pane widens its scroll range to it:
/// the core does not keep the widest line of a document edited in memory); with kept, the
/// ends of rows of separated values kept there (the same values).
double OVWidestRow(const ov::CBasicView& view, int64_t first, int64_t end, CPaneRowEnds* kept = nullptr);

/// A rectangle in device x and view lines: [x, x + width) on the row of viewLine.
struct CPaneRect {
    int64_t viewLine = 0;
    double x = 0;
    double width = 0;
};

/// Device x of a logical position (from the row's left edge) and its view line.
double OVPaneDevX(const ov::CBasicView& view, CPointU pos, bool rowEnd, int64_t* pViewLine);

/// The selection's rectangles on view lines [first, end); a stream that goes on past a
/// row's end takes one more column there (the line end).
std::vector<CPaneRect> OVSelectionRects(const ov::CBasicView& view, int64_t first, int64_t end);

/// The carets on view lines [first, end): every caret of a multi-selection, else the one.
std::vector<CPaneRect> OVCaretRects(const ov::CBasicView& view, int64_t first, int64_t end);

/// Device x (from the text's left edge, as OVPaneDevX) of the right edge of every visible
/// column of a separated-values document, left to right; a hidden column (no width) has
/// none. Empty outside a separated-values mode.
std::vector<double> OVColumnBoundaries(const ov::CBasicView& view);

/// One label of the column heading band: column `column` spans device x [left, right)
/// (as OVColumnBoundaries places its edges); `selected` while it is among the whole
/// columns selected.
struct CPaneHeading {
    int32_t column = 0;
    double left = 0;
    double right = 0;
    std::u16string text;
    bool selected = false;
};
/// The labels of the visible columns whose span meets device x [left, right) or lies
/// inside the heading columns (device x below frozenRight); letters or numbers by the host
/// setting "host.headerType". Empty outside a separated-values mode.
std::vector<CPaneHeading> OVColumnHeadings(const ov::CBasicView& view, double left, double right,
                                           double frozenRight);
/// The column whose span holds device x (a hidden column never does); -1 left of the first
/// column or, unless clampRight, right of the last. -1 outside a separated-values mode.
int32_t OVHeadingColumnAt(const ov::CBasicView& view, double deviceX, bool clampRight);

/// The cells a pane marks in cell selection mode on view lines [first, end): the selected
/// cells' rectangles and the active cell's, one per row (none on rows they do not cross).
/// Nothing outside cell selection mode. The last column reaches to the row's end.
struct CPaneCells {
    std::vector<CPaneRect> selected;
    std::vector<CPaneRect> active;
};
CPaneCells OVCellRects(const ov::CBasicView& view, int64_t first, int64_t end);
/// Where dragged cells would drop, on view lines [first, end): the block of the selection's
/// size at target (side 0), a narrow bar at the left edge of column target.x (side 1, whole
/// columns), or the whole row target.y (side 2, whole rows go before it).
std::vector<CPaneRect> OVCellDropRects(const ov::CBasicView& view, CPointU target, int32_t side, int64_t first,
                                       int64_t end);

/// The fill handle: a small square at the bottom-right corner of the cell selection (cell
/// selection mode) or of the selection, while the pane object offers auto fill. The corner
/// is at device x (from the text's left edge) on the bottom edge of view line viewLine.
struct CPaneFillHandle {
    bool shown = false;
    int64_t viewLine = 0;
    double x = 0;
};
CPaneFillHandle OVFillHandle(const ov::CBasicView& view);
/// Half the side of the handle's square, and how far around it a press still takes it.
constexpr double FillHandleHalf = 3;
constexpr double FillHandleReach = 3;
/// The options button beside the handle of the last fill: its offset right of and below
/// the corner and its size (device units).
constexpr double FillOptionsOffset = 6;
constexpr double FillOptionsWidth = 18;
constexpr double FillOptionsHeight = 14;

class CBasicDoc;
/// The pane may edit the document: neither its read-only flag nor its lock is set and it
/// is not reading (the pane object's own test).
bool OVDocEditable(const CBasicDoc& doc);
