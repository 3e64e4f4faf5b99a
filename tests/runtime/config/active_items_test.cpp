/*
 * Checks the default table of items, its comparison, and its trip through a settings store. Saving
 * splits the table into an array of numbers and an array of paths and holds back items equal to
 * their defaults. Loading starts from the defaults and lays the stored records over them, so what
 * the table held before does not survive.
 */
#include "core/runtime/config/active_items.h"

#include "core/settings/settings_store.h"

#include <gtest/gtest.h>

namespace {

TEST(ActiveItemsTest, Defaults)
{
    const ov::CActiveItems items;
    EXPECT_EQ(items.m_item[3][0].m_nAction, 5);
    EXPECT_EQ(items.m_item[3][0].m_sPath, u"$(AppDir)\\Macros\\IPTip.jsov");
    EXPECT_EQ(items.m_item[3][1].m_nAction, 4);
    const std::u16string& web = items.m_item[3][1].m_sPath;
    EXPECT_EQ(web.rfind(u"https://", 0), 0u);
    EXPECT_NE(web.find(u"/search?q=$(ActiveString)"), std::u16string::npos);
    EXPECT_EQ(items.m_item[0][1].m_nAction, 1);
    EXPECT_EQ(items.m_item[1][1].m_nAction, 7);
    EXPECT_EQ(items.m_item[7][0].m_nAction, 9);
    EXPECT_EQ(items.m_item[10][1].m_nAction, 10);
    EXPECT_TRUE(items.m_item[0][1].m_sPath.empty());
    // From row 11 on there are no special defaults: each item equals a freshly constructed one,
    // not just in its action.
    for (int row = 11; row < ov::CActiveItems::Rows; ++row) {
        for (const auto& item : items.m_item[row])
            EXPECT_EQ(item, ov::CActiveItem()) << row;
    }
    for (int row = 0; row < ov::CActiveItems::Rows; ++row) {
        for (int column = 2; column < ov::CActiveItems::Actions; ++column)
            EXPECT_EQ(items.m_item[row][column].m_nAction, 0);
    }
}

TEST(ActiveItemsTest, Comparison)
{
    ov::CActiveItems a, b;
    EXPECT_TRUE(a == b);
    b.m_item[15][2].m_nID = 1;
    EXPECT_FALSE(a == b);
    b.SetDefaults();
    b.m_item[0][0].m_sPath = u"x";
    EXPECT_FALSE(a == b);
}

TEST(ActiveItemsTest, StoreKeepsOnlyChangedItems)
{
    ov::CActiveItems items;
    ov::CMemorySettings store;
    ov::SaveActiveItems(store, items);
    // The 1 must vanish: a table of defaults still writes its key, with an empty array.
    std::vector<int64_t> numbers{1};
    ASSERT_TRUE(store.GetIntArray("app.ActiveS", numbers));
    EXPECT_TRUE(numbers.empty());

    // Paths are case-sensitive: one that differs from its default only in case is kept.
    items.m_item[3][0].m_sPath = u"$(APPDIR)\\MACROS\\IPTIP.JSOV";
    items.m_item[12][4] = {11, 1, 40000, u"p"};
    items.m_item[0][1].m_nFlags = 1;
    items.m_item[15][2].m_nAction = 12;  // no action: written as 0, so it stays default
    ov::SaveActiveItems(store, items);
    ASSERT_TRUE(store.GetIntArray("app.ActiveS", numbers));
    // A record is five numbers: row, column, action, flags, ID. So 12, 4, 11, 1, 40000 is
    // m_item[12][4]. A change of path alone still writes a record, as 3, 0, 5, 0, 0 shows.
    EXPECT_EQ(numbers, (std::vector<int64_t>{0, 1, 1, 1, 0, 3, 0, 5, 0, 0, 12, 4, 11, 1, 40000}));

    ov::CActiveItems loaded;
    loaded.m_item[20][0].m_nAction = 3;  // reset by the load
    ASSERT_TRUE(ov::LoadActiveItems(store, loaded));
    EXPECT_EQ(loaded.m_item[12][4], items.m_item[12][4]);
    EXPECT_EQ(loaded.m_item[3][0].m_sPath, items.m_item[3][0].m_sPath);
    EXPECT_EQ(loaded.m_item[0][1].m_nFlags, 1);
    EXPECT_EQ(loaded.m_item[20][0].m_nAction, 0);
}

TEST(ActiveItemsTest, LoadStopsAtBadRowsAndSkipsBadActions)
{
    ov::CMemorySettings store;
    // Row 22 is out of range and ends the load, so the record for row 6 is not applied.
    store.SetIntArray("app.ActiveS", {5, 0, 2, 0, 0, 22, 0, 2, 0, 0, 6, 0, 2, 0, 0});
    store.SetStringArray("app.ActiveSPath", {u"a", u"b", u"c"});
    ov::CActiveItems items;
    ASSERT_TRUE(ov::LoadActiveItems(store, items));
    EXPECT_EQ(items.m_item[5][0].m_sPath, u"a");
    EXPECT_TRUE(items.m_item[6][0].m_sPath.empty());  // after the bad row

    // A bad action drops only its own record, and its path still counts: the third record takes
    // the third path, c.
    store.SetIntArray("app.ActiveS", {5, 0, 3, 0, 0, 5, 1, 12, 0, 0, 6, 0, 3, 0, 0});
    ASSERT_TRUE(ov::LoadActiveItems(store, items));
    EXPECT_EQ(items.m_item[5][0].m_nAction, 3);
    EXPECT_EQ(items.m_item[5][1].m_nAction, 2);  // action 12 skipped: default kept
    EXPECT_EQ(items.m_item[6][0].m_sPath, u"c");

    ov::CMemorySettings noPaths;
    // Without the path array the load fails and leaves the table at its defaults.
    noPaths.SetIntArray("app.ActiveS", {5, 0, 3, 0, 0});
    items.m_item[9][1].m_nAction = 1;
    EXPECT_FALSE(ov::LoadActiveItems(noPaths, items));
    EXPECT_TRUE(items == ov::CActiveItems());
}

} // namespace
