#pragma once
// The tab commands of document windows (GTK 4): close the other tabs, the tabs to one side or
// the whole window, move a tab, arrange the tabs by name, type, date or last use, copy the
// path, open from the file's folder, show the file in the file manager, open a terminal
// there; and the tab menu a right click on a tab opens.

#include <gtk/gtk.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ov::gtk {

/// Registers the tab commands' IDs, performers and validation (`+[OVTabMenu install]`).
void OVInstallTabCommands(GtkApplication* app);
/// Sorts the window's tabs by the stored key and direction and applies the order.
void OVArrangeTabsOf(GtkWindow* window);
/// Arranges the tabs of the document's window when a tab was just added there and
/// auto-arrange is on (a new untitled tab counts as first), at idle.
void OVAutoArrangeInserted(uint64_t id);
/// Reorders the window's tabs as order (`orderTabsOf:as:`); nothing when it is the order
/// already. True when the order changed.
bool OVOrderTabsOf(GtkWindow* window, const std::vector<uint64_t>& order);
/// The documents (tabs) of the visible document windows, most recently activated first;
/// those never activated last, in the order they were opened (`windowsByActivation`).
std::vector<uint64_t> OVWindowsByActivation();
/// Every tab after the first of each window moves into a window of its own (tabs turned
/// off, `separateAllWindows`).
void OVSeparateAllWindows();
/// What "Copy Path" puts on the clipboard (the caller owns it): the path exactly as it is,
/// as text when it is valid UTF-8 (control characters and all); otherwise the file itself (a
/// file list, exact to the byte) with the path's display text as the text.
GdkContentProvider* OVPathClipboardContent(const std::string& path);
/// Runs a command on a tab (`runCommand:onTab:`): the tab is selected first and the command
/// acts on it and its window (`COVCommandTarget`), whichever window is active; false when the
/// command is unknown or disabled.
bool OVRunCommandOnTab(std::string_view command, uint64_t id);
/// The tab menu ("IDR_TAB_MENU", "Open Terminal" for the terminal's item) of the tab id over
/// widget at x, y; its commands act on that tab and its window while the menu is open.
void OVShowTabMenu(GtkWidget* widget, uint64_t id, double x, double y);

}  // namespace ov::gtk
