#include "app/dialogs/gtk/alerts.h"

#include "app/dialogs/gtk/build_content.h"
#include "app/dialogs/gtk/modal.h"
#include "app/shell/gtk/error_bell.h"
#include "app/shell/gtk/window_frame.h"
#include "app/shell/strings.h"

#include <map>
#include <memory>

#include <gdk/x11/gdkx.h>

namespace ov::gtk {
namespace {

// ---- access keys of alerts -------------------------------------------------------------------

struct CAlertKeys {
    GtkWindow* alert = nullptr;  // weak: the entry goes when the alert is finalized
    GtkEventController* controller = nullptr;
    std::vector<std::string> titles;
    std::vector<GtkWidget*> buttons;  // held
    GtkWidget* suppression = nullptr;  // held
    GtkWidget* under = nullptr;  // weak: the window the alert is shown over, while traced
    GtkEventController* underController = nullptr;  // held: its window may drop it first
    ~CAlertKeys()
    {
        if (under)
            g_object_remove_weak_pointer(G_OBJECT(under), reinterpret_cast<gpointer*>(&under));
        if (underController) {
            // Removed only while the window under the alert still holds it: a window that went
            // first (disposed or freed) dropped its controllers itself.
            if (under && gtk_event_controller_get_widget(underController) == under)
                gtk_widget_remove_controller(under, underController);
            g_object_unref(underController);
        }
        for (GtkWidget* button : buttons)
            g_object_unref(button);
        if (suppression)
            g_object_unref(suppression);
    }
};

std::map<uint64_t, std::unique_ptr<CAlertKeys>>& AlertKeys()
{
    static std::map<uint64_t, std::unique_ptr<CAlertKeys>> keys;
    return keys;
}

void OnAlertGone(gpointer token, GObject*)
{
    AlertKeys().erase(uint64_t(reinterpret_cast<uintptr_t>(token)));
}

bool EditableFocused(GtkWindow* alert)
{
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(alert));
    if (!focus)
        return false;
    if (GTK_IS_EDITABLE(focus))
        return gtk_editable_get_editable(GTK_EDITABLE(focus)) != FALSE;
    if (GTK_IS_TEXT_VIEW(focus))
        return gtk_text_view_get_editable(GTK_TEXT_VIEW(focus)) != FALSE;
    return false;
}

/// Clicks a button now ("clicked" at once, as a press would end), or turns a check box over.
void Press(GtkWidget* control)
{
    if (GTK_IS_CHECK_BUTTON(control))
        gtk_check_button_set_active(GTK_CHECK_BUTTON(control), !gtk_check_button_get_active(GTK_CHECK_BUTTON(control)));
    else if (GTK_IS_BUTTON(control))
        g_signal_emit_by_name(control, "clicked");
}

/// The modifiers of a key event in words, for the trace ("none" when no modifier is held).
std::string ModifierWords(GdkModifierType modifiers)
{
    std::string words;
    const std::pair<GdkModifierType, const char*> names[] = {{GDK_SHIFT_MASK, "Shift"},  {GDK_CONTROL_MASK, "Control"},
                                                              {GDK_ALT_MASK, "Alt"},      {GDK_SUPER_MASK, "Super"},
                                                              {GDK_META_MASK, "Meta"},    {GDK_HYPER_MASK, "Hyper"},
                                                              {GDK_LOCK_MASK, "Lock"}};
    for (const auto& [mask, name] : names)
        if (modifiers & mask)
            words += (words.empty() ? "" : "+") + std::string(name);
    return words.empty() ? "none" : words;
}

/// The key in words, for the trace: its name, or its number when it has none.
std::string KeyWords(guint keyval)
{
    const char* name = gdk_keyval_name(keyval);
    return name ? name : std::to_string(keyval);
}

/// The window in words, for the trace: its X window as xdotool names it (in decimal) where it
/// has one, its title, and whether the toolkit counts it active.
std::string WindowWords(GtkWindow* window)
{
    std::string words = "the window";
    GdkSurface* surface = window ? gtk_native_get_surface(GTK_NATIVE(window)) : nullptr;
    if (surface && GDK_IS_X11_SURFACE(surface))
        words += " " + std::to_string(gdk_x11_surface_get_xid(surface));
    const char* title = window ? gtk_window_get_title(window) : nullptr;
    if (title && *title)
        words += " \"" + std::string(title) + "\"";
    return words + (window && gtk_window_is_active(window) ? " (active)" : " (not active)");
}

/// The control a key press clicks (not clicked yet), or null with why in *why (for the trace).
GtkWidget* KeyChoice(CAlertKeys& keys, guint keyval, GdkModifierType modifiers, std::string* why = nullptr)
{
    const auto refuse = [&](const char* reason) -> GtkWidget* {
        if (why)
            *why = reason;
        return nullptr;
    };
    // The character of the key ignoring modifiers: Shift gives the same key.
    const gunichar key = g_unichar_tolower(gdk_keyval_to_unicode(gdk_keyval_to_lower(keyval)));
    if (key == 0)
        return refuse("passed on: not a character");
    const COVKeyModifiers held {(modifiers & GDK_CONTROL_MASK) != 0, (modifiers & GDK_ALT_MASK) != 0,
                                (modifiers & (GDK_SUPER_MASK | GDK_META_MASK)) != 0};
    const bool editable = EditableFocused(keys.alert);
    const std::optional<size_t> choice = OVAlertKeyChoice(keys.titles, keys.buttons.size(), keys.suppression != nullptr, key,
                                                          held, editable);
    if (!choice) {
        if (held.control || held.super)
            return refuse("passed on: Control or Super is held");
        return refuse(editable && !held.alt ? "passed on: an editable field has the focus" : "passed on: no button has this key");
    }
    GtkWidget* control = *choice < keys.buttons.size() ? keys.buttons[*choice] : keys.suppression;
    if (!gtk_widget_is_sensitive(control) || !gtk_widget_is_visible(control))
        return refuse("passed on: its button is not sensitive or not shown");
    if (why)
        *why = "clicked \"" + (*choice < keys.titles.size() ? keys.titles[*choice] : std::string()) + "\"";
    return control;
}

/// Whether the alert clicked a control for the key press (clicked now).
bool KeyPressed(CAlertKeys& keys, guint keyval, GdkModifierType modifiers)
{
    GtkWidget* control = KeyChoice(keys, keyval, modifiers);
    if (control)
        Press(control);
    return control != nullptr;
}

gboolean OnAlertKey(GtkEventControllerKey*, guint keyval, guint, GdkModifierType modifiers, gpointer token)
{
    const auto it = AlertKeys().find(uint64_t(reinterpret_cast<uintptr_t>(token)));
    if (it == AlertKeys().end())
        return FALSE;
    // Traced before the press (a click may end the alert, and the editor with it).
    GtkWindow* alert = it->second->alert;
    const std::string where =
        "alert key " + KeyWords(keyval) + " with " + ModifierWords(modifiers) + " in the alert, " + WindowWords(alert) + ": ";
    std::string why;
    GtkWidget* control = KeyChoice(*it->second, keyval, modifiers, &why);
    OVTraceLine(where + why);
    if (control)
        Press(control);
    return control != nullptr;
}

/// The trace's view of a key that reached the window an alert is shown over (not the alert).
gboolean OnKeyUnderAlert(GtkEventControllerKey* controller, guint keyval, guint, GdkModifierType modifiers, gpointer)
{
    GtkWidget* window = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller));
    OVTraceLine("alert key " + KeyWords(keyval) + " with " + ModifierWords(modifiers) +
                " went to the window under the alert, " + WindowWords(GTK_WINDOW(window)));
    return FALSE;
}

