// Width measures: the tables, the four members of the family, tabs, virtual space, the
// cluster cache, Markdown table cells and headings, and the long-line checkpoints (kept
// per layout, shared safely between measuring threads).

#include "core/document/layout/text_measure.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/host/core_globals.h"
#include "tests/support/document/test_doc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace {

// Checks that text widths agree by different routes: from the width tables, from a measuring
// callback with a cache, in whole or fractional units, and resumed from checkpoints in long lines.
// The fixture ties a configuration with a tab width of 4 to a document; a test then fills the
// tables for a base width and compares the result with a sum worked out by hand or with another
// route. The long-line fixture adds a reference measured from the start of the text, outside any
// document line.
class TextMeasureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_config.m_CustomizeInfo.m_nTabSpace = 4;
        m_doc.m_pConfig = &m_config;
    }
    /// Proportional widths: every unit its cells x base, with a few odd widths.
    void Proportional(double base)
    {
        CCharsetInfo& info = m_doc.m_CharsetInfo;
        info.m_dCellWidth = base;
        info.m_dColumnUnit = base;
        for (uint32_t c = 0; c < 65536; ++c)
            info.SetUnitWidth(char16_t(c), float((c < 161 ? 1 : g_abCharWidth[c]) * base));
        info.m_bProportional = 1;
    }
    double Measure(const std::u16string& text, int32_t target, int64_t line = -1)
    {
        return m_doc.m_CharsetInfo.GetStringWidth(text.c_str(), int32_t(text.size()), target, 0, &m_doc, line);
    }

    CConfigCore m_config;
    CTestDoc m_doc;
};

TEST_F(TextMeasureTest, TablesHoldCellsTimesTheBaseWidth)
{
    CCharsetInfo info(8);
    EXPECT_EQ(info.m_afWidthTable[u'A'], 8.0f);
    EXPECT_EQ(info.m_afWidthTable[0xA0], 8.0f);
    EXPECT_EQ(info.m_afWidthTable[0x6F22], 16.0f);
    EXPECT_EQ(info.m_anWidthTable[0x6F22], 16);
    EXPECT_EQ(info.m_pColumnUnit, &info.m_dColumnUnit);
    EXPECT_EQ(info.m_nLayoutLimit, 32752);
}

TEST_F(TextMeasureTest, FourMembersAgreeOnSimpleText)
{
    struct CCase {
        const char* name;
        std::u16string text;
        int32_t target;
    };
    const CCase cases[] = {
        {"plain", u"hello world", 7},
        {"tabs", u"a\tbc\td", 6},
        {"virtual_space", u"abc", 7},
        {"empty_target", u"abc", 0},
        {"tab_at_end", u"abcdefg\t", 8},
    };
    // At 8 the widths have no fraction, so whole units lose nothing; at 7.5 each truncated letter
    // loses half a unit, which the bounds below allow for.
    for (double base : {8.0, 7.5}) {
        Proportional(base);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            const CCharsetInfo& info = m_doc.m_CharsetInfo;
            const char16_t* t = c.text.c_str();
            const int32_t n = int32_t(c.text.size());
            const double cluster = info.GetStringWidth(t, n, c.target, 0, &m_doc, -1);
            const double simple = info.GetStringWidthSimple(t, n, c.target, 0, &m_doc, -1);
            const int64_t whole = info.GetStringWidthInt(t, n, c.target, 0, &m_doc, -1);
            const int64_t wholeSimple = info.GetStringWidthIntSimple(t, n, c.target, 0, &m_doc, -1);
            EXPECT_EQ(cluster, simple);
            EXPECT_EQ(whole, wholeSimple);
            if (base == 8.0) {
                EXPECT_EQ(double(whole), cluster);
            }
            // Whole units truncate each width, so they fall short by less than one unit
            // per character and a tab stop (the base width) at most per tab.
            EXPECT_LE(double(whole), cluster + 1e-9);
            EXPECT_GE(double(whole), cluster - double(c.target) - 2 * base);
            EXPECT_EQ(info.GetWidth(t, n), info.GetWidthSimple(t, n));
            EXPECT_EQ(info.GetWidthInt(t, n), info.GetWidthIntSimple(t, n));
        }
    }
}

