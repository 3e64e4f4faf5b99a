// A line split by a typed Enter or by pasted lines: where the line's marks go (the hidden
// flag of a line filter goes with the line's start, one rule for both roads, so that the join
// of Undo gives it back), and a break whose new line record cannot be made leaves the line
// whole, records nothing and tells the user.

#include "core/runtime/platform/no_memory.h"
#include "core/view/basic_view.h"
#include "tests/support/alloc/alloc_countdown.h"
#include "tests/support/document/test_filter.h"
#include "tests/view/hostile_stores.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using ov::test::EStore;
using ov::test::FillStore;
using ov::test::StepsOffered;

/// The lines with their marks: "~" before a hidden line, "*" before a bookmarked one.
std::string Marked(CPaneDoc& doc)
{
    std::string out;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y) {
        const CStrLine* rec = doc.RecordAt(y);
        out += (rec->m_byFlags & LINE_HIDDEN) ? "~" : "";
        out += (rec->m_byFlags & LINE_BOOKMARK) ? "*" : "";
        for (const char16_t c : doc.GetLineText(y))
            out += char(c);
        out += "|";
    }
    return out;
}

/// "aa", "bb", "cc" under a filter that hides the bookmarked line 1.
void LoadHiddenMarked(CPaneDoc& doc)
{
    doc.Load({u"aa", u"bb", u"cc"});
    g_HostSettings.m_bFilterLimit = false;
    SetFilterInForce(doc, true);
    doc.RecordAt(1)->m_byFlags |= LINE_HIDDEN | LINE_BOOKMARK;
    doc.m_nBookmarks = 1;
    doc.SetViewLines(0, doc.GetLineCount(), -1, false);
}

TEST(LineSplitMarks, TheHiddenFlagGoesWithTheLinesStartOnATypedBreakAndOnAPaste)
{
    struct CCase {
        bool paste;
        int64_t x;
        const char* split;  // the lines after the split
    };
    const CCase cases[] = {
        {false, 0, "aa||~*bb|cc|"},   {false, 1, "aa|~b|*b|cc|"},   {false, 2, "aa|~*bb||cc|"},
        {true, 0, "aa|X|~*Ybb|cc|"}, {true, 1, "aa|~bX|*Yb|cc|"}, {true, 2, "aa|~*bbX|Y|cc|"},
    };
    CPaneSettingsGuard settings;
    for (const CCase& c : cases) {
        SCOPED_TRACE(std::string(c.paste ? "paste" : "typed break") + " at " + std::to_string(c.x));
        CPaneDoc doc;
        LoadHiddenMarked(doc);
        CTestPaneView pane(doc);
        const std::string before = Marked(doc);
        doc.GetEditState().m_bNewUndoGroup = true;
        if (c.paste) {
            CPointU at{c.x, 1};
            ASSERT_EQ(doc.InsertStringLogical(at, u"X\nY", false, false, false, 0, 0, CDocCore::CInsertOptions{}), 0);
        } else {
            doc.InsertCharLogical({c.x, 1}, u'\n', 0xFF, true);
        }
        EXPECT_EQ(Marked(doc), c.split);
        EXPECT_EQ(doc.m_nBookmarks.load(), 1);
        // Undo takes the break back also where its first part is hidden (the replay deletes
        // what was typed, not the visible text only).
        ASSERT_EQ(pane.view.UndoRedo(false), 1);
        EXPECT_EQ(Marked(doc), before) << "after Undo";
        ASSERT_EQ(pane.view.UndoRedo(true), 1);
        EXPECT_EQ(Marked(doc), c.split) << "after Redo";
        EXPECT_EQ(doc.m_nBookmarks.load(), 1);
    }
}

