#pragma once
// The settings' toolkit side: the coalesced write of the user defaults on the main loop, the
// message of a failed settings write, the signals of changed settings, the command Reset All
// Settings with its two questions, and the Import and Export wizard's command.

#include <gtk/gtk.h>

#include <functional>
#include <string>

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

/// A modal question of the settings (Reset All Settings, the restart after an import) with two
/// buttons, the first (accept) the default and focused; done(true) for accept.
void OVAskSettingsQuestion(const std::string& question, const std::string& accept, const std::string& reject,
                           std::function<void(bool)> done);
/// The question of Reset All Settings or of the restart on screen, null when none.
GtkWidget* OVOpenResetQuestion();
/// The message on screen that says the settings could not be saved, null when none.
GtkWidget* OVOpenSettingsWriteMessage();

}  // namespace ov::gtk
