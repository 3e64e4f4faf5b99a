// Menus of the command registry as pop-up menus (see popup_menu.h).

#include "app/commands/gtk/popup_menu.h"

#include "app/commands/gtk/command_actions.h"
#include "app/commands/gtk/menu_model.h"
#include "app/shell/gtk/popover_hold.h"

namespace ov::gtk {

namespace {

// Unparenting waits for a later pass of the main loop, so the popover is not taken apart while its
// "closed" signal is still being emitted. The idle holds its own reference, and the parent is
// checked again because the widget's "destroy" handler may have unparented the popover meanwhile.
void UnparentLater(GtkWidget* popover)
{
    g_idle_add_full(G_PRIORITY_DEFAULT, [](gpointer data) -> gboolean {
        auto* widget = GTK_WIDGET(data);
        if (gtk_widget_get_parent(widget))
            gtk_widget_unparent(widget);
        g_object_unref(widget);
        return G_SOURCE_REMOVE;
    }, g_object_ref(popover), nullptr);
}

}  // namespace

GMenu* OVMenuModelOf(GtkApplication* app, const COVMenu& menu)
{
    return OVNewMenuModel(app, menu, {});
}

GtkPopover* OVPopUpCommandMenu(GtkWidget* widget, const COVMenu& menu, double x, double y)
{
    GApplication* running = g_application_get_default();
    if (!widget || !running || !GTK_IS_APPLICATION(running))
        return nullptr;
    GMenu* model = OVMenuModelOf(GTK_APPLICATION(running), menu);
    // The model's items are sections, and empty ones are never appended, so zero means nothing to
    // show.
    if (g_menu_model_get_n_items(G_MENU_MODEL(model)) == 0) {
        g_object_unref(model);
        return nullptr;
    }
    OVUpdateCommandStates();  // the greyed items are those of now
    GtkWidget* popover = gtk_popover_menu_new_from_model(G_MENU_MODEL(model));
    g_object_unref(model);
    gtk_widget_set_parent(popover, widget);
    gtk_popover_set_has_arrow(GTK_POPOVER(popover), FALSE);
    gtk_popover_set_position(GTK_POPOVER(popover), GTK_POS_BOTTOM);
    gtk_widget_set_halign(popover, GTK_ALIGN_START);
    // Coordinates are cut to whole pixels: 10.7 becomes 10. With the start alignment and bottom
    // position above, the menu opens down and to the right of this point instead of centred on it.
    const GdkRectangle at {int(x), int(y), 1, 1};
    gtk_popover_set_pointing_to(GTK_POPOVER(popover), &at);
    g_signal_connect(popover, "closed", G_CALLBACK(+[](GtkPopover* p, gpointer) { UnparentLater(GTK_WIDGET(p)); }), nullptr);
    // A widget that goes takes its menu with it (popped down first when shown: PopUpHeld).
    g_signal_connect_object(widget, "destroy", G_CALLBACK(+[](GtkWidget* open) {
        // The swapped connection passes the popover as open and ends when the popover is
        // finalized, so a widget outliving its menus calls nothing stale.
        if (gtk_widget_get_parent(open))
            gtk_widget_unparent(open);
    }), popover, G_CONNECT_SWAPPED);
    ov::gtk::PopUpHeld(GTK_POPOVER(popover));
    return GTK_POPOVER(popover);
}

}  // namespace ov::gtk
