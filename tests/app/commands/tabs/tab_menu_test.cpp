// The tab commands' model: the stored arrangement read within its range, the sort by every
// key as one table of cases (untitled first and last by date, ties by name, activation order,
// numbers in names by value, a new untitled tab first or last, names that are not UTF-8), the
// moves at both ends, the side closes, the validation, and the wheel.

#include "app/commands/tabs/tab_menu.h"
#include "app/settings/user_defaults.h"
#include "tests/app/shell/app_test_home.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <tuple>
#include <utility>
#include <string>
#include <vector>

namespace {

class TabMenuTest : public ::testing::Test {
protected:
    TabMenuTest() : m_store([this] { return (m_home.Root() / "defaults.json").string(); })
    {
        OVTabMenu::UseDefaults(&m_store);
    }
    ~TabMenuTest() override { OVTabMenu::UseDefaults(nullptr); }

    CAppTestHome m_home;
    OVUserDefaults m_store;
};

TEST_F(TabMenuTest, TheStoredSortKeyReadsWithinItsRange)
{
    struct CCase {
        int64_t stored, read;
    } cases[] = {{7, 3}, {-2, 0}, {2, 2}, {0, 0}, {3, 3}, {INT64_MIN, 0}};
    for (const CCase& c : cases) {
        OVTabMenu::SetSort(c.stored);
        EXPECT_EQ(OVTabMenu::Sort(), c.read) << c.stored;
    }
    EXPECT_FALSE(OVTabMenu::Descending());
    EXPECT_FALSE(OVTabMenu::AutoArrange());
}

// Tabs by name: "u" untitled (no path), "m:<time>" a file's modification time, "a:<n>" an
// activation number.
COVTabEntry Tab(uint64_t id, std::string path, std::optional<int64_t> modified = std::nullopt, uint64_t activation = 0)
{
    COVTabEntry t;
    t.id = id;
    t.path = std::move(path);
    t.name = t.path.empty() ? "Untitled " + std::to_string(id) : t.path.substr(t.path.rfind('/') + 1);
    t.modified = modified;
    t.activation = activation;
    return t;
}

TEST_F(TabMenuTest, SortsByEveryKey)
{
    struct CCase {
        const char* name;
        std::vector<COVTabEntry> tabs;
        int64_t key;
        bool descending;
        uint64_t inserted;
        std::vector<uint64_t> order;
    };
    const std::vector<COVTabEntry> dated = {Tab(1, "/d/b.txt", 100), Tab(2, ""), Tab(3, "/d/a.txt", 100),
                                            Tab(4, "/d/c.txt", 300), Tab(5, "/d/gone.txt")};
    const CCase cases[] = {
        // Newest first; untitled before every file; a file without a date last; equal dates by name.
        {"modified", dated, OVTabSortModified, false, 0, {2, 4, 3, 1, 5}},
        {"modified descending", dated, OVTabSortModified, true, 0, {5, 1, 3, 4, 2}},
        {"type ties by name", {Tab(1, "/x/b.TXT"), Tab(2, "/x/a.csv"), Tab(3, "/x/a.txt"), Tab(4, "/x/noext")},
         OVTabSortType, false, 0, {4, 2, 3, 1}},
        {"accessed keeps the activation order",
         {Tab(1, "/x/a", {}, 5), Tab(2, "/x/b", {}, 9), Tab(3, "/x/c", {}, 0), Tab(4, "/x/d", {}, 7)}, OVTabSortAccessed,
         false, 0, {2, 4, 1, 3}},
        {"numbers by value", {Tab(1, "/x/file10.txt"), Tab(2, "/x/file2.txt"), Tab(3, "/x/File1.txt")}, OVTabSortName,
         false, 0, {3, 2, 1}},
        {"equal names by path", {Tab(1, "/y/a.txt"), Tab(2, "/x/a.txt")}, OVTabSortName, false, 0, {2, 1}},
        {"a new untitled tab first", {Tab(1, "/x/a"), Tab(2, ""), Tab(3, "/x/b")}, OVTabSortName, false, 2, {2, 1, 3}},
        {"a new untitled tab last descending", {Tab(1, "/x/a"), Tab(2, ""), Tab(3, "/x/b")}, OVTabSortType, true, 2,
         {3, 1, 2}},
        {"a new tab with a file sorts by name", {Tab(1, "/x/b"), Tab(2, "/x/a")}, OVTabSortName, false, 1, {2, 1}},
        {"an out-of-range key sorts by name", {Tab(1, "/x/b"), Tab(2, "/x/a")}, 9, false, 0, {2, 1}},
        // Names that are not UTF-8: their display text first, then their bytes; a total order.
        {"not UTF-8: the same text, the bytes decide", {Tab(1, "/x/\xFF" "b"), Tab(2, "/x/\xFE" "b")}, OVTabSortName,
         false, 0, {2, 1}},
        {"not UTF-8 descending", {Tab(1, "/x/\xFE" "b"), Tab(2, "/x/\xFF" "b")}, OVTabSortName, true, 0, {2, 1}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OVTabMenu::SortedTabsOf(c.tabs, c.key, c.descending, c.inserted), c.order);
    }
}

// The plain reference's tuple of one tab, made here from the tab's fields with GLib alone:
// the sort's own comparison is never asked.
struct CReferenceKey {
    int64_t first = 0;      // the key's own value, smaller first (dates and uses negated)
    std::string type;       // the extension case folded (a sort by type)
    std::string name;       // the file name's (or untitled name's) collation key for file names
    std::string nameBytes;  // the name's bytes
    std::string path;       // the path's collation key
    std::string pathBytes;  // the path's bytes