// With stops every 128, w leaves 8 units to the first stop, a quarter of the base width 32, and
// the tab runs on to 256. After v there are 9 units left and the tab stops at 128.
TEST_F(TextMeasureTest, TabsStopAndSkipAStopCloserThanAQuarter)
{
    Proportional(32);  // tab stop every 128
    CCharsetInfo& info = m_doc.m_CharsetInfo;
    info.SetUnitWidth(u'w', 120);
    info.SetUnitWidth(u'v', 119);
    EXPECT_EQ(Measure(u"w\tx", 2), 256);
    EXPECT_EQ(Measure(u"v\tx", 2), 128);
    EXPECT_EQ(info.GetStringWidthInt(u"w\tx", 3, 2, 0, &m_doc, -1), 256);

    // Fixed pitch counts cells: ab ends at 2, the tab runs to 4 and c makes 5. A target past the
    // end adds a cell for each missing character, 2 + 3.
    info.m_bProportional = 0;
    info.m_dCellWidth = 1;
    EXPECT_EQ(Measure(u"ab\tc", 4), 5) << "fixed pitch, tab width 4";
    EXPECT_EQ(Measure(u"ab", 5), 5) << "a cell per virtual character";
}

// Giving 10 per unit makes a measured cluster easy to tell from table widths of 8. The counter,
// reached through the context pointer, shows whether the callback ran or the cache answered.
struct CMeasureCounter {
    int m_nCalls = 0;
    static float Measure(void* context, const char16_t*, int32_t n)
    {
        ++static_cast<CMeasureCounter*>(context)->m_nCalls;
        return float(10 * n);
    }
};

// The a and its two marks go to the callback as one cluster of three units, 30, while x and y come
// from the table at 8 each. The whole-unit member finds the same cached width, so the count stays
// at 1.
TEST_F(TextMeasureTest, AClusterIsMeasuredOnceThroughTheCache)
{
    Proportional(8);
    CMeasureCounter counter;
    m_doc.m_CharsetInfo.m_pfnMeasure = &CMeasureCounter::Measure;
    m_doc.m_CharsetInfo.m_pMeasureContext = &counter;
    const std::u16string text = u"xa\x0301\x0323y";
    EXPECT_EQ(Measure(text, 5), 8 + 30 + 8);
    EXPECT_EQ(Measure(text, 5), 8 + 30 + 8);
    EXPECT_EQ(counter.m_nCalls, 1);
    EXPECT_EQ(m_doc.m_CharsetInfo.GetStringWidthInt(text.c_str(), 5, 5, 0, &m_doc, -1), 8 + 30 + 8);
    EXPECT_EQ(counter.m_nCalls, 1);
    EXPECT_EQ(Measure(text, 2), 8 + 30) << "a cluster that starts before the target counts whole";
}

