// The main menu bar (see main_menu.h).

#include "app/commands/gtk/main_menu.h"

#include "app/commands/base_menu.h"
#include "app/commands/gtk/command_actions.h"
#include "app/commands/gtk/context_menu.h"
#include "app/commands/gtk/keyboard_service.h"
#include "app/commands/gtk/layouts_host.h"
#include "app/commands/gtk/menu_model.h"
#include "app/commands/gtk/tab_commands.h"
#include "app/commands/gtk/toolbar_commands.h"
#include "app/commands/keys/key_strings.h"
#include "app/commands/menu/menu_bar_fit.h"
#include "app/commands/menu/menu_lists.h"
#include "app/commands/menu/windows_main_menu.h"
#include "app/commands/menus/gtk/user_menus.h"
#include "app/commands/pending/lists.h"
#include "app/commands/toolbar/toolbar_areas.h"
#include "app/documents/document.h"
#include "app/documents/gtk/document_window.h"
#include "app/documents/main_queue.h"
#include "app/documents/recent_files.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/settings/config/config_files.h"
#include "app/settings/config/config_names.h"
#include "app/settings/recent_fonts.h"
#include "app/settings/user_defaults.h"
#include "app/shell/strings.h"
#include "app/shell/gtk/gobject_ptr.h"
#include "app/shell/gtk/keys_back.h"
#include "app/shell/gtk/popover_hold.h"
#include "app/shell/gtk/window_frame.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <variant>
#include <vector>

