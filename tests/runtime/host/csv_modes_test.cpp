/*
 * Checks the built-in CSV modes, their lookup by number, the clamping in the CSV constructor, the
 * default mode list and the quoting of cells. GetFlags packs a mode's switches into bits: 1 allows
 * the delimiter, 2 allows a newline, 4 is escape and 8 belongs to the title. The tests only read
 * the shared g_SVArray and build other modes locally, so they need no order among themselves.
 */
#include "core/runtime/host/csv_modes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CsvModesTest, BuiltInModesCarryTheirTableValues)
{
    // Stops the test if the size is wrong, since the table below takes the addresses of elements 0
    // and 1.
    ASSERT_EQ(g_SVArray.size(), 2u);
    struct CCase { const CSV* mode; std::u16string name, title, delim; uint32_t flags; int linesCell; };
    // 0xB is 8 + 2 + 1, so CSV allows both delimiter and newline, while TSV has neither allow bit.
    // Markdown has escape alone, which is possible only because both allow bits are clear.
    const CCase cases[] = {
        {&g_SVArray[0], u"CSV", u"CSV", u",", 0xB, 10000},
        {&g_SVArray[1], u"TSV", u"TSV", u"\t", 0x8, 10000},
        {&CSVMarkdown, u"Markdown", u"", u"|", 0x4, 1},
    };
    for (const auto& c : cases) {
        // Narrows the name unit by unit, which keeps the text intact because these names are plain
        // ASCII.
        SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
        EXPECT_EQ(c.mode->m_szName, c.name);
        EXPECT_EQ(c.mode->m_szToolbarTitle, c.title);
        EXPECT_EQ(c.mode->m_szDelimiter, c.delim);
        EXPECT_EQ(c.mode->m_nDelimiterLen, 1);
        EXPECT_EQ(c.mode->GetFlags(), c.flags);
        EXPECT_EQ(c.mode->m_nLinesCell, c.linesCell);
        EXPECT_EQ(c.mode->m_nMinDetectLines, 3);
        EXPECT_EQ(c.mode->m_nMaxDetectLines, 16);
        EXPECT_EQ(c.mode->m_chQ, u'"');
        EXPECT_EQ(c.mode->m_nHeading, 0);
        EXPECT_EQ(c.mode->m_nRowHeading, 0);
        EXPECT_EQ(c.mode->m_byteMinDetectDelimiter, 1);
        EXPECT_EQ(c.mode->m_byteFirstDetectLine, 0);
    }
}

// Mode n is element n - 1 of g_SVArray. Mode 0 and numbers past the end give null, so a caller has
// to test the pointer before using it.
TEST(CsvModesTest, ModeNumbersAreOneBased)
{
    EXPECT_EQ(GetSVFromMode(0), nullptr);
    EXPECT_EQ(GetSVFromMode(1), &g_SVArray[0]);
    EXPECT_EQ(std::u16string(GetSVFromMode(2)->m_szName), u"TSV");
    EXPECT_EQ(GetSVFromMode(3), nullptr);
    EXPECT_EQ(GetSVFromMode(255), nullptr);
}

TEST(CsvModesTest, ConstructorClampsAndCutsItsArguments)
{
    const std::u16string longText(50, u'x');
    // A name length of -1 means up to the NUL, so 50 units are found and 39 kept. The separator is
    // given as exactly 39 units, the most that fits. The numbers move into range: -5 becomes 16, 0
    // becomes 1, 200 becomes 99 and 20000000 becomes 10000000. A quote of 0 becomes the double
    // quote.
    const CSV mode(longText.c_str(), -1, longText.c_str(), 39, false, true, 2, -5, 0, 200, true, 20000000, false,
                   longText.c_str(), 0);
    EXPECT_EQ(std::u16string(mode.m_szName).size(), 39u);
    EXPECT_EQ(std::u16string(mode.m_szToolbarTitle).size(), 39u);
    EXPECT_EQ(mode.m_nDelimiterLen, 39);
    EXPECT_FALSE(mode.m_bAllowNL);    // only together with allow-delimiter
    EXPECT_FALSE(mode.m_bEscape);     // an allow flag was passed
    EXPECT_EQ(mode.m_nMaxDetectLines, 16);
    EXPECT_EQ(mode.m_byteMinDetectDelimiter, 1);
    EXPECT_EQ(mode.m_byteFirstDetectLine, 99);
    EXPECT_EQ(mode.m_nLinesCell, 10000000);
    EXPECT_EQ(mode.m_chQ, u'"');
    // Length 4 takes only "Semi" from the name, and -1 counts the two units of the separator. Both
    // allow flags are off, so escape stays on. A null title gives an empty text.
    const CSV partName(u"Semicolon", 4, u";;", -1, false, false, 1, 20, 3, 5, true, 0, true, nullptr, u'\'');
    EXPECT_EQ(std::u16string(partName.m_szName), u"Semi");
    EXPECT_EQ(partName.m_nDelimiterLen, 2);
    EXPECT_TRUE(partName.m_bEscape);
    EXPECT_EQ(partName.m_nLinesCell, 1);
    EXPECT_EQ(std::u16string(partName.m_szToolbarTitle), u"");
    EXPECT_EQ(partName.m_chQ, u'\'');
}

