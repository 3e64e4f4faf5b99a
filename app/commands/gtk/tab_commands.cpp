// The tab commands (see tab_commands.h).

#include "app/commands/gtk/tab_commands.h"

#include "app/commands/command_registry.h"
#include "app/commands/gtk/command_actions.h"
#include "app/commands/gtk/popup_menu.h"
#include "app/commands/menu/editor_menu.h"
#include "app/commands/tabs/tab_bar.h"
#include "app/commands/tabs/tab_menu.h"
#include "app/documents/gtk/document_window.h"
#include "app/documents/pending/stand_ins.h"
#include "app/shell/gtk/gobject_ptr.h"
#include "app/shell/strings.h"

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <string>

namespace ov::gtk {

namespace {

GtkApplication* g_app = nullptr;  // held weakly
// The tab the open tab menu was opened on (never destroyed at exit: its end works out the
// command states again).
std::unique_ptr<COVCommandTarget>& g_menuTarget = *new std::unique_ptr<COVCommandTarget>;

// The window the commands act on and its selected tab.
struct CTabTarget {
    GtkWindow* window = nullptr;
    std::vector<uint64_t> tabs;
    uint64_t current = 0;
    std::string path;

    int64_t Index() const
    {
        const auto at = std::find(tabs.begin(), tabs.end(), current);
        return at == tabs.end() ? -1 : int64_t(at - tabs.begin());
    }
};

CTabTarget Target()
{
    CTabTarget t;
    t.window = OVFrontDocumentWindow();
    if (!t.window)
        return t;
    t.tabs = OVDocumentsIn(t.window);
    t.current = OVCurrentDocumentId();  // the tab a command runs on, else the window's selected one
    t.path = OVDocumentPath(t.current);
    return t;
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Closes the documents, asking about edited ones; then keep comes to the front (`OVTabCloser`).
void CloseThenKeep(const std::vector<uint64_t>& ids, uint64_t keep)
{
    OVCloseDocuments(ids, [keep](bool closed) {
        if (closed && keep)
            OVSelectDocument(keep);
    });
}

std::vector<COVTabEntry> EntriesOf(const std::vector<uint64_t>& tabs)
{
    const std::vector<uint64_t> byActivation = OVDocumentsByActivation();
    std::vector<COVTabEntry> entries;
    for (uint64_t id : tabs) {
        COVTabEntry e;
        e.id = id;
        if (const auto doc = OVDocumentOf(id))
            e.name = doc->DisplayName();
        e.path = OVDocumentPath(id);
        struct stat st {};
        if (!e.path.empty() && ::stat(e.path.c_str(), &st) == 0)
            e.modified = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        const auto at = std::find(byActivation.begin(), byActivation.end(), id);
        e.activation = at == byActivation.end() ? 0 : uint64_t(byActivation.end() - at);
        entries.push_back(std::move(e));
    }
    return entries;
}

// The folder of path opens in the default application (the file manager's service was not there).
void OpenFolderOf(const std::string& path)
{
    GObjectPtr<GFile> folder = GObjectPtr<GFile>::Take(g_file_new_for_path(FolderOf(path).c_str()));
    GFreePtr<> folderUri(g_file_get_uri(folder.Get()));
    GErrorPtr launch;
    if (!g_app_info_launch_default_for_uri(folderUri.Get(), nullptr, launch.Out()))
        OVShowFailure(OVLocalized("The file manager could not show the file."), launch.Message());
}

// The file manager shows the file: its D-Bus service when there is one (the file as a URI,
// never a command line), else the folder opens in the default application. The call never
// waits on the main loop (the service may answer late, or live in this process).
void ShowInFileManager(const std::string& path)
{
    GErrorPtr error;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.Out());
    if (!bus) {
        OpenFolderOf(path);
        return;
    }
    GObjectPtr<GFile> file = GObjectPtr<GFile>::Take(g_file_new_for_path(path.c_str()));
    GFreePtr<> uri(g_file_get_uri(file.Get()));
    GVariantBuilder uris;
    g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&uris, "s", uri.Get());
    g_dbus_connection_call(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::string> path(static_cast<std::string*>(data));
            GErrorPtr failed;
            GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, failed.Out());
            if (reply)
                g_variant_unref(reply);
            else
                OpenFolderOf(*path);
        },
        new std::string(path));
    g_object_unref(bus);
}

// A terminal in the file's folder: the program with an argument vector and the folder as its
// working directory (no shell reads the path).
void OpenTerminal(const std::string& path)
{
    const std::string folder = FolderOf(path);
    char* argv[] = {const_cast<char*>("x-terminal-emulator"), nullptr};
    GErrorPtr error;
    if (!g_spawn_async(folder.c_str(), argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, error.Out()))
        OVShowFailure(OVLocalized("The terminal could not be started."), error.Message());
}

