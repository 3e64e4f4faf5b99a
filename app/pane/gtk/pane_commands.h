#pragma once
// The editor pane's commands as performers of the registry's actions: each runs on the
// responder pane of the active window and validates itself (a pane to run on, its document
// not reading, and the command's own test).

namespace ov::gtk {

struct COVPane;

/// The responder pane when a command may run on it (its document is not reading), else null.
COVPane* OVCommandPane();

/// Installs the pane's performers (find word, add next occurrence, the find highlight off).
void OVInstallPaneCommands();

}  // namespace ov::gtk
