#pragma once
// A control's value and states between its widget and the headless model (COVControlValue):
// what the user typed, ticked or picked into the model, and the model's values into the
// widget. The dialog controller and the property sheet bind their models through these.

#include "app/dialogs/model/dialog_model.h"

#include <gtk/gtk.h>

#include <optional>
#include <string>

namespace ov::gtk {

/// The text view a control shows its text in (a scroll view holding one), or null.
GtkTextView* OVTextViewOf(GtkWidget* control);
/// The whole text of a text view.
std::string OVTextOfTextView(GtkTextView* view);
/// What the user left in control into value: a field's or text view's text, a check button's
/// state (a mixed box the user clicked becomes checked), a pop-up list's selection, a
/// slider's position as a whole number in the text. Radio
/// groups are the caller's.
void OVTakeControlValue(GtkWidget* control, COVControlValue& value);
/// value into control: enabled, shown, text, check (mixed shown as such), selection, a
/// slider's range and position; what
/// already shows is left as it is, so no "changed" is sent for nothing.
void OVPushControlValue(GtkWidget* control, const COVControlValue& value);

}  // namespace ov::gtk
