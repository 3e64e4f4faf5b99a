#pragma once
// The command table: every command ID with its 16-bit number (also the string-table number
// of its description and title) and its keyboard category; the list commands and the few
// other numbered IDs; and the command IDs of the action selectors that menu items carry
// without one.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace ov {

/// One row of the command table.
struct CCommandNumber {
    std::string_view id;
    uint16_t number;
    /// 0 to 12, 14 and 15: the top-level menu of the menu template the command first stands
    /// in (0 File, 1 Edit, 2 Insert, 3 Convert, 4 Bookmarks, 5 Search, 6 View, 7 CSV, 8 Sort,
    /// 9 Compare, 10 Macros, 11 Tools, 12 AI, 14 Window, 15 Help); 19 the tab commands; 20 the
    /// pane's keyboard-only commands; 21 the find-bar and filter-bar buttons.
    uint8_t category;
};

/// The command table in its fixed order (`command_numbers.inc`).
extern const std::span<const CCommandNumber> g_aCommandTable;
/// The list commands (a whole list of menu items: recent files, macros ...), with the
/// category menus offer them by; not rows of the command table, but their numbers are taken.
extern const std::span<const CCommandNumber> g_aListCommandTable;
/// The IDs numbered outside both tables and offered by no category.
extern const std::span<const CCommandNumber> g_aExtraCommandNumbers;

/// The first row of the command table with the ID (exact comparison), null for none.
const CCommandNumber* CommandRowOfID(std::string_view id);
/// The first row of the command table with the number, null for none (and for 0).
const CCommandNumber* CommandRowOfNumber(uint16_t number);

}  // namespace ov

/// The command ID that stands for an action selector ("sortLines:" is "ID_SORT_TEXT_A") for
/// menu items whose identifier is no command ID: a fixed table of 42 pairs, the first equal
/// selector wins; none for any other selector.
std::optional<std::string_view> OVCommandOfAction(std::string_view action);
