#pragma once
// The user menus on screen: Tools > User Menu 1 to 8 (`showUserMenu:`, tags 0 to 7) pops the
// user menu up at the caret of the focused pane, else at the pointer in the front window,
// and beeps when the menu has no items; the items of macros, tools, snippets and plug-ins
// run through `runMenuCommand:`.

#include <gtk/gtk.h>

#include <cstdint>

namespace ov::gtk {

/// Pops user menu index (0 to 7) up as `showUserMenu:` does; answers the popover (tests),
/// null when nothing was shown (after a beep).
GtkPopover* OVShowUserMenu(int64_t index);
/// Installs the performers of `showUserMenu:` and `runMenuCommand:`.
void OVInstallCustomMenuCommands();

}  // namespace ov::gtk
