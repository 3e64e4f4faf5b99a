#pragma once
// The modal alert "Install Command Line Tool": the commands that link the orvane terminal
// command into the PATH, with a button that copies the first one.

#include <gtk/gtk.h>

namespace ov::gtk {

/// Shows the alert over parent (may be null) and answers it; "Copy Command" puts the
/// install command on the clipboard as plain text and closes the alert, "Done" closes it.
GtkWidget* OVShowInstallInstructions(GtkWindow* parent);

/// The response of the copy button.
inline constexpr int OVInstallCopyResponse = 1;

}  // namespace ov::gtk
