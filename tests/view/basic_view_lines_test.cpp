// Line editing commands of the pane object over a real document object: which lines a
// selection deletes, refusals, deleting beside the caret, copying lines (empty, hidden
// lines after, a widened selection), commenting without delimiters, split and join
// refusals, a cut whose copy runs out of memory, and tabs made spaces and trailing blanks
// removed (the screen columns kept, a line too long, a line without memory).
#include "core/document/layout/column_measure.h"
#include "core/runtime/host/core_globals.h"
#include "tests/support/csv/test_modes.h"
#include "tests/support/document/edit_driver.h"
#include "tests/view/alloc_failure.h"
#include "tests/view/pane_fixture.h"
#include "tests/view/view_test_util.h"
#include "tests/support/document/test_filter.h"
#include "tests/support/text/units_text.h"

#include "core/runtime/kernels/kernel_types.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace {

constexpr int32_t NotApplicable = int32_t(0x80004005u);
constexpr int32_t OutOfMemory = int32_t(0x8007000Eu);

std::vector<std::u16string> DocLines(CPaneDoc& doc)
{
    std::vector<std::u16string> out;
    for (int64_t y = 0; y < doc.GetLogicalLines(); ++y)
        out.push_back(doc.Line(y));
    return out;
}

void SelectStream(CTestPaneView& pane, CPointU anchor, CPointU end)
{
    CViewData& d = pane.data();
    d.m_ptSelStart = anchor;
    d.m_ptSelEnd = end;
    d.m_bSel = 1;
    pane.view.SetLogicalCaretData(end, false);
}

/// Lines of "lineN" with the given numbers.
std::vector<std::u16string> Numbered(std::initializer_list<int> numbers)
{
    std::vector<std::u16string> out;
    for (int n : numbers) {
        const std::string s = "line" + std::to_string(n);
        out.emplace_back(s.begin(), s.end());
    }
    return out;
}

TEST(BasicViewLines, DeleteLinesOfASelection)
{
    struct CCase {
        const char* name;
        CPointU anchor, end;
        bool cut;
        std::vector<std::u16string> lines;
        std::u16string text;
    } cases[] = {
        {"to_column_0_leaves_the_end_line", {2, 3}, {0, 5}, false, Numbered({0, 1, 2, 5, 6, 7}), u""},
        {"to_column_1_takes_the_end_line", {2, 3}, {1, 5}, false, Numbered({0, 1, 2, 6, 7}), u""},
        {"reversed_ends", {1, 5}, {2, 3}, false, Numbered({0, 1, 2, 6, 7}), u""},
        {"cut_hands_back_the_lines", {2, 3}, {0, 5}, true, Numbered({0, 1, 2, 5, 6, 7}), u"line3\r\nline4\r\n"},
    };
    for (bool fileBacked : {false, true}) {
        for (const CCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (fileBacked ? " file" : " memory"));
            CTempTestFile file("line0\nline1\nline2\nline3\nline4\nline5\nline6\nline7");
            CPaneDoc doc;
            if (fileBacked)
                ASSERT_GT(doc.OpenFile(file.Path(), 65001, 1, 0, ~uint64_t(0)), 0);
            else
                doc.Load(NumberedLines(8));
            CTestPaneView pane(doc);
            SelectStream(pane, c.anchor, c.end);
            std::u16string text = u"stale";
            uint32_t kind = 0;
            EXPECT_EQ(pane.view.DeleteLines(c.cut, &text, &kind), 0);
            EXPECT_EQ(DocLines(doc), c.lines);
            EXPECT_EQ(text, c.text);
            EXPECT_EQ(kind, 2u);
            EXPECT_FALSE(pane.data().m_bSel);
            EXPECT_EQ(pane.Caret().y, 3);
            // One undo step brings the lines back.
            EXPECT_EQ(pane.view.UndoRedo(false), 1);
            EXPECT_EQ(DocLines(doc), NumberedLines(8));
        }
    }
}

TEST(BasicViewLines, DeleteLinesWithoutASelectionTakesTheCaretLineAndNullOutputsAreAllowed)
{
    CPaneDoc doc;
    doc.Load(NumberedLines(3));
    CTestPaneView pane(doc);
    pane.view.SetLogicalCaretData({3, 1}, false);
    EXPECT_EQ(pane.view.DeleteLines(true, nullptr, nullptr), 0);
    EXPECT_EQ(DocLines(doc), Numbered({0, 2}));
}

TEST(BasicViewLines, ReadOnlyDocumentDeletesNothing)
{
    CPaneDoc doc;
    doc.Load(NumberedLines(3));
    doc.m_bReadOnly = 1;
    CTestPaneView pane(doc);
    SelectStream(pane, {0, 0}, {0, 2});
    std::u16string text = u"stale";
    uint32_t kind = 9;
    const size_t history = doc.m_UndoList.Size();
    EXPECT_EQ(pane.view.DeleteLines(true, &text, &kind), 1);
    EXPECT_EQ(text, u"");
    EXPECT_EQ(kind, 2u);
    EXPECT_EQ(DocLines(doc), NumberedLines(3));
    EXPECT_EQ(doc.m_UndoList.Size(), history);
    EXPECT_EQ(pane.view.DeleteSideOfLine(true), 1);
    EXPECT_EQ(pane.view.Tabify(true, true), NotApplicable);
    EXPECT_EQ(pane.view.SplitLines(true), NotApplicable);
    EXPECT_EQ(pane.view.JoinLines(true), NotApplicable);
}

