/*
 * Applies the chosen theme to the GTK application and follows the desktop's light or dark style.
 * Desktop changes arrive from the settings portal or, without it, from the toolkit theme's name;
 * both end in NoteSystemDark, which gathers them into one delayed RunCheck that stores the state
 * and reapplies the theme if it is 0. OVApplyAppTheme is the central step: it installs the
 * observer, sets the GTK preference unless an appearance is forced, updates the core's flag and
 * then emits the signal. The observer state is one object for the process, used without locks from
 * main loop callbacks.
 */
#include "app/settings/gtk/appearance.h"

#include "app/settings/user_defaults.h"
#include "app/shell/options.h"

#include <string>
#include <string_view>

namespace ov::gtk {

namespace {

constexpr const char* PortalName = "org.freedesktop.portal.Desktop";
constexpr const char* PortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* SettingsInterface = "org.freedesktop.portal.Settings";
constexpr const char* AppearanceNamespace = "org.freedesktop.appearance";
constexpr const char* SchemeKey = "color-scheme";
constexpr guint CheckDelayMs = 100;

// A nonzero subscription belongs to the connection in bus, so the two change together. A nonzero
// check is the id of a timer that has not run yet.
struct CObserver {
    bool installed = false;
    OVSystemThemeSource source = OVSystemThemeSource::None;
    GDBusConnection* bus = nullptr;  // while the portal is there
    guint subscription = 0;
    guint check = 0;
    bool pendingDark = false;
    uint64_t checks = 0;
};

CObserver& Observer()
{
    static CObserver observer;
    return observer;
}

GtkApplication* g_themeApp = nullptr;

GtkApplication* ThemeApplication()
{
    // An application set explicitly wins; otherwise the default one is used, provided it is a GTK
    // application.
    if (g_themeApp)
        return g_themeApp;
    GApplication* app = g_application_get_default();
    return app && GTK_IS_APPLICATION(app) ? GTK_APPLICATION(app) : nullptr;
}

// Only a change is set: setting the same value again reloads the theme of every window.
void SetPreferDark(bool dark)
{
    // Without a display there are no settings, and the preference is left alone.
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings)
        return;
    gboolean now = FALSE;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &now, nullptr);
    if (bool(now) != dark)
        g_object_set(settings, "gtk-application-prefer-dark-theme", gboolean(dark), nullptr);
}

void Emit()
{
    if (GObject* notifier = OVAppThemeNotifier())
        g_signal_emit_by_name(notifier, OVAppThemeChangedSignal);
}

bool ThemeNameIsDark()
{
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings)
        return false;
    gchar* name = nullptr;
    g_object_get(settings, "gtk-theme-name", &name, nullptr);
    const std::string_view text = name ? name : "";
    // Compares the last five characters without regard to case: "Adwaita-dark" and "Adwaita-Dark"
    // are dark, "Adwaita" is not. The view points into name, so name is freed after this.
    const bool dark = text.size() >= 5 && g_ascii_strcasecmp(text.data() + text.size() - 5, "-dark") == 0;
    g_free(name);
    return dark;
}

// The delayed check: the desktop's new state counts from now, and theme 0 follows it.
gboolean RunCheck(gpointer)
{
    CObserver& o = Observer();
    // The source removes itself on return, so its id is cleared first; a change noted while the
    // theme is applied can then start a new timer.
    o.check = 0;
    ++o.checks;
    // The state is stored for other themes as well, so a later switch to theme 0 finds it current.
    OVSetSystemIsDark(o.pendingDark);
    if (OVAppTheme() == 0)
        OVApplyAppTheme();
    return G_SOURCE_REMOVE;
}

// The first change starts the timer and later ones just replace the pending value without
// restarting it. Dark at 0 ms and light at 40 ms give one check at about 100 ms, with light.
void NoteSystemDark(bool dark)
{
    CObserver& o = Observer();
    o.pendingDark = dark;
    if (!o.check)
        o.check = g_timeout_add(CheckDelayMs, RunCheck, nullptr);
}

