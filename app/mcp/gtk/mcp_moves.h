#pragma once
// The find, position and CSV mode tools' hooks over the document windows: the pane scripts
// use and the View > CSV items' mode switch.

/// Fills OVMcpPanes from the document windows.
void OVInstallMcpPanes();