TEST(BasicViewLines, CutOfAMultiSelectionWhoseCopyRunsOutOfMemoryKeepsEveryLine)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_bEnableMultiSel = true;
    CPaneDoc doc;
    // Long lines: the copy's text is far larger than any other allocation of the cut.
    std::vector<std::u16string> lines;
    for (int i = 0; i < 6; ++i)
        lines.push_back(std::u16string(20000, char16_t(u'a' + i)));
    doc.Load(lines);
    CTestPaneView pane(doc);
    CViewData& d = pane.data();
    d.m_pSelArray = new std::vector<CSel>{MakeSel({3, 4}, {5, 4}, {5, 4}), MakeSel({1, 1}, {2, 1}, {2, 1})};
    d.m_bSel = 1;
    d.m_ptSelStart = {3, 4};
    d.m_ptSelEnd = {5, 4};
    pane.view.SetLogicalCaretData({5, 4}, false);
    const std::vector<CSel> sels = *d.m_pSelArray;
    const size_t history = doc.m_UndoList.Size();
    const bool separatorsBefore = g_bMultiselCopyNL;
    std::u16string text;
    uint32_t kind = 0;
    int32_t status = 0;
    {
        CFailLargeAllocations fail(30000);
        status = pane.view.DeleteLines(true, &text, &kind);
    }
    EXPECT_EQ(status, OutOfMemory);
    EXPECT_EQ(DocLines(doc), lines) << "a cut that could not copy deletes nothing";
    EXPECT_EQ(text, u"");
    ASSERT_NE(d.m_pSelArray, nullptr);
    ASSERT_EQ(d.m_pSelArray->size(), sels.size());
    for (size_t i = 0; i < sels.size(); ++i) {
        EXPECT_EQ(PosText(SelStart((*d.m_pSelArray)[i])), PosText(SelStart(sels[i])));
        EXPECT_EQ(PosText(SelEnd((*d.m_pSelArray)[i])), PosText(SelEnd(sels[i])));
    }
    EXPECT_EQ(d.m_bSel, 1);
    EXPECT_EQ(doc.m_UndoList.Size(), history) << "no step of the failed cut is left";
    EXPECT_EQ(g_bMultiselCopyNL, separatorsBefore);

    // With memory the same cut deletes the lines of both selections.
    EXPECT_EQ(pane.view.DeleteLines(true, &text, &kind), 0);
    EXPECT_EQ(DocLines(doc), (std::vector<std::u16string>{lines[0], lines[2], lines[3], lines[5]}));
    EXPECT_EQ(text.size(), size_t(2 * (20000 + 2)));
    EXPECT_EQ(g_bMultiselCopyNL, separatorsBefore);
}

TEST(BasicViewLines, DeleteLinesOfAMultiSelectionWithoutCut)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_bEnableMultiSel = true;
    CPaneDoc doc;
    doc.Load(NumberedLines(6));
    CTestPaneView pane(doc);
    CViewData& d = pane.data();
    d.m_pSelArray = new std::vector<CSel>{MakeSel({3, 4}, {5, 4}, {5, 4}), MakeSel({1, 1}, {2, 1}, {2, 1})};
    d.m_bSel = 1;
    EXPECT_EQ(pane.view.DeleteLines(false, nullptr, nullptr), 0);
    EXPECT_EQ(DocLines(doc), Numbered({0, 2, 3, 5}));
    EXPECT_EQ(d.m_pSelArray, nullptr);
}

TEST(BasicViewLines, DeleteSideOfLine)
{
    struct CCase {
        const char* name;
        bool right;
        CPointU caret;
        int32_t status;
        std::u16string line;
        int64_t caretX;
    } cases[] = {
        {"right_from_the_middle", true, {3, 1}, 0, u"abc", 3},
        {"left_from_the_middle", false, {3, 1}, 0, u"defgh", 0},
        {"right_at_the_line_end", true, {8, 1}, 1, u"abcdefgh", 8},
        {"left_at_the_line_start", false, {0, 1}, 1, u"abcdefgh", 0},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneDoc doc;
        doc.Load({u"x", u"abcdefgh", u"y"});
        CTestPaneView pane(doc);
        pane.view.SetLogicalCaretData(c.caret, false);
        const size_t history = doc.m_UndoList.Size();
        EXPECT_EQ(pane.view.DeleteSideOfLine(c.right), c.status);
        EXPECT_EQ(doc.Line(1), c.line);
        EXPECT_EQ(pane.Caret().x, c.caretX);
        if (c.status == 1) {
            EXPECT_EQ(doc.m_UndoList.Size(), history) << "nothing deleted leaves the history as it was";
        }
    }
}

TEST(BasicViewLines, DeleteSideOfLineRemembersTheColumnUnlessKept)
{
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep);
        CPaneSettingsGuard settings;
        g_HostSettings.m_bKeepCaretXPos = keep;
        CPaneDoc doc;
        doc.Load({u"abcdefgh"});
        CTestPaneView pane(doc);
        pane.view.SetLogicalCaretData({5, 0}, false);
        pane.data().m_nRememberedX = 17;
        EXPECT_EQ(pane.view.DeleteSideOfLine(false), 0);
        EXPECT_EQ(doc.Line(0), u"fgh");
        EXPECT_EQ(pane.data().m_nRememberedX, keep ? 17 : 0);
    }
}

TEST(BasicViewLines, CopyLines)
{
    CPaneDoc doc;
    doc.Load({u"alpha", u"", u"gamma", u"delta", u"eps"});
    CTestPaneView pane(doc);
    std::u16string text = u"stale";
    uint32_t kind = 0;

    pane.view.SetLogicalCaretData({0, 1}, false);
    EXPECT_EQ(pane.view.CopyLines(text, kind), 1) << "an empty caret line copies nothing";
    EXPECT_EQ(text, u"");
    EXPECT_EQ(kind, 2u);

    pane.view.SetLogicalCaretData({2, 0}, false);
    EXPECT_EQ(pane.view.CopyLines(text, kind), 0);
    EXPECT_EQ(text, u"alpha\r\n");
    EXPECT_EQ(kind, 2u);

    // A partial selection becomes the whole lines and stays so.
    SelectStream(pane, {3, 2}, {2, 3});
    pane.window.Clear();
    EXPECT_EQ(pane.view.CopyLines(text, kind), 0);
    EXPECT_EQ(text, u"gamma\r\ndelta\r\n");
    EXPECT_EQ(kind, 1u);
    EXPECT_EQ(PosText(pane.data().m_ptSelStart), "(0,2)");
    EXPECT_EQ(PosText(pane.data().m_ptSelEnd), "(0,4)");
    EXPECT_EQ(pane.window.m_calls, (std::vector<std::string>{"OnTextEdited", "InvalidateText"}));

    // Inside the last line the end goes past the document's end.
    SelectStream(pane, {1, 4}, {2, 4});
    EXPECT_EQ(pane.view.CopyLines(text, kind), 0);
    EXPECT_EQ(text, u"eps");
    EXPECT_EQ(PosText(pane.data().m_ptSelEnd), "(0,5)");

    pane.data().m_pSelArray = new std::vector<CSel>{MakeSel({0, 0}, {1, 0}, {1, 0})};
    EXPECT_EQ(pane.view.CopyLines(text, kind), 1) << "a multi-selection is not copied as lines";
    EXPECT_EQ(DocLines(doc), (std::vector<std::u16string>{u"alpha", u"", u"gamma", u"delta", u"eps"}));
}

