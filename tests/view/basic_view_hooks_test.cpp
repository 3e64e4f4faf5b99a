// The pane object as the view core's hooks: every slot, called through IViewCoreHooks,
// reaches the window calls (and state) its row of the table names.
#include "core/runtime/host/regex/regex.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using Calls = std::vector<std::string>;

struct CHookCase {
    const char* name;
    // Gets the pane as well as the hooks, so a case can set up state first and check answers or
    // state afterwards, inside the call itself.
    std::function<void(IViewCoreHooks&, CTestPaneView&)> call;
    // Compared as a whole, so order and repeats count. A status shows as an unsigned decimal:
    // 0x8007000E, the platform's out-of-memory status, reads "ReportError 2147942414".
    Calls calls;
};

TEST(BasicViewHooks, EverySlotReachesItsWindowCall)
{
    const std::vector<CHookCase> cases = {
        {"SetLogicalCaretPosCurr", [](IViewCoreHooks& h, CTestPaneView&) { h.SetLogicalCaretPosCurr({1, 2}, 0); },
         {"OnCaretMoved 0"}},
        {"SetLogicalCaretPosCurr_redraw_scroll",
         [](IViewCoreHooks& h, CTestPaneView&) { h.SetLogicalCaretPosCurr({1, 2}, 6); },
         {"OnLinesEdited 2 3", "OnCaretMoved 1"}},
        {"SetLogicalCaretPosCurr_past_end", [](IViewCoreHooks& h, CTestPaneView&) { h.SetLogicalCaretPosCurr({0, 5}, 6); },
         {}},
        {"ScrollPage", [](IViewCoreHooks& h, CTestPaneView&) { h.ScrollPage(true); }, {"ScrollPage 1"}},
        {"CaretMoved", [](IViewCoreHooks& h, CTestPaneView&) { h.CaretMoved(); }, {"OnCaretMoved 0"}},
        {"Beep", [](IViewCoreHooks& h, CTestPaneView&) { h.Beep(); }, {"Beep"}},
        {"TextEdited", [](IViewCoreHooks& h, CTestPaneView&) { h.TextEdited(4); }, {"OnTextEdited"}},
        {"EditDeselect",
         [](IViewCoreHooks& h, CTestPaneView& p) {
             // The flag is set by hand so that there is a selection to remove; the repaint in the
             // expected list depends on it.
             p.data().m_bSel = 1;
             h.EditDeselect();
         },
         {"InvalidateText", "OnTextEdited", "OnCaretMoved 0"}},
        {"SetLogicalCaret", [](IViewCoreHooks& h, CTestPaneView&) { h.SetLogicalCaret({2, 1}, false); },
         {"OnCaretMoved 0"}},
        {"SetSel", [](IViewCoreHooks& h, CTestPaneView&) { h.SetSel(true); }, {"InvalidateText"}},
        {"CaretLineEdited",
         [](IViewCoreHooks& h, CTestPaneView& p) {
             p.view.SetLogicalCaretData({0, 3}, false);
             h.CaretLineEdited(true);
         },
         {"OnLinesEdited 3 4"}},
        {"LinesEdited", [](IViewCoreHooks& h, CTestPaneView&) { h.LinesEdited(1, 3); }, {"OnLinesEdited 1 3"}},
        {"InvalidateText", [](IViewCoreHooks& h, CTestPaneView&) { h.InvalidateText(); }, {"InvalidateText"}},
        {"JumpToCell", [](IViewCoreHooks& h, CTestPaneView&) { h.JumpToCell({0, 2}, true, true); }, {"OnCaretMoved 1"}},
        {"SearchDeselect",
         [](IViewCoreHooks& h, CTestPaneView& p) {
             p.data().m_ptSearchStart = {0, 1};
             h.SearchDeselect();
         },
         {"OnTextEdited"}},
        {"Progress",
         [](IViewCoreHooks& h, CTestPaneView&) {
             h.BeginProgress(10);
             EXPECT_TRUE(h.ContinueProgress());
             h.EndProgress();
         },
         {}},
        {"InvalidateSel", [](IViewCoreHooks& h, CTestPaneView&) { h.InvalidateSel(); }, {"InvalidateText"}},
        {"ViewAtWindowEdge",
         [](IViewCoreHooks& h, CTestPaneView& p) {
             // The view is scrolled to column 7 and the window is 30 wide, so the left edge
             // answers 7 and the right edge 7 + 30 - 2 = 35. Row 3 passes through, and the given
             // column 99 is replaced.
             p.data().m_ptScroll.x = 7;
             p.view.m_sizeWindow.cx = 30;
             EXPECT_EQ(PosText(h.ViewAtWindowEdge({99, 3}, false)), "(7,3)");
             EXPECT_EQ(PosText(h.ViewAtWindowEdge({99, 3}, true)), "(35,3)");
             // With a width of 1 the same sum would give 6, left of the first column on view, so
             // the answer is held at 7.
             p.view.m_sizeWindow.cx = 1;
             EXPECT_EQ(PosText(h.ViewAtWindowEdge({99, 3}, true)), "(7,3)");
         },
         {}},
        {"SelArrayInsertKey_without_array", [](IViewCoreHooks& h, CTestPaneView&) { EXPECT_EQ(h.SelArrayInsertKey(4186), 0); },
         {}},
        {"ScrollToColumn", [](IViewCoreHooks& h, CTestPaneView&) { h.ScrollToColumn(16); }, {"ScrollToColumn 16"}},
        {"Edits",
         [](IViewCoreHooks& h, CTestPaneView&) {
             h.BeginEdit(0x0A0D);
             h.ConvertDone();
             h.EndEdit(3);
         },
         {"OnTextEdited"}},
        {"ReportError", [](IViewCoreHooks& h, CTestPaneView&) { h.ReportError(ov::HRESULT(0xA000000Bu)); },
         {"ReportError 2684354571"}},
        {"Sort",
         [](IViewCoreHooks& h, CTestPaneView&) {
             h.SortColumnBegin(nullptr, u"", u"", false, 0);
             EXPECT_EQ(h.SetSortLocale(u"en"), 0);
             h.SortColumnEnd();
         },
         {}},
        {"LogicalJump", [](IViewCoreHooks& h, CTestPaneView&) { h.LogicalJump({1, 3}, {-1, -1}, true, -1); },
         {"OnCaretMoved 1"}},
        {"ScrollToCaret", [](IViewCoreHooks& h, CTestPaneView&) { EXPECT_EQ(h.ScrollToCaret(1), 0); },
         {"OnCaretMoved 1"}},
        {"AdjustColumns",
         [](IViewCoreHooks& h, CTestPaneView&) {
             h.AdjustColumnsOfLines(0, 2);
             h.AdjustColumnsOfLine(1, 2);
         },
         {}},
        {"NoMemory", [](IViewCoreHooks& h, CTestPaneView&) { h.NoMemory(); }, {"ReportError 2147942414"}},
        {"SetCaretFromView", [](IViewCoreHooks& h, CTestPaneView&) { h.SetCaretFromView({2, 4}); }, {"OnCaretMoved 0"}},
        {"BeepKind", [](IViewCoreHooks& h, CTestPaneView&) { h.BeepKind(3); }, {"Beep"}},
        {"Queries",
         [](IViewCoreHooks& h, CTestPaneView&) {
             // In the state the fixture sets up, nothing restricts editing, so the questions about
             // limits and blocks answer false and the headings question answers true without
             // asking the window.
             h.Reserved34();
             EXPECT_FALSE(h.IsFilterLimitPrompt());
             EXPECT_FALSE(h.IsFilterEditLimited());
             EXPECT_FALSE(h.PreDownKey());
             EXPECT_FALSE(h.IsDeleteBlocked());
             EXPECT_TRUE(h.NotifyReadOnlyHeadings());
             EXPECT_EQ(h.DoCsvEdit(0), 0);
         },
         {}},
        {"ColorsCleared", [](IViewCoreHooks& h, CTestPaneView&) { h.ColorsCleared(0); }, {"OnTextEdited"}},
        {"Silent",
         [](IViewCoreHooks& h, CTestPaneView&) {
             // One case covers all these slots: a window call from any of them would break the
             // empty list. The case name does not tell which slot sent it, so start from the
             // recorded call.
             h.BeforeInsertChar('a');
             h.BeforeInsertEnter();
             h.HiliteCorresParen({-1, -1});
             h.LineOpened();
             h.BeforeDeleteKey();
             h.HiliteMatchingTag();
             h.BeforeDeleteSel();
             h.CellSelChanged();
             h.CellEditReadOnly(true);
             h.CellEditEnded();
             h.CsvLinesEdited(0, 1);
             h.Undo();
             h.NextCellDone();
             h.ReplaceAllRegexSel(u"a", u"b");
             h.AutoFillStarting({0, 0}, {0, 0}, {0, 1});
             h.SelTypeChanged();
         },
         {}},
        // The caret's line is indented: the views repaint and hear the new layout, the caret
        // follows its text, the window hears the edit.
        {"IndentLines", [](IViewCoreHooks& h, CTestPaneView&) { h.IndentLines(false); },
         {"InvalidateText", "OnTextEdited", "OnTextEdited", "OnCaretMoved 0", "OnTextEdited", "OnTextEdited"}},
        {"ShowCell",
         [](IViewCoreHooks& h, CTestPaneView& p) {
             // A cell of (-1,-1) means that none is current. The first ShowCell picks one in row
             // 0, and the two calls together may send just one notice, so repeating it must not
             // add another.
             p.data().m_ptCell = {-1, -1};
             h.ShowCell();
             EXPECT_EQ(p.data().m_ptCell.y, 0);
             h.ShowCell();
         },
         {"OnTextEdited"}},
        {"RedrawAfterDelete", [](IViewCoreHooks& h, CTestPaneView&) { h.RedrawAfterDelete(); }, {"InvalidateText"}},
        {"InvalidateRange",
         [](IViewCoreHooks& h, CTestPaneView&) {
             const CPointU range[2] = {{0, 0}, {1, 1}};
             h.InvalidateRange(range);
         },
         {"OnTextEdited"}},
        {"ResetCurrentCell",
         [](IViewCoreHooks& h, CTestPaneView& p) {
             h.ResetCurrentCell();
             EXPECT_EQ(PosText(p.data().m_ptCell), "(-1,-1)");
             EXPECT_EQ(PosText(p.data().m_ptCellAnchor), "(-1,-1)");
         },
         {}},
        {"NewRegex",
         [](IViewCoreHooks& h, CTestPaneView&) {
             // The caller owns the expression it gets and releases it through DeleteRegexHost, not
             // through a plain delete.
             CRegex* regex = h.NewRegex(u"a+", 0, u"a+", false);
             EXPECT_NE(regex, nullptr);
             DeleteRegexHost(regex);
         },
         {}},
        {"ShowMessage", [](IViewCoreHooks& h, CTestPaneView&) { h.ShowMessage(u"x", 0); }, {"Beep", "ShowMessage x"}},
        {"ClearDocFlag",
         [](IViewCoreHooks& h, CTestPaneView& p) {
             p.view.m_pDoc->m_bHideQuotes = 1;
             h.ClearDocFlag();
             EXPECT_EQ(p.view.m_pDoc->m_bHideQuotes, 0);
         },
         {}},
        {"CellEditDone", [](IViewCoreHooks& h, CTestPaneView&) { h.CellEditDone(); }, {"InvalidateText"}},
        {"EndAutoFillDrag",
         [](IViewCoreHooks& h, CTestPaneView& p) {
             p.view.m_nFillOption = 2;
             h.EndAutoFillDrag();
             EXPECT_EQ(p.view.m_nFillOption, 0);
         },
         {}},
    };
    // Several cases change flags, the caret or the text, so each gets a new document and pane.
    // Calls recorded while building them are cleared before the slot runs.
    for (const CHookCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneDoc doc;
        doc.Load(NumberedLines(5));
        CTestPaneView pane(doc);
        pane.window.Clear();
        c.call(pane.view.Hooks(), pane);
        EXPECT_EQ(pane.window.m_calls, c.calls);
    }
}

