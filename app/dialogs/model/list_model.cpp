/*
 * Keeps a list's rows, check states, selection, edited cell and hot cell apart from any widget,
 * and calls the optional hooks in m_view when the display must follow. New rows go through
 * SetRowSource, which brings the other state into line with the new count before the view reloads.
 * Requests to select rows end in SetSelectedRows, which reports only real changes. Selections are
 * index sets held as sorted half-open ranges, so a huge run of rows costs one pair. Rows and check
 * states sit behind shared pointers, which lets a copy keep what it started with.
 */
#include "app/dialogs/model/list_model.h"

#include <algorithm>
#include <charconv>
#include <cmath>

// ---------------------------------------------------------------- index sets

COVIndexSet::COVIndexSet(std::initializer_list<int64_t> indexes)
{
    for (int64_t index : indexes)
        Add(index);
}

COVIndexSet COVIndexSet::Range(int64_t first, int64_t count)
{
    COVIndexSet set;
    set.AddRange(first, count);
    return set;
}

int64_t COVIndexSet::Count() const
{
    int64_t count = 0;
    for (const auto& [begin, end] : m_ranges)
        count += end - begin;
    return count;
}

bool COVIndexSet::Contains(int64_t index) const
{
    // The first range that ends beyond index.
    const auto it = std::upper_bound(m_ranges.begin(), m_ranges.end(), index,
                                     [](int64_t i, const auto& range) { return i < range.second; });
    // The range found ends beyond index, so index is inside it if it has also begun. With [2, 5)
    // and [8, 9), index 6 finds [8, 9), which begins too late.
    return it != m_ranges.end() && it->first <= index;
}

int64_t COVIndexSet::After(int64_t index) const
{
    // Comparing with the last member, second - 1, skips a range that index itself ends. With [2,
    // 5) and [8, 9), After(3) gives 4 and After(4) gives 8.
    const auto it = std::upper_bound(m_ranges.begin(), m_ranges.end(), index,
                                     [](int64_t i, const auto& range) { return i < range.second - 1; });
    if (it == m_ranges.end())
        return -1;
    return std::max(it->first, index + 1);
}

int64_t COVIndexSet::Before(int64_t index) const
{
    // The last range that begins below index.
    auto it = std::lower_bound(m_ranges.begin(), m_ranges.end(), index,
                               [](const auto& range, int64_t i) { return range.first < i; });
    if (it == m_ranges.begin())
        return -1;
    --it;
    // The min covers an index inside the range as well as one past it: with [2, 5), Before(4)
    // gives 3 and Before(9) gives 4.
    return std::min(it->second - 1, index - 1);
}

// Keeps the ranges sorted, disjoint and with a gap between neighbours, which the binary searches
// and the comparison of sets rely on. With [1, 3) and [6, 8), adding 3 rows from 3 touches both
// and leaves the single range [1, 8).
void COVIndexSet::AddRange(int64_t first, int64_t count)
{
    if (count <= 0)
        return;
    int64_t begin = first;
    int64_t end = first + count;
    // Ranges that touch or overlap [begin, end) merge into it.
    auto lo = std::lower_bound(m_ranges.begin(), m_ranges.end(), begin,
                               [](const auto& range, int64_t b) { return range.second < b; });
    auto hi = lo;
    while (hi != m_ranges.end() && hi->first <= end) {
        begin = std::min(begin, hi->first);
        end = std::max(end, hi->second);
        ++hi;
    }
    // The erase invalidates the old iterators; the one it returns marks where the merged range
    // belongs in the order.
    lo = m_ranges.erase(lo, hi);
    m_ranges.insert(lo, {begin, end});
}

void COVIndexSet::RemoveRange(int64_t first, int64_t count)
{
    if (count <= 0)
        return;
    const int64_t end = first + count;
    // A range that reaches beyond both ends splits in two, hence the extra slot: removing 4 and 5
    // from [2, 9) leaves [2, 4) and [6, 9).
    std::vector<std::pair<int64_t, int64_t>> kept;
    kept.reserve(m_ranges.size() + 1);
    for (const auto& [b, e] : m_ranges) {
        if (e <= first || b >= end) {
            kept.emplace_back(b, e);
            continue;
        }
        if (b < first)
            kept.emplace_back(b, first);
        if (e > end)
            kept.emplace_back(end, e);
    }
    m_ranges = std::move(kept);
}

