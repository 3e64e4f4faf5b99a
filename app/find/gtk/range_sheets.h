#pragma once
// The option sheets of fuzzy find and number ranges on screen: the fuzzy options sheet, the
// character range sheet over it and the number range sheet, each a template dialog bound to
// its headless model (app/find/fuzzy_options.h, str_char_range_dialog.h, number_range.h) and
// shown modally over its parent window (GTK 4 has no sheets). Their lists are OVDialogLists,
// the decimal point and date format fields OvComboEntrys, and the date format button pops up
// the date format menu. Main thread only.

#include <gtk/gtk.h>

namespace ov::gtk {

/// Installs the sheets' presenters into OVFuzzyOptions and OVNumberRange (once; the find
/// bar's commands install them).
void OVInstallRangeSheets();

/// The window of the sheet open now over anything, or null (tests): the fuzzy options, the
/// character range sheet and the number range sheet.
GtkWindow* OVFuzzyOptionsWindow();
GtkWindow* OVCharRangeWindow();
GtkWindow* OVNumberRangeWindow();

}  // namespace ov::gtk
