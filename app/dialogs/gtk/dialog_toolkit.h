#pragma once
// The dialog framework's hold on the toolkit: the text measure that dialog units and the text
// fitting use is Pango's, in the desktop's interface font (GtkSettings:gtk-font-name).

/// Installs the measure of the current interface font and follows changes of it. Main thread,
/// after GTK is initialised.
void OVInstallDialogToolkit();
