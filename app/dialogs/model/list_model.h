#pragma once
// The toolkit-free state of a dialog list: rows through a row source, one check state per row,
// the selection, the editable columns and their Tab walk, the hot cell, the cue text, the rows
// a drag moves, the last column's width and the text Copy gives. The GTK list
// (app/dialogs/gtk/dialog_list.h) draws it and turns input into its calls.
//
// The list never changes its own rows: an owner that accepts an edit, a move or a drop
// computes the new rows and sets them again. Main thread only.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// A set of row or column indexes: sorted, disjoint, non-adjacent half-open ranges, so a
/// selection of ten million rows is one range.
class COVIndexSet {
public:
    COVIndexSet() = default;
    COVIndexSet(std::initializer_list<int64_t> indexes);
    /// first, first + 1, ... first + count − 1.
    static COVIndexSet Range(int64_t first, int64_t count);

    bool Empty() const { return m_ranges.empty(); }
    int64_t Count() const;
    bool Contains(int64_t index) const;
    /// The smallest and largest index; −1 when empty.
    int64_t First() const { return Empty() ? -1 : m_ranges.front().first; }
    int64_t Last() const { return Empty() ? -1 : m_ranges.back().second - 1; }
    /// The smallest index above index, the largest below it; −1 when none.
    int64_t After(int64_t index) const;
    int64_t Before(int64_t index) const;

    void Add(int64_t index) { AddRange(index, 1); }
    void AddRange(int64_t first, int64_t count);
    void Remove(int64_t index) { RemoveRange(index, 1); }
    void RemoveRange(int64_t first, int64_t count);
    /// Drops every index at or above limit.
    void Truncate(int64_t limit);
    void Clear() { m_ranges.clear(); }

    /// The ranges [begin, end), ascending.
    const std::vector<std::pair<int64_t, int64_t>>& Ranges() const { return m_ranges; }
    /// Every index, ascending (small sets).
    std::vector<int64_t> Indexes() const;
    bool operator==(const COVIndexSet&) const = default;

private:
    std::vector<std::pair<int64_t, int64_t>> m_ranges;
};

/// The rows of a list as its owner holds them: an owner of ten million rows hands over no copy.
/// A source set on a list is not changed while it is set (set a new one, or SetRows); the list
/// and a Copy being served may keep it alive after the owner let it go.
class IOVListRows {
public:
    virtual ~IOVListRows() = default;
    virtual int64_t Count() const = 0;
    /// The number of cells row has; a cell at or beyond it reads as empty.
    virtual size_t CellCount(int64_t row) const = 0;
    /// Appends the UTF-8 text of a cell to out; nothing for a missing cell.
    virtual void AppendCell(int64_t row, size_t column, std::string& out) const = 0;
    /// The text of a cell.
    std::string Cell(int64_t row, size_t column) const
    {
        std::string text;
        AppendCell(row, column, text);
        return text;
    }
};

/// Rows held as strings (small lists: SetRows).
using OVListRowTexts = std::vector<std::vector<std::string>>;
std::shared_ptr<const IOVListRows> OVListRowsOf(OVListRowTexts rows);

/// A cell of the list; −1, −1 is none.
struct COVListCell {
    int64_t row = -1;
    int64_t column = -1;
    bool operator==(const COVListCell&) const = default;
};

/// The widths of the columns a list is made with: floor((scroll view width − 6) × p / 100),
/// p the percentage of widths[i], else 100 / column count; at least one column.
std::vector<double> OVListColumnWidths(double scrollWidth, size_t titles, const std::vector<double>& widths);

/// The last column's width after rows are set: room is the clip width less every other column
/// and one spacing each, less one more spacing; the width is the larger of room and needed,
/// and a horizontal scroller shows exactly when room is smaller than needed.
struct COVLastColumnFit {
    double width = 0;
    bool horizontalScroller = false;
};
COVLastColumnFit OVFitLastColumn(double clipWidth, const std::vector<double>& otherWidths, double spacing, double needed);

/// Produces the Copy text of selected rows piece by piece, as a clipboard reader asks for it:
/// per row the check state ("on" or "off"; every list keeps one per row), a tab, the cells
/// joined by tabs, and "\n". It holds the rows, the checks and the selection as they were at
/// the Copy (shared, never copied); rows at or beyond the count are skipped.
class COVListCopy {
public:
    COVListCopy(std::shared_ptr<const IOVListRows> rows, std::shared_ptr<const std::vector<int8_t>> checks,
                COVIndexSet selection, size_t columns);
    /// Appends the lines of further rows to out until out holds at least atLeast bytes or
    /// the rows are done; false when nothing was left.
    bool Next(std::string& out, size_t atLeast);
    /// The whole text (small selections, tests).
    std::string All();

private:
    std::shared_ptr<const IOVListRows> m_rows;
    std::shared_ptr<const std::vector<int8_t>> m_checks;
    COVIndexSet m_selection;
    size_t m_columns = 1;
    size_t m_range = 0;
    int64_t m_row = -1;
};

