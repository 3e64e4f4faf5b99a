// View state queries: selection ends, finding and testing positions, counts and the
// selection type, over a document held in memory.

#include "core/runtime/host/core_globals.h"
#include "tests/support/view/test_view_hooks.h"
#include "tests/view/view_test_util.h"

#include <gtest/gtest.h>

namespace {

// Asks the view core about its selection over a ten-line document. The tests write the pane's data
// directly, as a plain selection through Select or as a list of entries through Array, and then
// compare the answers; no command is run to make the selection. Entries are listed from the bottom
// of the document to the top, which several of the expected values depend on. A second suite runs
// one query over 50,000 entries, once below and once above the threshold for scanning in parallel.
class ViewState : public ::testing::Test {
protected:
    void SetUp() override { doc.Fill({10, 4, 0, 12, 7, 9, 3, 8, 10, 5}); }
    std::vector<CSel>& Array()
    {
        // Made on first use, so a bare call to Array() leaves an empty array standing, which the
        // core can tell from having none.
        if (!pane.data.m_pSelArray)
            pane.data.m_pSelArray = new std::vector<CSel>;
        return *pane.data.m_pSelArray;
    }
    void Select(CPointU start, CPointU end)
    {
        // The ends are stored as given, so a test can pass them in reverse to get a selection made
        // upwards.
        pane.data.m_bSel = 1;
        pane.data.m_ptSelStart = start;
        pane.data.m_ptSelEnd = end;
    }
    CViewDoc doc;
    CTestPane pane{doc};
};

TEST_F(ViewState, EmptyArrayLeavesLogicalEndsAndGivesZeroViewEnds)
{
    Array();
    // Values other than zero, to tell ends left alone from ends set to zero.
    CPointU top{7, 7}, bottom{8, 8};
    pane.core.GetLogicalSelTopBottom(top, bottom, false);
    EXPECT_EQ(top.x, 7);
    EXPECT_EQ(bottom.y, 8);
    pane.core.GetSelTopBottom(top, bottom, false);
    EXPECT_EQ(top.x + top.y + bottom.x + bottom.y, 0);
    // The top is the start of the last entry, (3,1), and the bottom the end of the first, (2,7);
    // the unselected text between them does not matter.
    Array() = {Sel(1, 6, 2, 7), Sel(3, 1, 0, 3)};
    pane.core.GetLogicalSelTopBottom(top, bottom, false);
    EXPECT_TRUE(PosEqual(top, {3, 1}) && PosEqual(bottom, {2, 7}));
    Select({5, 4}, {1, 2});
    pane.core.GetLogicalSelTopBottom(top, bottom, true);
    EXPECT_TRUE(PosEqual(top, {1, 2}) && PosEqual(bottom, {5, 4})) << "the plain selection in order";
}

TEST_F(ViewState, FindSelAtPrefersACaretAnywhere)
{
    // Element 0 starts at (2,5); element 1's caret is (2,5).
    Array() = {MakeSel({2, 5}, {4, 5}, {4, 5}), MakeSel({0, 4}, {2, 5}, {2, 5})};
    // Element 0 comes first and starts at this position, yet element 1 wins, so a match on a caret
    // goes before a match on a start.
    EXPECT_EQ(pane.core.FindSelAt({2, 5}), 1);
    EXPECT_EQ(pane.core.FindSelAt({0, 4}), 1);
    EXPECT_EQ(pane.core.FindSelAt({1, 1}), -1);
}

TEST_F(ViewState, InsideLogicalSelAtTheEnds)
{
    Select({6, 3}, {2, 1});
    struct CCase {
        CPointU pos;
        bool excludeStart, excludeEnd, inside;
    };
    // Both ends count as inside unless excluded. (0,2) is inside although its x is below that of
    // either end, since a line between the two is covered whole.
    const CCase cases[] = {
        {{2, 1}, false, false, true}, {{2, 1}, true, false, false}, {{6, 3}, false, false, true},
        {{6, 3}, false, true, false}, {{1, 1}, false, false, false}, {{7, 3}, false, false, false},
        {{0, 2}, true, true, true},
    };
    for (const CCase& c : cases)
        EXPECT_EQ(pane.core.IsInsideLogicalSel(c.pos, false, c.excludeStart, c.excludeEnd), c.inside)
            << c.pos.x << "," << c.pos.y << " " << c.excludeStart << c.excludeEnd;
    Array();
    EXPECT_FALSE(pane.core.IsInsideLogicalSel({0, 2}, false, false, false)) << "not with an array";
}

TEST_F(ViewState, CaretFlagsIgnoreALineAtTheCount)
{
    pane.core.SetLogicalCaretDataFlags({3, 4}, 0x01);
    EXPECT_TRUE(PosEqual(pane.data.m_ptLogicalCaret, {3, 4}));
    EXPECT_EQ(pane.data.m_nRememberedX, 3);
    pane.core.SetLogicalCaretDataFlags({1, 10}, 0x01);
    EXPECT_TRUE(PosEqual(pane.data.m_ptLogicalCaret, {3, 4}));
    pane.core.SetLogicalCaretData({0x7FFFFFFF, 3}, false);
    EXPECT_EQ(pane.data.m_ptLogicalCaret.x, 12) << "the line's end";
}

TEST_F(ViewState, CaretsAndLinesOfTheArray)
{
    Array() = {Sel(2, 6, 2, 6)};
    EXPECT_EQ(pane.core.SelArrayAllSameCaretPos(), 2) << "one element";
    // Carets in one column on different lines give 1; columns 2 and 1 below give 0.
    Array() = {Sel(2, 6, 2, 6), Sel(2, 3, 2, 3)};
    EXPECT_EQ(pane.core.SelArrayAllSameCaretPos(), 1);
    Array() = {Sel(2, 6, 2, 6), Sel(1, 3, 1, 3)};
    EXPECT_EQ(pane.core.SelArrayAllSameCaretPos(), 0);
    Array() = {Sel(0, 6, 2, 8), Sel(1, 3, 1, 3)};
    EXPECT_FALSE(pane.core.IsSelArrayMultiLine()) << "only the top-most counts";
    Array() = {Sel(0, 6, 2, 6), Sel(1, 3, 1, 4)};
    EXPECT_TRUE(pane.core.IsSelArrayMultiLine());
    EXPECT_TRUE(pane.core.IsInsideSelArray(4));
    EXPECT_FALSE(pane.core.IsInsideSelArray(5));
    std::vector<CSel> out;
    pane.core.InsertPointYtoX(4, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].m_nStartPos, 0);
    EXPECT_EQ(out[0].m_nEndPos, 1);
    pane.core.InsertPointYtoX(3, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].m_nEndPos, 0x7FFFFFFF);
}

