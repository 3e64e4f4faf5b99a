// The registry's commands as GTK actions (see command_actions.h).

#include "app/commands/gtk/command_actions.h"
#include "app/dialogs/gtk/modal.h"
#include "app/documents/main_queue.h"

#include "app/commands/base_menu.h"
#include "app/commands/command_table.h"
#include "app/commands/feedback.h"
#include "app/commands/last_command.h"
#include "app/commands/menu/menu_lists.h"
#include "app/commands/gtk/keyboard_service.h"
#include "app/commands/window_groups.h"
#include "app/commands/window_layout.h"
#include "app/commands/gtk/main_menu.h"
#include "app/commands/gtk/tab_commands.h"
#include "app/documents/document_list.h"
#include "app/documents/gtk/document_window.h"
#include "app/documents/pending/stand_ins.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/pane/gtk/pane_commands.h"
#include "app/csv/gtk/csv_commands.h"
#include "app/find/gtk/document_filter.h"
#include "app/find/gtk/document_find.h"
#include "app/find/gtk/find_panel.h"
#include "app/find/gtk/grep_panel.h"
#include "app/find/gtk/find_commands.h"
#include "app/pane/pane_keys.h"
#include "app/settings/app_settings.h"
#include "app/shell/app_info.h"
#include "app/shell/command_hook.h"
#include "app/shell/gtk/about_window.h"
#include "app/shell/gtk/desktop_open.h"
#include "app/shell/gtk/error_bell.h"
#include "app/shell/gtk/install_instructions.h"
#include "app/shell/crash/crash_reporter.h"
#include "app/shell/gtk/ov_application.h"
#include "app/shell/gtk/window_frame.h"
#include "app/shell/help/help_pages.h"
#include "app/shell/options.h"
#include "app/shell/pending/stand_ins.h"
#include "app/shell/strings.h"
#include "core/view/basic_view.h"
#include "core/runtime/host/host_settings.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <map>
#include <set>
#include <utility>

