// The command catalogue, keys on other menus, tool tips and the keyboard map rows over a
// small menu template, a small string table, fake list owners and a started service.

#include "app/commands/keyboard/catalogue.h"
#include "app/dialogs/model/dialog_template.h"
#include "app/settings/user_defaults.h"
#include "app/shell/strings.h"
#include "core/settings/string_table.h"
#include "tests/app/shell/app_test_home.h"

#include <gtest/gtest.h>

namespace {

// Checks the answers the keyboard command catalogue gives about categories, titles, keys and
// search rows. The fixture puts its own strings, menu template, list source and keyboard service
// into process-wide places, because the catalogue's functions take no service argument and look
// there. Building the fixture does not start the service: a test calls Start itself, so it can
// compare the answers before and after. The destructor takes the process-wide settings out again,
// and no test may leave them pointing at a fixture that is gone.
class CHost final : public IOVKeyboardHost {
public:
    bool ModalShown() override { return false; }
    CFocus Focus() override { return CFocus::Pane; }
    std::optional<std::string> MainWindowConfigurationName() override { return "Text"; }
    std::optional<COVMenuItem> RegistryItem(std::string_view) override
    {
        // Any ID gets this same item, even one no table has; it carries an action but no title or
        // identifier.
        COVMenuItem item;
        item.action = "run:";
        return item;
    }
    bool RunItem(const COVMenuItem&, std::string_view, bool) override { return true; }
    std::vector<std::string> ConfigurationNames() override { return {"Text"}; }
    void KeysApplied() override {}
};

// Commands of the table with their numbers (also their strings' numbers) and categories.
constexpr const char* AutoCopy = "ID_AUTO_COPY";          // 40016, Edit
constexpr const char* Preview = "ID_MARKDOWN_PREVIEW";    // 40019, View
constexpr const char* SaveAll = "ID_FILE_SAVE_ALL";       // 40011, File

class CatalogueTest : public ::testing::Test {
protected:
    CatalogueTest() : m_store([this] { return (m_home.Root() / "defaults.json").string(); }), m_keyboard(m_host, m_store)
    {
        // The numbered strings of the process's table, put back afterwards; the menu titles
        // from a private table.
        OVLoadStringTable();
        // Text before the line feed is the description and text after it the title: 40019 splits
        // into "Shows the preview" and "Étude Preview". 40016 has no line feed, so its title has
        // to come from the menu string written below.
        const std::pair<uint32_t, std::u16string> numbered[] = {
            {40016, u"Copies the selection as it changes"},
            {40019, u"Shows the preview\nÉtude Preview"},
            {40011, u"Saves every document\nSave All"},
            {1050, u"&Makros"},
        };
        auto& table = ov::GetStringTable().m_mapNumbered;
        for (const auto& [id, text] : numbered) {
            const auto it = table.find(id);
            // nullopt records that the table had no such number, which is different from an empty
            // string: the destructor erases the one and restores the other.
            m_saved.emplace_back(id, it == table.end() ? std::nullopt : std::optional<std::u16string>(it->second));
            table[id] = text;
        }
        m_strings = (m_home.Root() / "strings.json").string();
        CAppTestHome::Write(m_strings, R"({"en-US.menu.ID_AUTO_COPY": "&Auto Copy"})");
        // The path is a member, not a local, so the pointer handed over stays valid until the
        // destructor passes nullptr.
        OVSetStringLanguage("en-US", &m_strings);
        // A category is a menu's position, and the bare 0 is a separator that still takes one. So
        // File is 0, Edit 1, the separator 2, Insert 3, Convert 4, Bookmarks 5 and View 6, the
        // numbers the tests below expect.
        UseTemplate(R"([["&File", [["&Save All", "ID_FILE_SAVE_ALL"]]], ["&Edit", [["Auto", "ID_AUTO_COPY"]]], 0,
                        ["&Insert", [["x", "ID_X"]]], ["C&onvert", [["x", "ID_X"]]], ["&Bookmarks", [["x", "ID_X"]]],
                        ["&View", [["Preview", "ID_MARKDOWN_PREVIEW"]]]])");
        OVKeyboardSetShared(&m_keyboard);
        // The owner's list is looked up at each call, so a test may fill m_entries after
        // construction; an owner without an entry gets an empty list. The "title of" and "line of"
        // prefixes show in a result that the text came from here and not from the string table.
        OVKeyboardSetListSource({[this](OVListOwner owner) { return m_entries[owner]; },
                                 [](std::string_view command) { return "title of " + std::string(command); },
                                 [](std::string_view command) { return "line of " + std::string(command); }});
    }
    ~CatalogueTest() override
    {
        // The list source captures this fixture and the shared pointer names its m_keyboard, so
        // both are withdrawn here, before the members are destroyed.
        OVKeyboardSetListSource({});
        OVKeyboardSetShared(nullptr);
        OVDialogTemplate::SetDialogsPath(std::nullopt);
        OVSetStringLanguage(nullptr, nullptr);
        auto& table = ov::GetStringTable().m_mapNumbered;
        // The casts to void give both branches one type, as assignment and erase return different
        // ones.
        for (const auto& [id, text] : m_saved)
            text ? void(table[id] = *text) : void(table.erase(id));
    }
    // topMenus is pasted into the file as it stands, so it must be the text of a whole JSON array.
    void UseTemplate(const std::string& topMenus)
    {
        // The serial gives each call its own file: the constructor writes dialogs1.json, and a
        // test that changes the template writes dialogs2.json.
        const std::string path = (m_home.Root() / ("dialogs" + std::to_string(++m_serial) + ".json")).string();
        CAppTestHome::Write(path, R"({"en-US": {"$menus": {"IDR_MAINFRAME_TOP": )" + topMenus + "}}}");
        OVDialogTemplate::SetDialogsPath(path);
    }
    // Starts the service over a menu of the three commands (Windows-style keys).
    void Start()
    {
        // The three commands share the Edit menu on purpose, although the table puts them in Edit,
        // View and File; a category taken from the menu would then show up as wrong.
        auto edit = std::make_shared<COVMenu>();
        for (const char* id : {AutoCopy, Preview, SaveAll}) {
            COVMenuItem item;
            item.title = id;
            item.action = "run:";
            item.identifier = id;
            edit->items.push_back(item);
        }
        COVMenuItem top;
        top.title = "Edit";
        top.submenu = edit;
        COVMenu menu;
        menu.items = {top};
        // Stored before the start and spelled out, so the expected keys do not depend on which
        // preset applies when nothing is stored.
        m_store.SetBool("OVKeyboardPreset", true);
        m_keyboard.StartWithMenu(menu);
    }

