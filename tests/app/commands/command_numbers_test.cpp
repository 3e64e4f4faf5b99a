// The command table: unique numbers, the fixed pairs found both ways, the strings of every
// row, the base menu's identifiers and the command IDs of action selectors.

#include "app/commands/command_numbers.h"

#include "app/commands/base_menu.h"
#include "app/commands/command_table.h"
#include "app/commands/keys/key_table.h"
#include "app/shell/strings.h"
#include "core/view/basic_view.h"

#include <rapidjson/document.h>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace {

const std::string ResourceFolder = OV_TEST_DATA_DIR "/../../resources/";

TEST(CommandNumbers, NoNumberNamesTwoCommands)
{
    std::map<uint16_t, std::string_view> owner;
    std::set<std::string_view> ids;
    for (const ov::CCommandNumber& row : ov::g_aCommandTable) {
        EXPECT_NE(row.number, 0) << row.id;
        EXPECT_TRUE(ids.insert(row.id).second) << row.id;
        auto [it, added] = owner.emplace(row.number, row.id);
        EXPECT_TRUE(added) << row.number << " names " << it->second << " and " << row.id;
        EXPECT_TRUE(row.category <= 12 || row.category == 14 || row.category == 15 || row.category == 19 ||
                    row.category == 20 || row.category == 21)
            << row.id;
    }
    // The list commands and the few other numbered IDs keep their numbers: a table row may
    // share a number only with its own ID.
    for (const auto* table : {&ov::g_aListCommandTable, &ov::g_aExtraCommandNumbers}) {
        for (const ov::CCommandNumber& row : *table) {
            if (auto it = owner.find(row.number); it != owner.end()) {
                EXPECT_EQ(it->second, row.id) << row.number;
            }
        }
    }
    EXPECT_EQ(ov::g_aListCommandTable.size(), 29u);
    EXPECT_EQ(ov::g_aExtraCommandNumbers.size(), 3u);
}

TEST(CommandNumbers, TheFixedPairsAreFoundBothWays)
{
    struct CPair {
        uint16_t number;
        std::string_view id;
    };
    const CPair pairs[] = {
#include "tests/app/commands/command_number_pairs.inc"
    };
    for (const CPair& pair : pairs) {
        SCOPED_TRACE(std::string(pair.id));
        const ov::CCommandNumber* byId = ov::CommandRowOfID(pair.id);
        ASSERT_NE(byId, nullptr);
        EXPECT_EQ(byId->number, pair.number);
        const ov::CCommandNumber* byNumber = ov::CommandRowOfNumber(pair.number);
        ASSERT_NE(byNumber, nullptr);
        EXPECT_EQ(byNumber->id, pair.id);
    }
    EXPECT_EQ(ov::CommandRowOfNumber(0), nullptr);
    EXPECT_EQ(ov::CommandRowOfID("ID_NO_SUCH_COMMAND"), nullptr);
    EXPECT_EQ(ov::CommandRowOfID("id_edit_undo"), nullptr);
}

