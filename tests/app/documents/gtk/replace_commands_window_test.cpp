// The editor pane's replace entries in a document window under Xvfb, called as the replace
// dialog and the batch list call them: a replace inside a selection that is not there
// refused in words, replace the first match and select the next, replace all with its
// count, one real Ctrl+Z taking the replace all back, two strings highlighted together in
// the colour runs the pane draws (the highlight's look at both), and a batch found and
// replaced; the find bar's Replace All clicked over a multi-selection made with real keys
// (the strings typed into its boxes) changes only the text inside the selections, and a real Ctrl+Z gives text and selections
// back.

#include "app/documents/gtk/document_window.h"
#include "app/find/find_state.h"
#include "app/find/gtk/document_find.h"
#include "app/find/gtk/find_bar.h"
#include "app/pane/gtk/editor_pane.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/pane/pane_colours.h"
#include "app/pane/pane_geometry.h"
#include "core/document/basic_doc.h"
#include "core/runtime/lines/sel.h"
#include "core/search/find_flags.h"
#include "core/view/basic_view.h"
#include "tests/app/documents/gtk/document_window_fixture.h"
#include "tests/app/shell/gtk/gtk_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using namespace ov::gtk;

class ReplaceWindowTest : public ov::gtk::test::CDocumentWindowTest {
protected:
    void SetUp() override { Start("Replace", "replace"); }
};