    // The order of these members matters. The path callback of m_store reads m_home, and
    // m_keyboard is built on m_host and m_store, so each comes after what it uses and is destroyed
    // before it.
    CAppTestHome m_home;
    OVUserDefaults m_store;
    CHost m_host;
    COVKeyboard m_keyboard;
    std::string m_strings;
    std::vector<std::pair<uint32_t, std::optional<std::u16string>>> m_saved;
    int m_serial = 0;
    std::map<OVListOwner, std::vector<std::string>> m_entries;
};

TEST_F(CatalogueTest, CategoriesAreTheTemplatesMenusAndPositionsBeyondIt)
{
    const std::vector<std::string> names = OVKeyboard::Categories();
    // The list holds positions 0 to 15 only. Categories 16 to 18 have names too, but only
    // NameOfCategory gives them.
    ASSERT_EQ(names.size(), 16u);
    EXPECT_EQ(names[0], "File");
    EXPECT_EQ(names[1], "Edit");
    EXPECT_EQ(names[2], "2") << "a separator is no menu";
    EXPECT_EQ(names[3], "Insert");
    EXPECT_EQ(names[6], "View");
    EXPECT_EQ(names[7], "7");
    EXPECT_EQ(names[15], "15");
    // Menu 13 names category 13, which also holds the plug-ins.
    std::string fourteen = "[";
    // The entries are joined as raw JSON, so every one but the first needs a comma before it. They
    // fill positions 0 to 13, which leaves 14 as the first without a menu.
    for (int i = 0; i < 14; ++i)
        fourteen += std::string(i ? "," : "") + "[\"Menu &" + std::to_string(i) + "\", [[\"x\", \"ID_X\"]]]";
    UseTemplate(fourteen + "]");
    EXPECT_EQ(OVKeyboard::NameOfCategory(13), "Menu 13");
    EXPECT_EQ(OVKeyboard::NameOfCategory(14), "14");
}

TEST_F(CatalogueTest, NamesOfTheListCategoriesAndOfNone)
{
    // 17 takes its name from string 1050, with the ampersand dropped. Numbers outside 0 to 18 give
    // an empty name, not their digits as an unused menu position does.
    const std::pair<int64_t, const char*> cases[] = {
        {16, "External Tools"}, {17, "Makros"}, {18, "Snippets"}, {0, "File"}, {15, "15"},
        {19, ""}, {20, ""}, {-1, ""}, {99, ""},
    };
    for (const auto& [category, name] : cases)
        EXPECT_EQ(OVKeyboard::NameOfCategory(category), name) << category;
}

