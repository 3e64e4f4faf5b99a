#pragma once
// Stand-ins for members that later work owns: each answers a neutral value until its owner
// replaces it (one file per owner; the owner deletes its file).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

typedef struct _GtkWindow GtkWindow;

// Help pages of dialogs (help.cpp).
/// The help page of a dialog name; no dialog has one here, so no help button is offered.
std::optional<std::string> OVHelpPageOfDialog(std::string_view dialogName);
/// Keeps page (the dialog or page name whose help to show) with window and adds the title
/// bar's Help button; nothing is added here (no help pages exist yet).
void OVHelpInstall(GtkWindow* window, std::function<std::string()> page);

// The Quick Launch window (quick_launch.cpp).
/// Shows the Quick Launch window in a mode (1: options), as a default run, with a search text.
/// Here: the system beep, as the window does not exist yet.
void OVShowQuickLaunch(int32_t mode, bool defaultRun, const std::string& search);
