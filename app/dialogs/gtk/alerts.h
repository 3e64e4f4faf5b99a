#pragma once
// What the alerts and dialogs of the application share: Windows-style access keys on the
// buttons of alerts (plain letters and Alt with a letter click them), the exclusive radio
// groups of templates, the shared colour and font panels over a window with Escape closing
// them first, and the question whether imported items replace the old ones.
//
// Window levels have no GTK 4 counterpart: a panel stays above the window it is shown over by
// being transient for it, and it is modal while that window is, so it takes input while a
// modal dialog is up.

#include "app/dialogs/model/dialog_model.h"

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ov::gtk {

/// The label GTK shows for an "&" title: the keyed character marked with "_" (underlined
/// while Alt is held), "&&" as "&", a "_" of the title kept as "__".
std::string OVMnemonicLabel(std::string_view title);
/// Adds a button titled by an "&" title to an alert (a GtkDialog); the button.
GtkWidget* OVAddAlertButton(GtkDialog* alert, std::string_view title, int response);

/// OVInstallAlertAccessKeys: a key controller in the capture phase of alert: a letter without
/// modifiers, or with Alt only (Shift does not matter), clicks the button of buttons whose
/// title in titles has that key; the title after the last button's names the suppression check
/// box (ticked or unticked by its key) when one is given. Control or Super with a letter, and
/// a plain letter while an editable widget has the focus, pass on. titles are in button order
/// with their "&" marks. The alert is held weakly; the token removes the controller. While the
/// launch trace is on, each key press the alert sees is a line "alert key ..." with the key, the
/// modifiers held, the alert's X window and what the alert did with it, and a key press that
/// reaches the window the alert is shown over instead is a line too.
uint64_t OVInstallAlertAccessKeys(GtkWindow* alert, std::vector<std::string> titles, std::vector<GtkWidget*> buttons,
                                  GtkWidget* suppression = nullptr);
/// OVRemoveAlertAccessKeys: removes the controller of token; an unknown token (or one whose
/// alert is gone) is ignored.
void OVRemoveAlertAccessKeys(uint64_t token);
/// Handles one key press as the controller of token does (tests and synthetic input): whether
/// a button or the check box was clicked.
bool OVAlertAccessKeyPressed(uint64_t token, guint keyval, GdkModifierType modifiers);

/// OVDialogRadioClicked: turns off every other member of sender's radio group; nothing for a
/// control of no group.
void OVDialogRadioClicked(GtkWidget* sender);

/// OVShowColorPanelOver / OVShowFontPanelOver: the shared colour chooser or font chooser (made
/// on first use, kept when closed), transient for window (or for nothing), modal while window
/// is, shown in front.
GtkWindow* OVShowColorPanelOver(GtkWindow* window);
GtkWindow* OVShowFontPanelOver(GtkWindow* window);
/// Hides the shared panels that are visible; whether one was.
bool OVHideFloatingPanels();
/// OVEscapeClosesFloatingPanel: for a key press of Escape, hides the visible shared font and
/// colour panels; whether one was visible. Any other event (or none) changes nothing: false.
bool OVEscapeClosesFloatingPanel(GdkEvent* event);

/// OVAskRemoveOldItems: asks over parent whether imported items replace the old ones (string
/// 223, else the English text), with the buttons No (the default: Return), Yes and Cancel;
/// done gets 1 (Yes: remove the old items first), 0 (No: add to them) or −1 (Cancel, Escape,
/// closing, the end of parent). Listed with the modal dialogs over parent while it is up.
/// Returns at once; the alert.
GtkWindow* OVAskRemoveOldItems(GtkWindow* parent, std::function<void(int)> done);

}  // namespace ov::gtk
