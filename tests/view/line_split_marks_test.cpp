// A line split by a typed Enter or by pasted lines: where the line's marks go (the hidden
// flag of a line filter goes with the line's start, one rule for both roads, so that the join
// of Undo gives it back), and a break whose new line record cannot be made leaves the line
// whole, records nothing and tells the user.

#include "tests/support/document/test_filter.h"
#include "tests/view/hostile_stores.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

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

TEST(LineSplitMarks, EnterWhoseNewLineRecordCannotBeMadeKeepsTheLineWholeAndTellsTheUser)
{
    CPaneSettingsGuard settings;
    for (const int64_t x : {0, 2, 6}) {
        SCOPED_TRACE("Enter at " + std::to_string(x));
        CPaneDoc doc;
        doc.Load({u"abc"});
        // The record array full: the next line needs a block of records it cannot get.
        while (uint64_t(doc.GetLineCount()) < doc.m_aLines.m_nCapacity)
            doc.InsertCharLogical({0, doc.GetLineCount() - 1}, u'\n', 0xFF, true);
        CPointU at{0, 2};
        ASSERT_EQ(doc.InsertStringLogical(at, u"hello!", false, false, false, 0, 0, CDocCore::CInsertOptions{}), 0);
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

}  // namespace
