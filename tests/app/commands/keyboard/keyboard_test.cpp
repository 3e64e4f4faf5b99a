// The keyboard service over small menus and a fake host: which keys menus show, which keys
// the service runs where the focus is, blocked native keys, stored maps read back (damaged
// entries dropped, every key the tables and key presses give kept), the stored differences
// and the key preset against a plain dictionary model, and the last-command record.

#include "app/commands/command_table.h"
#include "app/commands/keyboard/keyboard.h"
#include "app/commands/last_command.h"
#include "app/commands/keys/key_table.h"
#include "app/pane/pane_keys.h"
#include "app/settings/user_defaults.h"
#include "app/shell/strings.h"
#include "core/view/basic_view.h"
#include "tests/app/shell/app_test_home.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <set>

namespace {

using CFocus = IOVKeyboardHost::CFocus;

class CFakeHost final : public IOVKeyboardHost {
public:
    bool ModalShown() override { return modal; }
    CFocus Focus() override { return focus; }
    std::optional<std::string> MainWindowConfigurationName() override { return configuration; }
    std::optional<COVMenuItem> RegistryItem(std::string_view command) override
    {
        // The pane's commands run; every other table command is there without its owner.
        COVMenuItem item;
        item.action = "unowned:";
        if (const uint32_t id = OVPaneCommandId(command)) {
            item.action = "paneCommand:";
            item.tag = id;
        }
        return item;
    }
    bool RunItem(const COVMenuItem& item, std::string_view command, bool) override
    {
        if (refused.count(item.action))
            return false;
        ran.push_back(item.action + "/" + std::to_string(item.tag) + "/" + std::string(command));
        return true;
    }
    std::vector<std::string> ConfigurationNames() override { return {"C++", "Ruby", "Text"}; }
    void KeysApplied() override { ++applied; }
    void StoredKeysNotTaken(const std::vector<std::string>& values) override { told.push_back(values); }

    bool modal = false;
    CFocus focus = CFocus::Pane;
    std::optional<std::string> configuration = "Text";
    std::set<std::string> refused = {"unowned:"};
    std::vector<std::string> ran;
    int applied = 0;
    std::vector<std::vector<std::string>> told;
};

COVMenuItem Item(const char* title, const char* action, const char* identifier, const char16_t* key, int64_t tag = 0)
{
    COVMenuItem item;
    item.title = title;
    item.action = action;
    item.identifier = identifier;
    item.keyEquivalent = U16ToUtf8(key);
    item.tag = tag;
    return item;
}

// File and Edit with the commands the cases need, a system item (Minimize) and Quit.
COVMenu SmallMenu()
{
    auto file = std::make_shared<COVMenu>();
    file->items = {Item("New", "newDocument:", "ID_FILE_NEW", u"@n"), Item("Save", "saveDocument:", "ID_FILE_SAVE", u"@s"),
                   Item("Print", "printDocument:", "", u"@p"), COVMenuItem::Separator(),
                   Item("Minimize", "performMiniaturize:", "", u"@m"), Item("Quit", "terminate:", "", u"@q")};
    auto edit = std::make_shared<COVMenu>();
    edit->items = {Item("Undo", "undo:", "ID_EDIT_UNDO", u"@z"), Item("Select All", "selectAll:", "ID_EDIT_SELECT_ALL", u"@a"),
                   Item("Duplicate Line", "paneCommand:", "ID_DUPLICATE_LINE", u"", 4328),
                   Item("Use Selection for Find", "useSelectionForFind:", "", u"@e")};
    edit->items.back().hidden = true;
    COVMenu menu;
    COVMenuItem f, e;
    f.title = "File";
    f.submenu = file;
    e.title = "Edit";
    e.submenu = edit;
    menu.items = {f, e};
    return menu;
}

const COVMenuItem* Titled(const COVMenu& menu, std::string_view title)
{
    for (const COVMenuItem& item : menu.items) {
        if (item.title == title && !item.submenu)
            return &item;
        if (item.submenu)
            if (const COVMenuItem* found = Titled(*item.submenu, title))
                return found;
    }
    return nullptr;
}

class KeyboardTest : public ::testing::Test {
protected:
    KeyboardTest() : m_store([this] { return (m_home.Root() / "defaults.json").string(); }), m_keyboard(m_host, m_store) {}

    void Start(bool windowsStyle, const std::string& stored = "")
    {
        m_store.SetBool("OVKeyboardPreset", windowsStyle);
        if (!stored.empty()) {
            ASSERT_TRUE(m_store.SetJson("OVKeyboard", stored));
        }
        m_keyboard.StartWithMenu(SmallMenu());
    }
    std::string Shown(const char* title) const
    {
        const COVMenuItem* item = Titled(m_keyboard.Menu(), title);
        return item ? U16ToUtf8(m_keyboard.ShownKeyOf(*item)) : "(no item)";
    }
    // What one key does: "pass", "taken" (handled, nothing ran) or the run item.
    std::string Press(std::u16string_view key, CFocus focus = CFocus::Pane)
    {
        m_host.focus = focus;
        m_host.ran.clear();
        const bool used = m_keyboard.HandleKeyEvent(OVKeyString(key));
        if (!used)
            return m_host.ran.empty() ? "pass" : "pass after " + m_host.ran.back();
        return m_host.ran.empty() ? "taken" : m_host.ran.back();
    }

