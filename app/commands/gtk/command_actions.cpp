// The registry's commands as GTK actions (see command_actions.h).

#include "app/commands/gtk/command_actions.h"

#include "app/commands/base_menu.h"
#include "app/commands/command_table.h"
#include "app/commands/window_layout.h"
#include "app/commands/gtk/main_menu.h"
#include "app/documents/document_list.h"
#include "app/documents/gtk/document_window.h"
#include "app/pane/pane_keys.h"
#include "app/shell/command_hook.h"
#include "app/shell/gtk/install_instructions.h"
#include "app/shell/gtk/ov_application.h"
#include "app/shell/options.h"
#include "core/runtime/host/host_settings.h"

#include <map>
#include <set>

namespace ov::gtk {

namespace {

struct CActions {
    GtkApplication* app = nullptr;
    std::map<std::string, COVCommandPerformer, std::less<>> performers;
    std::set<std::string, std::less<>> names;  // action names with an action in app
    guint idle = 0;
};

CActions& Actions()
{
    static CActions actions;
    return actions;
}

// Whether a modal window is on screen: then no command runs.
bool ModalWindowShown()
{
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
        GtkWindow* window = GTK_WINDOW(g_list_model_get_item(toplevels, i));
        const bool modal = gtk_window_get_modal(window) && gtk_widget_get_visible(GTK_WIDGET(window));
        g_object_unref(window);
        if (modal)
            return true;
    }
    return false;
}

COVCommandState StateOf(std::string_view action, int64_t tag, bool modal)
{
    auto it = Actions().performers.find(action);
    if (modal || it == Actions().performers.end() || !it->second.perform)
        return {false, it != Actions().performers.end() && it->second.checkable ? std::optional<bool>(false)
                                                                                  : std::nullopt};
    return it->second.validate ? it->second.validate(tag) : COVCommandState {true, {}};
}

GSimpleAction* ActionOf(std::string_view name)
{
    if (!Actions().app)
        return nullptr;
    GAction* action = g_action_map_lookup_action(G_ACTION_MAP(Actions().app), OVActionNameOf(name).c_str());
    return action && G_IS_SIMPLE_ACTION(action) ? G_SIMPLE_ACTION(action) : nullptr;
}

void OnActivate(GSimpleAction* action, GVariant* parameter, gpointer data)
{
    const std::string& name = *static_cast<std::string*>(data);
    const int64_t tag = parameter ? g_variant_get_int64(parameter) : 0;
    auto it = Actions().performers.find(name);
    if (it == Actions().performers.end() || !StateOf(name, tag, ModalWindowShown()).enabled)
        return;
    // The registry's object of the command that carries this action and tag, when there is one.
    COVCommandObject object;
    OVRunCommandAction(std::string("app.") + g_action_get_name(G_ACTION(action)), {}, "GSimpleAction", long(tag),
                       [&] {
                           it->second.perform(tag, object);
                           return true;
                       });
    OVInvalidateCommandStates();
}

void AddAction(GtkApplication* app, const std::string& name)
{
    if (!Actions().names.insert(name).second)
        return;
    auto performer = Actions().performers.find(name);
    const bool checkable = performer != Actions().performers.end() && performer->second.checkable;
    GSimpleAction* action =
        checkable ? g_simple_action_new_stateful(OVActionNameOf(name).c_str(), G_VARIANT_TYPE_INT64,
                                                 g_variant_new_boolean(FALSE))
                  : g_simple_action_new(OVActionNameOf(name).c_str(), G_VARIANT_TYPE_INT64);
    g_simple_action_set_enabled(action, FALSE);
    g_signal_connect_data(action, "activate", G_CALLBACK(OnActivate), new std::string(name),
                          [](gpointer data, GClosure*) { delete static_cast<std::string*>(data); }, GConnectFlags(0));
    g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(action));
    g_object_unref(action);
}

GtkWindow* FrontWindow()
{
    if (auto current = CDocumentList::Shared().Current())
        if (GtkWindow* window = OVDocumentWindow(current->Id()))
            return window;
    return Actions().app ? gtk_application_get_active_window(Actions().app) : nullptr;
}

bool CurrentEdited()
{
    auto current = CDocumentList::Shared().Current();
    return current && current->IsEdited() && !current->Reading();
}