// Cutting or copying lines hands out every U+0000 unit of them: a cut loses nothing after
// such a unit (at a line's start, in its middle or at its end), in memory and from a file.
TEST(BasicViewLines, CutAndCopyOfLinesKeepTheirNulUnits)
{
    const std::u16string Nul(1, u'\0');
    const std::vector<std::u16string> lines = {Nul + u"ab", u"c" + Nul + u"d", u"ef" + Nul, u"g"};
    for (bool fileBacked : {false, true}) {
        SCOPED_TRACE(fileBacked ? "file" : "memory");
        CTempTestFile file(std::string("\0ab\nc\0d\nef\0\ng", 13));
        CPaneDoc doc;
        if (fileBacked)
            ASSERT_GT(doc.OpenFile(file.Path(), 65001, 1, 0, ~uint64_t(0)), 0);
        else
            doc.Load(lines);
        PutNulUnits(doc, lines);  // a file read shows spaces there
        ASSERT_EQ(DocLines(doc), lines);
        CTestPaneView pane(doc);
        std::u16string text;
        uint32_t kind = 0;
        for (int64_t y = 0; y < 3; ++y) {
            pane.view.Deselect();
            pane.view.SetLogicalCaretData({1, y}, false);
            EXPECT_EQ(pane.view.CopyLines(text, kind), 0);
            EXPECT_EQ(text, lines[size_t(y)] + u"\r\n") << "the caret line " << y;
        }
        SelectStream(pane, {1, 0}, {2, 2});
        EXPECT_EQ(pane.view.DeleteLines(true, &text, &kind), 0);
        EXPECT_EQ(text, Nul + u"ab\r\nc" + Nul + u"d\r\nef" + Nul + u"\r\n");
        EXPECT_EQ(DocLines(doc), (std::vector<std::u16string>{u"g"}));
        EXPECT_EQ(pane.view.UndoRedo(false), 1);
        EXPECT_EQ(DocLines(doc), lines);
    }
}

TEST(BasicViewLines, CopyLinesTakesTheHiddenLinesAfterTheCaretLine)
{
    CPaneDoc doc;
    doc.Load({u"shown", u"hidden1", u"hidden2", u"next"});
    SetFilterInForce(doc, true);
    doc.RecordAt(1)->m_byFlags |= LINE_HIDDEN;
    doc.RecordAt(2)->m_byFlags |= LINE_HIDDEN;
    CTestPaneView pane(doc);
    std::u16string text;
    uint32_t kind = 0;
    ASSERT_TRUE(doc.IsHiddenLine(1));
    pane.view.SetLogicalCaretData({0, 0}, false);
    EXPECT_EQ(pane.view.CopyLines(text, kind), 0);
    EXPECT_NE(text.find(u"shown"), std::u16string::npos);
    EXPECT_EQ(text.find(u"next"), std::u16string::npos);
    SetFilterInForce(doc, false);
}

TEST(BasicViewLines, CopyLineOrCutLineOfRowsTheFilterHidesIsNothingToCopy)
{
    // A cell selection whose rows the filter hides all (inside the document, and at its
    // end): nothing to copy (1, the pane's beep), never memory running out; nothing is
    // deleted and the history stays.
    for (const bool atEnd : {false, true}) {
        for (const bool cut : {false, true}) {
            SCOPED_TRACE(std::string(cut ? "Cut Line" : "Copy Line") + (atEnd ? " at the end" : " inside"));
            CPaneDoc doc;
            doc.Load({u"a,b", u"c,d", u"e,f", u"g,h"});
            CTestModes modes;
            doc.m_nCsvMode = modes.Add(u",", false, false);
            doc.m_anSepPos = {4, 8};
            doc.m_bCsvCellMode = 1;
            SetFilterInForce(doc, true);
            const int64_t top = atEnd ? 2 : 1;
            doc.RecordAt(top)->m_byFlags |= LINE_HIDDEN;
            doc.RecordAt(top + 1)->m_byFlags |= LINE_HIDDEN;
            CTestPaneView pane(doc);
            pane.data().m_ptCellAnchor = {0, top};
            pane.data().m_ptCell = {1, top + 1};
            const std::vector<std::u16string> lines = DocLines(doc);
            const size_t undo = doc.m_UndoList.Size();
            std::u16string text = u"stale";
            uint32_t kind = 0;
            const int32_t status = cut ? pane.view.DeleteLines(true, &text, &kind) : pane.view.CopyLines(text, kind);
            EXPECT_EQ(status, 1);
            EXPECT_TRUE(text.empty());
            EXPECT_EQ(DocLines(doc), lines);
            EXPECT_EQ(doc.m_UndoList.Size(), undo);
            EXPECT_FALSE(doc.m_bModified);
            SetFilterInForce(doc, false);
        }
    }
}

TEST(BasicViewLines, CommentNeedsDelimitersOrAnHtmlMode)
{
    struct CCase {
        const char* name;
        uint8_t special;
        std::u16string lineComment, blockBegin, blockEnd;
        bool can;
    } cases[] = {
        {"nothing", 0, u"", u"", u"", false}, {"special_3", 3, u"", u"", u"", false},
        {"block_begin_only", 0, u"", u"/*", u"", false}, {"html", 1, u"", u"", u"", true},
        {"line_comment", 0, u"//", u"", u"", true}, {"block_pair", 0, u"", u"/*", u"*/", true},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneDoc doc;
        CConfigCore& config = doc.Config();
        config.m_CustomizeInfo.m_nSpecialSyntax = c.special;
        CHiliteSlot& slot = config.m_aSlots[0];
        std::fill(std::begin(slot.m_szLowerComment1), std::end(slot.m_szLowerComment1), u'\0');
        std::fill(std::begin(slot.m_szLowerMultiBegin), std::end(slot.m_szLowerMultiBegin), u'\0');
        std::fill(std::begin(slot.m_szLowerMultiEnd), std::end(slot.m_szLowerMultiEnd), u'\0');
        std::copy(c.lineComment.begin(), c.lineComment.end(), slot.m_szLowerComment1);
        std::copy(c.blockBegin.begin(), c.blockBegin.end(), slot.m_szLowerMultiBegin);
        std::copy(c.blockEnd.begin(), c.blockEnd.end(), slot.m_szLowerMultiEnd);
        doc.Load({u"code", u"more"});
        CTestPaneView pane(doc);
        EXPECT_EQ(pane.view.CanComment(), c.can);
        if (!c.can) {
            const size_t history = doc.m_UndoList.Size();
            pane.window.Clear();
            pane.view.Comment(true);
            EXPECT_EQ(DocLines(doc), (std::vector<std::u16string>{u"code", u"more"}));
            EXPECT_EQ(doc.m_UndoList.Size(), history);
            EXPECT_TRUE(pane.window.m_calls.empty());
        }
    }
}

