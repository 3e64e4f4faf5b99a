// One document in the two panes of a split window under Xvfb: the window split by Split
// Window's key (Ctrl+F12), a real click into the second pane, real keys typed there and
// Ctrl+Z there; the first pane's selection stays on the text it held, and the status bar shows
// the caret of the pane that has the focus; the find bar's Replace All clicked for the second
// pane keeps the first pane's caret on its word.

#include "app/documents/gtk/document_window.h"
#include "app/find/gtk/document_find.h"
#include "app/find/gtk/find_bar.h"
#include "app/pane/gtk/editor_pane.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "core/document/basic_doc.h"
#include "core/search/find_flags.h"
#include "core/view/basic_view.h"
#include "tests/app/documents/gtk/document_window_fixture.h"
#include "tests/app/find/gtk/long_undo_fixture.h"
#include "tests/app/shell/gtk/gtk_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace ov::gtk;

/// "line0" to "line11", each ending in a line break.
std::string TwelveLines()
{
    std::string text;
    for (int i = 0; i < 12; ++i)
        text += "line" + std::to_string(i) + "\n";
    return text;
}

class SplitPanesWindowTest : public ov::gtk::test::CDocumentWindowTest {
protected:
    void SetUp() override { Start("SplitPanes", "split_panes"); }

    /// A real click in the middle of the character at (x, line) of pane `index`.
    static bool ClickPaneAt(uint64_t id, size_t index, int64_t x, int64_t line)
    {
        COVPane* p = OVPaneOf(OVDocumentPanes(id).at(index));
        const double dev = OVPaneDevX(*p->view, CPointU{x, line}, false, nullptr);
        const double wx = p->layout.WidgetX(dev + p->layout.ColumnWidth() * 0.25);
        const double wy = p->layout.RowY(line) + p->layout.RowHeight() / 2.0;
        return GtkTestClickAt(GTK_WIDGET(p->text), wx, wy, {"click", "1"});
    }
    /// Splits the window by Split Window's key (Ctrl+F12) and clicks into the second pane at
    /// (x, line) once it is laid out and stands still; whether the keys went there.
    static bool SplitAndClickSecond(uint64_t id, int64_t x, int64_t line)
    {
        if (!Keys(id, {"ctrl+F12"}) || !SpinUntil([&] { return OVDocumentPanes(id).size() == 2; }))
            return false;
        GtkWidget* second = GTK_WIDGET(OVTextViewOf(OVDocumentPanes(id)[1]));
        return WaitUntilStill(second) && ClickPaneAt(id, 1, x, line) && SpinUntil([&] { return gtk_widget_has_focus(second); });
    }
    /// The find bar shown in its replace mode, "alpha" typed to be replaced by "A", acting for
    /// the second pane (clicked into last, at the start of line 1): its Replace All button, or
    /// null when a step failed.
    GtkWidget* ReplaceAlphaByAForTheSecondPane(uint64_t id)
    {
        GtkWidget* replaceAll = ShowReplaceRow(id, ovFindReplaceCase);
        OvFindBar* bar = replaceAll ? OVFindBarOf(id) : nullptr;
        if (!bar || !TypeIntoField(id, OVFindBarFindField(bar), {"a", "l", "p", "h", "a"}, "alpha") ||
            !TypeIntoField(id, OVFindBarReplaceField(bar), {"A"}, "A") || !ClickPaneAt(id, 1, 0, 1))
            return nullptr;
        GtkWidget* second = GTK_WIDGET(OVTextViewOf(OVDocumentPanes(id)[1]));
        return SpinUntil([&] { return gtk_widget_has_focus(second); }) ? replaceAll : nullptr;
    }
    /// The selection of pane `index` and the text it holds ("caret (x,y)" without one).
    static std::string Selected(uint64_t id, size_t index)
    {
        const CViewData& d = OVCoreViewOf(OVDocumentPanes(id).at(index))->m_ViewData;
        CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
        const auto pos = [](CPointU p) { return "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")"; };
        std::string s = "caret " + pos(d.m_ptLogicalCaret);
        if (!d.m_bSel)
            return s;
        CPointU top = d.m_ptSelStart, bottom = d.m_ptSelEnd;
        if (bottom.y < top.y || (bottom.y == top.y && bottom.x < top.x))
            std::swap(top, bottom);
        std::u16string text;
        for (int64_t y = top.y; y <= bottom.y; ++y) {
            const std::u16string line = doc.GetLineText(y);
            const size_t a = y == top.y ? size_t(top.x) : 0, b = y == bottom.y ? size_t(bottom.x) : line.size();
            text += line.substr(std::min(a, line.size()), b > a ? b - a : 0) + (y == bottom.y ? u"" : u"\n");
        }
        return "sel " + pos(top) + "-" + pos(bottom) + " '" + U16ToUtf8(text) + "'; " + s;
    }
};

