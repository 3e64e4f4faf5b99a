// The toolbar configuration: what reads with nothing stored, stored values of every odd kind
// read back safely as one table, the writers' rules (what they store, remove and leave alone,
// and when they rebuild), the user toolbar list cleaned and capped by the reader and the
// writer, the built-in rows, keys and band groups.

#include "app/commands/toolbar/toolbar_areas.h"
#include "app/commands/toolbar/toolbar_store.h"
#include "app/settings/user_defaults.h"
#include "tests/app/shell/app_test_home.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Gives each test a fresh home and store, makes that store the one the toolbar functions read and
// write, and counts rebuild notices. Tests can then check three things after a call: what a reader
// returns, the raw JSON left under a key, and how often the toolbars were rebuilt.
class ToolbarStoreTest : public ::testing::Test {
protected:
    // The path callback reads m_home through this, so m_home must stay declared before m_store:
    // members are built in declaration order and destroyed in reverse.
    ToolbarStoreTest() : m_store([this] { return (m_home.Root() / "defaults.json").string(); })
    {
        // The toolbar functions take no store argument, so this pointer is what ties them to the
        // test's own defaults.json.
        OVToolbarUseDefaults(&m_store);
        m_listener = OVAddToolbarsRebuiltListener([this] { ++m_rebuilds; });
    }
    ~ToolbarStoreTest() override
    {
        // The listener captures this, so it has to go before the fixture does; a rebuild after
        // that would increment a counter in a dead object.
        OVRemoveToolbarsRebuiltListener(m_listener);
        // Members are destroyed after this body runs, so the toolbar code lets go of m_store while
        // it still exists.
        OVToolbarUseDefaults(nullptr);
    }
    // Returns the raw JSON text, so a stored string comes back with its quotes. "(none)" is not
    // valid JSON and cannot be mistaken for a stored value.
    std::string Stored(std::string_view key) { return m_store.Json(key).value_or("(none)"); }

    CAppTestHome m_home;
    OVUserDefaults m_store;
    uint64_t m_listener = 0;
    // Starts at 0 for each test because the framework builds a new fixture every time. Tests that
    // have already written something save the count and compare against it.
    int m_rebuilds = 0;
};

TEST_F(ToolbarStoreTest, NothingStored)
{
    // 100, 101 and 5000 are shown although no user toolbar is stored: the shown flag does not
    // depend on the user toolbar list.
    for (OVToolbarBand band : {0, 1, 100, 101, 5000})
        EXPECT_TRUE(OVToolbarBandShown(band)) << band;
    for (OVToolbarBand band : {2, 3, 4, 5, 6, 7, 8, 9, 50, 51, 52, 53, 54, 99})
        EXPECT_FALSE(OVToolbarBandShown(band)) << band;
    EXPECT_EQ(OVToolbarIconSize(), 16);
    EXPECT_TRUE(OVToolbarIconStyle()) << "modern icons";
    // 17 is 16 + 1: the titles bit is among these two, the macro titles bit is not.
    EXPECT_EQ(OVToolbarOptions(), 17u);
    EXPECT_TRUE(OVToolbarOptions() & OVToolbarOptionTitles) << "band titles shown";
    EXPECT_FALSE(OVToolbarOptions() & OVToolbarOptionMacroTitles) << "macro titles hidden";
    EXPECT_EQ(OVToolbarGripWidth(), 6);
    EXPECT_EQ(OVToolbarFontName(), "");
    EXPECT_TRUE(OVUserToolbars().empty());
    EXPECT_EQ(OVToolbarBandTitle(1), "Sort");
    EXPECT_EQ(OVToolbarBandTitle(0), "");
    EXPECT_EQ(OVToolbarBandButtons(0), OVToolbarBandDefaultButtons(0));
    // Reading defaults must not announce a rebuild.
    EXPECT_EQ(m_rebuilds, 0);
}

