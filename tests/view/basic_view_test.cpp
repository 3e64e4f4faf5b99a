// The pane object over a real document object: several panes following document updates,
// registration and failure to register, jumps, reset and workspace state, selection type,
// print pages, the visible-lines column layout and the window size it reads.
#include "core/document/layout/char_cluster.h"
#include "core/search/find_flags.h"
#include "tests/support/csv/csv_layout_double.h"
#include "tests/view/edit_pane.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <random>
#include <string>

namespace {

using ov::CBasicView;

// ---- Several panes on one document -----------------------------------------------------

struct CUpdateCase {
    const char* name;
    long kind;
    bool withData;
    int64_t current;  ///< line at which lines were inserted or removed
    int64_t delta;
    bool active;
    std::vector<std::string> calls;
    CPointU caret;
};

// An inactive pane follows the document: lines inserted or removed at or above its caret
// move it (clamped), kinds with low bits 0 only repaint, the active pane keeps its caret.
TEST(BasicView, UpdatesMoveInactiveCaretByTheLineDelta)
{
    const std::vector<CUpdateCase> cases = {
        {"kind0", 0, false, 0, 0, false, {"InvalidateText"}, {2, 5}},
        {"kind512", 512, false, 0, 0, false, {"InvalidateText"}, {2, 5}},
        {"inserted_above", 1, true, 2, 2, false, {"OnTextEdited"}, {2, 7}},
        {"removed_above", 1, true, 2, -3, false, {"OnTextEdited"}, {2, 2}},
        {"inserted_at_caret_line", 1, true, 5, 1, false, {"OnTextEdited"}, {2, 6}},
        {"inserted_below", 1, true, 6, 4, false, {"OnTextEdited"}, {2, 5}},
        {"removed_past_top", 1, true, 0, -9, false, {"OnTextEdited"}, {2, 0}},
        {"removed_below_caret_line", 1, true, 5, -2, false, {"OnTextEdited"}, {2, 5}},
        {"caret_on_a_removed_line", 1, true, 3, -4, false, {"OnTextEdited"}, {2, 3}},
        {"removed_up_to_caret_line", 1, true, 3, -2, false, {"OnTextEdited"}, {2, 3}},
        {"inserted_past_end", 1, true, 1, 40, false, {"OnTextEdited"}, {2, 9}},
        {"no_data", 1, false, 0, 0, false, {"OnTextEdited"}, {2, 5}},
        {"active_keeps_caret", 1, true, 2, 2, true, {"OnTextEdited"}, {2, 5}},
        {"wholesale", 13, false, 0, 0, false, {"OnTextEdited"}, {2, 5}},
        {"frame", 525, false, 0, 0, false, {"OnTextEdited"}, {2, 5}},
    };
    for (const CUpdateCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneDoc doc;
        doc.Load(NumberedLines(10));
        CTestPaneView first(doc);
        first.view.JumpLogical({2, 5}, false, true, -1);
        CTestPaneView second(doc);
        EXPECT_FALSE(first.view.IsActive());
        EXPECT_TRUE(second.view.IsActive());
        if (c.active)
            first.view.Activate();
        first.window.Clear();
        CDocUpdateInfo info;
        info.m_nCurrent = c.current;
        info.m_nLineDelta = c.delta;
        info.m_nKind = 3;
        first.view.OnDocUpdate(c.kind, c.withData ? &info : nullptr);
        EXPECT_EQ(first.window.m_calls, c.calls);
        EXPECT_EQ(PosText(first.Caret()), PosText(c.caret));
    }
}

// Edits made in the second pane through the real document move the first pane's caret.
TEST(BasicView, EditsInOnePaneMoveTheOtherPanesCaret)
{
    CPaneDoc doc;
    doc.Load(NumberedLines(10));
    CTestPaneView first(doc);
    first.view.JumpLogical({3, 6}, false, true, -1);
    CTestPaneView second(doc);

    // A line break on line 1 inserts a line above the first pane's caret.
    second.view.JumpLogical({2, 1}, false, true, -1);
    second.view.Type(13);
    EXPECT_EQ(doc.GetLineCount(), 11);
    EXPECT_EQ(PosText(first.Caret()), "(3,7)");
    EXPECT_EQ(PosText(second.Caret()), "(0,2)");
    EXPECT_TRUE(first.window.Called("OnTextEdited"));

    // Deleting lines 2..4 whole moves it up by three.
    second.view.JumpLogical({0, 2}, false, true, -1);
    second.data().m_bSel = 1;
    second.data().m_ptSelStart = {0, 2};
    second.data().m_ptSelEnd = {0, 5};
    second.view.JumpLogical({0, 5}, false, false, -1);
    second.view.Key(ov::ID_DELETE);
    EXPECT_EQ(doc.GetLineCount(), 8);
    EXPECT_EQ(PosText(first.Caret()), "(3,4)");

    // A deletion over lines that begins on the caret's line leaves the caret on it.
    first.view.JumpLogical({1, 3}, false, true, -1);
    second.data().m_bSel = 1;
    second.data().m_ptSelStart = {3, 3};
    second.data().m_ptSelEnd = {2, 5};
    second.view.JumpLogical({2, 5}, false, false, -1);
    second.view.Key(ov::ID_DELETE);
    ASSERT_EQ(doc.GetLineCount(), 6);
    EXPECT_EQ(PosText(first.Caret()), "(1,3)");

    // A caret beyond the end after a deletion is pulled back to the last line.
    first.view.JumpLogical({1, 5}, false, true, -1);
    second.data().m_bSel = 1;
    second.data().m_ptSelStart = {0, 3};
    second.data().m_ptSelEnd = {5, 5};
    second.view.JumpLogical({5, 5}, false, false, -1);
    second.view.Key(ov::ID_DELETE);
    ASSERT_EQ(doc.GetLineCount(), 4);
    EXPECT_EQ(first.Caret().y, 3);
    EXPECT_LE(first.Caret().x, doc.GetLineLength(3, false));
}

/// Whether every surrogate half of text stands in a pair.
bool PairsWhole(const std::u16string& text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        if (IsLowSurrogateUnit(text[i]))
            return false;
        if (IsHighSurrogateUnit(text[i]) && (i + 1 == text.size() || !IsLowSurrogateUnit(text[++i])))
            return false;
    }
    return true;
}