// The first pane selects "line3" (Shift+End); Ctrl+F12 splits the window; a click into
// the second pane and Ctrl+Home put its caret at the start, where two Returns add two
// lines above the selection: the first pane's selection moves down with "line3", its caret
// at its end. Ctrl+Z there twice takes the lines back, and the selection goes up with the
// text again. The status bar's position follows the pane clicked into.
TEST_F(SplitPanesWindowTest, TypingAndUndoInOnePaneKeepTheOtherPanesSelectionOnItsText)
{
    const std::string original = TwelveLines();
    const uint64_t id = OpenReady("split.txt", original);
    ASSERT_NE(id, 0u);
    GtkWindow* window = OVDocumentWindow(id);
    ASSERT_TRUE(Focus(window));
    ASSERT_TRUE(Keys(id, {"ctrl+Home", "Down", "Down", "Down", "shift+End"}));
    ASSERT_TRUE(SpinUntil([&] { return Selected(id, 0) == "sel (0,3)-(5,3) 'line3'; caret (5,3)"; })) << Selected(id, 0);

    ASSERT_TRUE(Enabled("toggleSplit")) << "Split Window is offered";
    ASSERT_TRUE(SplitAndClickSecond(id, 2, 1));
    ASSERT_TRUE(SpinUntil([&] { return Selected(id, 1) == "caret (2,1)"; })) << Selected(id, 1);
    ASSERT_TRUE(SpinUntil([&] { return OVStatusFields(id).front() == "Ln 2, Col 3"; })) << OVStatusFields(id).front();
    ASSERT_TRUE(Keys(id, {"ctrl+Home"}));
    ASSERT_TRUE(SpinUntil([&] { return OVStatusFields(id).front() == "Ln 1, Col 1"; })) << OVStatusFields(id).front();
    EXPECT_EQ(Selected(id, 0), "sel (0,3)-(5,3) 'line3'; caret (5,3)") << "the first pane kept its selection";

    ASSERT_TRUE(Keys(id, {"Return", "Return"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == "\n\n" + original; })) << Text(id);
    EXPECT_EQ(Selected(id, 1), "caret (0,2)");
    EXPECT_EQ(Selected(id, 0), "sel (0,5)-(5,5) 'line3'; caret (5,5)") << "the selection goes down with its text";
    EXPECT_EQ(OVStatusFields(id).front(), "Ln 3, Col 1") << "the status shows the pane typed in, not the one that followed";

    ASSERT_TRUE(Keys(id, {"ctrl+z"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == "\n" + original; })) << Text(id);
    EXPECT_EQ(Selected(id, 0), "sel (0,4)-(5,4) 'line3'; caret (5,4)");
    ASSERT_TRUE(Keys(id, {"ctrl+z"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == original; })) << Text(id);
    EXPECT_EQ(Selected(id, 0), "sel (0,3)-(5,3) 'line3'; caret (5,3)") << "Undo in the other pane moves it back";
    EXPECT_FALSE(OVDocumentOf(id)->IsEdited());
    EXPECT_EQ(OVStatusFields(id).front(), "Ln 1, Col 1");

    // A click back into the first pane: the status shows its caret.
    ASSERT_TRUE(ClickPaneAt(id, 0, 2, 6));
    ASSERT_TRUE(SpinUntil([&] { return OVStatusFields(id).front() == "Ln 7, Col 3"; })) << OVStatusFields(id).front();
}

}  // namespace


