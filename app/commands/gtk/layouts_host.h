#pragma once
// Window layouts on GTK: the host of the shared layouts (documents' views, the per-window bars,
// the layout's window with its frame and full screen), the commands "ID_LAYOUT1" to
// "ID_LAYOUT16" (`toggleLayoutOfKey:`, F11 and Alt+F11 in the Windows style) and the items of
// View > Layouts (`toggleLayout:`) with their check marks, and the retained layout at start.

#include <gtk/gtk.h>

#include <cstdint>

namespace ov::gtk {

/// Sets the host, registers the "ID_LAYOUT1" list and the two performers, and the start's
/// restore of a retained layout (the finished launch's layouts step). Before the main menu
/// is built.
void OVInstallLayouts(GtkApplication* app);

/// The number layouts know window by, given at its first question and never given to another
/// window of the run (a window made where a closed one was is another window); 0 for null.
uint64_t OVLayoutWindowId(GtkWindow* window);
/// The window among the toolkit's windows numbered id by OVLayoutWindowId; null when it is
/// gone.
GtkWindow* OVLayoutWindowOfId(uint64_t id);

}  // namespace ov::gtk
