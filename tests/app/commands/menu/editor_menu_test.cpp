// Named menus of the editor: built from the named menu of the dialog resources with the
// registry's items (missing commands left out and listed, empty submenus and extra
// separators dropped), each item showing the key the service's applied map gives it, read
// again when the resources change; the English context menu of the source tree.

#include "app/commands/command_table.h"
#include "app/commands/keyboard/catalogue.h"
#include "app/commands/menu/editor_menu.h"
#include "app/commands/menus/custom_menus.h"
#include "app/settings/user_defaults.h"
#include "tests/app/commands/menu/menu_test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace ov::menutest;

// GoogleTest builds a new fixture for each test, but the command registry, the custom menu sources
// and the dialogs path are shared state that outlives it. The constructor therefore registers the
// same three commands again each time, and the destructor resets the other two.
class EditorMenuTest : public ::testing::Test {
protected:
    EditorMenuTest()
    {
        CCommandRegistry& registry = CCommandRegistry::Shared();
        registry.SetCommandAction("ID_TEST_CUT", "testCut:", 0);
        registry.SetCommandAction("ID_TEST_COPY", "testCopy:", 0);
        // The last argument is the tag the finished menu item carries. A value other than zero
        // here lets the first test see that it arrives, even inside a submenu.
        registry.SetCommandAction("ID_TEST_ALL", "testAll:", 3);
    }
    ~EditorMenuTest() override
    {
        // The sources hold lambdas that refer to a test's local variables, so they must not stay
        // installed once the test is over. m_folder is destroyed only after this body has run.
        OVSetCustomMenuSources({});  // also after a failed assertion left a test early
        OVDialogTemplate::SetDialogsPath(std::nullopt);
    }
    CTempFolder m_folder;
};

TEST_F(EditorMenuTest, ANamedMenuFromItsTemplate)
{
    // Of the six separators and entries at top level that could survive, four items do: the
    // leading and trailing 0 vanish, the double 0 becomes one, Gone has no registered command, and
    // Empty loses its only child and goes with it. Marks (&) and tab-separated key texts leave the
    // titles, and three dots become one ellipsis character.
    UseMenus(m_folder.Path() / "one.json", R"({"IDR_TEST_MENU": [
        0, ["Cu&t", "ID_TEST_CUT"], ["&Copy\tCtrl+C", "ID_TEST_COPY"], 0, 0, ["Gone", "ID_TEST_GONE"],
        ["&Empty", [["Nothing", "ID_TEST_NOTHING"]]], ["&More...", [["Select &All", "ID_TEST_ALL"]]], 0]})");
    const std::optional<COVMenu> menu = OVEditorMenu("IDR_TEST_MENU");
    ASSERT_TRUE(menu);
    EXPECT_EQ(Shape(*menu), "Cut Copy - More\u2026{Select All}");
    ASSERT_EQ(menu->items.size(), 4u);
    ASSERT_TRUE(menu->items[3].submenu);
    EXPECT_EQ(menu->items[3].submenu->items[0].tag, 3);
    EXPECT_EQ(menu->items[1].identifier, "ID_TEST_COPY");
    // A missing command is listed even when the submenu around it was dropped, in the order of the
    // template.
    EXPECT_EQ(OVEditorMenuMissingCommands("IDR_TEST_MENU"), (std::vector<std::string> {"ID_TEST_GONE", "ID_TEST_NOTHING"}));
    EXPECT_FALSE(OVEditorMenu("IDR_NO_SUCH_MENU"));
    EXPECT_TRUE(OVEditorMenuMissingCommands("IDR_NO_SUCH_MENU").empty());
    // Other resources: the menu is read again.
    UseMenus(m_folder.Path() / "two.json", R"({"IDR_TEST_MENU": [["&Copy", "ID_TEST_COPY"]]})");
    EXPECT_EQ(Shape(*OVEditorMenu("IDR_TEST_MENU")), "Copy");
}

TEST_F(EditorMenuTest, AStoredContextOrTabMenuComesBeforeItsTemplate)
{
    // The templates' titles differ from the "Title of ..." form made below, so the shape alone
    // tells which source a menu came from.
    UseMenus(m_folder.Path() / "custom.json", R"({"IDR_CONTEXT_MENU": [["&Copy", "ID_TEST_COPY"]],
        "IDR_TAB_MENU": [["Cu&t", "ID_TEST_CUT"]]})");
    CCommandRegistry::Shared().SetCommandAction("ID_CLOSE_TAB", "testCloseTab:", 0);
    CCommandRegistry::Shared().SetCommandAction("ID_EDIT_COPY", "testEditCopy:", 0);
    std::map<int, std::vector<ov::CMenuEntry>> stored;
    COVCustomMenuSources sources;
    // The lambda reads the map by reference, so each later change to it shows in the next menu
    // built without installing the sources again. It returns true for a stored but empty list,
    // which keeps that case apart from nothing stored.
    sources.storedMenu = [&](int kind, std::vector<ov::CMenuEntry>& entries) {
        const auto it = stored.find(kind);
        entries = it != stored.end() ? it->second : std::vector<ov::CMenuEntry>();
        return it != stored.end();
    };
    sources.title = [](std::string_view id) { return "Title of " + std::string(id); };
    OVSetCustomMenuSources(sources);
    EXPECT_EQ(Shape(*OVEditorMenu("IDR_CONTEXT_MENU")), "Copy") << "nothing stored: the template";
    EXPECT_EQ(Shape(*OVEditorMenu("IDR_TAB_MENU")), "Cut");
    ov::CMenuEntry close, copy;
    ASSERT_TRUE(OVMenuEntryOfCommand("ID_CLOSE_TAB", close));
    ASSERT_TRUE(OVMenuEntryOfCommand("ID_EDIT_COPY", copy));
    stored[OVCustomMenuTab] = {close};
    stored[OVCustomMenuContext] = {};
    EXPECT_EQ(Shape(*OVEditorMenu("IDR_TAB_MENU")), "Title of ID_CLOSE_TAB");
    EXPECT_EQ(Shape(*OVEditorMenu("IDR_CONTEXT_MENU")), "Copy") << "an empty stored list: the template";
    stored[OVCustomMenuContext] = {copy, close};
    EXPECT_EQ(Shape(*OVEditorMenu("IDR_CONTEXT_MENU")), "Title of ID_EDIT_COPY Title of ID_CLOSE_TAB");
    EXPECT_FALSE(OVEditorMenu("IDR_TEST_OTHER"));
    // The map and the lambdas' captures end with this scope, so the sources go first.
    OVSetCustomMenuSources({});
}