void Perform(std::string_view action, std::function<void(int64_t tag)> perform, bool checkable = false)
{
    const std::string name(action);
    OVSetCommandPerformer(action, {[perform = std::move(perform)](int64_t tag, const COVCommandObject&) { perform(tag); },
                                   [name](int64_t tag) {
                                       const CTabTarget t = Target();
                                       if (!t.window)
                                           return COVCommandState{false, std::nullopt};
                                       const std::optional<COVCommandState> state = OVTabMenuValidate(
                                           name, tag, {t.tabs.size(), t.Index(), !t.path.empty()});
                                       return state.value_or(COVCommandState{true, std::nullopt});
                                   },
                                   checkable});
}

}  // namespace

GdkContentProvider* OVPathClipboardContent(const std::string& path)
{
    if (g_utf8_validate(path.data(), gssize(path.size()), nullptr))
        return gdk_content_provider_new_typed(G_TYPE_STRING, path.c_str());
    GObjectPtr<GFile> file = GObjectPtr<GFile>::Take(g_file_new_for_path(path.c_str()));
    GSList files = {file.Get(), nullptr};
    const std::string text = OVTabDisplayText(path);
    GdkContentProvider* providers[] = {gdk_content_provider_new_typed(GDK_TYPE_FILE_LIST, &files),
                                       gdk_content_provider_new_typed(G_TYPE_STRING, text.c_str())};
    return gdk_content_provider_new_union(providers, G_N_ELEMENTS(providers));
}

void OVArrangeTabsOf(GtkWindow* window)
{
    if (!window)
        return;
    const std::vector<uint64_t> tabs = OVDocumentsIn(window);
    OVOrderTabsOf(window, OVTabMenu::SortedTabsOf(EntriesOf(tabs), OVTabMenu::Sort(), OVTabMenu::Descending()));
}

void OVAutoArrangeInserted(uint64_t id)
{
    g_idle_add_once(
        [](gpointer data) {
            const uint64_t inserted = GPOINTER_TO_SIZE(data);
            GtkWindow* window = OVDocumentWindow(inserted);
            if (!window)
                return;
            const std::vector<uint64_t> tabs = OVDocumentsIn(window);
            if (!OVTabMenu::ArrangesInserted(tabs.size()))
                return;
            OVOrderTabsOf(window, OVTabMenu::SortedTabsOf(EntriesOf(tabs), OVTabMenu::Sort(), OVTabMenu::Descending(),
                                                          inserted));
        },
        GSIZE_TO_POINTER(id));
}

std::vector<uint64_t> OVWindowsByActivation()
{
    std::vector<uint64_t> shown;
    for (uint64_t id : OVDocumentsByActivation()) {
        GtkWindow* window = OVDocumentWindow(id);
        if (!window || !gtk_widget_get_visible(GTK_WIDGET(window)))
            continue;
        GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
        if (surface && GDK_IS_TOPLEVEL(surface) &&
            (gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & GDK_TOPLEVEL_STATE_MINIMIZED))
            continue;
        shown.push_back(id);
    }
    return shown;
}

void OVSeparateAllWindows()
{
    for (GtkWindow* window : OVDocumentWindows()) {
        const std::vector<uint64_t> ids = OVDocumentsIn(window);
        for (size_t i = 1; i < ids.size(); ++i)
            OVMoveDocumentToWindow(ids[i], nullptr);
    }
}

bool OVOrderTabsOf(GtkWindow* window, const std::vector<uint64_t>& order)
{
    if (!window || order == OVDocumentsIn(window))
        return false;
    OVOrderDocumentsIn(window, order);
    OVFireTabMovedEvent(window);
    return true;
}

bool OVRunCommandOnTab(std::string_view command, uint64_t id)
{
    if (!g_app || command.empty() || !OVSelectDocument(id))
        return false;
    // The command acts on this tab's window, not on whichever window is active yet.
    const COVCommandTarget target(id);
    OVUpdateCommandStates();  // the commands' states follow the tab just selected
    return OVRunCommand(g_app, command);
}

void OVShowTabMenu(GtkWidget* widget, uint64_t id, double x, double y)
{
    std::optional<COVMenu> menu = OVEditorMenu("IDR_TAB_MENU");
    if (!menu)
        return;
    // The menu's commands act on the tab it was opened on for as long as the menu lives (its
    // item is activated after the menu closes, before the menu goes).
    g_menuTarget.reset();
    g_menuTarget = std::make_unique<COVCommandTarget>(id);
    OVUpdateCommandStates();
    // One action serves both sides of a family (close to the left and to the right, move left
    // and right): an item whose own side cannot act on this tab is greyed by itself.
    std::function<void(COVMenu&)> prepare = [&](COVMenu& m) {
        for (COVMenuItem& item : m.items) {
            if (item.action == "openTerminalHere:")
                item.title = OVLocalized("Open Terminal");
            if ((item.action == "closeTabsToSide:" || item.action == "moveTab:") &&
                !OVCommandEnabled(g_app, item.identifier))
                item.enabled = false;
            if (item.submenu)
                prepare(*item.submenu);
        }
    };
    prepare(*menu);
    GtkPopover* popover = OVPopUpCommandMenu(widget, *menu, x, y);
    if (!popover) {
        g_menuTarget.reset();
        return;
    }
    g_signal_connect(popover, "closed", G_CALLBACK(+[](GtkPopover*, gpointer target) {
        g_idle_add_once([](gpointer closed) {
            if (g_menuTarget.get() == closed)
                g_menuTarget.reset();
        }, target);
    }), g_menuTarget.get());
}