// An edit in one pane that shortens the text before another pane's caret or selection end
// keeps their index, which may then fall between the halves of a surrogate pair: they go to
// the pair's start, and a letter typed there keeps the pair whole.
TEST(BasicView, AnotherPanesEditNeverLeavesACaretInsideASurrogatePair)
{
    constexpr uint64_t Plain = ovFindNext | ovFindReplaceCase;
    struct CCase {
        const char* name;
        std::function<void(CTestPaneView&)> edit;
    };
    const std::vector<CCase> edits = {
        {"delete",
         [](CTestPaneView& a) {
             a.view.JumpLogical({0, 0}, false, true, -1);
             a.view.Key(ov::ID_DELETE);
         }},
        {"backspace",
         [](CTestPaneView& a) {
             a.view.JumpLogical({1, 0}, false, true, -1);
             a.view.Key(ov::ID_BACK);
         }},
        {"replace all",
         [](CTestPaneView& a) {
             int64_t n = 0;
             a.view.ReplaceAll(u"a", u"", Plain, &n);
         }},
    };
    for (const CCase& c : edits) {
        for (const bool selection : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (selection ? " with a selection" : ""));
            CPaneDoc doc;
            doc.Load({u"ab\U0001F600c", u"d"});
            CTestPaneView b(doc);
            b.view.JumpLogical({2, 0}, false, true, -1);
            if (selection) {
                b.data().m_bSel = 1;
                b.data().m_ptSelStart = {0, 1};
                b.data().m_ptSelEnd = {2, 0};
            }
            CTestPaneView a(doc);
            a.view.Activate();
            {
                // As every command runs: the frame's end tells every pane of the document.
                ov::CUpdateFrame frame;
                c.edit(a);
            }
            ASSERT_EQ(doc.Line(0), u"b\U0001F600c");
            EXPECT_EQ(PosText(b.Caret()), "(1,0)") << "before the pair, not inside it";
            if (selection) {
                EXPECT_EQ(PosText(b.data().m_ptSelStart), "(0,1)");
                EXPECT_EQ(PosText(b.data().m_ptSelEnd), "(1,0)");
            }
            b.view.Activate();
            b.view.Type(u'x');
            const std::u16string typed = doc.Line(0) + u"\n" + (doc.GetLogicalLines() > 1 ? doc.Line(1) : u"");
            EXPECT_TRUE(PairsWhole(typed));
            EXPECT_EQ(doc.Line(0), selection ? u"bxd" : u"bx\U0001F600c");
        }
    }
}

// The update frame fires once for the outermost of nested frames, and only for a document
// that changed; kind 525 redraws every pane of that document.
TEST(BasicView, NestedUpdateFramesRedrawEveryPaneOnce)
{
    CPaneDoc doc, other;
    doc.Load(NumberedLines(3));
    other.Load(NumberedLines(3));
    CTestPaneView a(doc), b(doc), c(other);
    a.window.Clear();
    b.window.Clear();
    c.window.Clear();
    {
        ov::CUpdateFrame outer;
        {
            ov::CUpdateFrame middle;
            {
                ov::CUpdateFrame inner;
                doc.SetModifiedFlag(true);
            }
            EXPECT_TRUE(a.window.m_calls.empty());
        }
        EXPECT_TRUE(b.window.m_calls.empty());
    }
    EXPECT_EQ(a.window.m_calls, std::vector<std::string>{"OnTextEdited"});
    EXPECT_EQ(b.window.m_calls, std::vector<std::string>{"OnTextEdited"});
    EXPECT_TRUE(c.window.m_calls.empty());
}