TEST(CommandNumbers, ThePaneObjectsKeyNumbersAgree)
{
    const std::pair<unsigned, const char*> pane[] = {
        {ov::ID_RIGHT, "ID_RIGHT"},
        {ov::ID_SHIFT_RIGHT, "ID_SHIFT_RIGHT"},
        {ov::ID_LEFT, "ID_LEFT"},
        {ov::ID_SHIFT_LEFT, "ID_SHIFT_LEFT"},
        {ov::ID_RIGHT_WORD, "ID_RIGHT_WORD"},
        {ov::ID_SHIFT_RIGHT_WORD, "ID_SHIFT_RIGHT_WORD"},
        {ov::ID_LEFT_WORD, "ID_LEFT_WORD"},
        {ov::ID_SHIFT_LEFT_WORD, "ID_SHIFT_LEFT_WORD"},
        {ov::ID_UP, "ID_UP"},
        {ov::ID_SHIFT_UP, "ID_SHIFT_UP"},
        {ov::ID_DOWN, "ID_DOWN"},
        {ov::ID_SHIFT_DOWN, "ID_SHIFT_DOWN"},
        {ov::ID_PAGEUP, "ID_PAGEUP"},
        {ov::ID_SHIFT_PAGEUP, "ID_SHIFT_PAGEUP"},
        {ov::ID_PAGEDOWN, "ID_PAGEDOWN"},
        {ov::ID_SHIFT_PAGEDOWN, "ID_SHIFT_PAGEDOWN"},
        {ov::ID_HOME, "ID_HOME"},
        {ov::ID_SHIFT_HOME, "ID_SHIFT_HOME"},
        {ov::ID_LOGICAL_HOME, "ID_LOGICAL_HOME"},
        {ov::ID_SHIFT_LOGICAL_HOME, "ID_SHIFT_LOGICAL_HOME"},
        {ov::ID_END, "ID_END"},
        {ov::ID_SHIFT_END, "ID_SHIFT_END"},
        {ov::ID_LOGICAL_END, "ID_LOGICAL_END"},
        {ov::ID_SHIFT_LOGICAL_END, "ID_SHIFT_LOGICAL_END"},
        {ov::ID_TOP, "ID_TOP"},
        {ov::ID_SHIFT_TOP, "ID_SHIFT_TOP"},
        {ov::ID_BOTTOM, "ID_BOTTOM"},
        {ov::ID_SHIFT_BOTTOM, "ID_SHIFT_BOTTOM"},
        {ov::ID_HOME_TEXT, "ID_HOME_TEXT"},
        {ov::ID_SHIFT_HOME_TEXT, "ID_SHIFT_HOME_TEXT"},
        {ov::ID_LOGICAL_HOME_TEXT, "ID_LOGICAL_HOME_TEXT"},
        {ov::ID_SHIFT_LOGICAL_HOME_TEXT, "ID_SHIFT_LOGICAL_HOME_TEXT"},
        {ov::ID_RIGHT_EDGE, "ID_RIGHT_EDGE"},
        {ov::ID_SHIFT_RIGHT_EDGE, "ID_SHIFT_RIGHT_EDGE"},
        {ov::ID_LEFT_EDGE, "ID_LEFT_EDGE"},
        {ov::ID_SHIFT_LEFT_EDGE, "ID_SHIFT_LEFT_EDGE"},
        {ov::ID_TOP_EDGE, "ID_TOP_EDGE"},
        {ov::ID_SHIFT_TOP_EDGE, "ID_SHIFT_TOP_EDGE"},
        {ov::ID_BOTTOM_EDGE, "ID_BOTTOM_EDGE"},
        {ov::ID_SHIFT_BOTTOM_EDGE, "ID_SHIFT_BOTTOM_EDGE"},
        {ov::ID_NEXT_PAREN, "ID_NEXT_PAREN"},
        {ov::ID_SHIFT_NEXT_PAREN, "ID_SHIFT_NEXT_PAREN"},
        {ov::ID_OUTLINE_NEXT_NODE, "ID_OUTLINE_NEXT_NODE"},
        {ov::ID_SHIFT_NEXT_NODE, "ID_SHIFT_NEXT_NODE"},
        {ov::ID_OUTLINE_PREV_NODE, "ID_OUTLINE_PREV_NODE"},
        {ov::ID_SHIFT_PREV_NODE, "ID_SHIFT_PREV_NODE"},
        {ov::ID_NEXT_TAG, "ID_NEXT_TAG"},
        {ov::ID_SHIFT_NEXT_TAG, "ID_SHIFT_NEXT_TAG"},
        {ov::ID_BOX_EXTEND_RIGHT, "ID_BOX_EXTEND_RIGHT"},
        {ov::ID_BOX_EXTEND_LEFT, "ID_BOX_EXTEND_LEFT"},
        {ov::ID_BOX_EXTEND_UP, "ID_BOX_EXTEND_UP"},
        {ov::ID_BOX_EXTEND_DOWN, "ID_BOX_EXTEND_DOWN"},
        {ov::ID_CSV_NEXT_CELL, "ID_CSV_NEXT_CELL"},
        {ov::ID_CSV_PREV_CELL, "ID_CSV_PREV_CELL"},
        {ov::ID_CSV_UP, "ID_CSV_UP"},
        {ov::ID_CSV_DOWN, "ID_CSV_DOWN"},
        {ov::ID_NEXT_LOGICAL_LINE, "ID_NEXT_LOGICAL_LINE"},
        {ov::ID_PREV_LOGICAL_LINE, "ID_PREV_LOGICAL_LINE"},
        {ov::ID_DELETE, "ID_DELETE"},
        {ov::ID_BACK, "ID_BACK"},
    };
    for (const auto& [number, id] : pane) {
        const ov::CCommandNumber* row = ov::CommandRowOfID(id);
        ASSERT_NE(row, nullptr) << id;
        EXPECT_EQ(row->number, number) << id;
    }
}