    CAppTestHome m_home;
    OVUserDefaults m_store;
    CFakeHost m_host;
    COVKeyboard m_keyboard;
};

// The edge cases of the key maps as one table: the map's preset and stored changes, one key
// typed with one focus, and what it does; the shown key and badge of an item where given.
TEST_F(KeyboardTest, AppliedMapsDecideWhatEachKeyDoes)
{
    struct CCase {
        const char* name;
        bool windowsStyle;
        const char* stored;  // "OVKeyboard", empty for none
        std::u16string_view key;
        CFocus focus;
        const char* expected;
        const char* item = nullptr;  // an item whose shown key and badge are checked
        const char* shown = "";
        const char* badge = "";
    };
    const CCase cases[] = {
        {"new_shown_and_run_through_its_item", false, "", u"@n", CFocus::Other, "newDocument:/0/ID_FILE_NEW", "New", "@n"},
        {"new_in_a_text_widget_too", true, "", u"@n", CFocus::TextWidget, "newDocument:/0/ID_FILE_NEW"},
        {"left_is_native", true, "", u"\uF702", CFocus::Pane, "pass"},
        {"ctrl_b_native_of_left_passes", false, "", u"^b", CFocus::Pane, "pass"},
        {"ctrl_b_removed_is_blocked_in_a_pane", false, R"({"Text": {"^b": ""}})", u"^b", CFocus::Pane, "taken"},
        {"ctrl_b_removed_reaches_a_text_widget", false, R"({"Text": {"^b": ""}})", u"^b", CFocus::TextWidget, "pass"},
        {"plain_key_of_a_menu_command_in_a_pane", true, R"({"Text": {"e": "ID_EDIT_SELECT_ALL"}})", u"e", CFocus::Pane,
         "selectAll:/0/ID_EDIT_SELECT_ALL", "Select All", "@a", "E"},
        {"plain_key_while_composing", true, R"({"Text": {"e": "ID_EDIT_SELECT_ALL"}})", u"e", CFocus::PaneComposing,
         "pass"},
        {"plain_key_in_a_text_widget", true, R"({"Text": {"e": "ID_EDIT_SELECT_ALL"}})", u"e", CFocus::TextWidget,
         "pass"},
        {"plain_key_alone_is_a_hint", true, R"({"Text": {"@a": "", "e": "ID_EDIT_SELECT_ALL"}})", u"@a", CFocus::Pane,
         "pass", "Select All", "e"},
        {"ctrl_q_kept_whatever_is_stored", true, R"({"Text": {"@q": "ID_FILE_SAVE"}})", u"@q", CFocus::Pane,
         "terminate:/0/", "Quit", "@q"},
        {"system_item_loses_its_key_to_the_map", true, R"({"Text": {"@m": "ID_FILE_SAVE"}})", u"@m", CFocus::Other,
         "saveDocument:/0/ID_FILE_SAVE", "Minimize", ""},
        {"system_item_keeps_a_free_key", false, "", u"@m", CFocus::Other, "performMiniaturize:/0/", "Minimize", "@m"},
        {"three_keys_first_shown", true, R"({"Text": {"@1": "ID_FILE_SAVE", "@2": "ID_FILE_SAVE"}})", u"@s",
         CFocus::Other, "saveDocument:/0/ID_FILE_SAVE", "Save", "@s", "Ctrl+1"},
        {"three_keys_second_runs", true, R"({"Text": {"@1": "ID_FILE_SAVE", "@2": "ID_FILE_SAVE"}})", u"@1",
         CFocus::Other, "saveDocument:/0/ID_FILE_SAVE"},
        {"three_keys_third_runs", true, R"({"Text": {"@1": "ID_FILE_SAVE", "@2": "ID_FILE_SAVE"}})", u"@2",
         CFocus::Other, "saveDocument:/0/ID_FILE_SAVE"},
        {"removed_key_shows_nothing_and_passes", true, R"({"Text": {"@s": ""}})", u"@s", CFocus::Pane, "pass", "Save",
         ""},
        {"hidden_item_runs_its_key", false, "", u"@e", CFocus::Pane, "useSelectionForFind:/0/"},
        {"windows_redo_is_ctrl_y", true, "", u"@y", CFocus::Pane, "paneCommand:/4125/ID_EDIT_REDO"},
        {"a_refused_command_lets_its_key_pass", true, "", u"@j", CFocus::Pane, "pass"},
        {"windows_word_move_in_a_pane", true, "", u"@\uF702", CFocus::Pane,
         "paneCommand:/4159/ID_LEFT_WORD"},
        {"windows_word_move_in_a_text_widget", true, "", u"@\uF702", CFocus::TextWidget, "pass"},
        {"pane_command_in_a_menu_shown", true, "", u"$@y", CFocus::Pane, "paneCommand:/4328/ID_DUPLICATE_LINE",
         "Duplicate Line", "$@y"},
        {"pane_command_in_a_menu_not_in_a_text_widget", true, "", u"$@y", CFocus::TextWidget, "pass"},
        {"mac_ctrl_home_is_top", false, "", u"@\uF729", CFocus::Pane, "paneCommand:/4168/ID_TOP"},
        {"unassigned_key", true, "", u"@\uF70A", CFocus::Pane, "pass"},
        {"stored_bad_entries_dropped", true,
         R"({"Text": {"@S": "ID_EDIT_UNDO", "@@s": "ID_EDIT_UNDO", "@xy": "ID_EDIT_UNDO", "@s": "garbage",
                      "$@s": "ID_EDIT_UNDO", "@1": 7}})",
         u"@s", CFocus::Other, "saveDocument:/0/ID_FILE_SAVE", "Undo", "@z", "Shift+Ctrl+S"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_store.Remove("OVKeyboard");
        Start(c.windowsStyle, c.stored);
        EXPECT_EQ(Press(c.key, c.focus), c.expected);
        if (c.item) {
            EXPECT_EQ(Shown(c.item), c.shown);
            EXPECT_EQ(Titled(m_keyboard.Menu(), c.item)->badge, c.badge);
        }
    }
}

