// The key maps in real document windows of the application in this process under Xvfb:
// keys typed through xdotool meet the applied map before the pane, the menu bar shows the
// keys the service gives, a stored change takes a key away, a text entry keeps its own word
// moves, a key-assignment field captures keys, a dead key composes, a modal window stops
// every key, Repeat Last Command runs the last menu command again, a file opened takes the
// keys of the configuration its name chooses at once, and a menu opened by a click stays open
// while the keys change (the bar shows them once it closed).

#include "app/commands/gtk/command_actions.h"
#include "app/commands/gtk/keyboard_service.h"
#include "app/commands/last_command.h"
#include "app/documents/gtk/document_window.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/settings/user_defaults.h"
#include "app/shell/gtk/ov_application.h"
#include "app/shell/strings.h"

#include "tests/app/shell/gtk/application_end.h"
#include "tests/app/shell/gtk/gtk_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

// From GDK's X11 header, whose macros clash with GoogleTest's names.
extern "C" unsigned long gdk_x11_surface_get_xid(GdkSurface* surface);

namespace {

using namespace ov::gtk;

class KeyMapWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OV_REQUIRE_DISPLAY();
        OVUserDefaults::Standard().Remove("OVKeyboard");
        int serial = 0;
        ASSERT_TRUE(GtkTestStartApplication(m_app, "Keys", &serial));
        m_file = GtkTestRoot() / ("keys-" + std::to_string(serial) + ".txt");
        ASSERT_TRUE(GtkTestOpenWritten(m_app, m_file, "one two three", m_doc));
        // Read to its end first: while it is read its commands are off and its text is not all there.
        ASSERT_TRUE(SpinUntil([&] { return !OVDocumentOf(m_doc)->Reading(); }));
        m_window = OVDocumentWindow(m_doc);
        ASSERT_TRUE(GtkTestFocusWindow(m_window));
        m_xid = std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(m_window))));
        FocusPane();
    }
    void TearDown() override
    {
        OVUserDefaults::Standard().Remove("OVKeyboard");
        if (!m_app)
            return;
        OVKeyboardService().Reapply();
        if (GtkWidget* question = OVOpenQuestion())
            gtk_dialog_response(GTK_DIALOG(question), GTK_RESPONSE_REJECT);
        GtkTestQuitAndEnd(m_app);
    }

    OvEditorView* Pane() { return OVDocumentPanes(m_doc).front(); }
    void FocusPane()
    {
        gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(Pane())));
        GtkTestSettle();
    }
    std::string Text() { return U16ToUtf8(OVDocumentOf(m_doc)->CoreDocument()->GetText()); }
    bool Key(const std::string& key) { return GtkTestXDo(m_xid, {"key", "--window", "WID", key}); }
    // Waits until the keys typed before were handled: a key that did nothing shows nothing,
    // so a marker the pane types after them ends the wait.
    void Settle()
    {
        const std::string before = Text();
        const size_t marks = size_t(std::count(before.begin(), before.end(), '#'));
        ASSERT_TRUE(Key("numbersign"));
        ASSERT_TRUE(SpinUntil([&] {
            const std::string text = Text();
            return size_t(std::count(text.begin(), text.end(), '#')) > marks;
        }));
    }
    static std::string Read(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The "accel" attribute of the File menu's Save item in the menu bar.
    std::string SaveAccel()
    {
        GMenuModel* bar = gtk_application_get_menubar(GTK_APPLICATION(m_app));
        GMenuModel* file = g_menu_model_get_item_link(bar, 0, G_MENU_LINK_SUBMENU);
        std::string accel = "(no item)";
        for (int s = 0; s < g_menu_model_get_n_items(file); ++s) {
            GMenuModel* section = g_menu_model_get_item_link(file, s, G_MENU_LINK_SECTION);
            for (int i = 0; section && i < g_menu_model_get_n_items(section); ++i) {
                gchar* label = nullptr;
                gchar* value = nullptr;
                g_menu_model_get_item_attribute(section, i, G_MENU_ATTRIBUTE_LABEL, "s", &label);
                if (label && std::string(label) == "Save")
                    accel = g_menu_model_get_item_attribute(section, i, "accel", "s", &value) ? value : "";
                g_free(label);
                g_free(value);
            }
            if (section)
                g_object_unref(section);
        }
        g_object_unref(file);
        return accel;
    }
    // Runs act under another keyboard layout of this run's own X server (setxkbmap's
    // arguments), once the toolkit knows keyval on it; the US layout comes back afterwards.
    // False when the layout never came or act answered false.
    bool WithLayout(std::vector<std::string> layout, guint keyval, const std::function<bool()>& act)
    {
        layout.insert(layout.begin(), "setxkbmap");
        if (!GtkTestRunProgram(layout))
            return false;
        const bool done = SpinUntil([&] {
            GdkKeymapKey* found = nullptr;
            int count = 0;
            const bool has = gdk_display_map_keyval(gdk_display_get_default(), keyval, &found, &count);
            g_free(found);
            return has && count > 0;
        }) && act();
        EXPECT_TRUE(GtkTestRunProgram({"setxkbmap", "-layout", "us"}));
        return done;
    }
    void Store(const char* json)
    {
        ASSERT_TRUE(OVUserDefaults::Standard().SetJson("OVKeyboard", json));
        OVKeyboardService().Reapply();
    }
    GtkWidget* AddEntry(const char* text)
    {
        GtkWidget* content = gtk_window_get_child(m_window);
        EXPECT_TRUE(GTK_IS_BOX(content));
        GtkWidget* entry = gtk_entry_new();
        gtk_editable_set_text(GTK_EDITABLE(entry), text);
        gtk_box_prepend(GTK_BOX(content), entry);
        gtk_widget_grab_focus(entry);
        SpinUntil([&] { return gtk_widget_has_focus(gtk_widget_get_first_child(entry)) || gtk_widget_has_focus(entry); });
        gtk_editable_set_position(GTK_EDITABLE(entry), -1);
        return entry;
    }

    OvApplication* m_app = nullptr;
    uint64_t m_doc = 0;
    GtkWindow* m_window = nullptr;
    std::string m_xid;
    std::filesystem::path m_file;
};

