// Configurations of documents in this process under Xvfb: the New and Select Configuration
// menus list the configurations, their actions open an untitled document in one and switch
// the current document (checked in the menu), a file opens in the configuration of its name,
// a saved configuration reaches the documents that use it, and an unknown name is refused.

#include "app/commands/gtk/command_actions.h"
#include "app/commands/last_command.h"
#include "app/documents/gtk/document_window.h"

#include "app/settings/config/config_catalogue.h"
#include "app/settings/config/config_files.h"
#include "app/settings/config/config_names.h"
#include "app/settings/gtk/appearance.h"
#include "app/settings/gtk/settings_toolkit.h"
#include "app/shell/gtk/ov_application.h"
#include "app/shell/strings.h"
#include "core/runtime/config/config_core.h"
#include "tests/app/shell/gtk/gtk_test_support.h"
#include "tests/app/shell/gtk/application_end.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace ov::gtk;

// The submenu of the menu bar's item label, then of its item sublabel (through sections).
GMenuModel* Submenu(GMenuModel* menu, const std::string& label)
{
    // A null menu ends the loop at once and returns null, so nested calls such as the one for
    // "Tools" and then "Select Configuration" need no check between them.
    for (int i = 0; menu && i < g_menu_model_get_n_items(menu); ++i) {
        // A section is searched depth first, before later items, so the first match in menu order
        // wins.
        if (GMenuModel* section = g_menu_model_get_item_link(menu, i, G_MENU_LINK_SECTION))
            if (GMenuModel* found = Submenu(section, label))
                return found;
        // Stays null when the item has no string label, which is why the match tests it before
        // comparing. The attribute is a copy to be freed, and the comparison must come before
        // that.
        gchar* text = nullptr;
        g_menu_model_get_item_attribute(menu, i, G_MENU_ATTRIBUTE_LABEL, "s", &text);
        const bool match = text && label == text;
        g_free(text);
        if (match)
            return g_menu_model_get_item_link(menu, i, G_MENU_LINK_SUBMENU);
    }
    return nullptr;
}

// "label=action" of every item below menu, sections flattened.
void ItemsOf(GMenuModel* menu, std::vector<std::string>& items)
{
    // A null menu adds nothing, so a submenu that was not found shows up in the callers as a wrong
    // size.
    for (int i = 0; menu && i < g_menu_model_get_n_items(menu); ++i) {
        // The item that holds a section gives no entry of its own; only the items inside it are
        // listed.
        if (GMenuModel* section = g_menu_model_get_item_link(menu, i, G_MENU_LINK_SECTION)) {
            ItemsOf(section, items);
            continue;
        }
        gchar *label = nullptr, *action = nullptr;
        g_menu_model_get_item_attribute(menu, i, G_MENU_ATTRIBUTE_LABEL, "s", &label);
        g_menu_model_get_item_attribute(menu, i, G_MENU_ATTRIBUTE_ACTION, "s", &action);
        // A missing label or action becomes an empty string, as a std::string cannot be built from
        // null. An item without an action would read "Ruby=".
        items.push_back(std::string(label ? label : "") + "=" + (action ? action : ""));
        g_free(label);
        g_free(action);
    }
}

// The place of name in OVConfigurationNames, used both as an index into the menu items and as the
// tag of the configuration actions. An unknown name gives the size of the list, one past its end,
// so callers must pass a name that exists.
int64_t IndexOf(const char16_t* name)
{
    const std::vector<std::u16string> names = OVConfigurationNames();
    return std::find(names.begin(), names.end(), name) - names.begin();
}

class DocumentConfigurationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OV_REQUIRE_DISPLAY();
        int serial = 0;
        // A fatal failure here skips the test body, but GoogleTest still runs TearDown, which
        // therefore has to cope with a null m_app.
        ASSERT_TRUE(GtkTestStartApplication(m_app, "Configs", &serial));
        m_folder = GtkTestCaseFolder("configs", serial);
    }
    void TearDown() override
    {
        if (!m_app)
            return;
        GtkTestQuitAndEnd(m_app);
    }
    // Activates an action as its menu item does, with tag as the int64 parameter. The assertion
    // leaves only this helper when the action is disabled: the failure is recorded and the calling
    // test goes on.
    void Activate(const char* action, int64_t tag)
    {
        // The enabled flag read next is as of the last update, so the states are refreshed first.
        OVUpdateCommandStates();
        ASSERT_TRUE(g_action_group_get_action_enabled(G_ACTION_GROUP(m_app), action)) << action;
        g_action_group_activate_action(G_ACTION_GROUP(m_app), action, g_variant_new_int64(tag));
    }
    OvApplication* m_app = nullptr;
    std::filesystem::path m_folder;
};

