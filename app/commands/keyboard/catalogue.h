#pragma once
// The command catalogue for lists that let a user pick a command (categories, their commands,
// titles and descriptions; `OVKeyboard::Categories` ... in key_strings.h), the keys shown on
// menus other than the main menu and in tool tips, and a key map listed as searchable rows.

#include "app/commands/keyboard/keyboard.h"
#include "app/commands/pending/stand_ins.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// The category numbers beyond the menus' 0 to 15 (13 also holds the plug-ins).
namespace ov::category {
inline constexpr int64_t PlugIns = 13, Tools = 16, MyMacros = 17, Snippets = 18, TabMenu = 19, None = -1;
inline constexpr int64_t MenuCount = 16;
}  // namespace ov::category

/// Where the catalogue reads the list commands' entries; an empty member reads the owners
/// (pending/stand_ins.h). Tests give their own.
struct COVListCommandSource {
    std::function<std::vector<std::string>(OVListOwner)> commands;
    std::function<std::string(std::string_view)> title;
    std::function<std::string(std::string_view)> description;
};
void OVKeyboardSetListSource(COVListCommandSource source);

/// The key a menu other than the main menu shows for the command: of its sorted keys in keys,
/// the menu key (`OVKeyboardMenuKey`), else the first; none without keys. Such menus may show a
/// key without Control or Super (Tab).
std::optional<OVKeyString> OVKeyboardKeyToShow(std::string_view command, const COVKeyMap& keys);

/// text for matching "without regard to case and diacritics": canonically decomposed, the
/// combining marks removed, case folded (ICU).
std::u16string OVKeyboardSearchFold(std::string_view text);

/// One row of the keyboard map: key text, command title, category name, command ID.
using COVKeyRow = std::array<std::string, 4>;

class OVKeyboardMap {
public:
    /// The rows of keys whose text "key title category ID" holds every white-space separated
    /// word of filter (ignoring case and diacritics), by category, then by title in the file
    /// manager's order. Commands that are empty are left out.
    static std::vector<COVKeyRow> RowsOfKeys(const COVKeyMap& keys, std::string_view filter);
};