// A colour clear, from the document or from a pane's command, repaints every pane of the
// document at once (the inactive one too) and moves no caret; a pane of another document
// is not told.
TEST(BasicView, ColourClearRepaintsEveryPaneOfTheDocument)
{
    struct CClearCase {
        const char* name;
        void (*clear)(CPaneDoc& doc, CTestPaneView& active);
    };
    const CClearCase cases[] = {
        {"document_clear", [](CPaneDoc& doc, CTestPaneView&) { doc.UpdateClearColor(0, nullptr, false); }},
        {"warning_highlight_erased",
         [](CPaneDoc& doc, CTestPaneView& active) {
             doc.m_bCheckEncoding = 1;
             active.view.EraseWarningHighlight();
         }},
    };
    for (const CClearCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneDoc doc, other;
        doc.Load(NumberedLines(10));
        other.Load(NumberedLines(3));
        CTestPaneView inactive(doc);
        inactive.view.JumpLogical({2, 5}, false, true, -1);
        CTestPaneView active(doc);
        CTestPaneView elsewhere(other);
        ASSERT_TRUE(active.view.IsActive());
        inactive.window.Clear();
        active.window.Clear();
        elsewhere.window.Clear();
        c.clear(doc, active);
        EXPECT_EQ(inactive.window.m_calls, std::vector<std::string>{"InvalidateText"});
        EXPECT_TRUE(active.window.Called("InvalidateText"));
        EXPECT_TRUE(elsewhere.window.m_calls.empty());
        EXPECT_EQ(PosText(inactive.Caret()), "(2,5)");
    }
}

// ---- Registration ------------------------------------------------------------------------

TEST(BasicView, DestroyingAPaneRemovesExactlyItsEntry)
{
    CPaneDoc doc;
    doc.Load(NumberedLines(2));
    auto first = std::make_unique<CTestPaneView>(doc);
    auto second = std::make_unique<CTestPaneView>(doc);
    auto third = std::make_unique<CTestPaneView>(doc);
    ASSERT_EQ(doc.m_aViews.size(), 3u);
    const IBasicDocView* firstEntry = doc.m_aViews[0];
    const IBasicDocView* thirdEntry = doc.m_aViews[2];

    // Not the active view: the active view stays.
    second.reset();
    ASSERT_EQ(doc.m_aViews.size(), 2u);
    EXPECT_EQ(doc.m_aViews[0], firstEntry);
    EXPECT_EQ(doc.m_aViews[1], thirdEntry);
    EXPECT_EQ(doc.m_pActiveView, &third->data());

    // The active view: none is left active.
    third.reset();
    EXPECT_EQ(doc.m_aViews, std::vector<IBasicDocView*>{const_cast<IBasicDocView*>(firstEntry)});
    EXPECT_EQ(doc.m_pActiveView, nullptr);
    first->view.Activate();
    EXPECT_EQ(doc.m_pActiveView, &first->data());
    first.reset();
    EXPECT_TRUE(doc.m_aViews.empty());
    EXPECT_EQ(doc.m_pActiveView, nullptr);
}

// Views set aside while work on another thread changes the document hear nothing of it and
// leave no active view; a view gone meanwhile is gone when they come back, one made
// meanwhile comes back with them (the active one if it was made last), and every view that
// came back hears the next update.
TEST(BasicView, ViewsSetAsideHearNothingAndComeBackWithThoseMadeOrGoneMeanwhile)
{
    struct CAsideCase {
        const char* name;
        bool dropActive;  // the active view goes while aside
        bool makeOne;     // a view is made while aside
    };
    const CAsideCase cases[] = {
        {"nothing_changes_meanwhile", false, false},
        {"the_active_view_goes", true, false},
        {"a_view_is_made", false, true},
        {"both", true, true},
    };
    for (const CAsideCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneDoc doc;
        doc.Load(NumberedLines(4));
        auto first = std::make_unique<CTestPaneView>(doc);
        auto second = std::make_unique<CTestPaneView>(doc);
        ASSERT_EQ(doc.m_pActiveView, &second->data());
        doc.SetViewsAside(true);
        EXPECT_TRUE(doc.ViewsAside());
        EXPECT_TRUE(doc.m_aViews.empty());
        EXPECT_EQ(doc.m_pActiveView, nullptr);
        first->window.Clear();
        second->window.Clear();
        std::unique_ptr<CTestPaneView> made;
        if (c.dropActive)
            second.reset();
        if (c.makeOne)
            made = std::make_unique<CTestPaneView>(doc);
        EXPECT_TRUE(doc.m_aViews.empty()) << "a view made meanwhile waits with the others";
        EXPECT_EQ(doc.m_pActiveView, nullptr);
        doc.UpdateClearColor(0, nullptr, true);
        EXPECT_TRUE(first->window.m_calls.empty());
        if (second) {
            EXPECT_TRUE(second->window.m_calls.empty());
        }
        if (made)
            made->window.Clear();
        doc.SetViewsAside(true);  // a second call changes nothing
        doc.SetViewsAside(false);
        EXPECT_FALSE(doc.ViewsAside());
        std::vector<CTestPaneView*> expected = {first.get()};
        if (second)
            expected.push_back(second.get());
        if (made)
            expected.push_back(made.get());
        ASSERT_EQ(doc.m_aViews.size(), expected.size());
        const CViewData* active = made ? &made->data() : second ? &second->data() : nullptr;
        EXPECT_EQ(doc.m_pActiveView, active);
        doc.UpdateClearColor(0, nullptr, true);
        for (CTestPaneView* view : expected)
            EXPECT_TRUE(view->window.Called("InvalidateText"));
        doc.SetViewsAside(false);  // changes nothing
        EXPECT_EQ(doc.m_aViews.size(), expected.size());
    }
}

