/*
 * Exercises the host's regex factories and the searches that run on what they build. A test gets a
 * CRegex from one of the factories, searches with it or reads its fields, and gives it back
 * through DeleteRegexHost. Bad patterns are part of the contract too: a factory answers null, and
 * some also report a status. The default engine is a process-wide setting that several tests
 * overwrite, so the fixture resets it after each one. Later tests cover whole-text matching,
 * replacement templates and compiling on several threads.
 */
#include "core/runtime/host/regex/markdown_hook.h"
#include "core/runtime/host/regex/regex.h"
#include "core/search/replace_template.h"

#include "core/runtime/host/host_settings.h"
#include "tests/support/search/regex_window.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// Values for the engine field of the flags. EngineChoice pins how they map: Ruby selects engine 1,
// Perl and Boost both select engine 2.
constexpr uint64_t Ruby = ovExFindRegexOnigmo;
constexpr uint64_t Perl = ovExFindRegexOnigmoPerl;
constexpr uint64_t Boost = ovExFindRegexBoost;

// Position of the first match of `pattern` in `text`, -1 when none, -2 when
// the pattern does not compile.
int FindIn(uint64_t flags, const std::u16string& pattern, const std::u16string& text)
{
    CRegex* regex = NewRegexHost(flags, pattern.c_str(), nullptr, false);
    if (!regex)
        return -2;
    const char16_t* at = ov::RegexSearch(*regex, text.data(), text.data() + text.size(), text.data(), false);
    // The match pointer points into the text, so the position is a plain offset in UTF-16 units: a
    // character beyond the BMP counts as two.
    const int pos = at ? static_cast<int>(at - text.data()) : -1;
    DeleteRegexHost(regex);
    return pos;
}

class RegexTest : public testing::Test {
protected:
    // Engine tests assign this global directly. Without the reset, a later test whose flags name
    // no engine would depend on which test ran before it.
    void TearDown() override { g_HostSettings.m_nRegexEngine = 2; }
};

TEST_F(RegexTest, OptionMatrix)
{
    struct CCase { const char* name; uint64_t flags; std::u16string pattern, text; int pos; };
    // Without ovFindReplaceCase a search ignores case. In the quote rows the dot is literal, so
    // "axb" at 0 is passed over and "a.b" is found at 4. ovFindSingleLine ties ^ and $ to the ends
    // of the text, so "^b" no longer matches after the line feed in "a\nb".
    const CCase cases[] = {
        {"ignore_case", Ruby, u"abc", u"xABC", 1},
        {"match_case", Ruby | ovFindReplaceCase, u"abc", u"xABC", -1},
        {"ignore_case_perl", Perl, u"abc", u"xABC", 1},
        {"quote_ruby", Ruby | ovFindReplaceCase, u"\\Qa.b\\E", u"axb a.b", 4},
        {"quote_perl", Perl | ovFindReplaceCase, u"\\Qa.b\\E", u"axb a.b", 4},
        {"caret_later_line_perl", Perl | ovFindReplaceCase, u"^b", u"a\nb", 2},
        {"caret_later_line_ruby", Ruby | ovFindReplaceCase, u"^b", u"a\nb", 2},
        {"caret_single_line_bit", Perl | ovFindReplaceCase | ovFindSingleLine, u"^b", u"a\nb", -1},
        {"dollar_single_line_bit", Ruby | ovFindReplaceCase | ovFindSingleLine, u"a$", u"a\nb", -1},
        {"dot_no_newline", Ruby | ovFindReplaceCase, u"a.b", u"a\nb", -1},
        {"dot_newline", Ruby | ovFindReplaceCase | ovFindMatchDotNL, u"a.b", u"a\nb", 0},
        {"dot_newline_perl", Perl | ovFindReplaceCase | ovFindMatchDotNL, u"a.b", u"a\nb", 0},
        {"utf16_beyond_bmp", Ruby | ovFindReplaceCase, u"\U0001F600+", u"x\U0001F600\U0001F600", 1},
        {"code_point_too_big", Ruby, u"\\x{110000}", u"x", -2},
        {"code_point_largest", Ruby, u"\\x{10FFFF}", u"x\U0010FFFF", 1},
        {"bad_pattern", Ruby, u"(", u"(", -2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FindIn(c.flags, c.pattern, c.text), c.pos);
    }
}