namespace ov::gtk {

namespace {

struct CActions {
    GtkApplication* app = nullptr;
    std::map<std::string, COVCommandPerformer, std::less<>> performers;
    std::set<std::string, std::less<>> names;  // action names with an action in app
    std::map<std::string, std::set<int64_t>, std::less<>> tags;  // the tags items and rows give each action
    std::map<std::string, std::set<int64_t>, std::less<>> perTag;  // actions whose tags check independently
    guint idle = 0;
    bool remote = false;  // an activation from another process over D-Bus is being emitted
    // Whether the running command acts on its tab group: a menu activation's answer is the
    // keyboard's Shift, asked when the command first wants it (a question to the display
    // server that a command asking after handing its work over does not wait for first).
    enum class EGroup : uint8_t { No, Yes, AskShift };
    EGroup forGroup = EGroup::No;
    std::vector<std::pair<uint64_t, std::function<void()>>> listeners;  // told after each recomputation
    uint64_t nextListener = 0;
};

CActions& Actions()
{
    static CActions actions;
    return actions;
}

// Whether a modal window is on screen: then no command runs.
bool ModalWindowShown()
{
    if (ov::gtk::OVModalDialogShown())
        return true;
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

bool HasCheckMark(std::string_view action)
{
    auto it = Actions().performers.find(action);
    return OVCommandHasCheckMark(action) || (it != Actions().performers.end() && it->second.checkable);
}

COVCommandState StateOf(std::string_view action, int64_t tag, const COVValidationFacts& facts)
{
    auto it = Actions().performers.find(action);
    if (it == Actions().performers.end() || !it->second.perform)
        return {false, HasCheckMark(action) ? std::optional<bool>(false) : std::nullopt};
    if (!it->second.validate)
        return OVValidateCommand(action, tag, facts);
    COVCommandState state = it->second.validate(tag);
    if (facts.modalWindow)
        state.enabled = false;
    return state;
}

GSimpleAction* ActionOf(std::string_view name)
{
    if (!Actions().app)
        return nullptr;
    GAction* action = g_action_map_lookup_action(G_ACTION_MAP(Actions().app), OVActionNameOf(name).c_str());
    return action && G_IS_SIMPLE_ACTION(action) ? G_SIMPLE_ACTION(action) : nullptr;
}

const COVMenuItem* OVFindItemOfAction(const COVMenu& menu, std::string_view action, int64_t tag);

/// The keyboard's Shift is down now. The modifiers are the display's, known from its key
/// events: any seat's keyboard tells them. The seat comes from the display's own list (on X11
/// asking for the default seat is a request to the server that waits for its answer, at every
/// command).
bool ShiftHeld()
{
    GdkDisplay* display = gdk_display_get_default();
    GList* seats = display ? gdk_display_list_seats(display) : nullptr;
    GdkSeat* seat = seats ? GDK_SEAT(seats->data) : nullptr;
    g_list_free(seats);
    GdkDevice* keyboard = seat ? gdk_seat_get_keyboard(seat) : nullptr;
    return keyboard && (gdk_device_get_modifier_state(keyboard) & GDK_SHIFT_MASK) != 0;
}

// Runs the action name with tag as its menu item or key would (gaction: the GTK action activated).
void Activate(GAction* gaction, const std::string& name, int64_t tag)
{
    auto it = Actions().performers.find(name);
    if (it == Actions().performers.end() || !StateOf(name, tag, OVCurrentValidationFacts()).enabled)
        return;
    // A menu's activation sends the item; one from another process (D-Bus) has no item.
    COVMenuItem sender;
    if (!Actions().remote) {
        // An item of a menu list (a recent file) as the list made it last, which is what the
        // menu showed: its title and object (the path) go with it, so that repeating it acts
        // on the same file when the list has changed. The service's copy of the menu may hold
        // an older list's items.
        if (const COVMenuItem* item = OVFindItemOfAction(OVKeyboardService().Menu(), name, tag))
            sender = *item;
        if (const std::optional<COVMenuItem> listed = OVMenuListItemOfAction(name, tag)) {
            sender.title = listed->title;
            sender.object = listed->object;
        }
        sender.action = name;
        sender.tag = tag;
    }
    const COVCommandObject object = sender.object;
    OVRunCommandAction(std::string("app.") + g_action_get_name(gaction), sender.identifier,
                       Actions().remote ? "GDBusActionGroup" : "COVMenuItem", long(tag),
                       [&] {
                           // A menu item chosen with Shift held acts on the whole tab group.
                           const CActions::EGroup outer = Actions().forGroup;
                           Actions().forGroup = Actions().remote ? CActions::EGroup::No : CActions::EGroup::AskShift;
                           it->second.perform(tag, object);
                           Actions().forGroup = outer;
                           return true;
                       },
                       Actions().remote ? nullptr : &sender);
    if (!Actions().remote && Actions().app)
        OVReturnFocusFromMenuBar(gtk_application_get_active_window(Actions().app));
    OVInvalidateCommandStates();
}

void OnActivate(GSimpleAction* action, GVariant* parameter, gpointer data)
{
    Activate(G_ACTION(action), *static_cast<std::string*>(data), parameter ? g_variant_get_int64(parameter) : 0);
}

// An action of one tag of an action whose tags check independently.
struct CPerTag {
    std::string name;
    int64_t tag;
};

void OnActivatePerTag(GSimpleAction* action, GVariant*, gpointer data)
{
    const CPerTag& perTag = *static_cast<CPerTag*>(data);
    Activate(G_ACTION(action), perTag.name, perTag.tag);
}

void AddPerTagAction(GtkApplication* app, const std::string& name, int64_t tag)
{
    const std::string actionName = ov::gtk::OVPerTagActionName(name, tag);
    if (g_action_map_lookup_action(G_ACTION_MAP(app), actionName.c_str()))
        return;
    GSimpleAction* action = g_simple_action_new_stateful(actionName.c_str(), nullptr, g_variant_new_boolean(FALSE));
    g_simple_action_set_enabled(action, FALSE);
    g_signal_connect_data(action, "activate", G_CALLBACK(OnActivatePerTag), new CPerTag{name, tag},
                          [](gpointer data, GClosure*) { delete static_cast<CPerTag*>(data); }, GConnectFlags(0));
    g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(action));
    g_object_unref(action);
}

// The first item of menu (depth first) with the action and the tag.
const COVMenuItem* OVFindItemOfAction(const COVMenu& menu, std::string_view action, int64_t tag)
{
    for (const COVMenuItem& item : menu.items) {
        if (item.submenu) {
            if (const COVMenuItem* found = OVFindItemOfAction(*item.submenu, action, tag))
                return found;
        } else if (item.action == action && item.tag == tag) {
            return &item;
        }
    }
    return nullptr;
}

// Whether every item and row of the action has tag 0.
bool OnlyTagZero(std::string_view name)
{
    auto it = Actions().tags.find(name);
    return it == Actions().tags.end() || (it->second.size() == 1 && *it->second.begin() == 0);
}

void AddAction(GtkApplication* app, const std::string& name)
{
    if (!Actions().names.insert(name).second)
        return;
    // A check mark of one item is a boolean state without a parameter, which menus show as
    // a check mark; a family keeps the tag and its state is the tag of the checked item.
    const bool check = HasCheckMark(name);
    const bool toggle = check && OnlyTagZero(name);
    GSimpleAction* action =
        toggle  ? g_simple_action_new_stateful(OVActionNameOf(name).c_str(), nullptr, g_variant_new_boolean(FALSE))
        : check ? g_simple_action_new_stateful(OVActionNameOf(name).c_str(), G_VARIANT_TYPE_INT64,
                                               g_variant_new_int64(OVNoCheckedTag))
                : g_simple_action_new(OVActionNameOf(name).c_str(), G_VARIANT_TYPE_INT64);
    g_simple_action_set_enabled(action, FALSE);
    g_signal_connect_data(action, "activate", G_CALLBACK(OnActivate), new std::string(name),
                          [](gpointer data, GClosure*) { delete static_cast<std::string*>(data); }, GConnectFlags(0));
    g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(action));
    g_object_unref(action);
}

std::shared_ptr<COVDocument> CurrentDocument()
{
    return CDocumentList::Shared().Find(OVCurrentDocumentId());
}

// Shown and not minimized (a minimized window counts as not visible).
bool OnScreen(GtkWindow* window)
{
    if (!gtk_widget_get_visible(GTK_WIDGET(window)))
        return false;
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    return !surface || !GDK_IS_TOPLEVEL(surface) ||
           !(gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & GDK_TOPLEVEL_STATE_MINIMIZED);
}

// The visible document windows in the order they were made: one per group.
std::vector<GtkWindow*> Groups()
{
    std::vector<GtkWindow*> groups;
    for (GtkWindow* window : OVDocumentWindows())
        if (OnScreen(window))
            groups.push_back(window);
    return groups;
}

// The window of the tab a command runs on; null for none.
GtkWindow* TargetWindow()
{
    const uint64_t target = COVCommandTarget::Document();
    return target ? OVDocumentWindow(target) : nullptr;
}

// The window a command acts on: the window of the tab a command runs on (whichever window is
// active yet: a window manager may activate the tab's window later), else the active window.
GtkWindow* CommandWindow()
{
    if (GtkWindow* own = TargetWindow())
        return own;
    return Actions().app ? gtk_application_get_active_window(Actions().app) : nullptr;
}

// The visible frame of the monitor of the window a command acts on (else the first monitor's),
// in the window system's form (origin at the top left).
COVFrame VisibleFrame()
{
    const COVRect area = OVVisibleFrameOf(CommandWindow());
    return {area.x, area.y, area.width, area.height};
}

// Gives window frame (the window system's form) in whole pixels: its size everywhere, its
// position where the window system lets applications place windows (X11).
void Place(GtkWindow* window, const COVFrame& frame)
{
    const COVFrame pixels = OVPixelFrame(frame);
    OVPlaceWindow(window, {pixels.x, pixels.y, pixels.width, pixels.height});
}

void Beep()
{
    OVErrorBell(GTK_WIDGET(OVFrontDocumentWindow()));
}

// Tabs on: every document goes to the front document window; off: every tab gets a window.
void EnableTabs(int64_t tag)
{
    const bool on = OVOpenIn() != 0;
    const bool wanted = OVTabsWanted(OVOpenIn(), tag);
    if (wanted != on)
        OVSetOpenIn(wanted ? 1 : 0);
    // The current document stays the current one, in front.
    const uint64_t current = OVCurrentDocumentId();
    if (wanted) {
        if (GtkWindow* front = OVFrontDocumentWindow())
            for (GtkWindow* window : OVDocumentWindows())
                if (window != front)
                    for (uint64_t id : OVDocumentsIn(window))
                        OVMoveDocumentToWindow(id, front);
    } else {
        OVSeparateAllWindows();
    }
    if (current)
        OVSelectDocument(current);
    g_signal_emit_by_name(OVViewSettingsNotifier(), "OVViewSettingsChangedNotification");
}

// Switching by activation order: the most recently activated document other than the
// current one (a negative tag: the least recently activated).
void SelectAccessedDocument(int64_t tag)
{
    const std::optional<uint64_t> chosen = OVAccessedDocument(OVWindowsByActivation(), OVCurrentDocumentId(), tag);
    if (!chosen) {
        Beep();
        return;
    }
    OVSelectDocument(*chosen);
}

// The crash test the user default "CrashTest" asks of the home page command: 1 to 4, else 0.
int CrashTestKind()
{
    const std::optional<std::string> given = OVArgumentValue("CrashTest");
    const int64_t kind = given ? std::strtoll(given->c_str(), nullptr, 10) : OVOptionInt("CrashTest");
    return kind >= 1 && kind <= 4 ? int(kind) : 0;
}

// The desktop opens a page of the editor's own from the front document window; a failure is
// told in its status bar (failed: the words, "%s" the desktop's reason), else in a message.
void OpenPageOnDesktop(const std::string& address, const char* failed)
{
    GtkWindow* front = OVFrontDocumentWindow();
    const uint64_t document = front ? OVCurrentDocumentIn(front) : 0;
    OVOpenOnDesktop(front ? GTK_WIDGET(front) : nullptr, address, [document, failed](const std::string& reason) {
        OVTellInStatusOrMessage(document, OVLocalizedWith(failed, reason));
    });
}

// The home page, or with the user default "CrashTest" 1 to 4 the crash test of that kind.
void ShowHomePage()
{
    if (const int kind = CrashTestKind()) {
        OVCrashForTest(kind);
        return;
    }
    const std::string address = OVAboutWindowController::HomeURL();
    if (address.empty()) {
        Beep();
        return;
    }
    OpenPageOnDesktop(address, "The home page could not be opened: %s");
}

// The first responder of the edit commands in the active window: the pane holding the focus,
// else the focused widget, else (nothing focused) the current document's pane.
struct CResponder {
    OvEditorView* pane = nullptr;
    GtkWidget* widget = nullptr;
};

CResponder Responder()
{
    GtkWindow* window = CommandWindow();
    if (!window)
        return {};
    GtkWidget* focus = OVFocusOutsideMenus(window);
    for (GtkWidget* w = focus; w; w = gtk_widget_get_parent(w))
        if (OV_IS_TEXT_VIEW(w)) {
            // A frozen pane's document is being changed by work on another thread: the keys'
            // pane answers no command (no state and no performer reads that document) until
            // it thaws.
            OvEditorView* pane = OVEditorViewOf(OV_TEXT_VIEW(w));
            if (pane && OVPaneFrozen(pane))
                return {};
            return {pane, nullptr};
        }
    if (focus)
        return {nullptr, focus};
    const std::vector<OvEditorView*> panes = OVDocumentPanes(OVCurrentDocumentIn(window));
    return {panes.empty() ? nullptr : panes.front(), nullptr};
}

}  // namespace