TEST(BasicViewLines, SplitAndJoinRefusals)
{
    CPaneDoc doc;
    doc.Load({u"a b c", u"d e f"});
    CTestPaneView pane(doc);
    EXPECT_FALSE(pane.view.CanSplitLines());
    EXPECT_EQ(pane.view.SplitLines(true), NotApplicable) << "a document that is not wrapped";
    doc.m_byWrapMode = 1;
    EXPECT_EQ(pane.view.SplitLines(true), 1) << "no selection";
    EXPECT_EQ(pane.view.JoinLines(true), 1) << "no selection";
    SelectStream(pane, {0, 0}, {1, 1});
    pane.data().m_bBox = 1;
    EXPECT_EQ(pane.view.SplitLines(true), NotApplicable) << "a box";
    EXPECT_EQ(pane.view.JoinLines(true), NotApplicable) << "a box";
    pane.data().m_bBox = 0;
    doc.m_nCsvMode = 1;
    EXPECT_EQ(pane.view.JoinLines(true), NotApplicable) << "separated values";
    doc.m_nCsvMode = 0;
    SetFilterInForce(doc, true);
    EXPECT_EQ(pane.view.JoinLines(true), NotApplicable) << "under a filter";
    SetFilterInForce(doc, false);
    EXPECT_EQ(DocLines(doc), (std::vector<std::u16string>{u"a b c", u"d e f"}));
    EXPECT_EQ(pane.view.JoinLines(true), 0);
    EXPECT_EQ(doc.GetLogicalLines(), 1);
}

// Join Lines and Delete Wrap Line Breaks over a selection: the text, the caret and the
// selection after the join; Undo gives the text, caret and selection of before it, Redo
// the text of after it.
/// Whether the join table below checks the caret and selection after Redo too.
bool g_bCheckRedoSelection = false;

void JoinThenUndoAndRedo()
{
    struct CCase {
        const char* name;
        bool join;
        CPointU anchor, end;
        std::vector<std::u16string> joined;
        CPointU joinedEnd;
    } cases[] = {
        {"join_forward", true, {0, 0}, {2, 2}, {u"ab cd ef", u"", u"gh"}, {8, 0}},
        {"join_backward", true, {2, 2}, {0, 0}, {u"ab cd ef", u"", u"gh"}, {8, 0}},
        {"wrap_breaks_inside_lines", false, {1, 0}, {1, 2}, {u"ab  cdef", u"", u"gh"}, {7, 0}},
        {"two_groups", true, {0, 0}, {2, 4}, {u"ab cd ef", u"", u"gh"}, {2, 2}},
    };
    const std::vector<std::u16string> before = {u"ab", u"  cd", u"ef", u"", u"gh"};
    for (bool fileBacked : {false, true}) {
        for (const CCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (fileBacked ? " file" : " memory"));
            CTempTestFile file("ab\n  cd\nef\n\ngh");
            CPaneDoc doc;
            if (fileBacked)
                ASSERT_GT(doc.OpenFile(file.Path(), 65001, 1, 0, ~uint64_t(0)), 0);
            else
                doc.Load(before);
            CTestPaneView pane(doc);
            SelectStream(pane, c.anchor, c.end);
            bool partly = true;
            ASSERT_EQ(pane.view.JoinLines(c.join, &partly), 0);
            EXPECT_FALSE(partly);
            EXPECT_EQ(DocLines(doc), c.joined);
            const CPointU top = c.anchor.y < c.end.y || (c.anchor.y == c.end.y && c.anchor.x < c.end.x) ? c.anchor : c.end;
            auto expectSelection = [&](CPointU start, CPointU end, const char* when) {
                SCOPED_TRACE(when);
                EXPECT_EQ(pane.data().m_bSel, 1);
                EXPECT_EQ(pane.data().m_ptSelStart.x, start.x);
                EXPECT_EQ(pane.data().m_ptSelStart.y, start.y);
                EXPECT_EQ(pane.data().m_ptSelEnd.x, end.x);
                EXPECT_EQ(pane.data().m_ptSelEnd.y, end.y);
                EXPECT_EQ(pane.Caret().x, end.x);
                EXPECT_EQ(pane.Caret().y, end.y);
            };
            expectSelection(top, c.joinedEnd, "after the join");
            ASSERT_EQ(pane.view.UndoRedo(false), 1);
            EXPECT_EQ(DocLines(doc), before);
            expectSelection(c.anchor, c.end, "after Undo");
            ASSERT_EQ(pane.view.UndoRedo(true), 1);
            EXPECT_EQ(DocLines(doc), c.joined);
            if (g_bCheckRedoSelection)
                expectSelection(top, c.joinedEnd, "after Redo");
        }
    }
}

TEST(BasicViewLines, JoinThenUndoRestoresTheCaretAndTheSelection)
{
    JoinThenUndoAndRedo();
}

// Redo of a join puts back the caret and selection of after it.
TEST(BasicViewLines, RedoOfAJoinRestoresTheCaretAndTheSelection)
{
    g_bCheckRedoSelection = true;
    JoinThenUndoAndRedo();
    g_bCheckRedoSelection = false;
}

TEST(BasicViewLines, TabifyNeedsASelectionUnlessWholeDocument)
{
    CPaneDoc doc;
    doc.Load({u"\tx", u"\ty"});
    CTestPaneView pane(doc);
    EXPECT_EQ(pane.view.Tabify(false, false), 1);
    EXPECT_EQ(doc.Line(0), u"\tx");
    EXPECT_EQ(pane.view.Tabify(false, true), 0);
    EXPECT_EQ(doc.Line(0).find(u'\t'), std::u16string::npos);
    EXPECT_EQ(doc.Line(1).find(u'\t'), std::u16string::npos);
    pane.data().m_bBox = 1;
    EXPECT_FALSE(pane.view.CanTabify());
}

}  // namespace

namespace {

/// A progress display whose user cancels at the first report.
class CCancellingProgress : public CDocProgress {
public:
    bool ReportPos(int64_t, int64_t, bool) override
    {
        ++m_nReports;
        return false;
    }
    int m_nReports = 0;
};

TEST(BasicViewLines, CancelledLineDeleteThatRemovedNothingLeavesNoUndoStep)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_bFilterLimit = false;
    CPaneDoc doc;
    doc.Load(NumberedLines(6));
    SetFilterInForce(doc, true);
    doc.RecordAt(2)->m_byFlags |= LINE_HIDDEN;
    CCancellingProgress progress;
    doc.m_pEditProgress = &progress;
    CTestPaneView pane(doc);
    SelectStream(pane, {1, 1}, {2, 4});
    const size_t history = doc.m_UndoList.Size();
    const bool modified = doc.m_bModified != 0;
    EXPECT_EQ(pane.view.DeleteLines(false, nullptr, nullptr), 1);
    EXPECT_GT(progress.m_nReports, 0) << "the filtered deletion reported progress";
    EXPECT_EQ(DocLines(doc), NumberedLines(6));
    EXPECT_EQ(doc.m_UndoList.Size(), history) << "nothing changed: the history is cut back";
    EXPECT_EQ(doc.m_bModified != 0, modified);
    doc.m_pEditProgress = nullptr;
    SetFilterInForce(doc, false);
}

