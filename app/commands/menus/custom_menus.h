#pragma once
// The customisable menus (the pane's context menu, the tab menu, the eight user menus) as
// flat lists of `ov::CMenuEntry` whose levels form the tree: command numbers and IDs both
// ways, which commands may stand in such a menu, the default list of each menu kind from its
// named menu, the name an entry shows, and the registry menus built from a list. Lists are
// stored per kind in Settings.json (`OVStoredMenu`); the menu editor and the menu item dialog
// edit them. Main thread only.

#include "app/commands/command_registry.h"
#include "app/dialogs/model/dialog_template.h"
#include "core/settings/menu_entry.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// The menu kinds (0 to 13; their key names are `ov::MenuKeyName`'s) a user customises.
inline constexpr int OVCustomMenuContext = 1;
inline constexpr int OVCustomMenuTab = 4;
inline constexpr int OVCustomMenuUser1 = 5;   ///< user menus 1 to 8 are kinds 5 to 12
inline constexpr int OVUserMenuCount = 8;
/// The deepest level an entry may have.
inline constexpr uint8_t OVMenuMaxLevel = 63;
/// What a separator shows in lists of entries (twenty hyphens).
inline constexpr std::u16string_view OVMenuSeparatorName = u"--------------------";

/// What the custom menus read from the rest of the application; an empty member reads the
/// application's own (tests give theirs).
struct COVCustomMenuSources {
    /// A named menu of the dialog resources (`OVDialogTemplate::MenuNamed`).
    std::function<std::optional<std::vector<COVMenuEntry>>(std::string_view name)> menuNamed;
    /// Whether a list command's entry (a macro, tool, snippet or plug-in) exists and can run.
    std::function<bool(std::string_view command)> listEntryExists;
    /// Whether an ID is a menu list of the registry.
    std::function<bool(std::string_view id)> isMenuList;
    /// Whether the item the registry gives the ID has an action.
    std::function<bool(std::string_view id)> hasAction;
    /// A command's display title (`OVKeyboard::TitleOfCommand`).
    std::function<std::string(std::string_view command)> title;
    /// The stored list of a kind (`OVStoredMenu`).
    std::function<bool(int kind, std::vector<ov::CMenuEntry>& entries)> storedMenu;
    /// Runs a command as its key would (`COVKeyboard::PerformCommand`).
    std::function<bool(std::string_view command)> performCommand;
};
void OVSetCustomMenuSources(COVCustomMenuSources sources);

/// Whether an entry is a separator: kind 1 with no command.
inline bool OVMenuEntryIsSeparator(const ov::CMenuEntry& entry)
{
    return entry.m_nKind == ov::MenuSeparator && entry.m_nCommand == 0;
}
inline bool OVMenuEntryIsPopup(const ov::CMenuEntry& entry)
{
    return entry.m_nKind == ov::MenuPopup;
}

/// The end of the subtree of entries[index]: the first later entry at its level or above.
size_t OVMenuSubtreeEnd(const std::vector<ov::CMenuEntry>& entries, size_t index);
/// The parent of entries[index]: the nearest entry before it with a smaller level; -1 for none.
ptrdiff_t OVMenuParentOf(const std::vector<ov::CMenuEntry>& entries, size_t index);

/// The longest name (UTF-16 units) the editor and the dialog give an entry.
inline constexpr size_t OVMenuNameMax = 255;
/// A name as the editor and the dialog take it: white space and line breaks trimmed from both
/// ends, cut to at most 255 units at the last whole character.
std::u16string OVMenuNameCut(std::u16string_view text);

/// The display title of a menu kind: string 17152 + kind when not empty, else its key name.
std::string OVMenuKindTitle(int kind);
/// The named menu of a kind: "IDR_CONTEXT_MENU", "IDR_TAB_MENU", "IDR_USER_MENU1" (kind 5),
/// "IDR_USER_MENU_TEMPLATE" (6 to 12); empty for the others.
std::string_view OVMenuKindTemplate(int kind);
/// The default list of a kind from its named menu: with names, every entry with the
/// template's titles (the reference list for names); without, cleaned for use (unavailable
/// commands, popups left empty and stray separators dropped).
std::vector<ov::CMenuEntry> OVDefaultMenu(int kind, bool withNames);

/// The command ID of a number: the command table's first row, else the list commands, else
/// the three extra IDs; empty for 0 and unknown numbers.
std::string OVCommandIDOfNumber(uint16_t number);
/// The number of a command ID by the same tables; 0 for none.
uint16_t OVCommandNumberOfID(std::string_view id);

/// The command ID an entry runs; empty for a popup, an entry of an unknown kind or number, a
/// plug-in that does not exist. A macro path beginning "$(" runs with its backslashes as "/".
std::string OVMenuEntryCommand(const ov::CMenuEntry& entry);
/// Makes entry the entry of a command ID (a tool, macro, snippet or plug-in command by its
/// list, else a kind-2 command by its number), keeping its level and clearing its name.
/// False, entry untouched, for an ID none of these knows.
bool OVMenuEntryOfCommand(std::string_view id, ov::CMenuEntry& entry);
/// Whether a command may stand in a custom menu.
bool OVMenuCommandAvailable(std::string_view id);
/// Removes the entries whose commands are unavailable and the popups that leaves empty;
/// answers how many entries went.
size_t OVMenuRemoveUnavailable(std::vector<ov::CMenuEntry>& entries);
/// The name an entry shows against the reference list (`OVDefaultMenu` with names).
std::u16string OVMenuEntryName(const ov::CMenuEntry& entry, const std::vector<ov::CMenuEntry>& reference);

/// The registry menu of a list (popups as submenus, stray separators collapsed, unavailable
/// commands left out) with the keys of the current key map shown.
COVMenu OVMenuOfEntries(const std::vector<ov::CMenuEntry>& entries, const std::vector<ov::CMenuEntry>& reference);
/// The menu of a kind's stored list; none when nothing (or an empty list) is stored.
std::optional<COVMenu> OVCustomMenu(int kind);
/// User menu index (0 to 7): its stored menu, else its cleaned default; none for another
/// index or a menu without items.
std::optional<COVMenu> OVUserMenu(int index);

/// The target of the custom items that run a macro, tool, snippet or plug-in. The items carry
/// the action "runMenuCommand:" with a tag that stands for their command (menus pass tags).
class OVMenuCommandTarget {
public:
    static OVMenuCommandTarget& Shared();
    /// The tag that stands for a command (the same for the same command).
    int64_t TagOf(std::string_view command);
    /// The command of a tag; empty for an unknown tag.
    std::string CommandOfTag(int64_t tag) const;
    /// runMenuCommand: runs the tag's command as its key would; false (the caller beeps)
    /// when it did not run.
    bool RunMenuCommand(int64_t tag);

private:
    std::vector<std::string> m_commands;
};