namespace {

// Search ▸ Filter ▸ Filter by Word in the second pane (clicked into, on "alpha" of the third
// line) hides the line of the first pane's caret: that caret goes to the next shown line,
// while the status bar keeps showing the second pane's caret
// (the pane the user is in), not that of the pane that followed the filter.
TEST_F(SplitPanesWindowTest, AFilterInOnePaneMovesTheOtherPanesCaretOffHiddenLinesAndTheStatusStays)
{
    const uint64_t id = OpenReady("filter.txt", "alpha one\nbeta\nalpha two\ngamma\n");
    ASSERT_NE(id, 0u);
    GtkWindow* window = OVDocumentWindow(id);
    ASSERT_TRUE(Focus(window));
    ASSERT_TRUE(Keys(id, {"ctrl+Home", "Down", "End"}));
    ASSERT_TRUE(SpinUntil([&] { return Selected(id, 0) == "caret (4,1)"; })) << Selected(id, 0);
    ASSERT_TRUE(SplitAndClickSecond(id, 2, 2));
    ASSERT_TRUE(SpinUntil([&] { return OVStatusFields(id).front() == "Ln 3, Col 3"; })) << OVStatusFields(id).front();

    ASSERT_TRUE(Activate("filterWord", 0)) << "Search > Filter > Filter by Word";
    ASSERT_TRUE(SpinUntil([&] { return Shown(id) == "10101"; })) << Shown(id);
    EXPECT_EQ(Selected(id, 0), "caret (0,2)") << "off its hidden line, to the next shown one";
    SpinFrames();
    EXPECT_EQ(OVStatusFields(id).front(), "Ln 3, Col 3") << "the status shows the pane the user is in";
}

}  // namespace