namespace ov::gtk {

namespace {


void HoldWeakly(GMenu*& slot, GMenu* menu)
{
    if (slot)
        g_object_remove_weak_pointer(G_OBJECT(slot), reinterpret_cast<gpointer*>(&slot));
    slot = menu;
    if (slot)
        g_object_add_weak_pointer(G_OBJECT(slot), reinterpret_cast<gpointer*>(&slot));
}

// The menu bar's parts of its models: the keys the keyboard service shows (GTK menus only show
// an "accel"; the service runs the key), the configuration menus, and (with listRuns) each
// list run as a section of its own.
COVMenuModelParts Parts(GtkApplication* app, bool listRuns = true);

GMenu* Build(GtkApplication* app, const COVMenu& menu)
{
    return OVNewMenuModel(app, menu, Parts(app));
}

// ---- the menu lists ---------------------------------------------------------------------------

// A list's run in a menu: a section of its own, rebuilt when the items its list makes change.
struct CListSection {
    std::string id;
    GMenu* section = nullptr;  // held weakly: gone with its menu
    std::string shown;         // what the section shows, as text
};
std::vector<std::unique_ptr<CListSection>> g_listSections;

std::string Signature(std::span<const COVMenuItem> items)
{
    std::string text;
    for (const COVMenuItem& item : items) {
        text += item.title + '\x1f' + item.action + '\x1f' + std::to_string(item.tag) + '\x1f' + item.toolTip +
                (item.enabled ? '\x1e' : '\x1d');
        if (item.submenu)
            text += "{" + Signature(item.submenu->items) + "}";
    }
    return text;
}

void FillListSection(GtkApplication* app, CListSection& list, std::span<const COVMenuItem> items)
{
    list.shown = Signature(items);
    g_menu_remove_all(list.section);
    OVAppendMenuItems(app, list.section, items, Parts(app, false));
}

void AddListSection(GtkApplication* app, GMenu* into, std::string_view id, std::span<const COVMenuItem> items)
{
    auto list = std::make_unique<CListSection>();
    list->id = std::string(id);
    GMenu* section = g_menu_new();
    HoldWeakly(list->section, section);
    FillListSection(app, *list, items);
    g_menu_append_section(into, nullptr, G_MENU_MODEL(section));
    g_object_unref(section);
    g_listSections.push_back(std::move(list));
}

// ---- the configuration menus ------------------------------------------------------------------

// The two menus of configurations (held weakly) and the names their items' tags index.
GMenu* g_newMenu = nullptr;
GMenu* g_selectMenu = nullptr;
std::vector<std::u16string> g_configurationNames;

bool IsConfigurationMenu(const COVMenuItem& item)
{
    return item.identifier == "MENU:ID_FILE_NEW_CONFIG" || item.identifier == "MENU:ID_SELECT_CONFIG";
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
    // A choice from the refilled menus carries the name shown at its tag now.
    OVRememberMenuListItems("ID_FILE_NEW_CONFIG", OVNewMenuItems(g_configurationNames, OVDefaultConfiguration()));
    OVRememberMenuListItems("ID_SELECT_CONFIG", OVSelectConfigurationItems(g_configurationNames));
    if (g_newMenu)
        Refill(app, g_newMenu, OVNewMenuItems(g_configurationNames, OVDefaultConfiguration()));
    if (g_selectMenu)
        Refill(app, g_selectMenu, OVSelectConfigurationItems(g_configurationNames));
    OVInvalidateCommandStates();
}

GMenu* NewConfigurationMenu(GtkApplication* app, const COVMenuItem& item)
{
    GMenu* menu = Build(app, *item.submenu);
    HoldWeakly(item.identifier == "MENU:ID_FILE_NEW_CONFIG" ? g_newMenu : g_selectMenu, menu);
    return menu;
}

// The name a configuration item's tag stands for (empty when the list moved on).
std::u16string ConfigurationOfTag(int64_t tag)
{
    return tag >= 0 && size_t(tag) < g_configurationNames.size() ? g_configurationNames[size_t(tag)] : u"";
}

// The configuration a chosen item stands for: the name it carries (a menu's choice, or the
// item Repeat Last Command recorded, which keeps naming that configuration however the list
// changed since), else the name at its tag now. A carried name that is no configuration any
// more is said so, and gives none (empty).
std::u16string ConfigurationOfItemOrSayGone(int64_t tag, const COVCommandObject& object)
{
    const std::string* carried = std::get_if<std::string>(&object);
    if (!carried || carried->empty())
        return ConfigurationOfTag(tag);
    const std::u16string name = Utf8ToU16(*carried);
    if (OVIsListedConfiguration(name))
        return name;
    std::string message = OVLocalized("There is no configuration named \u201c%s\u201d.");
    if (const size_t at = message.find("%s"); at != std::string::npos)
        message.replace(at, 2, *carried);
    OVShowFailure(message);
    return {};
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
                          {[app](int64_t tag, const COVCommandObject& object) {
                               const std::u16string name = ConfigurationOfItemOrSayGone(tag, object);
                               if (name.empty())
                                   return;
                               if (const uint64_t id = OVOpenUntitledDocument(app))
                                   OVSetDocumentConfiguration(id, U16ToUtf8(name));
                           },
                           [](int64_t tag) { return COVCommandState{!ConfigurationOfTag(tag).empty(), std::nullopt}; }});
    OVSetCommandPerformer("selectConfiguration:",
                          {[](int64_t tag, const COVCommandObject& object) {
                               const uint64_t id = OVCurrentDocumentId();
                               const std::u16string name = id ? ConfigurationOfItemOrSayGone(tag, object) : u"";
                               if (!name.empty())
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

// ---- building the models ----------------------------------------------------------------------

COVMenuModelParts Parts(GtkApplication* app, bool listRuns)
{
    COVMenuModelParts parts;
    parts.keyOf = [](const COVMenuItem& item) { return OVKeyboardService().ShownKeyOf(item); };
    parts.submenuOf = [app](const COVMenuItem& item) {
        return IsConfigurationMenu(item) ? NewConfigurationMenu(app, item) : nullptr;
    };
    if (listRuns)
        parts.listSection = [app](GMenu* into, std::string_view list, std::span<const COVMenuItem> run) {
            AddListSection(app, into, list, run);
        };
    return parts;
}

// ---- the CSV modes ------------------------------------------------------------------------------

// The CSV menu's section that holds "Normal Mode" and the mode items (held weakly: nothing
// happens once the menu is gone).
GMenu* g_csvModes = nullptr;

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
        GMenuItem* entry = g_menu_item_new(modes[i].title.c_str(), nullptr);
        g_menu_item_set_action_and_target_value(entry, "app.setCsvMode", g_variant_new_int64(modes[i].tag));
        g_menu_insert_item(g_csvModes, at + int(i), entry);
        g_object_unref(entry);
    }
}

// ---- the bar and its folding ----------------------------------------------------------------------

struct CTop {
    std::string identifier;
    std::string title;
    GMenu* model = nullptr;  // owned
};

struct CBar {
    GtkApplication* app = nullptr;  // held weakly
    GMenu* root = nullptr;  // the application's menu bar model (owned; its contents change)
    std::vector<CTop> tops;
    GMenu* foldSection = nullptr;  // in Edit while folded (held weakly)
    bool folded = false;
    bool starting = false;
    guint arrangeIdle = 0;
    guint keysWait = 0;     // new keys wait for the menu shown to close
    std::u16string shownKeys;  // the items and keys the bar was built with (ShownKeys)
    double titlePadding = -1;  // measured once from a real bar item
};

CBar& Bar()
{
    static CBar bar;
    return bar;
}

const CTop* TopNamed(std::string_view identifier)
{
    for (const CTop& top : Bar().tops)
        if (top.identifier == identifier)
            return &top;
    return nullptr;
}

// The section of Edit before which folded menus go: the one holding Emoji & Symbols, else the end.
int FoldSectionIndex(GMenuModel* edit)
{
    const int n = g_menu_model_get_n_items(edit);
    for (int i = 0; i < n; ++i) {
        GMenuModel* section = g_menu_model_get_item_link(edit, i, G_MENU_LINK_SECTION);
        if (!section)
            continue;
        bool palette = false;
        for (int j = 0, m = g_menu_model_get_n_items(section); j < m && !palette; ++j) {
            gchar* action = nullptr;
            g_menu_model_get_item_attribute(section, j, G_MENU_ATTRIBUTE_ACTION, "s", &action);
            palette = action && std::string_view(action) == "app.orderFrontCharacterPalette";
            g_free(action);
        }
        g_object_unref(section);
        if (palette)
            return i;
    }
    return n;
}

// Puts the top-level menus in the bar, Insert and Convert in Edit while folded: the same
// submenu models move, so their items, keys and lists stay as they are.
void Arrange()
{
    CBar& bar = Bar();
    const CTop* edit = TopNamed("Edit");
    const bool folded = bar.folded && edit;
    if (edit && bar.foldSection) {
        GMenuModel* model = G_MENU_MODEL(edit->model);
        for (int i = g_menu_model_get_n_items(model); i-- > 0;) {
            GMenuModel* section = g_menu_model_get_item_link(model, i, G_MENU_LINK_SECTION);
            if (section == G_MENU_MODEL(bar.foldSection))
                g_menu_remove(edit->model, i);
            if (section)
                g_object_unref(section);
        }
    }
    g_menu_remove_all(bar.root);
    GMenu* fold = folded ? g_menu_new() : nullptr;
    for (const CTop& top : bar.tops) {
        const bool moves = top.identifier == "Insert" || top.identifier == "Convert";
        g_menu_append_submenu(folded && moves ? fold : bar.root, OVLocalized(top.title).c_str(), G_MENU_MODEL(top.model));
    }
    if (fold) {
        if (g_menu_model_get_n_items(G_MENU_MODEL(fold)) > 0)
            g_menu_insert_section(edit->model, FoldSectionIndex(G_MENU_MODEL(edit->model)), nullptr, G_MENU_MODEL(fold));
        HoldWeakly(bar.foldSection, fold);
        g_object_unref(fold);
    } else {
        HoldWeakly(bar.foldSection, nullptr);
    }
}

// The items of menu with the key each shows, in their order: the bar shows what it was built
// from as long as this stays the same.
void AddShownKeys(const COVMenu& menu, std::u16string& into)
{
    for (const COVMenuItem& item : menu.items) {
        into += Utf8ToU16(item.identifier);
        into += u'\t';
        into += OVKeyboardService().ShownKeyOf(item);
        into += item.hidden ? u"\th\n" : u"\n";
        if (item.submenu) {
            into += u"{\n";
            AddShownKeys(*item.submenu, into);
            into += u"}\n";
        }
    }
}
std::u16string ShownKeys()
{
    std::u16string keys;
    AddShownKeys(OVKeyboardService().Menu(), keys);
    return keys;
}

void BuildMenuBar(GtkApplication* app)
{
    CBar& bar = Bar();
    bar.shownKeys = ShownKeys();
    g_listSections.clear();
    HoldWeakly(bar.foldSection, nullptr);
    for (CTop& top : bar.tops)
        g_object_unref(top.model);
    bar.tops.clear();
    const COVMenu& menu = OVKeyboardService().Menu();
    // The first item stands for an application menu this desktop has not.
    for (size_t i = 1; i < menu.items.size(); ++i) {
        const COVMenuItem& top = menu.items[i];
        if (!top.submenu || top.hidden)
            continue;
        GMenu* model = Build(app, *top.submenu);
        if (top.identifier == "CSV" && g_menu_model_get_n_items(G_MENU_MODEL(model)) > 0) {
            GMenuModel* first = g_menu_model_get_item_link(G_MENU_MODEL(model), 0, G_MENU_LINK_SECTION);
            HoldWeakly(g_csvModes, first ? G_MENU(first) : nullptr);
            if (first)
                g_object_unref(first);  // the menu holds it
            RefreshCsvModes();          // the modes of now, not of the menu's making
        }
        bar.tops.push_back({top.identifier, top.submenu->title.empty() ? top.title : top.submenu->title, model});
    }
    Arrange();
    InstallConfigurationPerformers(app);
}

// ---- fitting ----------------------------------------------------------------------------------------

struct CFitWindow {
    GtkWindow* window;  // the window, its bar's holder and the bar (held weakly through the window)
    GtkWidget* holder;
    GtkWidget* menuBar;
};
std::vector<CFitWindow> g_fitWindows;

// The padding a bar item adds around its title: an item's natural width less its label's.
double TitlePadding(GtkWidget* menuBar)
{
    CBar& bar = Bar();
    if (bar.titlePadding >= 0)
        return bar.titlePadding;
    GtkWidget* item = gtk_widget_get_first_child(menuBar);
    GtkWidget* label = item ? gtk_widget_get_first_child(item) : nullptr;
    if (!label)
        return 0;
    int itemWidth = 0, labelWidth = 0;
    gtk_widget_measure(item, GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &itemWidth, nullptr, nullptr);
    gtk_widget_measure(label, GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &labelWidth, nullptr, nullptr);
    bar.titlePadding = std::max(0, itemWidth - labelWidth);
    return bar.titlePadding;
}

double Limit(const CFitWindow& fit)
{
    const double limit = OVUserDefaults::Standard().Double("OVMenuBarLimit").value_or(0);
    if (limit > 0)
        return limit;
    return gtk_widget_get_width(fit.holder);
}

void Fit(const CFitWindow& fit)
{
    CBar& bar = Bar();
    if (!bar.app || bar.tops.empty())
        return;
    const double limit = Limit(fit);
    if (limit <= 0)
        return;  // not laid out yet
    COVMenuBarMetrics metrics;
    metrics.titlePadding = TitlePadding(fit.menuBar);
    metrics.textWidth = [&](std::string_view text) {
        PangoLayout* layout = gtk_widget_create_pango_layout(fit.menuBar, std::string(text).c_str());
        int width = 0;
        pango_layout_get_pixel_size(layout, &width, nullptr);
        g_object_unref(layout);
        return double(width);
    };
    std::vector<std::string> titles;
    for (const std::string& title : OVMenuBarTitles(OVKeyboardService().Menu()))
        titles.push_back(OVLocalized(title));
    const bool fold = OVMenuBarMustFold(OVMenuBarEnd("", titles, 0, 0, metrics), limit);
    if (fold == bar.folded)
        return;
    bar.folded = fold;
    // The fit follows an allocation: the bar's items change after it, not inside it, and before
    // the next frame's layout and drawing. At the lowest idle priority they waited for the main
    // loop to have nothing else to do: while every frame kept it busy (a slow machine, a key
    // held), the bar kept the old fold for seconds.
    if (!bar.arrangeIdle)
        bar.arrangeIdle = g_idle_add_full(G_PRIORITY_HIGH_IDLE, [](gpointer) -> gboolean {
            Bar().arrangeIdle = 0;
            Arrange();
            return G_SOURCE_REMOVE;
        }, nullptr, nullptr);
}

}  // namespace

void OVFitMainMenu()
{
    // Only a shown window decides: a closed one kept alive by a reference (a hidden dialog
    // shown over it) may still read as active, at the width it had.
    for (const CFitWindow& fit : g_fitWindows)
        if (gtk_widget_get_visible(GTK_WIDGET(fit.window)) && gtk_window_is_active(fit.window)) {
            Fit(fit);
            return;
        }
    // No document window is active (a dialog is): the front one decides.
    GtkWindow* front = OVFrontDocumentWindow();
    for (const CFitWindow& fit : g_fitWindows)
        if (fit.window == front)
            Fit(fit);
}

bool OVMainMenuIsFolded()
{
    return Bar().folded;
}

namespace {

// Whether widget is a menu's: in a popover or in the menu bar (a title clicked takes the focus).
bool InMenu(GtkWidget* widget)
{
    return gtk_widget_get_ancestor(widget, GTK_TYPE_POPOVER) || gtk_widget_get_ancestor(widget, GTK_TYPE_POPOVER_MENU_BAR);
}

// Whether a menu (a popover) under widget is on the screen: the user walks the bar's menus. A
// popover whose window was hidden can stay visible while it is no longer mapped.
bool MenuShownUnder(GtkWidget* widget)
{
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        if ((GTK_IS_POPOVER(child) && gtk_widget_get_mapped(child)) || MenuShownUnder(child))
            return true;
    return false;
}

// Whether a menu of a window's menu bar is shown.
bool BarMenuShown()
{
    return std::any_of(g_fitWindows.begin(), g_fitWindows.end(),
                       [](const CFitWindow& fit) { return fit.menuBar && MenuShownUnder(fit.menuBar); });
}

}  // namespace

GtkWidget* OVFocusOutsideMenus(GtkWindow* window)
{
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window));
    if (!focus || !InMenu(focus))
        return focus;
    auto* before = static_cast<GWeakRef*>(g_object_get_data(G_OBJECT(window), "ov-focus-outside-menus"));
    GtkWidget* widget = before ? GTK_WIDGET(g_weak_ref_get(before)) : nullptr;
    if (widget)
        g_object_unref(widget);  // the window holds it
    return widget;
}