TEST_F(KeyMapWindowTest, CtrlZUndoesAndCtrlSSavesWithTheKeyOnTheMenu)
{
    ASSERT_TRUE(Key("x"));
    ASSERT_TRUE(SpinUntil([&] { return Text() == "xone two three"; })) << Text();
    ASSERT_TRUE(Key("ctrl+z"));
    EXPECT_TRUE(SpinUntil([&] { return Text() == "one two three"; })) << Text();
    ASSERT_TRUE(Key("y"));
    ASSERT_TRUE(SpinUntil([&] { return Text() == "yone two three"; }));
    EXPECT_EQ(SaveAccel(), "<Control>s");
    ASSERT_TRUE(Key("ctrl+s"));
    EXPECT_TRUE(SpinUntil([&] { return Read(m_file) == "yone two three"; })) << Read(m_file);
    ASSERT_NE(OVLastCommand(), nullptr);
    EXPECT_EQ(OVLastCommand()->action, "saveDocument:") << "a key run through its item is the last command";
    EXPECT_EQ(OVLastCommand()->title, "Save");
}

TEST_F(KeyMapWindowTest, AStoredRemovalTakesCtrlSAwayFromSaveAndItsMenuItem)
{
    Store(R"({"Text": {"@s": ""}})");
    EXPECT_EQ(SaveAccel(), "");
    ASSERT_TRUE(Key("z"));
    ASSERT_TRUE(SpinUntil([&] { return Text() == "zone two three"; }));
    ASSERT_TRUE(Key("ctrl+s"));
    Settle();
    EXPECT_EQ(Read(m_file), "one two three");
    Store("{}");
    EXPECT_EQ(SaveAccel(), "<Control>s") << "an empty entry is the default map";
    // A store naming the configuration twice (edited by hand): its last entry holds.
    Store(R"({"Text": {}, "Text": {"@s": ""}})");
    EXPECT_EQ(SaveAccel(), "");
    Store(R"({"Text": {"@s": ""}, "Text": {}})");
    EXPECT_EQ(SaveAccel(), "<Control>s");
}

// A key of another layout (Control+Ö of a German keyboard) given to Save: the menu bar shows it
// on Save's item, and the key saves.
TEST_F(KeyMapWindowTest, AKeyOfAnotherLayoutShowsOnTheMenuAndActs)
{
    Store(R"({"Text": {"@\u00f6": "ID_FILE_SAVE", "@s": ""}})");
    EXPECT_EQ(SaveAccel(), "<Control>odiaeresis");
    ASSERT_TRUE(Key("q"));
    ASSERT_TRUE(SpinUntil([&] { return Text() == "qone two three"; }));
    const bool saved = WithLayout({"-layout", "de"}, GDK_KEY_odiaeresis, [&] {
        return Key("ctrl+odiaeresis") && SpinUntil([&] { return Read(m_file) == "qone two three"; });
    });
    EXPECT_TRUE(saved) << Read(m_file);
}

