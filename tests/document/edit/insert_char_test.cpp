// Typed characters: automatic pairs and their step-over, indentation on Enter and on
// typed characters, bookmarks across Enter, tabs as spaces and typing runs in undo.

#include "core/runtime/config/config_core.h"
#include "tests/support/document/edit_driver.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Types characters into a small in-memory document and compares the line text, the caret and the
// undo steps that result. SetUp fills one configuration with known pair, indentation and tab
// settings and hands its address to the document, so a test can change a setting in place just
// before typing. Tests that loop over cases build a new document for each case and point it at the
// same configuration. Undo and redo are then driven one step at a time, which shows how typed and
// automatic text are grouped.
class InsertCharTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The defaults go in first because the assignments below replace some of them; called
        // later, this would be free to overwrite the values the tests count on.
        ov::MakeDefaultCustomizeInfo(-1, m_config.m_CustomizeInfo);
        CCustomizeInfo& info = m_config.m_CustomizeInfo;
        info.m_bAutoCompleteParen = 1;
        info.m_bAutoIndent = 1;
        info.m_bRegexIndent = 0;
        info.m_nTabSpace = 4;
        info.m_nIndentSpace = 4;
        info.m_bInsertSpacesTab = 1;
        info.m_chIndentBegin = u'{';
        info.m_chIndentEnd = u'}';
        info.m_chEndOfStatement = 0;
        info.m_bQuoteType = 3;
        info.m_wParenPairBits = 0x7;
        // Three units are copied: the two slashes and the terminating NUL.
        std::copy_n(u"//", 3, info.m_szNewLineComment1);
        // Runs after the pair and quote settings above are in place. A test that changed those
        // settings later would have to call it again.
        m_config.MakeParenPairs();
        m_config.MakeLowerDelimiters(0);
        m_doc.m_pConfig = &m_config;
    }
    std::u16string Line(int64_t y) { return m_doc.TextOf(y); }

    // Declared before m_doc, so it is destroyed after it and the pointer the document holds stays
    // valid for the document's whole life.
    CConfigCore m_config;
    CTestDoc m_doc;
};

TEST_F(InsertCharTest, OpeningParenthesisGivesThePairAndTwoUndoSteps)
{
    m_doc.AppendLines({u""});
    CPointU caret{0, 0};
    TypeText(m_doc, caret, u"(");
    EXPECT_EQ(Line(0), u"()");
    EXPECT_EQ(caret.x, 1);
    // The typed opener and the automatic closer are separate groups, although one key produced
    // both.
    EXPECT_EQ(m_doc.GetUndoGroupCount(false, -1), 2);
    TypeText(m_doc, caret, u")");
    EXPECT_EQ(Line(0), u"()") << "the closer typed at once steps over";
    EXPECT_EQ(caret.x, 2);
    // Stepping over added no group: the first undo takes back the automatic closer and leaves "(",
    // the second takes the opener, and then nothing is left to undo.
    ASSERT_TRUE(UndoOnce(m_doc, false));
    EXPECT_EQ(Line(0), u"(");
    ASSERT_TRUE(UndoOnce(m_doc, false));
    EXPECT_EQ(Line(0), u"");
    EXPECT_TRUE(m_doc.IsUndoEmpty());
}

TEST_F(InsertCharTest, CloserTypedElsewhereAfterACaretMoveIsInserted)
{
    m_doc.AppendLines({u"ab"});
    CPointU caret{0, 0};
    TypeText(m_doc, caret, u"(");
    ASSERT_EQ(Line(0), u"()ab");
    // The automatic closer sits at column 1, but this caret is at column 4, the end of "()ab".
    // There is nothing to step over there, so the character is inserted and the caret goes to 5.
    CPointU moved{4, 0};
    TypeText(m_doc, moved, u")");
    EXPECT_EQ(Line(0), u"()ab)");
    EXPECT_EQ(moved.x, 5);
}

TEST_F(InsertCharTest, CloserRemovedBeforeItIsTypedIsInsertedAgain)
{
    m_doc.AppendLines({u""});
    CPointU caret{0, 0};
    TypeText(m_doc, caret, u"(");
    // The deletion gets a point of its own, so caret still stands at column 1, right after the
    // opener, when the closer is typed.
    CPointU from{1, 0};
    ASSERT_EQ(m_doc.DeleteStringLogical(from, {2, 0}, false, 0, true), 0);
    ASSERT_EQ(Line(0), u"(");
    TypeText(m_doc, caret, u")");
    EXPECT_EQ(Line(0), u"()");
    EXPECT_EQ(caret.x, 2);
}

TEST_F(InsertCharTest, QuoteClosesOnlyWhereAStringStarts)
{
    m_doc.AppendLines({u"it // x"});
    // Column 7 is the end of the line, behind the comment mark. The second quote goes to column 0,
    // ahead of the mark, and does get its partner.
    CPointU caret{7, 0};
    TypeText(m_doc, caret, u"'");
    EXPECT_EQ(Line(0), u"it // x'") << "inside a line comment no string starts";
    CPointU other{0, 0};
    TypeText(m_doc, other, u"\"");
    EXPECT_EQ(Line(0), u"\"\"it // x'");
}

