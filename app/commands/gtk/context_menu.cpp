// The editor pane's context menu (see context_menu.h).

#include "app/commands/gtk/context_menu.h"

#include "app/commands/gtk/command_actions.h"
#include "app/commands/gtk/popup_menu.h"
#include "app/commands/menu/editor_menu.h"
#include "app/pane/gtk/ov_editor_view.h"

namespace ov::gtk {

// Serves the pointer and the caret with one popup path: the caret entry only works out a position
// and hands it on, and the other looks the menu up, focuses the text view and pops it up. The
// command asks for the responder pane at each call and stores none.
GtkPopover* OVShowPaneContextMenu(OvEditorView* pane, double x, double y)
{
    if (!pane)
        return nullptr;
    const std::optional<COVMenu> menu = OVEditorMenu("IDR_CONTEXT_MENU");
    if (!menu)
        return nullptr;
    GtkWidget* text = GTK_WIDGET(OVTextViewOf(pane));
    // The responder pane is found through the focus, so this must precede the popup.
    gtk_widget_grab_focus(text);
    return OVPopUpCommandMenu(text, *menu, x, y);
}

GtkPopover* OVShowPaneContextMenuAtCaret(OvEditorView* pane)
{
    if (!pane)
        return nullptr;
    const graphene_rect_t caret = OVCaretRectInTextView(pane);
    return OVShowPaneContextMenu(pane, caret.origin.x, caret.origin.y + caret.size.height);
}

void OVInstallContextMenuCommand()
{
    OVSetCommandPerformer("contextMenu:", {[](int64_t, const COVCommandObject&) { OVShowPaneContextMenuAtCaret(OVResponderPane()); },
                                           [](int64_t) { return COVCommandState {OVResponderPane() != nullptr, std::nullopt}; }});
}

}  // namespace ov::gtk