TEST_F(DocumentConfigurationTest, TheMenusListTheConfigurationsAndTheirActionsSwitch)
{
    GMenuModel* bar = gtk_application_get_menubar(GTK_APPLICATION(m_app));
    std::vector<std::string> select, fresh;
    ItemsOf(Submenu(Submenu(bar, "Tools"), "Select Configuration"), select);
    ItemsOf(Submenu(Submenu(bar, "File"), "New"), fresh);
    const size_t count = OVConfigurationNames().size();
    // One more than the configurations, for the closing Define Configurations item. Fatal, because
    // the items are indexed below.
    ASSERT_EQ(select.size(), count + 1);
    EXPECT_EQ(select[size_t(IndexOf(u"Ruby"))], "Ruby=app.selectConfiguration");
    EXPECT_EQ(select.back(), "Define Configurations\u2026=app.defineConfigurations");
    ASSERT_EQ(fresh.size(), count);
    EXPECT_EQ(fresh[size_t(IndexOf(u"Text"))], "Text=app.newDocument") << "the default one has Ctrl+N";
    EXPECT_EQ(fresh[size_t(IndexOf(u"HTML"))], "HTML=app.newDocumentWithConfiguration");

    // File → New → HTML: an untitled document in HTML.
    const std::vector<uint64_t> before = OVDocumentsByActivation();
    Activate("newDocumentWithConfiguration", IndexOf(u"HTML"));
    // Read straight after the activation: the new document has to be current by then, while its
    // configuration may arrive later and is waited for.
    const uint64_t fresh_id = OVCurrentDocumentId();
    EXPECT_EQ(std::count(before.begin(), before.end(), fresh_id), 0) << "a new document";
    EXPECT_TRUE(SpinUntil([&] { return OVDocumentConfiguration(fresh_id) == "HTML"; }));
    EXPECT_TRUE(OVDocumentPath(fresh_id).empty());

    // Tools → Select Configuration → Ruby: the current document switches and is checked.
    Activate("selectConfiguration", IndexOf(u"Ruby"));
    EXPECT_TRUE(SpinUntil([&] { return OVDocumentConfiguration(fresh_id) == "Ruby"; }));
    OVUpdateCommandStates();
    // The state is the int64 tag of the checked item, so it compares directly with IndexOf. The
    // caller owns the returned reference.
    GVariant* state = g_action_group_get_action_state(G_ACTION_GROUP(m_app), "selectConfiguration");
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(g_variant_get_int64(state), IndexOf(u"Ruby"));
    g_variant_unref(state);
    EXPECT_FALSE(g_action_group_get_action_enabled(G_ACTION_GROUP(m_app), "defineConfigurations"));
    EXPECT_FALSE(g_action_group_get_action_enabled(G_ACTION_GROUP(m_app), "showConfigurationProperties"));
    // The refusal must return false and also leave the earlier choice, Ruby, in place.
    EXPECT_FALSE(OVSetDocumentConfiguration(fresh_id, "No Such Configuration"));
    EXPECT_EQ(OVDocumentConfiguration(fresh_id), "Ruby");
}

// Tools > Select Configuration > Ruby, then a configuration is added ahead of Ruby in the list:
// Repeat Last Command selects Ruby again (by its name, not its old place). A configuration
// chosen and then deleted: repeating it says so in words and selects nothing else.
TEST_F(DocumentConfigurationTest, RepeatingASelectedConfigurationSelectsItByName)
{
    Activate("newDocumentWithConfiguration", IndexOf(u"HTML"));
    const uint64_t id = OVCurrentDocumentId();
    ASSERT_TRUE(SpinUntil([&] { return OVDocumentConfiguration(id) == "HTML"; }));
    Activate("selectConfiguration", IndexOf(u"Ruby"));
    ASSERT_TRUE(SpinUntil([&] { return OVDocumentConfiguration(id) == "Ruby"; }));
    ASSERT_NE(OVLastCommand(), nullptr);
    ASSERT_EQ(OVLastCommand()->action, "selectConfiguration:");
    const int64_t before = IndexOf(u"Ruby");
    ASSERT_TRUE(OVNewConfiguration(u"Aaa Added First", 0));
    // The test rests on this shift. If Ruby stood at 5 it is now at 6, and a repeat by the old tag
    // 5 would pick its neighbour; without the shift both ways would give Ruby.
    ASSERT_EQ(IndexOf(u"Ruby"), before + 1) << "Ruby moved down one place";
    // Moves the document off Ruby, so that the repeat has a change to make.
    ASSERT_TRUE(OVSetDocumentConfiguration(id, "Text"));
    Activate("repeatLastCommand", 0);
    EXPECT_TRUE(SpinUntil([&] { return OVDocumentConfiguration(id) == "Ruby"; }))
        << "not " << OVDocumentConfiguration(id);

    // Makes the added configuration the last command, so that the repeat after its deletion refers
    // to a missing name.
    Activate("selectConfiguration", IndexOf(u"Aaa Added First"));
    ASSERT_TRUE(SpinUntil([&] { return OVDocumentConfiguration(id) == "Aaa Added First"; }));
    ASSERT_TRUE(OVSetDocumentConfiguration(id, "Text"));
    ASSERT_TRUE(OVDeleteConfiguration(u"Aaa Added First"));
    Activate("repeatLastCommand", 0);
    GtkWidget* message = nullptr;
    ASSERT_TRUE(SpinUntil([&] { return (message = GtkTestMessageShowing()) != nullptr; }));
    EXPECT_EQ(GtkTestStringProperty(message, "text"), "There is no configuration named \u201cAaa Added First\u201d.");
    // Answers the message so that it does not stay open into the teardown.
    gtk_dialog_response(GTK_DIALOG(message), GTK_RESPONSE_OK);
    EXPECT_EQ(OVDocumentConfiguration(id), "Text") << "nothing else is selected in its place";
}