TEST_F(CatalogueTest, TitlesDescriptionsAndCategoriesOfCommands)
{
    struct CCase {
        const char* command;
        int64_t category;
        const char* title;
        const char* description;
    };
    const CCase cases[] = {
        // No line feed: the title is the menu title, the description the whole string.
        {AutoCopy, 1, "Auto Copy", "Copies the selection as it changes"},
        {Preview, 6, "Étude Preview", "Shows the preview"},
        {SaveAll, 0, "Save All", "Saves every document"},
        // A command of no list and no row.
        {"ID_NO_SUCH_COMMAND", -1, "ID_NO_SUCH_COMMAND", ""},
        {"ID_MACRO1:Sum", 17, "title of ID_MACRO1:Sum", "line of ID_MACRO1:Sum"},
        {"ID_INSERT_SNIPPET1:7", 18, "title of ID_INSERT_SNIPPET1:7", "line of ID_INSERT_SNIPPET1:7"},
        {"ID_TOOL1:grep", 16, "title of ID_TOOL1:grep", "line of ID_TOOL1:grep"},
        {"ID_PLUG_IN1:Spell", 13, "title of ID_PLUG_IN1:Spell", "line of ID_PLUG_IN1:Spell"},
        // A prefix with no entry after it is no list command.
        {"ID_MACRO1:", -1, "ID_MACRO1:", ""},
    };
    // The service is not started here: title, description and category must be there without it,
    // unlike the table commands that CommandsOfCategory lists.
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(OVKeyboard::CategoryOfCommand(c.command), c.category);
        EXPECT_EQ(OVKeyboard::TitleOfCommand(c.command), c.title);
        EXPECT_EQ(OVKeyboard::DescriptionOfCommand(c.command), c.description);
    }
}

TEST_F(CatalogueTest, CommandsOfCategoriesListEachOnceAndTableCommandsOnlyAfterStart)
{
    // Sum is given twice: the first one stays in its place and the repeat is dropped, so the
    // result is Sum, Sort.
    m_entries[OVListOwner::MyMacros] = {"ID_MACRO1:Sum", "ID_MACRO1:Sort", "ID_MACRO1:Sum"};
    m_entries[OVListOwner::PlugIns] = {"ID_PLUG_IN1:Spell"};
    m_entries[OVListOwner::Tools] = {"ID_TOOL1:grep", "ID_MACRO1:Stray"};  // another owner's command is left out
    EXPECT_EQ(OVKeyboard::CommandsOfCategory(17), (std::vector<std::string> {"ID_MACRO1:Sum", "ID_MACRO1:Sort"}));
    EXPECT_EQ(OVKeyboard::CommandsOfCategory(16), (std::vector<std::string> {"ID_TOOL1:grep"}));
    EXPECT_TRUE(OVKeyboard::CommandsOfCategory(1).empty()) << "before the service starts";
    EXPECT_EQ(OVKeyboard::CommandsOfCategory(13), (std::vector<std::string> {"ID_PLUG_IN1:Spell"}));
    Start();
    // Every command of the table has items now (the registry's where the menu has none).
    const std::vector<std::string> edit = OVKeyboard::CommandsOfCategory(1);
    EXPECT_NE(std::find(edit.begin(), edit.end(), AutoCopy), edit.end());
    // Start puts Preview in the Edit menu, yet it is not listed here, because its category is the
    // table's View.
    EXPECT_EQ(std::find(edit.begin(), edit.end(), Preview), edit.end());
    // The set drops repeats, so equal sizes mean that the list had none.
    std::set<std::string> once(edit.begin(), edit.end());
    EXPECT_EQ(once.size(), edit.size());
    // The two directions must agree: each command listed under a category has to name that
    // category itself. A category without commands adds no check.
    for (int64_t category : {0, 1, 6, 19, 20, 21})
        for (const std::string& command : OVKeyboard::CommandsOfCategory(category))
            EXPECT_EQ(OVKeyboard::CategoryOfCommand(command), category) << command;
    EXPECT_EQ(OVKeyboard::CommandsOfCategory(13), (std::vector<std::string> {"ID_PLUG_IN1:Spell"})) << "no row has 13";
}