constexpr int NoResponse = 1;
constexpr int YesResponse = 2;

// ---- the shared panels -----------------------------------------------------------------------

GtkWindow*& ColorPanel()
{
    static GtkWindow* panel = nullptr;
    return panel;
}

GtkWindow*& FontPanel()
{
    static GtkWindow* panel = nullptr;
    return panel;
}

/// The panel's buttons and Escape only hide it: it is shared and kept.
void OnPanelResponse(GtkDialog* panel, int, gpointer)
{
    OVHideGivingKeysToParent(GTK_WINDOW(panel));
}

GtkWindow* ShowPanelOver(GtkWindow*& panel, GtkWidget* (*make)(const char*, GtkWindow*), const char* title, GtkWindow* window)
{
    if (!panel) {
        panel = GTK_WINDOW(make(OVLocalized(title).c_str(), nullptr));
        g_object_ref(panel);
        gtk_window_set_hide_on_close(panel, TRUE);
        g_signal_connect(panel, "response", G_CALLBACK(OnPanelResponse), nullptr);
    }
    gtk_window_set_transient_for(panel, window);
    // A panel not modal would take no input while the modal dialog under it is up.
    gtk_window_set_modal(panel, window && gtk_window_get_modal(window));
    gtk_window_present(panel);
    return panel;
}

