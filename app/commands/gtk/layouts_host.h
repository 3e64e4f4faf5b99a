#pragma once
// Window layouts on GTK: the host of the shared layouts (documents' views, the per-window bars,
// the layout's window with its frame and full screen), the commands "ID_LAYOUT1" to
// "ID_LAYOUT16" (`toggleLayoutOfKey:`, F11 and Alt+F11 in the Windows style) and the items of
// View > Layouts (`toggleLayout:`) with their check marks, and the retained layout at start.

#include <gtk/gtk.h>

namespace ov::gtk {

/// Sets the host, registers the "ID_LAYOUT1" list and the two performers, and the start's
/// restore of a retained layout (the finished launch's layouts step). Before the main menu
/// is built.
void OVInstallLayouts(GtkApplication* app);

}  // namespace ov::gtk
