#pragma once
// The find-in-files panel's option buttons on screen: the Advanced button opens the advanced
// options sheet, the folder's "..." button the folder menu, the file types' "..." button the
// file-type menu, and the find and replace boxes' "..." buttons the syntax menus. The menus
// come from app/find/grep_menus.h and show as popovers of rows under their buttons (the rows
// are named by their tags). Main thread only.

#include "app/find/grep_menus.h"

#include <gtk/gtk.h>

#include <string>

namespace ov::gtk {

class OVGrepPanel;

/// The panel's menus, made on first use over the panel.
OVGrepMenus& OVGrepPanelMenus(OVGrepPanel& panel);
/// A click on "IDC_ADVANCED", "IDC_BROWSE", "IDC_FILE_POPUP", "IDC_BROWSE_REG_EXP" or
/// "IDC_BROWSE_REG_EXP_R": what it opens; false for any other control.
bool OVGrepOptionsClicked(OVGrepPanel& panel, GtkWidget* control, const std::string& id);

}  // namespace ov::gtk
