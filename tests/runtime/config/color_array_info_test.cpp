/*
 * Checks how runs of colour items are laid over an array of cells, one cell for each position of
 * the covered stretch. A fill takes positions, clips them to the stretch and writes an item number
 * into some or all bytes of each cell, depending on the item's colour markers and attribute. Font
 * bits go to a parallel byte array. The fixture covers positions 10 to 19, so position p is cell p
 * - 10, and the tests compare whole cells to show which bytes a fill leaves alone.
 */
#include "core/runtime/config/color_array_info.h"
#include "core/runtime/config/color_info.h"

#include "core/runtime/kernels/kernel_table.h"

#include <gtest/gtest.h>

namespace {

// In a cell the lowest byte is the item giving the text colour, the next the background's, the
// third the style's. The top byte holds flags, 0x01 among them for inversion. So 0x00010404 takes
// both colours from item 4 and its style from item 1.
class ColorArrayTest : public testing::Test {
protected:
    static constexpr uint8_t PlainItem = 4;     // text and background colours set
    static constexpr uint8_t InheritItem = 5;   // both -3, attribute 0
    static constexpr uint8_t StyleItem = 6;     // attribute 3
    static constexpr uint8_t BackItem = 7;      // text -3, background set

    // Runs once before the suite's first test, so the scalar kernels are selected for all of its
    // tests.
    static void SetUpTestSuite() { ov::SetScalarKernels(); }

    void SetUp() override
    {
        m_colors.SetThemeDefaults(false);
        SetItem(PlainItem, 0x112233, 0x445566, 0);
        SetItem(InheritItem, ColorInherit, ColorInherit, 0);
        SetItem(StyleItem, ColorInherit, ColorInherit, 3);
        SetItem(BackItem, ColorInherit, 0x445566, 0);
        m_runs.m_pDoc = reinterpret_cast<const CDocCore*>(&m_colors);  // any non-null document
        m_runs.m_pColorInfo = &m_colors;
        m_runs.m_nFrom = 10;
        m_runs.m_nTo = 20;
        m_runs.m_adwColor.assign(10 + 12, 0xFFFFFFFFu);  // twelve spare cells, all bits set
        m_runs.m_abFont.assign(10 + 12, 0);
        // The covered cells start with item 1 in all three item bytes and no flags.
        for (int i = 0; i < 10; ++i)
            m_runs.m_adwColor[i] = 0x00010101;
    }

    void SetItem(uint8_t item, uint32_t text, uint32_t back, int32_t attr)
    {
        m_colors.m_adwTextColor[item] = text;
        m_colors.m_adwBackColor[item] = back;
        m_colors.m_anAttr[item] = attr;
    }

