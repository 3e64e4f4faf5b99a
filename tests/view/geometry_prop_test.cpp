// Device positions with proportional and fixed-pitch metrics: every cluster boundary of
// lines with tabs, wide characters, surrogate pairs and combining marks comes back from
// its device x, with and without wrapping; positions past a line's end; the frozen area.

#include "core/document/layout/char_cluster.h"
#include "core/runtime/host/host_settings.h"
#include "tests/support/view/charset_setups.h"
#include "tests/support/view/test_view_hooks.h"
#include "tests/view/view_test_util.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <random>
#include <string>
#include <vector>

namespace {

// One set of metrics for the whole round-trip test; name also becomes the last part of the test's
// name, so it must be unique and hold only letters, digits and underscores.
struct METRICS_CASE {
    const char* name;
    bool proportional;
    int32_t wrap;  ///< 0: no wrapping, else the wrap width in columns
    bool direct;   ///< fractional widths
};

/// Seeded lines of ASCII words, tabs, wide characters, surrogate pairs and combining marks.
std::vector<std::u16string> MixedLines(uint32_t seed, int count)
{
    // The generator's numbers are fixed by the standard and are reduced with % rather than a
    // library distribution, so a seed gives the same lines with every standard library.
    std::mt19937 rng(seed);
    std::vector<std::u16string> lines;
    for (int i = 0; i < count; ++i) {
        std::u16string line;
        // 0 to 29 pieces; a line with none stays empty and still has one boundary to check, index
        // 0.
        const int pieces = int(rng() % 30);
        for (int k = 0; k < pieces; ++k) {
            switch (rng() % 6) {
            case 0:
                line += u"word";
                break;
            case 1:
                line += u'\t';
                break;
            case 2:
                line += char16_t(0x4E00 + rng() % 500);
                break;
            case 3:
                // The high half of a pair, completed by the next statement with a low half from
                // DE00 to DE3F, giving U+1F600 to U+1F63F; two units that must stay together.
                line += u"\xD83D";
                line += char16_t(0xDE00 + rng() % 64);
                break;
            case 4:
                line += u"e\x0301";
                break;
            default:
                line += u' ';
                line += char16_t(u'a' + rng() % 26);
                break;
            }
        }
        lines.push_back(line);
    }
    return lines;
}

// The constructor saves the process-wide width setting and the destructor puts it back, which
// happens even when a test stops at a failed ASSERT, so no later test inherits this one's value.
class GeometryRoundTrip : public ::testing::TestWithParam<METRICS_CASE> {
protected:
    GeometryRoundTrip() : m_bSavedDirect(g_HostSettings.m_bUseDirectWrite) {}
    ~GeometryRoundTrip() override { g_HostSettings.m_bUseDirectWrite = m_bSavedDirect; }
    // Width setting, metrics and wrapping are in place before the text goes in, and ReCalcPos
    // comes last, when everything the rows depend on is known.
    void SetUp() override
    {
        const METRICS_CASE& c = GetParam();
        g_HostSettings.m_bUseDirectWrite = c.direct;
        if (c.proportional)
            SetProportionalMetrics(doc.m_CharsetInfo, 20261218, 4, m_dBase, 16);
        else
            SetFixedPitchMetrics(doc.m_CharsetInfo, 4, 8, 16);
        doc.m_bCheckChars = true;
        if (c.wrap > 0) {
            doc.m_byWrapMode = 2;
            doc.m_nFixedWrapWidth = c.wrap;
        }
        // The same 40 lines for every parameter set, so a failure under one set can be compared
        // with the others.
        m_lines = MixedLines(7, 40);
        doc.AppendLines(m_lines);
        doc.ReCalcPos(true, 0, -1, false);
    }
    bool m_bSavedDirect;
    double m_dBase = 8;
    CViewDoc doc;
    // Built from doc, so it has to be declared after it: members are constructed in this order and
    // destroyed in reverse.
    CTestPane pane{doc};
    std::vector<std::u16string> m_lines;
};

TEST_P(GeometryRoundTrip, EveryClusterBoundaryComesBack)
{
    // Without a wrapped line the wrapping cases would pass while testing the same thing as the
    // unwrapped ones.
    if (GetParam().wrap > 0) {
        ASSERT_GT(doc.GetViewLineCount(), doc.GetLineCount()) << "some lines wrap";
    }
    int checked = 0;
    for (int64_t line = 0; line < int64_t(m_lines.size()); ++line) {
        const std::u16string& text = m_lines[size_t(line)];
        const char16_t* begin = text.c_str();
        const char16_t* end = begin + text.size();
        // The loop has no condition because the line's end is a boundary to check too; the break
        // at the bottom leaves before NextCharCluster is asked to step past it. A line of n
        // clusters gives n + 1 checks.
        for (const char16_t* p = begin;; p = NextCharCluster(p, end)) {
            const int64_t x = p - begin;
            int64_t viewLine = -1;
            const CDevPoint at = pane.core.LogicalToDevCore({x, line}, false, false, 0, &viewLine);
            double next = 0;
            if (p < end) {
                // The next cluster's width, measured on this row (its end may close the row).
                const int64_t q = NextCharCluster(p, end) - begin;
                int64_t nextRow = -1;
                const CDevPoint after = pane.core.LogicalToDevCore({q, line}, true, false, 0, &nextRow);
                // Two x values can be subtracted only on one row; otherwise next stays 0 and the
                // boundary is probed at exactly its own x.
                if (nextRow == viewLine)
                    next = after.x - at.x;
            }
            // Starts as true so that the check below proves the call cleared it.
            bool rowEnd = true;
            // The probe lies a quarter into the next cluster, nearer to this boundary than to the
            // following one: with a margin of 4 and width 8, index 2 of plain letters is at 20 and
            // is probed at 22, while index 3 is at 28.
            const CPointU back =
                pane.core.DevToLogicalProportionalCore(at.x + next / 4, viewLine, nullptr, &rowEnd, true, 0, false);
            ASSERT_EQ(back.y, line) << "index " << x << " view line " << viewLine;
            ASSERT_EQ(back.x, x) << "line " << line << " at x " << at.x << " next cluster " << next;
            EXPECT_FALSE(rowEnd);
            ++checked;
            if (p == end)
                break;
        }
    }
    // Guards against a loop that checks next to nothing: at about 14 pieces a line the 40 lines
    // hold some 580 pieces, while empty lines alone would give only 40 checks.
    EXPECT_GT(checked, 400);
}

// Fractional widths are combined with proportional metrics only, each time with and without
// wrapping.
INSTANTIATE_TEST_SUITE_P(Metrics, GeometryRoundTrip,
                         ::testing::Values(METRICS_CASE{"fixed_unwrapped", false, 0, false},
                                           METRICS_CASE{"fixed_wrapped_40", false, 40, false},
                                           METRICS_CASE{"proportional_unwrapped", true, 0, false},
                                           METRICS_CASE{"proportional_wrapped_40", true, 40, false},
                                           METRICS_CASE{"proportional_fractional", true, 0, true},
                                           METRICS_CASE{"proportional_fractional_wrapped_40", true, 40, true}),
                         [](const ::testing::TestParamInfo<METRICS_CASE>& info) { return info.param.name; });

class ProportionalGeometry : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetProportionalMetrics(doc.m_CharsetInfo, 5, 4, m_dBase, 16);
        doc.m_bCheckChars = true;
        // The tests address these lines by number, and view line equals line here: 0 ends at index
        // 3, 1 begins with two wide characters, 2 is empty.
        doc.AppendLines({u"abc", u"\x4E00\x4E01x", u"", u"tail"});
        doc.ReCalcPos(true, 0, -1, false);
    }
    double m_dBase = 8;
    CViewDoc doc;
    CTestPane pane{doc};
};

