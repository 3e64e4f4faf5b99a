/*
 * Gives a window context help through the F1 or Help key and a header bar button. Installing
 * stores a provider function on the window itself; the key handler and the button's target both
 * look it up there at the moment of use, so the page follows what the window shows then. Key
 * controller and button are added once per window, while a repeated install replaces just the
 * provider.
 */
#include "app/shell/gtk/help_install.h"

#include "app/shell/help/help_pages.h"
#include "app/shell/strings.h"

#include <optional>

namespace {

constexpr const char* kProvider = "ov-help-provider";
constexpr const char* kButton = "ov-help-button";
constexpr const char* kKeys = "ov-help-keys";
constexpr const char* kTarget = "ov-help-target";

using CProvider = std::function<std::string()>;

/// Opens the help of what window shows now; false when it keeps no provider.
bool OpenHelpOf(GtkWindow* window)
{
    const auto* provider = window ? static_cast<CProvider*>(g_object_get_data(G_OBJECT(window), kProvider)) : nullptr;
    if (!provider || !*provider)
        return false;
    const std::string name = (*provider)();
    // An empty name becomes nullopt rather than an empty page name, so OVHelpPageFor can tell "no
    // particular page" from a named one.
    OVHelpOpenPage(OVHelpPageFor(name.empty() ? std::nullopt : std::optional<std::string>(name)));
    return true;
}

// The result decides the key's fate: true stops it here, false lets it travel on to the focused
// widget.
gboolean HelpKeyPressed(GtkEventControllerKey* keys, guint keyval, guint, GdkModifierType state, gpointer)
{
    GtkWidget* widget = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(keys));
    return OVHelpHandleKey(GTK_WINDOW(widget), keyval, state);
}

}  // namespace

bool OVHelpHandleKey(GtkWindow* window, guint keyval, GdkModifierType modifiers)
{
    if (keyval != GDK_KEY_F1 && keyval != GDK_KEY_Help)
        return false;
    // Lock states are not in the mask, so F1 with Caps Lock on still opens help, while Shift+F1 is
    // left to other handlers.
    if (modifiers & (GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SUPER_MASK | GDK_META_MASK))
        return false;
    return OpenHelpOf(window);
}

OVHelpButtonTarget::OVHelpButtonTarget(GtkWindow* window)
{
    g_weak_ref_init(&m_window, window);
}

OVHelpButtonTarget::~OVHelpButtonTarget()
{
    g_weak_ref_clear(&m_window);
}

// Returns a new strong reference or null; the caller must unref it, as HelpClicked does.
GtkWindow* OVHelpButtonTarget::Window() const
{
    GObject* held = static_cast<GObject*>(g_weak_ref_get(const_cast<GWeakRef*>(&m_window)));
    return held ? GTK_WINDOW(held) : nullptr;
}

void OVHelpButtonTarget::SetWindow(GtkWindow* window)
{
    g_weak_ref_set(&m_window, window);
}

bool OVHelpButtonTarget::HelpClicked(GtkWidget*) const
{
    GtkWindow* window = Window();
    if (!window)
        return false;
    // The reference taken above keeps the window alive while its provider runs, so it is released
    // only afterwards.
    const bool opened = OpenHelpOf(window);
    g_object_unref(window);
    return opened;
}

OVHelpButtonTarget* OVHelpButtonTargetOf(GtkWindow* window)
{
    GtkWidget* button = OVHelpButtonOf(window);
    return button ? static_cast<OVHelpButtonTarget*>(g_object_get_data(G_OBJECT(button), kTarget)) : nullptr;
}

GtkWidget* OVHelpButtonOf(GtkWindow* window)
{
    return window ? static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(window), kButton)) : nullptr;
}

void OVHelpInstall(GtkWindow* window, std::function<std::string()> page)
{
    // Without a help site an address would be a bare path: nothing is offered.
    if (!window || !OVHelpAvailable())
        return;
    // Setting the key again destroys the provider stored before; the last one is deleted with the
    // window.
    g_object_set_data_full(G_OBJECT(window), kProvider, new CProvider(std::move(page)), [](gpointer p) { delete static_cast<CProvider*>(p); });
    if (!g_object_get_data(G_OBJECT(window), kKeys)) {
        GtkEventController* keys = gtk_event_controller_key_new();
        // In the capture phase the window sees the key before its focused child, so a text field
        // cannot consume F1 first.
        gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
        g_signal_connect(keys, "key-pressed", G_CALLBACK(HelpKeyPressed), nullptr);
        gtk_widget_add_controller(GTK_WIDGET(window), keys);
        // The window owns the controller, so no destroy function is given; the entry just marks
        // the keys as installed.
        g_object_set_data(G_OBJECT(window), kKeys, keys);
    }
    // Checked after the keys are set up, so an undecorated window still answers F1 but gets no
    // button.
    if (OVHelpButtonOf(window) || !gtk_window_get_decorated(window))
        return;
    GtkWidget* bar = gtk_window_get_titlebar(window);
    if (!bar) {
        bar = gtk_header_bar_new();
        gtk_window_set_titlebar(window, bar);
    }
    if (!GTK_IS_HEADER_BAR(bar))
        return;
    GtkWidget* button = gtk_button_new_from_icon_name("help-browser-symbolic");
    gtk_widget_set_name(button, "OVHelpButton");
    gtk_widget_set_tooltip_text(button, OVLocalized("Help").c_str());
    gtk_widget_set_size_request(button, 28, 24);
    gtk_header_bar_pack_end(GTK_HEADER_BAR(bar), button);
    // The button holds its target, which holds the window weakly.
    auto* target = new OVHelpButtonTarget(window);
    // The target is freed with the button, so the pointer handed to the "clicked" handler lasts as
    // long as the button can emit it.
    g_object_set_data_full(G_OBJECT(button), kTarget, target, [](gpointer p) { delete static_cast<OVHelpButtonTarget*>(p); });
    g_signal_connect(button, "clicked", G_CALLBACK(+[](GtkButton* self, gpointer data) {
                         static_cast<OVHelpButtonTarget*>(data)->HelpClicked(GTK_WIDGET(self));
                     }),
                     target);
    g_object_set_data(G_OBJECT(window), kButton, button);
}
