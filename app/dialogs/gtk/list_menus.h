#pragma once
// List menus: the context menus of lists and the pop-ups under list menu buttons, built from a
// named menu of the dialog resources with the actions the caller gives per command identifier.
// One target is shared by every list menu: building a menu replaces the previous target, so a
// menu still open dispatches to the newer actions. Main thread only.

#include "app/dialogs/model/list_menu_items.h"
#include "app/shell/gtk/gobject_ptr.h"

#include <gtk/gtk.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace ov::gtk {

/// The actions of a list menu by command identifier ("ID_EDIT_COPY", "1203").
using OVListMenuActions = std::map<std::string, std::function<void()>, std::less<>>;

/// A menu ready to show: its model, and the group of its items' actions under the prefix
/// OVListMenuPrefix (inserted into the widget the menu pops up on).
struct OVMenu {
    GObjectPtr<GMenu> model;
    GObjectPtr<GSimpleActionGroup> actions;
    explicit operator bool() const { return bool(model); }
};
inline constexpr const char* OVListMenuPrefix = "ovlistmenu";

/// OVListMenuTarget: runs the chosen identifier's action. The shared one is the newest.
class OVListMenuTarget {
public:
    explicit OVListMenuTarget(OVListMenuActions actions) : m_actions(std::move(actions)) {}
    /// itemChosen: the action of id, when id is not empty and has one.
    void ItemChosen(const std::string& id) const;
    static const std::shared_ptr<OVListMenuTarget>& Shared();

private:
    friend OVMenu OVListMenuOfItems(const std::vector<COVListMenuItem>&, OVListMenuActions);
    OVListMenuActions m_actions;
};

/// OVListMenuNamed: the menu of the named menu (none: an empty menu); an item is enabled
/// exactly when it has an action and, given a set, the set holds its identifier.
OVMenu OVListMenuNamed(std::string_view name, OVListMenuActions actions, std::optional<std::set<std::string>> enabled);
/// The menu of items already made (OVListMenuItems), each running its identifier's action.
OVMenu OVListMenuOfItems(const std::vector<COVListMenuItem>& items, OVListMenuActions actions);
/// The same, every item showing a check mark that is on for the checked identifier only.
OVMenu OVListMenuOfItems(const std::vector<COVListMenuItem>& items, OVListMenuActions actions,
                         const std::optional<std::string>& checked);
/// OVListMenu: the check list's menu "IDR_CHECK_LIST_POPUP".
OVMenu OVListMenu(OVListMenuActions actions, std::optional<std::set<std::string>> enabled);

/// Pops menu up on widget at the rectangle (widget coordinates) below it; the popover goes
/// when it closes. Answers the popover (tests), or null for an empty menu model.
GtkPopover* OVPopUpMenuAt(OVMenu menu, GtkWidget* widget, GdkRectangle at);
/// OVPopUpListMenuNamed / OVPopUpListMenu: the menu just below the button (2 points).
GtkPopover* OVPopUpListMenuNamed(std::string_view name, GtkWidget* button, OVListMenuActions actions,
                                 std::optional<std::set<std::string>> enabled);
GtkPopover* OVPopUpListMenu(GtkWidget* button, OVListMenuActions actions, std::optional<std::set<std::string>> enabled);

}  // namespace ov::gtk
