// The wrap-point search for a device x: the edge cases of the variant choice, the second
// target against its single-width twin, whole and fractional widths, and the device x to
// characters conversion (virtual space, heading sizes, zero-width spaces).

#include "core/document/layout/char_cluster.h"
#include "core/document/layout/markdown_data.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"
#include "tests/support/document/test_doc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

/// A document with every unit 2 device units wide (R = 2, tab width 4), proportional.
class CDevDoc {
public:
    // The flag is process-wide, so its old value is taken in the initialiser list, before the body
    // overwrites it. The destructor puts it back even when an ASSERT leaves a test early. direct
    // picks fractional or whole widths; with proportional off, the width given to a search counts
    // columns, not device units.
    CDevDoc(bool direct, bool proportional) : m_savedDirect(g_HostSettings.m_bUseDirectWrite)
    {
        g_HostSettings.m_bUseDirectWrite = direct;
        CCharsetInfo& widths = m_doc.m_CharsetInfo;
        widths.m_dCellWidth = widths.m_dColumnUnit = 2;
        // Units below 161 count as one column and the rest take their column count from
        // g_abCharWidth. Doubling turns columns into device units, so a letter is 2 wide and a
        // character of two columns is 4.
        for (uint32_t c = 0; c < 65536; ++c)
            widths.SetUnitWidth(char16_t(c), float((c < 161 ? 1 : g_abCharWidth[c]) * 2));
        widths.m_bProportional = proportional ? 1 : 0;
        m_doc.AppendLines({u"x"});
    }
    ~CDevDoc() { g_HostSettings.m_bUseDirectWrite = m_savedDirect; }

    /// Units from the text's start to NextRetPos's result (-1 line: any text).
    int64_t Search(const std::u16string& text, double width, int32_t* remain = nullptr)
    {
        // The second target is off here (0 and no output pointer), which makes this the plain
        // search that the two-target calls are compared with. remain is written when the text ends
        // before the width is used up.
        return m_doc.NextRetPos(text.c_str(), text.c_str() + text.size(), width, -1, remain, 0, nullptr, nullptr) -
               text.c_str();
    }

    bool m_savedDirect;
    CTestDoc m_doc;
};

// Letters are 2 wide. At width 5 the third letter would end at 6, so the search stops after two.
// At width 20 all four letters end at 8 and 12 is left over. In the column cases a width of 3
// means three characters. The huge widths, beyond the 32-bit and 64-bit integer ranges, must still
// give the line end, and a NaN must give 0.
TEST(DevToLen, SearchEdgeCases)
{
    struct CCase {
        const char* name;
        bool direct, proportional;
        std::u16string text;
        double width;
        int64_t result;
        int32_t remain;  // -99: left as it was
    };
    const CCase cases[] = {
        {"empty_text_device", true, true, u"", 7.0, 0, 7},
        {"empty_text_columns", false, false, u"", 7.0, 0, 7},
        {"width_zero", true, true, u"abc", 0.0, 0, -99},
        {"width_negative_int", false, true, u"abc", -3.0, 0, -99},
        {"exact_fit", true, true, u"abcd", 4.0, 2, -99},
        {"exact_fit_int", false, true, u"abcd", 4.0, 2, -99},
        {"crossing_char", true, true, u"abcd", 5.0, 2, -99},
        {"text_ends_first", true, true, u"abcd", 20.0, 4, 12},
        {"text_ends_first_int", false, true, u"abcd", 20.0, 4, 12},
        {"surrogate_pair_kept_whole", true, true, u"a\U0001F600b", 3.0, 1, -99},
        {"columns_fractional", true, false, u"abcdef", 3.0, 3, -99},
        {"columns_whole_2_63_is_line_end", false, false, u"abcdef", 9.3e18, 6, -99},
        {"columns_whole_2_40_is_line_end", false, false, u"abcdef", 1099511627776.0, 6, -99},
        {"columns_whole_nan", false, false, u"abc", std::nan(""), 0, -99},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CDevDoc d(c.direct, c.proportional);
        // The start value doubles as a marker: if it is still there after the search, remain was
        // not written.
        int32_t remain = -99;
        EXPECT_EQ(d.Search(c.text, c.width, &remain), c.result);
        // A column case that expects -99 makes no claim about remain, so it is not compared. The
        // empty column case expects 7, the whole width, and is compared.
        if (c.proportional || c.remain != -99) {
            EXPECT_EQ(remain, c.remain);
        }
    }
}