TEST_F(ViewState, CountsAndTypes)
{
    EXPECT_EQ(pane.core.GetNumOfLinesSelected(), 0);
    EXPECT_EQ(pane.core.GetSelTypeCore(false), 0u);
    Select({4, 6}, {1, 2});
    EXPECT_EQ(pane.core.GetNumOfLinesSelected(), 5);
    EXPECT_EQ(pane.core.GetSelTypeCore(true), unsigned(ovModeStream | ovModeSelected));
    pane.data.m_bBox = 1;
    pane.data.m_nSelMode = 1;
    EXPECT_EQ(pane.core.GetSelTypeCore(false), unsigned(ovModeBox | ovModeKeyboard));
    Array() = {Sel(0, 8, 1, 9), Sel(0, 1, 0, 1)};
    EXPECT_EQ(pane.core.GetNumOfLinesSelected(), 9);
    EXPECT_EQ(pane.core.GetSelTypeCore(false) & ovModeMulti, unsigned(ovModeMulti));
}

TEST_F(ViewState, AllSelectedNeedsTheWholeDocument)
{
    Select({0, 0}, {5, 9});
    EXPECT_TRUE(pane.core.IsAllSelected());
    Select({0, 0}, {4, 9});
    EXPECT_FALSE(pane.core.IsAllSelected());
}

class AllSelEmpty : public ::testing::TestWithParam<int64_t> {};

TEST_P(AllSelEmpty, SerialAndParallelScansAgree)
{
    const int saved = g_nMaxThread;
    // At least four threads, so that the low threshold can lead to a parallel scan on any machine.
    // Only EXPECT checks follow, which go on after a failure, so the old value is put back at the
    // end.
    g_nMaxThread = std::max(g_nMaxThread, 4);
    CViewDoc doc;
    doc.Fill({10, 10});
    CTestPane pane(doc);
    // The 50,000 entries lie below a threshold of 262,144 and above one of 4, which gives the
    // serial and the parallel case.
    pane.core.m_tuning.m_nParallelSels = GetParam();
    pane.data.m_pSelArray = new std::vector<CSel>(50000, Sel(1, 1, 1, 1));
    EXPECT_TRUE(pane.core.AreAllSelEmpty());
    // One entry at a time is made non-empty, near the front, in the middle and at the very end, so
    // a scan that leaves out part of the array is noticed.
    for (const size_t at : {size_t(1), size_t(25000), size_t(49999)}) {
        (*pane.data.m_pSelArray)[at] = Sel(1, 1, 2, 1);
        EXPECT_FALSE(pane.core.AreAllSelEmpty()) << at;
        (*pane.data.m_pSelArray)[at] = Sel(1, 1, 1, 1);
    }
    g_nMaxThread = saved;
}

INSTANTIATE_TEST_SUITE_P(Thresholds, AllSelEmpty, ::testing::Values(int64_t(262144), int64_t(4)),
                         [](const ::testing::TestParamInfo<int64_t>& info) {
                             return info.param == 4 ? std::string("Parallel") : std::string("Serial");
                         });

}  // namespace