// The document windows front to back, one per window (a window's tabs are one group).
std::vector<GtkWindow*> WindowsToArrange(GtkApplication* app)
{
    std::vector<GtkWindow*> windows;
    for (GList* item = gtk_application_get_windows(app); item; item = item->next) {
        GtkWindow* window = GTK_WINDOW(item->data);
        if (!gtk_widget_get_visible(GTK_WIDGET(window)) || !OVCurrentDocumentIn(window))
            continue;
        windows.push_back(window);
    }
    return windows;
}

// The pane of the current document that has the keyboard focus, else its first pane; null
// while it reads or without a document.
OvEditorView* CurrentPane()
{
    auto current = CDocumentList::Shared().Current();
    if (!current)
        return nullptr;
    const std::vector<OvEditorView*> panes = OVDocumentPanes(current->Id());
    for (OvEditorView* pane : panes)
        if (gtk_widget_has_focus(GTK_WIDGET(OVTextViewOf(pane))))
            return pane;
    return panes.empty() ? nullptr : panes.front();
}

// The application-wide commands that work now.
void InstallOwnPerformers(GtkApplication* app)
{
    // The pane's key commands ("ID_EDIT_UNDO" ...) by their numbers, on the current pane.
    OVSetCommandPerformer("paneCommand:", {[](int64_t tag, const COVCommandObject&) {
                                               OvEditorView* pane = CurrentPane();
                                               for (const CPaneCommand& command : OVPaneKeyCommands())
                                                   if (pane && int64_t(command.id) == tag)
                                                       OVRunPaneCommand(pane, command.name);
                                           },
                                           [](int64_t) { return COVCommandState {CurrentPane() != nullptr, {}}; }});
    auto activate = [app](const char* name) {
        return [app, name](int64_t, const COVCommandObject&) {
            g_action_group_activate_action(G_ACTION_GROUP(app), name, nullptr);
        };
    };
    OVSetCommandPerformer("saveDocument:", {[](int64_t, const COVCommandObject&) {
                                                if (auto current = CDocumentList::Shared().Current())
                                                    OVSaveStayingOpen(current->Id(), [](bool) {});
                                            },
                                            [](int64_t) { return COVCommandState {CurrentEdited(), {}}; }});
    OVSetCommandPerformer("saveAndCloseAll:", {activate("save-and-close-all"), {}});
    OVSetCommandPerformer("terminate:", {activate("quit"), {}});
    OVSetCommandPerformer("newDocument:", {[app](int64_t, const COVCommandObject&) { OVOpenUntitledDocument(app); }, {}});
    OVSetCommandPerformer("openDocument:", {[app](int64_t, const COVCommandObject&) {
                                                OVShowOpenPanel(app, FrontWindow());
                                            },
                                            {}});
    OVSetCommandPerformer("exitAll:", {activate("exit-all"), {}});
    OVSetCommandPerformer("closeAllWithoutSave:", {activate("quit-all"), {}});
    OVSetCommandPerformer("performClose:", {[](int64_t, const COVCommandObject&) {
                                                if (auto current = CDocumentList::Shared().Current())
                                                    OVCloseDocuments({current->Id()}, [](bool) {});
                                            },
                                            [](int64_t) {
                                                return COVCommandState {CDocumentList::Shared().Current() != nullptr,
                                                                        {}};
                                            }});
    OVSetCommandPerformer("closeAllOthers:", {[](int64_t, const COVCommandObject&) { OVCloseAllOthers([](bool) {}); },
                                              [](int64_t) {
                                                  return COVCommandState {OVOpenDocuments().size() > 1, {}};
                                              }});
    OVSetCommandPerformer("openMostRecentlyClosed:", {[app](int64_t, const COVCommandObject&) {
                                                          OVReopenClosedDocument(app);
                                                      },
                                                      {}});
    OVSetCommandPerformer("selectSideDocument:",
                          {[](int64_t tag, const COVCommandObject&) { OVSelectSideDocument(FrontWindow(), int(tag)); },
                           [](int64_t) {
                               GtkWindow* window = FrontWindow();
                               const uint64_t current = window ? OVCurrentDocumentIn(window) : 0;
                               int tabs = 0;
                               for (const COVQuitDocument& doc : OVOpenDocuments())
                                   tabs += current && OVDocumentWindow(doc.id) == window;
                               return COVCommandState {tabs > 1, {}};
                           }});
    OVSetCommandPerformer("newAndPaste:", {[app](int64_t tag, const COVCommandObject&) {
                                               // Tags 1 and 2 paste in quotes, which comes with the pane's quote paste.
                                               if (tag == 0)
                                                   OVNewAndPaste(app);
                                           },
                                           [](int64_t tag) { return COVCommandState {tag == 0, {}}; }});
    OVSetCommandPerformer("toggleOverwrite:",
                          {[](int64_t, const COVCommandObject&) { OVToggleOverwrite(); },
                           [](int64_t) { return COVCommandState {true, g_HostSettings.m_bOverwrite != 0}; }, true});
    OVSetCommandPerformer("reopenWithEncoding:", {[](int64_t tag, const COVCommandObject&) {
                                                      auto current = CDocumentList::Shared().Current();
                                                      if (current)
                                                          OVReloadDocument(current->Id(), uint32_t(tag),
                                                                           [](bool, const std::string&) {});
                                                  },
                                                  [](int64_t) {
                                                      auto current = CDocumentList::Shared().Current();
                                                      return COVCommandState {
                                                          current && !current->Path().empty() && !current->Reading(),
                                                          {}};
                                                  }});
    OVSetCommandPerformer("enableTabs:", {[](int64_t tag, const COVCommandObject&) {
                                              const bool on = OVOptionInt("OVOpenIn") != 0;
                                              const bool wanted = tag > 0 ? true : tag < 0 ? false : !on;
                                              if (wanted != on)
                                                  OVSetOptionInt("OVOpenIn", wanted ? 1 : 0);
                                          },
                                          [](int64_t) {
                                              return COVCommandState {true, OVOptionInt("OVOpenIn") != 0};
                                          },
                                          true});
    // Arranging the document windows: GTK 4 sets sizes; positions are the window system's.
    OVSetCommandPerformer("arrangeDocumentWindows:", {[app](int64_t tag, const COVCommandObject&) {
                                                          OVArrangeDocumentWindows(app, tag);
                                                      },
                                                      {}});
    OVSetCommandPerformer("installCommandLineTool:", {[](int64_t, const COVCommandObject&) {
                                                          OVShowInstallInstructions(FrontWindow());
                                                      },
                                                      {}});
    // Repeating the last command waits for the key assignments that record it.
    OVSetCommandPerformer("repeatLastCommand:", {});
}

}  // namespace

