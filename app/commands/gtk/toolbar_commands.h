#pragma once
// The toolbar commands of the View > Toolbars menu (GTK 4): showing and hiding a band, the
// option bits (band titles, locked bands) and refreshing every toolbar; their check marks
// follow the stored configuration.

#include <gtk/gtk.h>

namespace ov::gtk {

/// Registers the performers of `toggleToolbarBand:`, `toggleToolbarOption:` and
/// `refreshToolbars:`.
void OVInstallToolbarCommands(GtkApplication* app);
/// Gives each band's item (the user toolbars' too) a check mark of its own.
void OVToolbarBandChecksChanged();

}  // namespace ov::gtk