void COVIndexSet::Truncate(int64_t limit)
{
    // Whole ranges at or past the limit go first, so the one cut afterwards begins below it and
    // can't become empty.
    while (!m_ranges.empty() && m_ranges.back().first >= limit)
        m_ranges.pop_back();
    if (!m_ranges.empty() && m_ranges.back().second > limit)
        m_ranges.back().second = limit;
}

std::vector<int64_t> COVIndexSet::Indexes() const
{
    std::vector<int64_t> indexes;
    for (const auto& [begin, end] : m_ranges)
        for (int64_t i = begin; i < end; ++i)
            indexes.push_back(i);
    return indexes;
}

// ---------------------------------------------------------------- rows as strings

namespace {

// Owns its texts and answers a row or column out of range with nothing, so a reader may ask a
// short row for every column.
class CTextRows final : public IOVListRows {
public:
    explicit CTextRows(OVListRowTexts rows) : m_rows(std::move(rows)) {}
    int64_t Count() const override { return int64_t(m_rows.size()); }
    size_t CellCount(int64_t row) const override { return InRange(row) ? m_rows[size_t(row)].size() : 0; }
    void AppendCell(int64_t row, size_t column, std::string& out) const override
    {
        if (InRange(row) && column < m_rows[size_t(row)].size())
            out += m_rows[size_t(row)][column];
    }

private:
    bool InRange(int64_t row) const { return row >= 0 && row < Count(); }
    OVListRowTexts m_rows;
};

bool InRows(int64_t row, int64_t count)
{
    return row >= 0 && row < count;
}

}  // namespace

std::shared_ptr<const IOVListRows> OVListRowsOf(OVListRowTexts rows)
{
    return std::make_shared<CTextRows>(std::move(rows));
}

std::vector<double> OVListColumnWidths(double scrollWidth, size_t titles, const std::vector<double>& widths)
{
    const size_t count = std::max<size_t>(titles, 1);
    std::vector<double> result(count);
    for (size_t i = 0; i < count; ++i) {
        // A column without a given percentage takes an equal share, and the shares are not scaled
        // to add up to 100. A scroll width of 406, four titles and the widths {40} give 160, 100,
        // 100 and 100.
        const double percent = i < widths.size() ? widths[i] : 100.0 / double(count);
        result[i] = std::floor((scrollWidth - 6) * percent / 100);
    }
    return result;
}

COVLastColumnFit OVFitLastColumn(double clipWidth, const std::vector<double>& otherWidths, double spacing, double needed)
{
    // Every column, the last included, costs one spacing. A clip width of 300, a spacing of 2 and
    // other widths of 100 and 80 leave 114; a need of 150 then gives {150, true}, a need of 90
    // gives {114, false}.
    double room = clipWidth - spacing;
    for (double width : otherWidths)
        room -= width + spacing;
    return {std::max(room, needed), room < needed};
}

// ---------------------------------------------------------------- copy

COVListCopy::COVListCopy(std::shared_ptr<const IOVListRows> rows, std::shared_ptr<const std::vector<int8_t>> checks,
                         COVIndexSet selection, size_t columns)
    : m_rows(std::move(rows)), m_checks(std::move(checks)), m_selection(std::move(selection)), m_columns(std::max<size_t>(columns, 1))
{
}

