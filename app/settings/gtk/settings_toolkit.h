#pragma once
// The settings' toolkit side: the coalesced write of the user defaults on the main loop, the
// message of a failed settings write, the signals of changed settings, and the command Reset
// All Settings with its two questions.

#include <gtk/gtk.h>

#include <functional>

namespace ov::gtk {

/// The object that carries the settings' signals: "OVUserDefaultsChanged" (the key, a
/// string) after a user default changed, and "OVCsvModesChangedNotification" after the
/// separated-values modes were reloaded, "OVStatusItemsChanged" after the status bar's
/// items were set, and "OVConfigurationSavedNotification" (the name, a string) after a
/// configuration file was written, reset, deleted or received.
GObject* OVSettingsNotifier();

/// Installs the settings' side of the application: the user defaults' write scheduler (a
/// low-priority idle, and a timeout of one second should the loop stay busy), the reporter
/// of failed writes (a message on the main loop), the reload hooks (the theme applied through
/// OVApplyAppTheme), the status items' signal, the recent fonts' timer, and the performer of
/// `resetAllSettings:`. quit runs the application's quit path (after the reset it asks and
/// keeps nothing).
void OVInstallSettingsToolkit(GtkApplication* app, std::function<void()> quit);

/// The question of Reset All Settings on screen, null when none.
GtkWidget* OVOpenResetQuestion();
/// The message on screen that says the settings could not be saved, null when none.
GtkWidget* OVOpenSettingsWriteMessage();

}  // namespace ov::gtk
