#pragma once
// The keyboard service on GTK: the process's one service over the toolkit host (the focus of
// the active window, the modal state, items run as app actions), one capture-phase key
// controller on each document window that hands every key to it first, the capture of keys
// for key-assignment fields, and "OVKeyboardKeysAppliedNotification", a signal of the
// application emitted after every application of a map.

#include "app/commands/keyboard/keyboard.h"

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>

namespace ov::gtk {

/// The process's keyboard service (main thread only).
COVKeyboard& OVKeyboardService();
/// The application whose menu bar shows the service's keys and which emits the signal.
void OVKeyboardSetApplication(GtkApplication* app);
/// Adds the key controller to a document window (it runs before any widget of the window).
void OVKeyboardAttachWindow(GtkWindow* window);
/// Keys typed into field (an entry or text) go to handler as key strings, Tab and Shift+Tab
/// excepted, until the field is destroyed.
void OVKeyboardCaptureKeysInField(GtkWidget* field, std::function<void(const OVKeyString&)> handler);
/// Whether keys typed into widget go to such a handler (widget or a parent of it captures).
bool OVKeyboardCapturesKeysOf(GtkWidget* widget);
/// The configuration of the active document window's selected document; none without one.
std::optional<std::string> OVMainWindowConfigurationName();
/// The active window or its document changed: its configuration's map is applied when it
/// differs (`MainConfigurationChanged`).
void OVKeyboardMainConfigurationChanged();
/// The signal's name.
inline constexpr const char* OVKeyboardKeysAppliedSignal = "OVKeyboardKeysAppliedNotification";

}  // namespace ov::gtk
