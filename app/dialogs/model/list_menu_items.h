#pragma once
// The items of a small list menu (a list's context menu, the pop-up under a check list's menu
// button) from a named menu of the dialog resources: titles, identifiers, which are enabled,
// separators never first nor twice in a row. The GTK side (app/dialogs/gtk/list_menus.h)
// turns them into a menu.

#include "app/dialogs/model/dialog_template.h"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

/// One item of a list menu; a separator has no title and no identifier.
struct COVListMenuItem {
    bool separator = false;
    std::string title;
    std::string id;
    bool enabled = false;
    bool operator==(const COVListMenuItem&) const = default;
};

/// The items of entries: an item is enabled exactly when hasAction holds for its identifier
/// and, given a set, the set holds it; any entry that is not an item (a submenu included)
/// stands for a separator, added only after an item that is not one; one at the end stays.
std::vector<COVListMenuItem> OVListMenuItems(const std::vector<COVMenuEntry>& entries,
                                             const std::function<bool(const std::string&)>& hasAction,
                                             const std::optional<std::set<std::string>>& enabled);
/// The same for the named menu of the resources; a missing name gives no items.
std::vector<COVListMenuItem> OVListMenuItemsNamed(std::string_view name, const std::function<bool(const std::string&)>& hasAction,
                                                  const std::optional<std::set<std::string>>& enabled);
