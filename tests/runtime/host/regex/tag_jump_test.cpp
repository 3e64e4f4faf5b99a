/*
 * Checks how a message line such as "main.c(12:5): error" is split into file, line and column
 * texts by the find expression and templates held in the global host settings. The returned number
 * is the offset in the line where the tag ends, or 0 when none is found. Tests that change the
 * settings copy the whole object first and assign it back at the end.
 */
#include "core/runtime/host/regex/tag_jump.h"

#include "core/runtime/host/host_settings.h"
#include "tests/support/search/regex_window.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TagJumpTest, StartExpressionIsSixtyTwoUnits)
{
    EXPECT_EQ(CHostSettings().m_sTagFind.size(), 62u);
}

TEST(TagJumpTest, ParsesLinesWithTheStartSettings)
{
    struct CCase { std::u16string line; int result; std::u16string file, lineText, column; };
    // In the first row "main.c(12:5):" is 13 units long, hence the result. The column text runs on
    // to the end of the tag, so it holds "5):", or just "):" when the line has no column.
    const CCase cases[] = {
        {u"main.c(12:5): error", 13, u"main.c", u"12", u"5):"},
        {u"main.c(12): warning", 11, u"main.c", u"12", u"):"},
        {u"C:\\src\\a b.cpp(-3:7): note", 21, u"C:\\src\\a b.cpp", u"-3", u"7):"},
        {u"no tag here", 0, u"", u"", u""},
        {u"main.c(x): error", 0, u"", u"", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.line.begin(), c.line.end()));
        // The placeholders show that the outputs are emptied when no tag is found.
        std::u16string file = u"?", lineText = u"?", column = u"?";
        EXPECT_EQ(GetTagPartsRegexpHost(c.line.c_str(), nullptr, file, lineText, column), c.result);
        EXPECT_EQ(file, c.file);
        EXPECT_EQ(lineText, c.lineText);
        EXPECT_EQ(column, c.column);
        EXPECT_EQ(GetTagPosRegexpHost(c.line.c_str(), nullptr), c.result);
    }
}

TEST(TagJumpTest, LineEndLimitsTheMatch)
{
    const std::u16string line = u"main.c(12:5): error\nmore";
    std::u16string file, lineText, column;
    // Offset 19 is the line feed, so the tag fits before the end. Offset 5 leaves only "main.",
    // and the file text from the first call must be cleared.
    EXPECT_EQ(GetTagPartsRegexpHost(line.c_str(), line.c_str() + 19, file, lineText, column), 13);
    EXPECT_EQ(GetTagPartsRegexpHost(line.c_str(), line.c_str() + 5, file, lineText, column), 0);
    EXPECT_TRUE(file.empty());
}

TEST(TagJumpTest, CustomTemplatesAndBadExpression)
{
    CHostSettings saved = g_HostSettings;
    g_HostSettings.m_sTagFind = u"(\\w+):(\\d+)";
    g_HostSettings.m_sTagFile = u"\\1.txt";
    g_HostSettings.m_sTagCol = u"\\7";  // no such group: stays empty
    std::u16string file, lineText, column;
    EXPECT_EQ(GetTagPartsRegexpHost(u"notes:42", nullptr, file, lineText, column), 8);
    EXPECT_EQ(file, u"notes.txt");  // not found in the line: the line text decides the end
    EXPECT_EQ(lineText, u"42");
    EXPECT_EQ(column, u"");
    // An expression that does not compile gives the same 0 as a line without a tag.
    g_HostSettings.m_sTagFind = u"(";
    EXPECT_EQ(GetTagPartsRegexpHost(u"notes:42", nullptr, file, lineText, column), 0);
    g_HostSettings = saved;
}

// A line longer than the engine's window (lowered to 64 units): the start expression, which
// has no bound, says it cannot tell instead of "no tag"; a bounded expression, whose matches
// are shorter than the line, cannot cover it and finds no tag, as the whole search would.
TEST(TagJumpTest, ALineLongerThanTheEnginesWindowIsToldTooLongOnlyWithoutABound)
{
    CHostSettings saved = g_HostSettings;
    const ov::test::CRegexWindowGuard window(64);
    // The prefix is 14 units long, so the padding brings the line to exactly 64, the longest
    // within the window.
    const std::u16string fits = u"main.c(12:5): " + std::u16string(64 - 14, u'e');
    const std::u16string past = fits + u"e";
    struct CCase { const char* name; std::u16string find; std::u16string line; int result; bool tooLong; };
    const CCase cases[] = {
        {"start_expression_within", saved.m_sTagFind, fits, 13, false},
        {"start_expression_past", saved.m_sTagFind, past, 0, true},
        {"bounded_past", u"(\\w{1,8})\\((\\d{1,5})\\)", past, 0, false},
        {"does_not_compile_past", u"(", past, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_HostSettings.m_sTagFind = c.find;
        std::u16string file = u"?", lineText = u"?", column = u"?";
        // Starting from the opposite value proves that the flag is written in both outcomes, not
        // only when it is true.
        bool tooLong = !c.tooLong;
        EXPECT_EQ(GetTagPartsRegexpHost(c.line.c_str(), nullptr, file, lineText, column, &tooLong), c.result);
        EXPECT_EQ(tooLong, c.tooLong);
        EXPECT_EQ(file.empty(), c.result == 0);
    }
    g_HostSettings = saved;
}

} // namespace
