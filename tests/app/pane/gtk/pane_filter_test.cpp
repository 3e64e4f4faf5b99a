// The pane's filter commands under Xvfb: a condition list on the shown document leaves only
// the passing lines, their context lines and the last empty line in the pane's rows, the
// caret goes to a shown line, and removing the filter shows every line again; one find text
// (and its negation) leaves the lines holding it, with the view lines set by the find engine.

#include "app/pane/pane_geometry.h"
#include "tests/app/pane/gtk/pane_window_fixture.h"

#include <string>
#include <vector>

namespace {

using namespace ov::gtk;
using namespace pane_test;

CFilterDlgItem Cond(std::u16string text, uint64_t flags)
{
    CFilterDlgItem item;
    item.m_strFind = std::move(text);
    item.m_nFlags = flags | FilterItemEnabled;
    return item;
}

/// The texts of the pane's rows, top to bottom, once its layout has them all.
std::vector<std::string> Rows(OvEditorView* pane)
{
    std::vector<std::string> rows;
    COVPane* p = OVPaneOf(pane);
    for (int64_t row = 0; row < p->layout.ViewLineCount(); ++row)
        rows.push_back(Utf8(OVPaneRowText(*p->view, row, 0, 2000).text));
    return rows;
}

TEST_F(CPaneWindowTest, AConditionListLeavesThePassingLinesAndClearingShowsThemAll)
{
    OV_REQUIRE_DISPLAY();
    Open({u"alpha", u"beta", u"gamma", u"beta", u"delta", u"epsilon", u"zeta", u""}, {u""});
    OvEditorView* pane = paneA;
    OVSetCaretLogical(pane, 0, 0, false);
    ov::CBasicView& view = *OVCoreViewOf(pane);
    long count = -1, blocks = -1;
    const std::vector<CFilterDlgItem> list = {Cond(u"beta", ovFindWholeString),
                                              Cond(u"zeta", ovFindWholeString | ovFindLogicalOr)};
    ASSERT_EQ(view.Filter(list, 0, 1, &count, &blocks), 0);
    OVTextEdited(pane);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(blocks, 0);
    ASSERT_TRUE(SpinUntil([&] { return OVPaneOf(pane)->layout.ViewLineCount() == 6; }))
        << OVPaneOf(pane)->layout.ViewLineCount();
    EXPECT_EQ(Rows(pane), (std::vector<std::string>{"beta", "gamma", "beta", "delta", "zeta", ""}))
        << "the passing lines, one line after each, and the last empty line";
    EXPECT_EQ(view.m_ViewData.m_ptLogicalCaret.y, 1) << "the caret left the hidden line 0";

    docA->ClearFilter();
    view.AfterFilter();
    OVTextEdited(pane);
    ASSERT_TRUE(SpinUntil([&] { return OVPaneOf(pane)->layout.ViewLineCount() == 8; }));
    EXPECT_EQ(Rows(pane),
              (std::vector<std::string>{"alpha", "beta", "gamma", "beta", "delta", "epsilon", "zeta", ""}));
    EXPECT_FALSE(docA->IsFilterApplied());
}

TEST_F(CPaneWindowTest, OneFindTextLeavesThePassingLinesInThePanesRows)
{
    OV_REQUIRE_DISPLAY();
    Open({u"alpha", u"beta", u"gamma", u"Beta", u"delta", u"epsilon", u"zeta", u""}, {u""});
    OvEditorView* pane = paneA;
    OVSetCaretLogical(pane, 0, 0, false);
    ov::CBasicView& view = *OVCoreViewOf(pane);
    // No context lines over the whole document: the find engine sets the view lines.
    long count = -1;
    ASSERT_EQ(view.Filter(u"beta", 0, 0, 0, &count), 0);
    OVTextEdited(pane);
    EXPECT_EQ(count, 2);
    ASSERT_TRUE(SpinUntil([&] { return OVPaneOf(pane)->layout.ViewLineCount() == 3; }))
        << OVPaneOf(pane)->layout.ViewLineCount();
    EXPECT_EQ(Rows(pane), (std::vector<std::string>{"beta", "Beta", ""}))
        << "the lines holding the text in any case, and the last empty line";
    EXPECT_EQ(view.m_ViewData.m_ptLogicalCaret.y, 1) << "the caret left the hidden line 0";

    ASSERT_EQ(view.Filter(u"beta", ovFindNegative, 0, 0, &count), 0);
    OVTextEdited(pane);
    EXPECT_EQ(count, 5);
    ASSERT_TRUE(SpinUntil([&] { return OVPaneOf(pane)->layout.ViewLineCount() == 6; }))
        << OVPaneOf(pane)->layout.ViewLineCount();
    EXPECT_EQ(Rows(pane), (std::vector<std::string>{"alpha", "gamma", "delta", "epsilon", "zeta", ""}));
    EXPECT_TRUE(docA->IsFilterApplied());
}

}  // namespace