// With a tab width of 4 the first stop is at 8. In "\tx" the tab ends at 8 and x at 10, so width 9
// gives 1 and width 10 gives 2. At width 7 the tab itself does not fit and the result is 0.
TEST(DevToLen, TabStops)
{
    for (bool direct : {true, false}) {
        SCOPED_TRACE(direct ? "fractional" : "whole");
        CDevDoc d(direct, true);
        const double tab = 2.0 * d.m_doc.GetTabSpace();
        // "abc" ends at 6, so the stop has to lie beyond that for the tab after it to run to the
        // first stop. The bound also keeps tab - 1 a positive width.
        ASSERT_GT(tab, 7.0);
        struct CCase {
            std::u16string text;
            double width;
            int64_t result;
        };
        const CCase cases[] = {
            {u"\tx", tab + 1, 1},     // the tab runs to the first stop, x crosses
            {u"\tx", tab + 2, 2},     // exact fit after x
            {u"abc\tx", tab + 1, 4},  // a tab after text still ends at the stop
            {u"\tx", tab - 1, 0},     // the tab itself crosses
        };
        for (const CCase& c : cases)
            EXPECT_EQ(d.Search(c.text, c.width), c.result) << c.width;
    }
}

// x is 32 wide. After A the tab ends at 128, so width 128 takes two units and 127 only one. After
// B just 8 units remain to the stop at 128, a quarter of 32, so the tab goes on to 256 and x ends
// at 288.
TEST(DevToLen, TabStopsAtRThirtyTwo)
{
    // R = 32, tab width 4: stops every 128. A tab from 100 runs to 128; a tab from 120 is
    // within a quarter column of the stop and runs to 256.
    for (bool direct : {true, false}) {
        SCOPED_TRACE(direct ? "fractional" : "whole");
        CDevDoc d(direct, true);
        CCharsetInfo& widths = d.m_doc.m_CharsetInfo;
        widths.m_dCellWidth = widths.m_dColumnUnit = 32;
        widths.SetUnitWidth(u'A', 100);
        widths.SetUnitWidth(u'B', 120);
        widths.SetUnitWidth(u'x', 32);
        CConfigCore config;
        // The defaults are filled in first and the tab width set after them, since the other order
        // could overwrite the 4. The ASSERT below confirms that the document reads its tab width
        // from this config; the expected numbers hold for 4 only.
        ov::MakeDefaultCustomizeInfo(-1, config.m_CustomizeInfo);
        config.m_CustomizeInfo.m_nTabSpace = 4;
        d.m_doc.m_pConfig = &config;
        ASSERT_EQ(d.m_doc.GetTabSpace(), 4);
        EXPECT_EQ(d.Search(u"A\tx", 128), 2);
        EXPECT_EQ(d.Search(u"A\tx", 127), 1);
        EXPECT_EQ(d.Search(u"B\tx", 255), 1);
        EXPECT_EQ(d.Search(u"B\tx", 256), 2);
        EXPECT_EQ(d.Search(u"B\tx", 288), 3);
    }
}