// ---- tabs and spaces, trimming: what the user sees after them, and their failures -------

/// The screen column the layout gives the unit at x of the text.
int ScreenColumn(CPaneDoc& doc, const std::u16string& text, size_t x)
{
    return GetTextWidth<true>(&doc, text.data(), int32_t(text.size()), int32_t(x), -1);
}

/// The document's text with its steps, the flag and what the prompt was asked.
struct CSeenState {
    std::vector<std::u16string> lines;
    size_t undo;
    bool modified;
};
CSeenState SeenState(CPaneDoc& doc)
{
    return {DocLines(doc), doc.m_UndoList.Size(), doc.m_bModified != 0};
}

// Tabs made spaces keep the text after them on its screen column, whatever cluster stands
// before the tab: combining marks beyond U+036F, a supplementary variation selector and a
// Thai vowel sign are no cells of their own (on main they took one, and the text after the
// tab moved right or left).
TEST(BasicViewLines, UntabifyKeepsTheTextAfterEveryTabOnItsScreenColumn)
{
    const std::u16string clusters[] = {
        u"a", u"\u3042", u"e\u0301", u"\u0483", u"a\u20D0", u"\U0001F600", u"\u2764\uFE0F", u"a\U000E0100",
        u"\u1100\u1161\u11A8", u"a\u200D", std::u16string(1, char16_t(0xD800)), std::u16string(1, char16_t(0xDC00)),
        std::u16string(1, u'\0'), u"\u00A0", u"\u0E01\u0E31", u"\u0915\u094D", u"\U0001F44D\U0001F3FD"};
    for (const std::u16string& cluster : clusters) {
        SCOPED_TRACE(PrintableUnits(cluster));
        CPaneDoc doc;
        doc.Config().m_CustomizeInfo.m_nTabSpace = 4;
        const std::u16string line = u"x" + cluster + u"\ty" + cluster + u"\tz";
        doc.Load({line, u"\tb"});
        CTestPaneView pane(doc);
        const int yBefore = ScreenColumn(doc, line, line.find(u'y'));
        const int zBefore = ScreenColumn(doc, line, line.size() - 1);
        EXPECT_EQ(pane.view.Tabify(false, true), 0);
        const std::u16string now = doc.Line(0);
        EXPECT_EQ(now.find(u'\t'), std::u16string::npos) << PrintableUnits(now);
        EXPECT_EQ(ScreenColumn(doc, now, now.find(u'y')), yBefore) << PrintableUnits(now);
        EXPECT_EQ(ScreenColumn(doc, now, now.size() - 1), zBefore) << PrintableUnits(now);
        EXPECT_EQ(doc.Line(1), u"    b");
    }
}

// Tabs made spaces that would make a line longer than the longest line the core keeps
// (67,108,860 units) convert no line: the user is told, and no step or flag is left (on
// main the line became 68,850,000 units long).
TEST(BasicViewLines, UntabifyThatWouldPassTheLongestLineChangesNothingAndSaysWhy)
{
    CPaneDoc doc;
    doc.Config().m_CustomizeInfo.m_nTabSpace = 255;
    doc.Load({u"\ta", std::u16string(270000, u'\t')});
    CTestPaneView pane(doc);
    CScriptedPrompt prompt;
    doc.m_pPrompt = &prompt;
    const CSeenState before = SeenState(doc);
    EXPECT_EQ(pane.view.Tabify(false, true), 0);
    const CSeenState after = SeenState(doc);
    EXPECT_EQ(after.lines, before.lines);
    EXPECT_EQ(after.undo, before.undo);
    EXPECT_EQ(after.modified, before.modified);
    EXPECT_EQ(prompt.m_asked, (std::vector<std::string>{"ErrorCode " + std::to_string(int32_t(0xA0000035u))}));
    doc.m_pPrompt = nullptr;
}

// Commenting out a line as long as the editor keeps changes nothing and says it is too long,
// in the line and the block forms (on main the line grew past the longest line).
TEST(BasicViewLines, CommentOutOfALineAtTheLongestChangesNothingAndSaysTooLong)
{
    for (const bool block : {false, true}) {
        SCOPED_TRACE(block ? "block" : "line");
        CPaneDoc doc;
        CCustomizeInfo& info = doc.Config().m_CustomizeInfo;
        std::copy_n(u"//", 3, info.m_szNewLineComment1);
        std::copy_n(u"/*", 3, info.m_szMultiCommentBegin);
        std::copy_n(u"*/", 3, info.m_szMultiCommentEnd);
        CHiliteSlot& slot = doc.Config().m_aSlots[0];
        std::copy_n(u"//", 3, slot.m_szLowerComment1);
        std::copy_n(u"/*", 3, slot.m_szLowerMultiBegin);
        std::copy_n(u"*/", 3, slot.m_szLowerMultiEnd);
        doc.Load({u"a", std::u16string(size_t(MaxLineUnits - 1), u'x'), u"b"});
        CTestPaneView pane(doc);
        CScriptedPrompt prompt;
        doc.m_pPrompt = &prompt;
        if (block)
            SelectStream(pane, {1, 1}, {5, 1});
        else
            SelectStream(pane, {0, 0}, {0, 2});
        const CSeenState before = SeenState(doc);
        pane.view.Comment(true);
        const CSeenState after = SeenState(doc);
        EXPECT_EQ(doc.GetLineLength(1, true), MaxLineUnits - 1);
        EXPECT_EQ(after.undo, before.undo);
        EXPECT_EQ(after.modified, before.modified);
        EXPECT_EQ(prompt.m_asked, (std::vector<std::string>{"ErrorCode " + std::to_string(int32_t(0xA0000035u))}));
        doc.m_pPrompt = nullptr;
    }
}