// The command that names each top-level menu of the template is in that menu's category
// (Plug-ins, 13, has no rows: its anchor is listed under Tools).
TEST(CommandNumbers, EachMenusCharacteristicCommandIsInItsCategory)
{
    const char* anchors[] = {"ID_FILE_OPEN",       "ID_EDIT_UNDO",   "ID_INSERT_DATE",        "ID_MAKE_UPPER",
                             "ID_BOOKMARK_TOGGLE", "ID_EDIT_FIND",   "ID_WRAP_NONE",          "ID_MODE_NORMAL",
                             "ID_SORT_TEXT_A",     "ID_COMPARE_DIRECT", "ID_QUICK_MACRO_RECORD", "ID_CUSTOMIZE",
                             "ID_VIEW_CHAT_AI",    nullptr,          "ID_WINDOW_ALWAYS_TOP",  "ID_APP_ABOUT"};
    for (int category = 0; category < 16; ++category) {
        if (!anchors[category])
            continue;
        const ov::CCommandNumber* row = ov::CommandRowOfID(anchors[category]);
        ASSERT_NE(row, nullptr) << anchors[category];
        EXPECT_EQ(row->category, category) << anchors[category];
    }
    EXPECT_EQ(ov::CommandRowOfID("ID_CUSTOMIZE_PLUG_INS")->category, 11);
}

TEST(CommandNumbers, EveryKnownCommandHasARow)
{
    for (const COVCommandRow& row : OVCommandTable())
        EXPECT_NE(ov::CommandRowOfID(row.id), nullptr) << row.id;
    for (std::string_view id : OVKeyTableCommands())
        EXPECT_NE(ov::CommandRowOfID(id), nullptr) << id;
    for (const char* id : {"ID_CLOSE_TAB", "ID_GROUP_CLOSE_RIGHT", "ID_CUSTOMIZE_TAB", "ID_MARKDOWN_STYLE",
                           "ID_COMMON_SETTINGS", "ID_VIEW_LINE_NUMBERS", "ID_LEFT", "ID_SHIFT_LOGICAL_HOME_TEXT"})
        EXPECT_NE(ov::CommandRowOfID(id), nullptr) << id;
    EXPECT_EQ(ov::CommandRowOfID("ID_CLOSE_TAB")->category, 19);
    EXPECT_EQ(ov::CommandRowOfID("ID_LEFT")->category, 20);
    EXPECT_EQ(ov::CommandRowOfID("ID_FINDBAR_CASE")->category, 21);
    EXPECT_EQ(ov::CommandRowOfID("ID_USER_MENU8")->category, 11);
    EXPECT_EQ(ov::CommandRowOfID("ID_FILE_SAVE")->category, 0);
    EXPECT_EQ(ov::CommandRowOfID("ID_SORT_TEXT_A")->category, 8);
}

rapidjson::Document ReadJson(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    rapidjson::Document json;
    json.Parse(text.str().c_str());
    return json;
}

std::string StringOf(const rapidjson::Document& json, const std::string& key)
{
    const auto it = json.FindMember(key.c_str());
    return it != json.MemberEnd() && it->value.IsString() ? it->value.GetString() : std::string();
}