// The column edges are 10 and 20. With target 3, b lies before the target and cd after it:
// right-aligned that is 20 - 2, centred the 7 spare units are halved, 10 + 3.5 + 1, and
// left-aligned it is 10 + 1.
TEST_F(TextMeasureTest, MarkdownTableCellsAndHeadings)
{
    Proportional(1);
    CMarkdownData markdown;
    markdown.m_aTables.push_back({0, 1, {10, 20}, {0, 1}});
    markdown.m_anHeading = {0, IdMarkdownHeading1, IdMarkdownHeading6, 0};
    m_doc.AppendLines({u"a|bcd", u"heading", u"small", u"body"});
    m_doc.m_pMarkdown = &markdown;
    auto lineWidth = [&](int64_t line, int32_t target) {
        const CStrLine* rec = m_doc.RecordAt(line);
        return m_doc.m_CharsetInfo.GetStringWidth(rec->GetText(), rec->GetLength(), target, 0, &m_doc, line);
    };
    EXPECT_EQ(lineWidth(0, 1), 1) << "left cell";
    EXPECT_EQ(lineWidth(0, 3), 20 - 2) << "right edge less the text after the target";
    markdown.m_aTables[0].m_abAlign = {0, 2};
    EXPECT_EQ(lineWidth(0, 3), 10 + (10 - 3) / 2.0 + 1) << "centred";
    markdown.m_aTables[0].m_abAlign = {0, 0};
    EXPECT_EQ(lineWidth(0, 3), 10 + 1);
    EXPECT_DOUBLE_EQ(lineWidth(1, 4), 4 * 1.7);
    EXPECT_DOUBLE_EQ(lineWidth(2, 5), 5 * 0.8);
    EXPECT_EQ(lineWidth(3, 4), 4);
    const CStrLine* heading = m_doc.RecordAt(1);
    // The heading factor applies to the sum, virtual space included: 7 letters and 3 virtual cells
    // make 10, times 1.7 is 17. Truncating 1.7 for each character would give 10.
    EXPECT_EQ(m_doc.m_CharsetInfo.GetStringWidthInt(heading->GetText(), 7, 10, 0, &m_doc, 1), 17);
    EXPECT_EQ(GetCellPosAt(markdown.m_aTables[0], 7), 20);
    EXPECT_EQ(GetCellPosAt(markdown.m_aTables[0], -1), 0);
}

// The widest line is kept in columns with one to spare: 16 letters of width 2 make 32 units, or 16
// columns, and 17 is stored. Shorter lines do not lower it.
TEST_F(TextMeasureTest, WidestLineGrowsOnlyWithoutWrapping)
{
    Proportional(2);
    m_doc.m_nMaxLineWidth = 10;
    Measure(u"abcdefghijklmnop", 16);
    EXPECT_EQ(m_doc.m_nMaxLineWidth.load(), 17);
    Measure(u"abc", 3);
    EXPECT_EQ(m_doc.m_nMaxLineWidth.load(), 17);
    m_doc.m_byWrapMode = 1;
    Measure(std::u16string(40, u'a'), 40);
    EXPECT_EQ(m_doc.m_nMaxLineWidth.load(), 17);
}

/// Long lines: checkpoints every 2^20 units, used only under the layout they were made in.
class LongLineTest : public TextMeasureTest {
protected:
    // The unsigned arithmetic wraps, so a seed always gives the same text. Tabs, wide characters
    // and combining marks each come up about once in 40 units, so they can also fall next to a
    // checkpoint.
    static std::u16string LongText(size_t n, uint32_t seed)
    {
        std::u16string text(n, u'a');
        for (size_t i = 0; i < n; ++i) {
            seed = seed * 1103515245 + 12345;
            const uint32_t r = (seed >> 16) % 40;
            text[i] = r == 0 ? u'\t' : r == 1 ? char16_t(0x6F22) : r == 2 ? char16_t(0x0301) : char16_t(u'a' + r % 26);
        }
        return text;
    }
    double Fresh(const std::u16string& text, int32_t target)
    {
        // The same text as no document line: measured from its start without checkpoints.
        return m_doc.m_CharsetInfo.GetStringWidth(text.c_str(), int32_t(text.size()), target, 0, &m_doc, -1);
    }
    double AtLine(int64_t line, int32_t target)
    {
        const CStrLine* rec = m_doc.RecordAt(line);
        return m_doc.m_CharsetInfo.GetStringWidth(rec->GetText(), rec->GetLength(), target, 0, &m_doc, line);
    }
};