OvEditorView* OVResponderPane()
{
    return Responder().pane;
}

GtkWidget* OVResponderWidget()
{
    return Responder().widget;
}

namespace {

// An edit command: the pane's command of that name, or the focused widget's own action.
void PerformEdit(std::string_view action, const char* paneCommand, const char* widgetAction)
{
    OVSetCommandPerformer(action, {[paneCommand, widgetAction](int64_t, const COVCommandObject&) {
                                       const CResponder responder = Responder();
                                       if (responder.pane)
                                           OVRunPaneCommand(responder.pane, paneCommand);
                                       else if (responder.widget)
                                           gtk_widget_activate_action(responder.widget, widgetAction, nullptr);
                                   },
                                   {}});
}

void Perform(std::string_view action, std::function<void(int64_t tag)> perform)
{
    OVSetCommandPerformer(action, {[perform = std::move(perform)](int64_t tag, const COVCommandObject&) { perform(tag); },
                                   {}});
}

// The application-wide commands that work now. Their enabled and check states are the
// validation rules'.
void InstallOwnPerformers(GtkApplication* app)
{
    auto withCurrent = [](void (*run)(uint64_t id)) {
        return [run](int64_t) {
            if (const uint64_t id = OVCurrentDocumentId())
                run(id);
        };
    };
    Perform("saveDocument:", withCurrent([](uint64_t id) { OVSaveStayingOpen(id, [](bool) {}); }));
    Perform("saveDocumentAs:", withCurrent([](uint64_t id) { OVShowSaveAsPanel(id); }));
    Perform("performClose:", withCurrent([](uint64_t id) { OVCloseDocuments({id}, [](bool) {}); }));
    Perform("toggleSplit:", withCurrent([](uint64_t id) { OVToggleSplit(id); }));
    Perform("newDocument:", [app](int64_t) { OVOpenUntitledDocument(app); });
    Perform("newWindowForTab:", [app](int64_t) { OVOpenUntitledDocument(app); });
    Perform("openDocument:", [app](int64_t) { OVShowOpenPanel(app, OVFrontDocumentWindow()); });
    Perform("closeAllOthers:", [](int64_t) { OVCloseAllOthers([](bool) {}); });
    // Closing every document, asking about edited ones (the URL channel's close-all without saving).
    Perform("closeAllDocuments:", [](int64_t) { OVCloseAllDocuments([](bool) {}); });
    Perform("openMostRecentlyClosed:", [app](int64_t) { OVReopenClosedDocument(app); });
    Perform("selectSideDocument:", [](int64_t tag) { OVSelectSideDocument(OVFrontDocumentWindow(), int(tag)); });
    Perform("selectAccessedDocument:", SelectAccessedDocument);
    Perform("newGroup:", [](int64_t tag) { OVNewGroup(tag); });
    Perform("moveToGroup:", [](int64_t tag) { OVMoveToGroup(tag); });
    // Tags 1 and 2 paste in quotes, which comes with the pane's quote paste.
    Perform("newAndPaste:", [app](int64_t tag) {
        if (tag == 0)
            OVNewAndPaste(app);
    });
    Perform("toggleOverwrite:", [](int64_t) { OVToggleOverwrite(); });
    Perform("toggleStatusBar:", [](int64_t) { OVSetStatusBarShown(!OVStatusBarShown()); });
    Perform("toggleColumnHeader:", [](int64_t) {
        g_HostSettings.m_bShowHeader = !g_HostSettings.m_bShowHeader;
        OVHostViewSettingsChanged();
    });
    Perform("setColumnHeaderType:", [](int64_t tag) {
        if (tag < 0 || tag > 2)
            return;
        g_HostSettings.m_byteHeaderType = uint8_t(tag);
        OVHostViewSettingsChanged();
    });
    Perform("toggleReadOnlyHeadings:", [](int64_t) {
        g_HostSettings.m_bNoEditHeadings = !g_HostSettings.m_bNoEditHeadings;
        OVHostViewSettingsChanged();
    });
    OVSetCommandPerformer("reopenWithEncoding:", {[](int64_t tag, const COVCommandObject&) {
                                                      const uint64_t id = OVCurrentDocumentId();
                                                      if (!id)
                                                          return;
                                                      OVReloadDocument(id, uint32_t(tag),
                                                                       [id](bool ok, const std::string& error) {
                                                                           if (!ok && !error.empty())
                                                                               OVShowStatusMessage(id, error, 3);
                                                                       });
                                                  },
                                                  {}});
    Perform("enableTabs:", EnableTabs);
    // Arranging the document windows: GTK 4 sets sizes; positions are the window system's.
    Perform("arrangeDocumentWindows:", [app](int64_t tag) { OVArrangeDocumentWindows(app, tag); });
    Perform("installCommandLineTool:", [](int64_t) { OVShowInstallInstructions(OVFrontDocumentWindow()); });
    Perform("showHomePage:", [](int64_t) { ShowHomePage(); });
    Perform("showAbout:", [](int64_t) { OVAboutWindowController::Shared().ShowAbout(); });
    // The help site's start page in the user's language (off while no site is set).
    Perform("showHelpTopics:", [](int64_t) { OVHelpOpenPage("index.html"); });
    // The feedback form of the interface language with the version filled in; nothing while
    // no form address is chosen.
    Perform("sendFeedback:", [](int64_t) {
        const std::string url = OVFeedbackURL(OVFeedbackFormAddress(OVFeedbackFormFor(OVStringLanguage())),
                                              OVAppVersion());
        if (!url.empty())
            OpenPageOnDesktop(url, "The feedback form could not be opened: %s");
    });
    // The Edit menu goes to the first responder.
    PerformEdit("undo:", "ID_EDIT_UNDO", "text.undo");
    PerformEdit("redo:", "ID_EDIT_REDO", "text.redo");
    PerformEdit("cut:", "ID_EDIT_CUT", "clipboard.cut");
    PerformEdit("copy:", "ID_EDIT_COPY", "clipboard.copy");
    PerformEdit("paste:", "ID_EDIT_PASTE", "clipboard.paste");
    PerformEdit("selectAll:", "ID_EDIT_SELECT_ALL", "selection.select-all");
    // Join Lines (tag 1) and Delete Wrap Line Breaks (tag 0): the responder pane's commands,
    // enabled while that pane can join lines. Another tag names no command: it does nothing
    // and is disabled.
    OVSetCommandPerformer("joinLines:",
                          {[](int64_t tag, const COVCommandObject&) {
                               OvEditorView* pane = Responder().pane;
                               if (pane && (tag == 0 || tag == 1))
                                   OVRunPaneCommand(pane, tag == 1 ? "ID_JOIN_LINES" : "ID_DELETE_CR_WRAP");
                               else
                                   Beep();
                           },
                           [](int64_t tag) {
                               OvEditorView* pane = Responder().pane;
                               return COVCommandState{(tag == 0 || tag == 1) && pane && OVPaneCanJoinLines(pane),
                                                      std::nullopt};
                           }});
    // The pane's own commands by number (keys and later command sources run them by ID).
    Perform("paneCommand:", [](int64_t tag) {
        const CResponder responder = Responder();
        if (!responder.pane)
            return;
        for (const CPaneCommand& command : OVPaneKeyCommands())
            if (command.id == uint64_t(tag)) {
                OVRunPaneCommand(responder.pane, command.name);
                return;
            }
    });
    // The window system's commands of the Window menu.
    Perform("performMiniaturize:", [](int64_t) {
        if (GtkWindow* window = CommandWindow())
            gtk_window_minimize(window);
    });
    Perform("performZoom:", [](int64_t) {
        if (GtkWindow* window = CommandWindow()) {
            if (gtk_window_is_maximized(window))
                gtk_window_unmaximize(window);
            else
                gtk_window_maximize(window);
        }
    });
    // Every document window to the front, the front one last so that it stays in front.
    Perform("arrangeInFront:", [](int64_t) {
        GtkWindow* front = OVFrontDocumentWindow();
        for (GtkWindow* window : Groups())
            if (window != front)
                gtk_window_present(window);
        if (front)
            gtk_window_present(front);
    });
    // Repeat Last Command sends the recorded item again (a beep when nothing is sent).
    Perform("repeatLastCommand:", [](int64_t) {
        if (!OVRepeatLastCommand([](const COVMenuItem& item) { return OVRunMenuItem(item, item.identifier); }))
            Beep();
    });
    // The status bars follow the bar setting, now and whenever it changes.
    OVSetStatusBarsShown(OVStatusBarShown());
    OVSetBarsChangedListener([] {
        OVSetStatusBarsShown(OVStatusBarShown());
        OVInvalidateCommandStates();
    });
}

void NoteTag(std::string_view action, int64_t tag)
{
    auto it = Actions().tags.find(action);
    if (it == Actions().tags.end())
        it = Actions().tags.emplace(std::string(action), std::set<int64_t>()).first;
    it->second.insert(tag);
}

}  // namespace