TEST_F(KeyboardTest, ShownKeysAreNotAppliedAndEveryOtherItemLosesItsKey)
{
    Start(false);
    EXPECT_FALSE(m_keyboard.AppliedKeys().count(u"@n")) << "the menu's own key";
    EXPECT_TRUE(m_keyboard.AssignsKey(u"@n"));
    EXPECT_EQ(m_keyboard.DefaultKeys().at(u"@n"), "ID_FILE_NEW");
    // Natives are left to the text view; a native key of a command with no item is not blocked.
    EXPECT_FALSE(m_keyboard.AppliedKeys().count(u"\uF702"));
    EXPECT_TRUE(m_keyboard.BlockedNativeKeys().empty());
    // A modal window or a refused command lets every key pass.
    m_host.modal = true;
    EXPECT_EQ(Press(u"@s"), "pass");
    m_host.modal = false;
    m_host.refused.insert("saveDocument:");
    EXPECT_EQ(Press(u"@s"), "pass");
}

TEST_F(KeyboardTest, TheWindowsStyleIsThePresetWhenNothingIsStored)
{
    m_keyboard.StartWithMenu(SmallMenu());
    EXPECT_EQ(&m_keyboard.PresetKeys(), &m_keyboard.WindowsStyleKeys());
    EXPECT_EQ(m_keyboard.AppliedConfiguration(), std::optional<std::string>("Text"));
    EXPECT_EQ(Shown("Undo"), "@z");
    EXPECT_EQ(m_keyboard.KeyPreset(), 1);
    // Another window's configuration is applied when it becomes the main window's.
    const int before = m_host.applied;
    m_host.configuration = "Ruby";
    m_keyboard.MainConfigurationChanged();
    EXPECT_EQ(m_keyboard.AppliedConfiguration(), std::optional<std::string>("Ruby"));
    EXPECT_EQ(m_host.applied, before + 1);
    m_keyboard.MainConfigurationChanged();
    EXPECT_EQ(m_host.applied, before + 1) << "the same configuration is not applied again";
}

TEST_F(KeyboardTest, ACapturingFieldTakesEveryKeyButTab)
{
    int field = 0;
    std::vector<OVKeyString> got;
    m_keyboard.CaptureKeysInField(&field, [&](const OVKeyString& key) { got.push_back(key); });
    EXPECT_TRUE(m_keyboard.Started());
    for (std::u16string_view key : {u"@s", u"x", u"\t", u"\x19", u"$\t"})
        OVKeyboardKeyDownMonitor(m_keyboard, &field, OVKeyString(key));
    EXPECT_EQ(got, (std::vector<OVKeyString> {u"@s", u"x"}));
    EXPECT_FALSE(m_keyboard.Capture(nullptr, u"@s")) << "another field";
    m_keyboard.CaptureKeysInField(&field, nullptr);
    EXPECT_FALSE(m_keyboard.Capture(&field, u"@s"));
}

TEST(KeyboardKeys, StoredKeysAndCommandsAreCheckedAsKeyPressesGiveThem)
{
    struct CCase {
        std::u16string_view key;
        bool valid;
    } keys[] = {{u"@s", true},  {u"^~$@w", true}, {u"$\uF706", true}, {u"#", true},  {u"@", true},
                {u"@S", false}, {u"$@$s", false}, {u"@$s", false},    {u"@xy", false}, {u"", false},
                {u"F5", false}, {u"@\U0001F600", true}};
    for (const CCase& c : keys)
        EXPECT_EQ(OVKeyboardIsValidKey(c.key), c.valid) << U16ToUtf8(c.key);
    for (const char* good : {"ID_FILE_SAVE", "ID_MACRO1:My Macro.js", "ID_INSERT_SNIPPET1:12", "ID_PLUG_IN1:x"})
        EXPECT_TRUE(OVKeyboardIsValidCommand(good)) << good;
    for (const char* bad : {"", "garbage", "ID_", "ID_file", "ID_MACRO1:", "save"})
        EXPECT_FALSE(OVKeyboardIsValidCommand(bad)) << bad;
}