// The indent space is whatever the configuration's number gave (its low bits): a huge one
// indents at most 255 columns (it once overflowed the width and appended tabs for minutes).
TEST_F(InsertCharTest, EnterAfterIndentBeginIndentsOneWidth)
{
    struct CCase {
        int32_t indentSpace;
        int64_t columns;  // of the new line
    };
    // The new line gets the two blanks of the old one plus the width: 2 + 4 = 6, 2 + 255 = 257.
    // For 256 the width is held at 255; keeping just its low byte would give 0, hence the tab
    // width and 6 columns.
    const CCase cases[] = {{4, 6}, {0, 6} /* the tab width */, {255, 257}, {256, 257}, {INT32_MAX, 257}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.indentSpace);
        m_config.m_CustomizeInfo.m_nIndentSpace = c.indentSpace;
        CTestDoc doc;
        doc.m_pConfig = &m_config;
        doc.AppendLines({u"  if {"});
        CPointU caret{6, 0};
        TypeText(doc, caret, u"\n");
        ASSERT_EQ(doc.GetLineCount(), 2);
        EXPECT_EQ(doc.TextOf(1), std::u16string(size_t(c.columns), u' '));
        EXPECT_EQ(caret.x, c.columns);
        EXPECT_EQ(caret.y, 1);
        // A single undo removes the break together with the indentation that came with it.
        ASSERT_TRUE(UndoOnce(doc, false));
        EXPECT_EQ(doc.GetLineCount(), 1);
        EXPECT_EQ(doc.TextOf(0), u"  if {");
    }
}

TEST_F(InsertCharTest, EnterInsideLeadingBlanksCopiesThemAndKeepsTheColumn)
{
    m_doc.AppendLines({u"    foo"});
    CPointU caret{2, 0};
    TypeText(m_doc, caret, u"\n");
    EXPECT_EQ(Line(0), u"  ");
    EXPECT_EQ(Line(1), u"    foo");
    EXPECT_EQ(caret.x, 2);
    EXPECT_EQ(caret.y, 1);
}

TEST_F(InsertCharTest, EnterMovesTheBookmarkToTheNewLine)
{
    m_doc.AppendLines({u"abcdef", u"x"});
    // The flag is set straight on the record, so no undo step or edit precedes the Enter.
    // Afterwards exactly one of the two lines has it, the one that received the tail "def".
    m_doc.RecordAt(0)->m_byFlags |= LINE_BOOKMARK;
    CPointU caret{3, 0};
    TypeText(m_doc, caret, u"\n");
    EXPECT_EQ(Line(0), u"abc");
    EXPECT_EQ(Line(1), u"def");
    EXPECT_FALSE(m_doc.RecordAt(0)->m_byFlags & LINE_BOOKMARK);
    EXPECT_TRUE(m_doc.RecordAt(1)->m_byFlags & LINE_BOOKMARK);
}

TEST_F(InsertCharTest, ClosingBraceOnABlankLineTakesTheBlockIndentation)
{
    m_doc.AppendLines({u"if {", u"        "});
    // The caret stands behind eight blanks. The opening line has no indentation, so typing the
    // brace removes all eight rather than a single width.
    CPointU caret{8, 1};
    TypeText(m_doc, caret, u"}");
    EXPECT_EQ(Line(1), u"}");
}

TEST_F(InsertCharTest, TabBecomesSpacesToTheNextStop)
{
    m_doc.AppendLines({u"a"});
    CPointU caret{1, 0};
    // With stops every 4 columns, a tab at column 1 needs three spaces to reach column 4, not a
    // full four.
    TypeText(m_doc, caret, u"\t");
    EXPECT_EQ(Line(0), u"a   ");
    EXPECT_EQ(caret.x, 4);
}

TEST_F(InsertCharTest, UndoCharByCharDecidesTheUndoSteps)
{
    for (bool byChar : {false, true}) {
        SCOPED_TRACE(byChar);
        CTestDoc doc;
        doc.m_pConfig = &m_config;
        // Set before typing, since it decides how the characters are grouped. Without it "word" is
        // one step and undo empties the line; with it undo removes just the "d". Redo brings back
        // that one step, so both cases end with "word".
        doc.m_state.m_bUndoCharByChar = byChar;
        doc.AppendLines({u""});
        CPointU caret{0, 0};
        TypeText(doc, caret, u"word");
        ASSERT_TRUE(UndoOnce(doc, false));
        EXPECT_EQ(doc.TextOf(0), byChar ? u"wor" : u"");
        ASSERT_TRUE(UndoOnce(doc, true));
        EXPECT_EQ(doc.TextOf(0), u"word");
    }
}