TEST(BasicView, ConstructionThatCannotGrowTheListRegistersNothing)
{
    CPaneDoc doc;
    doc.Load(NumberedLines(2));
    CTestPaneView first(doc);
    doc.m_aViews.shrink_to_fit();
    doc.m_pfnViewListGrow = [] { throw std::bad_alloc(); };
    CTestViewWindow window;
    EXPECT_THROW({ CBasicView view(&doc, &window); }, std::bad_alloc);
    EXPECT_EQ(doc.m_aViews.size(), 1u);
    EXPECT_EQ(doc.m_pActiveView, &first.data());
    doc.m_pfnViewListGrow = nullptr;
}

// ---- Jumps ---------------------------------------------------------------------------------

TEST(BasicView, JumpToClampsIntoTheDocument)
{
    struct CCase {
        const char* name;
        CPointU to;
        CPointU caret;
    } cases[] = {
        {"negative_line", {3, -4}, {3, 0}},
        {"past_end", {2, 99}, {2, 4}},
        {"negative_index", {-5, 2}, {0, 2}},
        {"index_past_line_end", {99, 1}, {5, 1}},
        {"inside", {4, 3}, {4, 3}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneDoc doc;
        doc.Load(NumberedLines(5));
        CTestPaneView pane(doc);
        pane.window.Clear();
        pane.view.JumpTo(c.to);
        EXPECT_EQ(PosText(pane.Caret()), PosText(c.caret));
        EXPECT_EQ(pane.window.m_calls.back(), "OnCaretMoved 1");
        EXPECT_TRUE(pane.window.Called("OnTextEdited"));
    }
}

TEST(BasicView, JumpLogicalDeselectKeepsAKeyboardSelection)
{
    for (uint8_t mode : {0, 1}) {
        SCOPED_TRACE(int(mode));
        CPaneDoc doc;
        doc.Load(NumberedLines(5));
        CTestPaneView pane(doc);
        pane.data().m_bSel = 1;
        pane.data().m_ptSelStart = {0, 0};
        pane.data().m_ptSelEnd = {2, 1};
        pane.data().m_nSelMode = mode;
        pane.view.JumpLogical({3, 2}, true, true, -1);
        EXPECT_EQ(pane.data().m_bSel, mode == 1 ? 1 : 0);
        EXPECT_EQ(PosText(pane.Caret()), "(3,2)");
        EXPECT_EQ(pane.data().m_nRememberedX, 3);
    }
}

TEST(BasicView, MoveToLastEditJumpsToTheDocumentsLastEdit)
{
    CPaneDoc doc;
    doc.Load(NumberedLines(5));
    CTestPaneView pane(doc);
    pane.view.JumpLogical({1, 3}, false, true, -1);
    pane.view.Type(u'x');
    pane.view.JumpTo({0, 0});
    pane.view.MoveToLastEdit();
    EXPECT_EQ(pane.Caret().y, 3);
}

// ---- Reset and workspace -------------------------------------------------------------------

TEST(BasicView, ResetRemembersColumnZeroConstructionNone)
{
    CPaneDoc doc;
    doc.Load(NumberedLines(5));
    CTestPaneView pane(doc);
    EXPECT_EQ(pane.data().m_nRememberedX, -1);
    pane.data().m_sizeWindow = {33, 11};
    pane.view.JumpLogical({4, 3}, true, true, -1);
    pane.data().m_bSel = 1;
    pane.data().m_pSelArray = new std::vector<CSel>(2);
    pane.window.Clear();
    pane.view.Reset();
    EXPECT_EQ(pane.data().m_nRememberedX, 0);
    EXPECT_EQ(PosText(pane.Caret()), "(0,0)");
    EXPECT_EQ(pane.data().m_bSel, 0);
    EXPECT_EQ(pane.data().m_pSelArray, nullptr);
    EXPECT_EQ(pane.data().m_ptCell.y, 0);
    EXPECT_EQ(pane.view.m_sizeWindow.cx, 33);
    EXPECT_EQ(pane.view.m_sizeWindow.cy, 11);
    EXPECT_EQ(pane.window.m_calls, (std::vector<std::string>{"OnTextEdited", "OnCaretMoved 0"}));
    EXPECT_EQ(doc.m_pActiveView, &pane.data());
}

TEST(BasicView, WorkspaceRoundTripOfTheCaret)
{
    for (bool fileBacked : {false, true}) {
        SCOPED_TRACE(fileBacked);
        CTempTestFile file("line0\nline1\nline2\nline3\n");
        CPaneDoc doc;
        if (fileBacked)
            ASSERT_GT(doc.OpenFile(file.Path(), 65001, 1, 0, ~uint64_t(0)), 0);
        else
            doc.Load(NumberedLines(4));
        CWorkspaceDoc ws;
        {
            CTestPaneView pane(doc);
            pane.view.JumpLogical({4, 2}, false, true, -1);
            pane.data().m_ptScroll = {1, 2};
            pane.view.SaveWorkspace(ws);
        }
        EXPECT_EQ(ws.nCaretX, 4);
        EXPECT_EQ(ws.nCaretY, 2);
        EXPECT_EQ(ws.nScrollX, 1);
        EXPECT_EQ(ws.nScrollY, 2);
        CTestPaneView again(doc);
        again.view.LoadWorkspace(ws);
        EXPECT_EQ(PosText(again.Caret()), "(4,2)");
        EXPECT_EQ(again.window.m_calls.back(), "OnTextEdited");
        ws.nCaretX = -7;
        ws.nCaretY = -3;
        again.view.LoadWorkspace(ws);
        EXPECT_EQ(PosText(again.Caret()), "(0,0)");
    }
}

// ---- Selection type -------------------------------------------------------------------------

TEST(BasicView, SelectionTypeAndStickyBox)
{
    CPaneSettingsGuard guard;
    CPaneDoc doc;
    doc.Load(NumberedLines(5));
    CTestPaneView pane(doc), other(doc);
    CViewData& d = pane.data();

    // Sticky off: an existing selection stays a box, no selection leaves no box flag.
    d.m_bSel = 1;
    d.m_bBox = 0;
    pane.view.SetStickyVerticalMode(false);
    EXPECT_EQ(d.m_bBox, 1);
    d.m_bSel = 0;
    pane.view.SetStickyVerticalMode(false);
    EXPECT_EQ(d.m_bBox, 0);
    d.m_bLine = 1;
    pane.view.SetStickyVerticalMode(true);
    EXPECT_TRUE(g_HostSettings.m_bStickySelBox);
    EXPECT_EQ(d.m_bBox, 1);
    EXPECT_EQ(d.m_bLine, 0);
    EXPECT_EQ(pane.window.m_calls.back(), "InvalidateText");

    // GetSelType from the flags.
    EXPECT_EQ(pane.view.GetSelType(false), ovModeNone);
    EXPECT_EQ(pane.view.GetSelType(true), ovModeBox);
    d.m_bSel = 1;
    d.m_nSelMode = 1;
    EXPECT_EQ(pane.view.GetSelType(true), ovModeBox | ovModeKeyboard | ovModeSelected);
    d.m_bBox = 0;
    d.m_bLine = 1;
    d.m_nSelMode = 2;
    EXPECT_EQ(pane.view.GetSelType(false), ovModeLine | ovModeKeep);
    d.m_bLine = 0;
    d.m_nSelMode = 0;
    d.m_pSelArray = new std::vector<CSel>{MakeSel({0, 1}, {2, 1}, {2, 1})};
    EXPECT_EQ(pane.view.GetSelType(false), ovModeStream | ovModeMulti);

    // ovModeNone without always removes the selection and keeps the sticky setting;
    // ovModeLine turns sticky box selection off for every pane.
    pane.view.SetSelType(ovModeNone, false);
    EXPECT_EQ(d.m_bSel, 0);
    EXPECT_TRUE(g_HostSettings.m_bStickySelBox);
    pane.view.SetSelType(ovModeBox, false);
    EXPECT_TRUE(g_HostSettings.m_bStickySelBox);
    pane.view.SetSelType(ovModeLine, false);
    EXPECT_FALSE(g_HostSettings.m_bStickySelBox);
    EXPECT_EQ(pane.view.GetSelType(false) & ovModeMask, ovModeLine);
    other.view.EditDeselect();
    EXPECT_EQ(other.data().m_bBox, 0);
}

TEST(BasicView, SelectionTopBottomIsTheCaretWithoutSelection)
{
    CPaneDoc doc;
    doc.Load(NumberedLines(5));
    CTestPaneView pane(doc);
    pane.view.JumpLogical({2, 3}, false, true, -1);
    CPointU top, bottom;
    EXPECT_FALSE(pane.view.SelectionTopBottom(top, bottom));
    EXPECT_EQ(PosText(top), "(2,3)");
    EXPECT_EQ(PosText(bottom), "(2,3)");
    pane.data().m_bSel = 1;
    pane.data().m_ptSelStart = {4, 4};
    pane.data().m_ptSelEnd = {1, 1};
    EXPECT_TRUE(pane.view.SelectionTopBottom(top, bottom));
    EXPECT_EQ(PosText(top), "(1,1)");
    EXPECT_EQ(PosText(bottom), "(4,4)");
}

TEST(BasicView, EditDeselectDropsSelectionAndRedraws)
{
    CPaneSettingsGuard guard;
    CPaneDoc doc;
    doc.Load(NumberedLines(3));
    CTestPaneView pane(doc);
    CViewData& d = pane.data();
    pane.window.Clear();
    pane.view.EditDeselect();
    EXPECT_TRUE(pane.window.m_calls.empty());  // nothing to drop

    g_HostSettings.m_bStickySelBox = true;
    d.m_bSel = 1;
    d.m_bLine = 1;
    d.m_nSelMode = 1;
    d.m_nSelColFirst = 2;
    d.m_iCurSel = 0;
    d.m_pSelArray = new std::vector<CSel>{MakeSel({0, 1}, {2, 1}, {2, 1})};
    d.m_ptLogicalCaret = {9, 9};
    pane.view.EditDeselect();
    EXPECT_EQ(d.m_bSel, 0);
    EXPECT_EQ(d.m_pSelArray, nullptr);
    EXPECT_EQ(d.m_bBox, 1);
    EXPECT_EQ(d.m_bLine, 0);
    EXPECT_EQ(d.m_nSelMode, 0);
    EXPECT_EQ(d.m_nSelColFirst, -1);
    EXPECT_EQ(d.m_iCurSel, -1);
    EXPECT_EQ(PosText(d.m_ptLogicalCaret), "(5,2)");
    EXPECT_EQ(pane.window.m_calls,
              (std::vector<std::string>{"InvalidateText", "OnTextEdited", "OnCaretMoved 0"}));

    pane.window.Clear();
    d.m_ptSearchStart = {1, 1};
    d.m_pSearchSelArray = new std::vector<CSel>(1);
    pane.view.SearchDeselect();
    EXPECT_EQ(d.m_ptSearchStart.y, -1);
    EXPECT_EQ(d.m_pSearchSelArray, nullptr);
    EXPECT_EQ(pane.window.m_calls, std::vector<std::string>{"OnTextEdited"});
    pane.view.SearchDeselect();
    EXPECT_EQ(pane.window.m_calls.size(), 1u);
}

// The document's own deselect works on the active pane's state.
TEST(BasicView, DocumentDeselectReachesTheActivePane)
{
    CPaneDoc doc;
    doc.Load(NumberedLines(3));
    CTestPaneView first(doc), second(doc);
    first.data().m_bSel = second.data().m_bSel = 1;
    doc.EditDeselectAll(false);
    EXPECT_EQ(second.data().m_bSel, 0);
    EXPECT_EQ(first.data().m_bSel, 1);
    first.data().m_bSel = 0;
}

// ---- Print pages ------------------------------------------------------------------------------

TEST(BasicView, PrintPages)
{
    CPaneDoc doc;
    doc.Load(NumberedLines(25));
    CTestPaneView pane(doc);
    EXPECT_EQ(pane.view.GetPrintPageCount(0, false), 0);
    EXPECT_EQ(pane.view.GetPrintPageCount(-3, false), 0);
    const int32_t pages = pane.view.GetPrintPageCount(10, false);
    EXPECT_EQ(pages, 3);
    int64_t first = 7, last = 7;
    EXPECT_FALSE(pane.view.GetPrintPage(pages, 10, first, last, false));
    EXPECT_EQ(first, -1);
    EXPECT_EQ(last, -1);
    EXPECT_FALSE(pane.view.GetPrintPage(0, 0, first, last, false));
    EXPECT_FALSE(pane.view.GetPrintPage(-1, 10, first, last, false));
    ASSERT_TRUE(pane.view.GetPrintPage(1, 10, first, last, false));
    EXPECT_EQ(first, 10);
    EXPECT_EQ(last, 19);
    ASSERT_TRUE(pane.view.GetPrintPage(2, 10, first, last, false));
    EXPECT_EQ(first, 20);
    EXPECT_EQ(last, 24);
}

// ---- The visible-lines column layout and the window size ----------------------------------

/// Records the ranges handed to the separator layout.
class CLayoutDoc : public CPaneDoc {
public:
    int32_t AdjustSepPos(int32_t column, int64_t first, int64_t last, uint32_t code, CPointU* outPos,
                         uint32_t options) override
    {
        (void)column;
        (void)code;
        (void)outPos;
        m_ranges.push_back(std::to_string(first) + "-" + std::to_string(last) + " " + std::to_string(options));
        return 2;
    }
    std::vector<std::string> m_ranges;
};

TEST(BasicView, VisibleColumnsLayoutOnlyInTheActivePane)
{
    CLayoutDoc doc;
    doc.Load(NumberedLines(10));
    CTestPaneView inactive(doc), pane(doc);
    pane.view.m_sizeWindow = {80, 3};
    unsigned result = 99;
    EXPECT_FALSE(doc.m_aViews[0]->AdjustColumnsVisibleIfActive(0, &result));
    EXPECT_FALSE(doc.m_aViews[0]->AdjustColumnsOfLinesIfActive(0, 5));
    EXPECT_EQ(result, 99u);

    pane.data().m_ptScroll.y = 2;
    EXPECT_TRUE(pane.view.AdjustColumnsVisibleIfActive(1, &result));
    EXPECT_EQ(result, 2u);
    EXPECT_EQ(doc.m_ranges, std::vector<std::string>{"2-6 1"});

    // Frozen heading lines are laid out first; the visible rows begin below them.
    doc.m_ranges.clear();
    doc.m_nHeadingLines = 1;
    doc.m_nCsvMode = 1;
    const int64_t headings = pane.view.GetNoScrollLogicalY();
    EXPECT_TRUE(pane.view.AdjustColumnsVisibleIfActive(1, &result));
    if (headings == 1) {
        EXPECT_EQ(doc.m_ranges, (std::vector<std::string>{"0-1 1", "3-7 65"}));
    }
    doc.m_nHeadingLines = 0;
    doc.m_nCsvMode = 0;
}

// The first visible row past the end (a scroll position left from a longer layout): the
// capped range is empty, so no reversed range reaches the layout.
TEST(BasicView, VisibleColumnsLayoutNeverHandsAReversedRange)
{
    for (int64_t scroll : {9, 10, 14, 40}) {
        SCOPED_TRACE(scroll);
        CLayoutDoc doc;
        doc.Load(NumberedLines(10));
        CTestPaneView pane(doc);
        pane.data().m_ptScroll.y = scroll;
        unsigned result = 99;
        EXPECT_TRUE(pane.view.AdjustColumnsVisibleIfActive(0, &result));
        for (const std::string& range : doc.m_ranges) {
            const int64_t first = std::stoll(range.substr(0, range.find('-')));
            const int64_t last = std::stoll(range.substr(range.find('-') + 1));
            EXPECT_LT(first, last) << range;
        }
        if (scroll >= 10) {
            EXPECT_TRUE(doc.m_ranges.empty());
            EXPECT_EQ(result, 0u);
        }
    }
}

/// Lines wrapped at 10 columns.
class CWrappedLayoutDoc : public CLayoutDoc {
public:
    CWrappedLayoutDoc() { m_byWrapMode = 2; }
    void PreReCalcPos() override { m_nMaxLineWidth.store(10, std::memory_order_relaxed); }
};

// With wrapping the first visible row lies past the logical line count: the visible rows
// are capped by the view rows, so the layout gets the lines those rows show.
TEST(BasicView, VisibleColumnsLayoutOfWrappedRows)
{
    CWrappedLayoutDoc doc;
    doc.Load(std::vector<std::u16string>(10, u"aaaa bbbb cccc dddd eeee"));
    ASSERT_GE(doc.GetViewLineCount(), 25);
    CTestPaneView pane(doc);
    pane.view.m_sizeWindow = {80, 3};
    pane.data().m_ptScroll.y = 20;
    unsigned result = 0;
    EXPECT_TRUE(pane.view.AdjustColumnsVisibleIfActive(0, &result));
    const int64_t top = doc.ViewToLogical({0, 20}).y;
    const int64_t bottom = doc.ViewToLogical({0, 23}).y;
    ASSERT_LE(top, bottom);
    EXPECT_GE(top, 4);
    EXPECT_EQ(doc.m_ranges,
              std::vector<std::string>{std::to_string(top) + "-" + std::to_string(bottom + 1) + " 0"});
}

TEST(BasicView, WindowSizeIsAtLeastOneEachWay)
{
    CPaneDoc doc;
    doc.Load(NumberedLines(10));
    CTestPaneView pane(doc);
    for (tagSIZEU size : {tagSIZEU{0, 0}, tagSIZEU{-4, -9}, tagSIZEU{1, 1}}) {
        SCOPED_TRACE(std::to_string(size.cx) + "x" + std::to_string(size.cy));
        pane.view.m_sizeWindow = size;
        EXPECT_EQ(pane.view.WindowSize().cx, 1);
        EXPECT_EQ(pane.view.WindowSize().cy, 1);
        pane.view.JumpLogical({0, 2}, false, true, -1);
        pane.view.Key(ov::ID_PAGEDOWN);
        EXPECT_GT(pane.Caret().y, 2);
        EXPECT_LE(pane.Caret().y, 3);
        pane.view.Key(ov::ID_PAGEUP);
        EXPECT_EQ(pane.Caret().y, 2);
    }
}

}  // namespace