GtkWidget* NewColorPanel(const char* title, GtkWindow* parent)
{
    return gtk_color_chooser_dialog_new(title, parent);
}

GtkWidget* NewFontPanel(const char* title, GtkWindow* parent)
{
    return gtk_font_chooser_dialog_new(title, parent);
}

}  // namespace

std::string OVMnemonicLabel(std::string_view title)
{
    std::string label;
    bool keyed = false;
    for (size_t i = 0; i < title.size(); ++i) {
        const char c = title[i];
        if (c == '&' && i + 1 < title.size() && title[i + 1] == '&') {
            label += '&';
            ++i;
        } else if (c == '&') {
            // The first single "&" marks the key; a later one, or one at the end, is dropped.
            if (!keyed && i + 1 < title.size())
                label += '_';
            keyed = true;
        } else if (c == '_') {
            label += "__";
        } else {
            label += c;
        }
    }
    return label;
}

GtkWidget* OVAddAlertButton(GtkDialog* alert, std::string_view title, int response)
{
    GtkWidget* button = gtk_dialog_add_button(alert, OVMnemonicLabel(title).c_str(), response);
    gtk_button_set_use_underline(GTK_BUTTON(button), TRUE);
    // The button's accessible name is its label as written, marks included: a screen reader
    // says the title as shown.
    if (GtkWidget* label = gtk_button_get_child(GTK_BUTTON(button)); label && GTK_IS_LABEL(label))
        gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, gtk_label_get_text(GTK_LABEL(label)), -1);
    return button;
}

uint64_t OVInstallAlertAccessKeys(GtkWindow* alert, std::vector<std::string> titles, std::vector<GtkWidget*> buttons,
                                  GtkWidget* suppression)
{
    static uint64_t lastToken = 0;
    const uint64_t token = ++lastToken;
    auto keys = std::make_unique<CAlertKeys>();
    keys->alert = alert;
    keys->titles = std::move(titles);
    for (GtkWidget* button : buttons)
        keys->buttons.push_back(GTK_WIDGET(g_object_ref(button)));
    keys->suppression = suppression ? GTK_WIDGET(g_object_ref(suppression)) : nullptr;
    keys->controller = gtk_event_controller_key_new();
    // The capture phase: the keys reach the alert before its focused button takes them.
    gtk_event_controller_set_propagation_phase(keys->controller, GTK_PHASE_CAPTURE);
    gpointer data = reinterpret_cast<gpointer>(uintptr_t(token));
    g_signal_connect(keys->controller, "key-pressed", G_CALLBACK(OnAlertKey), data);
    gtk_widget_add_controller(GTK_WIDGET(alert), keys->controller);
    g_object_weak_ref(G_OBJECT(alert), OnAlertGone, data);
    // Traced, a key that reaches the window under the alert instead says so too.
    if (GtkWindow* under = gtk_window_get_transient_for(alert); under && OVTraceOn()) {
        keys->under = GTK_WIDGET(under);
        g_object_add_weak_pointer(G_OBJECT(under), reinterpret_cast<gpointer*>(&keys->under));
        keys->underController = GTK_EVENT_CONTROLLER(g_object_ref(gtk_event_controller_key_new()));
        gtk_event_controller_set_propagation_phase(keys->underController, GTK_PHASE_CAPTURE);
        g_signal_connect(keys->underController, "key-pressed", G_CALLBACK(OnKeyUnderAlert), nullptr);
        gtk_widget_add_controller(keys->under, keys->underController);
    }
    AlertKeys()[token] = std::move(keys);
    return token;
}