TEST(DevToLen, TargetEqualsTwinAndWidthsAgree)
{
    // The fixed seed gives the same texts on every run, so a failing round number from the trace
    // can be reproduced.
    std::mt19937 random(77);
    const char16_t pool[] = {u'a', u'b', u'\t', u' ', 0x4E00, 0x0301, 0xD83D, 0xFE0F};
    for (int round = 0; round < 200; ++round) {
        std::u16string text;
        const int n = 1 + int(random() % 30);
        for (int i = 0; i < n; ++i) {
            const char16_t c = pool[random() % 8];
            text += c;
            // A high surrogate is completed at once with its low half, so the texts hold whole
            // pairs and no lone halves. A text can therefore be longer than n units.
            if (c == 0xD83D)
                text += char16_t(0xDE00);
        }
        const double width = double(random() % 40);
        // The target is never smaller than the width, so the second position is looked for at or
        // after the wrap point. Both can be 0, and the comparisons below skip that case.
        const double target = width + double(random() % 40);
        SCOPED_TRACE(round);
        for (bool direct : {true, false}) {
            CDevDoc d(direct, true);
            const char16_t* p = text.c_str();
            const char16_t* end = p + text.size();
            const char16_t* atTarget = nullptr;
            const char16_t* q = d.m_doc.NextRetPos(p, end, width, -1, nullptr, target, &atTarget, nullptr);
            if (width > 0) {
                EXPECT_EQ(q - p, d.Search(text, width)) << "the wrap point does not depend on the target";
            }
            if (target > 0) {
                EXPECT_EQ(atTarget - p, d.Search(text, target));
            }
            // A result that points at a low surrogate would cut a pair in two. The start and the
            // end are left out because no pair can be split there.
            for (const char16_t* r : {q, atTarget})
                EXPECT_FALSE(r > p && r < end && *r >= 0xDC00 && *r <= 0xDFFF) << "inside a surrogate pair";
            // The width at the wrap point is the measure of the row before it (a row starts
            // after the tail of a cluster that the previous row split).
            double widthAt = -1;
            // The same search runs again, now also asking for the width. Asking for it must not
            // move the wrap point.
            const char16_t* again = d.m_doc.NextRetPos(p, end, width, -1, nullptr, target, &atTarget, &widthAt);
            EXPECT_EQ(again, q);
            // A random text may begin with a combining mark or a variation selector, which counts
            // as the tail of an earlier cluster. The min keeps the start from passing q, so the
            // length q - s0 cannot be negative.
            const char16_t* s0 = std::min(SkipClusterTail(p, end), q);
            EXPECT_DOUBLE_EQ(widthAt, d.m_doc.m_CharsetInfo.GetStringWidth(s0, int32_t(end - s0), int32_t(q - s0), 0,
                                                                           &d.m_doc, -1));
        }
        CDevDoc fractional(true, true);
        CDevDoc whole(false, true);
        EXPECT_EQ(fractional.Search(text, width), whole.Search(text, width));
    }
}

// The text has 8 units and the pair sits at offsets 3 and 4. Dividing width 8 by 2 per unit gives
// offset 4, between the two halves, so both the wrap point and the target must fall back to 3.
TEST(DevToLen, FixedWidthCutNeverSplitsAPair)
{
    const bool assume = g_bAssumeFixedWidthFont;
    const int limit = g_nDisableCalcColor;
    g_bAssumeFixedWidthFont = true;
    g_nDisableCalcColor = 2;
    CDevDoc d(true, true);
    const std::u16string text = u"abc\U0001F600xyz";
    const char16_t* p = text.c_str();
    const char16_t* atTarget = nullptr;
    const char16_t* q = d.m_doc.NextRetPos(p, p + text.size(), 8.0, -1, nullptr, 8.0, &atTarget, nullptr);
    EXPECT_EQ(q - p, 3);
    EXPECT_EQ(atTarget - p, 3);
    // Both globals are restored by hand. This line is always reached because the checks above are
    // EXPECTs, which do not leave the test on failure.
    g_bAssumeFixedWidthFont = assume;
    g_nDisableCalcColor = limit;
}

/// Separated-values and Markdown-table lines: every unit 1 wide (R = 1), columns starting at
/// 10 and 20.
class CCellSearch {
public:
    // Only the old flag is saved here. Search sets the flag on each call, so one object can serve
    // both width kinds, and the destructor restores it.
    CCellSearch() : m_savedDirect(g_HostSettings.m_bUseDirectWrite)
    {
        CCharsetInfo& info = m_doc.m_CharsetInfo;
        for (uint32_t c = 0; c < 65536; ++c)
            info.SetUnitWidth(char16_t(c), 1);
        info.m_bProportional = 1;
        m_doc.AppendLines({u"x"});
    }
    ~CCellSearch() { g_HostSettings.m_bUseDirectWrite = m_savedDirect; }

    /// Units to the wrap point (fractional or whole widths); remain and the width at it.
    int64_t Search(const std::u16string& text, double width, bool direct, int32_t* remain, double* widthAt)
    {
        g_HostSettings.m_bUseDirectWrite = direct;
        const char16_t* p = text.c_str();
        const char16_t* end = p + text.size();
        const char16_t* atTarget = nullptr;
        m_doc.NextRetPos(p, end, width, 0, nullptr, width, &atTarget, widthAt);
        return m_doc.NextRetPos(p, end, width, 0, remain, 0, nullptr, nullptr) - p;
    }

    bool m_savedDirect;
    CTestDoc m_doc;
};