// The command ID goes into the item itself, because ShowKeysInMenu is given a whole menu and no
// commands beside it.
COVMenuItem ItemOf(const char* command, const char* key = "")
{
    COVMenuItem item;
    item.title = command;
    item.action = "run:";
    item.identifier = command;
    item.keyEquivalent = key;
    return item;
}

TEST_F(CatalogueTest, KeysShownOnItemsOfOtherMenus)
{
    struct CCase {
        const char* name;
        // In a key "@" is Ctrl and "$" is Shift, so "@k" reads Ctrl+K and "$@e" Shift+Ctrl+E.
        COVKeyMap keys;
        const char* command;
        const char* templateKey;
        std::u16string shown;
        std::string badge;
    };
    // A command with two keys shows one as the item's key and spells the other out in the badge.
    // With "@k" and "@j" the item shows "@j" and the badge says "Ctrl+K", though "@k" is written
    // first. A plain key goes to the badge only when a Control key takes the first place; Tab
    // alone is shown as the key.
    const CCase cases[] = {
        {"only Tab, a key without Control", {{u"\t", "ID_INDENT"}}, "ID_INDENT", "", u"\t", ""},
        {"no key clears the template's", {{u"@q", "ID_OTHER"}}, AutoCopy, "@q", u"", ""},
        {"a Control key before a plain one", {{u"a", AutoCopy}, {u"@k", AutoCopy}}, AutoCopy, "", u"@k", "A"},
        {"the second key is the badge", {{u"@k", AutoCopy}, {u"@j", AutoCopy}}, AutoCopy, "", u"@j", "Ctrl+K"},
        {"an empty command shows nothing", {{u"@k", ""}}, "", "@k", u"", ""},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        COVMenuItem item = ItemOf(c.command, c.templateKey);
        // An old badge is put in first, so a call that merely leaves the badge alone fails the
        // cases that expect none.
        item.badge = "stale";
        OVKeyboard::ShowKeyOfCommand(c.command, item, &c.keys);
        EXPECT_EQ(Utf8ToU16(item.keyEquivalent), c.shown);
        EXPECT_EQ(item.badge, c.badge);
    }
    // No map at all clears too.
    COVMenuItem item = ItemOf(AutoCopy, "@q");
    OVKeyboard::ShowKeyOfCommand(AutoCopy, item, nullptr);
    EXPECT_EQ(item.keyEquivalent, "");
}

TEST_F(CatalogueTest, ShowKeysInMenuUsesTheCurrentMapThroughSubmenus)
{
    COVMenu menu;
    auto sub = std::make_shared<COVMenu>();
    sub->items = {ItemOf("ID_LAYOUT1", "@z")};
    COVMenuItem holder;
    holder.title = "Layouts";
    holder.submenu = sub;
    holder.keyEquivalent = "@y";
    // The list holds a copy of holder, but the copy points to the same submenu, so the checks can
    // read the changed item through sub.
    menu.items = {ItemOf("ID_LAYOUT1", "@x"), COVMenuItem::Separator(), holder};
    OVKeyboard::ShowKeysInMenu(menu);
    EXPECT_EQ(menu.items[0].keyEquivalent, "") << "before the service starts no key shows";
    Start();
    // The menu given to Start has no ID_LAYOUT1, so its F11 can come only from the key map.
    OVKeyboard::ShowKeysInMenu(menu);
    // The Windows-style keys of layout 1: F11, the function-key character U+F70E.
    EXPECT_EQ(Utf8ToU16(menu.items[0].keyEquivalent), u"\uF70E");
    EXPECT_EQ(Utf8ToU16(sub->items[0].keyEquivalent), u"\uF70E");
    EXPECT_EQ(menu.items[2].keyEquivalent, "@y") << "an item with a submenu is left alone";
    EXPECT_EQ(menu.items[1].keyEquivalent, "");
}