TEST(CsvModesTest, ASeparatorIsNeverCut)
{
    // 40 units or more is a caller's fault: a debug build stops, a release build keeps no
    // separator at all (a cut one would be a different mode) and loaders reject such a mode.
    const std::u16string forty(40, u';');
    // The same 40 units, once by explicit length and once counted up to the NUL.
    for (int len : {40, -1}) {
        SCOPED_TRACE(len);
        // In a debug build this runs the block in a child process and expects it to die with
        // "separator" in its message. In a release build it just runs the block, and then the
        // checks inside it count.
        EXPECT_DEBUG_DEATH(
            {
                const CSV mode(u"m", -1, forty.c_str(), len, true, true, 0, 16, 1, 0, false, 1, false, nullptr, 0);
                EXPECT_EQ(mode.m_nDelimiterLen, 0);
                EXPECT_EQ(mode.m_szDelimiter[0], 0);
            },
            "separator");
    }
    // A length argument shorter than the text bounds the copy; a NUL ends it.
    const CSV bounded(u"m", -1, forty.c_str(), 39, true, true, 0, 16, 1, 0, false, 1, false, nullptr, 0);
    EXPECT_EQ(bounded.m_nDelimiterLen, 39);
    const CSV nul(u"m", -1, u"ab\0cd", 5, true, true, 0, 16, 1, 0, false, 1, false, nullptr, 0);
    EXPECT_EQ(nul.m_nDelimiterLen, 2);
}

TEST(CsvModesTest, DefaultModesFollowTheirTable)
{
    // Starts with three modes and ends with six, so the function replaces the contents of the
    // vector instead of adding to them.
    std::vector<CSV> modes(3);
    ov::MakeDefaultCsvModes(modes);
    struct CCase { std::u16string name, title, sep; uint32_t flags; uint8_t heading; char16_t quote; };
    // Only the last row has a heading line and a quote other than the double quote. The two rows
    // with flags 0x8 allow neither delimiter nor newline in a cell.
    const CCase cases[] = {
        {u"Comma-separated", u"Comma", u",", 0xB, 0, u'"'},
        {u"Tab-separated", u"Tab", u"\t", 0x8, 0, u'"'},
        {u"Semicolon separated", u"Semicolon", u";", 0xB, 0, u'"'},
        {u"Comparison report", u"Comparison", u"\u2502", 0xB, 0, u'"'},
        {u"Pipe-separated", u"Pipe", u"|", 0xB, 0, u'"'},
        {u"Concordance load file (DAT)", u"DAT", u"\u0014", 0x8, 1, u'\u00FE'},
    };
    // The loop indexes the table by the position in modes, so a longer list must stop the test
    // here.
    ASSERT_EQ(modes.size(), std::size(cases));
    for (size_t i = 0; i < modes.size(); ++i) {
        const CSV& m = modes[i];
        const CCase& c = cases[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(m.m_szName, c.name);
        EXPECT_EQ(m.m_szToolbarTitle, c.title);
        EXPECT_EQ(m.m_szDelimiter, c.sep);
        EXPECT_EQ(m.m_nDelimiterLen, 1);
        EXPECT_EQ(m.GetFlags(), c.flags);
        EXPECT_EQ(m.m_nHeading, c.heading);
        EXPECT_EQ(m.m_chQ, c.quote);
        EXPECT_EQ(m.m_nLinesCell, 10000);
        EXPECT_EQ(m.m_nMinDetectLines, 3);
        EXPECT_EQ(m.m_nMaxDetectLines, 16);
        EXPECT_EQ(m.m_byteMinDetectDelimiter, 1);
        EXPECT_EQ(m.m_byteFirstDetectLine, 0);
        EXPECT_EQ(m.m_nRowHeading, 0);
    }
}

TEST(CsvModesTest, QuotesCellsThatNeedIt)
{
    struct CCase { const char* name; std::u16string cell; bool force; std::u16string_view delim; std::u16string expected; };
    // A quote inside a cell is doubled and the cell wrapped, so the 3 units of a"b become 6. A
    // line break forces quotes whatever the delimiter is. A delimiter counts only as a whole: one
    // ";" does not match ";;". With an empty delimiter no text matches, so the comma stays plain.
    const CCase cases[] = {
        {"quote_doubled", u"a\"b", false, u",", u"\"a\"\"b\""},
        {"delimiter", u"a,b", false, u",", u"\"a,b\""},
        {"plain", u"ab", false, u",", u"ab"},
        {"empty", u"", false, u",", u""},
        {"forced_empty", u"", true, u",", u"\"\""},
        {"carriage_return", u"\r", false, u",", u"\"\r\""},
        {"line_feed", u"a\nb", false, u"\t", u"\"a\nb\""},
        {"half_delimiter", u"a;b", false, u";;", u"a;b"},
        {"whole_delimiter", u"a;;b", false, u";;", u"\"a;;b\""},
        {"no_delimiter", u"a,b", false, u"", u"a,b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The function changes the string in place, so it works on a copy of the constant table
        // entry.
        std::u16string cell = c.cell;
        QuoteCSVCellHost(cell, c.force, c.delim.data(), static_cast<int>(c.delim.size()), u'x', u'"');
        EXPECT_EQ(cell, c.expected);
    }
}

} // namespace
