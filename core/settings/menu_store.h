#pragma once
// Customised menus in a settings store: "menu.<name>.custom" and the
// "menu.<name>", ".name" and ".file" arrays of menus 0 to 13.

#include "core/settings/menu_entry.h"

#include <string>
#include <vector>

namespace ov {

class ISettingsStore;

inline constexpr int MenuCount = 14;

/// The key name of menu `number` ("MainMenu", ..., "UserMenu1", ...,
/// "JumpListMenu"); empty for a number above 13.
std::string MenuKeyName(int number);

/// The rules `LoadMenu` applies to the entries it read: levels at most 63,
/// kinds 1 to 7, names of at most 255 units, the first entry at level 0, and
/// an entry deeper than the one before only by one level below a popup.
bool CheckMenu(const std::vector<CMenuEntry>& entries);

/// Writes the four keys of menu `number`: ".custom" 1 and the entries, or 0
/// and empty arrays when `entries` is null. Writes nothing and returns false
/// for a number above 13 or entries `CheckMenu` refuses.
bool SaveMenu(ISettingsStore& store, int number, const std::vector<CMenuEntry>* entries);
/// Empties `entries`, then fills it with the stored customised menu. False
/// (list empty) for a number above 13, a menu not marked customised, a
/// missing key, arrays of the wrong lengths, a value out of range or a
/// malformed tree.
bool LoadMenu(const ISettingsStore& store, int number, std::vector<CMenuEntry>& entries);

}  // namespace ov
