// The status bar's item settings: the shown bits and their default, the order completed from
// what is stored, the titles and the change signal.

#include "app/settings/status_items.h"
#include "app/settings/user_defaults.h"
#include "app/shell/strings.h"
#include "core/settings/string_table.h"
#include "tests/app/settings/settings_test_home.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

namespace {

// Half-open: Range(0, 3) gives 0, 1, 2. first must not exceed end, because the difference is
// turned into an unsigned size.
std::vector<int> Range(int first, int end)
{
    std::vector<int> items(size_t(end - first));
    std::iota(items.begin(), items.end(), first);
    return items;
}

TEST(StatusItemsTest, TheOrderTakesEachStoredItemOnceThenTheMissingOnesAscending)
{
    CSettingsTestHome home;
    struct COrderCase {
        const char* name;
        const char* stored;  // JSON of "OVStatusOrder", null: absent
        std::vector<int> head;  // the first items; the rest ascending
    };
    // One stored list per way an element can drop out. 4.0 counts as the number 4, while the
    // string "3" does not count as 3, so item 3 comes back among the ascending rest.
    const COrderCase cases[] = {
        {"none_stored", nullptr, {}},
        {"repeats_out_of_range_and_negative_dropped", "[5, 5, 30, -1, 2]", {5, 2}},
        {"elements_that_are_no_numbers_skipped", R"([21, "3", null, 0, 4.0])", {21, 0, 4}},
        {"not_an_array", R"({"a": 1})", {}},
        {"the_whole_order_reversed", "[21,20,19,18,17,16,15,14,13,12,11,10,9,8,7,6,5,4,3,2,1,0]",
         {21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
    };
    for (const COrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one home, so a case without a stored order removes the key; otherwise it
        // would read the list of the case before it.
        if (c.stored)
            ASSERT_TRUE(OVUserDefaults::Standard().SetJson("OVStatusOrder", c.stored));
        else
            OVUserDefaults::Standard().Remove("OVStatusOrder");
        // For "[5, 5, 30, -1, 2]" this builds 5, 2, 0, 1, 3, 4, 6 and so on up to 21.
        std::vector<int> want = c.head;
        for (int item : Range(0, OVStatusItemCount))
            if (std::find(c.head.begin(), c.head.end(), item) == c.head.end())
                want.push_back(item);
        EXPECT_EQ(OVStatusItemOrder(), want);
    }
}

TEST(StatusItemsTest, SetStoresBitsAndTheOrderUnchangedAndTellsTheListener)
{
    CSettingsTestHome home;
    // By bytes: 0x77 is items 0, 1, 2, 4, 5 and 6, 0x0A00 is 9 and 11, 0x280000 is 19 and 21.
    EXPECT_EQ(OVStatusShowBits(), 0x280A77u) << "items 0, 1, 2, 4, 5, 6, 9, 11, 19 and 21 when absent";
    int told = 0;
    OVSetStatusItemsListener([&] { ++told; });
    // The repeated 7 and the 40 beyond the last item are given on purpose: the setter stores them
    // as they are, and OVStatusItemOrder drops them when it reads.
    OVSetStatusItems(0x3u, {7, 7, 40});
    // The listener refers to the local counter and the settings home does not reset it, so it is
    // taken off before the counter goes out of scope.
    OVSetStatusItemsListener(nullptr);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(OVStatusShowBits(), 0x3u);
    EXPECT_EQ(OVUserDefaults::Standard().Json("OVStatusOrder").value_or(""), "[7,7,40]");
    std::vector<int> want = {7};
    for (int item : Range(0, OVStatusItemCount))
        if (item != 7)
            want.push_back(item);
    EXPECT_EQ(OVStatusItemOrder(), want);
}

// The titles come from the application's string table.
TEST(StatusItemsTest, EveryItemBut0HasATitleInTheStringTable)
{
    const std::string path = std::string(OV_TEST_DATA_DIR) + "/../../resources/strings.json";
    // A reference to the table the whole process shares: loading into it changes what
    // OVStatusItemTitle finds, hence the copy put back at the end.
    ov::CStringTable& table = ov::GetStringTable();
    const ov::CStringTable kept = table;
    ASSERT_TRUE(table.Load(Utf8ToU16(path).c_str(), "en-US"));
    EXPECT_EQ(OVStatusItemTitle(21), "Filter");
    // Item i is titled as the status field i it shows (the pane's fields by what they count).
    const std::pair<int, const char*> fields[] = {
        {2, "Position"}, {3, "Character Code"}, {8, "Line Ends"}, {9, "Characters"},
        {10, "Words"},   {11, "Lines"},         {12, "Columns"},  {13, "Average"},
        {14, "Sum"},     {16, "Mode"},          {17, "Bookmarks"}, {20, "Selection Mode"},
    };
    for (const auto& [item, title] : fields)
        EXPECT_EQ(OVStatusItemTitle(item), title) << item;
    for (int item = 1; item < OVStatusItemCount; ++item)
        EXPECT_FALSE(OVStatusItemTitle(item).empty()) << item;
    EXPECT_EQ(OVStatusItemTitle(0), "");
    table = kept;
}

TEST(StatusItemsTest, TitlesOfItem0AndOfNumbersOutsideTheItemsAreEmpty)
{
    for (int item : {0, 22, -1, 1000})
        EXPECT_EQ(OVStatusItemTitle(item), "") << item;
    // Being available and having a title are separate: item 0 is an item without a title, 21 is
    // the last item and 22 is the first number past it.
    EXPECT_TRUE(OVStatusItemAvailable(0));
    EXPECT_TRUE(OVStatusItemAvailable(21));
    EXPECT_FALSE(OVStatusItemAvailable(22));
    EXPECT_FALSE(OVStatusItemAvailable(-1));
}

}  // namespace
