// Column measures and the column kernels: how many units fit a width in columns, with
// tabs, clusters, wide and supplementary characters and Markdown table cells.

#include "core/document/layout/char_cluster.h"
#include "core/document/layout/column_measure.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/host/core_globals.h"
#include "tests/support/document/test_doc.h"

#include <gtest/gtest.h>

namespace {

// Gives each test a fresh document whose tab stops lie four columns apart, so the tab results in
// the tables below hold only for that setting.
class ColumnMeasureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_config.m_CustomizeInfo.m_nTabSpace = 4;
        m_doc.m_pConfig = &m_config;
    }
    // Declared before the document, which keeps a pointer to it, so it is destroyed after the
    // document.
    CConfigCore m_config;
    CTestDoc m_doc;
};

// One row of text with the result both kernels are held to. The limit is an absolute column, not a
// width from startCol: an empty text starting at column 2 with limit 5 leaves 3.
struct CKernelCase {
    const char* name;
    std::u16string text;
    int32_t limit;
    uint32_t flags;
    int32_t startCol;
    int64_t units;
    int32_t remain;
    // False for the rows with wide characters, marks or surrogate pairs; there only
    // NextRetPosUnicode is checked.
    bool simpleText;  // NextRetPosFixed gives the same
};

// A wide character that would cross the limit is given back with its marks, and remain is still 0:
// nine letters and a wide one reach column 11, so limit 10 gives 9 units. Flag 2 keeps that
// character, giving 10. A mark after a full row still belongs to its base and adds a unit. The
// texts holding NUL need an explicit length, since building them from the bare literal would stop
// at the first NUL.
const CKernelCase KernelCases[] = {
    {"ten_narrow_then_more", u"abcdefghijKLM", 10, 0, 0, 10, 0, true},
    {"wide_would_cross", u"abcdefghi\x6F22x", 10, 0, 0, 9, 0, false},
    {"wide_kept_with_flag_2", u"abcdefghi\x6F22x", 10, 2, 0, 10, 0, false},
    {"tab_from_8_to_12", u"\t", 20, 0, 8, 1, 8, true},
    {"tab_from_7_to_8", u"\t", 20, 0, 7, 1, 12, true},
    {"tab_at_limit_ends_row", u"abcd\tx", 4, 0, 0, 4, 0, true},
    {"ends_before_limit", u"abc", 10, 0, 0, 3, 7, true},
    {"ends_exactly_at_limit", u"abcdefghij", 10, 0, 0, 10, 0, true},
    {"empty_text", u"", 5, 0, 2, 0, 3, true},
    {"mark_after_limit_stays", u"abcd\x0301x", 4, 0, 0, 5, 0, false},
    {"wide_base_with_marks_given_back", u"abc\x6F22\x0301\x0302\x0303x", 4, 0, 0, 3, 0, false},
    {"supplementary_at_limit_stops", u"abcd\xD83D\xDE00x", 4, 0, 0, 4, 0, false},
    {"supplementary_crossing_given_back", u"abc\xD83D\xDE00", 4, 0, 0, 3, 0, false},
    {"supplementaries_after_limit", u"abcd\xD83D\xDE00\xD83D\xDE00", 4, 0, 0, 4, 0, false},
    {"nul_is_a_narrow_character", std::u16string(u"ab\0cdef", 7), 5, 0, 0, 5, 0, true},
    {"text_ending_in_nul_ends_at_its_length", std::u16string(u"a\0\0", 3), 10, 0, 0, 3, 7, true},
};

TEST_F(ColumnMeasureTest, KernelsTable)
{
    for (const auto& c : KernelCases) {
        SCOPED_TRACE(c.name);
        // No row expects -1, so a kernel that leaves remain unwritten fails the check.
        int32_t remain = -1;
        EXPECT_EQ(NextRetPosUnicode(&m_doc, c.text.data(), c.text.data() + c.text.size(), c.limit, c.flags, &remain, c.startCol, -1), c.units);
        EXPECT_EQ(remain, c.remain);
        if (c.simpleText) {
            remain = -1;
            EXPECT_EQ(NextRetPosFixed(&m_doc, c.text.data(), c.text.data() + c.text.size(), c.limit, c.flags, &remain, c.startCol, -1), c.units);
            EXPECT_EQ(remain, c.remain);
        }
    }
}

// With both surrogate halves at width zero, a pair after "abcd" adds no columns and would still
// fit limit 4 by width alone. Both kernels must stop at 4 units all the same.
TEST_F(ColumnMeasureTest, ZeroWidthTableEntriesNeverPullASupplementaryCharacterIn)
{
    CCharsetInfo& info = m_doc.m_CharsetInfo;
    info.m_bProportional = 1;
    info.SetUnitWidth(0xD83D, 0);
    info.SetUnitWidth(0xDE00, 0);
    info.SetUnitWidth(0x200B, 0);
    const std::u16string text = u"abcd\xD83D\xDE00\xD83D\xDE00x";
    EXPECT_EQ(NextRetPosUnicode(&m_doc, text.data(), text.data() + text.size(), 4, 0, nullptr, 0, -1), 4);
    EXPECT_EQ(NextRetPosFixed(&m_doc, text.data(), text.data() + text.size(), 4, 0, nullptr, 0, -1), 4);
}