// In "ab,cd,e" the first cell ends at 2 and the comma jumps to column 10. Width 5 falls in the
// blank between: before a left-aligned cell the search stops at the comma (2, width 2).
// Right-aligned "cd" starts at 20 - 2 = 18 and centred at 10 + (10 - 2) / 2 = 14, and there the
// search gives the cell's first character, 3. In the overflow case twelve letters run past 10, and
// the result is the x after the comma, at 10.
TEST(DevToLen, CellLayouts)
{
    struct CCase {
        const char* name;
        std::u16string text;
        std::vector<uint8_t> align;
        bool editCell;  // cell 0 of line 0 recorded as ending at 3
        double width;
        int64_t result;
        double widthAt;
        int32_t remain;  // -99: the width was reached
    };
    const CCase cases[] = {
        {"exact_fit_keeps_the_char", u"ab,cd,e", {}, false, 1.0, 1, 1, -99},
        {"crossing_char_starts_the_next_row", u"ab,cd,e", {}, false, 1.5, 1, 1, -99},
        {"blank_before_left_column_is_cell_end", u"ab,cd,e", {}, false, 5.0, 2, 2, -99},
        {"blank_before_right_column_is_next_text", u"ab,cd,e", {0, 1}, false, 5.0, 3, 18, -99},
        {"blank_before_centred_column", u"ab,cd,e", {0, 2}, false, 5.0, 3, 14, -99},
        {"right_column_text", u"ab,cd,e", {0, 1}, false, 18.5, 3, 18, -99},
        {"overflow_is_passed_over", u"abcdefghijkl,x", {}, false, 10.5, 13, 10, -99},
        {"quoted_delimiter_is_text", u"\"a,b\",c", {}, false, 3.5, 3, 3, -99},
        {"doubled_quote_stays_quoted", u"\"a\"\",b\",c", {}, false, 5.5, 5, 5, -99},
        {"text_ends_first", u"a,b", {}, false, 15.0, 3, 11, 4},
        {"edit_cell_end_moves_the_delimiter", u"a,b,c", {}, true, 2.5, 2, 2, -99},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool direct : {true, false}) {
            CCellSearch s;
            s.m_doc.m_nCsvMode = 1;  // comma, quotes may hold delimiters
            s.m_doc.m_anSepPos = {10, 20};
            s.m_doc.m_abColumnAlign = c.align;
            if (c.editCell) {
                // With cell 0 recorded as ending at 3, the comma at 1 in "a,b,c" is ordinary text.
                // Width 2.5 then takes "a," and stops at 2 instead of jumping to column 10.
                s.m_doc.m_bCsvCellMode = 1;
                s.m_doc.m_aCellEnd.push_back(CCellPos{0, 0, 0, 3});
            }
            int32_t remain = -99;
            double widthAt = -1;
            // Whole widths cannot express a fraction, so the width is rounded up. That changes the
            // answer: 1.5 becomes 2, where b fits. Fractional cases therefore get -1 in the whole
            // pass and are run without being checked.
            const double width = direct ? c.width : std::ceil(c.width);
            const int64_t expected = direct || c.width == width ? c.result : -1;
            const int64_t result = s.Search(c.text, width, direct, &remain, &widthAt);
            if (expected >= 0) {
                EXPECT_EQ(result, expected) << (direct ? "fractional" : "whole");
                EXPECT_DOUBLE_EQ(widthAt, c.widthAt);
                EXPECT_EQ(remain, c.remain);
            }
        }
    }
}

// The bar moves b to the table's column start at 5, so b covers 5 to 6. Width 5.5 cuts before it,
// while width 8 takes the whole text and leaves 2.
TEST(DevToLen, MarkdownTableLine)
{
    CCellSearch s;
    CMarkdownData markdown;
    markdown.m_aTables.push_back(CMarkdownRange{0, 1, {5, 9}, {}});
    s.m_doc.m_pMarkdown = &markdown;
    double widthAt = -1;
    EXPECT_EQ(s.Search(u"a|b", 5.5, true, nullptr, &widthAt), 2) << "b is the first character of column 1";
    EXPECT_EQ(widthAt, 5);
    int32_t remain = -99;
    EXPECT_EQ(s.Search(u"a|b", 8.0, true, &remain, &widthAt), 3);
    EXPECT_EQ(remain, 2);
    // Without the table the three units lie side by side and 2.5 takes two of them. Clearing the
    // pointer also matters for lifetime: markdown is declared after s and is destroyed first.
    s.m_doc.m_pMarkdown = nullptr;
    EXPECT_EQ(s.Search(u"a|b", 2.5, true, nullptr, &widthAt), 2) << "without the table the bar is text";
}

class CHeadingDoc : public CTestDoc {
public:
    int GetMarkdownHeading(int64_t line) const override { return line == 0 ? m_nHeading : 0; }
    int m_nHeading = 0;
};