namespace {

// Cell mode switched on puts the caret at the start of its cell without scrolling;
// switched off, the cell selection becomes a text selection.
TEST(BasicView, CellModeSwitchUpdates)
{
    CTestModes modes;
    CPaneDoc doc;
    doc.Load({u"ab,cd,ef", u"gh,ij,kl"});
    doc.m_nCsvMode = modes.Add(u",", false, false);
    CTestPaneView pane(doc);
    pane.view.JumpLogical({4, 1}, false, true, -1);
    pane.window.Clear();
    doc.SetCsvCellMode(true);  // the document tells its views (kind 15 with data)
    ASSERT_EQ(doc.m_bCsvCellMode, 1);
    EXPECT_EQ(PosText(pane.Caret()), "(3,1)");
    EXPECT_EQ(PosText(pane.data().m_ptCell), "(1,1)");
    EXPECT_FALSE(pane.window.Called("OnCaretMoved 1"));
    EXPECT_TRUE(pane.window.Called("OnTextEdited"));

    pane.data().m_ptCellAnchor = {0, 0};
    pane.data().m_ptCell = {1, 0};
    doc.SetCsvCellMode(false);  // kind 15 without data, before the mode goes
    EXPECT_EQ(pane.data().m_bSel, 1);
    CPointU top, bottom;
    pane.view.SelectionTopBottom(top, bottom);
    EXPECT_EQ(PosText(top), "(0,0)");
    EXPECT_TRUE(PosLess(top, bottom));
    EXPECT_EQ(pane.data().m_ptCell.y, -1);  // no cell selection is left
    doc.m_nCsvMode = 0;
}

}  // namespace