namespace {

/// The carets of the several selections of pane `index` of window `id`, top first ("" with none).
std::string SeveralCarets(uint64_t id, size_t index)
{
    const CViewData& d = OVCoreViewOf(OVDocumentPanes(id).at(index))->m_ViewData;
    if (!d.m_pSelArray)
        return "";
    std::string s;
    for (auto it = d.m_pSelArray->rbegin(); it != d.m_pSelArray->rend(); ++it)
        s += (s.empty() ? "(" : " (") + std::to_string(it->m_nCaretPos) + "," + std::to_string(it->m_nCaretLine) + ")";
    return s;
}

/// A real click at (x, line) of the first pane of window `id`, then a Ctrl+click at (x, other):
/// two carets there.
bool TwoCaretsInTheFirstPane(uint64_t id, int64_t x, int64_t line, int64_t other)
{
    const auto selected = [&] {
        const CViewData& d = OVCoreViewOf(OVDocumentPanes(id).at(0))->m_ViewData;
        return !d.m_bSel && d.m_ptLogicalCaret.x == x && d.m_ptLogicalCaret.y == line;
    };
    // (A click while the window still settles may go by: it is made again.)
    for (int attempt = 0; attempt < 3 && !selected(); ++attempt) {
        GtkTestWaitPastDoubleClick();
        COVPane* p = OVPaneOf(OVDocumentPanes(id).at(0));
        const double dev = OVPaneDevX(*p->view, CPointU{x, line}, false, nullptr);
        if (!GtkTestClickAt(GTK_WIDGET(p->text), p->layout.WidgetX(dev + p->layout.ColumnWidth() * 0.25),
                            p->layout.RowY(line) + p->layout.RowHeight() / 2.0, {"click", "1"}))
            return false;
        SpinUntil(selected, 5);
    }
    if (!selected())
        return false;
    GtkTestWaitPastDoubleClick();
    COVPane* first = OVPaneOf(OVDocumentPanes(id).at(0));
    const double dev = OVPaneDevX(*first->view, CPointU{x, other}, false, nullptr);
    const std::string both = "(" + std::to_string(x) + "," + std::to_string(std::min(line, other)) + ") (" +
                             std::to_string(x) + "," + std::to_string(std::max(line, other)) + ")";
    return GtkTestClickAt(GTK_WIDGET(first->text), first->layout.WidgetX(dev + first->layout.ColumnWidth() * 0.25),
                          first->layout.RowY(other) + first->layout.RowHeight() / 2.0,
                          {"keydown", "ctrl", "click", "1", "keyup", "ctrl"}) &&
           SpinUntil([&] { return SeveralCarets(id, 0) == both; });
}

// The first pane gets two carets (a click, then a Ctrl+click three lines below); Ctrl+F12
// splits the window; in the second pane, clicked into at the top, Return by its key opens a
// line above both carets: the first pane keeps its two carets, one line lower on their text.
// (Before, Return by its key took the first pane's
// carets but one away, although the line break told where it went.)
TEST_F(SplitPanesWindowTest, ReturnInOnePaneKeepsTheOtherPanesSeveralCaretsOnTheirText)
{
    std::string original;
    for (int i = 0; i < 10; ++i)
        original += "line" + std::to_string(i) + "\n";
    const uint64_t id = OpenReady("carets.txt", original);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(Focus(OVDocumentWindow(id)));
    // (A click while the window still settles may go by: it is made again.)
    for (int attempt = 0; attempt < 3 && Selected(id, 0) != "caret (2,3)"; ++attempt) {
        GtkTestWaitPastDoubleClick();
        ASSERT_TRUE(ClickPaneAt(id, 0, 2, 3));
        SpinUntil([&] { return Selected(id, 0) == "caret (2,3)"; }, 5);
    }
    ASSERT_EQ(Selected(id, 0), "caret (2,3)");
    GtkTestWaitPastDoubleClick();
    COVPane* first = OVPaneOf(OVDocumentPanes(id).at(0));
    const double dev = OVPaneDevX(*first->view, CPointU{2, 6}, false, nullptr);
    ASSERT_TRUE(GtkTestClickAt(GTK_WIDGET(first->text), first->layout.WidgetX(dev + first->layout.ColumnWidth() * 0.25),
                               first->layout.RowY(6) + first->layout.RowHeight() / 2.0,
                               {"keydown", "ctrl", "click", "1", "keyup", "ctrl"}));
    ASSERT_TRUE(SpinUntil([&] { return SeveralCarets(id, 0) == "(2,3) (2,6)"; }))
        << SeveralCarets(id, 0) << "; " << Selected(id, 0);

    ASSERT_TRUE(SplitAndClickSecond(id, 0, 1));
    ASSERT_TRUE(Keys(id, {"ctrl+Home"}));
    ASSERT_TRUE(SpinUntil([&] { return Selected(id, 1) == "caret (0,0)"; })) << Selected(id, 1);
    ASSERT_TRUE(Keys(id, {"Return"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == "\n" + original; })) << Text(id);
    EXPECT_EQ(SeveralCarets(id, 0), "(2,4) (2,7)") << "the first pane's carets went down with their text";
    EXPECT_EQ(Selected(id, 1), "caret (0,1)");
}

// The first pane gets two carets after "alpha" on two lines (a click, then a Ctrl+click two
// lines below); Ctrl+F12 splits the window; in the second pane, clicked into, the find bar's
// Replace All of "alpha" by "A": the first pane keeps its two carets, each on its text after
// the replaced word. (Before, a Replace All with a second pane open took the first pane's
// carets away at its end, although each replacement told its span.)
TEST_F(SplitPanesWindowTest, ReplaceAllInOnePaneKeepsTheOtherPanesSeveralCaretsOnTheirText)
{
    const std::string original = "beta alpha one\ngamma\nbeta alpha two\n";
    const uint64_t id = OpenReady("replace-carets.txt", original);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(Focus(OVDocumentWindow(id)));
    ASSERT_TRUE(TwoCaretsInTheFirstPane(id, 12, 0, 2)) << SeveralCarets(id, 0) << "; " << Selected(id, 0);

    ASSERT_TRUE(SplitAndClickSecond(id, 0, 1));
    GtkWidget* replaceAll = ReplaceAlphaByAForTheSecondPane(id);
    ASSERT_NE(replaceAll, nullptr) << "View > Find Bar in its replace mode, for the second pane";
    EXPECT_EQ(SeveralCarets(id, 0), "(12,0) (12,2)");

    ASSERT_TRUE(GtkTestClickMiddle(replaceAll));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == "beta A one\ngamma\nbeta A two\n"; })) << Text(id);
    SpinFrames();
    EXPECT_EQ(SeveralCarets(id, 0), "(8,0) (8,2)") << "the first pane's carets stay on their text";
}

}  // namespace