bool OVMenuShownIn(GtkWindow* window)
{
    if (!window)
        return false;
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window));
    if (GtkWidget* popover = focus ? gtk_widget_get_ancestor(focus, GTK_TYPE_POPOVER) : nullptr;
        popover && gtk_widget_get_visible(popover))
        return true;
    for (const CFitWindow& fit : g_fitWindows)
        if (fit.window == window && fit.menuBar && MenuShownUnder(fit.menuBar))
            return true;
    return false;
}

namespace {

/// The focus of window on a title of its menu bar with no menu of it open goes back to the
/// widget that had it before, if it is still shown in this window (the command may have
/// closed its tab or moved it to another window, or another tab was shown while the menu was
/// open); else where the tab shown takes its keys (its box or its active pane's text). A
/// window that is not active keeps its focus on the title until it is active again (see the
/// watch of is-active below): the command chosen gave the keys to another window (Find shows
/// its panel with the keys in the find box), and a text given the focus here would count as
/// having the keys beside that window's box.
void ReturnFocusFromClosedMenuBar(GtkWindow* self)
{
    if (!gtk_window_is_active(self))
        return;
    GtkWidget* now = gtk_root_get_focus(GTK_ROOT(self));
    GtkWidget* bar = now ? gtk_widget_get_ancestor(now, GTK_TYPE_POPOVER_MENU_BAR) : nullptr;
    if (!bar || gtk_widget_get_ancestor(now, GTK_TYPE_POPOVER) || MenuShownUnder(bar))
        return;
    GtkWidget* back = OVFocusOutsideMenus(self);
    if (!back || gtk_widget_get_root(back) != GTK_ROOT(self) || !gtk_widget_get_mapped(back)) {
        back = OVKeysTargetOfTabShown(self);
        if (back && (gtk_widget_get_root(back) != GTK_ROOT(self) || !gtk_widget_get_mapped(back)))
            back = nullptr;
    }
    if (back)
        OVGiveKeysBack(back);  // a text box keeps its caret and selection
}

}  // namespace