void OVInstallTabCommands(GtkApplication* app)
{
    PointWeakly(g_app, app);
    struct CRow {
        const char* id;
        const char* action;
        int64_t tag;
    } const rows[] = {
        {"ID_CLOSE_TAB", "performClose:", 0},
        {"ID_GROUP_CLOSE_OTHERS", "closeOtherTabs:", 0},
        {"ID_GROUP_CLOSE_ALL", "closeGroup:", 0},
        {"ID_WINDOW_MOVE_NEXT", "moveTab:", 1},
        {"ID_WINDOW_MOVE_PREV", "moveTab:", -1},
        {"ID_GROUP_CLOSE_LEFT", "closeTabsToSide:", -1},
        {"ID_GROUP_CLOSE_RIGHT", "closeTabsToSide:", 1},
        {"ID_LIST_OPEN_FOLDER", "openFromThisFolder:", 0},
        {"ID_LIST_EXPLORER", "showInFinder:", 0},
        {"ID_LIST_CMD", "openTerminalHere:", 0},
        {"ID_LIST_COPY", "copyFilePath:", 0},
        {"ID_SORT_FILE_NAME", "arrangeTabs:", 0},
        {"ID_SORT_TYPE", "arrangeTabs:", 1},
        {"ID_SORT_MODIFIED", "arrangeTabs:", 2},
        {"ID_SORT_ACCESSED", "arrangeTabs:", 3},
        {"ID_SORT_ASCENDING", "arrangeTabsOrder:", 0},
        {"ID_SORT_DESCENDING", "arrangeTabsOrder:", 1},
        {"ID_AUTO_SORT", "toggleAutoArrangeTabs:", 0},
    };
    CCommandRegistry& registry = CCommandRegistry::Shared();
    for (const CRow& row : rows)
        registry.SetCommandAction(row.id, row.action, row.tag);
    // The tab options page of the Customize dialog is not there yet: its item stays disabled.
    registry.SetCommandActionObject("ID_CUSTOMIZE_TAB", "customizePage:", 0, COVCommandObject{std::string("IDD_CUSTOMIZE_TAB")});

    // The arrangement's items check by their tags; the sides' action is enabled while one
    // of its sides can act.
    OVSetCommandTags("arrangeTabs:", {0, 1, 2, 3});
    OVSetCommandTags("arrangeTabsOrder:", {0, 1});
    OVSetCommandTags("closeTabsToSide:", {-1, 1});
    OVSetCommandTags("moveTab:", {-1, 1});
    Perform("closeOtherTabs:", [](int64_t) {
        const CTabTarget t = Target();
        std::vector<uint64_t> others;
        for (uint64_t id : t.tabs)
            if (id != t.current)
                others.push_back(id);
        CloseThenKeep(others, t.current);
    });
    Perform("closeGroup:", [](int64_t) { CloseThenKeep(Target().tabs, 0); });
    Perform("closeTabsToSide:", [](int64_t tag) {
        const CTabTarget t = Target();
        CloseThenKeep(OVTabMenu::TabsToSide(t.tabs, t.current, tag), t.current);
    });
    Perform("moveTab:", [](int64_t tag) {
        const CTabTarget t = Target();
        if (const auto order = OVTabMenu::MovedOrder(t.tabs, t.current, tag))
            OVOrderTabsOf(t.window, *order);
    });
    Perform("copyFilePath:", [](int64_t) {
        if (const CTabTarget t = Target(); !t.path.empty())
            if (GdkContentProvider* content = OVPathClipboardContent(t.path)) {
                gdk_clipboard_set_content(gtk_widget_get_clipboard(GTK_WIDGET(t.window)), content);
                g_object_unref(content);
            }
    });
    Perform("openFromThisFolder:", [app](int64_t) {
        const CTabTarget t = Target();
        if (!t.path.empty())
            OVShowOpenPanel(app, t.window, FolderOf(t.path));
    });
    Perform("showInFinder:", [](int64_t) {
        if (const CTabTarget t = Target(); !t.path.empty())
            ShowInFileManager(t.path);
    });
    Perform("openTerminalHere:", [](int64_t) {
        if (const CTabTarget t = Target(); !t.path.empty())
            OpenTerminal(t.path);
    });
    Perform("arrangeTabs:", [](int64_t tag) {
        OVTabMenu::SetSort(tag);
        OVArrangeTabsOf(Target().window);
    }, true);
    Perform("arrangeTabsOrder:", [](int64_t tag) {
        OVTabMenu::SetDescending(tag != 0);
        if (OVTabMenu::AutoArrange())
            OVArrangeTabsOf(Target().window);
    }, true);
    Perform("toggleAutoArrangeTabs:", [](int64_t) {
        OVTabMenu::SetAutoArrange(!OVTabMenu::AutoArrange());
        if (OVTabMenu::AutoArrange())
            OVArrangeTabsOf(Target().window);
    }, true);
}

}  // namespace ov::gtk