TEST_F(ReplaceWindowTest, ReplaceThenReplaceAllThenOneCtrlZThenTwoStringsHighlighted)
{
    const uint64_t id = Open("words.txt", "alpha beta alpha");
    ASSERT_NE(id, 0u);
    OvEditorView* pane = OVDocumentPanes(id).front();
    ov::CBasicView& view = *OVCoreViewOf(pane);
    const CViewData& d = view.m_ViewData;
    CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
    OVSetCaretLogical(pane, 0, 0, false);

    // Inside the selection without one: refused in words, nothing changed.
    const uint64_t flags = ovFindNext | ovFindAround;
    int64_t refused = -1;
    EXPECT_EQ(uint32_t(OVReplaceAllString(pane, u"alpha", u"A", flags | ovFindReplaceSelOnly, &refused)),
              0xA0000012u);
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(OVPaneMessage(pane), "To operate on a selection, select some text.");
    EXPECT_EQ(Text(id), "alpha beta alpha");

    // As the replace dialog calls it: the first match replaced, the next one selected.
    EXPECT_EQ(OVReplaceString(pane, u"alpha", u"A", flags), 0);
    EXPECT_EQ(Text(id), "A beta alpha");
    ASSERT_TRUE(d.m_bSel);
    EXPECT_EQ(d.m_ptSelStart.x, 7);
    EXPECT_EQ(d.m_ptSelEnd.x, 12);

    int64_t count = -1;
    EXPECT_EQ(OVReplaceAllString(pane, u"alpha", u"A", flags, &count), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(Text(id), "A beta A");

    // One real Ctrl+Z takes the replace all back, with the selection it began from.
    ASSERT_TRUE(Keys(id, {"ctrl+z"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == "A beta alpha"; })) << Text(id);
    EXPECT_TRUE(d.m_bSel);
    EXPECT_EQ(d.m_ptSelStart.x, 7);
    EXPECT_EQ(d.m_ptSelEnd.x, 12);

    // Two strings highlighted at once.
    OVSetCaretLogical(pane, 0, 0, false);
    OVHighlightStrings(pane, {u"beta", u"", u"ALPHA"}, 0);
    EXPECT_EQ(doc.m_bFindHiliteOn, 1);
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    const CPaneRowText row = OVPaneRowText(view, 0, 0, 4000);
    ASSERT_EQ(row.text, u"A beta alpha");
    // The look of each unit (text and background colour): both matches share the
    // highlight's, which the text between them does not have.
    std::vector<std::pair<uint32_t, uint32_t>> look(row.text.size());
    for (const CPaneColourRun& run : OVPaneRowColours(view, row))
        for (int32_t k = run.first; k < run.first + run.count && k < int32_t(look.size()); ++k)
            look[size_t(k)] = {run.text, run.ownBack ? run.back : 0xFFFFFFFFu};
    const auto hilite = look[2];
    EXPECT_NE(hilite, look[0]) << "beta looks different from plain text";
    std::string got;
    for (const auto& l : look)
        got += l == hilite ? '#' : '.';
    EXPECT_EQ(got, "..####.#####") << "both strings, ignoring case";

    // Each string keeps the match-case and whole-word bits: "ALPHA" matching case and
    // "alp" as a whole word highlight nothing, "beta" as a whole word still does.
    const struct {
        std::vector<std::u16string> strings;
        uint64_t flags;
        const char* want;
    } bits[] = {
        {{u"ALPHA"}, ovFindReplaceCase, "............"},
        {{u"alp"}, ovFindReplaceOnlyWord, "............"},
        {{u"alp", u"beta"}, ovFindReplaceOnlyWord | ovFindReplaceCase, "..####......"},
    };
    for (const auto& b : bits) {
        OVHighlightStrings(pane, b.strings, b.flags);
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        const CPaneRowText now = OVPaneRowText(view, 0, 0, 4000);
        std::string seen;
        size_t k = 0;
        std::vector<std::pair<uint32_t, uint32_t>> units(now.text.size());
        for (const CPaneColourRun& run : OVPaneRowColours(view, now))
            for (int32_t u = run.first; u < run.first + run.count && u < int32_t(units.size()); ++u)
                units[size_t(u)] = {run.text, run.ownBack ? run.back : 0xFFFFFFFFu};
        for (; k < units.size(); ++k)
            seen += units[k] == hilite ? '#' : '.';
        EXPECT_EQ(seen, b.want) << b.flags;
    }

    // As the batch list calls them: the nearest item's match, then every pair replaced.
    const std::vector<CBasicDoc::CMultiItem> items = {{u"alpha", u"a", ovFindReplaceCase},
                                                      {u"beta", u"B", ovFindReplaceCase}};
    EXPECT_EQ(OVFindBatch(pane, items, true, false), 0);
    EXPECT_EQ(d.m_ptSelStart.x, 2);
    EXPECT_EQ(d.m_ptSelEnd.x, 6);
    count = -1;
    EXPECT_EQ(OVReplaceBatch(pane, items, ovFindNext, &count), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(Text(id), "A B a");
    EXPECT_EQ(doc.m_bFindHiliteMulti, 1) << "the batch's find strings highlighted";
    EXPECT_EQ(OVFindBatch(pane, items, true, true), 1) << "none left";
}

// The find bar's replace row over a multi-selection: "ab" selected with Shift+Right and its
// next occurrence added with Ctrl+R (Edit > Add Next Occurrence), Replace All clicked with
// "In Selection Only": only the two selections change, the selections stay on their text;
// a real Ctrl+Z gives the text and both selections back.
TEST_F(ReplaceWindowTest, TheFindBarsReplaceAllOverTwoSelectionsChangesOnlyInsideAndCtrlZRestores)
{
    const uint64_t id = Open("two.txt", "ab xab ab\nab xab\n");
    ASSERT_NE(id, 0u);
    OvEditorView* pane = OVDocumentPanes(id).front();
    const CViewData& d = OVCoreViewOf(pane)->m_ViewData;
    // The bar's replace row with selection only, before any selection is made (showing it
    // takes the word at the caret into the find box).
    GtkWidget* replaceAll = ShowReplaceRow(id, ovFindReplaceCase | ovFindReplaceSelOnly);
    ASSERT_NE(replaceAll, nullptr) << "View > Find Bar in its replace mode";
    OvFindBar* bar = OVFindBarOf(id);
    // The strings typed into the boxes.
    ASSERT_TRUE(TypeIntoField(id, OVFindBarFindField(bar), {"b"}, "b"));
    ASSERT_TRUE(TypeIntoField(id, OVFindBarReplaceField(bar), {"Q", "Q"}, "QQ"));

    // Two selections with real keys in the pane.
    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(pane)));
    OVSetCaretLogical(pane, 0, 0, false);
    ASSERT_TRUE(Keys(id, {"shift+Right", "shift+Right"}));
    ASSERT_TRUE(SpinUntil([&] { return d.m_bSel && d.m_ptSelEnd.x == 2; }));
    ASSERT_TRUE(Keys(id, {"ctrl+r"}));
    ASSERT_TRUE(SpinUntil([&] { return d.m_pSelArray && d.m_pSelArray->size() == 2; }));
    const auto sels = [&] {
        std::string out;
        if (d.m_pSelArray)
            for (const CSel& s : *d.m_pSelArray)
                out += std::to_string(s.m_nStartLine) + ":" + std::to_string(s.m_nStartPos) + "-" +
                       std::to_string(s.m_nEndPos) + " ";
        return out;
    };
    const std::string before = sels();
    EXPECT_EQ(before, "0:4-6 0:0-2 ") << "the added occurrence first (the bottom-most)";

    // A real click on Replace All.
    ASSERT_TRUE(GtkTestClickMiddle(replaceAll));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == "aQQ xaQQ ab\nab xab\n"; })) << Text(id);
    EXPECT_EQ(OVStatusMessage(id), "2 strings were replaced.");
    EXPECT_EQ(sels(), "0:5-8 0:0-3 ") << "each selection on its replaced text";

    // One real Ctrl+Z in the pane gives the text and both selections back.
    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(pane)));
    ASSERT_TRUE(Keys(id, {"ctrl+z"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == "ab xab ab\nab xab\n"; })) << Text(id);
    EXPECT_EQ(sels(), before);
    OVFindBar::SetFindFlags(ovFindReplaceCase);
}

