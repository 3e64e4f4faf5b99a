// Key strings of real key presses: keys typed into a window through xdotool under Xvfb (a US
// layout) and read from the toolkit's key events.

#include "app/commands/gtk/key_event.h"
#include "app/shell/strings.h"
#include "tests/app/shell/gtk/gtk_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// From GDK's X11 header, whose macros clash with GoogleTest's names.
extern "C" unsigned long gdk_x11_surface_get_xid(GdkSurface* surface);

namespace {

// The handler on the window appends to m_keys while the main loop runs, so a test sends a key and
// spins the loop until the vector grows.
class KeyEventTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OV_REQUIRE_DISPLAY();
        m_window = GTK_WINDOW(gtk_window_new());
        gtk_window_set_default_size(m_window, 200, 100);
        GtkEventController* keys = gtk_event_controller_key_new();
        // The handler holds a bare pointer to the fixture. TearDown destroys the window before the
        // fixture and its m_keys go.
        g_signal_connect(keys, "key-pressed", G_CALLBACK(+[](GtkEventControllerKey* controller, guint, guint,
                                                             GdkModifierType, gpointer self) -> gboolean {
                             GdkEvent* event = gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(controller));
                             std::optional<OVKeyString> key = ov::gtk::OVKeyOfEvent(event);
                             // xdotool presses the modifiers first, each as a key press of its
                             // own. Those must give no key string, or Press would stop waiting too
                             // early.
                             if (key)
                                 static_cast<KeyEventTest*>(self)->m_keys.push_back(*key);
                             return TRUE;
                         }),
                         this);
        // The window takes ownership of the controller, so nothing here releases it.
        gtk_widget_add_controller(GTK_WIDGET(m_window), keys);
        gtk_window_present(m_window);
        // The X window id below needs the surface, which is there once the window is mapped.
        ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(m_window)); }));
        GtkTestSettle();
        m_xid = std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(m_window))));
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even when SetUp returned early, with m_window still null.
        if (m_window)
            gtk_window_destroy(m_window);
        GtkTestSettle();
    }

    /// Types one key (an xdotool key name with modifiers) and answers the key string it gave.
    std::string Press(const std::string& key)
    {
        // Counted before the key is sent, since m_keys keeps the keys of earlier presses.
        const size_t before = m_keys.size();
        EXPECT_TRUE(GtkTestXDo(m_xid, {"key", "--window", "WID", key}));
        if (!SpinUntil([&] { return m_keys.size() > before; }))
            return "(nothing)";
        return U16ToUtf8(m_keys.back());
    }

    GtkWindow* m_window = nullptr;
    std::string m_xid;
    std::vector<OVKeyString> m_keys;
};

TEST_F(KeyEventTest, TypedKeysGiveTheirKeyStrings)
{
    // Shift is written as $ only where the character doesn't already show it: ctrl+shift+z gives
    // $@z, but shift+3 gives plain #. Function keys count up from U+F704, so F3 is U+F706.
    struct CCase {
        const char* typed;
        std::u16string_view key;
    } cases[] = {
        {"ctrl+shift+z", u"$@z"},
        {"ctrl+shift+bracketright", u"@}"},
        {"shift+F3", u"$\uF706"},
        {"shift+Tab", u"\x19"},
        {"shift+3", u"#"},
        {"ctrl+a", u"@a"},
        {"alt+Left", u"~\uF702"},
        {"Escape", u"\x1b"},
        {"ctrl+Return", u"@\r"},
        {"ctrl+space", u"@ "},
        {"F12", u"\uF70F"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(Press(c.typed), U16ToUtf8(c.key));
    }
}

}  // namespace