void OVReturnFocusFromMenuBar(GtkWindow* window)
{
    GtkWidget* focus = window ? gtk_root_get_focus(GTK_ROOT(window)) : nullptr;
    if (!focus || !gtk_widget_get_ancestor(focus, GTK_TYPE_POPOVER_MENU_BAR))
        return;
    // The menu closes after its item ran: the focus is looked at once it has.
    auto* ref = g_new0(GWeakRef, 1);
    g_weak_ref_init(ref, window);
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        +[](gpointer data) -> gboolean {
            GtkWindow* self = GTK_WINDOW(g_weak_ref_get(static_cast<GWeakRef*>(data)));
            if (!self)
                return G_SOURCE_REMOVE;
            ReturnFocusFromClosedMenuBar(self);
            g_object_unref(self);
            return G_SOURCE_REMOVE;
        },
        ref,
        +[](gpointer data) {
            g_weak_ref_clear(static_cast<GWeakRef*>(data));
            g_free(data);
        });
}

void OVAttachMenuBarFit(GtkWindow* window, GtkWidget* holder, GtkWidget* menuBar)
{
    // The focus before a menu opened: its items act on that widget, not on the menu's own.
    auto* before = g_new0(GWeakRef, 1);
    g_weak_ref_init(before, nullptr);
    g_object_set_data_full(G_OBJECT(window), "ov-focus-outside-menus", before, +[](gpointer data) {
        g_weak_ref_clear(static_cast<GWeakRef*>(data));
        g_free(data);
    });
    g_signal_connect(window, "notify::focus-widget", G_CALLBACK(+[](GtkWindow* self, GParamSpec*, gpointer slot) {
                         GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(self));
                         if (focus && !InMenu(focus)) {
                             g_weak_ref_set(static_cast<GWeakRef*>(slot), focus);
                             // The commands act on the new focus: Undo of a text box that had
                             // the keys is no Undo of the document they went back to.
                             OVInvalidateCommandStates();
                         }
                     }),
                     before);
    g_fitWindows.push_back({window, holder, menuBar});
    g_object_weak_ref(G_OBJECT(window), +[](gpointer, GObject* gone) {
        std::erase_if(g_fitWindows, [gone](const CFitWindow& fit) { return G_OBJECT(fit.window) == gone; });
    }, nullptr);
    // A scrolled window's horizontal page is its width: it changes with every new allocation.
    GtkAdjustment* width = gtk_scrolled_window_get_hadjustment(GTK_SCROLLED_WINDOW(holder));
    auto refit = +[](GObject*, GParamSpec*, gpointer) { OVFitMainMenu(); };
    g_signal_connect_object(width, "notify::page-size", G_CALLBACK(refit), window, GConnectFlags(0));
    // Active or not, the bar is fitted again. A menu item that showed a window (About, a
    // dialog) left the focus on the bar's title as its menu closed under that window, and the
    // command's own return of the focus looked at the window shown: once this window is active
    // again the keys go back where they were.
    g_signal_connect(window, "notify::is-active", G_CALLBACK(+[](GtkWindow* self, GParamSpec*, gpointer) {
                         OVFitMainMenu();
                         if (gtk_window_is_active(self))
                             ReturnFocusFromClosedMenuBar(self);
                     }),
                     nullptr);
}