// A conversion whose copy of a long line finds no memory leaves that line and the lines
// after it as they were and says so; the line converted before it keeps its one step,
// which Undo takes back (on main std::bad_alloc left the command).
TEST(BasicViewLines, TabifyingALongLineWithoutMemoryKeepsItAndSaysWhy)
{
    struct CCase {
        bool toTabs;
        std::u16string first, firstAfter, longLine;
    };
    std::u16string spaces(2000000, u' ');
    spaces += u"x";
    std::u16string tabs(2000000, u'a');
    for (size_t i = 0; i < tabs.size(); i += 7)
        tabs[i] = u'\t';
    const CCase cases[] = {{true, u"    a", u"\ta", spaces}, {false, u"\ta", u"    a", tabs}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.toTabs ? "spaces to tabs" : "tabs to spaces");
        CPaneDoc doc;
        doc.Config().m_CustomizeInfo.m_nTabSpace = 4;
        doc.Load({c.first, c.longLine, c.first});
        CTestPaneView pane(doc);
        CScriptedPrompt prompt;
        doc.m_pPrompt = &prompt;
        const CSeenState before = SeenState(doc);
        {
            CFailLargeAllocations fail(1 << 20);
            EXPECT_EQ(pane.view.Tabify(c.toTabs, true), 0);
        }
        EXPECT_EQ(DocLines(doc), (std::vector<std::u16string>{c.firstAfter, c.longLine, c.first}));
        EXPECT_TRUE(doc.m_bModified);
        EXPECT_EQ(prompt.m_asked, (std::vector<std::string>{"ErrorCode " + std::to_string(OutOfMemory)}));
        EXPECT_EQ(pane.view.UndoRedo(false), 1);
        EXPECT_EQ(DocLines(doc), before.lines);
        EXPECT_EQ(doc.m_UndoList.Size(), before.undo);
        doc.m_pPrompt = nullptr;
    }
}

// Trimming a line whose blanks find no memory to be recorded keeps them and says so; the
// lines trimmed before it keep their steps (on main std::bad_alloc left the command).
TEST(BasicViewLines, TrimmingALongLineWithoutMemoryKeepsItsBlanksAndSaysWhy)
{
    CPaneDoc doc;
    const std::u16string blanks = u"x" + std::u16string(2000000, u' ');
    doc.Load({u"a \t\u3000", blanks, u"b  "});
    CScriptedPrompt prompt;
    doc.m_pPrompt = &prompt;
    int32_t trimmed = -1;
    {
        CFailLargeAllocations fail(1 << 20);
        trimmed = doc.TrimRight(-1, 0);
    }
    EXPECT_EQ(trimmed, 1);
    EXPECT_EQ(DocLines(doc), (std::vector<std::u16string>{u"a", blanks, u"b  "}));
    EXPECT_EQ(prompt.m_asked, (std::vector<std::string>{"ErrorCode " + std::to_string(OutOfMemory)}));
    doc.m_pPrompt = nullptr;
    // With memory the rest goes.
    EXPECT_EQ(doc.TrimRight(-1, 0), 1);
    EXPECT_EQ(DocLines(doc), (std::vector<std::u16string>{u"a", u"x", u"b"}));
}

/// The caret and the selection as the user sees them.
std::string SelSeen(CTestPaneView& pane)
{
    const CViewData& d = pane.data();
    std::string s = d.m_bSel ? "sel " + PosText(d.m_ptSelStart) + "-" + PosText(d.m_ptSelEnd) + "; " : "";
    return s + "caret " + PosText(pane.Caret());
}

// Undo of commenting and of removing trailing blanks gives back the caret and the
// selection the command found (on main commenting a selection left a caret without it,
// and Undo of a trim put the caret at the last line it trimmed); a command that changes
// nothing leaves no step.
TEST(BasicViewLines, UndoOfCommentingAndTrimmingGivesBackTheCaretAndSelection)
{
    struct CCase {
        const char* name;
        bool select;
        std::function<void(ov::CBasicView&)> run;
    };
    const CCase cases[] = {
        {"comment a selection", true, [](ov::CBasicView& v) { v.Comment(true); }},
        {"comment the caret line", false, [](ov::CBasicView& v) { v.Comment(true); }},
        {"uncomment a selection", true, [](ov::CBasicView& v) { v.Comment(false); }},
        {"trim with a selection", true, [](ov::CBasicView& v) { v.TrimTrailingBlanks(); }},
        {"trim at the caret", false, [](ov::CBasicView& v) { v.TrimTrailingBlanks(); }},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneDoc doc;
        std::copy_n(u"//", 3, doc.Config().m_CustomizeInfo.m_szNewLineComment1);
        std::copy_n(u"//", 3, doc.Config().m_aSlots[0].m_szLowerComment1);
        const std::vector<std::u16string> lines{u"//one  ", u"two\t", u"  //three \u3000", u"four  "};
        doc.Load(lines);
        CTestPaneView pane(doc);
        if (c.select) {
            SelectStream(pane, {2, 1}, {3, 2});
        } else {
            pane.view.SetLogicalCaretData({3, 2}, false);
        }
        const std::string before = SelSeen(pane);
        const size_t history = doc.m_UndoList.Size();
        c.run(pane.view);
        ASSERT_NE(DocLines(doc), lines) << "the command changed the text";
        EXPECT_EQ(pane.view.UndoRedo(false), 1);
        EXPECT_EQ(DocLines(doc), lines);
        EXPECT_EQ(SelSeen(pane), before);
        EXPECT_EQ(doc.m_UndoList.Size(), history);
    }
    // Nothing to remove, nothing to uncomment: no step.
    CPaneDoc doc;
    std::copy_n(u"//", 3, doc.Config().m_CustomizeInfo.m_szNewLineComment1);
    std::copy_n(u"//", 3, doc.Config().m_aSlots[0].m_szLowerComment1);
    doc.Load({u"a", u"b"});
    CTestPaneView pane(doc);
    const size_t history = doc.m_UndoList.Size();
    EXPECT_EQ(pane.view.TrimTrailingBlanks(), 1);
    SelectStream(pane, {0, 0}, {1, 1});
    pane.view.Comment(false);
    EXPECT_EQ(DocLines(doc), (std::vector<std::u16string>{u"a", u"b"}));
    EXPECT_EQ(doc.m_UndoList.Size(), history);
    EXPECT_FALSE(doc.m_bModified);
}

// Removing trailing blanks leaves the selection's ends inside their lines.
TEST(BasicViewLines, TrimmingKeepsTheSelectionInsideItsLines)
{
    CPaneDoc doc;
    doc.Load({u"ab    ", u"cd    ", u"ef"});
    CTestPaneView pane(doc);
    SelectStream(pane, {5, 0}, {1, 2});
    EXPECT_EQ(pane.view.TrimTrailingBlanks(), 0);
    EXPECT_EQ(DocLines(doc), (std::vector<std::u16string>{u"ab", u"cd", u"ef"}));
    EXPECT_EQ(SelSeen(pane), "sel (2,0)-(1,2); caret (1,2)");
}