// The key service's view of the program, reduced to fixed answers. Only RegistryItem does real
// work: it looks in the shared registry, so commands a test registers there are found by the
// service too.
class CHost final : public IOVKeyboardHost {
public:
    bool ModalShown() override { return false; }
    CFocus Focus() override { return CFocus::Pane; }
    std::optional<std::string> MainWindowConfigurationName() override { return std::string("Text"); }
    std::optional<COVMenuItem> RegistryItem(std::string_view command) override
    {
        return CCommandRegistry::Shared().CommandActionItem(command);
    }
    bool RunItem(const COVMenuItem&, std::string_view, bool) override { return true; }
    std::vector<std::string> ConfigurationNames() override { return {"Text"}; }
    void KeysApplied() override {}
};

TEST_F(EditorMenuTest, ItemsShowTheKeysOfTheAppliedMap)
{
    // The service knows layout 1 and the repeat of the last command by their menu items.
    COVMenu main = Shell({Sub("View", "View", {Item("Layout", "ID_LAYOUT1", "toggleLayoutOfKey:", 1, "@l"),
                                               Item("Repeat", "ID_REPEAT_LAST_COMMAND", "repeatLastCommand:")})});
    // Action and tag repeat those of the menu items above, so that registry and main menu name the
    // same command.
    CCommandRegistry::Shared().SetCommandAction("ID_LAYOUT1", "toggleLayoutOfKey:", 1);
    CCommandRegistry::Shared().SetCommandAction("ID_REPEAT_LAST_COMMAND", "repeatLastCommand:", 0);
    OVUserDefaults store([this] { return (m_folder.Path() / "defaults.json").string(); });
    // Written before StartWithMenu, so the setting is in place when the service starts.
    store.SetBool("OVKeyboardPreset", true);
    CHost host;
    COVKeyboard keyboard(host, store);
    keyboard.StartWithMenu(main);
    // The shared pointer refers to a local object. It is cleared right after the menu is built and
    // before the first ASSERT, since a failing ASSERT returns at once and would leave it dangling.
    OVKeyboardSetShared(&keyboard);
    // Both templates write a key that is not expected below, so a key copied from the template
    // text would fail the test.
    UseMenus(m_folder.Path() / "keys.json", R"({"IDR_TEST_MENU": [["&Layout\tCtrl+Q", "ID_LAYOUT1"],
                                                                    ["&Cut\tCtrl+X", "ID_TEST_CUT"]]})");
    std::optional<COVMenu> menu = OVEditorMenu("IDR_TEST_MENU");
    OVKeyboardSetShared(nullptr);
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->items.size(), 2u);
    // Function keys have private-use code points starting with F1 at U+F704, so F11 is ten
    // further, U+F70E.
    EXPECT_EQ(Utf8ToU16(menu->items[0].keyEquivalent), u"\uF70E") << "F11, the Windows-style key";
    EXPECT_EQ(menu->items[1].keyEquivalent, "") << "no key: none, whatever the template wrote";
}

TEST_F(EditorMenuTest, TheEnglishContextMenuHasTheEditCommands)
{
    UseMenus(m_folder.Path() / "source.json", SourceMenus());
    CCommandRegistry& registry = CCommandRegistry::Shared();
    // Commands that are not registered would be left out of the menu, so both the table and the
    // loop must run before it is built. The loop covers Cut to Select All and the three case
    // commands.
    OVRegisterEditorCommands(registry);  // the table: the selection's commands
    for (const char* id : {"ID_EDIT_CUT", "ID_EDIT_COPY", "ID_EDIT_PASTE", "ID_EDIT_SELECT_ALL", "ID_MAKE_UPPER",
                           "ID_MAKE_LOWER", "ID_CAPITALIZE"})
        registry.SetCommandAction(id, "editCommand:", 0);  // the base menu's, here without it
    const std::optional<COVMenu> menu = OVEditorMenu("IDR_CONTEXT_MENU");
    ASSERT_TRUE(menu);
    EXPECT_EQ(Shape(*menu), "Cut Copy Paste - Select All - Copy with Quotes Convert{Uppercase Lowercase Capitalize - "
                            "Increase Indent Decrease Indent - Comment Uncomment}");
    EXPECT_TRUE(OVEditorMenuMissingCommands("IDR_CONTEXT_MENU").empty());
}

}  // namespace
