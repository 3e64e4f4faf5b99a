#pragma once
// OvComboEntry on a dialog's field: an entry with a drop-down icon at its end whose popover
// lists items; choosing one tells the owner (which puts the item in the field). The find bar's
// boxes are the same kind of entry with their histories.

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

namespace ov::gtk {

/// Makes entry (a GtkEntry) an OvComboEntry of items: its icon pops the list up under it;
/// chosen(index) runs when an item is clicked. The popover is the entry's own, so nothing runs
/// once the entry is gone.
void OVMakeComboEntry(GtkWidget* entry, std::vector<std::string> items, std::function<void(size_t index)> chosen);
/// New items for the list (a history that changed): the list is built again when it shows.
void OVSetComboEntryItems(GtkWidget* entry, std::vector<std::string> items);
/// The item buttons of the entry's list (tests), in order; empty before it was first shown.
std::vector<GtkWidget*> OVComboEntryItems(GtkWidget* entry);
/// Pops the list up (what a click on the icon does).
void OVPopUpComboEntry(GtkWidget* entry);

}  // namespace ov::gtk