std::string OVActionNameOf(std::string_view action)
{
    std::string name(action);
    while (!name.empty() && name.back() == ':')
        name.pop_back();
    return name;
}

namespace {
// The living targets, the one made last at the back. They need not end in the order they began
// (the tab menu's ends in an idle after its menu closed, while a command run on a tab may wait in
// a nested loop), so each takes out its own entry: none outlives its target.
std::vector<const COVCommandTarget*>& LivingTargets()
{
    static std::vector<const COVCommandTarget*>& targets = *new std::vector<const COVCommandTarget*>;
    return targets;
}
}  // namespace

COVCommandTarget::COVCommandTarget(uint64_t id) : m_nId(id)
{
    LivingTargets().push_back(this);
    OVInvalidateCommandStates();
}

COVCommandTarget::~COVCommandTarget()
{
    std::vector<const COVCommandTarget*>& targets = LivingTargets();
    if (const auto at = std::find(targets.rbegin(), targets.rend(), this); at != targets.rend())
        targets.erase(std::next(at).base());
    OVInvalidateCommandStates();
}

uint64_t COVCommandTarget::Document()
{
    const std::vector<const COVCommandTarget*>& targets = LivingTargets();
    const uint64_t id = targets.empty() ? 0 : targets.back()->m_nId;
    return id && OVDocumentWindow(id) ? id : 0;
}

