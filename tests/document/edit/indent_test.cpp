// Indentation strings, tab and space conversion of strings and line ranges, the
// statement search, and commenting out with line and block comments.

#include "core/runtime/config/config_core.h"
#include "core/runtime/lines/sel.h"
#include "tests/support/document/edit_driver.h"
#include "tests/support/search/regex_window.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Every test starts from tab stops and indentation of 4 columns; the expected strings below depend
// on that width.
class IndentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Defaults come first, so that the settings below replace them and not the other way
        // round.
        ov::MakeDefaultCustomizeInfo(-1, m_config.m_CustomizeInfo);
        CCustomizeInfo& info = m_config.m_CustomizeInfo;
        info.m_nTabSpace = 4;
        info.m_nIndentSpace = 4;
        info.m_chEndOfStatement = u';';
        info.m_chIndentBegin = u'{';
        info.m_chIndentEnd = u'}';
        Set(info.m_szNewLineComment1, u"//");
        Set(info.m_szMultiCommentBegin, u"/*");
        Set(info.m_szMultiCommentEnd, u"*/");
        m_doc.m_pConfig = &m_config;
    }
    // Copies the terminating null as well and does not check the size, so the slot must have room
    // for the text plus one unit.
    static void Set(char16_t* slot, const char16_t* text)
    {
        std::memcpy(slot, text, (std::char_traits<char16_t>::length(text) + 1) * sizeof(char16_t));
    }
    // Declared before the document, so it is destroyed after the document that points to it.
    CConfigCore m_config;
    CTestDoc m_doc;
};

TEST_F(IndentTest, IndentStrings)
{
    EXPECT_EQ(m_doc.ReduceIndent(u"\t    ", 2), 1);
    std::u16string indent;
    // Ten columns make two tabs of 4 and 2 spaces.
    m_doc.IncreaseIndent(indent, 10);
    EXPECT_EQ(indent, u"\t\t  ");
    std::u16string diff = u"\t";
    // The string goes in as the indentation already there and comes back as what is still missing:
    // 10 - 4 = 6 columns, one tab and 2 spaces.
    m_doc.IncreaseIndentDiff(diff, 10);
    EXPECT_EQ(diff, u"\t  ");
    struct CCase {
        const char* name;
        std::u16string text;
        bool changed;
        std::u16string after;
    };
    // Spaces become a tab only where they reach a tab stop: six give a tab and 2 left over, three
    // reach none. A space in front of a tab disappears, because the tab ends at column 4 with or
    // without it.
    const CCase Cases[] = {{"six_spaces", u"      x", true, u"\t  x"},
                           {"three_spaces", u"   x", false, u"   x"},
                           {"tab_and_spaces", u" \t  y", true, u"\t  y"}};
    for (const CCase& c : Cases) {
        SCOPED_TRACE(c.name);
        std::u16string s = c.text;
        EXPECT_EQ(m_doc.SpaceToTabRef(s), c.changed);
        EXPECT_EQ(s, c.after);
    }
    std::u16string tabbed = u"\ta";
    // The text is taken to begin at column 2, so the tab reaches the stop at column 4 after 2
    // spaces.
    EXPECT_EQ(m_doc.TabToSpaceRef(2, tabbed), 1);
    EXPECT_EQ(tabbed, u"  a");
    std::u16string wide = u"\u3042\tb";
    EXPECT_EQ(m_doc.TabToSpaceRef(0, wide), 1);
    EXPECT_EQ(wide, u"\u3042  b") << "a wide character takes two columns";
}

TEST_F(IndentTest, LineConversionsChangeOnlyWhatDiffers)
{
    m_doc.AppendLines({u"\t  x", u"  \ty", u"z"});
    EXPECT_FALSE(m_doc.GetStrLine(0)->SpaceToTab(&m_doc)) << "already tabs and spaces";
    // The two leading spaces and the tab end at column 4 together, so a single tab replaces them.
    EXPECT_TRUE(m_doc.GetStrLine(1)->SpaceToTab(&m_doc));
    EXPECT_EQ(m_doc.TextOf(1), u"\ty");
    EXPECT_TRUE(m_doc.GetStrLine(0)->TabToSpace(&m_doc));
    EXPECT_EQ(m_doc.TextOf(0), u"      x");
    EXPECT_FALSE(m_doc.GetStrLine(2)->TabToSpace(&m_doc));
}

TEST_F(IndentTest, TabifyLinesWithUndo)
{
    m_doc.AppendLines({u"\tx", u"        y", u"z"});
    // Set before each conversion so that each gets its own undo group. The first undo then brings
    // back the tabs and the second the original spaces.
    m_doc.m_state.m_bNewUndoGroup = true;
    EXPECT_TRUE(m_doc.TabifySelLogical(0, 3, true));
    EXPECT_EQ(m_doc.TextOf(1), u"\t\ty");
    EXPECT_EQ(m_doc.TextOf(0), u"\tx");
    m_doc.m_state.m_bNewUndoGroup = true;
    EXPECT_TRUE(m_doc.TabifySelLogical(0, 3, false));
    EXPECT_EQ(m_doc.TextOf(0), u"    x");
    EXPECT_EQ(m_doc.TextOf(1), u"        y");
    ASSERT_TRUE(UndoOnce(m_doc, false));
    EXPECT_EQ(m_doc.TextOf(0), u"\tx");
    EXPECT_EQ(m_doc.TextOf(1), u"\t\ty");
    ASSERT_TRUE(UndoOnce(m_doc, false));
    EXPECT_EQ(m_doc.TextOf(1), u"        y");
}

