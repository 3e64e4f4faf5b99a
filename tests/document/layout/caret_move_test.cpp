// Caret moves by clusters, words and lines inside the narrowed range; Home commands; the
// word and the character at a position.

#include "core/runtime/config/config_core.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"
#include "tests/support/document/test_doc.h"
#include "tests/support/document/test_filter.h"

#include <gtest/gtest.h>

namespace {

constexpr int ID_RIGHT = 4156, ID_LEFT = 4157, ID_RIGHT_WORD = 4158, ID_LEFT_WORD = 4159,
              ID_LOGICAL_HOME_TEXT = 4333, ID_LOGICAL_END = 4167;

struct CMoveCase {
    const char* name;
    int command;
    CPointU from;
    bool moved;
    CPointU to;
};

TEST(CaretMove, Table)
{
    CTestDoc doc;
    // Line 0: e + combining acute, a flag of two regional indicators, x.
    doc.AppendLines({u"e\u0301\U0001F1EF\U0001F1F5x", u"    text", u"one two", u"last"}, LineEndCrLf);
    const CMoveCase cases[] = {
        {"combining_mark_with_its_base", ID_RIGHT, {0, 0}, true, {2, 0}},
        {"flag_whole", ID_RIGHT, {2, 0}, true, {6, 0}},
        {"left_over_flag", ID_LEFT, {6, 0}, true, {2, 0}},
        {"left_over_mark", ID_LEFT, {2, 0}, true, {0, 0}},
        {"right_at_line_end_goes_down", ID_RIGHT, {7, 0}, true, {0, 1}},
        {"right_at_document_end_stays", ID_RIGHT, {4, 3}, false, {4, 3}},
        {"left_at_line_start_goes_up", ID_LEFT, {0, 1}, true, {7, 0}},
        {"left_at_document_start_stays", ID_LEFT, {0, 0}, false, {0, 0}},
        {"home_text_to_indent", ID_LOGICAL_HOME_TEXT, {6, 1}, true, {4, 1}},
        {"home_text_again_to_zero", ID_LOGICAL_HOME_TEXT, {4, 1}, true, {0, 1}},
        {"logical_end", ID_LOGICAL_END, {1, 2}, true, {7, 2}},
        {"word_right", ID_RIGHT_WORD, {0, 2}, true, {4, 2}},
    };
    for (const CMoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPointU pos = c.from;
        EXPECT_EQ(doc.MoveLogicalCaret(pos, c.command, 0), c.moved);
        EXPECT_EQ(pos.x, c.to.x);
        EXPECT_EQ(pos.y, c.to.y);
    }
}

// End on a wrapped row goes to the row's end, where the next row starts (the caret is kept
// at the end of the row): never one unit before it, which splits a pair at the row's end or
// leaves the row's last character after the caret.
TEST(CaretMove, EndOfAWrappedRowIsWhereTheNextRowStarts)
{
    constexpr int ID_END = 4166;
    struct CEndCase {
        const char* name;
        std::u16string text;
        int64_t from;
        int32_t column;
        int64_t want;
    };
    const CEndCase cases[] = {
        {"a row ending in a letter", u"abcdefghij", 1, 1, 4},
        {"a row ending in a pair", u"ab\xD83D\xDE00" u"cdefgh", 1, 1, 4},
        {"a row ending in a base with a mark", u"abce\x0301" u"fghij", 0, 0, 5},
        {"from the row's end, kept there", u"abcdefghij", 4, 4, 4},
        {"the last row", u"abcdefghij", 9, 1, 10},
    };
    for (const CEndCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTestDoc doc;
        CConfigCore config;
        ov::MakeDefaultCustomizeInfo(-1, config.m_CustomizeInfo);
        config.m_CustomizeInfo.m_bWordWrap = false;
        doc.m_pConfig = &config;
        doc.m_bCheckChars = true;
        doc.AppendLines({c.text});
        doc.m_byWrapMode = 2;
        doc.m_nFixedWrapWidth = 4;
        doc.ReCalcPos(true, 0, -1, false);
        ASSERT_GT(doc.RecordAt(0)->GetLines2(&doc), 1);
        CPointU pos{c.from, 0};
        doc.MoveLogicalCaret(pos, ID_END, c.column);
        EXPECT_EQ(pos.x, c.want);
        EXPECT_EQ(pos.y, 0);
    }
}

// With continuation rows indented, a caret at the start of such a row stands at the wrap
// indentation's column, not at column 0: Home, End and Home to the text act on that row,
// not on the row above; at the row above's end (a wider column) they act on the row above.
TEST(CaretMove, HomeAndEndAtAnIndentedRowsStartActOnThatRow)
{
    constexpr int ID_HOME = 4164, ID_END = 4166, ID_HOME_TEXT = 4296;
    CTestDoc doc;
    CConfigCore config;
    ov::MakeDefaultCustomizeInfo(-1, config.m_CustomizeInfo);
    config.m_CustomizeInfo.m_bWordWrap = false;
    config.m_CustomizeInfo.m_bWrapIndent = 1;
    doc.m_pConfig = &config;
    doc.AppendLines({u"    abcdefghijklmnopqrstuvwx"});
    doc.m_byWrapMode = 2;
    doc.m_nFixedWrapWidth = 12;
    doc.ReCalcPos(true, 0, -1, false);
    ASSERT_EQ(doc.RecordAt(0)->GetRetPos(&doc, 1), 12);
    ASSERT_EQ(doc.RecordAt(0)->GetRetPos(&doc, 2), 20);
    struct CIndentCase {
        const char* name;
        int command;
        int64_t from;
        int32_t column;
        int64_t want;
    };
    const CIndentCase cases[] = {
        {"End at the second row's start", ID_END, 12, 4, 20},
        {"Home at the second row's middle", ID_HOME, 14, 6, 12},
        {"Home at the second row's start stays", ID_HOME, 12, 4, 12},
        {"Home to the text at the second row's start stays", ID_HOME_TEXT, 12, 4, 12},
        {"End at the first row's end stays", ID_END, 12, 12, 12},
        {"Home at the first row's end", ID_HOME, 12, 12, 0},
    };
    for (const CIndentCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPointU pos{c.from, 0};
        doc.MoveLogicalCaret(pos, c.command, c.column);
        EXPECT_EQ(pos.x, c.want);
    }
}

TEST(CaretMove, NarrowedRangeHiddenLinesAndFastRepeat)
{
    CTestDoc doc;
    doc.AppendLines({u"zero", u"one", u"two", u"three"});
    doc.m_nRestrictTop = 2;
    CPointU pos{0, 2};
    EXPECT_FALSE(doc.MoveLogicalCaret(pos, ID_LEFT, 0));
    EXPECT_EQ(pos.y, 2) << "stays at the top of the narrowed range";
    EXPECT_EQ(pos.x, 0);
    doc.m_nRestrictTop = -1;
    doc.RecordAt(1)->m_byFlags |= LINE_HIDDEN;
    pos = CPointU{0, 2};
    EXPECT_TRUE(doc.MoveLogicalCaret(pos, ID_LEFT, 0));
    EXPECT_EQ(pos.y, 0) << "hidden line 1 is passed over";
    EXPECT_EQ(pos.x, 4);
    pos = CPointU{0, 3};
    EXPECT_FALSE(doc.MoveLogicalCaret(pos, ID_LEFT, -1)) << "column -1 keeps the caret on its line";

    g_HostSettings.m_bKeyDownRepeat = true;
    pos = CPointU{0, 3};
    doc.MoveLogicalCaret(pos, ID_RIGHT, 0);
    EXPECT_EQ(pos.x, 2) << "two characters per repeat";
    doc.m_bMacroRecording = true;
    doc.MoveLogicalCaret(pos, ID_RIGHT, 0);
    EXPECT_EQ(pos.x, 3) << "one while a macro is recorded";
    g_HostSettings.m_bKeyDownRepeat = false;
}

// A U+0000 in a line is the end of the text for the word moves: Ctrl+Right at one goes to
// the line's end, and Ctrl+Left from anywhere after one goes back to the line's first U+0000.
TEST(CaretMove, WordMovesTakeUPlus0000AsTheEndOfTheText)
{
    struct CNulCase {
        const char* name;
        bool groups;  // word groups (the "WordLeftType" and "WordRightType" options)
        int command;
        int64_t from;
        int64_t to;
    };
    // Units: a b, two U+0000 at 2 and 3, c d, two spaces at 6 and 7, e f; the end at 10.
    const std::u16string line = u"ab" + std::u16string(2, u'\0') + u"cd  ef";
    const CNulCase cases[] = {
        {"right stops before the first", false, ID_RIGHT_WORD, 0, 2},
        {"right at the first goes to the end", false, ID_RIGHT_WORD, 2, 10},
        {"right at the second goes to the end", false, ID_RIGHT_WORD, 3, 10},
        {"right after them as before", false, ID_RIGHT_WORD, 4, 8},
        {"left from the end to the first", false, ID_LEFT_WORD, 10, 2},
        {"left from after them to the first", false, ID_LEFT_WORD, 6, 2},
        {"left before them", false, ID_LEFT_WORD, 2, 0},
        {"groups: right at the first goes to the end", true, ID_RIGHT_WORD, 2, 10},
        {"groups: left from the end to the first", true, ID_LEFT_WORD, 10, 2},
    };
    CTestDoc doc;
    doc.AppendLines({line});
    for (const CNulCase& c : cases) {
        SCOPED_TRACE(c.name);
        g_bWordLeftType = g_bWordRightType = c.groups;
        CPointU pos{c.from, 0};
        EXPECT_TRUE(doc.MoveLogicalCaret(pos, c.command, 0));
        EXPECT_EQ(pos.x, c.to);
        EXPECT_EQ(pos.y, 0);
    }
    g_bWordLeftType = g_bWordRightType = 0;
}

// The word at a position at or past a line's end is the word of the line's last character,
// and kind 2 looks one character back: a character is a cluster, so a surrogate pair or a
// letter with its combining mark at the end is taken whole, never its last unit alone.
TEST(LogicalWord, AtALinesEndTheLastClusterIsTakenWhole)
{
    struct CWordCase {
        const char* name;
        std::u16string text;
        int64_t x;
        int kind;
        int64_t start, end;
    };
    const CWordCase cases[] = {
        {"a pair at the end", u"ab\U0001F600", 4, 0, 2, 4},
        {"a pair at the end, past it", u"ab\U0001F600", 9, 0, 2, 4},
        {"a letter with its mark at the end", u"x e\u0301", 4, 0, 2, 4},
        {"kind 2 back over a pair", u"ab\U0001F600 cd", 4, 2, 2, 4},
        {"kind 2 back over a mark", u"x e\u0301 cd", 4, 2, 2, 4},
        {"kind 2 back over a letter", u"ab cd", 2, 2, 0, 2},
        {"a word at the end", u"ab cd", 5, 0, 3, 5},
    };
    for (const CWordCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTestDoc doc;
        doc.AppendLines({c.text});
        CPointU start, end;
        EXPECT_EQ(doc.GetLogicalWordLogical(CPointU{c.x, 0}, start, end, c.kind, 0), 0);
        EXPECT_EQ(start.x, c.start);
        EXPECT_EQ(end.x, c.end);
        EXPECT_EQ(start.y + end.y, 0);
    }
}

// Right at a line's end with the lines after it hidden goes to the start of the next view
// line, narrowed or not: the move's only range test is the line it starts on.
TEST(CaretMove, RightPastHiddenLinesGoesToTheNextViewLine)
{
    CTestDoc doc;
    doc.AppendLines({u"zero", u"one", u"two", u"three", u"four"});
    SetFilterInForce(doc, true);
    doc.RecordAt(2)->m_byFlags |= LINE_HIDDEN;
    doc.SetViewLines(0, doc.GetLineCount(), -1, false);
    for (const int64_t bottom : {-1, 3, 4}) {
        SCOPED_TRACE(bottom);
        doc.m_nRestrictTop = 0;
        doc.m_nRestrictBottom = bottom;
        CPointU pos{3, 1};
        EXPECT_TRUE(doc.MoveLogicalCaret(pos, ID_RIGHT, 0));
        EXPECT_EQ(pos.y, 3);
        EXPECT_EQ(pos.x, 0);
    }
    doc.m_nRestrictBottom = -1;
    SetFilterInForce(doc, false);
}

TEST(WatchLogicalChar, Table)
{
    CTestDoc doc;
    doc.AppendLines({u"ab", u"c\U0001F600", u"d", u"e"}, LineEndCrLf);
    doc.RecordAt(1)->SetLineEnd(LineEndLf);
    doc.RecordAt(2)->SetLineEnd(LineEndCr);
    struct CCase {
        CPointU pos;
        int32_t expected;
    };
    const CCase cases[] = {
        {{0, 0}, u'a'}, {{2, 0}, -1}, {{1, 1}, 0x1F600}, {{3, 1}, 10}, {{1, 2}, 13}, {{1, 3}, -2}, {{5, 0}, -2},
        {{0, 9}, -2},
    };
    for (const CCase& c : cases)
        EXPECT_EQ(doc.WatchLogicalChar(c.pos), c.expected) << c.pos.x << "," << c.pos.y;
}

TEST(LogicalWord, LineEndsAndWords)
{
    CTestDoc doc;
    doc.AppendLines({u"one two", u"three"});
    CPointU start, end;
    doc.GetLogicalWordLogical(CPointU{7, 0}, start, end, 4, 0);
    EXPECT_EQ(start.x, 7);
    EXPECT_EQ(end.y, 1) << "kind 4 takes the line end";
    doc.GetLogicalWordLogical(CPointU{5, 0}, start, end, 0, 0);
    EXPECT_EQ(start.x, 4);
    EXPECT_EQ(end.x, 7);
    doc.GetLogicalWordLogical(CPointU{0, 1}, start, end, 2, 0);
    EXPECT_EQ(start.y, 0) << "kind 2 at a line start takes the break before it";
    EXPECT_EQ(start.x, 7);
    doc.GetLogicalWordLogical(CPointU{0, 7}, start, end, 0, 0);
    EXPECT_EQ(start.x + start.y + end.x + end.y, 0);
}

}  // namespace

