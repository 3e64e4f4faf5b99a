// The keyboard service on GTK (see keyboard_service.h).

#include "app/commands/gtk/keyboard_service.h"

#include "app/commands/gtk/command_actions.h"
#include "app/commands/gtk/key_event.h"
#include "app/commands/gtk/main_menu.h"
#include "app/documents/document_list.h"
#include "app/documents/gtk/document_window.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/settings/config/config_names.h"
#include "app/settings/settings_folder.h"
#include "app/settings/user_defaults.h"
#include "app/shell/gtk/gobject_ptr.h"
#include "core/runtime/config/config_core.h"
#include "core/settings/settings_read.h"
#include "app/shell/strings.h"

#include <map>

namespace ov::gtk {

namespace {

// Joins the process's keyboard service to GTK. A capture-phase controller on each attached window
// turns a key press into a key string and hands it to the service along with the capturing field
// that has the focus; the service asks back through the host for the focus, the modal state and
// the items to run. While a key is handled its window is kept in a shared variable, so the focus
// is looked up there and not in whichever window is active. Fields that capture keys are known by
// their pointers, which leave the tables when the widget goes.
GtkApplication* g_app = nullptr;  // held weakly
GtkWindow* g_keyWindow = nullptr;  // the window of the key being handled

GtkWindow* ActiveWindow()
{
    if (g_keyWindow)
        return g_keyWindow;
    return g_app ? gtk_application_get_active_window(g_app) : nullptr;
}

class CToolkitHost final : public IOVKeyboardHost {
public:
    bool ModalShown() override { return OVModalWindowShown(); }
    CFocus Focus() override
    {
        GtkWindow* window = ActiveWindow();
        GtkWidget* focus = window ? gtk_root_get_focus(GTK_ROOT(window)) : nullptr;
        // Climbs from the focus so that a child inside a pane's text view counts as the pane. This
        // comes before the test for text widgets, so an entry placed inside such a view also
        // answers as the pane.
        for (GtkWidget* w = focus; w; w = gtk_widget_get_parent(w))
            if (OV_IS_TEXT_VIEW(w))
                return OVHasMarkedText(OV_TEXT_VIEW(w)) ? CFocus::PaneComposing : CFocus::Pane;
        // Looks at the focus widget alone: focus in a GtkEntry lies on its inner GtkText, which is
        // itself a GtkEditable.
        if (focus && (GTK_IS_EDITABLE(focus) || GTK_IS_TEXT_VIEW(focus)))
            return CFocus::TextWidget;
        return CFocus::Other;
    }
    std::optional<std::string> MainWindowConfigurationName() override { return OVMainWindowConfigurationName(); }
    std::optional<COVMenuItem> RegistryItem(std::string_view command) override
    {
        return CCommandRegistry::Shared().CommandActionItem(command);
    }
    // The last argument plays no part here; the answer is false when the item has no performer or
    // is disabled.
    bool RunItem(const COVMenuItem& item, std::string_view command, bool) override
    {
        return OVRunMenuItem(item, command);
    }
    // The configurations of the catalogue: the built-in ones (but the comparison reports')
    // and the user's own.
    std::vector<std::string> ConfigurationNames() override
    {
        std::vector<std::string> names;
        for (const std::u16string& name : OVConfigurationNames())
            names.push_back(U16ToUtf8(name));
        return names;
    }
    void KeysApplied() override
    {
        if (!g_app)
            return;
        // The menu bar comes first, so handlers of the signal already find it refreshed.
        OVRefreshMenuBarKeys();
        g_signal_emit_by_name(g_app, OVKeyboardKeysAppliedSignal);
    }
    void StoredKeysNotTaken(const std::vector<std::string>& values) override
    {
        const std::string path = OVSettingsFileURL(OVUserDefaultsFileName);
        std::string list;
        for (const std::string& value : values)
            list += (list.empty() ? "" : "; ") + value;
        const std::string message =
            OVKeyboardWords("The settings file %1 holds stored keys the editor does not take as they are: %2. "
                            "The editor's other keys are in force, and the file is left as it is.",
                            ov::QuotedSettingsName(path), list);
        OVTellAboutSettingsFileOnce(path, "keys", message);
    }
};

CToolkitHost& Host()
{
    static CToolkitHost host;
    return host;
}

// Being a key of this map is what marks a field as capturing; the bool is not read. The pointers
// are not owned.
std::map<GtkWidget*, bool>& CapturingFields()
{
    static std::map<GtkWidget*, bool> fields;
    return fields;
}

// The capturing field widget is in, or is (an entry's inner text counts as the entry).
GtkWidget* CapturingFieldOf(GtkWidget* widget)
{
    if (CapturingFields().empty())
        return nullptr;
    for (GtkWidget* w = widget; w; w = gtk_widget_get_parent(w))
        if (CapturingFields().count(w))
            return w;
    return nullptr;
}

// The capturing field the focus is in.
const void* FocusedField(GtkWindow* window)
{
    // Answers the pointer the handler was registered under, not the inner widget that has the
    // focus, because the service knows the field by that pointer.
    return CapturingFieldOf(gtk_root_get_focus(GTK_ROOT(window)));
}

gboolean OnKey(GtkEventControllerKey* controller, guint, guint, GdkModifierType, gpointer)
{
    const std::optional<OVKeyString> key =
        OVKeyOfEvent(gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(controller)));
    if (!key)
        return FALSE;
    GtkWindow* window = GTK_WINDOW(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller)));
    // The previous value is put back afterwards instead of null: if a command run by this key
    // spins the main loop and a second key arrives, the outer call still has its own window when
    // the inner one returns.
    GtkWindow* outer = std::exchange(g_keyWindow, window);
    const bool used = OVKeyboardKeyDownMonitor(OVKeyboardService(), FocusedField(window), *key);
    g_keyWindow = outer;
    // TRUE ends the propagation, so the focused widget does not see a key the service used.
    return used ? TRUE : FALSE;
}

}  // namespace

