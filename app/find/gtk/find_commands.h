#pragma once
// The find command that needs no find bar: Use Selection for Find on the responder pane.
// (Find Next and Find Previous are the bar owner's, app/find/gtk/document_find.h.)

namespace ov::gtk {

/// Installs the performer of "useSelectionForFind:".
void OVInstallFindCommands();

}  // namespace ov::gtk