TEST_F(RegexTest, EngineChoice)
{
    struct CCase { uint64_t field; int hostDefault; uint8_t engine; };
    // An engine named in the flags wins over the host default: Ruby with default 0 still gives 1.
    // With field 0 the default decides, where 1 gives engine 1 and both 0 and 2 give engine 2.
    const CCase cases[] = {
        {Ruby, 0, 1}, {Boost, 1, 2}, {Perl, 1, 2}, {0, 1, 1}, {0, 0, 2}, {0, 2, 2},
    };
    for (const auto& c : cases) {
        g_HostSettings.m_nRegexEngine = static_cast<uint8_t>(c.hostDefault);
        SCOPED_TRACE(testing::Message() << c.field << "/" << c.hostDefault);
        // The case bit is added to show that bits outside the engine field do not disturb the
        // choice.
        EXPECT_EQ(RegexEngineOfFlags(c.field | ovFindReplaceCase), c.engine);
        CRegex* regex = NewRegexHost(c.field, u"a", nullptr, false);
        ASSERT_NE(regex, nullptr);
        EXPECT_EQ(regex->m_bPerl, c.engine == 2);
        EXPECT_FALSE(regex->m_bUtf8);
        DeleteRegexHost(regex);
    }
}

TEST_F(RegexTest, MatcherSetupAndUtf8Patterns)
{
    // The fixture resets the engine only, so this test has to put the alphanumeric characters back
    // itself.
    const char16_t* saved = g_HostSettings.m_pszAlphanumericChars;
    g_HostSettings.m_pszAlphanumericChars = u"_$";
    CRegex* regex = NewRegexHost(ovFindReplaceOnlyWord, u"x", nullptr, false);
    ASSERT_NE(regex, nullptr);
    EXPECT_TRUE(regex->m_u16.m_bWholeWord);
    EXPECT_EQ(regex->m_u16.m_sAlnum, u"_$");
    EXPECT_EQ(regex->m_u8.m_pRegex, nullptr);
    DeleteRegexHost(regex);
    g_HostSettings.m_pszAlphanumericChars = saved;

    // A nonzero start value proves that the factory writes 0 on success.
    uint32_t status = 7;
    // The UTF-16 argument has an unclosed group and would not compile, so success shows that the
    // UTF-8 pattern is the one used. The whole-word flag is passed as well, yet the UTF-8 matcher
    // is expected to carry neither it nor the word characters.
    regex = NewRegexU8Host(ovFindReplaceOnlyWord, u"ignored(", "h.llo", status);
    ASSERT_NE(regex, nullptr);
    EXPECT_EQ(status, 0u);
    EXPECT_TRUE(regex->m_bUtf8);
    EXPECT_FALSE(regex->m_u8.m_bWholeWord);
    EXPECT_TRUE(regex->m_u8.m_sAlnum.empty());
    EXPECT_EQ(regex->m_u16.m_pRegex, nullptr);
    const std::string text = "say hello";
    EXPECT_EQ(ov::RegexSearchU8(*regex, text.data(), text.data() + text.size(), text.data()), text.data() + 4);
    const std::u16string_view wide = u"hello";
    EXPECT_EQ(ov::RegexSearch(*regex, wide.data(), wide.data() + 5, wide.data(), false), nullptr);  // no UTF-16 pattern
    DeleteRegexHost(regex);

    status = 0;
    // A null UTF-8 pattern is an error even though the UTF-16 argument is valid; there is no
    // fallback to it.
    EXPECT_EQ(NewRegexU8Host(0, u"a", nullptr, status), nullptr);
    EXPECT_EQ(status, StatusInvalidRegex);
    EXPECT_EQ(NewRegexU8Host(0, u"a", "(", status), nullptr);
    EXPECT_EQ(status, StatusInvalidRegex);
    EXPECT_EQ(DeleteRegexHost(nullptr), nullptr);
}

