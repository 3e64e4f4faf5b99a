// The theme in the application of this process under Xvfb and a private D-Bus session, with a
// fake desktop portal (a GDBus service of the test on its own bus connection): theme 0 follows
// the desktop's switch within the delay (the application's prefer-dark setting, the pane's
// "dark" class, the core's flag), theme 2 ignores it, theme 3 makes the windows dark, an older
// portal is read with Read, and without a portal the views stay light.

#include "app/documents/gtk/document_window.h"
#include "app/pane/gtk/editor_pane.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/settings/gtk/appearance.h"
#include "app/settings/theme.h"
#include "app/shell/gtk/ov_application.h"
#include "core/runtime/host/doc_hooks.h"
#include "tests/app/shell/gtk/gtk_test_support.h"
#include "tests/app/shell/gtk/application_end.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace ov::gtk;

// Drives the theme of an application running in this process from a desktop portal that the test
// itself serves. CFakePortal answers reads and emits changes on its own bus connection, and both
// sides are served by the one main loop. A change therefore takes effect only while the test spins
// that loop, and each step waits on a counter or a state before it checks. The fixture starts the
// application, finds its single pane and counts theme signals in m_emitted. What is compared is
// the window setting, the pane's class, its drawing flag and the core's flag.
constexpr const char* PortalXml = R"(<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="ReadOne"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
    <method name="Read"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
    <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
  </interface>
</node>)";

// The desktop portal's Settings interface with one value, "color-scheme"; an older portal
// answers ReadOne with UnknownMethod.
class CFakePortal {
public:
    CFakePortal(uint32_t scheme, bool readOne) : m_scheme(scheme), m_readOne(readOne)
    {
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        // A separate connection instead of the process's shared one, so that closing it in the
        // destructor takes away the portal and not the application's own link to the bus. The
        // message bus flag makes GDBus register with the bus, without which no name can be owned.
        m_bus = g_dbus_connection_new_for_address_sync(
            address, GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        g_free(address);
        // Without a bus the ids stay 0 and the destructor skips its steps; Acquired() stays false,
        // so StartPortal reports the failure.
        if (!m_bus)
            return;
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(PortalXml, nullptr);
        static const GDBusInterfaceVTable table = {OnCall, nullptr, nullptr, {}};
        m_object = g_dbus_connection_register_object(m_bus, "/org/freedesktop/portal/desktop", node->interfaces[0],
                                                      &table, this, nullptr, nullptr);
        // The registration holds its own reference to the interface description, so the parsed
        // node can go at once.
        g_dbus_node_info_unref(node);
        // The name is asked for after the object is registered, so a client that reacts to the
        // name already finds the object. The answer arrives through the main loop, hence
        // Acquired().
        m_owner = g_bus_own_name_on_connection(m_bus, "org.freedesktop.portal.Desktop", G_BUS_NAME_OWNER_FLAGS_NONE,
                                               OnAcquired, nullptr, this, nullptr);
    }
    ~CFakePortal()
    {
        // Taken down in the reverse order: the name goes first, then the object behind it, and the
        // connection last.
        if (m_owner)
            g_bus_unown_name(m_owner);
        if (m_object)
            g_dbus_connection_unregister_object(m_bus, m_object);
        if (m_bus) {
            g_dbus_connection_flush_sync(m_bus, nullptr, nullptr);
            g_dbus_connection_close_sync(m_bus, nullptr, nullptr);
            g_object_unref(m_bus);
        }
    }
    bool Acquired() const { return m_bAcquired; }
    int Reads() const { return m_nReads; }
    void Switch(uint32_t scheme)
    {
        // The value changes before the signal is sent, so a client that reads again on hearing it
        // gets the new one. In these tests 1 makes the desktop dark and 0 light.
        m_scheme = scheme;
        g_dbus_connection_emit_signal(m_bus, nullptr, "/org/freedesktop/portal/desktop",
                                      "org.freedesktop.portal.Settings", "SettingChanged",
                                      g_variant_new("(ssv)", "org.freedesktop.appearance", "color-scheme",
                                                    g_variant_new_uint32(scheme)),
                                      nullptr);
        // Flushing only puts the signal on the bus; the application handles it later, when the
        // loop spins.
        g_dbus_connection_flush_sync(m_bus, nullptr, nullptr);
    }

private:
    static void OnAcquired(GDBusConnection*, const char*, gpointer data)
    {
        static_cast<CFakePortal*>(data)->m_bAcquired = true;
    }
    // Runs on the test's main loop, so a read is answered only while the test spins it.
    static void OnCall(GDBusConnection*, const char*, const char*, const char*, const char* method,
                       GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data)
    {
        auto* self = static_cast<CFakePortal*>(data);
        const char* space = nullptr;
        const char* key = nullptr;
        // The "&s" formats lend pointers into the parameters, so the strings are not freed here.
        g_variant_get(parameters, "(&s&s)", &space, &key);
        const bool readOne = std::string(method) == "ReadOne";
        if (readOne && !self->m_readOne) {
            // Answering consumes the invocation, so this path has to return before the normal
            // answer below.
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                                       "No such method");
            return;
        }
        // Counts answered reads only; a refused ReadOne does not raise it, so with an older portal
        // Reads() > 0 means that the fallback to Read worked.
        ++self->m_nReads;
        // The new variant is floating and is taken over by the container built around it, so
        // nothing is released here. For scheme 1, ReadOne gives one variant around the number and
        // Read gives two.
        GVariant* value = g_variant_new_uint32(self->m_scheme);
        // Read wraps the value in one more variant.
        g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(v)", readOne ? value : g_variant_new_variant(value)));
    }

