#pragma once
// Menu models of the command registry's menus (`COVMenu`), one set of rules for the menu bar
// and the pop-up menus: items activate "app.<action>" with their tag (a toggle of one item
// without), disabled items and items without an action go to the never enabled placeholder
// "app.menuListPlaceholder", the key an item shows is its "accel", separators begin
// sections, hidden items and empty submenus are left out.

#include "app/commands/command_registry.h"
#include "app/commands/keys/key_strings.h"

#include <gtk/gtk.h>

#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace ov::gtk {

/// Whether action (a registry action name) takes the item's tag in app: an action app does
/// not know yet does, a toggle of one item (no parameter) not.
bool OVActionTakesTag(GtkApplication* app, std::string_view action);

/// The title a menu shows for item: a configuration name or a list's item (a file name, a
/// font) as it is with every "_" doubled (menus read "_" as the mark of an access key, so
/// "my_notes.txt" stays itself), any other title localized.
std::string OVMenuTitleOf(const COVMenuItem& item);

/// How a caller builds a model beyond the common rules; every member may be empty.
struct COVMenuModelParts {
    /// The key item shows (empty: none); by default its key equivalent.
    std::function<OVKeyString(const COVMenuItem& item)> keyOf;
    /// The model of item's submenu, owned by the caller of this; null builds it by these rules.
    std::function<GMenu*(const COVMenuItem& item)> submenuOf;
    /// Appends a run of one list's items (their identifier "OVList:<list>") to into as a
    /// section of its own; when empty, the run's items are items like any other.
    std::function<void(GMenu* into, std::string_view list, std::span<const COVMenuItem> run)> listSection;
};

/// One entry for item (no submenu), showing key (empty: none). The caller owns it.
GMenuItem* OVNewMenuEntry(GtkApplication* app, const COVMenuItem& item, const OVKeyString& key);
/// Appends items to into: separators begin sections, each section appended when not empty.
void OVAppendMenuItems(GtkApplication* app, GMenu* into, std::span<const COVMenuItem> items, const COVMenuModelParts& parts);
/// A new model of menu by OVAppendMenuItems. The caller owns it.
GMenu* OVNewMenuModel(GtkApplication* app, const COVMenu& menu, const COVMenuModelParts& parts);

}  // namespace ov::gtk