// Enter typed or lines pasted, then a filter hides a part of the split line: Undo still takes
// the break back (a replay deletes what the step put in, hidden or not), and Redo puts it again.
TEST(LineSplitMarks, UndoTakesABreakBackAfterAFilterHidItsLines)
{
    CPaneSettingsGuard settings;
    for (const bool paste : {false, true}) {
        for (const int hidden : {1, 2, 3}) {
            SCOPED_TRACE(std::string(paste ? "paste" : "Enter") + ", hidden " + std::to_string(hidden));
            CPaneDoc doc;
            doc.Load({u"aa", u"bb", u"cc"});
            CTestPaneView pane(doc);
            pane.view.SetLogicalCaretData({1, 1}, false);
            if (paste)
                pane.view.Paste(u"X\nY", 1, false, false, nullptr);
            else
                pane.view.Type(u'\r');
            const std::u16string split = doc.GetText();
            g_HostSettings.m_bFilterLimit = false;
            SetFilterInForce(doc, true);
            for (int64_t y : {1, 2})
                if (hidden & (1 << (y - 1)))
                    doc.RecordAt(y)->m_byFlags |= LINE_HIDDEN;
            doc.SetViewLines(0, doc.GetLineCount(), -1, false);
            ASSERT_EQ(pane.view.UndoRedo(false), 1);
            EXPECT_TRUE(doc.GetText() == u"aa\nbb\ncc") << "Undo gives the line back";
            ASSERT_EQ(pane.view.UndoRedo(true), 1);
            EXPECT_TRUE(doc.GetText() == split) << "Redo splits it again";
        }
    }
}

void* NoPages(uint64_t)
{
    return nullptr;
}

/// Empty lines filling the record array to its capacity, line 2 holding "hello!": the next
/// line needs a block of records (which NoPages refuses).
void LoadFullRecordArray(CPaneDoc& doc)
{
    doc.Load({u"abc"});
    while (uint64_t(doc.GetLineCount()) < doc.m_aLines.m_nCapacity)
        doc.InsertCharLogical({0, doc.GetLineCount() - 1}, u'\n', 0xFF, true);
    CPointU at{0, 2};
    ASSERT_EQ(doc.InsertStringLogical(at, u"hello!", false, false, false, 0, 0, CDocCore::CInsertOptions{}), 0);
}

TEST(LineSplitMarks, EnterWhoseNewLineRecordCannotBeMadeKeepsTheLineWholeAndTellsTheUser)
{
    CPaneSettingsGuard settings;
    for (const int64_t x : {0, 2, 6}) {
        SCOPED_TRACE("Enter at " + std::to_string(x));
        CPaneDoc doc;
        ASSERT_NO_FATAL_FAILURE(LoadFullRecordArray(doc));
        CTestPaneView pane(doc);
        pane.view.SetLogicalCaretData({x, 2}, false);
        doc.m_bModified = 0;
        const std::u16string text = doc.GetText();
        const int64_t steps = StepsOffered(doc, false);
        CScriptedPrompt prompt;
        doc.m_pPrompt = &prompt;
        doc.m_aLines.m_pfnAllocPages = NoPages;
        pane.view.Type(u'\r');
        doc.m_aLines.m_pfnAllocPages = nullptr;
        doc.m_pPrompt = nullptr;
        EXPECT_TRUE(doc.GetText() == text) << "the line's tail is kept";
        EXPECT_EQ(StepsOffered(doc, false), steps) << "no step";
        EXPECT_EQ(doc.m_bModified, 0);
        EXPECT_EQ(prompt.m_asked, std::vector<std::string>{"ErrorCode " + std::to_string(int32_t(0x8007000E))});
        EXPECT_EQ(pane.Caret().y, 2);
        // With room again, the same Enter splits the line.
        pane.view.SetLogicalCaretData({x, 2}, false);
        pane.view.Type(u'\r');
        EXPECT_TRUE(doc.GetLineText(2) + doc.GetLineText(3) == u"hello!");
    }
}