// An x is turned into a character count. For heading 1, 170 is scaled back to 100 and gives 10
// characters of width 10; for heading 6, 80 also becomes 100. The virtual case divides 160 by 32
// and gets 5, three past the two characters. The NUL texts are built with an explicit length,
// since a plain literal would end at the NUL.
TEST(DevToLen, DeviceXToCharacters)
{
    const bool savedDirect = g_HostSettings.m_bUseDirectWrite;
    g_HostSettings.m_bUseDirectWrite = true;
    CMarkdownData markdown;
    struct CCase {
        const char* name;
        bool markdown;
        int heading;
        bool proportional;
        double cell;
        std::u16string text;
        double x;
        bool isVirtual;
        int32_t length;
    };
    const CCase cases[] = {
        {"plain", false, 0, true, 2, u"abcdef", 6, false, 3},
        {"below_one_is_zero", false, 0, true, 2, u"abcdef", 0.5, false, 0},
        {"virtual_96_is_three_more", false, 0, true, 32, u"ab", 64 + 96, true, 5},
        {"virtual_off", false, 0, true, 32, u"ab", 64 + 96, false, 2},
        {"fixed_pitch_cells", false, 0, false, 10, u"abcdef", 45, false, 4},
        {"fixed_pitch_past_a_nul", false, 0, false, 10, std::u16string(u"a\0cdef", 6), 45, false, 4},
        {"proportional_past_a_nul", false, 0, true, 2, std::u16string(u"ab\0def", 6), 10, false, 5},
        {"starting_with_a_nul", false, 0, false, 10, std::u16string(u"\0bc", 3), 25, false, 2},
        {"heading1_170_is_100", true, IdMarkdownHeading1, true, 10, std::u16string(20, u'a'), 170, false, 10},
        {"heading6_80_is_100", true, IdMarkdownHeading6, true, 10, std::u16string(20, u'a'), 80, false, 10},
        {"other_heading_unscaled", true, 99, true, 10, std::u16string(20, u'a'), 80, false, 8},
        {"zero_width_run_lands_after", true, 0, true, 2, u"a\u200B\u200Bb", 2, false, 3},
        {"zero_width_run_to_end_keeps_last", true, 0, true, 2, u"a\u200B\u200B", 2, false, 2},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CHeadingDoc doc;
        doc.m_nHeading = c.heading;
        doc.m_pMarkdown = c.markdown ? &markdown : nullptr;
        CCharsetInfo& widths = doc.m_CharsetInfo;
        widths.m_dCellWidth = widths.m_dColumnUnit = c.cell;
        // U+200B has no width, so several character positions share one x. In "a", two such spaces
        // and "b", x 2 lands after the run at 3; when the run ends the text, the result stays
        // before the last space, at 2.
        for (uint32_t ch = 0; ch < 65536; ++ch)
            widths.SetUnitWidth(char16_t(ch), ch == 0x200B ? 0.0f : float(c.cell));
        widths.m_bProportional = c.proportional ? 1 : 0;
        doc.AppendLines({u"x"});
        const char16_t* p = c.text.c_str();
        EXPECT_EQ(doc.DevToLen(c.x, p, p + c.text.size(), c.isVirtual, 0, int32_t(c.text.size()), 0, nullptr, nullptr),
                  c.length);
    }
    g_HostSettings.m_bUseDirectWrite = savedDirect;
}

// A cell is 10 device units wide while the column unit is 1. x 30 becomes 3 columns and x2 50
// becomes 5. Taken as 50 columns, x2 would lie far beyond the eight characters.
TEST(DevToLen, SecondXInTheSameUnits)
{
    const bool savedDirect = g_HostSettings.m_bUseDirectWrite;
    g_HostSettings.m_bUseDirectWrite = true;
    CTestDoc doc;
    CCharsetInfo& widths = doc.m_CharsetInfo;
    widths.m_dCellWidth = 10;
    widths.m_dColumnUnit = 1;
    widths.m_bProportional = 0;
    doc.AppendLines({u"x"});
    const std::u16string text = u"abcdefgh";
    int32_t atX2 = -1;
    const int32_t n = doc.DevToLen(30, text.c_str(), text.c_str() + text.size(), false, -1, 8, 50, &atX2, nullptr);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(atX2, 5) << "x2 is turned into columns like x";
    g_HostSettings.m_bUseDirectWrite = savedDirect;
}

}  // namespace