TEST_F(KeyMapWindowTest, CtrlLeftInATextEntryMovesItsCursorNotTheCaret)
{
    const int64_t column = OVCaretColumn(Pane());
    GtkWidget* entry = AddEntry("one two three");
    ASSERT_EQ(gtk_editable_get_position(GTK_EDITABLE(entry)), 13);
    ASSERT_TRUE(Key("ctrl+Left"));
    EXPECT_TRUE(SpinUntil([&] { return gtk_editable_get_position(GTK_EDITABLE(entry)) == 8; }))
        << gtk_editable_get_position(GTK_EDITABLE(entry));
    EXPECT_EQ(OVCaretColumn(Pane()), column);
}

TEST_F(KeyMapWindowTest, ACapturingFieldReceivesKeysAndLetsTabPass)
{
    GtkWidget* entry = AddEntry("");
    std::vector<std::string> got;
    OVKeyboardCaptureKeysInField(entry, [&](const OVKeyString& key) { got.push_back(U16ToUtf8(key)); });
    ASSERT_TRUE(Key("ctrl+s"));
    ASSERT_TRUE(SpinUntil([&] { return !got.empty(); }));
    EXPECT_EQ(got, (std::vector<std::string> {"@s"}));
    ASSERT_TRUE(Key("Tab"));
    EXPECT_TRUE(SpinUntil([&] { return !gtk_widget_has_focus(gtk_widget_get_first_child(entry)); }))
        << "Tab moves the focus on";
    EXPECT_EQ(got.size(), 1u);
    EXPECT_EQ(Read(m_file), "one two three");
}

TEST_F(KeyMapWindowTest, APlainKeyOfTheMapActsButADeadKeyComposesFirst)
{
    Store(R"({"Text": {"e": "ID_EDIT_SELECT_ALL"}})");
    ASSERT_TRUE(Key("e"));
    ASSERT_TRUE(SpinUntil([&] { return OVSelectedTextLimit(Pane(), 0) == std::u16string(u"one two three"); }));
    EXPECT_EQ(Text(), "one two three");
    ASSERT_TRUE(Key("End"));
    ASSERT_TRUE(SpinUntil([&] { return !OVHasSelection(Pane()); }));
    // The international layout's apostrophe is a dead acute.
    const bool composed = WithLayout({"-layout", "us", "-variant", "intl"}, GDK_KEY_dead_acute, [&] {
        if (!Key("dead_acute") || !SpinUntil([&] { return OVHasMarkedText(OVTextViewOf(Pane())); }))
            return false;
        return Key("e") && SpinUntil([&] { return Text() == "one two three\u00e9"; });
    });
    EXPECT_TRUE(composed) << Text();
}

TEST_F(KeyMapWindowTest, NoKeyIsHandledWhileAModalWindowIsUp)
{
    ASSERT_TRUE(Key("w"));
    ASSERT_TRUE(SpinUntil([&] { return Text() == "wone two three"; }));
    // The user types into the modal window that has the focus; a mark typed after Ctrl+S in
    // its entry shows the key was handled.
    GtkWindow* modal = GTK_WINDOW(gtk_window_new());
    GtkWidget* entry = gtk_entry_new();
    gtk_window_set_child(modal, entry);
    gtk_window_set_modal(modal, TRUE);
    gtk_window_set_transient_for(modal, m_window);
    ASSERT_TRUE(GtkTestFocusWindow(modal));
    const std::string modalXid = std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(modal))));
    ASSERT_TRUE(GtkTestXDo(modalXid, {"key", "--window", "WID", "ctrl+s", "numbersign"}));
    EXPECT_TRUE(SpinUntil([&] { return std::string(gtk_editable_get_text(GTK_EDITABLE(entry))) == "#"; }));
    EXPECT_EQ(Read(m_file), "one two three");
    gtk_window_destroy(modal);
    // The document window takes the focus back (the X server's focus left with the modal).
    EXPECT_TRUE(GtkTestFocusWindow(m_window));
}