// Tabs made spaces over a selection keep both of its ends on their screen columns: a top
// kept at its old index stood past the end of its shortened line on main.
TEST(BasicViewLines, SpacesToTabsKeepsBothEndsOfTheSelectionOnTheirScreenColumns)
{
    CPaneDoc doc;
    doc.Config().m_CustomizeInfo.m_nTabSpace = 4;
    doc.Load({u"        x", u"    y"});
    CTestPaneView pane(doc);
    SelectStream(pane, {6, 0}, {5, 1});
    EXPECT_EQ(pane.view.Tabify(true, false), 0);
    EXPECT_EQ(DocLines(doc), (std::vector<std::u16string>{u"\t\tx", u"\ty"}));
    // Column 6 lies inside the second tab: the start goes to a place on the line.
    EXPECT_LE(pane.data().m_ptSelStart.x, 3);
    EXPECT_EQ(PosText(pane.data().m_ptSelEnd), "(2,1)");
    EXPECT_EQ(PosText(pane.Caret()), "(2,1)");
    // A start on a tab stop stays on it.
    CPaneDoc second;
    second.Config().m_CustomizeInfo.m_nTabSpace = 4;
    second.Load({u"        x", u"    y"});
    CTestPaneView other(second);
    SelectStream(other, {8, 0}, {5, 1});
    EXPECT_EQ(other.view.Tabify(true, false), 0);
    EXPECT_EQ(SelSeen(other), "sel (2,0)-(2,1); caret (2,1)");
}

// The whole-document conversion of a narrowed document converts every line, those
// outside the part too; Undo of that step waits while the document is narrowed and takes
// every line back once it is widened.
TEST(BasicViewLines, WholeDocumentConversionOfANarrowedDocumentConvertsEveryLine)
{
    CPaneDoc doc;
    doc.Config().m_CustomizeInfo.m_nTabSpace = 4;
    const std::vector<std::u16string> lines{u"\ta", u"\tb", u"\tc", u"\td"};
    doc.Load(lines);
    doc.m_nRestrictTop = 1;
    doc.m_nRestrictBottom = 3;
    CTestPaneView pane(doc);
    pane.view.SetLogicalCaretData({1, 1}, false);
    EXPECT_EQ(pane.view.Tabify(false, true), 0);
    EXPECT_EQ(DocLines(doc), (std::vector<std::u16string>{u"    a", u"    b", u"    c", u"    d"}));
    EXPECT_EQ(PosText(pane.Caret()), "(4,1)");
    EXPECT_NE(pane.view.UndoRedo(false), 1) << "Undo waits while narrowed";
    EXPECT_EQ(DocLines(doc)[0], u"    a");
    doc.m_nRestrictTop = 0;
    doc.m_nRestrictBottom = -1;
    EXPECT_EQ(pane.view.UndoRedo(false), 1);
    EXPECT_EQ(DocLines(doc), lines);
}

