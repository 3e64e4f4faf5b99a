#pragma once
// The editor pane's context menu: the named menu "IDR_CONTEXT_MENU" (or the user's customised
// one) with the current keys, popped up at the pointer for a right click and at the caret for
// the Menu key, Shift+F10 and the command "ID_CONTEXT_MENU" (`contextMenu:`).

#include <gtk/gtk.h>

typedef struct _OvEditorView OvEditorView;

namespace ov::gtk {

/// Pops the context menu up on the pane's text view at (x, y) of the text view; answers the
/// popover, null when there is no menu.
GtkPopover* OVShowPaneContextMenu(OvEditorView* pane, double x, double y);
/// The same at the caret (just below it).
GtkPopover* OVShowPaneContextMenuAtCaret(OvEditorView* pane);
/// Installs the performer of `contextMenu:` (the responder pane's menu at its caret).
void OVInstallContextMenuCommand();

}  // namespace ov::gtk
