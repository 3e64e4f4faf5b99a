#pragma once
// The find-in-files panel's option buttons on screen: the Advanced button opens the advanced
// options sheet, the folder's "..." button the folder menu, the file types' "..." button the
// file-type menu, and the find and replace boxes' "..." buttons the syntax menus. The menus
// come from app/find/grep_menus.h and show as popovers of rows under their buttons (the rows
// are named by their tags). Main thread only.

#include "app/find/grep_menus.h"

#include <gtk/gtk.h>

namespace ov::gtk {

class OVGrepPanel;

/// The panel's menus, made on first use over the panel.
OVGrepMenus& OVGrepPanelMenus(OVGrepPanel& panel);
/// "IDC_ADVANCED": the advanced options sheet over the panel; a beep when it cannot show.
void OVShowGrepPanelAdvanced(OVGrepPanel& panel);
/// "IDC_BROWSE": the folder menu under button.
void OVPopUpGrepPathMenu(OVGrepPanel& panel, GtkWidget* button);
/// "IDC_FILE_POPUP": the file-type menu under button.
void OVPopUpGrepFileMenu(OVGrepPanel& panel, GtkWidget* button);
/// "IDC_BROWSE_REG_EXP" and "IDC_BROWSE_REG_EXP_R": the syntax menu of the find or the
/// replace box under button. Whether the replace box was being edited is noted as it opens,
/// for Swap to return the focus there.
void OVPopUpGrepSyntaxMenu(OVGrepPanel& panel, GtkWidget* button, bool replace);

}  // namespace ov::gtk