std::string OVActionNameOf(std::string_view action)
{
    std::string name(action);
    while (!name.empty() && name.back() == ':')
        name.pop_back();
    return name;
}

void OVSetCommandPerformer(std::string_view action, COVCommandPerformer performer)
{
    const bool checkable = performer.checkable;
    Actions().performers.insert_or_assign(std::string(action), std::move(performer));
    if (Actions().app && !Actions().names.count(action))
        AddAction(Actions().app, std::string(action));
    // A checkable owner that comes after its action was made gets a stateful one.
    if (checkable && Actions().app && Actions().names.count(action)) {
        if (GSimpleAction* old = ActionOf(action); old && !g_action_get_state_type(G_ACTION(old))) {
            Actions().names.erase(Actions().names.find(action));
            g_action_map_remove_action(G_ACTION_MAP(Actions().app), OVActionNameOf(action).c_str());
            AddAction(Actions().app, std::string(action));
        }
    }
    OVInvalidateCommandStates();
}

void OVInvalidateCommandStates()
{
    if (Actions().idle || !Actions().app)
        return;
    Actions().idle = g_idle_add(
        [](gpointer) -> gboolean {
            Actions().idle = 0;
            OVUpdateCommandStates();
            return G_SOURCE_REMOVE;
        },
        nullptr);
}

void OVUpdateCommandStates()
{
    if (!Actions().app)
        return;
    if (Actions().idle)
        g_source_remove(std::exchange(Actions().idle, 0));
    OVRefreshMenuLists();
    const bool modal = ModalWindowShown();
    for (const std::string& name : Actions().names) {
        GSimpleAction* action = ActionOf(name);
        if (!action)
            continue;
        const COVCommandState state = StateOf(name, 0, modal);
        g_simple_action_set_enabled(action, state.enabled);
        if (state.checked && g_action_get_state_type(G_ACTION(action)))
            g_simple_action_set_state(action, g_variant_new_boolean(*state.checked));
    }
}