GtkWindow* OVFrontDocumentWindow()
{
    CActions& actions = Actions();
    if (!actions.app)
        return nullptr;
    if (GtkWindow* own = TargetWindow())
        return own;
    GtkWindow* active = gtk_application_get_active_window(actions.app);
    if (active && OVCurrentDocumentIn(active))
        return active;
    for (GList* item = gtk_application_get_windows(actions.app); item; item = item->next)
        if (gtk_widget_get_visible(GTK_WIDGET(item->data)) && OVCurrentDocumentIn(GTK_WINDOW(item->data)))
            return GTK_WINDOW(item->data);
    return nullptr;
}

uint64_t OVCurrentDocumentId()
{
    if (const uint64_t target = COVCommandTarget::Document())
        return target;
    if (GtkWindow* front = OVFrontDocumentWindow())
        if (const uint64_t id = OVCurrentDocumentIn(front))
            return id;
    auto current = CDocumentList::Shared().Current();
    return current ? current->Id() : 0;
}

COVValidationFacts OVCurrentValidationFacts()
{
    COVValidationFacts facts;
    facts.modalWindow = ModalWindowShown();
    if (auto current = CurrentDocument()) {
        facts.currentDocument = true;
        facts.currentEdited = current->IsEdited();
        facts.currentReading = current->Reading();
        facts.currentHasFile = !current->Path().empty();
        // The reader owns the core's fields until it ends.
        facts.currentCsvMode = current->Reading() ? 0 : current->CoreDocument()->m_nCsvMode;
    }
    facts.openDocuments = CDocumentList::Shared().Documents().size();
    // The window a command acts on (a tab's for a command run on a tab) enables its commands.
    GtkWindow* main = CommandWindow();
    facts.activeWindow = main != nullptr;
    facts.documentWindows = Groups().size();
    GtkWindow* front = OVFrontDocumentWindow();
    facts.frontWindowTabs = front ? OVDocumentsIn(front).size() : 0;
    facts.mainWindowHasDocument = main && OVCurrentDocumentIn(main) != 0;
    facts.mainWindowTabs = facts.mainWindowHasDocument ? OVDocumentsIn(main).size() : 0;
    const CResponder responder = Responder();
    facts.responderWidget = responder.widget != nullptr;
    // A frozen pane is no responder (Responder): nothing of the document its work changes
    // is read.
    if (responder.pane) {
        facts.responderPane = true;
        facts.paneSelection = OVHasSelection(responder.pane);
        facts.paneEditable = OVCanEdit(responder.pane);
        // Undo and Redo run on the responder pane, so its own document's history decides (the
        // current document may be another window's). Panes exist only while their document is
        // not reading, and are frozen while work changes it, so that history is the main
        // thread's. Typing not yet recorded counts as
        // a step to undo and leaves nothing to redo: recording it clears the redo list.
        if (const auto* doc = OVCoreViewOf(responder.pane)->m_pDoc) {
            facts.paneCanUndo = !doc->IsUndoEmpty();
            facts.paneCanRedo = !doc->IsRedoEmpty();
        }
    }
    facts.openIn = OVOpenIn();
    facts.overwrite = g_HostSettings.m_bOverwrite;
    facts.autoCopy = OVOptionBool("AutoCopy");
    facts.showHeader = g_HostSettings.m_bShowHeader;
    facts.headerType = g_HostSettings.m_byteHeaderType;
    facts.noEditHeadings = g_HostSettings.m_bNoEditHeadings;
    facts.statusBarShown = OVStatusBarShown();
    facts.hasLastCommand = OVHasLastCommand();
    facts.homePage = !OVAboutWindowController::HomeURL().empty() || CrashTestKind() != 0;
    facts.helpSite = OVHelpAvailable();
    return facts;
}

