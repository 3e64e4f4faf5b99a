#pragma once
// Small ties between the find bar's widgets and GTK shared by the bar and its menus: where the
// focus is, a popover a widget owns for its life, and character offsets of an editable's text
// as UTF-16 units.

#include <gtk/gtk.h>

#include <cstdint>
#include <vector>

namespace ov::gtk {

/// Whether the keyboard focus of widget's window is widget or inside it (an entry's focus is
/// on its inner text widget).
bool OVFocusWithin(GtkWidget* widget);

/// The popover owner keeps under key: made at first use, opening below owner, and unparented
/// when owner is destroyed.
GtkPopover* OVOwnedPopover(GtkWidget* owner, const char* key);

/// A bar's vertical measure: the tallest shown child of children, and 4 points of room.
void OVMeasureBarHeight(const std::vector<GtkWidget*>& children, int* minimum, int* natural);

/// The UTF-16 units of the first chars characters of utf8 (clamped to its length).
int64_t OVUtf16Offset(const char* utf8, int chars);

}  // namespace ov::gtk