// The native keys and Return the pane handles itself (what the old fallback table did, now
// split between the map and the natives): each key of the old table with what reaches it.
TEST_F(KeyboardTest, ThePaneKeysOfTheOldTableGoThroughTheMapOrTheNatives)
{
    Start(true);
    struct CCase {
        std::u16string_view key;
        const char* service;  // what the service does in a pane
        CPaneKeyAction::Kind kind;  // what the pane does with a key passed on
        uint32_t code;
        const char* command;
    } cases[] = {
        {u"\uF702", "pass", CPaneKeyAction::MoveKey, ov::ID_LEFT, ""},
        {u"$\uF702", "pass", CPaneKeyAction::MoveKey, ov::ID_SHIFT_LEFT, ""},
        {u"$@\uF703", "paneCommand:/4174/ID_SHIFT_RIGHT_WORD", CPaneKeyAction::None, 0, ""},
        {u"@\uF729", "paneCommand:/4168/ID_TOP", CPaneKeyAction::None, 0, ""},
        {u"\uF72B", "paneCommand:/4166/ID_END", CPaneKeyAction::None, 0, ""},
        // Alt+Shift+Down is the outline's next node in this style.
        {u"~$\uF701", "paneCommand:/4417/ID_SHIFT_NEXT_NODE", CPaneKeyAction::None, 0, ""},
        // Alt+Left is Back to the last caret place (no owner yet: it passes) and the pane's
        // native word move.
        {u"\x7f", "pass", CPaneKeyAction::MoveKey, ov::ID_BACK, ""},
        {u"\uF728", "pass", CPaneKeyAction::MoveKey, ov::ID_DELETE, ""},
        {u"\r", "pass", CPaneKeyAction::TypeUnit, u'\r', ""},
        {u"\t", "pass", CPaneKeyAction::Command, 0, "ID_TAB"},
        {u"\x19", "pass", CPaneKeyAction::Command, 0, "ID_SHIFT_TAB"},
        {u"\x1b", "pass", CPaneKeyAction::Command, 0, "ID_ESCAPE"},
        {u"@v", "paneCommand:/4129/ID_EDIT_PASTE", CPaneKeyAction::None, 0, ""},
        {u"$@z", "pass", CPaneKeyAction::None, 0, ""},
        {u"a", "pass", CPaneKeyAction::None, 0, ""},
        {u"@a", "selectAll:/0/ID_EDIT_SELECT_ALL", CPaneKeyAction::None, 0, ""},
        {u"~\uF702", "pass", CPaneKeyAction::MoveKey, ov::ID_LEFT_WORD, ""},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(U16ToUtf8(c.key));
        const std::string did = Press(c.key);
        EXPECT_EQ(did, c.service);
        if (did != "pass")
            continue;
        const CPaneKeyAction a = OVPaneKeyAction(c.key);
        EXPECT_EQ(a.kind, c.kind);
        EXPECT_EQ(a.code, c.code);
        EXPECT_EQ(a.command, c.command);
    }
}

// The stored differences and the preset against a plain model: each configuration's map is
// the one last stored for it, else the preset's; switching the preset keeps every listed
// map; a reset gives every configuration the new preset.
TEST_F(KeyboardTest, StoredMapsFollowAPlainDictionaryModel)
{
    Start(true);
    const std::vector<std::string> names = {"C++", "Ruby", "Text"};
    bool windows = true;
    std::map<std::string, COVKeyMap> own;  // configurations with an entry
    const COVKeyMap mac = m_keyboard.DefaultKeys(), win = m_keyboard.WindowsStyleKeys();
    auto preset = [&] { return windows ? win : mac; };
    auto mapOf = [&](const std::string& name) { return own.count(name) ? own[name] : preset(); };
    std::mt19937 random(141);
    std::vector<std::string> log;
    const std::vector<OVKeyString> keys = {u"@s", u"@1", u"@q", u"e", u"@y", u"\uF702", u"$@z"};
    const std::vector<std::string> commands = {"", "ID_FILE_SAVE", "ID_EDIT_UNDO", "ID_EDIT_SELECT_ALL"};
    for (int step = 0; step < 200; ++step) {
        const int op = int(random() % 6);
        if (op <= 2) {
            const std::string name = names[random() % names.size()];
            COVKeyMap map = random() % 4 == 0 ? preset() : mapOf(name);
            const OVKeyString key = keys[random() % keys.size()];
            const std::string command = commands[random() % commands.size()];
            if (command.empty())
                map.erase(key);
            else if (key != u"@q")
                map[key] = command;
            log.push_back("set " + name + " " + U16ToUtf8(key) + "=" + command);
            m_keyboard.SetKeysOfConfiguration(map, name);
            if (map == preset())
                own.erase(name);
            else
                own[name] = map;
        } else if (op <= 4) {
            const bool to = random() % 2 == 0;
            log.push_back(std::string("preset ") + (to ? "windows" : "mac"));
            if (to != windows) {
                std::map<std::string, COVKeyMap> kept;
                for (const std::string& name : names)
                    kept[name] = mapOf(name);
                windows = to;
                own.clear();
                for (const auto& [name, map] : kept)
                    if (map != preset())
                        own[name] = map;
            }
            m_keyboard.SetPresetWindowsStyle(to);
        } else {
            windows = random() % 2 == 0;
            log.push_back(std::string("reset ") + (windows ? "windows" : "mac"));
            own.clear();
            m_keyboard.ResetAllKeysToWindowsStyle(windows);
        }
        std::string trail;
        for (const std::string& line : log)
            trail += line + "\n";
        SCOPED_TRACE(trail);
        for (const std::string& name : names)
            ASSERT_EQ(m_keyboard.KeysOfConfiguration(name), mapOf(name)) << name;
        ASSERT_EQ(m_keyboard.KeyPreset(), (windows ? 1 : 0) + (own.empty() ? 0 : 2));
        // Entries are differences from the Mac-style map: none holds a key equal to it.
        const std::optional<std::string> json = m_store.Json("OVKeyboard");
        for (const std::string& name : names)
            ASSERT_EQ(json && json->find("\"" + name + "\"") != std::string::npos, own.count(name) != 0) << name;
    }
}