void OVHostViewSettingsChanged()
{
    OVSaveHostSettings();
    g_signal_emit_by_name(OVViewSettingsNotifier(), "OVViewSettingsChangedNotification");
}

std::vector<COVFrame> OVNewGroup(int64_t tag)
{
    GtkWindow* window = CommandWindow();
    const uint64_t id = window ? OVCurrentDocumentIn(window) : 0;
    if (!id) {
        Beep();
        return {};
    }
    if (OVDocumentsIn(window).size() > 1)
        window = OVMoveDocumentToWindow(id, nullptr);
    if (tag == 4) {
        gtk_window_minimize(window);
        return {};
    }
    gtk_window_present(window);
    const std::vector<GtkWindow*> groups = Groups();
    // The groups' own sizes (the cascade keeps them); their positions are not read, since
    // tag 0 leaves every frame as it is.
    std::vector<COVFrame> frames;
    for (GtkWindow* group : groups) {
        int width = 0, height = 0;
        gtk_window_get_default_size(group, &width, &height);
        frames.push_back({0, 0, double(width), double(height)});
    }
    frames = OVGroupFramesOnScreen(frames, VisibleFrame(), tag);
    if (tag >= 1 && tag <= 3)
        for (size_t i = 0; i < groups.size(); ++i)
            Place(groups[i], frames[i]);
    return frames;
}