// Stored values, right and wrong, and what the readers make of them.
TEST_F(ToolbarStoreTest, StoredValuesReadBackSafely)
{
    // One row stores json under key, calls read and compares text. The readers all return strings
    // so that numbers, flags and lists fit in one table.
    struct CCase {
        const char* key;
        const char* json;
        std::function<std::string()> read;
        const char* expected;
    };
    const auto size = [] { return std::to_string(OVToolbarIconSize()); };
    const auto style = [] { return std::string(OVToolbarIconStyle() ? "modern" : "classic"); };
    const auto options = [] { return std::to_string(OVToolbarOptions()); };
    const auto csv = [] { return std::string(OVToolbarBandShown(2) ? "shown" : "hidden"); };
    const auto main = [] { return std::string(OVToolbarBandShown(0) ? "shown" : "hidden"); };
    // Writes each toolbar as band'title' and a space, so "100'' " means one toolbar, band 100,
    // with an empty title.
    const auto users = [] {
        std::string text;
        for (const COVUserToolbar& t : OVUserToolbars())
            text += std::to_string(t.band) + "'" + t.title + "' ";
        return text;
    };
    // Gives "default" when the reader fell back, otherwise the count and the first button, as in
    // "2:ID_FILE_OPEN". front() needs at least one button, so a row whose list reads back empty
    // does not fit this reader.
    const auto buttons = [] {
        const std::vector<std::string> b = OVToolbarBandButtons(0);
        return b == OVToolbarBandDefaultButtons(0) ? std::string("default") : std::to_string(b.size()) + ":" + b.front();
    };
    const auto title = [] { return OVToolbarBandTitle(1); };
    const auto font = [] { return OVToolbarFontName(); };
    // A bad value gives the default rather than a near match: size 20 reads as 16, not 24, and
    // 32.5 is refused while 32.0 counts as 32. For options, 4294967295 is the largest 32-bit value
    // and is kept; one more, or -1, gives 17. Bands are looser about fractions: 101.7 reads as
    // 101. A bad toolbar element is dropped alone, but one bad button makes the band's whole list
    // fall back.
    const CCase cases[] = {
        {"OVToolbarIconSize", "20", size, "16"},
        {"OVToolbarIconSize", "48", size, "16"},
        {"OVToolbarIconSize", "24", size, "24"},
        {"OVToolbarIconSize", "32.0", size, "32"},
        {"OVToolbarIconSize", "32.5", size, "16"},
        {"OVToolbarIconSize", "\"24\"", size, "16"},
        {"OVToolbarIconSize", "-24", size, "16"},
        {"OVToolbarIconStyle", "0", style, "classic"},
        {"OVToolbarIconStyle", "7", style, "modern"},
        {"OVToolbarIconStyle", "[0]", style, "modern"},
        {"OVToolbarOptions", "19", options, "19"},
        {"OVToolbarOptions", "-1", options, "17"},
        {"OVToolbarOptions", "4294967296", options, "17"},
        {"OVToolbarOptions", "4294967295", options, "4294967295"},
        {"OVToolbarOptions", "\"3\"", options, "17"},
        {"OVToolbarCsv", "true", csv, "shown"},
        {"OVToolbarCsv", "\"yes\"", csv, "hidden"},
        {"OVToolbarMain", "false", main, "hidden"},
        {"OVToolbarMain", "{}", main, "shown"},
        // Four elements: band 100 without a title, band 100 again, band 42, a string.
        {"OVUserToolbars", R"([{"band": 100}, {"band": 100, "title": "Again"}, {"band": 42}, "x"])", users, "100'' "},
        {"OVUserToolbars", R"([{"band": 101.7, "title": 5}, {"band": "102"}, {"band": 1e300}, {"band": -3}])", users,
         "101'' "},
        {"OVUserToolbars", R"({"band": 100})", users, ""},
        {"OVUserToolbars", R"([{"band": 150, "title": "Mine"}, {"title": "no band"}, {"band": null}])", users,
         "150'Mine' "},
        {"OVToolbarButtons", R"({"OVToolbarMain": ["ID_FILE_OPEN", "|"]})", buttons, "2:ID_FILE_OPEN"},
        {"OVToolbarButtons", R"({"OVToolbarMain": ["ID_FILE_OPEN", 3]})", buttons, "default"},
        {"OVToolbarButtons", R"({"OVToolbarMain": "ID_FILE_OPEN"})", buttons, "default"},
        {"OVToolbarButtons", R"(["ID_FILE_OPEN"])", buttons, "default"},
        {"OVToolbarTitles", R"({"OVToolbarSort": "Mine"})", title, "Mine"},
        {"OVToolbarTitles", R"({"OVToolbarSort": 12})", title, "Sort"},
        {"OVToolbarTitles", R"("Mine")", title, "Sort"},
        {"OVToolbarFont", "\"DejaVu Sans\"", font, "DejaVu Sans"},
        {"OVToolbarFont", "3", font, ""},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.json);
        // The write itself must succeed, otherwise a row expecting a default would pass without
        // its odd value ever being stored.
        ASSERT_TRUE(m_store.SetJson(c.key, c.json));
        EXPECT_EQ(c.read(), c.expected);
        // Leaves nothing behind, so a row for one key is not read with another key's odd value
        // still in the store.
        m_store.Remove(c.key);
    }
    // 100,000 stored user toolbars read as the first 100.
    std::string many = "[";
    // The bands run from 100 to 100099 without repeats, so it is the cap that shortens the list,
    // not the dropping of duplicates. The hundredth is 100 + 99 = 199.
    for (int i = 0; i < 100000; ++i)
        many += (i ? "," : "") + std::string("{\"band\":") + std::to_string(100 + i) + "}";
    many += "]";
    ASSERT_TRUE(m_store.SetJson("OVUserToolbars", many));
    const std::vector<COVUserToolbar> read = OVUserToolbars();
    ASSERT_EQ(read.size(), OVToolbarMaxUserToolbars);
    EXPECT_EQ(read.back().band, 199u);
}