void OVInstallCommandActions(GtkApplication* app)
{
    CActions& actions = Actions();
    if (actions.app == app)
        return;
    if (actions.app) {
        if (actions.idle)
            g_source_remove(std::exchange(actions.idle, 0));
        g_signal_handlers_disconnect_by_data(gtk_window_get_toplevels(), &actions);
        g_signal_handlers_disconnect_by_data(OVDocumentNotifier(), &actions);
        actions.names.clear();
    }
    actions.app = app;
    CCommandRegistry& registry = CCommandRegistry::Shared();
    static const bool registered = [&registry] {
        OVRegisterEditorCommands(registry);
        // The pane's key commands are its own; the registry only names them.
        OVInstallPaneKeyCommands([&registry](std::string_view name, uint32_t id) {
            if (!registry.Entry(name))
                registry.SetCommandAction(name, "paneCommand:", int64_t(id));
        });
        return true;
    }();
    (void)registered;
    InstallOwnPerformers(app);
    for (const COVCommandRow& row : OVCommandTable())
        AddAction(app, std::string(row.action));
    AddAction(app, "paneCommand:");
    // The base menu's own actions, and owners of actions neither names.
    std::function<void(const COVMenu&)> addMenu = [&](const COVMenu& menu) {
        for (const COVMenuItem& item : menu.items) {
            if (!item.action.empty())
                AddAction(app, item.action);
            if (item.submenu)
                addMenu(*item.submenu);
        }
    };
    addMenu(OVBaseMenu());
    for (const auto& [name, performer] : actions.performers)
        AddAction(app, name);
    // What can change the states: windows coming and going (modal ones among them), the
    // active window, and every document's text.
    auto invalidate = +[](gpointer) { OVInvalidateCommandStates(); };
    g_signal_connect_swapped(gtk_window_get_toplevels(), "items-changed", G_CALLBACK(invalidate), &actions);
    g_signal_connect_swapped(app, "notify::active-window", G_CALLBACK(invalidate), &actions);
    g_signal_connect_swapped(OVDocumentNotifier(), "OVDocumentTextChangedNotification", G_CALLBACK(invalidate),
                             &actions);
    g_object_weak_ref(G_OBJECT(app), +[](gpointer data, GObject*) {
        auto* a = static_cast<CActions*>(data);
        if (a->idle)
            g_source_remove(std::exchange(a->idle, 0));
        g_signal_handlers_disconnect_by_data(gtk_window_get_toplevels(), a);
        g_signal_handlers_disconnect_by_data(OVDocumentNotifier(), a);
        a->names.clear();
        a->app = nullptr;
    }, &actions);
    OVUpdateCommandStates();
}

std::vector<COVFrame> OVArrangeDocumentWindows(GtkApplication* app, int64_t kind)
{
    const std::vector<GtkWindow*> windows = WindowsToArrange(app);
    GdkDisplay* display = gdk_display_get_default();
    GListModel* monitors = display ? gdk_display_get_monitors(display) : nullptr;
    if (windows.empty() || !monitors || g_list_model_get_n_items(monitors) == 0) {
        if (!windows.empty())
            gtk_widget_error_bell(GTK_WIDGET(windows.front()));
        return {};
    }
    GdkMonitor* monitor = GDK_MONITOR(g_list_model_get_item(monitors, 0));
    GdkRectangle area {};
    gdk_monitor_get_geometry(monitor, &area);
    g_object_unref(monitor);
    const std::vector<COVFrame> frames = OVArrangeWindows(int64_t(windows.size()),
                                                          {double(area.x), double(area.y), double(area.width),
                                                           double(area.height)},
                                                          kind);
    for (size_t i = 0; i < windows.size(); ++i)
        gtk_window_set_default_size(windows[i], int(frames[i].width), int(frames[i].height));
    if (kind != 1 && kind != 2)
        for (size_t i = windows.size(); i-- > 0;)
            gtk_window_present(windows[i]);  // the back one first: the front one stays in front
    return frames;
}

bool OVRunCommand(GtkApplication* app, std::string_view id)
{
    const COVCommandEntry* entry = CCommandRegistry::Shared().Entry(id);
    if (!entry || !app)
        return false;
    const std::string name = OVActionNameOf(entry->action);
    if (!StateOf(entry->action, entry->tag, ModalWindowShown()).enabled)
        return false;
    auto it = Actions().performers.find(entry->action);
    return OVRunCommandAction("app." + name, std::string(id), "COVMenuItem", long(entry->tag), [&] {
        it->second.perform(entry->tag, entry->object);
        OVInvalidateCommandStates();
        return true;
    });
}

bool OVCommandEnabled(GtkApplication* app, std::string_view id)
{
    const COVCommandEntry* entry = CCommandRegistry::Shared().Entry(id);
    if (!entry || !app)
        return false;
    OVUpdateCommandStates();
    return StateOf(entry->action, entry->tag, ModalWindowShown()).enabled &&
           g_action_group_get_action_enabled(G_ACTION_GROUP(app), OVActionNameOf(entry->action).c_str());
}

}  // namespace ov::gtk
