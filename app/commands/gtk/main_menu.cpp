// The main menu bar (see main_menu.h).

#include "app/commands/gtk/main_menu.h"

#include "app/commands/base_menu.h"
#include "app/commands/gtk/command_actions.h"
#include "app/documents/gtk/document_window.h"
#include "app/documents/main_queue.h"
#include "app/shell/strings.h"

namespace ov::gtk {

namespace {

std::string DetailedName(const COVMenuItem& item)
{
    GVariant* target = g_variant_ref_sink(g_variant_new_int64(item.tag));
    gchar* name = g_action_print_detailed_name(("app." + OVActionNameOf(item.action)).c_str(), target);
    std::string detailed = name;
    g_free(name);
    g_variant_unref(target);
    return detailed;
}

void SetAccelerator(GtkApplication* app, const COVMenuItem& item)
{
    if (item.keyEquivalent.empty() || item.action.empty())
        return;
    // A key another action already answers (the window's own keys) stays with it.
    gchar** taken = gtk_application_get_actions_for_accel(app, item.keyEquivalent.c_str());
    const bool free = !taken || !taken[0];
    g_strfreev(taken);
    if (!free)
        return;
    const char* accels[] = {item.keyEquivalent.c_str(), nullptr};
    gtk_application_set_accels_for_action(app, DetailedName(item).c_str(), accels);
}

GMenu* Build(GtkApplication* app, const COVMenu& menu)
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
            continue;
        }
        SetAccelerator(app, item);
        if (item.hidden)
            continue;
        const std::string title = OVLocalized(item.title);
        if (item.submenu) {
            GMenu* submenu = item.title == "Reload" ? OVNewEncodingMenu() : Build(app, *item.submenu);
            if (g_menu_model_get_n_items(G_MENU_MODEL(submenu)) > 0)
                g_menu_append_submenu(section, title.c_str(), G_MENU_MODEL(submenu));
            g_object_unref(submenu);
            continue;
        }
        GMenuItem* entry = g_menu_item_new(title.c_str(), nullptr);
        g_menu_item_set_action_and_target_value(entry, ("app." + OVActionNameOf(item.action)).c_str(),
                                                g_variant_new_int64(item.tag));
        if (!item.keyEquivalent.empty())
            g_menu_item_set_attribute(entry, "accel", "s", item.keyEquivalent.c_str());
        g_menu_append_item(section, entry);
        g_object_unref(entry);
    }
    flush();
    g_object_unref(section);
    return model;
}

}  // namespace

void OVInstallMainMenu(GtkApplication* app)
{
    GMenu* bar = g_menu_new();
    for (const COVMenuItem& top : OVBaseMenu().items) {
        if (!top.submenu)
            continue;
        GMenu* menu = Build(app, *top.submenu);
        g_menu_append_submenu(bar, OVLocalized(top.title).c_str(), G_MENU_MODEL(menu));
        g_object_unref(menu);
    }
    gtk_application_set_menubar(app, G_MENU_MODEL(bar));
    g_object_unref(bar);
}

void OVOnMenuThread(std::function<void()> change)
{
    if (OVIsMainThread()) {
        change();
        return;
    }
    // Not g_main_context_invoke: a worker that finds the main context idle would acquire it
    // and run the change on its own thread.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(change)), [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace ov::gtk