TEST_F(DocumentConfigurationTest, FilesOpenInTheirConfigurationAndFollowItsSaves)
{
    // The cases cover a match by extension, one by a whole name without extension (Rakefile), an
    // extension in capitals, and data.csv, which gets Text.
    struct CCase {
        const char* file;
        const char* config;
    } cases[] = {{"main.cpp", "C++"}, {"index.html", "HTML"}, {"Rakefile", "Ruby"}, {"notes.TXT", "Text"},
                 {"data.csv", "Text"}};
    uint64_t cpp = 0;
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.file);
        const std::filesystem::path path = m_folder / c.file;
        // The temporary stream is destroyed at the end of the statement, so the text is on disk
        // before the file is opened.
        std::ofstream(path) << "text\n";
        std::string error;
        const uint64_t id = OVOpenDocument(GTK_APPLICATION(m_app), path.string(), error);
        ASSERT_NE(id, 0u) << error;
        EXPECT_TRUE(SpinUntil([&] { return !OVDocumentOf(id)->Reading(); }));
        EXPECT_EQ(OVDocumentConfiguration(id), c.config);
        if (std::string(c.config) == "C++")
            cpp = id;
    }
    // A save of C++ with a colour of its own reaches the open C++ document.
    CConfigCore config;
    bool own = false;
    // Loaded whole first, so that the save below differs from the present configuration in the
    // comment colour alone.
    OVLoadConfiguration(u"C++", config, own);
    config.m_ColorInfo.m_adwTextColor[ovColorComment] = 0x123456;
    ASSERT_TRUE(OVSaveConfiguration(config, true));
    EXPECT_TRUE(SpinUntil([&] {
        return OVDocumentOf(cpp)->CoreDocument()->m_pConfig->m_ColorInfo.m_adwTextColor[ovColorComment] == 0x123456u;
    }));
    EXPECT_TRUE(OVDocumentOf(cpp)->OwnColours());
    // Later tests in this process expect C++ to have no colours of its own; the appearance test
    // asserts it before it starts.
    std::filesystem::remove(OVConfigurationFileURL(u"C++"));
}

// The appearance changed: a configuration without colours of its own takes the built-in
// colours of the new one; the saved signal carries the name on the toolkit side.
TEST_F(DocumentConfigurationTest, ADocumentWithoutOwnColoursFollowsTheAppearance)
{
    const std::filesystem::path path = m_folder / "main.cpp";
    std::ofstream(path) << "int x;\n";
    std::string error;
    const uint64_t id = OVOpenDocument(GTK_APPLICATION(m_app), path.string(), error);
    ASSERT_NE(id, 0u) << error;
    ASSERT_TRUE(SpinUntil([&] { return !OVDocumentOf(id)->Reading(); }));
    ASSERT_FALSE(OVDocumentOf(id)->OwnColours());
    // Looks the document and its configuration up anew at each call, so the waits also see a
    // configuration object that was replaced.
    auto comment = [id] { return OVDocumentOf(id)->CoreDocument()->m_pConfig->m_ColorInfo.m_adwTextColor[ovColorComment]; };
    CColorInfo light, dark;
    light.SetThemeDefaults(false);
    dark.SetThemeDefaults(true);
    // With equal colours the waits below would succeed without any change of appearance.
    ASSERT_NE(light.m_adwTextColor[ovColorComment], dark.m_adwTextColor[ovColorComment]);
    EXPECT_EQ(comment(), light.m_adwTextColor[ovColorComment]);
    OVForceAppearanceForCheck(true);
    EXPECT_TRUE(SpinUntil([&] { return comment() == dark.m_adwTextColor[ovColorComment]; }));
    OVClearForcedAppearanceForTests();
    OVApplyAppTheme();
    EXPECT_TRUE(SpinUntil([&] { return comment() == light.m_adwTextColor[ovColorComment]; })) << "light again";

    std::string heard;
    // The lambda captures nothing, as it must become a plain C function pointer; the string it
    // writes to travels as the data pointer.
    const gulong handler = g_signal_connect(OVSettingsNotifier(), OVConfigurationSavedNotification,
                                            G_CALLBACK(+[](GObject*, const char* name, gpointer data) {
                                                *static_cast<std::string*>(data) = name;
                                            }),
                                            &heard);
    // The signal has to be emitted during this call: the handler is disconnected right after it,
    // and nothing waits for a later delivery.
    OVPostConfigurationSaved(u"Web/Site");
    // The handler holds the address of the local heard, so it must go before the test returns.
    g_signal_handler_disconnect(OVSettingsNotifier(), handler);
    EXPECT_EQ(heard, "Web/Site");
}

}  // namespace