// Appends whole rows until out holds at least atLeast bytes. m_range and m_row keep the place
// between calls, so a large copy can be served in pieces. What out already holds counts too: pass
// it emptied each time, or a full one gives false while rows remain.
bool COVListCopy::Next(std::string& out, size_t atLeast)
{
    const auto& ranges = m_selection.Ranges();
    const int64_t count = m_rows->Count();
    bool any = false;
    while (m_range < ranges.size() && out.size() < atLeast) {
        if (m_row < ranges[m_range].first)
            m_row = ranges[m_range].first;
        // The selection may reach past the end of the rows; such a rest is skipped, not read.
        if (m_row >= ranges[m_range].second || m_row >= count) {
            ++m_range;
            continue;
        }
        const size_t row = size_t(m_row);
        // Only a state of 1 is written as on; -1 and a row without a state are written as off.
        out += row < m_checks->size() && (*m_checks)[row] == 1 ? "on" : "off";
        for (size_t c = 0; c < m_columns; ++c) {
            out += '\t';
            m_rows->AppendCell(m_row, c, out);
        }
        out += '\n';
        ++m_row;
        any = true;
    }
    return any;
}

std::string COVListCopy::All()
{
    std::string text;
    // The limit is the largest size there is, so the first call takes all rows and the next one
    // ends the loop.
    while (Next(text, size_t(-1))) {
    }
    return text;
}

// ---------------------------------------------------------------- the list

COVDialogListModel::COVDialogListModel(size_t columns, bool checkable)
    : m_columns(std::max<size_t>(columns, 1)), m_bCheckable(checkable), m_rows(OVListRowsOf({})),
      m_checks(std::make_shared<std::vector<int8_t>>())
{
}

// Fetch the reference anew for each change: a Copy made in between shares the vector again, and
// writing through an old reference would alter it.
std::vector<int8_t>& COVDialogListModel::WritableChecks()
{
    // A Copy being served holds the states of its moment.
    if (m_checks.use_count() > 1)
        m_checks = std::make_shared<std::vector<int8_t>>(*m_checks);
    return *m_checks;
}

void COVDialogListModel::FitChecks()
{
    const size_t count = size_t(RowCount());
    // Rows that are new start at 0 and states past the end are dropped. Testing the size first
    // avoids a needless clone.
    if (m_checks->size() != count)
        WritableChecks().resize(count, 0);
}

void COVDialogListModel::SetRows(OVListRowTexts rows)
{
    SetRowSource(OVListRowsOf(std::move(rows)));
}

void COVDialogListModel::SetRowSource(std::shared_ptr<const IOVListRows> rows)
{
    // The old count must be read before m_rows is replaced; the reload and the reported span both
    // need it.
    const int64_t before = RowCount();
    // The row an edit would report may now hold another row: the edit ends unreported.
    if (m_editing.row >= 0) {
        // Cleared before the view hears of it, so an EndEdit sent while the editor closes has no
        // cell to report.
        m_editing = {};
        if (m_view.abandonEdit)
            m_view.abandonEdit();
    }
    m_rows = rows ? std::move(rows) : OVListRowsOf({});
    FitChecks();
    const int64_t count = RowCount();
    if (m_hot.row >= count)
        m_hot = {};
    // Truncating can only remove rows, so comparing counts is enough to tell whether the selection
    // changed.
    const int64_t selected = m_selection.Count();
    m_selection.Truncate(count);
    // Checks, hot cell and selection already match the new rows here, so a view that reads them
    // back while reloading finds nothing out of range.
    if (m_view.reload)
        m_view.reload(before, count);
    if (m_view.cueChanged)
        m_view.cueChanged();
    // The span covers the rows that went: from 10 rows to 7 it is 3 rows from row 7.
    if (m_selection.Count() != selected)
        SelectionChanged(count, std::max<int64_t>(before - count, 0));
}

void COVDialogListModel::SetChecks(std::vector<int8_t> checks)
{
    m_checks = std::make_shared<std::vector<int8_t>>(std::move(checks));
    // Passing the same rows again fits the states to the row count and reloads the view; it also
    // ends a running edit.
    SetRowSource(m_rows);
}

int8_t COVDialogListModel::BoxClicked(int64_t row, bool nowOn)
{
    int8_t state = 0;
    if (row >= 0 && size_t(row) < m_checks->size()) {
        std::vector<int8_t>& checks = WritableChecks();
        // A state of -1 becomes 1 whatever nowOn says, so the view should show the returned state
        // and not its own.
        state = checks[size_t(row)] == -1 ? 1 : int8_t(nowOn ? 1 : 0);
        checks[size_t(row)] = state;
        if (m_view.redrawCell)
            m_view.redrawCell({row, 0});
    }
    if (changed)
        changed();
    return state;
}