TEST_F(KeyMapWindowTest, CtrlShiftGRepeatsTheLastMenuCommand)
{
    // Select All chosen in the menu: the menu, opened, brings its items' states up to date and
    // activates the action in the application.
    OVUpdateCommandStates();
    g_action_group_activate_action(G_ACTION_GROUP(m_app), "selectAll", g_variant_new_int64(0));
    ASSERT_TRUE(SpinUntil([&] { return OVHasSelection(Pane()); }));
    ASSERT_NE(OVLastCommand(), nullptr);
    EXPECT_EQ(OVLastCommand()->action, "selectAll:");
    // An activation from another process over D-Bus has no menu item: it is not recorded.
    bool answered = false;
    const char* busName = g_application_get_application_id(G_APPLICATION(m_app));
    const char* path = g_application_get_dbus_object_path(G_APPLICATION(m_app));
    GVariantBuilder params;
    g_variant_builder_init(&params, G_VARIANT_TYPE("av"));
    g_variant_builder_add(&params, "v", g_variant_new_int64(0));
    g_dbus_connection_call(g_application_get_dbus_connection(G_APPLICATION(m_app)), busName, path, "org.gtk.Actions",
                           "Activate", g_variant_new("(sava{sv})", "arrangeInFront", &params, nullptr), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                           +[](GObject* bus, GAsyncResult* result, gpointer done) {
                               GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr);
                               if (reply)
                                   g_variant_unref(reply);
                               *static_cast<bool*>(done) = true;
                           },
                           &answered);
    ASSERT_TRUE(SpinUntil([&] { return answered; }));
    EXPECT_EQ(OVLastCommand()->action, "selectAll:");
    // A click in the pane drops the selection.
    ASSERT_TRUE(GtkTestClickAt(GTK_WIDGET(OVTextViewOf(Pane())), 30, 8));
    ASSERT_TRUE(SpinUntil([&] { return !OVHasSelection(Pane()); }));
    ASSERT_TRUE(Key("ctrl+shift+g"));
    EXPECT_TRUE(SpinUntil([&] { return OVSelectedTextLimit(Pane(), 0) == std::u16string(u"one two three"); }));
}

// A file whose name chooses another configuration (.html), opened into the window that has
// the keys: the keys stored for that configuration act at once, the window never having
// been activated again (the open brought no change of the active window).
TEST_F(KeyMapWindowTest, AFileOpenedTakesTheKeysOfTheConfigurationItsNameChoosesAtOnce)
{
    Store(R"({"HTML": {"e": "ID_EDIT_SELECT_ALL"}})");
    uint64_t page = 0;
    const std::filesystem::path html = m_file.parent_path() / (m_file.stem().string() + ".html");
    ASSERT_TRUE(GtkTestOpenWritten(m_app, html, "<p>one</p>", page));
    ASSERT_TRUE(SpinUntil([&] { return !OVDocumentOf(page)->Reading(); }));
    ASSERT_EQ(OVDocumentWindow(page), m_window) << "opened as a tab of the active window";
    ASSERT_EQ(OVDocumentConfiguration(page), "HTML");
    OvEditorView* pane = OVDocumentPanes(page).front();
    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(pane)));
    ASSERT_TRUE(Key("e"));
    EXPECT_TRUE(SpinUntil([&] { return OVSelectedTextLimit(pane, 0) == std::u16string(u"<p>one</p>"); }))
        << U16ToUtf8(OVDocumentOf(page)->CoreDocument()->GetText());
    EXPECT_EQ(U16ToUtf8(OVDocumentOf(page)->CoreDocument()->GetText()), "<p>one</p>") << "e ran its command";
}

// The Edit menu opened by a real click, then the keys change (a stored change applied): the
// menu stays open under the pointer and its item takes a real click; the bar shows the new
// keys once the menu has closed.
TEST_F(KeyMapWindowTest, AMenuOpenedByAClickStaysOpenWhileTheKeysChange)
{
    ASSERT_TRUE(GtkTestClickMenu(m_window, {"Edit"}));
    GtkWidget* bar = GtkTestMenuBar(m_window);
    GtkWidget* item = nullptr;
    ASSERT_TRUE(SpinUntil([&] { return (item = GtkTestLabelShowing(bar, "Select All")) != nullptr; }));
    Store(R"({"Text": {"@s": ""}})");
    ASSERT_TRUE(GtkTestSettle());
    ASSERT_NE(GtkTestOpenPopover(bar), nullptr) << "the menu stays open";
    ASSERT_EQ(GtkTestLabelShowing(bar, "Select All"), item) << "its items stay";
    ASSERT_TRUE(GtkTestWaitUntilStill(item) && GtkTestClickMiddle(item));
    EXPECT_TRUE(SpinUntil([&] { return OVSelectedTextLimit(Pane(), 0) == std::u16string(u"one two three"); }));
    EXPECT_TRUE(SpinUntil([&] { return SaveAccel().empty(); })) << SaveAccel();
}

}  // namespace
