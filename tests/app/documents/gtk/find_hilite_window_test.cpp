// The find highlight far along a line, in this process under Xvfb: with the caret on "aa"
// a real Ctrl+F3 (Find Next Word) highlights "aa" ignoring case, and the pane's colour runs
// of a window at the end of a line of 9,001 "A"s and a "B" show the matches the whole line
// has there: pairs from the line's first unit, so the last "A" and the "B" stay plain.

#include "app/documents/document.h"
#include "app/find/find_state.h"
#include "app/pane/gtk/editor_pane.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/pane/pane_colours.h"
#include "app/pane/pane_geometry.h"
#include "core/document/basic_doc.h"
#include "core/document/colour/find_matchers.h"
#include "core/search/find_flags.h"
#include "core/view/basic_view.h"
#include "tests/app/documents/gtk/document_window_fixture.h"
#include "tests/app/shell/gtk/gtk_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace ov::gtk;
using namespace ov::gtk::test;

class FindHiliteWindowTest : public CDocumentWindowTest {
protected:
    void SetUp() override { Start("FindHilite", "find_hilite"); }
};

/// The text colour the pane gives each of the units [from, to) of a line.
std::vector<uint32_t> UnitLook(OvEditorView* pane, int64_t line, int64_t from, int64_t to)
{
    ov::CBasicView& view = *OVCoreViewOf(pane);
    const double unit = OVPaneOf(pane)->layout.ColumnWidth();
    const CPaneRowText row = OVPaneRowText(view, line, double(from) * unit, double(to) * unit + unit);
    std::vector<uint32_t> look(size_t(to - from), 0xFFFFFFFFu);
    for (const CPaneColourRun& run : OVPaneRowColours(view, row))
        for (int32_t k = run.first; k < run.first + run.count; ++k) {
            const int64_t x = row.textStart + k;
            if (x >= from && x < to)
                look[size_t(x - from)] = run.text;
        }
    return look;
}

TEST_F(FindHiliteWindowTest, AWindowAtTheEndOfALongLineShowsTheMatchesOfTheWholeLine)
{
    ASSERT_EQ(OVFindBar::FindFlags() & (ovFindReplaceCase | ovFindReplaceOnlyWord | ovFindReplaceRegExp), 0u)
        << "the find ignores case and finds parts of words";
    const std::string text = "aa\n" + std::string(9001, 'A') + "B\n";
    const uint64_t id = Open("far.txt", text);
    ASSERT_NE(id, 0u);
    OvEditorView* pane = OVDocumentPanes(id).front();
    CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
    const uint32_t find = OVPaneItemColour(doc, ov::ColourFind, false, 0xFFFFFFFFu);
    const std::vector<uint32_t> before = UnitLook(pane, 1, 8997, 9002);
    ASSERT_EQ(before.size(), 5u);
    ASSERT_NE(before.front(), find) << "no highlight yet";

    OVSetCaretLogical(pane, 1, 0, false);
    ASSERT_TRUE(Keys(id, {"ctrl+F3"}));
    ASSERT_TRUE(SpinUntil([&] { return doc.m_bFindHiliteOn != 0; })) << "Find Next Word highlights the word";
    ASSERT_FALSE(doc.m_aFindHilite.empty());
    EXPECT_EQ(U16ToUtf8(doc.m_aFindHilite.front().m_strFind), "aa");
    // Units 8997 to 9001: "A" "A" "A" "A" (the 9,001st) "B"; pairs end at unit 8999.
    EXPECT_EQ(UnitLook(pane, 1, 8997, 9002), (std::vector<uint32_t>{find, find, find, before[3], before[4]}));
}

}  // namespace