    auto Tie() const { return std::tie(first, type, name, nameBytes, path, pathBytes); }
};

std::string FileNameKey(const std::string& bytes)
{
    gchar* valid = g_utf8_make_valid(bytes.data(), gssize(bytes.size()));  // the random names hold no controls
    gchar* key = g_utf8_collate_key_for_filename(valid, -1);
    std::string made = key;
    g_free(key);
    g_free(valid);
    return made;
}

CReferenceKey ReferenceKeyOf(const COVTabEntry& tab, int64_t key)
{
    CReferenceKey k;
    const std::string name = tab.path.empty() ? tab.name : tab.path.substr(tab.path.rfind('/') + 1);
    if (key == OVTabSortAccessed) {
        k.first = -int64_t(tab.activation);  // the most recent first; equal uses keep their order
        return k;
    }
    if (key == OVTabSortModified)  // the newest first: untitled newest of all, an unknown date oldest
        k.first = tab.path.empty() ? INT64_MIN : tab.modified ? -*tab.modified : INT64_MAX;
    if (key == OVTabSortType && !tab.path.empty())
        if (const size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) {
            gchar* folded = g_utf8_casefold(name.c_str() + dot + 1, -1);
            k.type = folded;
            g_free(folded);
        }
    k.name = FileNameKey(name);
    k.nameBytes = name;
    k.path = FileNameKey(tab.path);
    k.pathBytes = tab.path;
    return k;
}

// Random tabs sort as a stable sort of those tuples says (every comparison reversed when
// descending).
TEST_F(TabMenuTest, RandomTabsSortAsAPlainReferenceSays)
{
    std::mt19937 random(145);
    const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    for (int round = 0; round < 300; ++round) {
        std::vector<COVTabEntry> tabs;
        const int count = 1 + pick(12);
        for (int i = 0; i < count; ++i) {
            std::string name = "f" + std::to_string(pick(20)) + (pick(3) == 0 ? "\xFF" : "") + "." +
                               std::vector<std::string>{"txt", "csv", "md", "TXT"}[size_t(pick(4))];
            tabs.push_back(Tab(uint64_t(i + 1), pick(5) == 0 ? "" : "/r" + std::to_string(pick(2)) + "/" + name,
                               pick(4) == 0 ? std::nullopt : std::optional<int64_t>(pick(4)), uint64_t(pick(5))));
        }
        for (int64_t key = 0; key < 4; ++key)
            for (bool descending : {false, true}) {
                std::vector<std::pair<CReferenceKey, uint64_t>> reference;
                for (const COVTabEntry& tab : tabs)
                    reference.emplace_back(ReferenceKeyOf(tab, key), tab.id);
                std::stable_sort(reference.begin(), reference.end(), [&](const auto& a, const auto& b) {
                    return descending ? b.first.Tie() < a.first.Tie() : a.first.Tie() < b.first.Tie();
                });
                std::vector<uint64_t> expected;
                for (const auto& entry : reference)
                    expected.push_back(entry.second);
                ASSERT_EQ(OVTabMenu::SortedTabsOf(tabs, key, descending), expected)
                    << "round " << round << " key " << key << (descending ? " descending" : "");
            }
    }
}

TEST_F(TabMenuTest, MovesSideClosesAndValidation)
{
    const std::vector<uint64_t> tabs = {7, 8, 9};
    EXPECT_FALSE(OVTabMenu::MovedOrder(tabs, 7, -1)) << "the first tab does not move left";
    EXPECT_FALSE(OVTabMenu::MovedOrder(tabs, 9, 1)) << "the last tab does not move right";
    EXPECT_EQ(OVTabMenu::MovedOrder(tabs, 8, -1), (std::vector<uint64_t>{8, 7, 9}));
    EXPECT_EQ(OVTabMenu::MovedOrder(tabs, 8, 1), (std::vector<uint64_t>{7, 9, 8}));
    EXPECT_FALSE(OVTabMenu::MovedOrder(tabs, 5, 1));
    EXPECT_EQ(OVTabMenu::TabsToSide(tabs, 8, -1), (std::vector<uint64_t>{7}));
    EXPECT_EQ(OVTabMenu::TabsToSide(tabs, 8, 1), (std::vector<uint64_t>{9}));
    EXPECT_TRUE(OVTabMenu::TabsToSide(tabs, 5, 1).empty());

    OVTabMenu::SetAutoArrange(true);
    OVTabMenu::SetSort(2);
    struct CCase {
        const char* action;
        int64_t tag;
        COVTabContext context;
        bool enabled;
        std::optional<bool> checked;
    } cases[] = {
        {"closeOtherTabs:", 0, {1, 0, true}, false, {}},
        {"closeOtherTabs:", 0, {2, 0, true}, true, {}},
        {"closeTabsToSide:", -1, {3, 0, true}, false, {}},
        {"closeTabsToSide:", -1, {3, 1, true}, true, {}},
        {"closeTabsToSide:", 1, {3, 2, true}, false, {}},
        {"closeTabsToSide:", 1, {3, 1, true}, true, {}},
        {"closeTabsToSide:", 1, {3, 0, true}, true, {}},
        {"closeTabsToSide:", -1, {3, 2, true}, true, {}},
        {"closeTabsToSide:", 1, {1, 0, true}, false, {}},
        {"moveTab:", -1, {3, 0, true}, false, {}},
        {"moveTab:", 1, {3, 0, true}, true, {}},
        {"moveTab:", -1, {3, 1, true}, true, {}},
        {"moveTab:", 1, {3, 1, true}, true, {}},
        {"moveTab:", -1, {3, 2, true}, true, {}},
        {"moveTab:", 1, {3, 2, true}, false, {}},
        {"moveTab:", 1, {3, -1, true}, false, {}},
        {"openTerminalHere:", 0, {1, 0, false}, false, {}},
        {"showInFinder:", 0, {1, 0, true}, true, {}},
        {"openFromThisFolder:", 0, {1, 0, false}, false, {}},
        {"arrangeTabs:", 2, {1, 0, false}, true, true},
        {"arrangeTabs:", 0, {1, 0, false}, true, false},
        {"arrangeTabsOrder:", 0, {1, 0, false}, true, true},
        {"arrangeTabsOrder:", 1, {1, 0, false}, true, false},
        {"toggleAutoArrangeTabs:", 0, {1, 0, false}, true, true},
    };
    for (const CCase& c : cases) {
        const std::optional<COVCommandState> state = OVTabMenuValidate(c.action, c.tag, c.context);
        ASSERT_TRUE(state) << c.action;
        EXPECT_EQ(*state, (COVCommandState{c.enabled, c.checked})) << c.action << " " << c.tag;
    }
    EXPECT_FALSE(OVTabMenuValidate("saveDocument:", 0, {}));
    OVTabMenu::SetAutoArrange(false);
    EXPECT_EQ(OVTabMenuValidate("arrangeTabs:", 2, {}), (COVCommandState{true, false}));
}

TEST_F(TabMenuTest, AnAddedTabArrangesOnlyWithAutoArrangeMoreThanOneTabAndNotByLastUse)
{
    struct CCase {
        bool autoArrange;
        int64_t key;
        size_t tabs;
        bool arranges;
    } cases[] = {{false, 0, 3, false}, {true, 0, 3, true}, {true, 3, 3, false}, {true, 1, 1, false},
                 {true, 2, 2, true}};
    for (const CCase& c : cases) {
        OVTabMenu::SetAutoArrange(c.autoArrange);
        OVTabMenu::SetSort(c.key);
        EXPECT_EQ(OVTabMenu::ArrangesInserted(c.tabs), c.arranges) << c.autoArrange << " " << c.key << " " << c.tabs;
    }
}

TEST(TabWheel, TouchpadDeltasAddUpToTwentyFourPoints)
{
    struct CStep {
        double delta;
        bool precise;
        int change;
    } steps[] = {{10, true, 0},   {10, true, 0},  {10, true, -1},    {10, true, 0},   {-30, true, 0},    {0, false, 0},
                 {1, false, -1},  {-3, false, 1}, {-23.5, true, 1}, {-0.5, true, 0}, {-23.5, true, 1}};
    COVTabWheel wheel;
    for (const CStep& s : steps)
        EXPECT_EQ(wheel.Step(s.delta, s.precise), s.change) << s.delta;
}

}  // namespace
