#pragma once
// OvDialogPopUp: the pop-up list that a template's "combo" with "dropdownlist" becomes. It
// shows its titles in the dialog font, or one or two points smaller when the widest title
// does not fit, refits on every size change (never below 40 points wide), and shows the
// selected title as its tool tip while it is cut off.

#include <gtk/gtk.h>

#include <string>
#include <vector>

G_BEGIN_DECLS
#define OV_TYPE_DIALOG_POP_UP (ov_dialog_pop_up_get_type())
G_DECLARE_FINAL_TYPE(OvDialogPopUp, ov_dialog_pop_up, OV, DIALOG_POP_UP, GtkWidget)
G_END_DECLS

namespace ov::gtk {

OvDialogPopUp* OVNewDialogPopUp();
/// The list inside (items, selection, "notify::selected").
GtkDropDown* DropDownOf(OvDialogPopUp* popUp);
void SetItems(OvDialogPopUp* popUp, const std::vector<std::string>& titles);
/// fitFont: chooses the font for the current items and width.
void FitFont(OvDialogPopUp* popUp);
/// The font size shown now, logical pixels.
double FontSizeOf(OvDialogPopUp* popUp);
/// cutTitle: the selected title when it does not fit the current font, else empty.
std::string CutTitle(OvDialogPopUp* popUp);

/// The CSS class that sets the dialog font smaller by points (1 to 3); empty for 0.
std::string SmallerFontClass(int points);
/// The widget's natural width with the dialog font smaller by points (its class added for
/// the measure only).
double NaturalWidthSmaller(GtkWidget* widget, int points);

}  // namespace ov::gtk