namespace {

// The first click into a freshly split window's second pane takes the keys there and puts
// its caret under the pointer, every time: the window is split by Ctrl+F12, the click made
// once the new pane is laid out and stands still, no second try; then Ctrl+F12 joins the
// panes again. (A new pane has no size until the window's next layout: a wait that took its
// empty box at the window's corner for a pane standing still sent the click to the menu bar.)
TEST_F(SplitPanesWindowTest, TheFirstClickIntoAFreshSecondPaneMovesItsCaretAndTakesTheKeys)
{
    const std::string original = TwelveLines();
    const uint64_t id = OpenReady("first-click.txt", original);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(Focus(OVDocumentWindow(id)));
    for (int64_t round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(Keys(id, {"ctrl+F12"}));
        ASSERT_TRUE(SpinUntil([&] { return OVDocumentPanes(id).size() == 2; }));
        GtkWidget* second = GTK_WIDGET(OVTextViewOf(OVDocumentPanes(id)[1]));
        ASSERT_TRUE(WaitUntilStill(second));
        ASSERT_TRUE(ClickPaneAt(id, 1, 2 + round, 1 + round));
        const std::string caret = "caret (" + std::to_string(2 + round) + "," + std::to_string(1 + round) + ")";
        EXPECT_TRUE(SpinUntil([&] { return gtk_widget_has_focus(second) && Selected(id, 1) == caret; }, 10))
            << Selected(id, 1) << (gtk_widget_has_focus(second) ? "" : "; the keys are not in the second pane");
        ASSERT_TRUE(Keys(id, {"ctrl+F12"}));
        ASSERT_TRUE(SpinUntil([&] { return OVDocumentPanes(id).size() == 1; }));
        GtkTestWaitPastDoubleClick();
    }
}

}  // namespace

namespace {

// Ctrl+F12 pressed while work of another thread runs on the document in place (its panes
// frozen): the panes stay as they are while it runs (a pane taken away would leave the
// document under the worker, one made would read it), and the split follows once the work
// has ended; the text stays whole and the window splits and joins by the key again.
// The panes shown under widget (a busy document offers none to the other roads).
size_t PanesShown(GtkWidget* widget)
{
    size_t n = OV_IS_EDITOR_VIEW(widget) && gtk_widget_get_mapped(widget) ? 1 : 0;
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        n += PanesShown(child);
    return n;
}

TEST_F(SplitPanesWindowTest, SplitWindowDuringWorkInPlaceFollowsWhenTheWorkEnds)
{
    const std::string original = "one\ntwo\nthree\n";
    const uint64_t id = OpenReady("work-split.txt", original);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(Focus(OVDocumentWindow(id)));
    ASSERT_TRUE(SplitAndClickSecond(id, 1, 1));
    for (const size_t after : {size_t(1), size_t(2)}) {
        SCOPED_TRACE(after);
        {
            ov::gtk::undotest::CFrozenByWork work(id);
            ASSERT_TRUE(work.Started());
            ASSERT_TRUE(Keys(id, {"ctrl+F12"}));
            ASSERT_TRUE(GtkTestSettle());
            EXPECT_EQ(PanesShown(GTK_WIDGET(OVDocumentWindow(id))), 3 - after) << "the panes stay while the work runs";
            work.Release();
            ASSERT_TRUE(SpinUntil([&] { return work.Ended(); }));
        }
        EXPECT_TRUE(SpinUntil([&] { return OVDocumentPanes(id).size() == after; })) << OVDocumentPanes(id).size();
        EXPECT_EQ(PanesShown(GTK_WIDGET(OVDocumentWindow(id))), after);
        EXPECT_EQ(Text(id), original);
        EXPECT_FALSE(OVDocumentOf(id)->IsEdited());
        ASSERT_TRUE(WaitUntilStill(GTK_WIDGET(OVTextViewOf(OVDocumentPanes(id).back()))));
    }
}

// The find bar is one for the window and acts on the pane that last had the focus: "alpha"
// typed into its box and Return find it from the first pane's caret; after a real click into the
// second pane, the bar's Find Next button and F3 find from that pane's caret and leave the
// first pane's selection where it was. The find highlight belongs to the document, so both
// panes show it.
TEST_F(SplitPanesWindowTest, TheFindBarActsOnThePaneLastClickedInto)
{
    const uint64_t id = OpenReady("find-split.txt", "alpha x\nbeta\nalpha y\nalpha z\n");
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(Focus(OVDocumentWindow(id)));
    ASSERT_TRUE(SplitAndClickSecond(id, 0, 1));
    ASSERT_TRUE(ClickPaneAt(id, 0, 0, 0));
    GtkWidget* first = GTK_WIDGET(OVTextViewOf(OVDocumentPanes(id)[0]));
    GtkWidget* second = GTK_WIDGET(OVTextViewOf(OVDocumentPanes(id)[1]));
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_has_focus(first); }));
    OVFindBar::SetFindFlags(0);
    ASSERT_TRUE(Activate("focusFindBar", 0)) << "View > Find Bar";
    OvFindBar* bar = OVFindBarOf(id);
    ASSERT_NE(bar, nullptr);
    GtkWidget* field = OVFindBarFindField(bar);
    // View > Find Bar gives its find box the keys.
    const auto inField = [&] {
        GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(OVDocumentWindow(id)));
        return focus && (focus == field || gtk_widget_is_ancestor(focus, field));
    };
    ASSERT_TRUE(SpinUntil(inField));
    ASSERT_TRUE(Keys(id, {"ctrl+a", "BackSpace", "a", "l", "p", "h", "a", "Return"}));
    ASSERT_TRUE(SpinUntil([&] { return Selected(id, 0) == "sel (0,0)-(5,0) 'alpha'; caret (5,0)"; })) << Selected(id, 0);
    EXPECT_EQ(Selected(id, 1), "caret (0,1)") << "the second pane is untouched";
    CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
    EXPECT_TRUE(SpinUntil([&] { return doc.m_bFindHiliteOn != 0; })) << "the document's highlight, shown by both panes";

    ASSERT_TRUE(ClickPaneAt(id, 1, 0, 1));
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_has_focus(second); }));
    GtkWidget* next = OVFindBarButtonOf(bar, "ID_FINDBAR_FIND_NEXT");
    ASSERT_NE(next, nullptr);
    ASSERT_TRUE(GtkTestClickMiddle(next));
    ASSERT_TRUE(SpinUntil([&] { return Selected(id, 1) == "sel (0,2)-(5,2) 'alpha'; caret (5,2)"; })) << Selected(id, 1);
    ASSERT_TRUE(ClickPaneAt(id, 1, 2, 2));
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_has_focus(second); }));
    ASSERT_TRUE(Keys(id, {"F3"}));
    ASSERT_TRUE(SpinUntil([&] { return Selected(id, 1) == "sel (0,3)-(5,3) 'alpha'; caret (5,3)"; })) << Selected(id, 1);
    EXPECT_EQ(Selected(id, 0), "sel (0,0)-(5,0) 'alpha'; caret (5,0)") << "the first pane kept its match";
    EXPECT_NE(doc.m_bFindHiliteOn, 0);
}

}  // namespace