namespace {

// Seeded model check: edits in random panes (typing, line breaks, deletions over lines);
// every other pane's caret stays on the text it was on (text typed at it goes after it),
// or goes to the deletion's start when its text went. The model keeps each line's text.
TEST(BasicView, PanesFollowEditsModel)
{
    for (uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        std::vector<std::u16string> model;
        for (int i = 0; i < 12; ++i)
            model.push_back(std::u16string(size_t(rng() % 9), char16_t(u'a' + i)));
        CPaneDoc doc;
        doc.Load(model);
        std::vector<std::unique_ptr<CTestPaneView>> panes;
        std::vector<CPointU> carets;
        for (int i = 0; i < 4; ++i) {
            panes.push_back(std::make_unique<CTestPaneView>(doc));
            const int64_t y = int64_t(rng() % model.size());
            const CPointU at{int64_t(rng() % (model[size_t(y)].size() + 1)), y};
            panes.back()->view.JumpLogical(at, false, true, -1);
            carets.push_back(at);
        }
        std::string log;
        for (int step = 0; step < 150; ++step) {
            const size_t who = rng() % panes.size();
            ov::CBasicView& view = panes[who]->view;
            view.Activate();
            const int64_t lines = int64_t(model.size());
            const int64_t y = int64_t(rng() % lines);
            const int64_t x = int64_t(rng() % (model[size_t(y)].size() + 1));
            const int op = int(rng() % 3);
            const int64_t last = op == 2 ? std::min<int64_t>(lines - 1, y + 1 + int64_t(rng() % 3)) : y;
            if (op == 2 && last == y)
                continue;
            // Where another pane's caret goes: the edit replaced (x, y)-(endX, last) by text
            // ending at `put` (the lines after it moving by the lines the edit added).
            CPointU put{x, y};
            int64_t endX = x;
            view.JumpLogical({x, y}, false, true, -1);
            if (op == 0) {
                log += " type(" + std::to_string(x) + "," + std::to_string(y) + ")";
                view.Type(u'z');
                model[size_t(y)].insert(size_t(x), 1, u'z');
                carets[who] = put = {x + 1, y};
            } else if (op == 1) {
                log += " break(" + std::to_string(x) + "," + std::to_string(y) + ")";
                view.Type(13);
                const std::u16string tail = model[size_t(y)].substr(size_t(x));
                model[size_t(y)].resize(size_t(x));
                model.insert(model.begin() + y + 1, tail);
                carets[who] = put = {0, y + 1};
            } else {
                endX = int64_t(rng() % (model[size_t(last)].size() + 1));
                log += " delete(" + std::to_string(x) + "," + std::to_string(y) + ")-(" + std::to_string(endX) +
                       "," + std::to_string(last) + ")";
                CViewData& d = view.m_ViewData;
                d.m_bSel = 1;
                d.m_ptSelStart = {x, y};
                d.m_ptSelEnd = {endX, last};
                view.JumpLogical({endX, last}, false, false, -1);
                view.Key(ov::ID_DELETE);
                model[size_t(y)] = model[size_t(y)].substr(0, size_t(x)) + model[size_t(last)].substr(size_t(endX));
                model.erase(model.begin() + y + 1, model.begin() + last + 1);
                carets[who] = {x, y};
            }
            for (size_t i = 0; i < panes.size(); ++i) {
                if (i == who)
                    continue;
                CPointU& c = carets[i];
                const bool atOrBefore = c.y < y || (c.y == y && c.x <= x);
                const bool inside = !atOrBefore && (c.y < last || (c.y == last && c.x < endX));
                if (inside)
                    c = {x, y};
                else if (!atOrBefore && c.y == last)
                    c = {put.x + c.x - endX, put.y};
                else if (!atOrBefore)
                    c.y += put.y - last;
            }
            ASSERT_EQ(doc.GetLineCount(), int64_t(model.size())) << log;
            for (size_t i = 0; i < panes.size(); ++i)
                ASSERT_EQ(PosText(panes[i]->Caret()), PosText(carets[i])) << "pane " << i << ":" << log;
        }
        for (int64_t i = 0; i < int64_t(model.size()); ++i)
            ASSERT_EQ(Printable(doc.Line(i)), Printable(model[size_t(i)])) << log;
    }
}

}  // namespace