// Must run after m_selection has its new value, since the view and the changed handler may read
// it.
void COVDialogListModel::SelectionChanged(int64_t first, int64_t count)
{
    if (m_view.selectionChanged)
        m_view.selectionChanged(first, count);
    // The hot cell's colour follows the selection.
    if (m_hot.row >= 0 && m_view.redrawCell)
        m_view.redrawCell(m_hot);
    if (changed)
        changed();
}

/// The span [first, last] that covers both sets' differences, for the view's redraw.
static std::pair<int64_t, int64_t> ChangedSpan(const COVIndexSet& a, const COVIndexSet& b)
{
    // INT64_MAX keeps an empty set from winning the min. The sets {2, 3} and {3, 7} give row 2 and
    // a count of 6, unchanged rows in between included.
    const int64_t lo = std::min(a.Empty() ? INT64_MAX : a.First(), b.Empty() ? INT64_MAX : b.First());
    const int64_t hi = std::max(a.Last(), b.Last());
    if (lo == INT64_MAX)
        return {0, 0};
    return {lo, hi - lo + 1};
}

void COVDialogListModel::SetSelectedRows(COVIndexSet rows)
{
    // Setting the same rows again is silent, which also stops a view and its handlers from echoing
    // a selection back and forth.
    if (rows == m_selection)
        return;
    // The span needs both sets, so it is taken before the old one is overwritten.
    const auto [first, count] = ChangedSpan(rows, m_selection);
    m_selection = std::move(rows);
    SelectionChanged(first, count);
}

void COVDialogListModel::SetSelectedRow(int64_t row)
{
    // A row out of range clears the selection.
    SetSelectedRows(InRows(row, RowCount()) ? COVIndexSet{row} : COVIndexSet{});
}

void COVDialogListModel::SelectRange(int64_t first, int64_t count, bool unselectRest)
{
    first = std::max<int64_t>(first, 0);
    // A first row past the end makes the count zero or negative, and the selection then stays as
    // it is, even with unselectRest.
    count = std::min(count, RowCount() - first);
    if (count <= 0)
        return;
    if (!MultipleSelection()) {
        // One row at most: the last one asked for.
        SetSelectedRows(COVIndexSet{first + count - 1});
        return;
    }
    COVIndexSet rows = unselectRest ? COVIndexSet{} : m_selection;
    rows.AddRange(first, count);
    SetSelectedRows(std::move(rows));
}

void COVDialogListModel::UnselectRange(int64_t first, int64_t count)
{
    // The change is made on a copy, so that SetSelectedRows can still compare it with the present
    // selection.
    COVIndexSet rows = m_selection;
    rows.RemoveRange(first, count);
    SetSelectedRows(std::move(rows));
}

void COVDialogListModel::SelectAll()
{
    if (MultipleSelection() && RowCount() > 0)
        SetSelectedRows(COVIndexSet::Range(0, RowCount()));
}

void COVDialogListModel::SetSortColumn(int64_t column)
{
    // The column is only recorded and announced; the rows keep their order until new ones are set.
    m_sortColumn = column;
    if (m_view.sortColumnChanged)
        m_view.sortColumnChanged(column);
}

bool COVDialogListModel::IsEditableColumn(int64_t column) const
{
    // Negative columns are refused first, so a negative m_editableColumn makes no column editable.
    return column >= 0 && (column == m_editableColumn || m_editableColumns.Contains(column));
}

void COVDialogListModel::EditRow(int64_t row)
{
    EditRowColumn(row, m_editableColumns.Empty() ? m_editableColumn : m_editableColumns.First());
}