TEST_F(InsertCharTest, EnterAfterABlockEndReindentsItByPattern)
{
    CCustomizeInfo& info = m_config.m_CustomizeInfo;
    info.m_bRegexIndent = 2;
    const std::u16string pattern = u"\\s*end";
    // The length plus one also copies the NUL that ends the pattern.
    std::char_traits<char16_t>::copy(info.m_szRegexIndentEnd, pattern.c_str(), pattern.size() + 1);
    m_doc.AppendLines({u"    foo", u"        end"});
    // Column 11 is the end of the line: eight blanks and "end". Enter rewrites the line being
    // left, which loses its eight blanks, besides opening the new one.
    CPointU caret{11, 1};
    TypeText(m_doc, caret, u"\n");
    EXPECT_EQ(Line(1), u"end");
    EXPECT_EQ(m_doc.GetLineCount(), 3);
    EXPECT_EQ(caret.y, 2);
}

TEST_F(InsertCharTest, EnterInOverwriteModeMovesDownOrBreaksTheLastLine)
{
    m_config.m_CustomizeInfo.m_bAutoIndent = 0;
    m_doc.AppendLines({u"abc", u"de"});
    m_doc.SetViewLines(0, 2, -1, false);
    // A line exists below, so the caret merely moves down. The second call starts on the last
    // line, where no line is below, and so has to add one.
    CPointU down = m_doc.InsertEnterOverwrite({1, 0}, {1, 0}, 0xFF);
    EXPECT_EQ(down.y, 1);
    EXPECT_EQ(m_doc.GetLineCount(), 2) << "the text does not change";
    CPointU broken = m_doc.InsertEnterOverwrite({2, 1}, {2, 1}, 0xFF);
    EXPECT_EQ(m_doc.GetLineCount(), 3);
    EXPECT_EQ(broken.y, 2);
    EXPECT_EQ(broken.x, 0);
}

// A new line break follows the document's line-end kind wherever it is typed. The record of
// the last line carries a kind of its own (a reader leaves CR LF there) that is never
// written: Enter there, in an empty document and after a line of another kind takes the kind
// the document reports for the line (the one before the last line, else the default).
TEST_F(InsertCharTest, EnterFollowsTheDocumentsLineEndKind)
{
    struct CCase {
        const char* name;
        std::vector<std::u16string> lines;
        uint8_t kind;         // the kind of every line but the last
        uint8_t defaultKind;  // the document's default line end
        CPointU at;
        uint8_t want;  // the kind of the line broken at at
    };
    const CCase cases[] = {
        {"end of the last line of an LF file", {u"a", u"b"}, LineEndLf, LineEndLf, {1, 1}, LineEndLf},
        {"inside the last line of a CR file", {u"a", u"bc"}, LineEndCr, LineEndCr, {1, 1}, LineEndCr},
        {"empty document, default LF", {u""}, LineEndLf, LineEndLf, {0, 0}, LineEndLf},
        {"empty document, default CR LF", {u""}, LineEndCrLf, LineEndCrLf, {0, 0}, LineEndCrLf},
        {"a middle line keeps its own kind", {u"a", u"b", u"c"}, LineEndCr, LineEndLf, {1, 0}, LineEndCr},
    };
    m_config.m_CustomizeInfo.m_bAutoIndent = 0;
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTestDoc doc;
        doc.m_pConfig = &m_config;
        doc.AppendLines(c.lines, c.kind);
        const int64_t last = doc.GetLineCount() - 1;
        // Plants a kind on the last record that differs from the wanted one in each case, for
        // example CR LF where LF is expected. A break that copied the record's own kind would
        // therefore be noticed.
        doc.RecordAt(last)->SetLineEnd(c.defaultKind == LineEndCrLf ? LineEndLf : LineEndCrLf);
        doc.m_byDefReturnType = c.defaultKind;
        doc.SetViewLines(0, doc.GetLineCount(), -1, false);
        const CPointU caret = doc.InsertCharLogical(c.at, u'\n', 0xFF, true);
        ASSERT_EQ(doc.GetLineCount(), last + 2);
        EXPECT_EQ(caret.y, c.at.y + 1);
        EXPECT_EQ(doc.GetReturnType(c.at.y), c.want);
        // Enter again on the new last line: still the document's kind.
        if (c.at.y == last) {
            doc.InsertCharLogical({0, last + 1}, u'\n', 0xFF, true);
            EXPECT_EQ(doc.GetReturnType(last + 1), c.want);
        }
    }
}

TEST_F(InsertCharTest, PendingTypingRunCountsAsAnUndoGroup)
{
    m_doc.AppendLines({u""});
    CPointU caret{0, 0};
    TypeText(m_doc, caret, u"ab");
    // Both characters form one group, and it is counted although nothing has ended the run yet.
    EXPECT_EQ(m_doc.GetUndoGroupCount(false, -1), 1);
    EXPECT_FALSE(m_doc.IsUndoEmpty());
    EXPECT_TRUE(m_doc.IsRedoEmpty());
}

}  // namespace
