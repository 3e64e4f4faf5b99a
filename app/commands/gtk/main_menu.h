#pragma once
// The main menu bar (GTK 4): the base menu's data as a GMenuModel shown in every application
// window, items activating "app.<action>" with their tag, separators as sections, the Reload
// submenu from the encoding menu; each item's key equivalent is set as the accelerator of its
// action and tag unless the key already belongs to another action (hidden items keep theirs).

#include <gtk/gtk.h>

namespace ov::gtk {

/// Builds the menu bar, sets it on app and its key equivalents.
void OVInstallMainMenu(GtkApplication* app);

}  // namespace ov::gtk