    GDBusConnection* m_bus = nullptr;
    guint m_object = 0;
    guint m_owner = 0;
    uint32_t m_scheme;
    bool m_readOne;
    bool m_bAcquired = false;
    int m_nReads = 0;
};

bool PreferDark()
{
    // g_object_get writes a whole gboolean, which is an int, so a C++ bool would be too small for
    // it.
    gboolean dark = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
    return dark;
}

class AppearanceWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OV_REQUIRE_DISPLAY();
        ASSERT_TRUE(GtkTestStartApplication(m_app, "Appearance"));
        ASSERT_EQ(OVOpenDocuments().size(), 1u);
        const std::vector<OvEditorView*> panes = OVDocumentPanes(OVOpenDocuments().front().id);
        ASSERT_EQ(panes.size(), 1u);
        m_pane = panes.front();
        // The handler writes into m_emitted through a raw pointer, so TearDown disconnects it
        // before the fixture goes. The unary plus turns the lambda into the plain function pointer
        // that G_CALLBACK casts.
        m_signal = g_signal_connect(OVAppThemeNotifier(), OVAppThemeChangedSignal,
                                    G_CALLBACK(+[](GObject*, gpointer data) { ++*static_cast<int*>(data); }),
                                    &m_emitted);
        // The launch installed the observer: without a portal it settles on the theme's name.
        ASSERT_TRUE(SpinUntil([] { return OVSystemThemeSourceNow() == OVSystemThemeSource::ThemeName; }));
    }
    void TearDown() override
    {
        // gtest calls TearDown even when SetUp stopped early, and then there may be no application
        // to end.
        if (!m_app)
            return;
        g_signal_handler_disconnect(OVAppThemeNotifier(), m_signal);
        OVSetAppTheme(0);
        GtkTestQuitAndEnd(m_app);
    }
    bool PaneDark() const { return gtk_widget_has_css_class(GTK_WIDGET(m_pane), "dark"); }
    // Not the same as PaneDark(): under theme 3 the pane draws dark without having the class,
    // because the window is dark already.
    bool PaneDrawsDark() const { return OVPaneOf(m_pane)->dark; }
    // Waits for the portal's name and the first read's check.
    void StartPortal(CFakePortal& portal)
    {
        ASSERT_TRUE(SpinUntil([&] { return portal.Acquired(); }));
        // The source alone is not enough. In the second pass it may still say Portal from the one
        // just destroyed, while the read count belongs to the new object and starts at 0.
        ASSERT_TRUE(SpinUntil([&] {
            return OVSystemThemeSourceNow() == OVSystemThemeSource::Portal && portal.Reads() > 0;
        }));
    }
    // Waits until one more delayed check after a desktop switch has run.
    static bool WaitForCheck(uint64_t before)
    {
        // The caller takes the count before it switches the desktop. Waiting for a check and not
        // for a visible change also works where nothing should change, as under theme 2.
        return SpinUntil([before] { return OVSystemThemeChecks() > before; });
    }

    OvApplication* m_app = nullptr;
    OvEditorView* m_pane = nullptr;
    gulong m_signal = 0;
    int m_emitted = 0;
};

