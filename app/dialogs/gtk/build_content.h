#pragma once
// Building a template into GTK content: one widget per control object at its place, in
// template order, with identifiers, radio groups, the default and the Escape button, stepper
// buddies, fitted texts and access keys.

#include "app/dialogs/gtk/dialog_view.h"
#include "app/dialogs/model/dialog_template.h"

#include <cstdint>
#include <functional>
#include <string>

namespace ov::gtk {

/// A click of a control: buttons, check boxes, radio buttons, links, sliders and pop-up lists.
struct COVControlClick {
    OvDialogView* view = nullptr;
    GtkWidget* control = nullptr;
    std::string id;
    /// The action: the one given, or for the radio buttons of the second group on
    /// "<action without colons>OVRadioGroup<n>:" ("controlClickedOVRadioGroup2:").
    std::string action;
};
using OVControlTarget = std::function<void(const COVControlClick&)>;

/// makeViewWithTarget:action: the content of a template; every click reaches target (copied)
/// with the control's identifier. The texts are fitted once, after building.
OvDialogView* MakeViewWithTarget(const OVDialogTemplate& dialog, OVControlTarget target, std::string action = "controlClicked:");

/// The button whose key equivalent is Return ("default"), and the Escape button ("IDCANCEL").
GtkWidget* DefaultButtonOf(OvDialogView* view);
GtkWidget* CancelButtonOf(OvDialogView* view);
/// The radio buttons of a radio button's group, itself included, in template order.
std::vector<GtkWidget*> RadioGroupOf(GtkWidget* radio);
/// The value of a stepper, 0 to its maximum.
int64_t StepperValue(GtkWidget* stepper);
/// A stepper's maximum (1,000,000 unless set), at most 2^62; its value is read again from
/// its field against it.
void OVSetStepperMaximum(GtkWidget* stepper, int64_t max);

}  // namespace ov::gtk