void OVRemoveAlertAccessKeys(uint64_t token)
{
    const auto it = AlertKeys().find(token);
    if (it == AlertKeys().end())
        return;
    CAlertKeys& keys = *it->second;
    g_object_weak_unref(G_OBJECT(keys.alert), OnAlertGone, reinterpret_cast<gpointer>(uintptr_t(token)));
    gtk_widget_remove_controller(GTK_WIDGET(keys.alert), keys.controller);
    AlertKeys().erase(it);
}

bool OVAlertAccessKeyPressed(uint64_t token, guint keyval, GdkModifierType modifiers)
{
    const auto it = AlertKeys().find(token);
    return it != AlertKeys().end() && KeyPressed(*it->second, keyval, modifiers);
}

void OVDialogRadioClicked(GtkWidget* sender)
{
    if (!GTK_IS_CHECK_BUTTON(sender) || RadioGroupOf(sender).size() < 2)
        return;
    for (GtkWidget* member : RadioGroupOf(sender))
        if (member != sender)
            gtk_check_button_set_active(GTK_CHECK_BUTTON(member), FALSE);
}

GtkWindow* OVShowColorPanelOver(GtkWindow* window)
{
    return ShowPanelOver(ColorPanel(), NewColorPanel, "Colors", window);
}

GtkWindow* OVShowFontPanelOver(GtkWindow* window)
{
    return ShowPanelOver(FontPanel(), NewFontPanel, "Fonts", window);
}

bool OVHideFloatingPanels()
{
    bool hid = false;
    for (GtkWindow* panel : {ColorPanel(), FontPanel()})
        if (panel && gtk_widget_get_visible(GTK_WIDGET(panel))) {
            OVHideGivingKeysToParent(panel);
            hid = true;
        }
    return hid;
}

bool OVEscapeClosesFloatingPanel(GdkEvent* event)
{
    if (!event || gdk_event_get_event_type(event) != GDK_KEY_PRESS || gdk_key_event_get_keyval(event) != GDK_KEY_Escape)
        return false;
    return OVHideFloatingPanels();
}

GtkWindow* OVAskRemoveOldItems(GtkWindow* parent, std::function<void(int)> done)
{
    std::string message = OVResourceString(223);
    if (message.empty())
        message = "Remove old items? Select Yes to remove old items before importing new items. Select No to add new items.";
    GtkWidget* alert = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s",
                                              message.c_str());
    // No first, so that it is the default button.
    gtk_dialog_add_button(GTK_DIALOG(alert), OVLocalized("No").c_str(), NoResponse);
    gtk_dialog_add_button(GTK_DIALOG(alert), OVLocalized("Yes").c_str(), YesResponse);
    gtk_dialog_add_button(GTK_DIALOG(alert), OVLocalized("Cancel").c_str(), GTK_RESPONSE_CANCEL);
    gtk_dialog_set_default_response(GTK_DIALOG(alert), NoResponse);
    using CDone = std::function<void(int)>;
    g_signal_connect_data(alert, "response", G_CALLBACK(+[](GtkDialog* self, int response, gpointer data) {
                              CDone answer = std::exchange(*static_cast<CDone*>(data), nullptr);
                              // Off the list first (its end as Cancel would answer again), the
                              // keys given to the window it is shown over.
                              OVCloseWindowModal(GTK_WINDOW(self));
                              OVDestroyGivingKeysToParent(GTK_WINDOW(self));
                              if (answer)
                                  answer(response == YesResponse ? 1 : response == NoResponse ? 0 : -1);
                          }),
                          new CDone(std::move(done)), [](gpointer data, GClosure*) { delete static_cast<CDone*>(data); },
                          GConnectFlags(0));
    // Listed over its parent as the modal dialogs are: the parent's end (the dialog that asked
    // closed, its document's window closed) ends it as Cancel, and commands wait while it is up.
    OVShowWindowModal(GTK_WINDOW(alert), parent, [alert] { gtk_dialog_response(GTK_DIALOG(alert), GTK_RESPONSE_CANCEL); });
    return GTK_WINDOW(alert);
}

}  // namespace ov::gtk