// A store that names a configuration twice (edited by hand, or merged): the last entry is the
// configuration's, and storing its map replaces every entry of the name, so the stored map is
// the one read back.
TEST_F(KeyboardTest, AConfigurationNamedTwiceReadsItsLastEntryAndStoresOverBoth)
{
    Start(true, R"({"Text": {"@1": "ID_FILE_SAVE"}, "Ruby": {"@4": "ID_EDIT_UNDO"}, "Text": {"@2": "ID_FILE_SAVE"}})");
    COVKeyMap keys = m_keyboard.KeysOfConfiguration("Text");
    EXPECT_NE(keys[u"@1"], "ID_FILE_SAVE") << "the first entry of the name is not read";
    ASSERT_EQ(keys[u"@2"], "ID_FILE_SAVE");
    keys = m_keyboard.KeysOfConfiguration("Text");
    keys.erase(u"@2");
    keys[u"@3"] = "ID_FILE_SAVE";
    m_keyboard.SetKeysOfConfiguration(keys, "Text");
    EXPECT_EQ(m_keyboard.KeysOfConfiguration("Text"), keys);
    EXPECT_EQ(m_keyboard.KeysOfConfiguration("Ruby").at(u"@4"), "ID_EDIT_UNDO") << "the other entry is kept";
    const std::string json = m_store.Json("OVKeyboard").value_or("");
    EXPECT_EQ(json.find("\"Text\""), json.rfind("\"Text\"")) << json;
    m_keyboard.SetKeysOfConfiguration(m_keyboard.PresetKeys(), "Text");
    EXPECT_EQ(m_store.Json("OVKeyboard").value_or("").find("\"Text\""), std::string::npos) << "the preset needs no entry";
    EXPECT_EQ(m_keyboard.KeysOfConfiguration("Text"), m_keyboard.PresetKeys());
}

