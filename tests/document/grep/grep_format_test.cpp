// The text of a find-in-files result line: every output format with and without a path and a
// code page, pieces that do not fit, the room the formatter needs (sized exactly, so that the
// address sanitizer sees every unit written), and lines that tag jump reads back.

#include "core/document/grep/grep_format.h"

#include "core/runtime/host/codepage/code_page_names.h"
#include "core/search/tag_pos.h"
#include "tests/support/document/grep_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

using namespace grep_test;

namespace {

// Decimal digits are ASCII, so copying each char into one UTF-16 unit keeps its value.
std::u16string Number(uint64_t n)
{
    const std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

// The line as the formats describe it, built another way.
std::u16string Expected(uint8_t format, const std::u16string& path, const std::u16string& text, uint64_t line,
                        uint32_t codePage)
{
    // Expected rebuilds the line without any capacity limit, so the random test compares two
    // separate constructions. The line number comes in counted from zero and is shown from one: 8
    // gives "(9)".
    std::u16string out;
    if (!path.empty() && GrepFormatHasPath(format)) {
        out += path;
        if (GrepFormatHasLine(format))
            out += u"(" + Number(line + 1) + u")";
        out += u":";
        // The code page name belongs to the path part, so a result without a path shows no code
        // page even when one is passed.
        if (codePage != 0)
            out += u"[" + GetCodePageNameHost(codePage) + u"]";
        out += u" ";
    }
    // FileNamesOnly drops the text only when there is a path to show. With an empty path the text
    // is written in its place.
    if (format != GrepFormat::FileNamesOnly || path.empty())
        out += text;
    return out;
}

// Runs the formatter in a heap buffer of exactly capacity units and returns the line without its
// terminator. Capacity must be at least 1, because the check below reads the unit at index n even
// for an empty line.
std::u16string Formatted(int64_t capacity, uint8_t format, const std::u16string& path, const std::u16string& text,
                         uint64_t line, uint32_t codePage)
{
    auto buffer = std::make_unique<char16_t[]>(size_t(capacity));
    const int64_t n = FormatGrepResultPrefix(buffer.get(), capacity, format, path.data(), int64_t(path.size()),
                                             text.data(), int64_t(text.size()), line, codePage);
    // The returned count leaves out the terminator, so it has to stay below capacity. These are
    // EXPECT checks because gtest's ASSERT macros need a function that returns void.
    EXPECT_LT(n, capacity);
    EXPECT_EQ(buffer[size_t(n)], 0);
    return std::u16string(buffer.get(), size_t(n));
}

}  // namespace

TEST(FormatGrepResultPrefix, EveryFormatWithAndWithoutPathAndCodePage)
{
    const std::u16string p = u"/p/a.c", t = u"hello";
    const std::u16string utf8 = GetCodePageNameHost(65001);
    // With an empty name, the rows for 65001 would expect bare brackets and could not show that
    // the name is written.
    ASSERT_FALSE(utf8.empty());
    // Formats 2 and 3 give the text alone even with a path, format 1 gives the path part with its
    // trailing space and no text, and every row without a path gives just the text.
    struct {
        uint8_t format;
        bool path;
        uint32_t codePage;
        std::u16string text;
    } cases[] = {
        {0, true, 0, u"/p/a.c(9): hello"},  {0, true, 65001, u"/p/a.c(9):[" + utf8 + u"] hello"},
        {0, false, 0, u"hello"},            {0, false, 65001, u"hello"},
        {1, true, 0, u"/p/a.c: "},          {1, true, 65001, u"/p/a.c:[" + utf8 + u"] "},
        {1, false, 0, u"hello"},            {2, true, 65001, u"hello"},
        {2, false, 0, u"hello"},            {3, true, 0, u"hello"},
        {4, true, 0, u"/p/a.c(9): hello"},  {4, false, 0, u"hello"},
        {5, true, 0, u"/p/a.c: hello"},     {5, true, 65001, u"/p/a.c:[" + utf8 + u"] hello"},
        {6, true, 0, u"/p/a.c(9): hello"},  {6, false, 65001, u"hello"},
    };
    for (const auto& c : cases) {
        const std::u16string path = c.path ? p : u"";
        SCOPED_TRACE(std::to_string(c.format) + (c.path ? " path " : " no path ") + std::to_string(c.codePage));
        const int64_t units = GetGrepOutLineBufSize(int64_t(path.size()), int64_t(t.size()), c.format, c.codePage, 8);
        EXPECT_EQ(Narrow(Formatted(units, c.format, path, t, 8, c.codePage)), Narrow(c.text));
    }
}

TEST(FormatGrepResultPrefix, PiecesThatDoNotFitAreLeftOut)
{
    const std::u16string p = u"/p/a.c", t = u"hello";
    const std::u16string utf8 = GetCodePageNameHost(65001);
    // The whole line takes 16 units plus a terminator, so 17 holds it and 16 loses "hello". At 11,
    // "/p/a.c(): " uses 10 units and the 13 digits of 1099511627777 are skipped. At 5, the
    // six-unit path is skipped but "(9):" still fits, so a piece left out doesn't stop later,
    // shorter ones.
    struct {
        int64_t capacity;
        uint64_t line;
        uint32_t codePage;
        const char* text;
    } cases[] = {
        {17, 8, 0, "/p/a.c(9): hello"},
        {16, 8, 0, "/p/a.c(9): "},          // the text only whole
        {11, uint64_t(1) << 40, 0, "/p/a.c(): "},  // the number only whole, its parentheses still
        {5, 8, 0, "(9):"},                  // the path only whole
        {14, 8, 65001, "/p/a.c(9):[] "},    // the name only whole, its "]" still
        {1, 8, 0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Narrow(Formatted(c.capacity, 0, p, t, c.line, c.codePage)), c.text) << c.capacity;
    // Zero capacity leaves no room even for a terminator, so the unit must stay untouched. The
    // call is made directly because Formatted would read past an empty buffer.
    char16_t none = u'x';
    EXPECT_EQ(FormatGrepResultPrefix(&none, 0, 0, p.data(), 6, t.data(), 5, 0, 0), 0);
    EXPECT_EQ(none, u'x');
}

TEST(GetGrepOutLineBufSize, TheWorkedExample)
{
    EXPECT_EQ(GetGrepOutLineBufSize(10, 5, 0, 0, 9), 22);
    // Without a path, or in format 2, only the text and its terminator count: 5 + 1.
    EXPECT_EQ(GetGrepOutLineBufSize(0, 5, 0, 0, 9), 6);
    EXPECT_EQ(GetGrepOutLineBufSize(10, 5, 2, 0, 9), 6);
}

// Seeded paths, texts, line numbers, code pages and formats, each formatted into a buffer of
// exactly the size asked for: the whole line comes out.
TEST(GetGrepOutLineBufSize, IsExactlyWhatTheFormatterWrites)
{
    // A fixed seed makes mt19937 give the same sequence on each run, so a failing case can be
    // repeated.
    std::mt19937 random(20261229);
    // 8, 9 and 99 sit where adding one does or doesn't add a digit: "9", "10", "100". The last
    // value needs more than 32 bits.
    const uint64_t lines[] = {0, 8, 9, 10, 99, 2147483647, uint64_t(1) << 40};
    const uint32_t codePages[] = {0, 65001, 1252, 932, 1200, 51932};
    // The two surrogate halves are drawn independently, so unpaired ones occur too. Lengths are
    // counted in UTF-16 units, not characters.
    const char16_t units[] = {u'a', u'/', u' ', u'(', u':', u'\u00e9', u'\u4e2d', 0xD83D, 0xDE00, u'\t'};
    // The length runs from 0 to most inclusive, so empty paths and texts also come up.
    const auto someText = [&](size_t most) {
        std::u16string s(random() % (most + 1), u'a');
        for (char16_t& c : s)
            c = units[random() % std::size(units)];
        return s;
    };
    for (int i = 0; i < 3000; ++i) {
        const std::u16string path = someText(60), text = someText(300);
        const uint8_t format = uint8_t(random() % GrepFormat::Count);
        const uint64_t line = i % 2 ? lines[random() % std::size(lines)] : random();
        const uint32_t codePage = codePages[random() % std::size(codePages)];
        const int64_t units = GetGrepOutLineBufSize(int64_t(path.size()), int64_t(text.size()), format, codePage, line);
        const std::u16string written = Formatted(units, format, path, text, line, codePage);
        ASSERT_EQ(Narrow(written), Narrow(Expected(format, path, text, line, codePage)))
            << int(format) << " " << line << " " << codePage;
        // The written string has no terminator, so one unit is added before comparing with the
        // size asked for.
        ASSERT_LE(int64_t(written.size()) + 1, units);
    }
}

// A line written in formats 0, 4 and 6 is read back by tag jump as its path and line, for
// paths with spaces, parentheses, colons and letters beyond ASCII.
TEST(FormatGrepResultPrefix, TagJumpReadsTheWrittenLineBack)
{
    std::mt19937 random(1229);
    // Several pieces imitate the line's own syntax, such as "(1,2)", ": e" and " 12", so the
    // parser can't simply stop at the first parenthesis or colon.
    const std::u16string pieces[] = {u"a b", u"(x)", u"c:d", u"\u00e9t\u00e9", u"dir", u"/", u" 12", u"-3", u"v2",
                                     u"\u4e2d", u": e", u"(1,2)"};
    // Some texts look like a position as well; "(12:5): z" must not be taken for the real line
    // number.
    const std::u16string texts[] = {u"", u"x(3): y", u"plain", u"a:b:c", u"(12:5): z"};
    const uint8_t formats[] = {0, 4, 6};
    for (int i = 0; i < 2000; ++i) {
        std::u16string path = u"/";
        // k starts at 0 to 5 and the loop includes 0, so a path gets one to six pieces.
        for (int k = int(random() % 6); k >= 0; --k)
            path += pieces[random() % std::size(pieces)];
        path += u".txt";
        // Every third case uses a line from 0 to 9, covering the step from one digit to two. The
        // others stay below 2147483646, so the number shown still fits a signed 32-bit integer.
        const uint64_t line = i % 3 == 0 ? uint64_t(i % 10) : random() % 2147483646u;
        const uint32_t codePage = i % 4 == 0 ? 65001 : 0;
        const uint8_t format = formats[random() % std::size(formats)];
        const std::u16string& text = texts[random() % std::size(texts)];
        const std::u16string written =
            Formatted(GetGrepOutLineBufSize(int64_t(path.size()), int64_t(text.size()), format, codePage, line), format,
                      path, text, line, codePage);
        for (const bool noColumn : {true, false}) {
            // A fresh object for each mode keeps the first parse from supplying the second one's
            // results.
            CTagJump jump;
            ASSERT_TRUE(ParseTagJumpLine(written.c_str(), noColumn, TagLineKind::Results, jump)) << Narrow(written);
            ASSERT_EQ(Narrow(jump.m_strFile), Narrow(path)) << Narrow(written);
            // Tag jump must undo the added one: "(9)" in the line comes back as 8.
            ASSERT_EQ(jump.m_nLine, int64_t(line)) << Narrow(written);
            // These formats write no column, so none may be reported, even when the path or text
            // contains something like one.
            ASSERT_EQ(jump.m_nColumn, TagNoNumber) << Narrow(written);
        }
    }
}