// A break put back by Undo or Redo (the replay of a join) that finds no room for the new
// line's record goes on with the failure instead of answering as if it were done: the replay
// then keeps its step and tells the user once (a step spent without its break would leave
// Redo joining lines that were never split).
TEST(LineSplitMarks, ABreakReplayedWithoutRoomForItsLineGoesOnWithTheFailure)
{
    CPaneSettingsGuard settings;
    CPaneDoc doc;
    ASSERT_NO_FATAL_FAILURE(LoadFullRecordArray(doc));
    const std::u16string text = doc.GetText();
    CScriptedPrompt prompt;
    doc.m_pPrompt = &prompt;
    doc.m_aLines.m_pfnAllocPages = NoPages;
    for (const bool redo : {false, true}) {
        SCOPED_TRACE(redo ? "Redo" : "Undo");
        CEditState& state = doc.GetEditState();
        (redo ? state.m_bRedoing : state.m_bUndoing) = true;
        CPointU caret{-1, -1};
        const int32_t memory =
            ov::RunGivingUpOnNoMemory([&] { caret = doc.InsertCharLogical({2, 2}, u'\n', 0xFF, true); });
        state.m_bUndoing = state.m_bRedoing = false;
        EXPECT_NE(memory, 0) << "the failure goes on to the replay";
        EXPECT_TRUE(doc.GetText() == text) << "the line stays whole";
        EXPECT_TRUE(prompt.m_asked.empty()) << "the replay tells, once";
    }
    doc.m_aLines.m_pfnAllocPages = nullptr;
    doc.m_pPrompt = nullptr;
}

// A line break inserted at the start of the line after a line ending in CR (a paste, an
// input method's or agent's text, a typed Enter, Enter at every caret) opens a line of its
// own: it never completes the CR above into CR LF, whatever the line ends (CR, LF, CR LF, the
// last line without an end), in each storage; Undo gives the lines back, Redo again.
TEST(LineSplitMarks, ABreakAtTheStartOfALineNeverJoinsTheBreakAbove)
{
    struct CRoad {
        const char* name;
        std::function<void(CPaneDoc&, CTestPaneView&)> insert;
        bool twice;  // a break at the start of lines 1 and 2
    };
    const CRoad roads[] = {
        {"the document's insertion", [](CPaneDoc& doc, CTestPaneView&) {
             doc.GetEditState().m_bNewUndoGroup = true;
             CPointU at{0, 1};
             ASSERT_EQ(doc.InsertStringLogical(at, u"\n", false, false, false, 0, 0, CDocCore::CInsertOptions{}), 0);
         }, false},
        {"paste", [](CPaneDoc&, CTestPaneView& p) {
             p.view.SetLogicalCaretData({0, 1}, false);
             p.view.Paste(u"\n", 1, false, false, nullptr);
         }, false},
        {"typed string", [](CPaneDoc&, CTestPaneView& p) {
             p.view.SetLogicalCaretData({0, 1}, false);
             p.view.TypeString(u"\nx", true);
         }, false},
        {"Enter", [](CPaneDoc&, CTestPaneView& p) {
             p.view.SetLogicalCaretData({0, 1}, false);
             p.view.Type(u'\r');
         }, false},
        {"Enter at two carets", [](CPaneDoc&, CTestPaneView& p) {
             CViewData& d = p.data();
             auto* sels = new std::vector<CSel>;
             for (const int64_t y : {2, 1})
                 sels->push_back(MakeSel({0, y}, {0, y}, {0, y}));
             d.m_pSelArray = sels;
             d.m_bSel = 1;
             d.m_ptSelStart = {0, 2};
             d.m_ptSelEnd = {0, 1};
             p.view.SetLogicalCaretData({0, 2}, false);
             p.view.Type(u'\r');
         }, true},
    };
    const std::u16string ends[] = {u"\r", u"\n", u"\r\n"};
    CPaneSettingsGuard settings;
    g_HostSettings.m_bEnableMultiSel = true;
    for (const EStore store : ov::test::AllStores) {
        for (const std::u16string& end : ends) {
            for (const CRoad& road : roads) {
                SCOPED_TRACE(std::string(road.name) + ", " + ov::test::StoreTestName(store) + ", line end " +
                             std::to_string(end.size() == 2 ? 0 : end == u"\r" ? 1 : 2));
                const std::u16string flat = u"a" + end + u"b" + end + u"c";
                CPaneDoc doc;
                std::unique_ptr<CTempTestFile> file;
                ASSERT_TRUE(FillStore(doc, store, flat, file));
                CTestPaneView pane(doc);
                const uint8_t above = doc.GetReturnType(0);
                road.insert(doc, pane);
                std::vector<std::u16string> lines;
                for (int64_t y = 0; y < doc.GetLineCount(); ++y)
                    lines.push_back(doc.GetLineText(y));
                const bool typedX = std::string(road.name) == "typed string";
                std::vector<std::u16string> wanted{u"a", u"", typedX ? u"xb" : u"b", u"c"};
                if (road.twice)
                    wanted = {u"a", u"", u"b", u"", u"c"};
                EXPECT_EQ(lines, wanted);
                EXPECT_EQ(doc.GetReturnType(0), above) << "the line above keeps its end";
                ASSERT_EQ(pane.view.UndoRedo(false), 1);
                EXPECT_TRUE(doc.GetText() == flat) << "Undo gives the lines back";
                EXPECT_EQ(doc.GetReturnType(0), above);
                ASSERT_EQ(pane.view.UndoRedo(true), 1);
                EXPECT_EQ(doc.GetLineCount(), int64_t(wanted.size())) << "Redo breaks again";
                EXPECT_EQ(doc.GetReturnType(0), above);
            }
        }
    }
}

