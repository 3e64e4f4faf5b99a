#pragma once
// Menus of the command registry (`COVMenu`) shown as pop-up menus: the pane's context menu
// now, the tab menu and the toolbars' menus later. Items activate "app.<action>" with their
// tag, show the key the menu's keys gave them (`OVKeyboard::ShowKeysInMenu`), and items whose
// action is not enabled are greyed by the action's state.

#include "app/commands/command_registry.h"

#include <gtk/gtk.h>

namespace ov::gtk {

/// The menu model of menu for the actions of app by the rules of the menu bar (menu_model.h),
/// each item showing its key equivalent; a list's items are items like any other. The caller
/// owns it.
GMenu* OVMenuModelOf(GtkApplication* app, const COVMenu& menu);
/// Pops menu up on widget with its top-left corner at (x, y) of the widget; the popover goes
/// when it closes or the widget goes. Answers the popover (tests); null for an empty menu or
/// no application.
GtkPopover* OVPopUpCommandMenu(GtkWidget* widget, const COVMenu& menu, double x, double y);

}  // namespace ov::gtk
