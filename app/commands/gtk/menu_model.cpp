// Menu models of the command registry's menus (see menu_model.h).

#include "app/commands/gtk/menu_model.h"

#include "app/commands/gtk/command_actions.h"
#include "app/commands/gtk/key_event.h"
#include "app/shell/strings.h"

#include <variant>

namespace ov::gtk {

// The lookup of existence comes first because a null parameter type means "no parameter" only for
// an action that exists; for an unknown name it would wrongly drop the tag.
bool OVActionTakesTag(GtkApplication* app, std::string_view action)
{
    const std::string name = OVActionNameOf(action);
    return !g_action_group_has_action(G_ACTION_GROUP(app), name.c_str()) ||
           g_action_group_get_action_parameter_type(G_ACTION_GROUP(app), name.c_str()) != nullptr;
}

std::string OVMenuTitleOf(const COVMenuItem& item)
{
    const bool asItIs = (std::holds_alternative<std::string>(item.object) && item.action != "selectConfiguration:") ||
                        item.identifier.starts_with(OVListPrefix);
    if (!asItIs)
        return OVLocalized(item.title);
    std::string title = item.title;
    // The search goes on at + 2 to step over the inserted underscore and the one it doubles; a
    // smaller step would find the same one again without end. "a_b" is found at 1, becomes "a__b",
    // and the search resumes at 3.
    for (size_t at = title.find('_'); at != std::string::npos; at = title.find('_', at + 2))
        title.insert(at, 1, '_');
    return title;
}

GMenuItem* OVNewMenuEntry(GtkApplication* app, const COVMenuItem& item, const OVKeyString& key)
{
    GMenuItem* entry = g_menu_item_new(OVMenuTitleOf(item).c_str(), nullptr);
    // A disabled item loses its own action here, so that action's state cannot enable it. A
    // per-tag action has the tag in its name and gets no target; otherwise the target is given
    // only when the action takes one, since GTK greys an item whose target does not fit the
    // action's parameter.
    if (!item.enabled || item.action.empty())
        g_menu_item_set_action_and_target_value(entry, "app.menuListPlaceholder", nullptr);
    else if (OVHasPerTagAction(item.action, item.tag))
        g_menu_item_set_action_and_target_value(entry, ("app." + OVPerTagActionName(item.action, item.tag)).c_str(), nullptr);
    else
        g_menu_item_set_action_and_target_value(entry, ("app." + OVActionNameOf(item.action)).c_str(),
                                                OVActionTakesTag(app, item.action) ? g_variant_new_int64(item.tag) : nullptr);
    if (const std::string accelerator = key.empty() ? std::string() : OVAcceleratorOfKey(key, OVToolkitKeysymOf);
        !accelerator.empty())
        g_menu_item_set_attribute(entry, "accel", "s", accelerator.c_str());
    return entry;
}

void OVAppendMenuItems(GtkApplication* app, GMenu* into, std::span<const COVMenuItem> items, const COVMenuModelParts& parts)
{
    GMenu* section = g_menu_new();
    // Closes the current section and starts a new one. Empty sections are dropped, so A,
    // separator, separator, B gives two sections. The menu holds its own reference to an appended
    // section, hence the unref.
    auto flush = [&] {
        if (g_menu_model_get_n_items(G_MENU_MODEL(section)) > 0)
            g_menu_append_section(into, nullptr, G_MENU_MODEL(section));
        g_object_unref(section);
        section = g_menu_new();
    };
    for (size_t i = 0; i < items.size(); ++i) {
        const COVMenuItem& item = items[i];
        if (item.separator) {
            flush();
            continue;
        }
        if (item.hidden)
            continue;
        if (parts.listSection && item.identifier.starts_with(OVListPrefix)) {
            size_t end = i;
            while (end < items.size() && items[end].identifier == item.identifier)
                ++end;
            // Items gathered before the run are appended first, or they would land below the list.
            flush();
            parts.listSection(into, std::string_view(item.identifier).substr(OVListPrefix.size()), items.subspan(i, end - i));
            // The loop's ++i then lands on the first item after the run: a run at 3 to 5 gives end
            // = 6, i = 5, next 6.
            i = end - 1;
            continue;
        }
        if (item.submenu) {
            GMenu* submenu = parts.submenuOf ? parts.submenuOf(item) : nullptr;
            if (!submenu)
                submenu = OVNewMenuModel(app, *item.submenu, parts);
            // Emptiness is tested once, now: a submenu from submenuOf that is filled later must
            // already hold an item to appear. Either branch hands over a reference, released
            // below.
            if (g_menu_model_get_n_items(G_MENU_MODEL(submenu)) > 0)
                g_menu_append_submenu(section, OVLocalized(item.title).c_str(), G_MENU_MODEL(submenu));
            g_object_unref(submenu);
            continue;
        }
        GMenuItem* entry = OVNewMenuEntry(app, item, parts.keyOf ? parts.keyOf(item) : Utf8ToU16(item.keyEquivalent));
        g_menu_append_item(section, entry);
        // The menu copied the entry's attributes, so later changes to entry would not reach it.
        g_object_unref(entry);
    }
    flush();
    g_object_unref(section);
}

GMenu* OVNewMenuModel(GtkApplication* app, const COVMenu& menu, const COVMenuModelParts& parts)
{
    GMenu* model = g_menu_new();
    OVAppendMenuItems(app, model, menu.items, parts);
    return model;
}

}  // namespace ov::gtk
