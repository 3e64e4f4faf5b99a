/*
 * Turns lists of command items into GTK menus and shows them as popovers. The caller's actions
 * move into one shared target, and each menu item carries only its identifier, so a click looks
 * the action up at that moment. Named menus first become items, then a model with its action
 * group, and the pop-up functions insert that group into a widget before the popover opens on it.
 * A closed popover is taken off its widget from an idle callback.
 */
#include "app/dialogs/gtk/list_menus.h"

#include "app/dialogs/model/list_menu_items.h"
#include "app/shell/gtk/popover_hold.h"

namespace ov::gtk {
namespace {

std::shared_ptr<OVListMenuTarget>& SharedTarget()
{
    // Allocated once and not deleted, so a click late in the program's end still finds it. It
    // starts with an empty action map, so the pointer is valid before the first menu is built.
    static auto* target = new std::shared_ptr<OVListMenuTarget>(std::make_shared<OVListMenuTarget>(OVListMenuActions{}));
    return *target;
}

void OnItemActivated(GSimpleAction*, GVariant*, gpointer data)
{
    // The id lives as long as the action; the target asked is the one shared now.
    const std::string id = static_cast<const char*>(data);
    // The copy keeps this target alive while its action runs: an action that builds another menu
    // replaces the shared pointer, which would otherwise destroy the running function.
    const std::shared_ptr<OVListMenuTarget> target = OVListMenuTarget::Shared();
    target->ItemChosen(id);
}

void UnparentLater(GtkPopover* popover)
{
    // Deferred because GTK is still working with the popover while it emits "closed". The extra
    // reference keeps it alive until the idle call runs.
    g_idle_add_full(G_PRIORITY_DEFAULT, [](gpointer data) -> gboolean {
        auto* widget = GTK_WIDGET(data);
        // The parent's "destroy" handler may have unparented it in the meantime.
        if (gtk_widget_get_parent(widget))
            gtk_widget_unparent(widget);
        g_object_unref(widget);
        return G_SOURCE_REMOVE;
    }, g_object_ref(popover), nullptr);
}

}  // namespace

void OVListMenuTarget::ItemChosen(const std::string& id) const
{
    if (id.empty())
        return;
    // An identifier that is unknown, or whose function is empty, does nothing.
    if (const auto it = m_actions.find(id); it != m_actions.end() && it->second)
        it->second();
}

const std::shared_ptr<OVListMenuTarget>& OVListMenuTarget::Shared()
{
    return SharedTarget();
}

OVMenu OVListMenuNamed(std::string_view name, OVListMenuActions actions, std::optional<std::set<std::string>> enabled)
{
    const auto hasAction = [&actions](const std::string& id) {
        const auto it = actions.find(id);
        return it != actions.end() && bool(it->second);
    };
    // The items must be made before the actions are moved away, since hasAction looks into that
    // same map.
    const std::vector<COVListMenuItem> items = OVListMenuItemsNamed(name, hasAction, enabled);
    return OVListMenuOfItems(items, std::move(actions));
}

OVMenu OVListMenuOfItems(const std::vector<COVListMenuItem>& items, OVListMenuActions actions)
{
    return OVListMenuOfItems(items, std::move(actions), std::nullopt);
}

OVMenu OVListMenuOfItems(const std::vector<COVListMenuItem>& items, OVListMenuActions actions,
                         const std::optional<std::string>& checked)
{
    // Replaced even when items is empty.
    SharedTarget() = std::make_shared<OVListMenuTarget>(std::move(actions));

    OVMenu menu{GObjectPtr<GMenu>::Take(g_menu_new()), GObjectPtr<GSimpleActionGroup>::Take(g_simple_action_group_new())};
    GMenu* section = g_menu_new();
    size_t n = 0;
    // Separators take no number: for A, separator, B the sections are [A] and [B], with the
    // actions item0 and item1.
    for (const COVListMenuItem& item : items) {
        if (item.separator) {
            // A GMenu shows separators between sections.
            g_menu_append_section(menu.model.Get(), nullptr, G_MENU_MODEL(section));
            g_object_unref(section);
            section = g_menu_new();
            continue;
        }
        // Command identifiers are no valid action names ("_"): the items are numbered.
        const std::string action = "item" + std::to_string(n++);
        // With a checked identifier every item is a boolean state: the check mark of the
        // current choice.
        GSimpleAction* simple =
            checked ? g_simple_action_new_stateful(action.c_str(), nullptr, g_variant_new_boolean(item.id == *checked))
                    : g_simple_action_new(action.c_str(), nullptr);
        g_simple_action_set_enabled(simple, item.enabled);
        // The action gets its own copy, since items may be gone when it is clicked; the closure's
        // notify frees it.
        char* id = g_strdup(item.id.c_str());
        g_signal_connect_data(simple, "activate", G_CALLBACK(OnItemActivated), id,
                              [](gpointer data, GClosure*) { g_free(data); }, GConnectFlags(0));
        g_action_map_add_action(G_ACTION_MAP(menu.actions.Get()), G_ACTION(simple));
        g_object_unref(simple);
        const std::string detailed = std::string(OVListMenuPrefix) + "." + action;
        GMenuItem* entry = g_menu_item_new(item.title.c_str(), detailed.c_str());
        // The action name holds just a number, so the identifier is kept in the model as well.
        g_menu_item_set_attribute(entry, "ov-id", "s", item.id.c_str());
        g_menu_append_item(section, entry);
        g_object_unref(entry);
    }
    // A separator at the end stays: an empty last section.
    g_menu_append_section(menu.model.Get(), nullptr, G_MENU_MODEL(section));
    g_object_unref(section);
    return menu;
}

OVMenu OVListMenu(OVListMenuActions actions, std::optional<std::set<std::string>> enabled)
{
    return OVListMenuNamed("IDR_CHECK_LIST_POPUP", std::move(actions), std::move(enabled));
}

GtkPopover* OVPopUpMenuAt(OVMenu menu, GtkWidget* widget, GdkRectangle at)
{
    if (!menu || !widget)
        return nullptr;
    // The prefix is the same for each list menu, so this replaces the group an earlier menu left
    // on the widget.
    gtk_widget_insert_action_group(widget, OVListMenuPrefix, G_ACTION_GROUP(menu.actions.Get()));
    GtkWidget* popover = gtk_popover_menu_new_from_model(G_MENU_MODEL(menu.model.Get()));
    // The widget now owns the popover, which therefore has to be unparented explicitly.
    gtk_widget_set_parent(popover, widget);
    gtk_popover_set_has_arrow(GTK_POPOVER(popover), FALSE);
    gtk_popover_set_position(GTK_POPOVER(popover), GTK_POS_BOTTOM);
    gtk_widget_set_halign(popover, GTK_ALIGN_START);
    gtk_popover_set_pointing_to(GTK_POPOVER(popover), &at);
    g_signal_connect(popover, "closed", G_CALLBACK(+[](GtkPopover* p, gpointer) { UnparentLater(p); }), nullptr);
    // A widget that goes takes its menu with it (popped down first when shown: PopUpHeld).
    g_signal_connect_object(widget, "destroy", G_CALLBACK(+[](GtkWidget* menu) {
        // Connected swapped, menu is the popover here; the connection ends when the popover does.
        if (gtk_widget_get_parent(menu))
            gtk_widget_unparent(menu);
    }), popover, G_CONNECT_SWAPPED);
    ov::gtk::PopUpHeld(GTK_POPOVER(popover));
    return GTK_POPOVER(popover);
}

GtkPopover* OVPopUpListMenuNamed(std::string_view name, GtkWidget* button, OVListMenuActions actions,
                                 std::optional<std::set<std::string>> enabled)
{
    // GTK's coordinates run downwards: the menu's top edge 2 points below the button.
    const GdkRectangle at{0, gtk_widget_get_height(button), 1, 2};
    // With a button 24 high the rectangle spans y 24 to 26, and the popover is placed from its
    // lower edge.
    return OVPopUpMenuAt(OVListMenuNamed(name, std::move(actions), std::move(enabled)), button, at);
}

GtkPopover* OVPopUpListMenu(GtkWidget* button, OVListMenuActions actions, std::optional<std::set<std::string>> enabled)
{
    return OVPopUpListMenuNamed("IDR_CHECK_LIST_POPUP", button, std::move(actions), std::move(enabled));
}

}  // namespace ov::gtk
