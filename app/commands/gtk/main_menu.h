#pragma once
// The main menu bar (GTK 4): the base menu's data as a GMenuModel shown in every application
// window, items activating "app.<action>" with their tag, separators as sections, the Reload
// submenu from the encoding menu; each item shows the key the keyboard service gives it (the
// service runs the keys: the menu bar sets no accelerators).

#include <gtk/gtk.h>

#include <functional>

namespace ov::gtk {

/// Starts the keyboard service with the base menu, then builds the menu bar from the
/// service's menu and sets it on app.
void OVInstallMainMenu(GtkApplication* app);
/// Builds the menu bar again with the keys of the map just applied.
void OVRefreshMenuBarKeys();

/// Rebuilds the recent-file and recently-closed lists of the File menu when their data
/// changed (each a section of its own; an empty list shows its disabled placeholder).
void OVRefreshMenuLists();

/// The separated-values modes changed (`OVCsvModesChangedNotification`): the CSV menu's mode
/// items are rebuilt from the mode table on the main thread, whichever thread posts.
void OVCsvModesChanged();

/// Runs a change of the menus on the main context: at once on the main thread, else queued
/// there (observers that post from workers, such as a mode change, never touch menus there).
void OVOnMenuThread(std::function<void()> change);

}  // namespace ov::gtk