TEST(CommandNumbers, EveryRowHasItsThreeStrings)
{
    const rapidjson::Document strings = ReadJson(ResourceFolder + "strings.json");
    ASSERT_TRUE(strings.IsObject());
    for (const ov::CCommandNumber& row : ov::g_aCommandTable) {
        SCOPED_TRACE(std::string(row.id));
        const std::string n = std::to_string(row.number);
        EXPECT_EQ(StringOf(strings, "name." + n), row.id);
        const std::string command = StringOf(strings, "en-US." + n);
        const size_t lineFeed = command.find('\n');
        ASSERT_NE(lineFeed, std::string::npos);
        EXPECT_GT(lineFeed, 0u);
        EXPECT_LT(lineFeed + 1, command.size());
        EXPECT_FALSE(StringOf(strings, "en-US.menu." + std::string(row.id)).empty());
    }
}

TEST(CommandNumbers, TheStringsAnswerThroughTheStringTable)
{
    const std::string path = ResourceFolder + "strings.json";
    OVSetStringLanguage("en-US", &path);
    EXPECT_EQ(OVCommandTitle("ID_FILE_SAVE"), "Save");
    EXPECT_EQ(OVCommandTitle("ID_GREP"), "Find in Files");
    EXPECT_EQ(OVCommandToolTip("ID_EDIT_UNDO"), "Undo");
    EXPECT_EQ(OVCommandTitle("ID_CLOSE_TAB"), "Close Tab");
    OVSetStringLanguage(nullptr, nullptr);
}

// The identifier of every base item with a command, by English title.
void CollectIdentifiers(const COVMenu& menu, std::map<std::string, std::string>& out)
{
    for (const COVMenuItem& item : menu.items) {
        if (!item.separator)
            out.emplace(item.title, item.identifier);
        if (item.submenu)
            CollectIdentifiers(*item.submenu, out);
    }
}

TEST(CommandNumbers, BaseItemsCarryTheirCommandIDs)
{
    OVSetResourceFolders({ResourceFolder});
    std::map<std::string, std::string> ids;
    CollectIdentifiers(OVBaseMenu(), ids);
    OVSetResourceFolders({});
    const std::pair<const char*, const char*> expected[] = {
        {"File", "File"},
        {"Edit", "Edit"},
        {"Help", "Help"},
        {"New", "MENU:ID_FILE_NEW_CONFIG"},
        {"Save", "ID_FILE_SAVE"},
        {"Open…", "ID_FILE_OPEN"},
        {"Undo", "ID_EDIT_UNDO"},
        {"Go to Line…", "ID_JUMP"},
        {"Find in Files…", "ID_GREP"},
        {"Sort A to Z", "ID_SORT_TEXT_A"},
        {"Filter Toolbar", "ID_FOCUS_FILTER_BAR"},
        {"About Orvane", "ID_APP_ABOUT"},
        {"Use Selection for Find", ""},
    };
    for (const auto& [title, id] : expected)
        EXPECT_EQ(ids[title], id) << title;
    // Every identifier that names a command has a row.
    for (const auto& [title, id] : ids) {
        if (id.starts_with("ID_")) {
            EXPECT_NE(ov::CommandRowOfID(id), nullptr) << "[" << title << "] " << id;
        }
    }
}

TEST(CommandNumbers, CommandsOfActions)
{
    const std::pair<const char*, const char*> cases[] = {
        {"sortLines:", "ID_SORT_TEXT_A"},      {"toggleFindBar:", "ID_SHOW_FIND_BAR"},
        {"showFindBar:", "ID_SHOW_FIND_BAR"},  {"showReplaceInFiles:", "ID_REPLACE_IN_FILES"},
        {"goToLine:", "ID_JUMP"},              {"runToolbarCustomizationPalette:", "ID_ALL_BASIC_TOOLBARS"},
    };
    for (const auto& [action, id] : cases)
        EXPECT_EQ(OVCommandOfAction(action), id) << action;
    EXPECT_EQ(OVCommandOfAction("undo:"), std::nullopt);
    EXPECT_EQ(OVCommandOfAction("sortLines"), std::nullopt);
}

}  // namespace