TEST_F(AppearanceWindowTest, WithoutAPortalTheViewsStayLight)
{
    OVSetAppTheme(0);
    EXPECT_FALSE(OVSystemIsDark());
    EXPECT_FALSE(PreferDark());
    EXPECT_FALSE(PaneDark());
    EXPECT_FALSE(PaneDrawsDark());
    EXPECT_FALSE(ov::IsDarkThemeHost());
}

TEST_F(AppearanceWindowTest, Theme0FollowsTheDesktopAndTheme2IgnoresIt)
{
    struct CPortalCase {
        const char* name;
        bool readOne;  // false: an older portal with Read only
    };
    for (const CPortalCase& c : {CPortalCase {"read_one", true}, CPortalCase {"older_portal_read", false}}) {
        SCOPED_TRACE(c.name);
        OVSetAppTheme(0);
        // Made anew in each pass and destroyed at its end, starting dark so that the first read
        // already has a visible effect.
        CFakePortal portal(1, c.readOne);
        StartPortal(portal);
        // Waits once more, since an answered read does not yet mean that the theme has been
        // applied.
        ASSERT_TRUE(SpinUntil([&] { return PaneDark(); })) << "the desktop is dark from the first read";
        EXPECT_FALSE(PreferDark()) << "theme 0 keeps light windows on a dark desktop";
        EXPECT_TRUE(PaneDrawsDark());
        EXPECT_TRUE(ov::IsDarkThemeHost());

        uint64_t checks = OVSystemThemeChecks();
        portal.Switch(0);
        ASSERT_TRUE(WaitForCheck(checks));
        EXPECT_FALSE(PaneDark());
        EXPECT_FALSE(PaneDrawsDark());
        EXPECT_FALSE(ov::IsDarkThemeHost());

        OVSetAppTheme(2);
        EXPECT_TRUE(PaneDark()) << "theme 2: dark editors in light windows";
        EXPECT_FALSE(PreferDark());
        // Taken after theme 2 was set, so the signal of that change is not counted against the
        // desktop switch.
        const int emitted = m_emitted;
        checks = OVSystemThemeChecks();
        portal.Switch(1);
        ASSERT_TRUE(WaitForCheck(checks));
        EXPECT_EQ(m_emitted, emitted) << "theme 2 is not applied again on a switch";
        // The desktop is still followed under theme 2; only its effect on the views is held back.
        EXPECT_TRUE(OVSystemIsDark());
        checks = OVSystemThemeChecks();
        // Leaves the desktop light, which shows that the pane's dark look is theme 2's own and
        // that the dark windows of theme 3 below do not come from the desktop.
        portal.Switch(0);
        ASSERT_TRUE(WaitForCheck(checks));
        EXPECT_TRUE(PaneDark());

        OVSetAppTheme(3);
        EXPECT_TRUE(PreferDark()) << "theme 3: dark windows";
        EXPECT_FALSE(PaneDark()) << "the view inherits the window's dark look";
        EXPECT_TRUE(PaneDrawsDark());
        EXPECT_TRUE(ov::IsDarkThemeHost());
        OVSetAppTheme(0);
        EXPECT_FALSE(PreferDark());
    }
    // The portal went: the theme's name counts again.
    ASSERT_TRUE(SpinUntil([] { return OVSystemThemeSourceNow() == OVSystemThemeSource::ThemeName; }));
}

}  // namespace
