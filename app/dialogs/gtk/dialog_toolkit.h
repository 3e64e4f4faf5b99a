#pragma once
// The dialog framework's hold on the toolkit: the text measure that dialog units and the text
// fitting use is Pango's, in the desktop's interface font (GtkSettings:gtk-font-name); a
// popover taken off the screen while still shown (its window closed, the widget it points at
// hidden) is popped down, so that it lets go of the keys of every window.

/// Installs the measure of the current interface font and follows changes of it, and the
/// popovers' pop-down when off the screen. Main thread, after GTK is initialised.
void OVInstallDialogToolkit();