TEST_F(CatalogueTest, OneItemShowsTheCurrentKeyOfItsCommand)
{
    COVMenuItem item = ItemOf("ID_LAYOUT1", "@x");
    OVKeyboard::ShowKeyOfCommand("ID_LAYOUT1", item);
    EXPECT_EQ(item.keyEquivalent, "") << "before the service starts";
    Start();
    OVKeyboard::ShowKeyOfCommand("ID_LAYOUT1", item);
    EXPECT_EQ(Utf8ToU16(item.keyEquivalent), u"\uF70E");
    // The item still holds F11 from the call above, so an empty result proves that the key was
    // cleared.
    OVKeyboard::ShowKeyOfCommand("", item);
    EXPECT_EQ(item.keyEquivalent, "") << "an empty command";
    // The key to show: the menu key (with Control or a function key) before a plain one.
    const COVKeyMap keys = {{u"a", AutoCopy}, {u"\uF70E", AutoCopy}, {u"\t", Preview}};
    EXPECT_EQ(OVKeyboardKeyToShow(AutoCopy, keys), OVKeyString(u"\uF70E"));
    // A plain key is still the answer when the command has no other.
    EXPECT_EQ(OVKeyboardKeyToShow(Preview, keys), OVKeyString(u"\t"));
    EXPECT_EQ(OVKeyboardKeyToShow(SaveAll, keys), std::nullopt);
}

TEST_F(CatalogueTest, ToolTipsAddTheCurrentKey)
{
    EXPECT_EQ(OVKeyboard::ToolTip("Full Screen", "ID_LAYOUT1"), "Full Screen") << "before start";
    Start();
    EXPECT_EQ(OVKeyboard::ToolTip("Full Screen", "ID_LAYOUT1"), "Full Screen (F11)");
    // With no command or no key the text stays as it is, without empty brackets.
    EXPECT_EQ(OVKeyboard::ToolTip("Full Screen", ""), "Full Screen");
    EXPECT_EQ(OVKeyboard::ToolTip("Nothing", "ID_NO_SUCH_COMMAND"), "Nothing");
}

TEST_F(CatalogueTest, TheKeyboardMapListsAndSearchesRows)
{
    // Five keys give four rows, since "@u" has an empty command.
    const COVKeyMap keys = {{u"@k", AutoCopy}, {u"$@e", Preview}, {u"@s", SaveAll}, {u"@u", ""}, {u"@m", "ID_MACRO1:Sum"}};
    const std::vector<COVKeyRow> all = OVKeyboardMap::RowsOfKeys(keys, "");
    ASSERT_EQ(all.size(), 4u) << "every key with a command";
    // Rows follow the category number, not the key or the category's name: File 0, Edit 1, View 6,
    // Makros 17. By name, Edit would come before File.
    EXPECT_EQ(all[0], (COVKeyRow {"Ctrl+S", "Save All", "File", SaveAll}));
    EXPECT_EQ(all[1], (COVKeyRow {"Ctrl+K", "Auto Copy", "Edit", AutoCopy}));
    EXPECT_EQ(all[2], (COVKeyRow {"Shift+Ctrl+E", "Étude Preview", "View", Preview}));
    EXPECT_EQ(all[3], (COVKeyRow {"Ctrl+M", "title of ID_MACRO1:Sum", "Makros", "ID_MACRO1:Sum"}));
    // Spaces and tabs separate the words, and a filter of nothing else keeps every row. Each word
    // may match in a different column: in the third filter one is found in the title and "ctrl+e"
    // inside "Shift+Ctrl+E".
    const std::pair<const char*, std::vector<std::string>> filters[] = {
        {" \t ", {SaveAll, AutoCopy, Preview, "ID_MACRO1:Sum"}},
        {"etude VIEW", {Preview}},     // both words, without case and accents
        {"ÉTUDE\tctrl+e", {Preview}},
        {"etude copy", {}},            // each word in the same row
        {"edit", {AutoCopy}},          // a category's name
        {"markdown_preview", {Preview}}, // a command ID
        {"makros", {"ID_MACRO1:Sum"}},
    };
    for (const auto& [filter, expected] : filters) {
        std::vector<std::string> got;
        // A row is key, title, category and command ID, so index 3 identifies it. The vectors are
        // compared in order, so a filter must also keep the order of the rows.
        for (const COVKeyRow& row : OVKeyboardMap::RowsOfKeys(keys, filter))
            got.push_back(row[3]);
        EXPECT_EQ(got, expected) << filter;
    }
}

TEST(CatalogueFold, DecomposesDropsMarksAndFoldsCase)
{
    // The folded text can be longer than the input: "ß" becomes "ss", which turns 9 characters
    // into 10, so positions in the two do not match.
    EXPECT_EQ(OVKeyboardSearchFold("Éé Straße"), u"ee strasse");
    // This letter carries two marks, a ring and an acute. Taking off one would leave "å", so the
    // decomposition has to go all the way down.
    EXPECT_EQ(OVKeyboardSearchFold("Ǻ"), u"a");
    EXPECT_EQ(OVKeyboardSearchFold(""), u"");
}

}  // namespace