/// What the list asks of its view: the GTK list reloads and redraws through these.
struct COVListViewHooks {
    /// The rows were set: count before and after.
    std::function<void(int64_t before, int64_t after)> reload;
    /// A cell's look changed (hot, check state).
    std::function<void(COVListCell)> redrawCell;
    /// The selection changed within [first, first + count).
    std::function<void(int64_t first, int64_t count)> selectionChanged;
    /// Begin editing a cell with its text selected; end an edit without a report (the rows
    /// were set meanwhile).
    std::function<void(COVListCell)> beginEdit;
    std::function<void()> abandonEdit;
    /// The sort indicator moved.
    std::function<void(int64_t column)> sortColumnChanged;
    /// The cue text or whether it shows changed.
    std::function<void()> cueChanged;
};

/// The state and rules of OVDialogList apart from drawing.
class COVDialogListModel {
public:
    COVDialogListModel(size_t columns, bool checkable);

    size_t Columns() const { return m_columns; }
    bool Checkable() const { return m_bCheckable; }
    /// Several rows can be selected for check lists, lists with rowsMoved and lists whose
    /// owner allows it (SetMultipleSelection).
    bool MultipleSelection() const { return m_bCheckable || m_bMultiple || bool(rowsMoved); }
    void SetMultipleSelection(bool multiple) { m_bMultiple = multiple; }
    void SetViewHooks(COVListViewHooks hooks) { m_view = std::move(hooks); }

    // Rows and checks.
    /// setRows: the rows (a copy); checks fitted to the count, an edit in progress ended
    /// without a report, a hot cell beyond the rows cleared, the cue shown or hidden.
    void SetRows(OVListRowTexts rows);
    void SetRowSource(std::shared_ptr<const IOVListRows> rows);
    const std::shared_ptr<const IOVListRows>& Rows() const { return m_rows; }
    int64_t RowCount() const { return m_rows->Count(); }
    /// One state per row: 1 checked, 0 unchecked, −1 mixed.
    const std::vector<int8_t>& Checks() const { return *m_checks; }
    /// The checks as they are now, shared with a Copy (the list copies before its next change).
    std::shared_ptr<const std::vector<int8_t>> SharedChecks() const { return m_checks; }
    /// setChecks: stores them, then sets the current rows again.
    void SetChecks(std::vector<int8_t> checks);
    /// boxClicked: the box of row shows on (nowOn) after a click: a mixed entry becomes
    /// checked, another takes nowOn; then changed. Answers the stored state (or 0 for a row
    /// beyond the checks, which changes nothing but still calls changed).
    int8_t BoxClicked(int64_t row, bool nowOn);
    /// Whether row's box is enabled (enabledRows none: every row).
    bool RowEnabled(int64_t row) const { return !m_enabledRows || m_enabledRows->Contains(row); }
    void SetEnabledRows(std::optional<COVIndexSet> rows) { m_enabledRows = std::move(rows); }

    // Selection.
    const COVIndexSet& SelectedRows() const { return m_selection; }
    /// The first selected row, −1 for none.
    int64_t SelectedRow() const { return m_selection.First(); }
    /// setSelectedRow: a row in range alone; any other value clears the selection.
    void SetSelectedRow(int64_t row);
    /// setSelectedRows: exactly those (not compared with the row count).
    void SetSelectedRows(COVIndexSet rows);
    /// What the view's clicks and keys ask: select (alone or added), unselect, all, none.
    void SelectRange(int64_t first, int64_t count, bool unselectRest);
    void UnselectRange(int64_t first, int64_t count);
    void SelectAll();

    // Sorting and display properties.
    int64_t SortColumn() const { return m_sortColumn; }
    void SetSortColumn(int64_t column);
    const COVIndexSet& HeadTruncatedColumns() const { return m_headTruncated; }
    void SetHeadTruncatedColumns(COVIndexSet columns) { m_headTruncated = std::move(columns); }

