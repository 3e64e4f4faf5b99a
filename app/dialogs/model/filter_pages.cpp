/*
 * Holds an editable list of pages beside the last confirmed result, so edits stay provisional
 * until Confirm copies them over. m_rows and m_checks run in parallel by row, and m_selection
 * holds row indices into them. FillWithOrder is the common way to rebuild all three: dragging,
 * sorting and resetting pass through it, carrying the checks across as a set of hidden page names.
 * The rows are empty after construction, so FillWithOrder has to run before there is anything to
 * edit.
 */
#include "app/dialogs/model/filter_pages.h"

#include <glib.h>

#include <algorithm>
#include <numeric>
#include <utility>

namespace ov {

// m_order copies the member m_original, not the parameter, which has been moved from by then. This
// needs m_original to stay declared before m_order.
COVFilterPages::COVFilterPages(std::vector<std::string> original, std::map<std::string, std::string> captions)
    : m_original(std::move(original)), m_captions(std::move(captions)), m_order(m_original)
{
}

const std::string& COVFilterPages::CaptionOf(const std::string& page) const
{
    const auto it = m_captions.find(page);
    // An empty caption counts as a missing one, so a row does not show blank.
    return it != m_captions.end() && !it->second.empty() ? it->second : page;
}

const std::string& COVFilterPages::Caption(size_t row) const
{
    // at() throws std::out_of_range for a row outside the list.
    return CaptionOf(m_rows.at(row));
}

void COVFilterPages::FillWithOrder(const std::vector<std::string>& order, const std::set<std::string>& hidden,
                                   int64_t select)
{
    m_rows = order;
    m_checks.assign(m_rows.size(), true);
    for (size_t i = 0; i < m_rows.size(); ++i)
        m_checks[i] = hidden.count(m_rows[i]) == 0;
    // Old row indices mean nothing in the new order, so the selection starts afresh.
    m_selection.clear();
    if (select >= 0 && size_t(select) < m_rows.size())
        m_selection.push_back(size_t(select));
}

int COVFilterPages::ShowAllState() const
{
    const size_t checked = size_t(std::count(m_checks.begin(), m_checks.end(), true));
    // The full case is tested first, so an empty list (0 of 0) gives 1 and not 0.
    return checked == m_checks.size() ? 1 : checked == 0 ? 0 : -1;
}

void COVFilterPages::MoveBy(int64_t step)
{
    if (m_selection.empty())
        return;
    // The list's selected row is the last one selected.
    const int64_t from = int64_t(m_selection.back());
    const int64_t to = from + step;
    if (to < 0 || to >= int64_t(m_rows.size()))
        return;
    std::swap(m_rows[size_t(from)], m_rows[size_t(to)]);
    // Elements of std::vector<bool> are proxies, not bool references, so the checks are exchanged
    // through a plain bool.
    const bool check = m_checks[size_t(from)];
    m_checks[size_t(from)] = m_checks[size_t(to)];
    m_checks[size_t(to)] = check;
    m_selection = {size_t(to)};
}

void COVFilterPages::MoveRowsTo(const std::vector<size_t>& rows, int64_t drop)
{
    // Checks are stored by row, so they are saved by page name before the rows change places.
    const std::set<std::string> hidden = HiddenOfList();
    // The set drops repeated rows, and the test below drops those outside the list.
    std::set<size_t> dragged;
    for (size_t row : rows)
        if (row < m_rows.size())
            dragged.insert(row);
    if (dragged.empty())
        return;
    std::vector<std::string> block, rest;
    size_t above = 0;
    const size_t dropRow = size_t(std::max<int64_t>(drop, 0));
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (dragged.count(i)) {
            block.push_back(m_rows[i]);
            above += i < dropRow ? 1 : 0;
        } else {
            rest.push_back(m_rows[i]);
        }
    }
    // The drop row counts the dragged rows above it, which are no longer in rest. Dragging rows 0
    // and 2 of A B C D to drop row 3 gives 3 - 2 = 1, so B D becomes B A C D. A drop past the end
    // is held to the end of rest.
    const size_t at = std::min(dropRow - std::min(above, dropRow), rest.size());
    rest.insert(rest.begin() + ptrdiff_t(at), block.begin(), block.end());
    FillWithOrder(rest, hidden, -1);
    // FillWithOrder cleared the selection; the block now fills consecutive rows from at, in the
    // example 1 and 2.
    m_selection.resize(block.size());
    std::iota(m_selection.begin(), m_selection.end(), at);
}

std::set<std::string> COVFilterPages::HiddenOfList() const
{
    std::set<std::string> hidden;
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (!m_checks[i])
            hidden.insert(m_rows[i]);
    return hidden;
}

void COVFilterPages::SetChecked(size_t row, bool checked)
{
    if (row < m_checks.size())
        m_checks[row] = checked;
}

void COVFilterPages::Select(std::vector<size_t> rows)
{
    std::erase_if(rows, [this](size_t row) { return row >= m_rows.size(); });
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    m_selection = std::move(rows);
}

bool COVFilterPages::Command(std::string_view id, int showAllAfterClick)
{
    if (id == "IDC_UP") {
        MoveBy(-1);
    } else if (id == "IDC_DOWN") {
        MoveBy(1);
    } else if (id == "IDC_SORT") {
        // As the file browser orders names: digit runs by their value, and case folded first,
        // so that the order ignores case in every locale (the C locale's collation would not).
        std::vector<std::pair<std::string, size_t>> keys;
        for (size_t i = 0; i < m_rows.size(); ++i) {
            gchar* folded = g_utf8_casefold(Caption(i).c_str(), -1);
            gchar* key = folded ? g_utf8_collate_key_for_filename(folded, -1) : nullptr;
            keys.emplace_back(key ? key : "", i);
            g_free(key);
            g_free(folded);
        }
        // Stable, so rows with equal keys, such as captions that differ only in case, keep their
        // present order.
        std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        const std::set<std::string> hidden = HiddenOfList();
        std::vector<std::string> sorted;
        for (const auto& [key, row] : keys)
            sorted.push_back(m_rows[row]);
        FillWithOrder(sorted, hidden, -1);
    } else if (id == "IDC_RESET") {
        FillWithOrder(m_original, {}, -1);
    } else if (id == "IDC_ENABLE_ALL") {
        // A mixed state of −1 also counts as on and checks every row.
        m_checks.assign(m_rows.size(), showAllAfterClick != 0);  // the selection stays
    } else {
        return false;
    }
    return true;
}

bool COVFilterPages::Confirm()
{
    const std::set<std::string> hidden = HiddenOfList();
    // With no rows this compares 0 with 0, so an empty list is refused too.
    if (hidden.size() >= m_rows.size())
        return false;
    // After construction, the confirmed order and hidden set change only here, both together.
    m_order = m_rows;
    m_hidden = hidden;
    return true;
}

}  // namespace ov