TEST_F(LongLineTest, CheckpointsAreStoredAndReused)
{
    Proportional(3);
    const std::u16string text = LongText(3000000, 7);
    m_doc.AppendLines({text});
    EXPECT_EQ(AtLine(0, 2500000), Fresh(text, 2500000));
    const auto marks = m_doc.m_LongLineMarks.MarksOf(0, 1);
    ASSERT_EQ(marks.size(), 2u);
    // The target of 2,500,000 units passes two multiples of 1,048,576 but not the third. A mark
    // may lie a little after its multiple, so only a lower bound is tested.
    EXPECT_GE(marks[0].m_nPos, LongLineChunk);
    EXPECT_GE(marks[1].m_nPos, 2 * LongLineChunk);
    EXPECT_EQ(AtLine(0, 2600000), Fresh(text, 2600000));
    EXPECT_EQ(AtLine(0, 2100000), Fresh(text, 2100000));
}

// The edit is announced by MarkEdited, but the swapped text pointers and the new tab width are
// announced by no call, so the checkpoints themselves must be recognised as out of date. Each line
// is measured before its change; a checkpoint wrongly reused would bring back the old width.
TEST_F(LongLineTest, NoOldCheckpointAfterAnEditAMovedLineOrANewTabWidth)
{
    Proportional(3);
    const std::u16string narrow(2200000, u'a');
    const std::u16string wide(2200000, char16_t(0x6F22));
    m_doc.AppendLines({narrow, wide});

    // An edit in place, same block and length.
    EXPECT_EQ(AtLine(0, 2100000), 3.0 * 2100000);
    CStrLine* rec = m_doc.RecordAt(0);
    std::fill(rec->m_pText->m_szText, rec->m_pText->m_szText + 1500000, char16_t(0x6F22));
    rec->MarkEdited(&m_doc);
    EXPECT_EQ(AtLine(0, 2100000), 6.0 * 1500000 + 3.0 * 600000);

    // Lines moved: the record at index 1 now holds another line's text.
    EXPECT_EQ(AtLine(1, 2100000), 6.0 * 2100000);
    std::swap(m_doc.RecordAt(0)->m_pText, m_doc.RecordAt(1)->m_pText);
    EXPECT_EQ(AtLine(1, 2100000), 6.0 * 1500000 + 3.0 * 600000);
    EXPECT_EQ(AtLine(0, 2100000), 6.0 * 2100000);

    // A new tab width.
    std::u16string tabs = narrow;
    for (size_t i = 0; i < tabs.size(); i += 1000)
        tabs[i] = u'\t';
    m_doc.AppendLines({tabs});
    const double before = AtLine(2, 2100000);
    EXPECT_EQ(before, Fresh(tabs, 2100000));
    m_config.m_CustomizeInfo.m_nTabSpace = 8;
    EXPECT_EQ(AtLine(2, 2100000), Fresh(tabs, 2100000));
    EXPECT_NE(AtLine(2, 2100000), before);
}

TEST_F(LongLineTest, ThreadsMeasuringLongLinesAgreeWithASerialRun)
{
    Proportional(2);
    constexpr int Lines = 15;
    std::vector<std::u16string> texts;
    for (int i = 0; i < Lines; ++i)
        texts.push_back(LongText(2200000, uint32_t(i + 1)));
    m_doc.AppendLines(texts);
    std::vector<double> serial(Lines), parallel(Lines), shared(2);
    for (int i = 0; i < Lines; ++i)
        serial[i] = Fresh(texts[size_t(i)], 2150000);
    std::vector<std::thread> threads;
    for (int i = 0; i < Lines; ++i)
        threads.emplace_back([&, i] { parallel[size_t(i)] = AtLine(i, 2150000); });
    threads.emplace_back([&] { shared[0] = AtLine(3, 2100000); });
    threads.emplace_back([&] { shared[1] = AtLine(3, 2150000); });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(parallel, serial);
    EXPECT_EQ(shared[0], Fresh(texts[3], 2100000));
    EXPECT_EQ(shared[1], serial[3]);
    for (int i = 0; i < Lines; ++i) {
        // Every line's checkpoints are the x a serial walk reaches at the same places.
        for (const auto& mark : m_doc.m_LongLineMarks.MarksOf(i, 1))
            EXPECT_EQ(mark.m_x, Fresh(texts[size_t(i)], mark.m_nPos)) << "line " << i;
    }
}

}  // namespace