void COVDialogListModel::EditRowColumn(int64_t row, int64_t column)
{
    if (column < 0 || size_t(column) >= m_columns || !IsEditableColumn(column) || !InRows(row, RowCount()))
        return;
    SetSelectedRow(row);
    // Set before beginEdit, so that an EndEdit coming from within it already knows its cell.
    m_editing = {row, column};
    if (m_view.beginEdit)
        m_view.beginEdit(m_editing);
}

void COVDialogListModel::EndEdit(const std::string& text)
{
    // Emptied before the report: a handler that sets new rows then finds no edit to abandon, and a
    // second EndEdit reports nothing.
    const COVListCell cell = std::exchange(m_editing, {});
    if (!InRows(cell.row, RowCount()))
        return;
    // editedCell takes precedence; edited, which isn't told the column, is called only without it.
    if (editedCell)
        editedCell(cell.row, cell.column, text);
    else if (edited)
        edited(cell.row, text);
}

// Past the last or first editable column the target wraps to the neighbouring row. With columns 1
// and 3 editable, Tab from row 4, column 3 goes to row 5, column 1. The row may be -1 or the row
// count, so the caller must check it.
COVListCell COVDialogListModel::TabTarget(COVListCell from, bool backward) const
{
    if (m_editableColumns.Empty())
        return {};
    if (!backward) {
        const int64_t next = m_editableColumns.After(from.column);
        return next >= 0 ? COVListCell{from.row, next} : COVListCell{from.row + 1, m_editableColumns.First()};
    }
    const int64_t previous = m_editableColumns.Before(from.column);
    return previous >= 0 ? COVListCell{from.row, previous} : COVListCell{from.row - 1, m_editableColumns.Last()};
}

bool COVDialogListModel::Tab(const std::string& text, bool backward)
{
    if (m_editableColumns.Empty() || m_editing.row < 0)
        return false;
    // Worked out before EndEdit, which clears m_editing.
    const COVListCell target = TabTarget(m_editing, backward);
    EndEdit(text);
    // The report may have set new rows: the target is checked against the count now.
    if (InRows(target.row, RowCount()))
        EditRowColumn(target.row, target.column);
    return true;
}

void COVDialogListModel::SetHotColumns(COVIndexSet columns)
{
    m_hotColumns = std::move(columns);
    if (m_hotColumns.Empty())
        MouseLeft();
}

bool COVDialogListModel::MouseMovedTo(COVListCell cell)
{
    if (m_hotColumns.Empty())
        return false;
    if (!InRows(cell.row, RowCount())) {
        MouseLeft();
        return false;
    }
    // Over a column that isn't hot, the row's first hot column lights up instead.
    const int64_t column = m_hotColumns.Contains(cell.column) ? cell.column : m_hotColumns.First();
    SetHotRowColumn(cell.row, column);
    return true;
}

void COVDialogListModel::MouseLeft()
{
    if (m_hot.row >= 0 || m_hot.column >= 0)
        SetHotRowColumn(-1, -1);
}

void COVDialogListModel::SetHotRowColumn(int64_t row, int64_t column)
{
    const COVListCell cell{row, column};
    if (cell == m_hot)
        return;
    // m_hot changes before the redraws, so the old cell is drawn plain and the new one hot.
    const COVListCell old = std::exchange(m_hot, cell);
    // The old cell may be gone after a change of rows, and either cell may be the -1 that stands
    // for none.
    const auto within = [this](COVListCell c) { return InRows(c.row, RowCount()) && c.column >= 0 && size_t(c.column) < m_columns; };
    if (m_view.redrawCell) {
        if (within(old))
            m_view.redrawCell(old);
        if (within(cell))
            m_view.redrawCell(cell);
    }
}

void COVDialogListModel::SetCueText(std::string text)
{
    m_cue = std::move(text);
    if (m_view.cueChanged)
        m_view.cueChanged();
}