TEST_F(RegexTest, FactoryStatusValues)
{
    // The factories differ in how they report. The item factory writes 0 or StatusInvalidRegex,
    // the filter factory writes 1 on failure and nothing on success, and the string factory writes
    // 0 or 21. Callers of the filter factory must therefore set the status beforehand if they mean
    // to read it.
    uint32_t status = 5;
    CRegex* regex = NewRegexItemHost(0, u"a+", status);
    EXPECT_EQ(status, 0u);
    DeleteRegexHost(regex);
    EXPECT_EQ(NewRegexItemHost(0, u"a(", status), nullptr);
    EXPECT_EQ(status, StatusInvalidRegex);

    status = 5;
    regex = ov::NewFilterRegex(0, u"a", status);
    EXPECT_EQ(status, 5u);  // success leaves it
    DeleteRegexHost(regex);
    EXPECT_EQ(ov::NewFilterRegex(0, u"[", status), nullptr);
    EXPECT_EQ(status, 1u);

    regex = ov::NewRegexString(0, u"b", status);
    EXPECT_EQ(status, 0u);
    DeleteRegexHost(regex);
    EXPECT_EQ(ov::NewRegexString(0, u"(?<", status), nullptr);
    EXPECT_EQ(status, 21u);
    // These two take no status argument, so null is the only sign of a bad pattern.
    EXPECT_EQ(NewMarkerRegexHost(0, u"("), nullptr);
    EXPECT_EQ(NewHiliteRegexHost(0, u"("), nullptr);
}

TEST_F(RegexTest, FiltersIgnoreDotMatchesNewline)
{
    const std::u16string text = u"a\nb";
    uint32_t status = 0;
    CRegex* regex = ov::NewFilterRegex(Ruby | ovFindReplaceCase | ovFindMatchDotNL | ovFindSingleLine, u"a.b",
                                       status);
    ASSERT_NE(regex, nullptr);
    EXPECT_EQ(ov::RegexSearch(*regex, text.data(), text.data() + 3, text.data(), false), nullptr);
    DeleteRegexHost(regex);
    // "^B" can match only the "b" after the line feed, so this also shows that ^ still matches at
    // a later line.
    regex = ov::NewFilterRegex(Ruby | ovFindMatchDotNL, u"^B", status);  // case still counts: ignored here
    EXPECT_NE(ov::RegexSearch(*regex, text.data(), text.data() + 3, text.data(), false), nullptr);
    DeleteRegexHost(regex);

    // The default must differ from the requested engine. With the usual 2, a kept Perl field and a
    // cleared one would look the same.
    g_HostSettings.m_nRegexEngine = 1;
    regex = ov::NewFilterHiliteRegex(Perl, u"a");
    ASSERT_NE(regex, nullptr);
    EXPECT_FALSE(regex->m_bPerl);  // engine field cleared: host default
    DeleteRegexHost(regex);
}