// Bookmarks through a Replace All that joins every line, with real keys: lines 1 and 2
// bookmarked with Ctrl+F2, the find bar's replace row given "\n" (its escapes on) and "+",
// Replace All clicked; a real Ctrl+Z gives the lines back each with its own bookmark (the
// text the Undo put back kept none of them).
TEST_F(ReplaceWindowTest, CtrlZAfterAReplaceAllThatJoinedBookmarkedLinesGivesEachLineItsBookmark)
{
    // The find bar's flags are shared by the tests of the process: the escapes go off again
    // however the test ends.
    struct CFlagsBack {
        ~CFlagsBack() { OVFindBar::SetFindFlags(ovFindReplaceCase); }
    } flagsBack;
    const std::string text = "one\ntwo\nthree\nfour\n";
    const uint64_t id = OpenReady("marked.txt", text);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(Focus(OVDocumentWindow(id)));
    OvEditorView* pane = OVDocumentPanes(id).front();
    CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
    const auto marks = [&] {
        std::string out;
        for (int64_t y = 0; y < doc.GetLineCount(); ++y)
            out += doc.IsBookmarkLine(y) ? '1' : '0';
        return out;
    };
    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(pane)));
    ASSERT_TRUE(Keys(id, {"ctrl+Home", "Down", "ctrl+F2", "Down", "ctrl+F2"}));
    ASSERT_TRUE(SpinUntil([&] { return marks() == "01100"; })) << marks();

    GtkWidget* replaceAll = ShowReplaceRow(id, ovFindReplaceCase | ovFindReplaceEscSeq);
    ASSERT_NE(replaceAll, nullptr) << "View > Find Bar in its replace mode";
    OvFindBar* bar = OVFindBarOf(id);
    ASSERT_TRUE(TypeIntoField(id, OVFindBarFindField(bar), {"backslash", "n"}, "\\n"));
    ASSERT_TRUE(TypeIntoField(id, OVFindBarReplaceField(bar), {"plus"}, "+"));
    ASSERT_TRUE(GtkTestClickMiddle(replaceAll));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == "one+two+three+four+"; })) << Text(id);
    // (The lines joined onto line 0 take their bookmarks away with them.)
    EXPECT_EQ(marks(), "0");

    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(pane)));
    ASSERT_TRUE(Keys(id, {"ctrl+z"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == text; })) << Text(id);
    EXPECT_EQ(marks(), "01100") << "each line its own bookmark";
    EXPECT_EQ(doc.m_nBookmarks.load(), 2);
}

}  // namespace