COVKeyboard& OVKeyboardService()
{
    static COVKeyboard& keyboard = [] () -> COVKeyboard& {
        static COVKeyboard service(Host(), OVUserDefaults::Standard());
        // Runs inside the one-time initializer, so the shared pointer is set before the first
        // caller gets the service.
        OVKeyboardSetShared(&service);
        return service;
    }();
    return keyboard;
}

void OVKeyboardSetApplication(GtkApplication* app)
{
    // A signal name can be registered only once per type, hence the flag. Registering comes before
    // the application is stored, so KeysApplied cannot emit a signal that does not exist yet.
    static bool made = false;
    if (!made) {
        made = true;
        g_signal_new(OVKeyboardKeysAppliedSignal, GTK_TYPE_APPLICATION, G_SIGNAL_RUN_LAST, 0, nullptr, nullptr,
                     nullptr, G_TYPE_NONE, 0);
    }
    PointWeakly(g_app, app);
}

void OVKeyboardAttachWindow(GtkWindow* window)
{
    GtkEventController* keys = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    g_signal_connect(keys, "key-pressed", G_CALLBACK(OnKey), nullptr);
    // The window takes ownership of the controller, so nothing is released here.
    gtk_widget_add_controller(GTK_WIDGET(window), keys);
}

void OVKeyboardCaptureKeysInField(GtkWidget* field, std::function<void(const OVKeyString&)> handler)
{
    CapturingFields()[field] = true;
    OVKeyboardService().CaptureKeysInField(field, std::move(handler));
    // Without this a new widget allocated at the same address would pass for a capturing field.
    // The dying object's pointer serves only as a key.
    g_object_weak_ref(G_OBJECT(field), +[](gpointer, GObject* gone) {
        CapturingFields().erase(GTK_WIDGET(gone));
        OVKeyboardService().CaptureKeysInField(gone, nullptr);
    }, nullptr);
}

bool OVKeyboardCapturesKeysOf(GtkWidget* widget)
{
    return CapturingFieldOf(widget) != nullptr;
}

std::optional<std::string> OVMainWindowConfigurationName()
{
    // Asks the application directly and leaves the window of the key being handled aside. No
    // application, no active window, no document in it and an id the list no longer has all end in
    // none.
    GtkWindow* window = g_app ? gtk_application_get_active_window(g_app) : nullptr;
    const uint64_t id = window ? OVCurrentDocumentIn(window) : 0;
    if (const std::shared_ptr<COVDocument> document = id ? CDocumentList::Shared().Find(id) : nullptr)
        return document->ConfigurationName();
    return std::nullopt;
}

void OVKeyboardMainConfigurationChanged()
{
    // A change that comes before the service has started is dropped here.
    if (OVKeyboardService().Started())
        OVKeyboardService().MainConfigurationChanged();
}

}  // namespace ov::gtk
