// The English menu template against the command table: sixteen menus in category order,
// every command of a category 0 to 15 in the menu of its category, every command of the
// template a row of the table (or a list command), and every command's first place in the
// menu of its category; "IDR_MAINFRAME_TOP" holds the same titles.

#include "app/commands/command_numbers.h"
#include "app/commands/menu/windows_main_menu.h"
#include "tests/app/commands/menu/menu_test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

using namespace ov::menutest;

// The category of an ID: the table's row, else the list command's.
std::optional<int> CategoryOf(std::string_view id)
{
    if (const ov::CCommandNumber* row = ov::CommandRowOfID(id))
        return row->category;
    for (const ov::CCommandNumber& row : ov::g_aListCommandTable)
        if (row.id == id)
            return row.category;
    return std::nullopt;
}

void Commands(const rapidjson::Value& entries, std::vector<std::string>& out)
{
    for (const rapidjson::Value& entry : entries.GetArray()) {
        if (!entry.IsArray() || entry.Size() < 2)
            continue;
        if (entry[1].IsArray())
            Commands(entry[1], out);
        else if (entry[1].IsString())
            out.emplace_back(entry[1].GetString());
    }
}

TEST(MainMenuTemplate, TheEnglishTemplateListsTheTableByCategory)
{
    rapidjson::Document menus;
    const std::string text = SourceMenus();
    menus.Parse(text.data(), text.size());
    ASSERT_FALSE(menus.HasParseError());
    const rapidjson::Value& main = menus["IDR_MAINFRAME"];
    ASSERT_TRUE(main.IsArray());
    ASSERT_EQ(main.Size(), 16u);
    std::map<std::string, int> firstMenu;
    std::vector<std::string> titles;
    for (rapidjson::SizeType i = 0; i < main.Size(); ++i) {
        titles.push_back(OVCleanTemplateTitle(main[i][0].GetString()));
        std::vector<std::string> commands;
        Commands(main[i][1], commands);
        for (const std::string& id : commands) {
            SCOPED_TRACE(id);
            const std::optional<int> category = CategoryOf(id);
            ASSERT_TRUE(category) << "every template command has a row of the table";
            if (firstMenu.emplace(id, int(i)).second) {
                EXPECT_EQ(*category, int(i)) << "a command first stands in the menu of its category";
            }
        }
    }
    EXPECT_EQ(titles, (std::vector<std::string> {"File", "Edit", "Insert", "Convert", "Bookmarks", "Search", "View", "CSV",
                                                 "Sort", "Compare", "Macros", "Tools", "AI", "Plug-ins", "Window", "Help"}));
    for (const ov::CCommandNumber& row : ov::g_aCommandTable) {
        if (row.category > 15)
            continue;
        const auto found = firstMenu.find(std::string(row.id));
        EXPECT_TRUE(found != firstMenu.end() && found->second == row.category) << row.id << " stands in its menu";
    }
    const rapidjson::Value& top = menus["IDR_MAINFRAME_TOP"];
    ASSERT_TRUE(top.IsArray());
    std::vector<std::string> topTitles;
    for (const rapidjson::Value& entry : top.GetArray())
        topTitles.push_back(OVCleanTemplateTitle(entry[0].GetString()));
    EXPECT_EQ(topTitles, titles);
}

}  // namespace