// Every allocation of a line command may find no memory: the command then either changes
// nothing and leaves no step, or keeps what it changed as one step that Undo takes back
// exactly (or, when the history itself found no memory, with the history given up);
// nothing leaves the command but its answer, which outside a scope that can give up would
// stop the program (the failing allocation swept over every allocation the command makes,
// each run on a fresh document).
TEST(BasicViewLines, EveryAllocationOfALineCommandMayFailWithoutLosingText)
{
    struct CCase {
        const char* name;
        bool wrap;
        std::function<void(CTestPaneView&)> select;
        std::function<void(ov::CBasicView&)> run;
    };
    const auto lines3 = [](CTestPaneView& p) { SelectStream(p, {0, 0}, {0, 3}); };
    const auto part = [](CTestPaneView& p) { SelectStream(p, {1, 0}, {2, 1}); };
    const auto multi = [](CTestPaneView& p) {
        CViewData& d = p.data();
        d.m_pSelArray = new std::vector<CSel>{MakeSel({1, 2}, {3, 2}, {3, 2}), MakeSel({0, 0}, {2, 0}, {2, 0})};
        d.m_bSel = 1;
        d.m_ptSelStart = {1, 2};
        d.m_ptSelEnd = {3, 2};
        p.view.SetLogicalCaretData({3, 2}, false);
    };
    const auto caret = [](CTestPaneView& p) { p.view.SetLogicalCaretData({2, 1}, false); };
    const CCase cases[] = {
        {"comment lines", false, lines3, [](ov::CBasicView& v) { v.Comment(true); }},
        {"comment a part", false, part, [](ov::CBasicView& v) { v.Comment(true); }},
        {"comment selections", false, multi, [](ov::CBasicView& v) { v.Comment(true); }},
        {"uncomment the caret line", false, caret, [](ov::CBasicView& v) { v.Comment(false); }},
        {"spaces to tabs", false, lines3, [](ov::CBasicView& v) { v.Tabify(true, false); }},
        {"tabs to spaces", false, caret, [](ov::CBasicView& v) { v.Tabify(false, true); }},
        {"Tab", false, lines3, [](ov::CBasicView& v) { v.Tab(false); }},
        {"Shift+Tab", false, lines3, [](ov::CBasicView& v) { v.Tab(true); }},
        {"trim", false, caret, [](ov::CBasicView& v) { v.TrimTrailingBlanks(); }},
        {"split", true, lines3, [](ov::CBasicView& v) { v.SplitLines(false); }},
        {"split keeping words", true, lines3, [](ov::CBasicView& v) { v.SplitLines(true); }},
        {"join", false, lines3, [](ov::CBasicView& v) { v.JoinLines(true); }},
    };
    const std::vector<std::u16string> lines{u"//    alpha beta gamma  ", u"\t  delta /* epsilon */\t",
                                            u"    // zeta eta theta iota", u"kappa"};
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        bool spent = true;
        int failures = 0;
        for (int64_t at = 1; spent && at < 4000; ++at) {
            CPaneDoc doc;
            CCustomizeInfo& info = doc.Config().m_CustomizeInfo;
            info.m_nTabSpace = 4;
            std::copy_n(u"//", 3, info.m_szNewLineComment1);
            std::copy_n(u"/*", 3, info.m_szMultiCommentBegin);
            std::copy_n(u"*/", 3, info.m_szMultiCommentEnd);
            CHiliteSlot& slot = doc.Config().m_aSlots[0];
            std::copy_n(u"//", 3, slot.m_szLowerComment1);
            std::copy_n(u"/*", 3, slot.m_szLowerMultiBegin);
            std::copy_n(u"*/", 3, slot.m_szLowerMultiEnd);
            if (c.wrap) {
                doc.m_nFixedWrapWidth = 6;
                doc.m_byWrapMode = 2;
            }
            doc.Load(lines);
            CTestPaneView pane(doc);
            // The command finds a step to undo and one to redo, and an unmodified document.
            pane.view.SetLogicalCaretData({0, 3}, false);
            pane.view.TypeString(u"X", false);
            pane.view.TypeString(u"Y", false);
            pane.view.UndoRedo(false);
            doc.m_bModified = 0;
            const std::vector<std::u16string> base = DocLines(doc);
            const auto steps = [&](bool redo) {
                return (redo ? doc.IsRedoEmpty() : doc.IsUndoEmpty()) ? 0 : doc.GetUndoGroupCount(redo, -1);
            };
            const auto undoBefore = steps(false), redoBefore = steps(true);
            CScriptedPrompt prompt;
            doc.m_pPrompt = &prompt;
            c.select(pane);
            // The test window's record of calls takes no allocation the sweep counts, nor
            // does the first update frame's list of documents (made once).
            pane.window.m_calls.reserve(4096);
            {
                const ov::CUpdateFrame warm;
            }
            prompt.m_asked.reserve(64);
            const size_t history = doc.m_UndoList.Size();
            bool threw = false;
            {
                const CFailOneAllocation fail(at);
                try {
                    c.run(pane.view);
                } catch (const std::exception& e) {
                    threw = true;
                    ADD_FAILURE() << "allocation " << at << " left the command: " << e.what();
                } catch (...) {
                    threw = true;
                }
                spent = CFailOneAllocation::Spent();
            }
            doc.m_pPrompt = nullptr;
            EXPECT_FALSE(threw) << "allocation " << at;
            if (threw)
                break;
            failures += spent ? 1 : 0;
            // The caret and every selection end stay inside their lines.
            const auto inside = [&](CPointU p) {
                return p.y >= 0 && p.y < doc.GetLineCount() && p.x >= 0 && p.x <= doc.GetLineLength(p.y, false);
            };
            const CViewData& d = pane.data();
            EXPECT_TRUE(inside(pane.Caret())) << "allocation " << at << " caret " << PosText(pane.Caret());
            if (d.m_bSel) {
                EXPECT_TRUE(inside(d.m_ptSelStart) && inside(d.m_ptSelEnd)) << "allocation " << at;
            }
            if (d.m_pSelArray) {
                for (const CSel& sel : *d.m_pSelArray) {
                    EXPECT_TRUE(inside({sel.m_nStartPos, sel.m_nStartLine}) && inside({sel.m_nEndPos, sel.m_nEndLine}))
                        << "allocation " << at;
                }
            }
            if (DocLines(doc) == base) {
                EXPECT_EQ(doc.m_UndoList.Size(), history) << "allocation " << at << ": no change, no step";
                EXPECT_EQ(steps(true), redoBefore) << "allocation " << at << ": no change keeps Redo";
                EXPECT_EQ(doc.m_bModified, 0) << "allocation " << at << ": no change, not modified";
                continue;
            }
            EXPECT_NE(doc.m_bModified, 0) << "allocation " << at << ": a change marks the document modified";
            EXPECT_EQ(steps(true), 0) << "allocation " << at << ": a change takes Redo";
            // A history that found no memory for a record was given up whole (no step
            // offered); else the step takes the change back.
            if (doc.IsUndoEmpty())
                continue;
            EXPECT_EQ(steps(false), undoBefore + 1) << "allocation " << at << ": one step";
            EXPECT_EQ(pane.view.UndoRedo(false), 1) << "allocation " << at;
            EXPECT_EQ(DocLines(doc), base) << "allocation " << at << ": Undo gives the text back";
        }
        EXPECT_GT(failures, 0) << "the command allocates";
        EXPECT_FALSE(spent) << "the sweep reached a run without a failure";
    }
}

// Splitting lines at their wrap points never cuts a character: a surrogate pair, a base
// and its marks or selector, stay on one line, and the lines put together again are the
// line that was split (seeded lines of pairs, marks, wide characters, tabs and blanks at
// several wrap widths).
TEST(BasicViewLines, SplittingLinesNeverCutsACharacter)
{
    const std::u16string pieces[] = {u"a", u"b", u" ", u"\t", u"\u3042", u"e\u0301", u"a\u0483\u0483", u"a\u20D0",
                                     u"\u0E01\u0E31", u"a\U000E0100", u"\U0001F600", u"\U00020000", u"x\u3000"};
    const auto joins = [](char16_t c) {
        return (c >= 0xDC00 && c <= 0xDFFF) || (c >= 0x0300 && c <= 0x036F) || c == 0x0483 || c == 0x20D0 ||
               c == 0x0E31;
    };
    std::mt19937 rng(4711);
    int splits = 0;
    for (int run = 0; run < 60; ++run) {
        std::vector<std::u16string> lines;
        for (int y = 0; y < 3; ++y) {
            std::u16string line;
            for (int k = int(rng() % 40); k > 0; --k)
                line += pieces[rng() % std::size(pieces)];
            lines.push_back(line);
        }
        CPaneDoc doc;
        doc.Config().m_CustomizeInfo.m_nTabSpace = 4;
        doc.m_bCheckChars = 1;
        doc.m_nFixedWrapWidth = 5 + int(rng() % 12);
        doc.m_byWrapMode = 2;
        doc.Load(lines);
        CTestPaneView pane(doc);
        SelectStream(pane, {0, 0}, {int64_t(lines.back().size()), 2});
        SCOPED_TRACE("run " + std::to_string(run) + " width " + std::to_string(doc.m_nFixedWrapWidth));
        const int32_t status = pane.view.SplitLines(false);
        if (status != 0)
            continue;
        const std::vector<std::u16string> now = DocLines(doc);
        splits += int(now.size() - lines.size());
        std::u16string joinedNow, joinedBefore;
        for (const std::u16string& l : lines)
            joinedBefore += l;
        for (size_t y = 0; y < now.size(); ++y) {
            joinedNow += now[y];
            if (y > 0 && !now[y].empty() && !now[y - 1].empty()) {
                EXPECT_FALSE(joins(now[y][0]) || (now[y][0] == 0xDB40 && now[y].size() > 1 && now[y][1] == 0xDD00))
                    << "line " << y << " begins inside a character: " << PrintableUnits(now[y]);
            }
        }
        EXPECT_EQ(PrintableUnits(joinedNow), PrintableUnits(joinedBefore));
    }
    EXPECT_GT(splits, 0);
}

}  // namespace