namespace {

// The first pane's caret inside "beta" (after "alpha b"); the window split, a click into the
// second pane, and the find bar's Replace All of "alpha" by "A" clicked there: the first
// pane's caret stays inside "beta" (it kept its index before, and stood before the second
// "A"), and a real Ctrl+Z in the second pane brings it back with the text.
TEST_F(SplitPanesWindowTest, ReplaceAllInOnePaneKeepsTheOtherPanesCaretOnItsWord)
{
    const std::string original = "alpha beta alpha\ngamma alpha\n";
    const uint64_t id = OpenReady("replace-split.txt", original);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(Focus(OVDocumentWindow(id)));
    ASSERT_TRUE(Keys(id, {"ctrl+Home", "Right", "Right", "Right", "Right", "Right", "Right", "Right"}));
    ASSERT_TRUE(SpinUntil([&] { return Selected(id, 0) == "caret (7,0)"; })) << Selected(id, 0);
    ASSERT_TRUE(SplitAndClickSecond(id, 0, 1));

    GtkWidget* replaceAll = ReplaceAlphaByAForTheSecondPane(id);
    ASSERT_NE(replaceAll, nullptr) << "View > Find Bar in its replace mode, for the second pane";
    GtkWidget* second = GTK_WIDGET(OVTextViewOf(OVDocumentPanes(id)[1]));
    EXPECT_EQ(Selected(id, 0), "caret (7,0)");

    ASSERT_TRUE(GtkTestClickMiddle(replaceAll));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == "A beta A\ngamma A\n"; })) << Text(id);
    EXPECT_EQ(Selected(id, 0), "caret (3,0)") << "the first pane's caret stays inside \"beta\"";

    gtk_widget_grab_focus(second);
    ASSERT_TRUE(Keys(id, {"ctrl+z"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == original; })) << Text(id);
    EXPECT_EQ(Selected(id, 0), "caret (7,0)") << "Undo takes it back with the text";
}

}  // namespace
