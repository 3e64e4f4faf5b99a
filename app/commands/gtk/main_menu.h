#pragma once
// The main menu bar (GTK 4): the menu built from the menu template over the base menu
// (app/commands/menu/) as one GMenuModel every document window shows, items activating
// "app.<action>" with their tag, separators and list runs as sections, each item showing the
// key the keyboard service gives it (the service runs the keys: the menu bar sets no
// accelerators). The menu lists are refilled at the validation idle when their data changed;
// Insert and Convert fold into Edit while the active window's bar has no room for them.

#include <gtk/gtk.h>

#include <functional>

namespace ov::gtk {

/// Builds the main menu from the template, starts the keyboard service with it, then builds
/// the menu bar from the service's menu and sets it on app.
void OVInstallMainMenu(GtkApplication* app);
/// Builds the menu bar again with the keys of the map just applied.
void OVRefreshMenuBarKeys();

/// Rebuilds the menu lists whose data changed (each a section of its own; an empty list
/// shows its disabled placeholder).
void OVRefreshMenuLists();

/// The separated-values modes changed (`OVCsvModesChangedNotification`): the CSV menu's mode
/// items are rebuilt from the mode table on the main thread, whichever thread posts.
void OVCsvModesChanged();

/// Runs a change of the menus on the main context: at once on the main thread, else queued
/// there (observers that post from workers, such as a mode change, never touch menus there).
void OVOnMenuThread(std::function<void()> change);

/// Fits the menu bar of window (a document window) whose bar stands in holder: the holder's
/// width (or "OVMenuBarLimit" when above 0) is the room, followed on every change of its
/// width and of the window's activity; the active window decides.
void OVAttachMenuBarFit(GtkWindow* window, GtkWidget* holder, GtkWidget* menuBar);
/// The focus of window for the commands its menus run: its focus widget, or, while a menu or
/// popover of it holds the focus, the widget that held it before; null for none.
GtkWidget* OVFocusOutsideMenus(GtkWindow* window);
/// Whether a menu of window is shown: one of its menu bar's, or a pop-up menu (a popover)
/// that holds its keys. A command chosen from a menu runs once the menu has closed.
bool OVMenuShownIn(GtkWindow* window);
/// After an item of window's menu bar ran, or its menu closed without a choice (Escape): once
/// the menu has closed, the focus goes back to the widget that held it before the menu opened,
/// a text box keeping its caret and selection (the bar's title keeps it otherwise, and the
/// keys that follow would not reach the text). Nothing happens when the focus is not in the
/// menu bar, when another menu of the bar is shown (the user walks the bar), or when the
/// command gave the focus to another widget.
void OVReturnFocusFromMenuBar(GtkWindow* window);
/// Fits the bar to the active document window now (what the observers run).
void OVFitMainMenu();
/// Whether Insert and Convert stand folded in Edit.
bool OVMainMenuIsFolded();

}  // namespace ov::gtk
