// The CSV menu on the default 1024 x 768 screen (the X server of this group), where the menu
// is taller than the screen: CSV > Separators > Add Separators Automatically clicked for real,
// row by row (the menu turned with the wheel to bring the submenu's row into view), gives a
// plain document in columns of spaces its column ends; the same after CSV > Convert to Fixed
// Width was clicked through the menu for another document.

#include "tests/app/csv/gtk/csv_dialogs_window_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace ov::gtk;
using ov::gtk::csvtest::CsvDialogsWindowTest;

class CsvSmallScreenWindowTest : public CsvDialogsWindowTest {};

TEST_F(CsvSmallScreenWindowTest, AddSeparatorsAutomaticallyInTheSeparatorsSubmenu)
{
    GdkMonitor* monitor = GDK_MONITOR(g_list_model_get_item(gdk_display_get_monitors(gdk_display_get_default()), 0));
    ASSERT_TRUE(monitor);
    GdkRectangle screen{};
    gdk_monitor_get_geometry(monitor, &screen);
    g_object_unref(monitor);
    ASSERT_EQ(screen.width, 1024);
    ASSERT_EQ(screen.height, 768);

    const uint64_t plain = Open("plain.txt", "ab  c\n1   234\n", false);
    ASSERT_NE(plain, 0u);
    CBasicDoc& doc = *OVDocumentOf(plain)->CoreDocument();
    ASSERT_EQ(doc.m_nCsvMode, 0);
    ASSERT_TRUE(doc.m_anSepPos.empty());
    std::vector<std::string> path;
    ASSERT_TRUE(ClickMenuPath(plain, "autoAddSeparators", std::nullopt, path));
    ASSERT_GE(path.size(), 3u) << "the item stands in a submenu";
    EXPECT_TRUE(SpinUntil([&] { return !doc.m_anSepPos.empty(); })) << path[1] << " > " << path.back();
    EXPECT_EQ(doc.m_anSepPos, kSpacedColumnEnds);
    EXPECT_EQ(Text(plain), "ab  c\n1   234\n") << "the text stays";
}

// The same road after CSV > Convert to Fixed Width was clicked through the menu for another
// document (the CSV menu closed scrolled): the CSV menu opens at its top and the Separators submenu
// beside its row.
TEST_F(CsvSmallScreenWindowTest, AddSeparatorsAutomaticallyAfterConvertToFixedWidthForAnotherDocument)
{
    ConvertToFixedWidthThenAutoAddSeparatorsByTheMenuBar();
}

}  // namespace
