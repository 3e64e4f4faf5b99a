// The main menu bar (see main_menu.h).

#include "app/commands/gtk/main_menu.h"

#include "app/commands/base_menu.h"
#include "app/commands/gtk/command_actions.h"
#include "app/commands/gtk/keyboard_service.h"
#include "app/commands/keys/key_strings.h"
#include "app/documents/gtk/document_window.h"
#include "app/documents/main_queue.h"
#include "app/documents/recent_files.h"
#include "app/settings/config/config_files.h"
#include "app/settings/config/config_names.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <variant>
#include <vector>
#include "app/shell/strings.h"

namespace ov::gtk {

namespace {

// Whether the item's action takes the tag (a toggle of one item takes none).
bool TakesTag(GtkApplication* app, const COVMenuItem& item)
{
    const std::string name = OVActionNameOf(item.action);
    return !g_action_group_has_action(G_ACTION_GROUP(app), name.c_str()) ||
           g_action_group_get_action_parameter_type(G_ACTION_GROUP(app), name.c_str()) != nullptr;
}

// The key the keyboard service shows on the item, as the toolkit's accelerator text: GTK
// menus only show an "accel" (the service runs the key).
std::string AcceleratorOf(const COVMenuItem& item)
{
    const OVKeyString key = OVKeyboardService().ShownKeyOf(item);
    return key.empty() ? std::string() : OVAcceleratorOfKey(key);
}

GMenu* Build(GtkApplication* app, const COVMenu& menu);

// The two menus of configurations (held weakly) and the names their items' tags index.
GMenu* g_newMenu = nullptr;
GMenu* g_selectMenu = nullptr;
std::vector<std::u16string> g_configurationNames;

bool IsConfigurationMenu(const COVMenuItem& item)
{
    return item.identifier == "MENU:ID_FILE_NEW_CONFIG" || item.identifier == "MENU:ID_SELECT_CONFIG";
}

void Hold(GMenu*& slot, GMenu* menu)
{
    if (slot)
        g_object_remove_weak_pointer(G_OBJECT(slot), reinterpret_cast<gpointer*>(&slot));
    slot = menu;
    g_object_add_weak_pointer(G_OBJECT(slot), reinterpret_cast<gpointer*>(&slot));
}

// Refills menu from items (separators begin sections).
void Refill(GtkApplication* app, GMenu* menu, const std::vector<COVMenuItem>& items)
{
    g_menu_remove_all(menu);
    COVMenu model;
    model.items = items;
    GMenu* built = Build(app, model);
    for (int i = 0, n = g_menu_model_get_n_items(G_MENU_MODEL(built)); i < n; ++i) {
        GMenuItem* entry = g_menu_item_new_from_model(G_MENU_MODEL(built), i);
        g_menu_append_item(menu, entry);
        g_object_unref(entry);
    }
    g_object_unref(built);
}

// Both menus list the configurations of now (`fillNewMenu`, `menuNeedsUpdate:`).
void RefreshConfigurationMenus(GtkApplication* app)
{
    g_configurationNames = OVConfigurationNames();
    std::vector<int64_t> tags;
    for (size_t i = 0; i < g_configurationNames.size(); ++i)
        tags.push_back(int64_t(i));
    OVSetCommandTags("selectConfiguration:", tags);
    OVSetCommandTags("newDocumentWithConfiguration:", tags);
    if (g_newMenu)
        Refill(app, g_newMenu, OVNewMenuItems(g_configurationNames, OVDefaultConfiguration()));
    if (g_selectMenu)
        Refill(app, g_selectMenu, OVSelectConfigurationItems(g_configurationNames));
    OVInvalidateCommandStates();
}

GMenu* NewConfigurationMenu(GtkApplication* app, const COVMenuItem& item)
{
    GMenu* menu = Build(app, *item.submenu);
    Hold(item.identifier == "MENU:ID_FILE_NEW_CONFIG" ? g_newMenu : g_selectMenu, menu);
    return menu;
}

// The name a configuration item's tag stands for (empty when the list moved on).
std::u16string ConfigurationOfTag(int64_t tag)
{
    return tag >= 0 && size_t(tag) < g_configurationNames.size() ? g_configurationNames[size_t(tag)] : u"";
}

void InstallConfigurationPerformers(GtkApplication* app)
{
    static uint64_t listener = 0;
    if (!listener)
        listener = OVAddConfigurationSavedListener([](const std::u16string&) {
            if (GApplication* running = g_application_get_default(); running && GTK_IS_APPLICATION(running))
                RefreshConfigurationMenus(GTK_APPLICATION(running));
        });
    RefreshConfigurationMenus(app);
    OVSetCommandPerformer("newDocumentWithConfiguration:",
                          {[app](int64_t tag, const COVCommandObject&) {
                               const std::u16string name = ConfigurationOfTag(tag);
                               if (name.empty())
                                   return;
                               if (const uint64_t id = OVOpenUntitledDocument(app))
                                   OVSetDocumentConfiguration(id, U16ToUtf8(name));
                           },
                           [](int64_t tag) { return COVCommandState{!ConfigurationOfTag(tag).empty(), std::nullopt}; }});
    OVSetCommandPerformer("selectConfiguration:",
                          {[](int64_t tag, const COVCommandObject&) {
                               const uint64_t id = OVCurrentDocumentId();
                               const std::u16string name = ConfigurationOfTag(tag);
                               if (id && !name.empty())
                                   OVSetDocumentConfiguration(id, U16ToUtf8(name));
                           },
                           [](int64_t tag) {
                               const uint64_t id = OVCurrentDocumentId();
                               const std::u16string name = ConfigurationOfTag(tag);
                               return COVCommandState{id != 0 && !name.empty(),
                                                      id != 0 && U16ToUtf8(name) == OVDocumentConfiguration(id)};
                           },
                           true});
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
        if (item.hidden)
            continue;
        // The New menu's configuration names are shown as they are.
        const bool asItIs = std::holds_alternative<std::string>(item.object) && item.action != "selectConfiguration:";
        const std::string title = asItIs ? item.title : OVLocalized(item.title);
        if (item.submenu) {
            GMenu* submenu = item.title == "Reload"                 ? OVNewEncodingMenu()
                             : IsConfigurationMenu(item)             ? NewConfigurationMenu(app, item)
                                                                     : Build(app, *item.submenu);
            if (g_menu_model_get_n_items(G_MENU_MODEL(submenu)) > 0)
                g_menu_append_submenu(section, title.c_str(), G_MENU_MODEL(submenu));
            g_object_unref(submenu);
            continue;
        }
        GMenuItem* entry = g_menu_item_new(title.c_str(), nullptr);
        g_menu_item_set_action_and_target_value(entry, ("app." + OVActionNameOf(item.action)).c_str(),
                                                TakesTag(app, item) ? g_variant_new_int64(item.tag) : nullptr);
        if (const std::string accelerator = AcceleratorOf(item); !accelerator.empty())
            g_menu_item_set_attribute(entry, "accel", "s", accelerator.c_str());
        g_menu_append_item(section, entry);
        g_object_unref(entry);
    }
    flush();
    g_object_unref(section);
    return model;
}

}  // namespace

