#pragma once
// The extract options on screen: the Extract Options sheet shown through the dialog framework
// (one at a time, OVExtractOptions::BeginSheetForWindow), split buttons (a button with a small
// arrow at its right end whose arrow pops up a menu), and the two extract menus that split
// buttons offer: the replace-all menu with its three destinations and the find-all menu that
// opens the sheet.

#include "app/dialogs/gtk/list_menus.h"

#include <gtk/gtk.h>

namespace ov::gtk {

/// Makes the presenter of the Extract Options sheet the one OVExtractOptions uses (once).
void OVInstallExtractOptionsSheet();
/// The window of the sheet open now, or null.
GtkWindow* OVExtractOptionsWindow();
/// A control of the sheet open now by identifier, or null.
GtkWidget* OVExtractOptionsControl(const char* id);

/// Gives a button without an image of its own the split look (`OVMakeSplitButton`): its
/// title, then the "pan-down-symbolic" icon at the trailing end; a press on it is recorded for
/// OVIsSplitArrowClick. A button that already has an image (an image child, or a box holding
/// one) is left as it is; a box of its own without one keeps what it holds, the arrow after it.
void OVMakeSplitButton(GtkButton* button);
/// Whether the click now being handled on sender was on its arrow (`OVIsSplitArrowClick`): a
/// split button pressed within 16 points of its right edge. A key activation has no press and
/// is a plain click; a button without the split look never has an arrow.
bool OVIsSplitArrowClick(GtkWidget* sender);

/// The replace-all menu "IDR_REPLACE_ALL_POPUP" (`OVReplaceExtractMenu`): its three
/// destinations, the current one checked (a boolean state), choosing one stores it; "10"
/// stays disabled until the output bar exists; any other item of the template is disabled.
OVMenu OVReplaceExtractMenu();
/// That menu just below the button (`OVPopUpReplaceExtractMenu`).
GtkPopover* OVPopUpReplaceExtractMenu(GtkWidget* button);
/// The find-all menu "IDR_FIND_ALL_POPUP" below the button (`OVPopUpExtractMenu`): "99" opens
/// the Extract Options sheet for find (grep false) or find in files over the button's window.
GtkPopover* OVPopUpExtractMenu(GtkWidget* button, bool grep);

}  // namespace ov::gtk
