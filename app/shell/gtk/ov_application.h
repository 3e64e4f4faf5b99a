#pragma once
// OvApplication: the GtkApplication of the editor (one instance per session bus), its launch
// on the application's startup and first activation or open, the quit commands as
// performers of the registry's actions, and the quit path bound to them, the last window's
// close and the termination signals.

#include "app/shell/quit.h"

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

G_BEGIN_DECLS
#define OV_TYPE_APPLICATION (ov_application_get_type())
G_DECLARE_FINAL_TYPE(OvApplication, ov_application, OV, APPLICATION, GtkApplication)
G_END_DECLS

namespace ov::gtk {

/// Before any thread starts: with the cairo renderer (GSK_RENDERER) the toolkit is told to
/// start without GL (OVToolkitDebugFlags), so the display opens without the GL drivers.
void OVPrepareToolkitStart();
/// Once the toolkit started: GDK_DEBUG gets back its value, so that programs started from the
/// editor keep it (empty when it was not set).
void OVEndToolkitStart();

/// Makes the application object for applicationId (the product's id, or a test's),
/// unique on the session bus and opening files. processArgs are the process arguments
/// without the program name (the launch reads "-OVFixtures" from them).
OvApplication* OVNewApplication(const char* applicationId, std::vector<std::string> processArgs);

/// Turns overwrite mode on or off for every pane (`toggleOverwrite:`), stores it as option
/// "Overwrite" and refreshes the status fields.
void OVToggleOverwrite();

/// The application's quit path.
COVQuit& OVQuitOf(OvApplication* app);
/// The exit status after the main loop: 1 when the launch could show no document window at
/// all (an open that fails leaves an empty document, so the editor itself never fails), else 0.
int OVExitStatusOf(OvApplication* app);
/// Whether the application holds off the session's logout (a document is edited).
bool OVLogoutInhibitWanted(OvApplication* app);
/// The save question on screen, null when none.
GtkWidget* OVOpenQuestion();
/// The message on screen that says why a quit was cancelled, null when none.
GtkWidget* OVOpenQuitMessage();
/// Seconds the start of launching waited for the core start.
double OVCoreJoinSeconds();
/// Quits at once: every document is marked unchanged, then the quit path runs.
void OVQuitCheck(OvApplication* app);

/// Runs a command line as the `command-line` signal does: args with the program name
/// first; relative file names are taken from cwd.
void OVRunCommandLine(OvApplication* app, const std::vector<std::string>& args, const std::string& cwd);

}  // namespace ov::gtk