TEST_F(ColumnMeasureTest, MarkdownTableCellsJumpToTheirColumns)
{
    CMarkdownData markdown;
    // The values 10 and 20 act as the columns where text resumes after the first and second bar,
    // not as cell widths.
    markdown.m_aTables.push_back({0, 3, {10, 20}, {}});
    m_doc.m_pMarkdown = &markdown;
    struct CCase {
        const char* name;
        std::u16string text;
        int32_t limit;
        uint32_t flags;
        int64_t units;
    };
    // In the first case "abc|" moves to column 10 and five more letters reach 15, so 4 + 5 = 9
    // units. In the second, 14 letters run past limit 12, but the bar sets the column back to 10
    // and two more fit: 14 + 1 + 2 = 17. Flag 1 stops at the limit inside the first cell instead.
    const CCase cases[] = {
        {"stops_inside_second_cell", u"abc|defghijk", 15, 0, 9},
        {"overflowing_cell_is_passed", u"abcdefghijklmn|xyzw", 12, 0, 17},
        {"flag_1_stops_in_the_first_cell", u"abcdefghijklmn|xyzw", 12, 1, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NextRetPosFixed(&m_doc, c.text.data(), c.text.data() + c.text.size(), c.limit, c.flags, nullptr, 0, 1), c.units);
        EXPECT_EQ(NextRetPosUnicode(&m_doc, c.text.data(), c.text.data() + c.text.size(), c.limit, c.flags, nullptr, 0, 1), c.units);
    }
    EXPECT_EQ(GetTextWidth<false>(&m_doc, u"a|b", 3, 3, 0), 11);
    // The quoted bar still separates cells: the first bar leads to 10, the second to 20, and "b"
    // ends at 21.
    EXPECT_EQ(GetTextWidth<true>(&m_doc, u"\"x|y\"|b", 7, 7, 0), 20 + 1) << "no quotes in Markdown tables";
}

TEST_F(ColumnMeasureTest, TextWidths)
{
    struct CCase {
        const char* name;
        std::u16string text;
        int32_t column;
        int cluster, simple;
    };
    // The tab goes from column 1 to 4, so "a", tab, "b" is 5 wide. Positions past the end of the
    // text count one column each: 4 letters measured to 7 give 7. Only the cluster measure folds a
    // mark into its base.
    const CCase cases[] = {
        {"tab_stop", u"a\tb", 3, 5, 5},
        {"virtual_columns", u"abcd", 7, 7, 7},
        {"combining_mark", u"e\x0301", 2, 1, 2},
        {"wide_emoji_pair", u"\xD83D\xDE00", 2, 2, 2},
        {"zero_column", u"abc", 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetTextWidth<true>(&m_doc, c.text.c_str(), int32_t(c.text.size()), c.column, -1), c.cluster);
        EXPECT_EQ(GetTextWidth<false>(&m_doc, c.text.c_str(), int32_t(c.text.size()), c.column, -1), c.simple);
    }
}

TEST_F(ColumnMeasureTest, ParallelStringWidthNeverSplitsAPair)
{
    // Wide emoji pairs, marks and letters: the split measure equals the serial one.
    std::u16string text;
    // The pieces repeat every 5 units, so the loop ends at 1200002 units, just after an emoji
    // pair.
    for (int i = 0; text.size() < 1200001; ++i)
        text += (i % 3 == 0) ? std::u16string(u"\xD83D\xDE00") : (i % 3 == 1) ? std::u16string(u"e\x0301") : u"x";
    // The thread limit is global, so it is put back at the end; the checks between are EXPECT,
    // which do not leave the test early on failure.
    const int saved = g_nMaxThread;
    g_nMaxThread = 8;
    const char16_t* b = text.c_str();
    const char16_t* e = b + text.size();
    EXPECT_EQ(GetStringWidth<true>(b, e), GetStringWidthNormal<true>(b, e));
    EXPECT_EQ(GetStringWidth<false>(b, e), GetStringWidthNormal<false>(b, e));
    // The shortened ends fall inside the last emoji pair, after "x" and after a combining mark.
    for (size_t cut = 1; cut < 4; ++cut)
        EXPECT_EQ(GetStringWidth<true>(b, e - cut), GetStringWidthNormal<true>(b, e - cut));
    g_nMaxThread = saved;
}

}  // namespace