// "color-scheme" as the portal gives it: 1 prefers dark, 0 no preference, 2 light.
bool SchemeIsDark(GVariant* value)
{
    // Takes over the caller's reference to value. The loop peels off any number of variant layers,
    // which covers both the plain ReadOne reply and the extra wrapping of Read; each inner value
    // is a new reference, so the outer one can go.
    while (value && g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
        GVariant* inner = g_variant_get_variant(value);
        g_variant_unref(value);
        value = inner;
    }
    const bool dark = value && g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32) && g_variant_get_uint32(value) == 1;
    if (value)
        g_variant_unref(value);
    return dark;
}

void ReadScheme(const char* method);

void OnRead(GObject* source, GAsyncResult* result, gpointer data)
{
    // Tells which method was called, so the fallback to Read happens at most once per ReadOne.
    const bool readOne = GPOINTER_TO_INT(data) != 0;
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (!reply) {
        // An older portal has only Read, which wraps the value once more; any other failure
        // leaves the state as it is.
        const bool older = g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD);
        g_error_free(error);
        if (older && readOne)
            ReadScheme("Read");
        return;
    }
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    g_variant_unref(reply);
    NoteSystemDark(SchemeIsDark(value));
}

void ReadScheme(const char* method)
{
    CObserver& o = Observer();
    // The portal can vanish between a failed ReadOne and its retry, which leaves no bus to ask.
    if (!o.bus)
        return;
    g_dbus_connection_call(o.bus, PortalName, PortalPath, SettingsInterface, method,
                           g_variant_new("(ss)", AppearanceNamespace, SchemeKey), G_VARIANT_TYPE("(v)"),
                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, OnRead,
                           GINT_TO_POINTER(std::string_view(method) == "ReadOne"));
}

void OnSettingChanged(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
                      gpointer)
{
    const char* space = nullptr;
    const char* key = nullptr;
    GVariant* value = nullptr;
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)")))
        return;
    // The two strings are borrowed from parameters, but value is a new reference: SchemeIsDark
    // releases it in one branch, the other does so itself.
    g_variant_get(parameters, "(&s&sv)", &space, &key, &value);
    if (std::string_view(space) == AppearanceNamespace && std::string_view(key) == SchemeKey)
        NoteSystemDark(SchemeIsDark(value));
    else
        g_variant_unref(value);
}

void OnPortalAppeared(GDBusConnection* bus, const char*, const char* owner, gpointer)
{
    CObserver& o = Observer();
    // The id is valid on the old connection, so it is given up before bus is replaced.
    if (o.subscription)
        g_dbus_connection_signal_unsubscribe(o.bus, o.subscription);
    g_set_object(&o.bus, bus);
    o.source = OVSystemThemeSource::Portal;
    // Subscribes to this owner's unique name and lets the bus filter on the namespace as first
    // argument; the key is tested in OnSettingChanged.
    o.subscription = g_dbus_connection_signal_subscribe(bus, owner, SettingsInterface, "SettingChanged", PortalPath,
                                                        AppearanceNamespace, G_DBUS_SIGNAL_FLAGS_NONE,
                                                        OnSettingChanged, nullptr, nullptr);
    // Reading after subscribing leaves no gap in which a change could go unnoticed.
    ReadScheme("ReadOne");
}

// No portal (a bare X session, a container, the portal ended): the toolkit theme's name.
void OnPortalVanished(GDBusConnection*, const char*, gpointer)
{
    // The watch also calls this at the start when the name has no owner, so there may be no
    // subscription or bus to drop.
    CObserver& o = Observer();
    if (o.subscription && o.bus)
        g_dbus_connection_signal_unsubscribe(o.bus, o.subscription);
    o.subscription = 0;
    g_clear_object(&o.bus);
    o.source = OVSystemThemeSource::ThemeName;
    NoteSystemDark(ThemeNameIsDark());
}

void OnThemeNameChanged(GObject*, GParamSpec*, gpointer)
{
    // While the portal answers, its value counts and the theme's name is ignored.
    if (Observer().source != OVSystemThemeSource::Portal)
        NoteSystemDark(ThemeNameIsDark());
}

}  // namespace