// Every allocation of a line split and of its neighbours (a typed Enter, on a wrapped line
// too, where the cut's layout runs out; Delete of a selection across lines; Undo of a join
// and Redo of a break, which split again) fails in turn, with the text heap's block full so that the new line's text
// needs a new block too: after each failure the text is the old text or the new one whole,
// each bookmark counts once, a failure that kept the old text told the user and left the
// steps offered as they were, and the new text is one step that Undo and Redo take back and
// give again.
TEST(LineSplitMarks, EveryAllocationOfASplitOrAJoinFailingLeavesTheOldTextOrTheNewWhole)
{
    struct CCase {
        const char* name;
        bool wrap;
        std::function<void(CTestPaneView&)> before;  // unarmed, before the edit
        std::function<void(CTestPaneView&)> edit;
    };
    const auto caret = [](CPointU at) { return [at](CTestPaneView& p) { p.view.SetLogicalCaretData(at, false); }; };
    const std::u16string longLine(300, u'w');
    const CCase cases[] = {
        {"Enter", false, caret({1, 1}), [](CTestPaneView& p) { p.view.Type(u'\r'); }},
        {"Enter on a wrapped line", true, caret({150, 0}), [](CTestPaneView& p) { p.view.Type(u'\r'); }},
        {"Delete of a selection across lines", false,
         [](CTestPaneView& p) {
             CViewData& d = p.data();
             d.m_ptSelStart = {1, 0};
             d.m_ptSelEnd = {1, 2};
             d.m_bSel = 1;
             p.view.SetLogicalCaretData({1, 2}, false);
         },
         [](CTestPaneView& p) { p.view.Key(ov::ID_DELETE); }},
        {"Undo of a join", false,
         [](CTestPaneView& p) {
             p.view.SetLogicalCaretData({0, 2}, false);
             p.view.Key(ov::ID_BACK);
         },
         [](CTestPaneView& p) { p.view.UndoRedo(false); }},
        {"Redo of a break", false,
         [](CTestPaneView& p) {
             p.view.SetLogicalCaretData({1, 1}, false);
             p.view.Type(u'\r');
             p.view.UndoRedo(false);
         },
         [](CTestPaneView& p) { p.view.UndoRedo(true); }},
    };
    CPaneSettingsGuard settings;
    for (const CCase& c : cases) {
        int failures = 0;
        bool oldSeen = false;
        for (int64_t k = 1;; ++k) {
            SCOPED_TRACE(std::string(c.name) + ", allocation " + std::to_string(k));
            CPaneDoc doc;
            if (c.wrap) {
                doc.m_byWrapMode = 2;
                doc.m_nFixedWrapWidth = 40;
                doc.Load({longLine, u"bb", u"cc"});
            } else {
                doc.Load({u"aa", u"bb", u"cc"});
            }
            doc.RecordAt(1)->m_byFlags |= LINE_BOOKMARK;
            doc.m_nBookmarks = 1;
            CTestPaneView pane(doc);
            if (c.wrap) {
                ASSERT_GT(doc.RecordAt(0)->GetLines2(&doc), 1) << "the long line is wrapped";
            }
            c.before(pane);
            // The old text, then the new one the edit makes with memory enough.
            const std::u16string old = doc.GetText();
            const int64_t undo = StepsOffered(doc, false), redo = StepsOffered(doc, true);
            CScriptedPrompt prompt;
            doc.m_pPrompt = &prompt;
            pane.window.Clear();
            // The text heap's block is full: the new line's text takes a new block.
            CTextHeap* heap = doc.FirstHeap();
            ASSERT_NE(heap, nullptr);
            if (heap->m_pBlock)
                heap->m_pBlock->m_pCur = heap->m_pBlockEnd;
            bool fired = false;
            {
                const CAllocationCountdown countdown(k);
                c.edit(pane);
                fired = countdown.Fired();
            }
            doc.m_pPrompt = nullptr;
            const std::u16string now = doc.GetText();
            int64_t marked = 0;
            for (int64_t y = 0; y < doc.GetLineCount(); ++y)
                marked += (doc.RecordAt(y)->m_byFlags & LINE_BOOKMARK) ? 1 : 0;
            EXPECT_EQ(doc.m_nBookmarks.load(), marked) << "each bookmark counts once";
            const bool told = !prompt.m_asked.empty() || pane.window.Count("ReportError 2147942414") > 0;
            if (!fired) {
                EXPECT_TRUE(now != old) << "with memory enough the edit is made";
                EXPECT_FALSE(told);
                EXPECT_GT(failures, 0) << "some allocation was counted";
                EXPECT_TRUE(oldSeen || c.wrap) << "some failure kept the old text";
            } else {
                ++failures;
            }
            if (fired && now == old) {
                oldSeen = true;
                EXPECT_TRUE(told) << "a failure that kept the text is told";
                EXPECT_EQ(StepsOffered(doc, false), undo) << "the steps offered stay";
                EXPECT_EQ(StepsOffered(doc, true), redo);
                continue;
            }
            // The new text: one step, taken back and given again whole (a step undone: by
            // Redo, then Undo).
            const bool undoing = std::string(c.name).starts_with("Undo");
            if (doc.GetEditState().m_bHistoryLost) {
                // No room for the step's records: the user was asked, the edit went on
                // without Undo, and nothing is offered.
                EXPECT_TRUE(std::any_of(prompt.m_asked.begin(), prompt.m_asked.end(),
                                        [](const std::string& a) { return a.starts_with("ConfirmNoUndo"); }));
                EXPECT_EQ(StepsOffered(doc, false) + StepsOffered(doc, true), 0);
                continue;
            }
            ASSERT_EQ(pane.view.UndoRedo(undoing), 1);
            EXPECT_TRUE(doc.GetText() == old) << "the step goes back to the old text";
            ASSERT_EQ(pane.view.UndoRedo(!undoing), 1);
            EXPECT_TRUE(doc.GetText() == now) << "and gives the new text again";
            if (!fired)
                break;
            ASSERT_LT(k, 400);
        }
    }
}

}  // namespace