namespace {

struct CMenuList {
    const char* id;
    const char* title;        // the submenu's title in File
    const char* placeholder;  // the disabled item of an empty list
    const char* action;
    std::vector<std::string> (*paths)();
    GMenu* section = nullptr;  // owned by the menu bar
    std::vector<std::string> shown;
};

CMenuList g_lists[] = {
    {"ID_FILE_MRU_FILE1", "Open Recent", "No Recent Files", "openRecentFile:",
     [] { return CRecentFiles::Shared().RecentDocuments(); }, nullptr, {}},
    {"ID_RECENT_CLOSED_FILE1", "Recently Closed", "No Recently Closed Files", "openRecentlyClosed:",
     [] { return CRecentFiles::Shared().RecentlyClosed(); }, nullptr, {}},
};

// Rebuilds a list's section from its registry provider when its data changed.
void RefreshList(CMenuList& list)
{
    std::vector<std::string> paths = list.paths();
    if (!list.section || paths == list.shown)
        return;
    list.shown = paths;
    g_menu_remove_all(list.section);
    COVMenu menu;
    CCommandRegistry::Shared().InsertList(list.id, nullptr, menu, 0);
    for (const COVMenuItem& item : menu.items) {
        GMenuItem* entry = g_menu_item_new(item.title.c_str(), nullptr);
        if (item.enabled && !item.action.empty())
            g_menu_item_set_action_and_target_value(entry, ("app." + OVActionNameOf(item.action)).c_str(),
                                                    g_variant_new_int64(item.tag));
        else
            g_menu_item_set_action_and_target_value(entry, "app.menuListPlaceholder", nullptr);
        g_menu_append_item(list.section, entry);
        g_object_unref(entry);
    }
}

void RegisterLists(GtkApplication* app, GMenu* file)
{
    for (CMenuList& list : g_lists) {
        CMenuList* self = &list;
        CCommandRegistry::Shared().SetMenuList(list.id, [self] {
            std::vector<COVMenuItem> items;
            const std::vector<std::string> paths = self->paths();
            for (size_t i = 0; i < paths.size(); ++i) {
                COVMenuItem item;
                const size_t slash = paths[i].rfind('/');
                item.title = slash == std::string::npos ? paths[i] : paths[i].substr(slash + 1);
                item.action = self->action;
                item.tag = int64_t(i);
                items.push_back(std::move(item));
            }
            return items;
        });
        COVMenu remember;
        const std::string placeholder = OVLocalized(list.placeholder);
        CCommandRegistry::Shared().AddMenuList(remember, list.id, placeholder);
        list.section = g_menu_new();
        list.shown = {"\n"};  // never a real list: the first refresh fills it
        GMenu* holder = g_menu_new();
        g_menu_append_section(holder, nullptr, G_MENU_MODEL(list.section));
        g_menu_append_submenu(file, OVLocalized(list.title).c_str(), G_MENU_MODEL(holder));
        g_object_unref(holder);
        g_object_unref(list.section);  // the menu holds it
        RefreshList(list);
        const std::string action = list.action;
        OVSetCommandPerformer(action, {[app, self](int64_t tag, const COVCommandObject&) {
                                           const std::vector<std::string> paths = self->paths();
                                           if (tag < 0 || size_t(tag) >= paths.size())
                                               return;
                                           std::string error;
                                           if (OVOpenDocument(app, paths[size_t(tag)], error) == 0)
                                               std::fprintf(stderr, "Orvane: %s\n", error.c_str());
                                       },
                                       {}});
    }
    // The placeholder's action: there and never enabled.
    GSimpleAction* placeholder = g_simple_action_new("menuListPlaceholder", nullptr);
    g_simple_action_set_enabled(placeholder, FALSE);
    g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(placeholder));
    g_object_unref(placeholder);
}

}  // namespace

