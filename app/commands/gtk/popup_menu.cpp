// Menus of the command registry as pop-up menus (see popup_menu.h).

#include "app/commands/gtk/popup_menu.h"

#include "app/commands/gtk/command_actions.h"
#include "app/commands/keys/key_strings.h"
#include "app/shell/strings.h"

#include <string>

namespace ov::gtk {

namespace {

// Whether the item's action takes the tag: an unknown action does, a toggle of one item not.
bool TakesTag(GtkApplication* app, const std::string& name)
{
    return !g_action_group_has_action(G_ACTION_GROUP(app), name.c_str()) ||
           g_action_group_get_action_parameter_type(G_ACTION_GROUP(app), name.c_str()) != nullptr;
}

GMenuItem* NewEntry(GtkApplication* app, const COVMenuItem& item)
{
    GMenuItem* entry = g_menu_item_new(OVLocalized(item.title).c_str(), nullptr);
    if (!item.enabled || item.action.empty()) {
        g_menu_item_set_action_and_target_value(entry, "app.menuListPlaceholder", nullptr);
    } else {
        const std::string name = OVActionNameOf(item.action);
        g_menu_item_set_action_and_target_value(entry, ("app." + name).c_str(),
                                                TakesTag(app, name) ? g_variant_new_int64(item.tag) : nullptr);
    }
    if (const std::string accelerator = OVAcceleratorOfKey(Utf8ToU16(item.keyEquivalent)); !accelerator.empty())
        g_menu_item_set_attribute(entry, "accel", "s", accelerator.c_str());
    return entry;
}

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
    GMenu* model = g_menu_new();
    GMenu* section = g_menu_new();
    auto flush = [&] {
        if (g_menu_model_get_n_items(G_MENU_MODEL(section)) > 0)
            g_menu_append_section(model, nullptr, G_MENU_MODEL(section));
        g_object_unref(section);
        section = g_menu_new();
    };
    for (const COVMenuItem& item : menu.items) {
        if (item.separator) {
            flush();
        } else if (item.hidden) {
            continue;
        } else if (item.submenu) {
            GMenu* submenu = OVMenuModelOf(app, *item.submenu);
            if (g_menu_model_get_n_items(G_MENU_MODEL(submenu)) > 0)
                g_menu_append_submenu(section, OVLocalized(item.title).c_str(), G_MENU_MODEL(submenu));
            g_object_unref(submenu);
        } else {
            GMenuItem* entry = NewEntry(app, item);
            g_menu_append_item(section, entry);
            g_object_unref(entry);
        }
    }
    flush();
    g_object_unref(section);
    return model;
}

GtkPopover* OVPopUpCommandMenu(GtkWidget* widget, const COVMenu& menu, double x, double y)
{
    GApplication* running = g_application_get_default();
    if (!widget || !running || !GTK_IS_APPLICATION(running))
        return nullptr;
    GMenu* model = OVMenuModelOf(GTK_APPLICATION(running), menu);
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
    const GdkRectangle at {int(x), int(y), 1, 1};
    gtk_popover_set_pointing_to(GTK_POPOVER(popover), &at);
    g_signal_connect(popover, "closed", G_CALLBACK(+[](GtkPopover* p, gpointer) { UnparentLater(GTK_WIDGET(p)); }), nullptr);
    // A widget that goes takes its menu with it.
    g_signal_connect_object(widget, "destroy", G_CALLBACK(+[](GtkWidget* open) {
        if (gtk_widget_get_parent(open))
            gtk_widget_unparent(open);
    }), popover, G_CONNECT_SWAPPED);
    gtk_popover_popup(GTK_POPOVER(popover));
    return GTK_POPOVER(popover);
}

}  // namespace ov::gtk