    // Editing.
    int64_t EditableColumn() const { return m_editableColumn; }
    void SetEditableColumn(int64_t column) { m_editableColumn = column; }
    const COVIndexSet& EditableColumns() const { return m_editableColumns; }
    void SetEditableColumns(COVIndexSet columns) { m_editableColumns = std::move(columns); }
    bool IsEditableColumn(int64_t column) const;
    /// editRow: the row's first of editableColumns, else editableColumn.
    void EditRow(int64_t row);
    /// editRow:column: nothing unless the column is editable and the row in range; selects
    /// the row alone and asks the view to edit the cell.
    void EditRowColumn(int64_t row, int64_t column);
    /// The cell being edited, or none.
    COVListCell EditingCell() const { return m_editing; }
    /// The view began editing a cell (a double click on an editable cell).
    void EditBegan(COVListCell cell) { m_editing = cell; }
    /// The edit ended with text: editedCell (else edited) when the row is still in range.
    void EndEdit(const std::string& text);
    /// Escape: the edit ends with no report.
    void CancelEdit() { m_editing = {}; }
    /// The cell Tab (or Shift-Tab) goes to from cell; its row may be out of range.
    COVListCell TabTarget(COVListCell from, bool backward) const;
    /// Tab while editing: ends the edit with text (reported), then edits the target when its
    /// row is in range then. Nothing without editableColumns (false: the key is the field's).
    bool Tab(const std::string& text, bool backward);

    // Hot cells.
    const COVIndexSet& HotColumns() const { return m_hotColumns; }
    void SetHotColumns(COVIndexSet columns);
    COVListCell HotCell() const { return m_hot; }
    int64_t HotRow() const { return m_hot.row; }
    int64_t HotColumn() const { return m_hot.column; }
    /// mouseMovedTo: the pointer over cell (row −1: over no row); whether the pointing hand
    /// shows.
    bool MouseMovedTo(COVListCell cell);
    void MouseLeft();
    void SetHotRowColumn(int64_t row, int64_t column);

    // Cue text.
    const std::string& CueText() const { return m_cue; }
    void SetCueText(std::string text);
    /// Whether the cue label shows now (a text, and no rows).
    bool CueShown() const { return !m_cue.empty() && RowCount() == 0; }

    // Drag and drop.
    /// The payload of a row drag of row: the selected rows when row is one of them, else row,
    /// one line per run of rows ("5", or "7-9" for 7, 8 and 9): a drag of ten million
    /// selected rows is one line.
    std::string DragPayload(int64_t row) const;
    /// A drop of this list's own rows at destination: every payload row in range counts (a
    /// line that is no row or run is skipped); with any, rowsMoved(rows, destination clamped to 0 … count). Whether the
    /// drop was taken.
    bool DropRows(std::string_view payload, int64_t destination);
    /// Files dropped from elsewhere: filesDropped(uris) once; false without the callback or
    /// with no files.
    bool DropFiles(const std::vector<std::string>& uris);

    /// The needed width of the last column (the widest text of its cells, by measure, plus
    /// 28 in a one-column check list, 8 otherwise, 20 more for images in one column): every row
    /// up to 4,096 rows; above that the first and the last 2,048.
    double NeededLastWidth(const std::function<double(std::string_view)>& measure, bool images) const;

    /// The Copy of the selected rows now.
    COVListCopy Copy() const;

    // The owner's callbacks (stored as copies).
    std::function<void()> changed;
    std::function<void(int64_t row, int64_t column)> clicked;
    std::function<void(int64_t row)> doubleClicked;
    std::function<void(int64_t column)> headerClicked;
    std::function<void(int64_t row, const std::string& text)> edited;
    std::function<void(int64_t row, int64_t column, const std::string& text)> editedCell;
    std::function<void(const COVIndexSet& rows, int64_t destination)> rowsMoved;
    std::function<void(const std::vector<std::string>& uris)> filesDropped;

private:
    void FitChecks();
    void SelectionChanged(int64_t first, int64_t count);
    std::vector<int8_t>& WritableChecks();

    size_t m_columns = 1;
    bool m_bCheckable = false;
    bool m_bMultiple = false;
    std::shared_ptr<const IOVListRows> m_rows;
    std::shared_ptr<std::vector<int8_t>> m_checks;
    std::optional<COVIndexSet> m_enabledRows;
    COVIndexSet m_selection;
    int64_t m_sortColumn = -1;
    int64_t m_editableColumn = -1;
    COVIndexSet m_editableColumns;
    COVIndexSet m_headTruncated;
    COVIndexSet m_hotColumns;
    COVListCell m_hot;
    COVListCell m_editing;
    std::string m_cue;
    COVListViewHooks m_view;
};