void OVSetThemeApplication(GtkApplication* app)
{
    // Held weakly: an application that ends (a test's) leaves no dangling pointer here.
    if (g_themeApp)
        g_object_remove_weak_pointer(G_OBJECT(g_themeApp), reinterpret_cast<gpointer*>(&g_themeApp));
    // The old application's weak pointer has to be removed before this, or its end would clear the
    // pointer to the new one.
    g_themeApp = app;
    if (app)
        g_object_add_weak_pointer(G_OBJECT(app), reinterpret_cast<gpointer*>(&g_themeApp));
}

GObject* OVAppThemeNotifier()
{
    // A signal name can be registered once per type, which the static initializer ensures however
    // often this is called.
    static const guint signal = g_signal_new(OVAppThemeChangedSignal, GTK_TYPE_APPLICATION, G_SIGNAL_RUN_LAST, 0,
                                             nullptr, nullptr, nullptr, G_TYPE_NONE, 0);
    (void)signal;
    return G_OBJECT(ThemeApplication());
}

void OVApplyAppTheme()
{
    if (ThemeApplication()) {
        // The observer's first installation stores the desktop's state, which theme 0 needs in the
        // next lines.
        OVObserveSystemTheme();
        if (OVForcedAppearance() == OVForcedNone)
            SetPreferDark(OVAppearanceOfTheme(OVAppTheme()) == OVAppAppearance::Dark);
    }
    // The flag is updated before the signal, so that listeners already find the new state.
    OVUpdateHostDarkTheme();
    Emit();
}

OVAppAppearance OVAppearanceOfTheme(int theme)
{
    return OVAppearanceOfThemeFor(theme, OVSystemIsDark());
}

OVAppAppearance OVViewAppearance()
{
    return OVThemeLook().viewOverride ? OVAppAppearance::Dark : OVAppAppearance::None;
}

void OVApplyViewAppearance(GtkWidget* view)
{
    if (OVViewAppearance() == OVAppAppearance::Dark)
        gtk_widget_add_css_class(view, "dark");
    else
        gtk_widget_remove_css_class(view, "dark");
}

void OVObserveSystemTheme()
{
    CObserver& o = Observer();
    if (o.installed)
        return;
    o.installed = true;
    o.source = OVSystemThemeSource::ThemeName;
    // The initial state is set directly, not through the delayed check, so the first theme applied
    // is already right by the toolkit theme's name.
    OVSetSystemIsDark(ThemeNameIsDark());
    if (GtkSettings* settings = gtk_settings_get_default())
        g_signal_connect(settings, "notify::gtk-theme-name", G_CALLBACK(OnThemeNameChanged), nullptr);
    // The portal callbacks come later from the main loop. The watch id is not kept, since the
    // observer lives as long as the process.
    g_bus_watch_name(G_BUS_TYPE_SESSION, PortalName, G_BUS_NAME_WATCHER_FLAGS_AUTO_START, OnPortalAppeared,
                     OnPortalVanished, nullptr, nullptr);
}

OVSystemThemeSource OVSystemThemeSourceNow()
{
    return Observer().source;
}

uint64_t OVSystemThemeChecks()
{
    return Observer().checks;
}

void OVForceAppearanceForCheck(bool dark)
{
    // Forcing comes first: from now on OVApplyAppTheme leaves the GTK preference as set here.
    OVSetForcedAppearance(dark);
    SetPreferDark(dark);
    OVUpdateHostDarkTheme();
    Emit();
}

void OVApplyLaunchAppearance(GtkApplication* app)
{
    OVSetThemeApplication(app);
    OVSetAppThemeApplier(OVApplyAppTheme);
    OVApplyAppTheme();
    // "OVDark" alone does nothing; a nonempty "OVOpen" or "OVScreenshot" must come with it. It is
    // handled after the normal theme, so the forced appearance has the last word.
    const bool check = !OVArgumentValue("OVOpen").value_or("").empty() ||
                       !OVArgumentValue("OVScreenshot").value_or("").empty();
    if (const std::optional<bool> dark = OVUserDefaults::Standard().Bool("OVDark"); check && dark)
        OVForceAppearanceForCheck(*dark);
}

}  // namespace ov::gtk