    CColorInfo m_colors;
    CColorArrayInfo m_runs;
};

TEST_F(ColorArrayTest, RunsAreClippedToTheCoveredCells)
{
    // Positions 5 to 9 lie before the stretch and the end is exclusive, so only cells 0 and 1
    // change.
    m_runs.InsertColorPos(5, 12, PlainItem, false, false);
    EXPECT_EQ(m_runs.m_adwColor[0], 0x00010404u);
    EXPECT_EQ(m_runs.m_adwColor[1], 0x00010404u);
    EXPECT_EQ(m_runs.m_adwColor[2], 0x00010101u);
    m_runs.InsertColorPos(18, 40, PlainItem, true, false);
    EXPECT_EQ(m_runs.m_adwColor[8], 0x00040404u);
    EXPECT_EQ(m_runs.m_adwColor[9], 0x00040404u);
    EXPECT_EQ(m_runs.m_adwColor[10], 0xFFFFFFFFu);  // spare cells untouched
    // An empty run and a reversed one both change nothing.
    m_runs.InsertColorPos(15, 15, PlainItem, true, false);
    m_runs.InsertColorPos(16, 14, PlainItem, true, false);
    EXPECT_EQ(m_runs.m_adwColor[5], 0x00010101u);
    EXPECT_EQ(m_runs.m_adwColor[4], 0x00010101u);
}

TEST_F(ColorArrayTest, MasksFollowTheItemsMarkers)
{
    struct CCase { const char* name; uint8_t item; bool replace, backOnly; uint32_t cell; uint8_t font; };
    // Without replace, an inherited colour or an attribute of 0 leaves its byte as it was, and the
    // flags 0x09 stay: item 6 has only a style, giving 0x09060101. Replace writes the item
    // whatever its markers and clears the flags, but with backOnly the text byte is still kept,
    // giving 0x00050501.
    const CCase cases[] = {
        {"all_inherit_no_attr", InheritItem, false, false, 0x09010101, 0},
        {"style_item", StyleItem, false, false, 0x09060101, 0x20},
        {"back_only", PlainItem, false, true, 0x09010401, 0},
        {"back_only_inherit", BackItem, false, true, 0x09010701, 0},
        {"back_only_replace", InheritItem, true, true, 0x00050501, 0},
        {"text_inherits", BackItem, false, false, 0x09010701, 0},
        {"replace_zero", 0, true, false, 0x00000000, 0},
        {"item_beyond_set", 200, true, false, 0x09010101, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Restores the record and the items, so that no case sees the cells or font bytes of the
        // one before.
        SetUp();
        for (int i = 0; i < 10; ++i)
            m_runs.m_adwColor[i] = 0x09010101;
        m_runs.InsertColorPos(10, 20, c.item, c.replace, c.backOnly);
        EXPECT_EQ(m_runs.m_adwColor[3], c.cell);
        EXPECT_EQ(m_runs.m_abFont[3], c.font);
    }
}

TEST_F(ColorArrayTest, FontBitsOfAttributes)
{
    const struct { int32_t attr; uint8_t bits; } cases[] = {{2, 0x10}, {3, 0x20}, {5, 0x05}, {0, 0}};
    for (const auto& c : cases) {
        SetUp();
        SetItem(PlainItem, 0x112233, 0x445566, c.attr);
        m_runs.InsertColorPos(10, 12, PlainItem, false, false);
        EXPECT_EQ(m_runs.m_abFont[0], c.bits) << c.attr;
        EXPECT_EQ(m_runs.m_abFont[2], 0) << c.attr;
    }
    // Attribute 2 would give 0x10, so the 0x20 still there afterwards shows that the fill did not
    // touch the byte.
    SetItem(PlainItem, 0x112233, 0x445566, 2);
    m_runs.m_abFont[0] = 0x20;
    m_runs.InsertColorPos(10, 11, PlainItem, true, false);  // a whole-cell fill leaves the font bytes
    EXPECT_EQ(m_runs.m_abFont[0], 0x20);
}

TEST_F(ColorArrayTest, RecordNotInUseDoesNothing)
{
    m_runs.m_pDoc = nullptr;
    m_runs.InsertColorPos(10, 20, PlainItem, true, false);
    EXPECT_EQ(m_runs.m_adwColor[0], 0x00010101u);
    EXPECT_EQ(m_runs.GetPosColor(10), 0u);
    m_runs.InvertColorPos(2);
    EXPECT_EQ(m_runs.m_adwColor[2], 0x00010101u);
    // With the document back, the null colour configuration is the only reason left for the fill
    // to do nothing.
    m_runs.m_pDoc = reinterpret_cast<const CDocCore*>(&m_colors);
    m_runs.m_pColorInfo = nullptr;  // the document has no configuration
    m_runs.InsertColorPos(10, 20, PlainItem, true, false);
    EXPECT_EQ(m_runs.m_adwColor[0], 0x00010101u);
}

TEST_F(ColorArrayTest, BoldMarksBracesAndSkipsMarkdownBackslash)
{
    // The ten digits put the backslash at position 10, cell 0, and the x at position 11, cell 1.
    const char16_t line[] = u"0123456789\\x23456789";
    m_runs.InsertBold(10, line);
    EXPECT_EQ(m_runs.m_adwColor[0], 0x000C0101u | 0);  // braces: text and back inherit in light theme
    EXPECT_EQ(m_runs.m_abFont[0], 0x10);
    // In Markdown the mark moves past the backslash to the character after it, so cell 1 now gets
    // item 12 and the bold bit.
    m_runs.m_bMarkdown = true;
    m_runs.InsertBold(10, line);
    EXPECT_EQ(m_runs.m_abFont[1], 0x10);
    EXPECT_EQ(m_runs.m_adwColor[1] >> 16 & 0xFF, 12u);
}

TEST_F(ColorArrayTest, PositionLookupAndInversion)
{
    m_runs.m_adwColor[0] = 0x00020202;
    // A position before the stretch gets the first cell's value, while one at or past its end gets
    // 0.
    EXPECT_EQ(m_runs.GetPosColor(3), 0x00020202u);
    EXPECT_EQ(m_runs.GetPosColor(10), 0x00020202u);
    EXPECT_EQ(m_runs.GetPosColor(19), 0x00010101u);
    EXPECT_EQ(m_runs.GetPosColor(20), 0u);
    // Inversion takes a cell index, not a position: 0 is the cell of position 10.
    m_runs.InvertColorPos(0);
    EXPECT_EQ(m_runs.m_adwColor[0], 0x01020202u);
    m_runs.InvertColorPos(1);  // carries item 1
    EXPECT_EQ(m_runs.m_adwColor[1], 0x00010101u);
    // Indexes outside the array must simply return; nothing is compared afterwards.
    m_runs.InvertColorPos(100);
    m_runs.InvertColorPos(-1);
}

} // namespace
