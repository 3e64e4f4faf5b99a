#pragma once
// The find commands that need no find bar: Use Selection for Find, Find Next and Find
// Previous with the shared find string and flags, on the responder pane.

namespace ov::gtk {

/// Installs the performers of "useSelectionForFind:", "findNext:" and "findPrevious:".
void OVInstallFindCommands();

}  // namespace ov::gtk