// Storing one configuration, or switching the preset, never changes which entry another
// configuration named twice reads (removing a member must not move the last one forward).
TEST_F(KeyboardTest, StoringOneConfigurationKeepsTheKeysOfAnotherNamedTwice)
{
    struct Row {
        const char* store;
    } const rows[] = {
        {R"({"Text": {"@1": "ID_FILE_SAVE"}, "Ruby": {"@4": "ID_EDIT_UNDO"}, "Ruby": {"@4": "ID_FILE_SAVE"}})"},
        {R"({"Ruby": {"@4": "ID_EDIT_UNDO"}, "Text": {"@1": "ID_FILE_SAVE"}, "Ruby": {"@4": "ID_FILE_SAVE"}})"},
        {R"({"Ruby": {"@4": "ID_EDIT_UNDO"}, "Ruby": {"@4": "ID_FILE_SAVE"}, "Text": {"@1": "ID_FILE_SAVE"}})"},
        {R"({"Text": {}, "Ruby": {"@4": "ID_EDIT_UNDO"}, "C++": {"@5": "ID_FILE_SAVE"}, "Ruby": {"@4": "ID_FILE_SAVE"}, "C++": {"@5": "ID_EDIT_UNDO"}})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.store);
        for (const bool presetSwitch : {false, true}) {
            SCOPED_TRACE(presetSwitch ? "preset switched" : "Text stored");
            Start(true, row.store);
            const COVKeyMap ruby = m_keyboard.KeysOfConfiguration("Ruby");
            const COVKeyMap cpp = m_keyboard.KeysOfConfiguration("C++");
            ASSERT_EQ(ruby.at(u"@4"), "ID_FILE_SAVE") << "the last entry of the name holds";
            COVKeyMap text = m_keyboard.KeysOfConfiguration("Text");
            if (presetSwitch) {
                m_keyboard.SetPresetWindowsStyle(false);
            } else {
                text[u"@3"] = "ID_EDIT_UNDO";
                m_keyboard.SetKeysOfConfiguration(text, "Text");
            }
            EXPECT_EQ(m_keyboard.KeysOfConfiguration("Ruby"), ruby);
            EXPECT_EQ(m_keyboard.KeysOfConfiguration("C++"), cpp);
            EXPECT_EQ(m_keyboard.KeysOfConfiguration("Text"), text);
            const std::string json = m_store.Json("OVKeyboard").value_or("");
            EXPECT_EQ(json.find("\"Ruby\""), json.rfind("\"Ruby\"")) << json;
        }
    }
}

TEST_F(KeyboardTest, StoredEntriesAreDifferencesAndSystemShortcutsCountOnlyRealCommands)
{
    Start(true);
    COVKeyMap keys = m_keyboard.WindowsStyleKeys();
    keys.erase(u"@s");
    keys[u"@m"] = "ID_FILE_SAVE";
    keys[u"@q"] = "";  // an empty command takes nothing
    m_keyboard.SetKeysOfConfiguration(keys, "C++");
    const std::string json = m_store.Json("OVKeyboard").value_or("");
    EXPECT_NE(json.find(R"("@s":"")"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("@y":"ID_EDIT_REDO")"), std::string::npos) << "a Windows key differs from the Mac map";
    EXPECT_EQ(m_keyboard.SystemShortcutsTakenBy(keys),
              (std::vector<std::string> {"Use Selection for Find (Ctrl+E)", "Minimize (Ctrl+M)"}));
    EXPECT_EQ(m_keyboard.KeysOfCommand("ID_FILE_SAVE", m_keyboard.KeysOfConfiguration("C++")),
              (std::vector<OVKeyString> {u"@m"}));
    EXPECT_EQ(m_keyboard.KeyPreset(), 3);
    m_keyboard.ResetAllKeysToWindowsStyle(false);
    EXPECT_EQ(m_keyboard.KeyPreset(), 0);
    EXPECT_FALSE(m_store.Contains("OVKeyboard"));
}

TEST(LastCommand, MenuItemsAreRecordedButNotTheExcludedActions)
{
    COVMenuItem all = Item("Select All", "selectAll:", "ID_EDIT_SELECT_ALL", u"@a");
    OVRecordLastCommand("selectAll:", &all);
    ASSERT_TRUE(OVHasLastCommand());
    EXPECT_EQ(OVLastCommand()->title, "Select All");
    EXPECT_EQ(OVLastCommand()->identifier, "ID_EDIT_SELECT_ALL");
    EXPECT_TRUE(OVLastCommand()->keyEquivalent.empty()) << "a copy without key";
    for (const char* excluded : {"repeatLastCommand:", "searchCommands:", "searchAllCommands:", "searchOptions:",
                                 "showKeyboardMap:", "showAllCommands:", "submenuAction:", ""}) {
        COVMenuItem item = Item("x", excluded, "", u"");
        OVRecordLastCommand(excluded, &item);
        EXPECT_EQ(OVLastCommand()->action, "selectAll:") << excluded;
    }
    // The same commands by the actions and IDs the command table gives them (Help > Keyboard
    // Map, the Quick Launch searches, the list of all commands).
    for (const char* command : {"ID_KEYBOARD_MAP", "ID_QL_COMMANDS", "ID_QL_OPTIONS", "ID_ALL_COMMANDS",
                                "ID_SEARCH_ALL_COMMANDS", "ID_REPEAT_LAST_COMMAND"}) {
        const auto row = std::find_if(OVCommandTable().begin(), OVCommandTable().end(),
                                      [&](const COVCommandRow& r) { return r.id == command; });
        ASSERT_NE(row, OVCommandTable().end()) << command;
        const std::string action(row->action);
        COVMenuItem item = Item("x", action.c_str(), command, u"");
        OVRecordLastCommand(row->action, &item);
        EXPECT_EQ(OVLastCommand()->action, "selectAll:") << command << " " << row->action;
        item.identifier.clear();
        OVRecordLastCommand(row->action, &item);
        EXPECT_EQ(OVLastCommand()->action, "selectAll:") << row->action << " without its ID";
    }
    // A command no exclusion names is recorded, whatever its name is like.
    COVMenuItem symbols = Item("Symbols", "qlSymbols:", "ID_QL_SYMBOLS", u"");
    OVRecordLastCommand("qlSymbols:", &symbols);
    EXPECT_EQ(OVLastCommand()->identifier, "ID_QL_SYMBOLS");
    OVRecordLastCommand("selectAll:", &all);
    OVRecordLastCommand("saveDocument:", nullptr);  // not sent by a menu item
    EXPECT_EQ(OVLastCommand()->action, "selectAll:");
    std::vector<std::string> sent;
    EXPECT_TRUE(OVRepeatLastCommand([&](const COVMenuItem& item) {
        sent.push_back(item.action);
        return true;
    }));
    EXPECT_FALSE(OVRepeatLastCommand([](const COVMenuItem&) { return false; })) << "a target that refuses";
    EXPECT_EQ(sent, (std::vector<std::string> {"selectAll:"}));
}

// A stored map damaged by hand or by another edition: the service starts, keeps every key it
// can take, tells in words (once, at start) each value it drops, and writes nothing back.
TEST_F(KeyboardTest, DamagedStoredMapsKeepTheGoodKeysAndTellWhatTheyDrop)
{
    struct CCase {
        const char* name;
        const char* stored;
        std::vector<std::string> told;
        const char16_t* kept;  // a key Ruby's map gives ID_EDIT_UNDO (null: none)
    } const cases[] = {
        {"keys and commands no key press or table gives",
         R"({"Ruby": {"@S": "ID_FILE_SAVE", "@4": "ID_EDIT_UNDO", "@5": 7, "@6": "not a command",
                      "@7": ["ID_FILE_SAVE"], "@a": "ID_REMOVED_LONG_AGO"}})",
         {"\u201COVKeyboard > Ruby > @S\u201D names no key a key press gives",
          "Ctrl+5 (\u201COVKeyboard > Ruby > @5\u201D) is bound to no command name",
          "Ctrl+6 (\u201COVKeyboard > Ruby > @6\u201D) is bound to no command name",
          "Ctrl+7 (\u201COVKeyboard > Ruby > @7\u201D) is bound to no command name",
          "Ctrl+A (\u201COVKeyboard > Ruby > @a\u201D) is bound to \u201CID_REMOVED_LONG_AGO\u201D, a command this "
          "edition does not have (kept in the file for an edition that has it)"},
         u"@4"},
        {"a configuration's entry that is no map", R"({"Text": 12, "Ruby": {"@4": "ID_EDIT_UNDO"}, "C++": null})",
         {"\u201COVKeyboard > C++\u201D is no list of keys", "\u201COVKeyboard > Text\u201D is no list of keys"},
         u"@4"},
        {"a store of a newer format", R"([{"configuration": "Ruby", "keys": {"@4": "ID_EDIT_UNDO"}}])",
         {"\u201COVKeyboard\u201D is no list of key maps"}, nullptr},
        {"a configuration that is no more is not read", R"({"Gone": {"@S": 1}, "Ruby": {"@4": "ID_EDIT_UNDO"}})", {},
         u"@4"},
        {"a key stored twice: told once, the last counts",
         R"({"Ruby": {"@4": "ID_FILE_SAVE", "@4": 7, "@4": "ID_EDIT_UNDO"}})",
         {"Ctrl+4 (\u201COVKeyboard > Ruby > @4\u201D) is stored more than once; the last one counts"}, u"@4"},
        {"nothing damaged", R"({"Ruby": {"@4": "ID_EDIT_UNDO", "@s": ""}})", {}, u"@4"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_host.told.clear();
        Start(true, c.stored);
        if (c.told.empty()) {
            EXPECT_TRUE(m_host.told.empty());
        } else {
            EXPECT_EQ(m_host.told, std::vector<std::vector<std::string>> {c.told});
        }
        const COVKeyMap ruby = m_keyboard.KeysOfConfiguration("Ruby");
        if (c.kept) {
            EXPECT_EQ(ruby.count(c.kept) ? ruby.at(c.kept) : "", "ID_EDIT_UNDO") << "the good keys are kept";
        } else {
            EXPECT_EQ(ruby, m_keyboard.PresetKeys());
        }
        EXPECT_EQ(ruby.at(u"@a"), "ID_EDIT_SELECT_ALL") << "a key bound to a command no more keeps its default";
        EXPECT_EQ(m_keyboard.KeysOfConfiguration("C++"), m_keyboard.PresetKeys());
        // As written out member by member (names stored twice stay twice).
        auto compact = [](const std::string& json) {
            rapidjson::Document document;
            document.Parse(json.c_str(), json.size());
            rapidjson::StringBuffer buffer;
            rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
            document.Accept(writer);
            return std::string(buffer.GetString(), buffer.GetSize());
        };
        EXPECT_EQ(compact(m_store.Json("OVKeyboard").value_or("")), compact(c.stored)) << "nothing written back";
    }
    // A store damaged at length: the first values by name, the rest counted.
    std::string many = R"({"Ruby": {)";
    for (int n = 0; n < 1000; ++n)
        many += (n ? ", " : "") + std::string(R"("@F)") + std::to_string(n) + R"(": 1)";
    m_host.told.clear();
    Start(true, many + "}}");
    ASSERT_EQ(m_host.told.size(), 1u);
    ASSERT_EQ(m_host.told[0].size(), OVKeyboardStoredValuesTold + 1);
    EXPECT_EQ(m_host.told[0].front(), "\u201COVKeyboard > Ruby > @F0\u201D names no key a key press gives");
    EXPECT_EQ(m_host.told[0].back(), "980 more");
    // The menu shows the map in force: Select All keeps Ctrl+A when the stored key names a
    // command no more, and Ctrl+A runs it.
    Start(true, R"({"Text": {"@a": "ID_REMOVED_LONG_AGO", "@4": "ID_EDIT_UNDO"}})");
    EXPECT_EQ(Shown("Select All"), "@a");
    EXPECT_EQ(Press(u"@a"), "selectAll:/0/ID_EDIT_SELECT_ALL");
    EXPECT_EQ(Press(u"@4"), "undo:/0/ID_EDIT_UNDO");
}

// A stored pair of a command this edition does not know (a newer edition's, in a synced
// folder) is left out of the map in force but never lost: storing a configuration's map,
// switching the preset and storing a map that gives the key a command of its own keep it only
// where the map leaves the key at its default; another configuration's entry stays as it was.
TEST_F(KeyboardTest, StoredKeysOfCommandsThisEditionDoesNotHaveStayInTheStore)
{
    const char* stored = R"({"Ruby": {"@a": "ID_OF_A_NEWER_EDITION", "@4": "ID_EDIT_UNDO"},
                             "Text": {"@4": "ID_OF_A_NEWER_EDITION"}})";
    auto storedRuby = [&] {
        rapidjson::Document now;
        now.Parse(m_store.Json("OVKeyboard").value_or("").c_str());
        std::map<std::string, std::string> pairs;
        if (now.IsObject() && now.HasMember("Ruby") && now["Ruby"].IsObject())
            for (const auto& pair : now["Ruby"].GetObject())
                pairs[pair.name.GetString()] = pair.value.IsString() ? pair.value.GetString() : "(no text)";
        const bool text = now.IsObject() && now.HasMember("Text") && now["Text"].IsObject() &&
                          now["Text"].HasMember("@4") && now["Text"]["@4"] == "ID_OF_A_NEWER_EDITION";
        return std::make_pair(pairs, text);
    };
    struct CCase {
        const char* name;
        std::function<void()> write;
        bool kept;         // the pair of "@a" stays
        const char* four;  // what the store then gives "@4" ("": nothing)
    } const cases[] = {
        {"storing the map in force",
         [&] { m_keyboard.SetKeysOfConfiguration(m_keyboard.KeysOfConfiguration("Ruby"), "Ruby"); }, true,
         "ID_EDIT_UNDO"},
        {"storing the preset's map", [&] { m_keyboard.SetKeysOfConfiguration(m_keyboard.PresetKeys(), "Ruby"); }, true,
         ""},
        {"switching the preset", [&] { m_keyboard.SetPresetWindowsStyle(false); }, true, "ID_EDIT_UNDO"},
        {"a map giving the key a command",
         [&] {
             COVKeyMap keys = m_keyboard.KeysOfConfiguration("Ruby");
             keys[u"@a"] = "ID_FILE_SAVE";
             m_keyboard.SetKeysOfConfiguration(keys, "Ruby");
         },
         false, "ID_EDIT_UNDO"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        Start(true, stored);
        EXPECT_EQ(m_keyboard.KeysOfConfiguration("Ruby").at(u"@a"), "ID_EDIT_SELECT_ALL")
            << "the key keeps its default command";
        const bool preset = std::string_view(c.four).empty();
        const COVKeyMap written = preset ? m_keyboard.PresetKeys() : m_keyboard.KeysOfConfiguration("Ruby");
        c.write();
        const auto [pairs, text] = storedRuby();
        if (c.kept) {
            EXPECT_EQ(pairs.count("@a") ? pairs.at("@a") : "", "ID_OF_A_NEWER_EDITION") << "the pair is kept";
            EXPECT_EQ(m_keyboard.KeysOfConfiguration("Ruby"), written) << "the map in force is the one written";
        } else {
            EXPECT_EQ(pairs.count("@a") ? pairs.at("@a") : "", "ID_FILE_SAVE") << "the user's new choice";
        }
        EXPECT_EQ(pairs.count("@4") ? pairs.at("@4") : "", c.four);
        EXPECT_TRUE(text) << "another configuration's entry stays";
        m_store.Remove("OVKeyboardPreset");
    }
}

// Stored maps read back every key the key table and key presses give: seeded maps over the
// preset of keys from the table's cells, from characters with any modifiers (letters of other
// alphabets, characters beyond the first plane, ones that show nothing) and from named and
// function keys, stored and read back whole. A name with a capital letter gives a key no key
// press gives, and a command may be one no edition builds now: such a pair alone is dropped
// (its key keeps its default), the rest of the map kept.
TEST_F(KeyboardTest, EveryKeyTheTablesAndKeyPressesGiveIsReadBackFromTheStore)
{
    Start(true);
    std::vector<OVKeyString> tableKeys;
    for (const COVKeyTableRow& row : OVKeyTableRows())
        for (const std::u16string_view cell :
             {row.defaultKeys, row.windowsKeys ? std::u16string_view(row.windowsKeys) : row.defaultKeys})
            for (const OVKeyString& key : KeysOfColumn(cell))
                tableKeys.push_back(key);
    const std::u16string_view characters[] = {u"a", u"z", u"1", u"#", u"^", u"@", u"$", u"~", u" ",
                                              u"\u00e9", u"\u0436", u"\u00df", u"\U0001F600", u"\u00ad", u"\u00a0",
                                              u"\x7f", u"\x19", u"\r", u"\uF702", u"A", u"\u0416"};
    const std::u16string_view names[] = {u"F1", u"F12", u"F35", u"Left", u"PgUp", u"Del",
                                         u"Back", u"Ret", u"Tab", u"BackTab", u"Esc"};
    const std::vector<std::string> commands = {"", "ID_FILE_SAVE", "ID_EDIT_UNDO", "ID_MACRO1:My Macro.js",
                                               "ID_NO_LONGER_BUILT"};
    const std::string gone = commands.back();  // a command no edition builds now: its key keeps its
                                               // default
    const uint32_t masks[] = {0, ov::keymods::Shift, ov::keymods::Control, ov::keymods::Alt, ov::keymods::Super};
    const char* seedText = std::getenv("OV_KEY_SEED");
    const uint32_t seed = uint32_t(std::strtoul(seedText ? seedText : "56", nullptr, 10));
    std::mt19937 random(seed);
    for (int round = 0; round < 60; ++round) {
        COVKeyMap map = m_keyboard.PresetKeys();
        std::vector<OVKeyString> capitals;
        for (int n = 0; n < 12; ++n) {
            uint32_t mods = 0;
            for (int m = int(random() % 3); m-- > 0;)
                mods |= masks[random() % std::size(masks)];
            std::optional<OVKeyString> key;
            switch (random() % 4) {
            case 0: key = tableKeys[random() % tableKeys.size()]; break;
            case 1: key = OVKeyboard::KeyOfCharacters(characters[random() % std::size(characters)], mods); break;
            case 2: {
                std::u16string name;
                for (const char16_t mark : std::u16string_view(u"^~$@"))
                    if (random() % 3 == 0)
                        name += mark;
                key = OVKeyOfName(name + std::u16string(names[random() % std::size(names)]));
                break;
            }
            default:
                key = OVKeyOfName(u"@A");  // a capital letter: the key of no key press
                capitals.push_back(*key);
                break;
            }
            ASSERT_TRUE(key);
            const std::string command = commands[random() % commands.size()];
            if (command.empty())
                map.erase(*key);
            else
                map[*key] = command;
        }
        m_keyboard.SetKeysOfConfiguration(map, "Ruby");
        COVKeyMap expected = map;
        for (const OVKeyString& capital : capitals)
            expected.erase(capital);
        for (auto it = expected.begin(); it != expected.end();) {
            if (it->second != gone) {
                ++it;
                continue;
            }
            // Stored as a difference from the default map, dropped when read: the default's.
            const auto base = m_keyboard.DefaultKeys().find(it->first);
            if (base == m_keyboard.DefaultKeys().end()) {
                it = expected.erase(it);
            } else {
                it->second = base->second;
                ++it;
            }
        }
        const COVKeyMap back = m_keyboard.KeysOfConfiguration("Ruby");
        ASSERT_EQ(back, expected) << "seed " << seed << " round " << round;
    }
}

}  // namespace
