#pragma once
// The rows of the filter pages dialog ("Filter/Sort..." of a property sheet's More menu), without
// a toolkit: the sheet's pages by caption, each with a check (checked: the page shows), the moves
// of the Up and Down buttons and of dragged rows, sorting by caption as the file browser orders
// names, the built-in order again, the Show All box with its three states, and OK, which never
// lets every page be hidden. OVFilterPagesDialog (gtk/filter_pages_dialog.h) shows these rows in
// its list; nothing reaches the sheet before OK.

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace ov {

class COVFilterPages {
public:
    /// original: the sheet's built-in page order; captions: page name to caption (a page
    /// without one shows its name).
    COVFilterPages(std::vector<std::string> original, std::map<std::string, std::string> captions);

    /// The rows become order, checked unless hidden; select is the row to select (none when
    /// outside the rows).
    void FillWithOrder(const std::vector<std::string>& order, const std::set<std::string>& hidden, int64_t select);
    /// The Show All box: 1 when every row is checked (also with no rows), 0 when none is, −1
    /// (mixed) otherwise.
    int ShowAllState() const;
    /// Swaps the selected row with the row step away, checks and all, and selects that row;
    /// nothing without a selection or when that row is outside the rows.
    void MoveBy(int64_t step);
    /// Moves the dragged rows, in their order, as one block to the drop row (counted before
    /// they were taken out; negative counts as 0) and selects the block.
    void MoveRowsTo(const std::vector<size_t>& rows, int64_t drop);
    /// The names of the unchecked rows.
    std::set<std::string> HiddenOfList() const;
    /// The user's click on a row's check.
    void SetChecked(size_t row, bool checked);
    /// The list's selection (rows in ascending order).
    void Select(std::vector<size_t> rows);

    /// The buttons: "IDC_UP", "IDC_DOWN", "IDC_SORT", "IDC_RESET" and "IDC_ENABLE_ALL" with
    /// the box's state after the user's click (anything but 0 shows every page, 0 hides every
    /// page). False for another id.
    bool Command(std::string_view id, int showAllAfterClick = 0);
    /// OK: with at least one row checked, the order and the hidden set become the rows' and
    /// the answer is true; with every row unchecked (or no rows) nothing changes and the
    /// answer is false (the dialog beeps and stays).
    bool Confirm();

    const std::vector<std::string>& Rows() const { return m_rows; }
    const std::vector<bool>& Checks() const { return m_checks; }
    const std::vector<size_t>& Selection() const { return m_selection; }
    /// What a row shows: its page's caption, else its name.
    const std::string& Caption(size_t row) const;
    /// The order and the hidden set chosen on OK (before it: what FillWithOrder was last given).
    const std::vector<std::string>& Order() const { return m_order; }
    const std::set<std::string>& Hidden() const { return m_hidden; }

private:
    const std::string& CaptionOf(const std::string& page) const;

    std::vector<std::string> m_original;
    std::map<std::string, std::string> m_captions;
    std::vector<std::string> m_rows;
    std::vector<bool> m_checks;
    std::vector<size_t> m_selection;
    std::vector<std::string> m_order;
    std::set<std::string> m_hidden;
};

}  // namespace ov