// The steps share one store and build on each other, so their order matters: many expectations
// hold only because of what an earlier step stored or removed.
TEST_F(ToolbarStoreTest, Writers)
{
    // Options 17 with nothing stored: nothing stored, no rebuild.
    OVSetToolbarOptions(17);
    EXPECT_FALSE(m_store.Contains("OVToolbarOptions"));
    EXPECT_EQ(m_rebuilds, 0);
    // 19 stores and locks the bands: grips 0 wide.
    OVSetToolbarOptions(19);
    // 19 is 17 + 2, so the added bit 2 is what takes the grip width from 6 to 0.
    EXPECT_EQ(Stored("OVToolbarOptions"), "19");
    EXPECT_EQ(OVToolbarGripWidth(), 0);
    EXPECT_EQ(m_rebuilds, 1);
    OVSetToolbarOptions(19);
    EXPECT_EQ(m_rebuilds, 1) << "the same bits again: no rebuild";
    OVSetToolbarOptions(17);
    EXPECT_EQ(Stored("OVToolbarOptions"), "17") << "stored once there is a stored value";

    // Buttons equal to the defaults remove the entry; others are stored; none removes.
    const int before = m_rebuilds;
    OVSetToolbarBandButtons(0, std::vector<std::string>{"ID_FILE_OPEN", "|", "ID_EDIT_COPY\t/x.png:2"});
    // In this raw literal \t is a backslash and a t, the JSON escape for the real tab passed above
    // between the command and its icon reference.
    EXPECT_EQ(Stored("OVToolbarButtons"), R"({"OVToolbarMain":["ID_FILE_OPEN","|","ID_EDIT_COPY\t/x.png:2"]})");
    OVSetToolbarBandButtons(1, std::vector<std::string>{"ID_SORT_TEXT_A"});
    OVSetToolbarBandButtons(0, OVToolbarBandDefaultButtons(0));
    EXPECT_EQ(Stored("OVToolbarButtons"), R"({"OVToolbarSort":["ID_SORT_TEXT_A"]})");
    OVSetToolbarBandButtons(1, std::nullopt);
    // Removing the last band's entry leaves an empty object under the key; the key itself stays.
    EXPECT_EQ(Stored("OVToolbarButtons"), "{}");
    // Four calls, four rebuilds: the two that remove an entry count as much as the two that store
    // one.
    EXPECT_EQ(m_rebuilds, before + 4);

    // Titles: the Sort band titled "Sort" removes its entry; band 3 and user bands change nothing.
    OVSetToolbarBandTitle(1, std::string("Columns"));
    OVSetToolbarBandTitle(0, std::string("Mine"));
    EXPECT_EQ(OVToolbarBandTitle(1), "Columns");
    OVSetToolbarBandTitle(1, std::string("Sort"));
    EXPECT_EQ(Stored("OVToolbarTitles"), R"({"OVToolbarMain":"Mine"})");
    const int titled = m_rebuilds;
    OVSetToolbarBandTitle(3, std::string("Markdown"));
    OVSetToolbarBandTitle(100, std::string("User"));
    EXPECT_EQ(Stored("OVToolbarTitles"), R"({"OVToolbarMain":"Mine"})");
    EXPECT_EQ(m_rebuilds, titled);

    // Shown flags; band 50 is the markers bar's and stores nothing.
    OVSetToolbarBandShown(2, true);
    EXPECT_EQ(Stored("OVToolbarCsv"), "true");
    EXPECT_TRUE(OVToolbarBandShown(2));
    const int shown = m_rebuilds;
    OVSetToolbarBandShown(50, true);
    EXPECT_FALSE(m_store.Contains(OVToolbarBandKey(50)));
    EXPECT_EQ(m_rebuilds, shown);

    // Size, style and font.
    OVSetToolbarIconSize(24.9);
    // The fraction is cut off, not rounded to 25. The NaN that follows changes nothing.
    EXPECT_EQ(Stored("OVToolbarIconSize"), "24");
    OVSetToolbarIconSize(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(Stored("OVToolbarIconSize"), "24");
    const int styled = m_rebuilds;
    // Any nonzero style means modern, which is already in force with nothing stored, so this call
    // writes nothing. Once 0 is stored, -3 is a real change and is written as 1, not as -3.
    OVSetToolbarIconStyle(5);
    EXPECT_FALSE(m_store.Contains("OVToolbarIconStyle")) << "modern already";
    EXPECT_EQ(m_rebuilds, styled);
    OVSetToolbarIconStyle(0);
    EXPECT_EQ(Stored("OVToolbarIconStyle"), "0");
    OVSetToolbarIconStyle(-3);
    EXPECT_EQ(Stored("OVToolbarIconStyle"), "1");
    OVSetToolbarFontName("DejaVu Serif");
    EXPECT_EQ(OVToolbarFontName(), "DejaVu Serif");
    OVSetToolbarFontName("");
    EXPECT_FALSE(m_store.Contains("OVToolbarFont"));
    // The last icon file: stored as given, an empty path removes it; nothing is rebuilt.
    const int beforeIconFile = m_rebuilds;
    EXPECT_EQ(OVToolbarLastIconFile(), "");
    OVSetToolbarLastIconFile("/icons/a b.ico");
    EXPECT_EQ(Stored("OVButtonIconFile"), "\"/icons/a b.ico\"");
    EXPECT_EQ(OVToolbarLastIconFile(), "/icons/a b.ico");
    OVSetToolbarLastIconFile("");
    EXPECT_FALSE(m_store.Contains("OVButtonIconFile"));
    EXPECT_EQ(OVToolbarLastIconFile(), "");
    EXPECT_EQ(m_rebuilds, beforeIconFile);
    const int refreshed = m_rebuilds;
    OVRefreshToolbars();
    // An explicit refresh rebuilds although no setting changed.
    EXPECT_EQ(m_rebuilds, refreshed + 1);
}

TEST_F(ToolbarStoreTest, UserToolbarsAreCleanedAndCappedWhenStoredAndARemovedOneLosesItsButtonsAndFlag)
{
    OVSetUserToolbars(std::vector<COVUserToolbar>{{100, "A"}, {105, "B"}});
    OVSetToolbarBandButtons(105, std::vector<std::string>{"ID_FILE_OPEN"});
    OVSetToolbarBandShown(105, false);
    // The new band is one above the highest in use, 105 + 1, not the first gap at 101. An empty
    // list starts at 100.
    EXPECT_EQ(OVNewUserToolbarBand(OVUserToolbars()), 106u);
    EXPECT_EQ(OVNewUserToolbarBand({}), 100u);
    // The built-in bands come first in a fixed order that is not numeric, with 3 after 52; the
    // user bands follow.
    EXPECT_EQ(OVToolbarCustomizableBands(), (std::vector<OVToolbarBand>{0, 1, 51, 52, 3, 100, 105}));
    // 105 leaves: its buttons and shown flag go; repeated and low bands are not stored.
    OVSetUserToolbars(std::vector<COVUserToolbar>{{100, "A"}, {100, "again"}, {7, "low"}, {120, ""}});
    // The first entry of a repeated band wins, so "A" stays and "again" goes. 7 is below 100,
    // where user bands start. An empty title is no reason to drop a toolbar.
    EXPECT_EQ(Stored("OVUserToolbars"), R"([{"band":100,"title":"A"},{"band":120,"title":""}])");
    EXPECT_EQ(Stored("OVToolbarButtons"), "{}");
    EXPECT_FALSE(m_store.Contains("OVToolbarUser105"));
    EXPECT_TRUE(OVToolbarBandShown(105)) << "a later toolbar of that band starts shown";
    // 100,000 given: 100 kept.
    std::vector<COVUserToolbar> many;
    for (OVToolbarBand band = 100; band < 100100; ++band)
        many.push_back({band, ""});
    OVSetUserToolbars(many);
    EXPECT_EQ(OVUserToolbars().size(), OVToolbarMaxUserToolbars);
    // The size check above goes through the reader, which caps too; the stored text shows that the
    // writer caps as well. A hundred entries like {"band":100,"title":""} take about 2,400
    // characters, while 100,000 would take over two million.
    EXPECT_LT(m_store.Json("OVUserToolbars")->size(), 4000u);
    // Removing them all, buttons and all, rebuilds the toolbars once.
    for (OVToolbarBand band : {100, 150, 199})
        OVSetToolbarBandButtons(band, std::vector<std::string>{"ID_FILE_OPEN"});
    // Saved after the three button writes, so the difference covers the one call that drops the
    // toolbars and their three button entries.
    const int rebuilds = m_rebuilds;
    OVSetUserToolbars(std::vector<COVUserToolbar>{});
    EXPECT_EQ(m_rebuilds, rebuilds + 1);
    EXPECT_EQ(Stored("OVToolbarButtons"), "{}");
    EXPECT_TRUE(OVUserToolbars().empty());
}

TEST_F(ToolbarStoreTest, RowsKeysAndGroups)
{
    // Fixed row counts: adding or removing a built-in row means changing them here too.
    EXPECT_EQ(OVToolbarBandRows(0).size(), 42u);
    EXPECT_EQ(OVToolbarBandRows(1).size(), 31u);
    EXPECT_EQ(OVToolbarBandRows(3).size(), 19u);
    EXPECT_TRUE(OVToolbarBandRows(2).empty());
    const std::vector<std::string> sort = OVToolbarBandDefaultButtons(1);
    EXPECT_EQ(sort[2], "|");
    EXPECT_EQ(sort[5], "ID_SV_SEP_POPUP");
    const OVToolbarCommandInfo* entry = OVToolbarCommandEntry("ID_PIVOT_TABLE");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->image, 126);
    EXPECT_STREQ(entry->action, "csvMenuCommand:");
    EXPECT_EQ(entry->tag, 17);
    EXPECT_EQ(OVToolbarCommandEntry("ID_HEADING_POPUP")->popup, 2);
    EXPECT_EQ(OVToolbarCommandEntry("ID_MARKDOWN_VIEW")->image, 183) << "the first row of the command";
    EXPECT_EQ(OVToolbarCommandEntry("|"), nullptr);
    const std::vector<std::string> filter = OVToolbarBandDefaultButtons(51);
    ASSERT_EQ(filter.size(), 33u) << "the filter bar's";
    EXPECT_EQ(filter.front(), "ID_FILTER");
    EXPECT_EQ(filter.back(), "IDS_VISIBLE_LINES_BELOW");
    EXPECT_FALSE(OVToolbarBandDefaultButtons(52).empty()) << "the find bar's";

    // These keys name what is in the user's store, so a changed key would leave existing settings
    // unread. Bands 50, 53 and 54 take the numbered User form although they are below 100.
    struct CKey {
        OVToolbarBand band;
        const char* key;
    } const keys[] = {{0, "OVToolbarMain"}, {2, "OVToolbarCsv"},  {6, "OVToolbarAI"},     {9, "OVToolbarMacros"},
                      {51, "OVToolbarFilter"}, {52, "OVToolbarFind"}, {53, "OVToolbarUser53"}, {54, "OVToolbarUser54"},
                      {50, "OVToolbarUser50"}, {100, "OVToolbarUser100"}};
    for (const CKey& k : keys)
        EXPECT_EQ(OVToolbarBandKey(k.band), k.key);
    // 999 passes with no such toolbar stored: the answer depends on the number, not on the user
    // toolbar list.
    for (OVToolbarBand band : {0, 1, 3, 51, 52, 100, 999})
        EXPECT_TRUE(OVToolbarBandIsCustomizable(band)) << band;
    for (OVToolbarBand band : {2, 4, 9, 50, 53, 54, 99})
        EXPECT_FALSE(OVToolbarBandIsCustomizable(band)) << band;
    EXPECT_EQ(OVToolbarFreshLayoutBands(), (std::vector<OVToolbarBand>{0, 1, 50, 2, 51, 52, 4, 5, 8, 9, 6, 7, 3, 53, 54}));

    // A button is the command, then a tab and the icon reference if there is one. A separator
    // drops the reference.
    EXPECT_EQ(OVToolbarButtonOf("ID_FILE_OPEN", ""), "ID_FILE_OPEN");
    EXPECT_EQ(OVToolbarButtonOf("ID_FILE_OPEN", ":3"), "ID_FILE_OPEN\t:3");
    EXPECT_EQ(OVToolbarButtonOf("|", ":3"), "|");

    // A button with an empty title and no image at icon size 24 is 30 wide.
    EXPECT_EQ(OVToolbarTextButtonWidth(0, std::nullopt, 24), 30);
    // The title's 40.2 rounds up to 41, the 16 wide image takes 19, and 6 is added: 66. Without an
    // image a short title does not count: the width is the icon size plus 6, so 32 gives 38 below.
    EXPECT_EQ(OVToolbarTextButtonWidth(40.2, 16.0, 16), 41 + 19 + 6);
    EXPECT_EQ(OVToolbarTextButtonWidth(2, std::nullopt, 32), 38);

    EXPECT_TRUE(OVToolbarHasCommand("ID_EDIT_FIND")) << "a built-in row";
    EXPECT_FALSE(OVToolbarHasCommand("ID_MACRO1")) << "a list command the image map does not name";
    EXPECT_FALSE(OVToolbarHasCommand("ID_NO_SUCH_COMMAND"));

    // What makes a list command is the part after the colon: ID_MACRO1:/m/a.js is one, plain
    // ID_MACRO1 is not.
    for (const char* list : {"ID_MACRO1:/m/a.js", "ID_TOOL1:grep", "ID_INSERT_SNIPPET1:12", "ID_PLUG_IN1:x"})
        EXPECT_TRUE(OVToolbarIsListCommand(list)) << list;
    for (const char* plain : {"ID_MACRO1", "ID_FILE_OPEN", ""})
        EXPECT_FALSE(OVToolbarIsListCommand(plain)) << plain;
}

}  // namespace