// Past the end of a line a position lies whole character widths right of the line's end.
TEST_F(ProportionalGeometry, PastTheLineEnd)
{
    const double lineEnd = pane.core.LogicalToDevCore({3, 0}, false, false, 0, nullptr).x;
    // Index 5 is two past the end at 3, so the distance is two widths of m_dBase, whatever a, b
    // and c measure.
    EXPECT_DOUBLE_EQ(pane.core.LogicalToDevCore({5, 0}, false, false, 0, nullptr).x, lineEnd + 2 * m_dBase);
    const CDevPoint wide = pane.core.LogicalToDevCore({1, 1}, false, false, 0, nullptr);
    // Keeps the next check from passing with both positions left at the margin.
    EXPECT_GT(wide.x, 4.0);
    EXPECT_DOUBLE_EQ(pane.core.ViewToDevCore({2, 1}, 0).x, wide.x) << "view column 2 is after the wide character";
}

TEST_F(ProportionalGeometry, OutsideTheWindowAndTheLine)
{
    pane.data.m_ptScroll = {0, 100000};
    EXPECT_EQ(pane.core.LogicalToDevCore({1, 0}, false, false, 0, nullptr).y, NoDevY);
    // The scroll belongs to the pane and would push every later position out of the window too.
    pane.data.m_ptScroll = {0, 0};
    EXPECT_EQ(pane.core.LogicalToDevCore({-1, 0}, false, false, 0, nullptr).x, -DBL_MAX);
    // Index 5 of this line gets a computed x in the test above; the largest 32-bit index gets the
    // limit value instead.
    EXPECT_EQ(pane.core.LogicalToDevCore({0x7FFFFFFF, 0}, false, false, 0, nullptr).x, DBL_MAX);
    struct CASE {
        const char* name;
        double x;
        int64_t viewLine;
        CPointU pos;
    };
    // The way back stops at the line: far right of "abc" gives index 3, not a position beyond it,
    // and an empty line gives 0 for an x of 50.
    const CASE cases[] = {
        {"left_of_the_margin", -5, 0, {0, 0}},
        {"far_right_is_the_line_end", 1e9, 0, {3, 0}},
        {"empty_line", 50, 2, {0, 2}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        const CPointU p = pane.core.DevToLogicalProportionalCore(c.x, c.viewLine, nullptr, nullptr, true, 0, false);
        EXPECT_EQ(p.x, c.pos.x);
        EXPECT_EQ(p.y, c.pos.y);
    }
}

// A position left of the frozen columns' edge is drawn where it is; a scrolled position
// under the frozen columns cannot be shown; device x past the edge takes the scroll back.
TEST(FrozenColumns, EdgeAndScroll)
{
    // doc is filled with what modes.Add returns, so modes is declared first and outlives it.
    CTestModes modes;
    CCsvViewDoc doc;
    doc.Fill({u"a,bb,ccc,d", u"e,f,g,h"}, modes.Add(u",", false, false), 4);
    SetFixedPitchMetrics(doc.m_CharsetInfo, 4, 8, 16);
    CTestPane pane{doc};
    EXPECT_EQ(pane.core.GetNoScrollViewX(), 0);
    doc.m_nFrozenColumns = 1;
    EXPECT_EQ(pane.core.GetNoScrollViewX(), 10);
    EXPECT_DOUBLE_EQ(pane.core.GetNoScrollDevX(), 4 + 10 * 8);
    doc.m_nFrozenColumns = 4;
    EXPECT_EQ(pane.core.GetNoScrollViewX(), 0) << "every column frozen: no frozen area";
    doc.m_nFrozenColumns = 1;
    pane.data.m_ptScroll = {5, 0};
    const double cx = doc.GetCxChar(0);
    const CDevPoint frozen = pane.core.LogicalToDevCore({0, 0}, false, true, 0, nullptr);
    EXPECT_DOUBLE_EQ(frozen.x, 4) << "the first cell stays at the margin";
    // Index 2 is the first character of the second cell, at view column 10. Scrolled by 5 it would
    // fall on column 5, inside the frozen columns 0 to 9, so there is no x to give. With the third
    // argument false, as below, the frozen area is ignored and the scrolled x comes back.
    const CDevPoint hidden = pane.core.LogicalToDevCore({2, 0}, false, true, 0, nullptr);
    EXPECT_EQ(hidden.x, -DBL_MAX) << "column 1 scrolled under the frozen column";
    const CDevPoint plain = pane.core.LogicalToDevCore({2, 0}, false, false, 0, nullptr);
    EXPECT_DOUBLE_EQ(plain.x, 4 + (10 - 5) * cx);
}

TEST(FrozenLines, ViewRowsOfTheFrozenArea)
{
    CViewDoc doc;
    doc.Fill({3, 3, 3, 3, 3, 3});
    SetFixedPitchMetrics(doc.m_CharsetInfo, 0, 8, 16);
    CTestPane pane{doc};
    doc.m_nFrozenLines = 2;
    EXPECT_EQ(pane.core.GetNoScrollLogicalY(), 2);
    EXPECT_EQ(pane.core.GetNoScrollViewY(), 2);
    pane.data.m_ptScroll = {0, 3};
    // Row 1 is at 1 * 16 in spite of the scroll, which would otherwise put it at (1 - 3) * 16 =
    // -32; row 4 is at (4 - 3) * 16.
    EXPECT_EQ(pane.core.ViewToDevYCore(1, true, 0), 16) << "a frozen row keeps its place";
    EXPECT_EQ(pane.core.ViewToDevYCore(4, true, 0), 16) << "rows below scroll";
    // 160 / 16 = 10 rows fit, less the 2 frozen ones.
    EXPECT_EQ(pane.core.PageSizePlain(80, 160, 0).cy, 8) << "the frozen rows are taken from the window";
    doc.m_nFrozenLines = 0;
}

// A compare document counts every line's view rows as the wrapped count does.
TEST(ComparePages, CountRowsOfEveryLine)
{
    CViewDoc doc;
    doc.m_nFixedWrapWidth = 10;
    doc.m_byWrapMode = 2;
    doc.m_bCheckChars = true;
    doc.AppendLines({std::u16string(25, u'a'), u"b", std::u16string(15, u'c'), u"d"});
    doc.ReCalcPos(true, 0, -1, false);
    // At 10 columns the lines take 3, 1, 2 and 1 rows; the numbers below rest on this.
    ASSERT_EQ(doc.GetViewLineCount(), 7);
    CTestPane pane{doc};
    int64_t last = -1;
    EXPECT_EQ(pane.core.PageToViewCompare(1, 4, &last, false), 4);
    EXPECT_EQ(last, 6);
    EXPECT_EQ(pane.core.PageToView(1, 4, &last, false), 4) << "wrapped documents count rows too";
}

}  // namespace