TEST_F(IndentTest, StatementSearch)
{
    m_doc.AppendLines({u"  a;", u"    b", u"      c"});
    EXPECT_EQ(m_doc.FindIndentStatement(0), 2) << "after a statement end: the line itself";
    EXPECT_EQ(m_doc.FindIndentStatement(2), 4) << "continuation lines walk up to the statement start";
}

// With the statement rule an expression without a bound and the engine's window lowered to
// 64 units, a line above that is longer than the window cannot be told to end a statement or
// not: the walk up stops there as on a statement end (the line below gives the indentation)
// instead of walking past it to an earlier line's indentation. A line within the window and
// a bounded rule answer as before.
TEST_F(IndentTest, StatementSearchStopsAtALineItsRuleCannotTell)
{
    const ov::test::CRegexWindowGuard window(64);
    CCustomizeInfo& info = m_config.m_CustomizeInfo;
    info.m_bRegexIndent = 1;
    struct CCase { const char* name; const char16_t* rule; size_t length; int32_t indent; };
    const CCase cases[] = {
        {"unbounded_past_the_window_stops", u"^.*;\\s*$", 100, 6},
        {"unbounded_within_the_window_walks_on", u"^.*;\\s*$", 40, 4},
        {"bounded_past_the_window_walks_on", u"^[a-z ]{0,10};$", 100, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Set(info.m_szRegexIndentStatement, c.rule);
        // A fresh document for each case; they share the configuration, whose rule was replaced
        // just above.
        CTestDoc doc;
        doc.m_pConfig = &m_config;
        // The 4 spaces count towards the length, so the middle line is exactly 100 or 40 units, on
        // either side of the window of 64. An answer of 6 is the indentation of the last line,
        // where the walk stopped; 4 is that of the middle line, reached by walking on.
        doc.AppendLines({u"  s;", u"    " + std::u16string(c.length - 4, u'x'), u"      c"});
        EXPECT_EQ(doc.FindIndentStatement(2), c.indent);
    }
}

TEST_F(IndentTest, LineCommentsOverWholeLines)
{
    m_doc.AppendLines({u"a", u"  //b", u"c"});
    CPointU start{0, 0}, end{0, 2};
    int shift = 0;
    EXPECT_TRUE(m_doc.CommentLogical(end, start, true, shift));
    EXPECT_EQ(m_doc.TextOf(0), u"//a");
    EXPECT_EQ(m_doc.TextOf(1), u"//  //b");
    EXPECT_EQ(m_doc.TextOf(2), u"c");
    // Both positions are set again before each call because the call may move them, as the block
    // comment test shows for the end.
    start = {0, 0};
    end = {0, 2};
    EXPECT_TRUE(m_doc.CommentLogical(end, start, false, shift));
    EXPECT_EQ(m_doc.TextOf(0), u"a");
    EXPECT_EQ(m_doc.TextOf(1), u"  //b");
    start = {0, 1};
    end = {0, 2};
    EXPECT_TRUE(m_doc.CommentLogical(end, start, false, shift));
    EXPECT_EQ(m_doc.TextOf(1), u"  b") << "removed after the indentation";
    start = {0, 2};
    end = {1, 2};
    EXPECT_FALSE(m_doc.CommentLogical(end, start, false, shift)) << "no comment there";
}

TEST_F(IndentTest, BlockCommentAroundPartOfALine)
{
    Set(m_config.m_CustomizeInfo.m_szNewLineComment1, u"");
    m_doc.AppendLines({u"abc def"});
    CPointU start{4, 0}, end{7, 0};
    int shift = 0;
    EXPECT_TRUE(m_doc.CommentLogical(end, start, true, shift));
    EXPECT_EQ(m_doc.TextOf(0), u"abc /*def*/");
    // The end moves from 7 to 9 by the 2 characters of the opening marker, so it still sits right
    // after "def".
    EXPECT_EQ(end.x, 9);
    // This range covers only "def" between the markers; removal has to find them just outside it.
    start = {6, 0};
    end = {9, 0};
    EXPECT_TRUE(m_doc.CommentLogical(end, start, false, shift));
    EXPECT_EQ(m_doc.TextOf(0), u"abc def");
    ASSERT_TRUE(UndoOnce(m_doc, false));
}

TEST_F(IndentTest, KindSevenIsNeverCommented)
{
    m_doc.AppendLines({u"a", u"b"});
    m_doc.RecordAt(0)->SetCommentState(7);
    CPointU start{0, 0}, end{0, 2};
    int shift = 0;
    EXPECT_TRUE(m_doc.CommentLogical(end, start, true, shift));
    EXPECT_EQ(m_doc.TextOf(0), u"a");
    EXPECT_EQ(m_doc.TextOf(1), u"//b");
}

TEST_F(IndentTest, CommentEverySelection)
{
    m_doc.AppendLines({u"one", u"two", u"three"});
    std::vector<CSel> sels = {CSel{2, 3, 3, 0, 0, 0, 0}, CSel{0, 1, 1, 0, 0, 0, 0}};
    EXPECT_TRUE(m_doc.CommentSelArray(sels, true));
    EXPECT_EQ(m_doc.TextOf(0), u"//one");
    EXPECT_EQ(m_doc.TextOf(1), u"two");
    EXPECT_EQ(m_doc.TextOf(2), u"//three");
    EXPECT_TRUE(m_doc.m_bModified);
}

}  // namespace