std::string COVDialogListModel::DragPayload(int64_t row) const
{
    std::string payload;
    // Each run of rows becomes one line, in the form DropRows reads: rows 2, 3, 4 and 7 give "2-4"
    // and "7".
    const auto add = [&payload](int64_t first, int64_t last) {
        payload += std::to_string(first);
        if (last > first)
            payload += "-" + std::to_string(last);
        payload += '\n';
    };
    // Dragging a selected row takes the whole selection along; any other row travels alone and the
    // selection stays.
    if (m_selection.Contains(row)) {
        for (const auto& [begin, end] : m_selection.Ranges())
            add(begin, end - 1);
    } else if (row >= 0) {
        add(row, row);
    }
    return payload;
}

namespace {

/// A decimal number that is the whole of text.
std::optional<int64_t> Number(std::string_view text)
{
    int64_t value = -1;
    // from_chars stops at the first character that doesn't fit, so "12x" is caught by the end
    // pointer and a number too large by the error code.
    const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || p != text.data() + text.size())
        return std::nullopt;
    return value;
}

}  // namespace

bool COVDialogListModel::DropRows(std::string_view payload, int64_t destination)
{
    if (!rowsMoved)
        return false;
    const int64_t count = RowCount();
    COVIndexSet rows;
    while (!payload.empty()) {
        const size_t end = std::min(payload.find('\n'), payload.size());
        const std::string_view line = payload.substr(0, end);
        // The last line may lack its newline, hence the min.
        payload.remove_prefix(std::min(end + 1, payload.size()));
        // A row, or a run of rows "first-last"; only rows in range count.
        const size_t dash = line.find('-', 1);
        // The dash is sought from the second character on, so "-3" reads as a negative number and
        // is refused below. An empty line gives no number and is skipped.
        const std::optional<int64_t> first = Number(line.substr(0, dash));
        const std::optional<int64_t> last = dash == std::string_view::npos ? first : Number(line.substr(dash + 1));
        if (!first || !last || *first < 0 || *last < *first || *first >= count)
            continue;
        // A run is cut at the last row: with 10 rows, "8-20" adds 8 and 9. Repeated rows merge in
        // the set.
        rows.AddRange(*first, std::min(*last, count - 1) - *first + 1);
    }
    if (rows.Empty())
        return false;
    // A destination equal to the count means after the last row. The model moves nothing itself;
    // the handler has to reorder its data and set the rows.
    rowsMoved(rows, std::clamp<int64_t>(destination, 0, count));
    return true;
}

bool COVDialogListModel::DropFiles(const std::vector<std::string>& uris)
{
    if (!filesDropped || uris.empty())
        return false;
    filesDropped(uris);
    return true;
}

double COVDialogListModel::NeededLastWidth(const std::function<double(std::string_view)>& measure, bool images) const
{
    const size_t last = m_columns - 1;
    // Check box and image take room in the last column only when it is also the first: one
    // checkable column with images adds 48, the last of several adds 8.
    const double margin = m_columns == 1 ? (m_bCheckable ? 28 : 8) + (images ? 20 : 0) : 8;
    const int64_t count = RowCount();
    std::string text;
    double needed = 0;
    const auto consider = [&](int64_t row) {
        // Among several columns, a row too short to have a last cell adds nothing, not even the
        // margin.
        if (m_columns != 1 && m_rows->CellCount(row) <= last)
            return;
        text.clear();
        m_rows->AppendCell(row, last, text);
        needed = std::max(needed, std::ceil(measure(text)) + margin);
    };
    // Millions of rows: measuring (even reading) each would take seconds; the first and the
    // last rows stand for them.
    constexpr int64_t MeasureAll = 4096;
    if (count <= MeasureAll) {
        for (int64_t row = 0; row < count; ++row)
            consider(row);
        return needed;
    }
    // With 10000 rows this measures 0 to 2047 and 7952 to 9999; a wider text in between goes
    // unnoticed.
    for (int64_t row = 0; row < MeasureAll / 2; ++row)
        consider(row);
    for (int64_t row = count - MeasureAll / 2; row < count; ++row)
        consider(row);
    return needed;
}

COVListCopy COVDialogListModel::Copy() const
{
    // Only the selection is copied; rows and check states are shared, and WritableChecks clones
    // the states before the model next changes them.
    return COVListCopy(m_rows, m_checks, m_selection, m_columns);
}