namespace {

/// The text box holding the keys of the active window that takes typed text (a field's own
/// editable text or a multi-line box), null for none.
GtkWidget* CharacterPaletteBox()
{
    for (GtkWidget* w = OVResponderWidget(); w; w = gtk_widget_get_parent(w)) {
        if (GTK_IS_TEXT(w))
            return gtk_editable_get_editable(GTK_EDITABLE(w)) ? w : nullptr;
        if (GTK_IS_TEXT_VIEW(w))
            return gtk_text_view_get_editable(GTK_TEXT_VIEW(w)) ? w : nullptr;
        if (GTK_IS_EDITABLE(w)) {
            GtkEditable* inner = gtk_editable_get_delegate(GTK_EDITABLE(w));
            return inner && GTK_IS_TEXT(inner) && gtk_editable_get_editable(inner) ? GTK_WIDGET(inner) : nullptr;
        }
    }
    return nullptr;
}

/// The pane Emoji & Symbols types into when no text box holds the keys: the one the edit
/// commands go to, else the active window's document's pane, else the current document's
/// active pane (a button may hold the keys, or no window be active); null when none can take
/// text now (a frozen pane's document is being changed).
OvEditorView* CharacterPalettePane()
{
    if (OvEditorView* pane = OVResponderPane())
        return pane;
    GtkWindow* front = OVFrontDocumentWindow();
    uint64_t id = front ? OVCurrentDocumentIn(front) : 0;
    if (!id)
        id = OVCurrentDocumentId();
    OvEditorView* pane = id ? OVDocumentActivePane(id) : nullptr;
    return pane && !OVPaneFrozen(pane) ? pane : nullptr;
}

// ---- the lists' data and the actions of their items -------------------------------------------------

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

COVMenuListSources Sources()
{
    COVMenuListSources sources;
    sources.configurationNames = [] {
        std::vector<std::string> names;
        for (const std::u16string& name : OVConfigurationNames())
            names.push_back(U16ToUtf8(name));
        return names;
    };
    sources.recentDocuments = [] { return CRecentFiles::Shared().RecentDocuments(); };
    sources.recentlyClosed = [] {
        std::vector<std::string> closed = CRecentFiles::Shared().RecentlyClosed();
        std::vector<std::string> open;
        for (const COVQuitDocument& doc : OVOpenDocuments())
            open.push_back(OVDocumentPath(doc.id));
        std::erase_if(closed, [&](const std::string& path) { return std::find(open.begin(), open.end(), path) != open.end(); });
        return closed;
    };
    sources.currentFolder = [] {
        const uint64_t id = OVCurrentDocumentId();
        return id ? FolderOf(OVDocumentPath(id)) : std::string();
    };
    sources.recentFonts = [] {
        std::vector<std::string> names;
        for (const COVFont& font : OVRecentFonts())
            names.push_back(OVFontDisplayName(font));
        return names;
    };
    sources.recentInserts = [] { return OVRecentInsertedFiles(); };
    sources.favourites = [] { return OVFavoriteEntries(); };
    sources.clipboardHistory = [] { return OVClipboardHistoryTexts(); };
    sources.undoSteps = [](bool redo, int64_t maximum) {
        std::vector<CUndoInfo> steps;
        const std::shared_ptr<COVDocument> doc = OVDocumentOf(OVCurrentDocumentId());
        if (doc && !doc->Reading())
            doc->CoreDocument()->GetUndoInfoArrayCore(steps, maximum, redo, false);
        return steps;
    };
    return sources;
}

bool FileIsMissing(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

// A recent file that is gone: asks whether to remove it from the list it was chosen from.
void OfferToRemove(const std::string& path, bool closedList)
{
    std::string message = OVResourceString(523);
    const std::string shown = OVDisplayPath(path);
    std::string detail;
    if (message.empty())
        message = OVLocalized("Remove this item from the recent file/folder list?");
    if (const size_t at = message.find("%s"); at != std::string::npos)
        message.replace(at, 2, shown);
    else
        detail = shown;
    GtkWidget* dialog = gtk_message_dialog_new(OVFrontDocumentWindow(), GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION,
                                               GTK_BUTTONS_NONE, "%s", message.c_str());
    if (!detail.empty())
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", detail.c_str());
    gtk_dialog_add_button(GTK_DIALOG(dialog), OVLocalized("No").c_str(), GTK_RESPONSE_NO);
    gtk_dialog_add_button(GTK_DIALOG(dialog), OVLocalized("Yes").c_str(), GTK_RESPONSE_YES);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_YES);
    struct CChoice {
        std::string path;
        bool closedList;
    };
    g_signal_connect_data(dialog, "response", G_CALLBACK(+[](GtkDialog* self, int response, gpointer data) {
                              const auto* choice = static_cast<const CChoice*>(data);
                              if (response == GTK_RESPONSE_YES) {
                                  CRecentFiles::Shared().RemoveRecentDocument(choice->path);
                                  if (choice->closedList)
                                      CRecentFiles::Shared().RemoveRecentlyClosed(choice->path);
                                  OVInvalidateCommandStates();
                              }
                              OVDestroyGivingKeysToParent(GTK_WINDOW(self));
                          }),
                          new CChoice {path, closedList},
                          +[](gpointer data, GClosure*) { delete static_cast<CChoice*>(data); }, GConnectFlags(0));
    gtk_window_present(GTK_WINDOW(dialog));
}

// A recent file that is gone: the question whether to remove it while its list still holds
// it; else (Repeat Last Command of a file taken off the list since) there is nothing to
// remove, and the file is said to be missing.
void ReportMissing(const std::string& path, bool closedList)
{
    const std::vector<std::string> listed =
        closedList ? CRecentFiles::Shared().RecentlyClosed() : CRecentFiles::Shared().RecentDocuments();
    if (std::find(listed.begin(), listed.end(), path) != listed.end())
        return OfferToRemove(path, closedList);
    std::string message = OVLocalized("The file \u201c%s\u201d cannot be found.");
    if (const size_t at = message.find("%s"); at != std::string::npos)
        message.replace(at, 2, OVDisplayPath(path));
    OVShowFailure(message);
}

// The path an item of a recent list stands for: the item's own object when it comes with one
// (a menu's choice, or the item Repeat Last Command recorded, which keeps naming that file
// however the list changed since), else the list's item of the tag.
std::optional<std::string> PathOfItem(std::string_view list, int64_t tag, const COVCommandObject& object)
{
    if (const std::string* path = std::get_if<std::string>(&object); path && !path->empty())
        return *path;
    const std::optional<COVMenuItem> item = OVMenuListItemAt(list, tag);
    if (!item || !std::holds_alternative<std::string>(item->object))
        return std::nullopt;
    return std::get<std::string>(item->object);
}

void InstallListPerformers(GtkApplication* app)
{
    OVSetCommandPerformer("openRecentURL:", {[app](int64_t tag, const COVCommandObject& object) {
                                                 const bool closed = tag >= OVRecentlyClosedTagBase;
                                                 const std::optional<std::string> path =
                                                     PathOfItem(closed ? "ID_RECENT_CLOSED_FILE1" : "ID_FILE_MRU_FILE1", tag, object);
                                                 if (!path)
                                                     return;
                                                 if (FileIsMissing(*path))
                                                     return ReportMissing(*path, closed);
                                                 std::string error;
                                                 if (OVOpenDocument(app, *path, error) == 0 && !error.empty())
                                                     OVShowFailure(error);
                                             },
                                             [](int64_t) { return COVCommandState {true, std::nullopt}; }});
    OVSetCommandPerformer("openRecentFolder:", {[app](int64_t tag, const COVCommandObject& object) {
                                                    if (const std::optional<std::string> folder =
                                                            PathOfItem("ID_FILE_MRU_FOLDER1", tag, object))
                                                        OVShowOpenPanel(app, OVFrontDocumentWindow(), *folder);
                                                },
                                                [](int64_t) { return COVCommandState {true, std::nullopt}; }});
    auto steps = [](bool redo) {
        return COVCommandPerformer {[redo](int64_t tag, const COVCommandObject&) {
                                        // One step at a time; a stop or a failure ends the walk
                                        // (a stopped step's rest is the next step).
                                        OvEditorView* pane = OVResponderPane();
                                        for (int64_t i = 0; pane && i < tag; ++i) {
                                            if (!(redo ? OVRedo(pane) : OVUndo(pane)))
                                                break;
                                        }
                                    },
                                    [](int64_t) { return COVCommandState {OVResponderPane() != nullptr, std::nullopt}; }};
    };
    OVSetCommandPerformer("undoSteps:", steps(false));
    OVSetCommandPerformer("redoSteps:", steps(true));
    OVInstallContextMenuCommand();
    OVInstallCustomMenuCommands();
    OVInstallTabCommands(app);
    OVInstallToolbarCommands(app);
    // Emoji & Symbols types where the keys are: a text box holding them (the find bar's box,
    // a panel's field) opens its own chooser, its choice typed at the box's caret; else the
    // toolkit's chooser at the caret of the document's pane (whether or not it holds the keys:
    // a menu row clicked may have taken them), its choice typed there; when no pane can take
    // the text, the status line says why.
    OVSetCommandPerformer("orderFrontCharacterPalette:",
                          {[](int64_t, const COVCommandObject&) {
                               if (GtkWidget* box = CharacterPaletteBox()) {
                                   gtk_widget_activate_action(box, "misc.insert-emoji", nullptr);
                                   ov::gtk::PopDownListWhenGone(box);
                                   return;
                               }
                               OvEditorView* pane = CharacterPalettePane();
                               if (!pane) {
                                   if (const uint64_t id = OVCurrentDocumentId())
                                       OVShowStatusMessage(id, OVLocalized("The document is busy: Emoji & Symbols cannot type into it now."), 1);
                                   return;
                               }
                               GtkWidget* text = GTK_WIDGET(OVTextViewOf(pane));
                               gtk_widget_grab_focus(text);
                               GtkWidget* chooser = gtk_emoji_chooser_new();
                               gtk_widget_set_parent(chooser, text);
                               const graphene_rect_t caret = OVCaretRectInTextView(pane);
                               const GdkRectangle at {int(caret.origin.x), int(caret.origin.y), std::max(1, int(caret.size.width)),
                                                      std::max(1, int(caret.size.height))};
                               gtk_popover_set_pointing_to(GTK_POPOVER(chooser), &at);
                               // Types into the pane state it opened for, wherever that state is bound
                               // by then (a tab switch gives the widget another document's state).
                               g_signal_connect_data(chooser, "emoji-picked", G_CALLBACK(+[](GtkEmojiChooser*, const char* emoji, gpointer serial) {
                                                         if (OvEditorView* view = OVRefEditorOfPane(*static_cast<uint64_t*>(serial))) {
                                                             OVTypeCharacters(view, Utf8ToU16(emoji));
                                                             g_object_unref(view);
                                                         }
                                                     }),
                                                     new uint64_t(OVPaneStateSerial(pane)),
                                                     +[](gpointer serial, GClosure*) { delete static_cast<uint64_t*>(serial); },
                                                     GConnectFlags(0));
                               // Unparented once closed (not inside its own signal), or with the pane.
                               g_signal_connect(chooser, "closed", G_CALLBACK(+[](GtkPopover* self, gpointer) {
                                                    g_object_ref(self);
                                                    g_idle_add_once([](gpointer popover) {
                                                        if (gtk_widget_get_parent(GTK_WIDGET(popover)))
                                                            gtk_widget_unparent(GTK_WIDGET(popover));
                                                        g_object_unref(popover);
                                                    }, self);
                                                }),
                                                nullptr);
                               g_signal_connect_object(text, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer popover) {
                                                           if (gtk_widget_get_parent(GTK_WIDGET(popover)))
                                                               gtk_widget_unparent(GTK_WIDGET(popover));
                                                       }),
                                                       chooser, GConnectFlags(0));
                               ov::gtk::PopUpHeld(GTK_POPOVER(chooser));
                           },
                           [](int64_t) { return COVCommandState {OVCurrentDocumentId() != 0, std::nullopt}; }});
}

}  // namespace