// Slots that edit through the pane: typing, opening a line, the document's deletion.
TEST(BasicViewHooks, EditingSlotsChangeTheDocument)
{
    CPaneDoc doc;
    doc.Load({u"abc", u"def"});
    CTestPaneView pane(doc);
    IViewCoreHooks& hooks = pane.view.Hooks();
    // Puts the caret between "a" and "b". The steps below build on one another from here, and
    // their expected lines depend on the text the step before left.
    pane.view.JumpLogical({1, 0}, false, true, -1);
    EXPECT_GT(hooks.Type(u'x'), 0);
    EXPECT_EQ(doc.Line(0), u"axbc");
    hooks.LineOpen(true);
    EXPECT_EQ(doc.GetLineCount(), 3);
    EXPECT_EQ(doc.Line(1), u"");
    EXPECT_EQ(hooks.DeleteStringLogicalCheckMarkdown({0, 2}, {2, 2}), 0);
    EXPECT_EQ(doc.Line(2), u"f");
    EXPECT_EQ(PosText(pane.Caret()), "(0,2)");
    // A refused key answers -1, whereas the accepted one above answered a positive value.
    doc.m_bReadOnly = 1;
    EXPECT_EQ(hooks.Type(u'y'), -1);
}

// The read-only headings question: asked only with the setting on, heading lines, a
// selection and a selection outside the editable range.
TEST(BasicViewHooks, ReadOnlyHeadingsQuestion)
{
    CPaneSettingsGuard guard;
    // Besides the two rows that ask, each row takes away one condition. Its window answer is false
    // while its result is true, so a needless question would fail both checks.
    struct CCase {
        const char* name;
        bool setting;
        int64_t headings;
        bool sel;
        bool answer;
        bool asked;
        bool result;
    } cases[] = {
        {"asked_yes", true, 1, true, true, true, true},
        {"asked_no", true, 1, true, false, true, false},
        {"setting_off", false, 1, true, false, false, true},
        {"no_headings", true, 0, true, false, false, true},
        {"no_selection", true, 1, false, false, false, true},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneDoc doc;
        doc.Load(NumberedLines(5));
        CTestPaneView pane(doc);
        g_HostSettings.m_bNoEditHeadings = c.setting;
        doc.m_nHeadingLines = c.headings;
        // The editable range starts below the headings.
        doc.m_nRestrictTop = 1;
        doc.m_nRestrictBottom = 5;
        pane.data().m_bSel = c.sel;
        pane.data().m_ptSelStart = {0, 0};
        pane.data().m_ptSelEnd = {2, 1};
        pane.window.m_bClearHeadings = c.answer;
        pane.window.Clear();
        EXPECT_EQ(pane.view.NotifyReadOnlyHeadings(), c.result);
        EXPECT_EQ(pane.window.Called("AskClearReadOnlyHeadings"), c.asked);
    }
}

}  // namespace
