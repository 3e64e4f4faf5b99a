// The CSV menu's mode items follow the mode table: after "Normal Mode", one item per mode
// with its 1-based tag, rebuilt in place when the modes change, other items untouched. The
// New and Select Configuration menus list the configurations.

#include "app/commands/base_menu.h"

#include "core/runtime/host/csv_modes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

const COVMenu& CsvMenu()
{
    for (const COVMenuItem& item : OVBaseMenu().items)
        if (item.title == "CSV")
            return *item.submenu;
    ADD_FAILURE() << "no CSV menu";
    static const COVMenu none;
    return none;
}

// "title/action/tag" of every item, separators as "-".
std::vector<std::string> Items(const COVMenu& menu)
{
    std::vector<std::string> items;
    for (const COVMenuItem& item : menu.items)
        items.push_back(item.separator ? "-" : item.title + "/" + item.action + "/" + std::to_string(item.tag));
    return items;
}

class CsvModeItems : public ::testing::Test {
protected:
    void TearDown() override { g_SVArray = m_saved; }
    std::vector<CSV> m_saved = g_SVArray;
};

TEST_F(CsvModeItems, TheModesFollowNormalModeAndAreRebuiltInPlace)
{
    const std::vector<std::string> base = Items(CsvMenu());
    ASSERT_GE(base.size(), 3u);
    EXPECT_EQ(base[0], "Normal Mode/setCsvMode:/0");
    ASSERT_EQ(g_SVArray.size(), 2u) << "the built-in list";
    EXPECT_EQ(base[1], "CSV/setCsvMode:/1");
    EXPECT_EQ(base[2], "TSV/setCsvMode:/2");
    const std::vector<std::string> rest(base.begin() + 3, base.end());

    struct CStep {
        const char* name;
        size_t modes;  // the first this many of the six default modes
    } steps[] = {{"more_modes", 6}, {"fewer_modes", 1}, {"same_again", 1}};
    COVMenu menu = CsvMenu();
    std::vector<CSV> all;
    ov::MakeDefaultCsvModes(all);
    ASSERT_EQ(all.size(), 6u);
    for (const CStep& step : steps) {
        SCOPED_TRACE(step.name);
        g_SVArray.assign(all.begin(), all.begin() + std::ptrdiff_t(step.modes));
        OVRefreshCsvModeItems(menu);
        std::vector<std::string> want {"Normal Mode/setCsvMode:/0"};
        for (size_t i = 0; i < step.modes; ++i) {
            std::string name;
            for (char16_t c : std::u16string_view(all[i].m_szName))
                name += char(c);  // the default names are ASCII
            want.push_back(name + "/setCsvMode:/" + std::to_string(i + 1));
        }
        want.insert(want.end(), rest.begin(), rest.end());
        EXPECT_EQ(Items(menu), want);
    }
}

// A mode name of the full field without a terminator is cut at the field's end.
TEST_F(CsvModeItems, ANameFillingItsFieldStaysInside)
{
    CSV mode;
    for (char16_t& c : mode.m_szName)
        c = u'x';
    g_SVArray = {mode};
    const std::vector<COVMenuItem> items = OVCsvModeItems();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].title, std::string(CSV::MaxText + 1, 'x'));
    EXPECT_EQ(items[0].tag, 1);
}

}  // namespace

namespace {

// Every title of the menus, submenus included, as "Menu > Submenu > Item".
void Titles(const COVMenu& menu, const std::string& path, std::vector<std::string>& out)
{
    for (const COVMenuItem& item : menu.items) {
        if (item.separator)
            continue;
        out.push_back(path + item.title);
        if (item.submenu)
            Titles(*item.submenu, path + item.title + " > ", out);
    }
}

// A user reads every item in words: an item named by its command ID takes the command's title
// from the string table ("ID_SHOW_MARKERS_BAR" is "Markers Bar" in the Toolbars submenu).
TEST(BaseMenu, EveryItemHasATitleInWords)
{
    std::vector<std::string> titles;
    Titles(OVBaseMenu(), "", titles);
    for (const std::string& title : titles) {
        const std::string last = title.substr(title.rfind('>') == std::string::npos ? 0 : title.rfind('>') + 2);
        EXPECT_FALSE(last.empty()) << title;
        EXPECT_NE(last.rfind("ID_", 0), 0u) << title;
    }
    EXPECT_NE(std::find(titles.begin(), titles.end(), "View > Toolbars > Markers Bar"), titles.end());
    EXPECT_NE(std::find(titles.begin(), titles.end(), "View > Toolbars > CSV Bar"), titles.end());
}

// "title/action/tag/key" of the New menu's items.
std::vector<std::string> NewItems(const std::vector<std::u16string>& names, std::u16string_view defaultName)
{
    std::vector<std::string> items;
    for (const COVMenuItem& item : OVNewMenuItems(names, defaultName)) {
        items.push_back(item.title + "/" + item.action + "/" + std::to_string(item.tag) + "/" + item.keyEquivalent);
        if (item.action == "newDocumentWithConfiguration:") {
            EXPECT_EQ(std::get<std::string>(item.object), item.title);
        }
    }
    return items;
}

TEST(ConfigurationMenus, TheDefaultConfigurationTakesControlN)
{
    const std::vector<std::u16string> names {u"C++", u"Ruby", u"Text"};
    const std::string n = OVNewMenuItems({}, u"")[0].keyEquivalent;
    ASSERT_FALSE(n.empty());
    struct CCase {
        const char* name;
        std::vector<std::u16string> names;
        const char16_t* defaultName;
        std::vector<std::string> want;
    } cases[] = {
        {"default_listed", names, u"Ruby",
         {"C++/newDocumentWithConfiguration:/0/", "Ruby/newDocument:/0/" + n, "Text/newDocumentWithConfiguration:/2/"}},
        {"default_not_listed", names, u"Gone",
         {"C++/newDocument:/0/" + n, "Ruby/newDocumentWithConfiguration:/1/", "Text/newDocumentWithConfiguration:/2/"}},
        {"no_names", {}, u"Text", {"New/newDocument:/0/" + n}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NewItems(c.names, c.defaultName), c.want);
    }
    COVMenu select;
    select.items = OVSelectConfigurationItems(names);
    EXPECT_EQ(Items(select),
              (std::vector<std::string> {"C++/selectConfiguration:/0", "Ruby/selectConfiguration:/1",
                                         "Text/selectConfiguration:/2", "-",
                                         "Define Configurations\u2026/defineConfigurations:/0"}));
}

}  // namespace
