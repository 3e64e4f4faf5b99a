// The built-in tag parser: every form a tag takes (and the lines that hold none), the
// trimmed start of the tag's length, the scan limit and numbers beyond 32 bits.

#include "core/search/tag_pos.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Narrow(const std::u16string& s)
{
    return std::string(s.begin(), s.end());
}

struct CTagCase {
    const char16_t* line;
    bool noColumn;
    int32_t length;  ///< 0: no tag
    const char16_t* file;
    int64_t lineNo;
    int32_t column;
    TagLineKind kind = TagLineKind::Text;
};

}  // namespace

TEST(ParseTagJumpLine, EveryForm)
{
    constexpr int32_t N = TagNoNumber;
    const CTagCase cases[] = {
        // A find-in-files line: the path, "(12):" and the text.
        {u"/Users/me/a.c(12): text", false, 18, u"/Users/me/a.c", 11, N},
        {u"/Users/me/a.c(12:5): text", false, 20, u"/Users/me/a.c", 11, 4},
        {u"/Users/me/a.c(12:5): text", true, 20, u"/Users/me/a.c", 11, N},
        // The comma form holds no tag.
        {u"a.c(12,5): x", false, 0, u"", 0, 0},
        // A drive letter keeps its colon in the name.
        {u"C:\\dir\\a.c(3): x", false, 14, u"C:\\dir\\a.c", 2, N},
        // Colon forms: no line without an earlier space or parenthesis.
        {u"name:10: text", false, 8, u"name", N, N},
        {u"my dir/name:10: text", false, 15, u"my dir/name", 9, -1},
        {u"my dir/name:12:5: text", false, 17, u"my dir/name", 11, 4},
        {u"my dir/name:12:5: text", true, 17, u"my dir/name", 11, N},
        // A space and a number, then ": ".
        {u"name 12: text", false, 8, u"name", 11, -1},
        // A space before the parenthesis; empty parentheses.
        {u"name (7): x", false, 0, u"", 0, 0},
        {u"name(): x", false, 7, u"name", N, N},
        // Negative and zero numbers.
        {u"name(-3): x", false, 9, u"name", -3, N},
        {u"name(0:0): x", false, 10, u"name", 0, -1},
        // A word and a final colon; a line that begins with a colon; no separator at all.
        {u"word:", false, 5, u"word", N, N},
        {u":12: x", false, 0, u"", 0, 0},
        {u"plain text without a tag", false, 0, u"", 0, 0},
        {u"", false, 0, u"", 0, 0},
        // A prefix of ">" and spaces is trimmed from the length, kept in the name.
        {u"> name(7): x", false, 8, u"> name", 6, N},
        // The code page's part after the colon is not part of the tag.
        {u"a.c(7):[UTF-8] text", false, 7, u"a.c", 6, N},
        // A position without the colon after it is no tag.
        {u"a.c(7) x", false, 0, u"", 0, 0},
        // Paths with parentheses, colons and spaces, as the formatter writes them: in a
        // results document the position after the path; in other text the first stop.
        {u"/t/a (b)/x:y.c(4): z", false, 18, u"/t/a (b)/x:y.c", 3, N, TagLineKind::Results},
        {u"/t/a b: c/x 12(4:2): z", false, 20, u"/t/a b: c/x 12", 3, 1, TagLineKind::Results},
        {u"/t/(x):/y.c(4): z", false, 15, u"/t/(x):/y.c", 3, N, TagLineKind::Results},
        {u"/t/a (b)/x:y.c(4): z", false, 11, u"/t/a (b)/x", N, N},
        {u"/t/(x):/y.c(4): z", false, 15, u"/t/(x):/y.c", 3, N},
        // A compiler message that mentions another file's position names its own file.
        {u"a.c:4: see b.c(7): here", false, 6, u"a.c", N, N},
        {u"src/a.c 4: see b.c(7): here", false, 10, u"src/a.c", 3, -1},
        {u"a.c:4: see b.c(7): here", false, 18, u"a.c:4: see b.c", 6, N, TagLineKind::Results},
        {u"x see b.c(7): here", false, 13, u"x see b.c", 6, N},
        // Numbers beyond 32 bits count as 2,147,483,647.
        {u"a.c(99999999999999999999): x", false, 26, u"a.c", 2147483646, N},
        {u"a.c(1:4294967297): x", false, 18, u"a.c", 0, 2147483646},
        {u"a.c(-99999999999): x", false, 18, u"a.c", -2147483647, N},
    };
    for (const CTagCase& c : cases) {
        SCOPED_TRACE(Narrow(c.line) + (c.noColumn ? " (no column)" : "") +
                     (c.kind == TagLineKind::Results ? " (results)" : ""));
        CTagJump jump;
        jump.m_strFile = u"untouched";
        EXPECT_EQ(ParseTagJumpLine(c.line, c.noColumn, c.kind, jump), c.length != 0);
        EXPECT_EQ(jump.m_nTagLength, c.length);
        if (c.length == 0) {
            EXPECT_EQ(jump.m_strFile, u"untouched");
            continue;
        }
        EXPECT_EQ(Narrow(jump.m_strFile), Narrow(c.file));
        EXPECT_EQ(jump.m_nLine, c.lineNo);
        EXPECT_EQ(jump.m_nColumn, c.column);
    }
}

TEST(GetTagPos, PartsPointIntoTheLine)
{
    const std::u16string s = u"  a.c(12:5): x";
    const char16_t *start = nullptr, *lineStart = nullptr, *columnStart = nullptr, *nameEnd = nullptr;
    EXPECT_EQ(GetTagPos(s.data(), s.data() + s.size(), &start, &lineStart, &columnStart, &nameEnd, false, TagLineKind::Text), 10);
    EXPECT_EQ(start - s.data(), 2);
    EXPECT_EQ(nameEnd - s.data(), 5);
    EXPECT_EQ(lineStart - s.data(), 6);
    EXPECT_EQ(columnStart - s.data(), 9);
    // No column asked for: the column start stays null; no tag: the outputs are cleared.
    EXPECT_GT(GetTagPos(s.data(), s.data() + s.size(), &start, &lineStart, &columnStart, &nameEnd, true, TagLineKind::Text), 0);
    EXPECT_EQ(columnStart, nullptr);
    const std::u16string none = u"nothing";
    EXPECT_EQ(GetTagPos(none.data(), none.data() + none.size(), &start, &lineStart, &columnStart, &nameEnd, false, TagLineKind::Text), 0);
    EXPECT_EQ(lineStart, nullptr);
    EXPECT_EQ(columnStart, nullptr);
}

TEST(GetTagPos, LooksForAStopOnlyInTheFirst32768Units)
{
    for (const size_t before : {size_t(TagScanUnits) - 8, size_t(TagScanUnits) + 8}) {
        std::u16string line(before, u'a');
        line += u"(3): x";
        CTagJump jump;
        EXPECT_EQ(ParseTagJumpLine(line.c_str(), false, TagLineKind::Results, jump), before < size_t(TagScanUnits)) << before;
    }
}