namespace {

// The CSV menu's section that holds "Normal Mode" and the mode items (held weakly: nothing
// happens once the menu is gone).
GMenu* g_csvModes = nullptr;

GMenuItem* NewModeItem(const COVMenuItem& item)
{
    GMenuItem* entry = g_menu_item_new(item.title.c_str(), nullptr);
    g_menu_item_set_action_and_target_value(entry, ("app." + OVActionNameOf(item.action)).c_str(),
                                            g_variant_new_int64(item.tag));
    return entry;
}

void RefreshCsvModes()
{
    if (!g_csvModes)
        return;
    GMenuModel* model = G_MENU_MODEL(g_csvModes);
    for (int i = g_menu_model_get_n_items(model); i-- > 0;) {
        gchar* action = nullptr;
        g_menu_model_get_item_attribute(model, i, G_MENU_ATTRIBUTE_ACTION, "s", &action);
        GVariant* target = g_menu_model_get_item_attribute_value(model, i, G_MENU_ATTRIBUTE_TARGET, G_VARIANT_TYPE_INT64);
        const bool mode = action && std::string(action) == "app.setCsvMode" && target && g_variant_get_int64(target) != 0;
        g_free(action);
        if (target)
            g_variant_unref(target);
        if (mode)
            g_menu_remove(g_csvModes, i);
    }
    const std::vector<COVMenuItem> modes = OVCsvModeItems();
    const int at = std::min(1, g_menu_model_get_n_items(model));
    for (size_t i = 0; i < modes.size(); ++i) {
        GMenuItem* entry = NewModeItem(modes[i]);
        g_menu_insert_item(g_csvModes, at + int(i), entry);
        g_object_unref(entry);
    }
}

}  // namespace

void OVCsvModesChanged()
{
    OVOnMenuThread(RefreshCsvModes);
}

void OVRefreshMenuLists()
{
    for (CMenuList& list : g_lists)
        RefreshList(list);
}

namespace {

GtkApplication* g_menuApp = nullptr;
bool g_bStarting = false;

void BuildMenuBar(GtkApplication* app)
{
    for (CMenuList& list : g_lists)
        list.section = nullptr;
    GMenu* bar = g_menu_new();
    for (const COVMenuItem& top : OVKeyboardService().Menu().items) {
        if (!top.submenu)
            continue;
        GMenu* menu = Build(app, *top.submenu);
        if (top.title == "CSV" && g_menu_model_get_n_items(G_MENU_MODEL(menu)) > 0) {
            if (g_csvModes)
                g_object_remove_weak_pointer(G_OBJECT(g_csvModes), reinterpret_cast<gpointer*>(&g_csvModes));
            g_csvModes = G_MENU(g_menu_model_get_item_link(G_MENU_MODEL(menu), 0, G_MENU_LINK_SECTION));
            if (g_csvModes) {
                g_object_add_weak_pointer(G_OBJECT(g_csvModes), reinterpret_cast<gpointer*>(&g_csvModes));
                g_object_unref(g_csvModes);  // the menu holds it
                RefreshCsvModes();           // the modes of now, not of the base menu's making
            }
        }
        if (top.title == "File") {
            GMenu* lists = g_menu_new();
            RegisterLists(app, lists);
            g_menu_insert_section(menu, 1, nullptr, G_MENU_MODEL(lists));
            g_object_unref(lists);
        }
        g_menu_append_submenu(bar, OVLocalized(top.title).c_str(), G_MENU_MODEL(menu));
        g_object_unref(menu);
    }
    gtk_application_set_menubar(app, G_MENU_MODEL(bar));
    g_object_unref(bar);
    InstallConfigurationPerformers(app);
}

}  // namespace

void OVInstallMainMenu(GtkApplication* app)
{
    g_menuApp = app;
    OVKeyboardSetApplication(app);
    // The service indexes the menu and applies the map; the bar then shows its keys.
    g_bStarting = true;
    OVKeyboardService().StartWithMenu(OVBaseMenu());
    g_bStarting = false;
    BuildMenuBar(app);
}

void OVRefreshMenuBarKeys()
{
    if (g_menuApp && !g_bStarting)
        BuildMenuBar(g_menuApp);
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