void OVCsvModesChanged()
{
    OVOnMenuThread(RefreshCsvModes);
}

void OVRefreshMenuLists()
{
    CBar& bar = Bar();
    if (!bar.app)
        return;
    std::erase_if(g_listSections, [](const std::unique_ptr<CListSection>& list) { return !list->section; });
    for (const std::unique_ptr<CListSection>& list : g_listSections) {
        COVMenu made;
        CCommandRegistry::Shared().InsertList(list->id, nullptr, made, 0);
        if (Signature(made.items) != list->shown)
            FillListSection(bar.app, *list, made.items);
    }
}

void OVInstallMainMenu(GtkApplication* app)
{
    CBar& bar = Bar();
    if (!bar.root)
        bar.root = g_menu_new();
    if (bar.app != app) {
        PointWeakly(bar.app, app);
        gtk_application_set_menubar(app, G_MENU_MODEL(bar.root));
        // The placeholder's action: there and never enabled.
        GSimpleAction* placeholder = g_simple_action_new("menuListPlaceholder", nullptr);
        g_simple_action_set_enabled(placeholder, FALSE);
        g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(placeholder));
        g_object_unref(placeholder);
    }
    OVKeyboardSetApplication(app);
    CCommandRegistry& registry = CCommandRegistry::Shared();
    OVBindMenuLists(registry, Sources());
    OVInstallLayouts(app);
    InstallListPerformers(app);
    COVMainMenuTemplate menuTemplate;
    if (auto entries = OVDialogTemplate::MenuNamed("IDR_MAINFRAME", &menuTemplate.cutCommands))
        menuTemplate.entries = std::move(*entries);
    std::shared_ptr<COVMenu> window, help;
    COVMenu menu = OVWindowsMainMenu(OVBaseMenu(), menuTemplate, registry, &window, &help);
    if (window)
        OVMoveMacWindowItemsToEnd(*window);
    if (COVMenu* view = OVTopLevelMenu(menu, "View"))
        OVKeepSystemTabItemsOut(*view);
    if (COVMenu* edit = OVTopLevelMenu(menu, "Edit"))
        OVKeepSystemEditItemsOut(*edit, OVTopLevelMenu(menu, "Insert"));
    OVUpdateUserToolbarItems(menu);
    OVShowMainMenuImages();
    // The service indexes the finished menu and applies the map; the bar then shows its keys.
    bar.starting = true;
    OVKeyboardService().StartWithMenu(menu);
    bar.starting = false;
    BuildMenuBar(app);
}

void OVRefreshMenuBarKeys()
{
    CBar& bar = Bar();
    if (!bar.app || bar.starting || bar.keysWait || ShownKeys() == bar.shownKeys)
        return;
    // Building the bar again takes its menus out of it, and a menu shown would close under
    // the pointer (a click on a title that makes its window active applies the keys of that
    // window's document): the new keys wait until no menu of a bar is shown.
    if (!BarMenuShown()) {
        BuildMenuBar(bar.app);
        return;
    }
    bar.keysWait = g_timeout_add(100, +[](gpointer) -> gboolean {
        if (BarMenuShown())
            return G_SOURCE_CONTINUE;
        Bar().keysWait = 0;
        OVRefreshMenuBarKeys();
        return G_SOURCE_REMOVE;
    }, nullptr);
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
