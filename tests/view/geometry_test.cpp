// View geometry with fixed-pitch metrics: the window in characters, device rows outside
// the window, and printed pages against a model paginator with form feeds.

#include "core/runtime/host/core_globals.h"
#include "tests/support/view/test_view_hooks.h"
#include "tests/view/view_test_util.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <random>

namespace {

// Checks how a pane turns its window and document into characters, device positions and printed
// pages. The first two tests overwrite the document's character metrics through SetMetrics, so the
// expected numbers follow from plain arithmetic instead of a real font. The page tests compare
// GetTotalPages, PageToView and ViewToPage with fixed answers for a plain document, then with the
// pages ModelPages works out line by line for random text with form feeds.
void SetMetrics(CDocCore& doc, double origin, double cellWidth, int32_t lineHeight)
{
    doc.m_CharsetInfo.m_dOriginX = origin;
    doc.m_CharsetInfo.m_dCellWidth = cellWidth;
    doc.m_CharsetInfo.m_nLineHeight = lineHeight;
}

TEST(ViewGeometry, PageSizeHasAtLeastOneColumnAndRow)
{
    CViewDoc doc;
    doc.Fill({3, 3});
    CTestPane pane(doc);
    struct CCase {
        const char* name;
        double cellWidth;
        int32_t lineHeight, width, height;
        int32_t cx;
        int64_t cy;
    };
    // A height of 400 gives 400 / 16 = 25 rows. A cell width of zero or less, a line height of
    // zero, and a window smaller than one cell must each still give 1, never 0 or a negative
    // count.
    const CCase cases[] = {
        {"plain", 8, 16, 800, 400, 99, 25},
        {"zero character width", 0, 16, 800, 400, 1, 25},
        {"negative character width", -3, 16, 800, 400, 1, 25},
        {"zero line height", 8, 0, 800, 400, 99, 1},
        {"tiny window", 8, 16, 5, 3, 1, 1},
    };
    for (const CCase& c : cases) {
        SetMetrics(doc, 10, c.cellWidth, c.lineHeight);
        const tagSIZEU size = pane.core.PageSizePlain(c.width, c.height, 0);
        EXPECT_EQ(size.cx, c.cx) << c.name;
        EXPECT_EQ(size.cy, c.cy) << c.name;
    }
}

TEST(ViewGeometry, DevicePositionsOfFixedPitch)
{
    CViewDoc doc;
    doc.Fill({10, 10, 10});
    SetMetrics(doc, 4, 8, 16);
    doc.m_CharsetInfo.m_dColumnUnit = 8;
    CTestPane pane(doc);
    pane.data.m_ptScroll = {2, 1};
    int64_t viewLine = -1;
    const CDevPoint p = pane.core.LogicalToDevCore({5, 2}, false, false, 0, &viewLine);
    EXPECT_EQ(viewLine, 2);
    EXPECT_EQ(p.y, 16);
    EXPECT_DOUBLE_EQ(p.x, 4 + 3 * doc.GetCxChar(2));
    // Column -1 and the largest 32-bit column map to the two ends of the double range, so they
    // still compare as left and right of any ordinary x.
    EXPECT_EQ(pane.core.LogicalToDevCore({-1, 1}, false, false, 0, nullptr).x, -DBL_MAX);
    EXPECT_EQ(pane.core.LogicalToDevCore({0x7FFFFFFF, 1}, false, false, 0, nullptr).x, DBL_MAX);
    pane.data.m_ptScroll = {0, 100000};
    EXPECT_EQ(pane.core.LogicalToDevCore({1, 0}, false, false, 0, nullptr).y, NoDevY) << "far above the window";
    EXPECT_EQ(pane.core.ViewToDevYCore(0, false, 0), NoDevY32);
}

TEST(ViewPages, WithoutFormFeedsViewLine65IsOnPage2Row5)
{
    CViewDoc doc;
    doc.Fill(std::vector<int>(100, 3));
    CTestPane pane(doc);
    int64_t row = 0;
    EXPECT_EQ(pane.core.ViewToPage(65, 30, row), 2);
    EXPECT_EQ(row, 5);
    // Starts as true so that the check after the call proves it was set to false.
    bool formFeed = true;
    // 100 lines fill three pages of 30 and leave 10 lines for a fourth.
    EXPECT_EQ(pane.core.GetTotalPages(false, 30, formFeed), 4);
    EXPECT_FALSE(formFeed);
    EXPECT_EQ(pane.core.GetTotalPages(false, 0, formFeed), 1) << "a page length of 0";
    EXPECT_EQ(pane.core.ViewToPage(65, 0, row), 0);
    EXPECT_EQ(pane.core.ViewToPage(65, -4, row), 0);
    int64_t last = 0;
    EXPECT_EQ(pane.core.PageToView(1, 30, &last, false), 30);
    EXPECT_EQ(last, 59);
}

// A model paginator over lines: the view line of every line, page by page.
std::vector<std::vector<int64_t>> ModelPages(const std::vector<std::u16string>& lines, int64_t pageLines)
{
    std::vector<std::vector<int64_t>> pages(1);
    const int64_t n = int64_t(lines.size());
    for (int64_t i = 0; i < n; ++i) {
        const std::u16string& t = lines[size_t(i)];
        // A page that is still empty is reused, so a trailing form feed followed by a leading one
        // makes one break and no blank page.
        if (!t.empty() && t.front() == u'\f' && !pages.back().empty())
            pages.emplace_back();
        // Comes after the form feed test: a leading form feed on a full page has already opened an
        // empty one, so the page is not broken twice. pageLines must be at least 1.
        if (int64_t(pages.back().size()) == pageLines)
            pages.emplace_back();
        pages.back().push_back(i);
        // With 3 lines a page, "text", "\fpage", "end\f", "text" gives {0}, {1, 2}, {3}. A lone
        // "\f" breaks only before itself, and the last line opens no page after it.
        if (!t.empty() && t.back() == u'\f' && t.front() != u'\f' && i + 1 < n)
            pages.emplace_back();
    }
    return pages;
}

class ViewPagesModel : public ::testing::TestWithParam<int> {};

// Odd rounds look for form feeds on the pool (threshold 4 lines).
TEST_P(ViewPagesModel, FormFeedsBreakPagesAsTheModelSays)
{
    const int savedThreads = g_nMaxThread;
    g_nMaxThread = std::max(g_nMaxThread, 4);
    std::mt19937 rng(static_cast<uint32_t>(GetParam()));
    for (int round = 0; round < 40; ++round) {
        std::vector<std::u16string> lines;
        const int n = 1 + int(rng() % 120);
        for (int i = 0; i < n; ++i) {
            const int kind = int(rng() % 10);
            lines.push_back(kind == 0 ? u"\fpage" : kind == 1 ? u"end\f" : u"text");
        }
        CViewDoc doc;
        doc.AppendLines(lines);
        doc.ReCalcPos(true, 0, -1, false);
        CTestPane pane(doc);
        if (round % 2)
            pane.core.m_tuning.m_nParallelSels = 4;
        const int pageLines = 1 + int(rng() % 12);
        const auto model = ModelPages(lines, pageLines);
        bool formFeed = false;
        ASSERT_EQ(pane.core.GetTotalPages(false, pageLines, formFeed), int64_t(model.size()))
            << "round " << round << " page " << pageLines;
        // Every model page holds a line, since n is at least 1 and a trailing break needs a
        // following line, so front() and back() are valid.
        for (size_t p = 0; p < model.size(); ++p) {
            int64_t last = -1;
            ASSERT_EQ(pane.core.PageToView(int32_t(p), pageLines, &last, false), model[p].front()) << round;
            ASSERT_EQ(last, model[p].back()) << round;
            for (size_t k = 0; k < model[p].size(); ++k) {
                int64_t row = -1;
                ASSERT_EQ(pane.core.ViewToPage(model[p][k], pageLines, row), int64_t(p)) << round;
                ASSERT_EQ(row, int64_t(k)) << round;
            }
        }
    }
    g_nMaxThread = savedThreads;
}

INSTANTIATE_TEST_SUITE_P(Seeds, ViewPagesModel, ::testing::Values(1, 2, 3),
                         [](const ::testing::TestParamInfo<int>& info) { return "Seed" + std::to_string(info.param); });

}  // namespace