bool OVMoveToGroup(int64_t tag)
{
    GtkWindow* window = CommandWindow();
    const std::vector<GtkWindow*> groups = Groups();
    const size_t index = size_t(std::find(groups.begin(), groups.end(), window) - groups.begin());
    const std::optional<size_t> target = OVGroupAfter(index, groups.size(), tag);
    const uint64_t id = window ? OVCurrentDocumentIn(window) : 0;
    if (!target || !id) {
        Beep();
        return false;
    }
    return OVMoveDocumentToWindow(id, groups[*target]) == groups[*target];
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

std::string OVPerTagActionName(std::string_view action, int64_t tag)
{
    std::string name = OVActionNameOf(action) + "-";
    if (tag < 0)
        name += "m" + std::to_string(uint64_t(-(tag + 1)) + 1);  // |tag| without overflow
    else
        name += std::to_string(tag);
    return name;
}

void OVSetCommandChecksPerTag(std::string_view action, const std::vector<int64_t>& tags)
{
    OVSetCommandTags(action, tags);
    Actions().perTag.insert_or_assign(std::string(action), std::set<int64_t>(tags.begin(), tags.end()));
    if (Actions().app)
        for (int64_t tag : tags)
            AddPerTagAction(Actions().app, std::string(action), tag);
}

bool OVHasPerTagAction(std::string_view action, int64_t tag)
{
    auto it = Actions().perTag.find(action);
    return it != Actions().perTag.end() && it->second.count(tag) && Actions().app;
}

void OVSetCommandTags(std::string_view action, const std::vector<int64_t>& tags)
{
    Actions().tags.insert_or_assign(std::string(action), std::set<int64_t>(tags.begin(), tags.end()));
    OVInvalidateCommandStates();
}

void OVInvalidateCommandStates()
{
    if (Actions().idle || !Actions().app)
        return;
    Actions().idle = g_idle_add(
        [](gpointer) -> gboolean {
            Actions().idle = 0;
            // The states read the documents: during an operation's pump they wait for its end.
            if (OVCoreOperationRunning())
                OVRunWhenIdleOfOperations(OVInvalidateCommandStates);
            else
                OVUpdateCommandStates();
            return G_SOURCE_REMOVE;
        },
        nullptr);
}

void OVUpdateCommandStates()
{
    CActions& actions = Actions();
    if (!actions.app)
        return;
    if (actions.idle)
        g_source_remove(std::exchange(actions.idle, 0));
    OVRefreshMenuLists();
    const COVValidationFacts facts = OVCurrentValidationFacts();
    static const std::set<int64_t> TagZero {0};
    for (const std::string& name : actions.names) {
        GSimpleAction* action = ActionOf(name);
        if (!action)
            continue;
        auto known = actions.tags.find(name);
        const std::set<int64_t>& tags = known == actions.tags.end() ? TagZero : known->second;
        bool enabled = false;
        int64_t checked = OVNoCheckedTag;
        for (int64_t tag : tags) {
            const COVCommandState state = StateOf(name, tag, facts);
            enabled = enabled || state.enabled;
            if (state.checked.value_or(false) && checked == OVNoCheckedTag)
                checked = tag;
        }
        if (bool(g_action_get_enabled(G_ACTION(action))) != enabled)
            g_simple_action_set_enabled(action, enabled);
        if (const GVariantType* type = g_action_get_state_type(G_ACTION(action))) {
            GVariant* state = g_action_get_state(G_ACTION(action));
            if (g_variant_type_equal(type, G_VARIANT_TYPE_BOOLEAN)) {
                if (bool(g_variant_get_boolean(state)) != (checked == 0))
                    g_simple_action_set_state(action, g_variant_new_boolean(checked == 0));
            } else if (g_variant_get_int64(state) != checked) {
                g_simple_action_set_state(action, g_variant_new_int64(checked));
            }
            g_variant_unref(state);
        }
    }
    // The tags that check independently: each its own boolean state.
    for (const auto& [name, tags] : actions.perTag)
        for (int64_t tag : tags) {
            GAction* action = g_action_map_lookup_action(G_ACTION_MAP(actions.app), OVPerTagActionName(name, tag).c_str());
            if (!action || !G_IS_SIMPLE_ACTION(action))
                continue;
            const COVCommandState state = StateOf(name, tag, facts);
            if (bool(g_action_get_enabled(action)) != state.enabled)
                g_simple_action_set_enabled(G_SIMPLE_ACTION(action), state.enabled);
            GVariant* now = g_action_get_state(action);
            const bool checked = state.checked.value_or(false);
            if (bool(g_variant_get_boolean(now)) != checked)
                g_simple_action_set_state(G_SIMPLE_ACTION(action), g_variant_new_boolean(checked));
            g_variant_unref(now);
        }
    // A listener may add or remove listeners: it walks a copy.
    const auto listeners = actions.listeners;
    for (const auto& [token, listener] : listeners)
        listener();
}

namespace {

/// The end of the application the actions serve (or their move to another one): its pending
/// recomputation and its handlers go, and nothing points at it any more.
void ForgetApplication(gpointer data, GObject* application)
{
    auto* actions = static_cast<CActions*>(data);
    if (G_OBJECT(actions->app) != application)
        return;
    if (actions->idle)
        g_source_remove(std::exchange(actions->idle, 0));
    g_signal_handlers_disconnect_by_data(gtk_window_get_toplevels(), actions);
    g_signal_handlers_disconnect_by_data(OVDocumentNotifier(), actions);
    actions->names.clear();
    actions->app = nullptr;
}

}  // namespace

void OVInstallCommandActions(GtkApplication* app)
{
    CActions& actions = Actions();
    if (actions.app == app)
        return;
    if (actions.app) {
        // The earlier application still runs: its end must not undo this one's actions.
        g_object_weak_unref(G_OBJECT(actions.app), ForgetApplication, &actions);
        g_signal_handlers_disconnect_by_data(actions.app, &actions);
        ForgetApplication(&actions, G_OBJECT(actions.app));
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
    // The tags of every action first: they decide the kind of a checked action.
    std::vector<std::string> named;
    for (const COVCommandRow& row : OVCommandTable()) {
        NoteTag(row.action, row.tag);
        named.emplace_back(row.action);
    }
    std::function<void(const COVMenu&)> noteMenu = [&](const COVMenu& menu) {
        for (const COVMenuItem& item : menu.items) {
            if (!item.action.empty()) {
                NoteTag(item.action, item.tag);
                named.push_back(item.action);
            }
            if (item.submenu)
                noteMenu(*item.submenu);
        }
    };
    noteMenu(OVBaseMenu());
    InstallOwnPerformers(app);
    OVInstallPaneCommands();
    OVInstallCsvCommands();
    OVInstallFindCommands();
    OVInstallFindBarCommands();
    OVInstallFindPanelCommands();
    OVInstallGrepPanelCommands();
    OVInstallFilterBarCommands();
    // The table's actions, the base menu's, and owners of actions neither names.
    for (const std::string& name : named)
        AddAction(app, name);
    for (const auto& [name, tags] : actions.perTag)
        for (int64_t tag : tags)
            AddPerTagAction(app, name, tag);
    AddAction(app, "paneCommand:");
    for (const auto& [name, performer] : actions.performers)
        AddAction(app, name);
    // What can change the states: windows coming and going (modal ones among them), the
    // active window, and every document's text.
    auto invalidate = +[](gpointer) { OVInvalidateCommandStates(); };
    g_signal_connect_swapped(gtk_window_get_toplevels(), "items-changed", G_CALLBACK(invalidate), &actions);
    g_signal_connect_swapped(app, "notify::active-window", G_CALLBACK(invalidate), &actions);
    g_signal_connect_swapped(OVDocumentNotifier(), "OVDocumentTextChangedNotification", G_CALLBACK(invalidate),
                             &actions);
    g_object_weak_ref(G_OBJECT(app), ForgetApplication, &actions);
    OVUpdateCommandStates();
}

std::vector<COVFrame> OVArrangeDocumentWindows(GtkApplication* app, int64_t kind)
{
    // One window per group, front to back.
    std::vector<GtkWindow*> windows;
    for (GList* item = gtk_application_get_windows(app); item; item = item->next) {
        GtkWindow* window = GTK_WINDOW(item->data);
        if (OnScreen(window) && OVCurrentDocumentIn(window))
            windows.push_back(window);
    }
    const COVFrame area = VisibleFrame();
    if (windows.empty() || area.width <= 0 || area.height <= 0) {
        Beep();
        return {};
    }
    const std::vector<COVFrame> frames = OVArrangeWindowsOnScreen(int64_t(windows.size()), area, kind);
    for (size_t i = 0; i < windows.size(); ++i)
        Place(windows[i], frames[i]);
    if (kind != 1 && kind != 2)
        for (size_t i = windows.size(); i-- > 0;)
            gtk_window_present(windows[i]);  // the back one first: the front one stays in front
    return frames;
}

bool OVCommandIsForGroup()
{
    CActions::EGroup& group = Actions().forGroup;
    if (group == CActions::EGroup::AskShift)
        group = ShiftHeld() ? CActions::EGroup::Yes : CActions::EGroup::No;
    return group == CActions::EGroup::Yes;
}

bool OVRunCommand(GtkApplication* app, std::string_view id)
{
    const COVCommandEntry* entry = CCommandRegistry::Shared().Entry(id);
    if (!entry || !app)
        return false;
    const std::string name = OVActionNameOf(entry->action);
    if (!StateOf(entry->action, entry->tag, OVCurrentValidationFacts()).enabled)
        return false;
    auto it = Actions().performers.find(entry->action);
    return OVRunCommandAction("app." + name, std::string(id), "COVMenuItem", long(entry->tag), [&] {
        // A key or script never acts on the group, not even inside a group command.
        const CActions::EGroup outer = std::exchange(Actions().forGroup, CActions::EGroup::No);
        it->second.perform(entry->tag, entry->object);
        Actions().forGroup = outer;
        OVInvalidateCommandStates();
        return true;
    });
}

bool OVRunMenuItem(const COVMenuItem& item, std::string_view command)
{
    auto it = Actions().performers.find(item.action);
    if (!Actions().app || it == Actions().performers.end() ||
        !StateOf(item.action, item.tag, OVCurrentValidationFacts()).enabled)
        return false;
    return OVRunCommandAction("app." + OVActionNameOf(item.action), std::string(command), "COVMenuItem",
                              long(item.tag), [&] {
                                  const CActions::EGroup outer = std::exchange(Actions().forGroup, CActions::EGroup::No);
                                  it->second.perform(item.tag, item.object);
                                  Actions().forGroup = outer;
                                  OVInvalidateCommandStates();
                                  return true;
                              },
                              &item);
}

bool OVCommandHasPerformer(std::string_view action)
{
    const auto it = Actions().performers.find(action);
    return it != Actions().performers.end() && bool(it->second.perform);
}

COVCommandState OVCommandStateOf(std::string_view action, int64_t tag, const COVValidationFacts& facts)
{
    return StateOf(action, tag, facts);
}

uint64_t OVAddCommandStatesListener(std::function<void()> listener)
{
    const uint64_t token = ++Actions().nextListener;
    Actions().listeners.emplace_back(token, std::move(listener));
    return token;
}

void OVRemoveCommandStatesListener(uint64_t token)
{
    std::erase_if(Actions().listeners, [token](const auto& entry) { return entry.first == token; });
}

bool OVModalWindowShown()
{
    return ModalWindowShown();
}

void OVSetRemoteActivation(bool remote)
{
    Actions().remote = remote;
}

bool OVCommandEnabled(GtkApplication* app, std::string_view id)
{
    const COVCommandEntry* entry = CCommandRegistry::Shared().Entry(id);
    if (!entry || !app)
        return false;
    OVUpdateCommandStates();
    return StateOf(entry->action, entry->tag, OVCurrentValidationFacts()).enabled &&
           g_action_group_get_action_enabled(G_ACTION_GROUP(app), OVActionNameOf(entry->action).c_str());
}

}  // namespace ov::gtk