namespace {

/// Markdown hiding that turns every '*' into a zero-width space, keeping the length.
int32_t HideStars(CDocCore*, const char16_t* text, int32_t len, CLineBuf& buf, int64_t)
{
    buf.GetBuf(len + 1);
    for (int32_t i = 0; i < len; ++i)
        buf.m_p[i] = text[i] == u'*' ? char16_t(0x200B) : text[i];
    buf.m_p[len] = 0;
    return len;
}

// Right moves skip the marks after the character they pass, left moves the marks before
// the character they reach: the caret never rests inside a run of hidden marks.
TEST(CaretMove, MarkdownPassesHiddenMarksWhole)
{
    CMarkdownData markdown;
    CTestDoc doc;
    doc.m_pMarkdown = &markdown;
    doc.m_pfnHideMarkdown = &HideStars;
    doc.AppendLines({u"a**b**c", u"x"});
    const int32_t expectedRight[] = {3, 6, 7};
    CPointU pos{0, 0};
    for (const int32_t x : expectedRight) {
        EXPECT_TRUE(doc.MoveLogicalCaret(pos, ID_RIGHT, 0));
        EXPECT_EQ(pos.x, x);
    }
    const int32_t expectedLeft[] = {4, 1, 0};
    pos = CPointU{7, 0};
    for (const int32_t x : expectedLeft) {
        EXPECT_TRUE(doc.MoveLogicalCaret(pos, ID_LEFT, 0));
        EXPECT_EQ(pos.x, x);
    }
}

}  // namespace