TEST_F(RegexTest, FrameMatchCoversTheWholeText)
{
    struct CCase { std::u16string pattern, text; int result; };
    // 1 means the match covers the whole text, 0 that it does not, -1 that the pattern does not
    // compile. "a+" matches only three of the four units of "aaab", giving 0. Case counts here,
    // and an empty text can be covered by "a*".
    const CCase cases[] = {
        {u"a+", u"aaa", 1}, {u"a+", u"aaab", 0}, {u"", u"aaa", 0}, {u"(", u"(", -1}, {u"A+", u"aaa", 0},
        {u"a*", u"", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ov::FrameMatchRegex(c.pattern.c_str(), c.text.c_str()), c.result)
            << std::string(c.pattern.begin(), c.pattern.end());
}

// Past the engine's window (lowered to 64 units) a whole match is never handed to the
// engine: a pattern whose matches are bounded shorter than the text cannot take it whole
// (0, as a search of the whole would say), one without a bound says it cannot tell, and a
// pattern that does not compile still says so first.
TEST_F(RegexTest, FrameMatchPastTheEnginesWindowAnswersSoundlyOrSaysItCannotTell)
{
    const ov::test::CRegexWindowGuard window(64);
    // 64 units is the longest text still given to the engine, and 65 is the first length past it.
    // There the pattern's longest possible match decides: a{1,10} reaches 10, less than 65, so the
    // answer is 0, while a{1,100} could reach 65 and stays undecided. "b.*" is undecided too,
    // although no "b" occurs, because the text is not examined.
    const std::u16string fits(64, u'a');
    const std::u16string past(65, u'a');
    struct CCase { const char* name; std::u16string pattern, text; int result; };
    const CCase cases[] = {
        {"unbounded_within", u"a+", fits, 1},
        {"unbounded_past", u"a+", past, ov::WholeMatchTooLong},
        {"unbounded_no_match_past", u"b.*", past, ov::WholeMatchTooLong},
        {"bounded_shorter_than_the_text", u"a{1,10}", past, 0},
        {"bounded_within", u"a{64}", fits, 1},
        {"reach_as_long_as_the_text", u"a{1,100}", past, ov::WholeMatchTooLong},
        {"does_not_compile_past", u"(", past, -1},
        {"empty_pattern_past", u"", past, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ov::FrameMatchRegex(c.pattern.c_str(), c.text.c_str()), c.result);
    }
}

TEST_F(RegexTest, ReplacementTemplates)
{
    const std::u16string text = u"key=value";
    CRegex* regex = NewRegexHost(ovFindReplaceCase, u"(\\w+)=(\\w+)(x)?", nullptr, false);
    // The search has to come first: the expansion below receives only the regex and takes its
    // groups from this match. Group 3 is optional and takes no part in it.
    ASSERT_NE(ov::RegexSearch(*regex, text.data(), text.data() + text.size(), text.data(), false), nullptr);
    struct CCase { std::u16string templ; bool ok; std::u16string out; };
    // A group that took no part (\3) and one that does not exist (\4) both expand to nothing
    // without failing. A lone backslash at the end is dropped, and an unknown escape such as \q
    // yields its letter.
    const CCase cases[] = {
        {u"\\2:\\1", true, u"value:key"}, {u"[\\0]", true, u"[key=value]"}, {u"\\3|", true, u"|"},
        {u"a\\tb\\\\", true, u"a\tb\\"}, {u"\\4", true, u""}, {u"x\\", true, u"x"}, {u"\\q", true, u"q"},
    };
    for (const auto& c : cases) {
        // The old content shows that the output is replaced, not appended to, even when the
        // expansion is empty.
        std::u16string out = u"old";
        EXPECT_EQ(ExpandReplaceString(out, regex, c.templ.c_str(), false, nullptr, nullptr), c.ok);
        EXPECT_EQ(out, c.out);
    }
    DeleteRegexHost(regex);
}

TEST_F(RegexTest, CompilesFromManyThreadsAtOnce)
{
    std::vector<std::thread> threads;
    // FindIn cannot return -3, so a slot still holding it was never written. The vector keeps its
    // size while the threads run and each thread writes only its own element, so no lock is
    // needed.
    std::vector<int> found(8, -3);
    for (size_t i = 0; i < found.size(); ++i)
        threads.emplace_back([&found, i] {
            for (int n = 0; n < 50; ++n)
                found[i] = FindIn(Ruby, u"b+c", u"aabbbc");
        });
    // Joining comes before the results are read, and before the vector is destroyed, since
    // destroying a joinable std::thread ends the process.
    for (auto& t : threads)
        t.join();
    for (int pos : found)
        EXPECT_EQ(pos, 2);
}

TEST_F(RegexTest, MarkdownConversionIsNotImplementedYet)
{
    std::u16string result = u"kept";
    EXPECT_EQ(MarkdownConvertHost(0x20001, u"# a", 4, result), 0x80004001u);
    EXPECT_EQ(result, u"kept");
}

} // namespace
