// The reorderable column list (see column_list.h).

#include "app/csv/column_list.h"

#include "app/csv/detail/dialog_parts.h"
#include "app/shell/beep.h"

using namespace ov::csvparts;

namespace {

// Holds a column list as parallel vectors with one column and one flag word per row, next to the
// ticks, and rebuilds the shown cells from them. Buttons, keys and drags each turn a set of rows
// into an order of old row numbers, and ReorderRowsSelect checks that order and applies it to all
// of them together. Run and KeyPressed call changed afterwards; the move methods themselves do
// not.
constexpr const char* MoveIds[] = {"IDC_UP", "IDC_DOWN", "IDC_TOP", "IDC_BOTTOM"};

bool IsMoveId(std::string_view id)
{
    for (const char* move : MoveIds)
        if (id == move)
            return true;
    return false;
}

}  // namespace

OVColumnList::OVColumnList(std::string title, bool checkable)
{
    m_list.title = std::move(title);
    m_list.checkable = checkable;
}

OVColumnList::OVColumnList(std::string title, const std::vector<std::string>& headings, bool checkable)
    : OVColumnList(std::move(title), checkable)
{
    // The headings must be in place before SetColumns, which fills the rows through ShowRows and
    // would otherwise find only empty strings.
    m_headings = headings;
    std::vector<int32_t> cols;
    for (size_t i = 0; i < headings.size(); ++i)
        cols.push_back(int32_t(i));
    SetColumns(std::move(cols), std::vector<uint32_t>(headings.size(), 0));
}

void OVColumnList::SetColumns(std::vector<int32_t> cols, std::vector<uint32_t> flags)
{
    // A shorter flag list is padded with 0 and a longer one cut, so a row index is valid in both
    // vectors.
    flags.resize(cols.size(), 0);
    m_cols = std::move(cols);
    m_flags = std::move(flags);
    if (m_list.checkable)
        m_list.checks.assign(m_cols.size(), 1);
    ShowRows();
    m_list.selection = m_cols.empty() ? COVIndexSet{} : COVIndexSet{0};
}

void OVColumnList::ShowRows()
{
    m_list.rows.clear();
    m_list.moreCells.clear();
    for (size_t r = 0; r < m_cols.size(); ++r) {
        if (m_cellsOf) {
            std::vector<std::string> cells = m_cellsOf(m_cols[r], m_flags[r]);
            m_list.rows.push_back(cells.empty() ? std::string() : cells.front());
            if (cells.size() > 1)
                m_list.moreCells.emplace_back(cells.begin() + 1, cells.end());
            continue;
        }
        const int32_t c = m_cols[r];
        m_list.rows.push_back(c >= 0 && size_t(c) < m_headings.size() ? m_headings[size_t(c)] : std::string());
    }
    ++m_list.generation;
}

std::vector<int64_t> OVColumnList::SelectedCols() const
{
    std::vector<int64_t> rows;
    for (int64_t r : m_list.selection.Indexes())
        if (r >= 0 && r < int64_t(m_cols.size()))
            rows.push_back(r);
    return rows;
}

bool OVColumnList::CanMove(std::string_view id) const
{
    return OVCanMoveRows(m_list.selection, int64_t(m_cols.size()), id);
}

void OVColumnList::Reorder(const std::vector<int64_t>& order, const COVIndexSet& select)
{
    // An empty order stands for a move that cannot be made; rows and selection then stay as they
    // were.
    if (order.empty())
        return;
    ReorderRowsSelect(order, select);
}

bool OVColumnList::MoveSelected(std::string_view id)
{
    COVIndexSet after;
    const std::vector<int64_t> order = OVOrderOfMove(m_list.selection, int64_t(m_cols.size()), id, after);
    Reorder(order, after);
    return !order.empty();
}

void OVColumnList::MoveRowsTo(const COVIndexSet& rows, int64_t to)
{
    COVIndexSet after;
    Reorder(OVOrderOfDrag(rows, int64_t(m_cols.size()), to, after), after);
}

bool OVColumnList::ReorderRowsSelect(const std::vector<int64_t>& order, const COVIndexSet& select)
{
    if (order.size() != m_cols.size())
        return false;
    // Each old row must appear exactly once: for three rows {2, 0, 1} passes, while {0, 0, 2}
    // stops at the second 0, before anything has changed.
    std::vector<bool> seen(order.size(), false);
    for (int64_t from : order) {
        if (from < 0 || size_t(from) >= order.size() || seen[size_t(from)])
            return false;
        seen[size_t(from)] = true;
    }
    std::vector<int32_t> cols;
    std::vector<uint32_t> flags;
    std::vector<int8_t> checks;
    // The new vectors are built aside because the old ones are still being read: columns {5, 7, 9}
    // with order {2, 0, 1} become {9, 5, 7}.
    for (int64_t from : order) {
        cols.push_back(m_cols[size_t(from)]);
        flags.push_back(m_flags[size_t(from)]);
        // A tick the checks do not hold counts as ticked.
        checks.push_back(size_t(from) < m_list.checks.size() ? m_list.checks[size_t(from)] : int8_t(1));
    }
    m_cols = std::move(cols);
    m_flags = std::move(flags);
    ShowRows();
    // ShowRows touches neither ticks nor selection, so both are set here to match the new row
    // order.
    if (m_list.checkable)
        m_list.checks = std::move(checks);
    m_list.selection = select;
    return true;
}

void OVColumnList::SetFlag(uint32_t mask, bool on)
{
    // Only the flag words change here; cells that depend on them keep their old text until
    // ShowRows runs.
    SetRowBits(m_flags, SelectedCols(), mask, on);
}

std::set<std::string> OVColumnList::Enabled() const
{
    std::set<std::string> enabled;
    if (!SelectedCols().empty())
        enabled.insert("ID_EDIT_COPY");
    if (!m_cols.empty())
        enabled.insert("IDC_SELECT_ALL");
    for (const char* id : MoveIds)
        if (CanMove(id))
            enabled.insert(id);
    return enabled;
}

bool OVColumnList::Run(std::string_view id)
{
    if (!Enabled().count(std::string(id)))
        return false;
    // Copy leaves the list as it is, so it returns before changed is called.
    if (id == "ID_EDIT_COPY") {
        if (copyRows)
            copyRows();
        return true;
    }
    if (id == "IDC_SELECT_ALL")
        m_list.selection = COVIndexSet::Range(0, int64_t(m_cols.size()));
    else if (IsMoveId(id))
        MoveSelected(id);
    if (changed)
        changed();
    return true;
}

COVCsvListMenu OVColumnList::Menu()
{
    COVCsvListMenu menu;
    // The lambdas keep the bare id pointer, which stays valid because string literals live as long
    // as the program.
    for (const char* id : {"ID_EDIT_COPY", "IDC_SELECT_ALL", "IDC_UP", "IDC_DOWN", "IDC_TOP", "IDC_BOTTOM"})
        menu.actions[id] = [this, alive = std::weak_ptr<int>(m_alive), id] {
            if (!alive.expired())
                Run(id);
        };
    // These ids are a snapshot for display; Run tests the command again when it is chosen.
    menu.enabled = Enabled();
    return menu;
}

bool OVColumnList::KeyPressed(char key)
{
    const char* id = MoveButtonOfKey(key);
    if (!id)
        return false;
    // A refused move still counts as a handled key, but changed is not called.
    if (!MoveSelected(id)) {
        OVBeep(RefusedBeep);
        return true;
    }
    if (changed)
        changed();
    return true;
}
