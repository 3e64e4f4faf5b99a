/*
 * Checks how a replace template is turned into replacement text, both for regex matches and for
 * plain finds. Regex cases get a compiled and already searched regex from Match, and the expander
 * reads the groups from it; plain finds pass a null regex and the found text instead. One
 * parameterized test runs the table of templates, and separate tests cover paths, dates, bounds,
 * the length limit and scripts. At the end a small second expander computes the answer for 10,000
 * seeded random templates, and both results must be equal.
 */
#include "core/search/replace_template.h"

#include "core/runtime/host/host_settings.h"
#include "core/runtime/host/locale/locale.h"
#include "core/runtime/host/regex/regex.h"
#include "core/runtime/host/width/full_half.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Pairs NewRegexHost with DeleteRegexHost, so the regex is also released when a failed ASSERT
// leaves a test early.
struct CRegexDeleter {
    void operator()(CRegex* r) const { DeleteRegexHost(r); }
};
using CRegexPtr = std::unique_ptr<CRegex, CRegexDeleter>;

/// The pattern compiled (named groups need the Ruby syntax) and searched once in subject,
/// which must outlive the result; null when it does not match.
CRegexPtr Match(const std::u16string& pattern, const std::u16string& subject)
{
    CRegexPtr regex(NewRegexHost(ovFindReplaceCase | ovExFindRegexOnigmo, pattern.c_str(), nullptr, false));
    if (!regex)
        return nullptr;
    const char16_t* first = subject.data();
    if (!ov::RegexSearch(*regex, first, first + subject.size(), first, false))
        return nullptr;
    // The match found by the search is kept inside the regex object, so handing back the regex
    // hands back its groups too.
    return regex;
}

// Used for readable failure messages only, as the conversion loses text: each UTF-16 unit from
// 0x80 up becomes one question mark, so a surrogate pair prints as two.
std::string Narrow(const std::u16string& s)
{
    std::string out;
    for (const char16_t c : s)
        out += c < 0x80 ? char(c) : '?';
    return out;
}

// The third field is the weekday counted from Sunday as 0, so this is Friday, 18 December 2026,
// 09:05:07. The one-digit hour, minute and second let the time test see that HH, mm and ss pad
// with a zero.
const ov::CLocalTime FixedTime{2026, 12, 5, 18, 9, 5, 7, 0};

struct CTemplateCase {
    // Becomes part of the test's name, so it must be unique in the table and hold only ASCII
    // letters, digits and underscores.
    const char* m_pName;
    std::u16string m_sTemplate;
    std::u16string m_sPattern;  // empty: a plain find of the matched text
    std::u16string m_sSubject;
    std::u16string m_sExpected;
};

// A dollar takes up to two digits, so $12 is group 12 and gives l, while a backslash takes one, so
// \12 is group 1 followed by a plain 2 and gives a2. A conditional that cannot be completed, such
// as (?1yes with no colon, comes out as typed. NoHexDigit expects U+0000 and then Z; its string
// needs the explicit length 2 because construction from a pointer alone would stop at the zero.
const CTemplateCase acTemplateCases[] = {
    {"GroupsSwapped", u"$2-$1", u"(\\w+)=(\\w+)", u"key=value", u"value-key"},
    {"BackslashGroups", u"\\2:\\1", u"(\\w+)=(\\w+)", u"key=value", u"value:key"},
    {"TwoDigitDollarGroup", u"$12", u"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)", u"abcdefghijkl", u"l"},
    {"BackslashTakesOneDigit", u"\\12", u"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)", u"abcdefghijkl", u"a2"},
    {"DollarZeroThenDigit", u"$05", u"(a)(b)(c)(d)(e)", u"abcde", u"e"},
    {"DollarZero", u"[$0]", u"b+", u"abbc", u"[bb]"},
    {"MissingGroupGivesNothing", u"<\\7>", u"(x)", u"x", u"<>"},
    {"GroupThatDidNotTakePart", u"<$2>", u"(x)(y)?", u"x", u"<>"},
    {"NamedGroup", u"\\k<word>!", u"(?<word>\\w+)", u"hi", u"hi!"},
    {"NamedGroupByNumber", u"\\k<1>", u"(\\w+)", u"hi", u"hi"},
    {"UnclosedNameIsLetterK", u"\\k<x", u"(\\w+)", u"hi", u"k<x"},
    {"UpperNextOnly", u"\\u$1", u"(\\w+)", u"hello", u"Hello"},
    {"UpperUntilE", u"\\U$1\\E$2", u"(\\w+)-(\\w+)", u"ab-cd", u"ABcd"},
    {"LowerUntilEndOfTemplate", u"\\L$0", u"\\w+", u"MiXeD", u"mixed"},
    {"LowerNextCharacter", u"\\dABC", u"x", u"x", u"aBC"},
    {"SurrogatePair", u"\\x{1F600}", u"x", u"x", u"\U0001F600"},
    {"BeyondLastCodePoint", u"\\x{110000}", u"x", u"x", u"\uFFFD"},
    {"NoHexDigit", u"\\xZ", u"x", u"x", std::u16string(u"\0Z", 2)},
    {"LoneSurrogateReplaced", u"\\x{D800}", u"x", u"x", u"\uFFFD"},
    {"HexWithoutBraces", u"\\x41\\X263a", u"x", u"x", u"A\u263a"},
    {"ConditionalThen", u"(?1yes:no)", u"(a)?b", u"ab", u"yes"},
    {"ConditionalElse", u"(?1yes:no)", u"(a)?b", u"b", u"no"},
    {"ConditionalInBraces", u"(?{12}twelve:none)", u"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)", u"abcdefghijkl", u"twelve"},
    {"ConditionalExpandsItsParts", u"(?1[$1]:-)", u"(a)?b", u"ab", u"[a]"},
    {"ConditionalNestedParentheses", u"(?1(x):(y))!", u"(a)?b", u"b", u"(y)!"},
    {"IncompleteConditionalIsLiteral", u"(?1yes", u"(a)?b", u"ab", u"(?1yes"},
    {"EndlessBracesAreLiteral", u"(?{{1}yes:no)", u"(a)", u"a", u"(?{{1}yes:no)"},
    {"ControlCharacters", u"\\a\\b\\t\\n\\v\\f", u"x", u"x", u"\a\b\t\n\v\f"},
    {"CarriageReturnNotAllowed", u"a\\rb", u"x", u"x", u"ab"},
    {"EscapedBackslash", u"\\\\", u"x", u"x", u"\\"},
    {"OtherEscapedCharacter", u"\\q\\$", u"x", u"x", u"q$"},
    {"TrailingBackslash", u"x\\", u"x", u"x", u"x"},
    {"LoneDollarAndParen", u"$ ( $x", u"x", u"x", u"$ ( $x"},
    {"PlainFindGroupZero", u"<\\0|$0>", u"", u"abc", u"<abc|abc>"},
    {"PlainFindDollarDigit", u"$1\\1", u"", u"abc", u"$11"},
    {"PlainFindConditionalIsLiteral", u"(?1a:b)", u"", u"abc", u"(?1a:b)"},
    {"Placeholders", u"$(Dir)|$(Filename)|$(Ext)|$(FilenameEx)|$(Lines)|$(CsvColumns)", u"x", u"x",
     u"/home/me|report.v2|.csv|report.v2.csv|1234|7"},
    {"UnknownPlaceholder", u"$(Other)", u"x", u"x", u"$(Other)"},
    {"NormalizationKC", u"\\NC\uFB01$0\\E!", u"x", u"x", u"fix!"},
    {"NormalizationOffConsumesLetter", u"\\Nqa", u"x", u"x", u"a"},
    {"NormalizationOffConsumesWholeCodePoint", u"\\N\U0001F600a", u"x", u"x", u"a"},
    {"UpperNextTakesWholeCodePoint", u"\\u$0", u"\\S+", u"\U00010428x", u"\U00010400x"},
    {"FullWidthGroup", u"\\F$0", u"\\w+", u"Ab1", u"\uFF21\uFF42\uFF11"},
    {"HalfWidthUntilE", u"\\H$1\\E$2", u"(\\S+)-(\\S+)", u"\uFF21\uFF22-\uFF23", u"AB\uFF23"},
    {"FullWidthComposesTheVoicedMark", u"\\F$0", u"\\S+", u"\uFF76\uFF9E", u"\u30AC"},
    {"HalfWidthSplitsTheVoicedLetter", u"[\\H$0]", u"\\S+", u"\u30AC", u"[\uFF76\uFF9E]"},
    {"FullWidthPlainCharacters", u"\\Fa'\\\\", u"x", u"x", u"\uFF41\u2019\uFF3C"},
    {"CaseThenWidth", u"\\F\\U$0", u"\\w+", u"ab", u"\uFF21\uFF22"},
};

class TemplateTable : public testing::TestWithParam<CTemplateCase> {};

TEST_P(TemplateTable, Expands)
{
    const CTemplateCase& c = GetParam();
    CReplaceContext context;
    context.m_sPath = u"/home/me/report.v2.csv";
    context.m_nLines = 1234;
    context.m_nCsvColumns = 7;
    context.m_pLocalTime = &FixedTime;
    context.m_pFullHalf = MakeFullHalfTable();
    // Filled beforehand so that an expander that appended to the output, or left it alone, would
    // fail the comparison.
    std::u16string out = u"unchanged";
    if (c.m_sPattern.empty()) {
        // With no regex, the found text itself is passed and serves as group 0.
        ASSERT_TRUE(ExpandReplaceString(out, nullptr, c.m_sTemplate.c_str(), false, c.m_sSubject.c_str(), &context));
    } else {
        // The regex points into the subject while it is expanded; that string belongs to the
        // static table, so it lives long enough.
        const CRegexPtr regex = Match(c.m_sPattern, c.m_sSubject);
        ASSERT_TRUE(regex);
        ASSERT_TRUE(ExpandReplaceString(out, regex.get(), c.m_sTemplate.c_str(), false, nullptr, &context));
    }
    EXPECT_EQ(out, c.m_sExpected) << Narrow(out);
}

INSTANTIATE_TEST_SUITE_P(Cases, TemplateTable, testing::ValuesIn(acTemplateCases),
                         [](const testing::TestParamInfo<CTemplateCase>& info) { return info.param.m_pName; });

TEST(ReplaceTemplate, PlaceholderPathForms)
{
    // The expected text lists folder, name, extension and full name between bars. A file directly
    // under the root keeps "/" as its folder, and "b.c d" has no extension because of the space
    // after its last dot, so the whole of it is the name.
    const struct {
        const char16_t* path;
        const char16_t* expected;
    } cases[] = {
        {u"/only", u"/|only||only"},
        {u"plain.txt", u"|plain|.txt|plain.txt"},
        {u"/a/b.c d", u"/a|b.c d||b.c d"},
        {u"/a/noext", u"/a|noext||noext"},
        {u"", u"|||"},
    };
    for (const auto& c : cases) {
        CReplaceContext context;
        context.m_sPath = c.path;
        std::u16string out;
        ASSERT_TRUE(ExpandReplaceString(out, nullptr, u"$(Dir)|$(Filename)|$(Ext)|$(FilenameEx)", false, u"x",
                                        &context));
        EXPECT_EQ(out, c.expected) << Narrow(c.path);
    }
    std::u16string out;
    ASSERT_TRUE(ExpandReplaceString(out, nullptr, u"$(Path)", false, u"x", nullptr));
    EXPECT_EQ(out, u"$(Path)") << "no context, no placeholders";
}

// The fourth argument decides this: with false the same template gives "ab", as the
// CarriageReturnNotAllowed row expects.
TEST(ReplaceTemplate, CarriageReturnWhenAllowed)
{
    std::u16string out;
    ASSERT_TRUE(ExpandReplaceString(out, nullptr, u"a\\rb", true, u"x", nullptr));
    EXPECT_EQ(out, u"a\rb");
}

TEST(ReplaceTemplate, DatesAndTimes)
{
    CReplaceContext context;
    context.m_pLocalTime = &FixedTime;
    std::u16string out;
    ASSERT_TRUE(ExpandReplaceString(out, nullptr, u"[\\Dyyyy-MM-dd\\E]", false, u"x", &context));
    EXPECT_EQ(out, u"[2026-12-18]");
    ASSERT_TRUE(ExpandReplaceString(out, nullptr, u"\\THH:mm:ss", false, u"x", &context));
    EXPECT_EQ(out, u"09:05:07") << "the pending format applies at the template's end";
    // A long format of many long fields is written whole, not cut at a fixed size.
    std::u16string longFormat = u"\\D";
    // Each round adds 10 units of format and 16 units of output, so 200 rounds make 2,000 units of
    // format after the \D and 3,200 units of text.
    std::u16string expected;
    for (int i = 0; i < 200; ++i) {
        longFormat += u"MMMM dddd ";
        expected += u"December Friday ";
    }
    ASSERT_TRUE(ExpandReplaceString(out, nullptr, longFormat.c_str(), false, u"x", &context));
    EXPECT_EQ(out, expected);
    // A format whose literal text holds a surrogate pair after a letter the formatter does
    // not know: the text written keeps no half of the pair.
    ASSERT_TRUE(ExpandReplaceString(out, nullptr, u"\\DJ\U0001F600c", false, u"x", &context));
    // Steps over both halves of a complete pair at once, so any surrogate that reaches the check
    // has no partner. The exact text is not compared, only that no half is left alone.
    for (size_t i = 0; i < out.size(); ++i) {
        const bool high = out[i] >= 0xD800 && out[i] <= 0xDBFF;
        if (high && i + 1 < out.size() && out[i + 1] >= 0xDC00 && out[i + 1] <= 0xDFFF)
            ++i;
        else
            EXPECT_FALSE(out[i] >= 0xD800 && out[i] <= 0xDFFF) << "lone surrogate at " << i;
    }
    // Without a local time the letter is consumed and the format text is plain text.
    ASSERT_TRUE(ExpandReplaceString(out, nullptr, u"\\Dyy", false, u"x", nullptr));
    EXPECT_EQ(out, u"yy");
}

TEST(ReplaceTemplate, GroupOffsetsOutsideTheSubjectGiveNothing)
{
    const std::u16string subject = u"abcdef";
    CRegexPtr regex = Match(u"(c)(d)", subject);
    ASSERT_TRUE(regex);
    std::u16string out;
    ASSERT_TRUE(ExpandReplaceString(out, regex.get(), u"<$1|$2|$0>", false, nullptr, nullptr));
    EXPECT_EQ(out, u"<c|d|cd>");
    // The subject as the caller knows it ends before the second group: nothing is read
    // past it.
    regex->m_u16.m_pEnd = subject.data() + 3;
    ASSERT_TRUE(ExpandReplaceString(out, regex.get(), u"<$1|$2|$0>", false, nullptr, nullptr));
    // Group 1 covers offsets 2 to 3 and just fits the shortened end of 3. Group 2 covers 3 to 4
    // and group 0 covers 2 to 4; both reach past it and give nothing, rather than a shortened
    // piece.
    EXPECT_EQ(out, u"<c||>");
}

TEST(ReplaceTemplate, OutputLongerThanTheLimitFails)
{
    CReplaceContext context;
    context.m_nMaxLength = 4;
    std::u16string out = u"kept";
    // Two copies of "abc" make 6 units against a limit of 4. The call must report failure and
    // leave the caller's string as it was, with no partial result.
    EXPECT_FALSE(ExpandReplaceString(out, nullptr, u"$0$0", false, u"abc", &context));
    EXPECT_EQ(out, u"kept");
    EXPECT_TRUE(ExpandReplaceString(out, nullptr, u"$0", false, u"abc", &context));
}

// Group text is placed inside a script's string literals, so quotes and backslashes in it must be
// escaped or they would end the literal early. The template's own characters stay as written: \q
// keeps its backslash here, while ExpandReplaceString turns it into q.
TEST(ReplaceTemplate, ScriptExpressionEscapesGroups)
{
    const std::u16string subject = u"say \"hi\\'";
    const CRegexPtr regex = Match(u"(\\w+) (.+)", subject);
    ASSERT_TRUE(regex);
    std::u16string out;
    ParseReplaceString(out, regex.get(), u"f(\"\\1\", \"\\2\", \\q)", nullptr);
    EXPECT_EQ(out, u"f(\"say\", \"\\\"hi\\\\\\'\", \\q)");
    // Line breaks in the found text become the two-character escapes \r and \n. Without a regex
    // only \0 is replaced, so \1 stays as typed.
    ParseReplaceString(out, nullptr, u"\\0|\\1", u"a\r\nb");
    EXPECT_EQ(out, u"a\\r\\nb|\\1");
}

// Stands in for the script engine. The hook is a plain function pointer with no object behind it,
// so the calls are kept in a static list, which a test must clear before it counts them.
struct CScriptRecorder {
    static inline std::vector<std::u16string> s_calls;
    static int Run(const char16_t* expression, int32_t, int64_t, int32_t, bool, std::u16string& result, void*)
    {
        s_calls.push_back(expression);
        result = u"<" + std::u16string(expression) + u">";
        return 1;
    }
};

TEST(ReplaceTemplate, ScriptRunsOnlyWhenAllowed)
{
    CScriptRecorder::s_calls.clear();
    // The host settings are shared by the whole process, so the hook in place before is kept and
    // put back at the end for the tests that follow.
    const PFN_RUN_REPLACE_SCRIPT saved = g_HostSettings.m_pfnRunReplaceScript;
    g_HostSettings.m_pfnRunReplaceScript = &CScriptRecorder::Run;
    CReplaceScript script;
    std::u16string out;
    EXPECT_EQ(ExpandReplacement(out, nullptr, u"\\J'\\0'.length", false, u"abc", nullptr, script), 1);
    EXPECT_EQ(out, u"J'abc'.length") << "not allowed: \\J is the letter J";
    EXPECT_TRUE(CScriptRecorder::s_calls.empty());
    script.m_bAllowed = true;
    EXPECT_EQ(ExpandReplacement(out, nullptr, u"\\J'\\0'.length", false, u"abc", nullptr, script), 1);
    // The recorder wraps whatever it receives in angle brackets, so this shows that \0 was already
    // replaced by abc when the engine got the expression.
    EXPECT_EQ(out, u"<'abc'.length>");
    ASSERT_EQ(CScriptRecorder::s_calls.size(), 1u);
    EXPECT_EQ(ExpandReplacement(out, nullptr, u"\\J", false, u"abc", nullptr, script), 1);
    EXPECT_EQ(out, u"") << "an empty expression gives an empty replacement";
    // The count is still 1: the empty expression never reached the engine.
    EXPECT_EQ(CScriptRecorder::s_calls.size(), 1u);
    g_HostSettings.m_pfnRunReplaceScript = nullptr;
    EXPECT_EQ(ExpandReplacement(out, nullptr, u"\\Jx", false, u"abc", nullptr, script), 1);
    EXPECT_EQ(out, u"Jx") << "no engine: the letter J";
    g_HostSettings.m_pfnRunReplaceScript = saved;
}

// ---- A plain reference expander over the core of the grammar ----

// Groups, dollar forms, control characters, escapes, code points, case modes and
// conditionals, written the plainest way: one pass over an index, one rule per form.
class CReference {
public:
    // Keeps references, not copies, so both vectors must outlive this object. They run in
    // parallel: entry g of each describes group g, with group 0 the whole match.
    CReference(const std::vector<std::u16string>& groups, const std::vector<bool>& took) : m_groups(groups), m_took(took)
    {
    }

    // Clears the text and the case mode first, so one call leaves nothing behind for the next.
    std::u16string Expand(const std::u16string& t)
    {
        m_out.clear();
        m_mode = 0;
        Run(t, 0, t.size());
        return m_out;
    }

private:
    void Emit(const std::u16string& s)
    {
        if (s.empty())
            return;
        std::u16string x = s;
        if (m_mode == 1 || m_mode == 3) {
            // Mode 3 changes the first unit only, mode 1 the whole piece. Only ASCII letters are
            // converted, which is enough for the letters the seeded test uses.
            for (size_t i = 0; i < (m_mode == 3 ? 1 : x.size()); ++i)
                if (x[i] >= u'a' && x[i] <= u'z')
                    x[i] = char16_t(x[i] - 32);
        } else if (m_mode == 2 || m_mode == 4) {
            for (size_t i = 0; i < (m_mode == 4 ? 1 : x.size()); ++i)
                if (x[i] >= u'A' && x[i] <= u'Z')
                    x[i] = char16_t(x[i] + 32);
        }
        if (m_mode >= 3)
            m_mode = 0;
        m_out += x;
    }
    void Group(size_t g)
    {
        if (g < m_groups.size() && m_took[g])
            Emit(m_groups[g]);
    }
    static bool Digit(char16_t c) { return c >= u'0' && c <= u'9'; }

    // Index of the end of a conditional starting at i, or npos; sets the parts.
    size_t Conditional(const std::u16string& t, size_t i, size_t end, size_t& g, size_t& a, size_t& ae, size_t& b,
                       size_t& be)
    {
        // Skips the "(?" that the caller has already seen. In (?1a:(b)) the group is 1, the first
        // part is index 3 to 4, the second 5 to 8, and the result is 9, just past the closing
        // parenthesis.
        size_t k = i + 2;
        if (k < end && Digit(t[k])) {
            g = size_t(t[k] - u'0');
            ++k;
        } else {
            return std::u16string::npos;
        }
        a = k;
        // The first part ends at the first colon without a backslash before it. Parentheses are
        // not counted here, unlike in the second part.
        while (k < end && t[k] != u':') {
            if (t[k] == u'\\' && k + 1 < end)
                ++k;
            ++k;
        }
        if (k >= end)
            return std::u16string::npos;
        ae = k;
        b = ++k;
        int depth = 0;
        for (; k < end; ++k) {
            if (t[k] == u'\\') {
                if (k + 1 >= end)
                    return std::u16string::npos;
                ++k;
            } else if (t[k] == u'(') {
                ++depth;
            } else if (t[k] == u')') {
                // The depth is tested before it is lowered, so a parenthesis opened inside the
                // part is closed first and only the conditional's own one ends the loop.
                if (depth-- == 0)
                    break;
            }
        }
        if (k >= end)
            return std::u16string::npos;
        be = k;
        return k + 1;
    }

    // Expands the range from i up to end and calls itself for the chosen part of a conditional.
    // The case mode belongs to the object, so a \U inside such a part stays in force after it.
    void Run(const std::u16string& t, size_t i, size_t end)
    {
        while (i < end) {
            const char16_t c = t[i];
            const char16_t n = i + 1 < end ? t[i + 1] : 0;
            if (c == u'\\') {
                // A lone backslash at the end of the template writes nothing.
                if (!n)
                    return;
                i += 2;
                if (Digit(n)) {
                    Group(size_t(n - u'0'));
                } else if (n == u'a') {
                    Emit(u"\a");
                } else if (n == u'b') {
                    Emit(u"\b");
                } else if (n == u'v') {
                    Emit(u"\v");
                } else if (n == u'f') {
                    Emit(u"\f");
                } else if (n == u't') {
                    Emit(u"\t");
                } else if (n == u'n') {
                    Emit(u"\n");
                } else if (n == u'r') {
                } else if (n == u'U') {
                    m_mode = 1;
                } else if (n == u'L') {
                    m_mode = 2;
                } else if (n == u'u') {
                    m_mode = 3;
                } else if (n == u'd') {
                    m_mode = 4;
                } else if (n == u'E') {
                    m_mode = 0;
                } else if (n == u'x') {
                    // Stays zero when no hex digit follows, so \xq writes U+0000 and then q.
                    uint32_t cp = 0;
                    bool brace = i < end && t[i] == u'{';
                    if (brace)
                        ++i;
                    // Reads at most six digits, with or without braces. Setting bit 0x20 lowers a
                    // letter, so both F and f give 15.
                    for (int k = 0; k < 6 && i < end && isxdigit(int(t[i])); ++k, ++i)
                        cp = cp * 16 + uint32_t(t[i] <= u'9' ? t[i] - u'0' : (t[i] | 0x20) - u'a' + 10);
                    if (brace && i < end && t[i] == u'}')
                        ++i;
                    // Values past the last code point, and surrogate values, which are not
                    // characters by themselves, become U+FFFD.
                    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
                        cp = 0xFFFD;
                    std::u16string s;
                    if (cp > 0xFFFF) {
                        // For U+1F600 the remainder is 0xF600: its upper bits, 0x3D, give 0xD83D,
                        // and its lower ten bits, 0x200, give 0xDE00.
                        s += char16_t(0xD800 + ((cp - 0x10000) >> 10));
                        s += char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
                    } else {
                        s += char16_t(cp);
                    }
                    // Both halves go out as one piece, so a one-shot case mode is spent on the
                    // whole code point and not on its first half.
                    Emit(s);
                } else {
                    Emit(std::u16string(1, n));
                }
            } else if (c == u'$' && Digit(n)) {
                const char16_t d = i + 2 < end ? t[i + 2] : 0;
                if (Digit(d)) {
                    // $05 is group 5 and $12 is group 12. The seeded test has groups 0 to 2 only,
                    // so $12 writes nothing there and is not read as group 1 followed by a 2.
                    Group(n == u'0' ? size_t(d - u'0') : size_t((n - u'0') * 10 + (d - u'0')));
                    i += 3;
                } else {
                    Group(size_t(n - u'0'));
                    i += 2;
                }
            } else if (c == u'(' && n == u'?') {
                size_t g, a, ae, b, be;
                const size_t next = Conditional(t, i, end, g, a, ae, b, be);
                if (next == std::u16string::npos) {
                    // Only the parenthesis is written as plain text, and reading goes on at the
                    // question mark, so groups and escapes later in the unfinished form are still
                    // expanded.
                    Emit(u"(");
                    ++i;
                } else {
                    // The chosen part is expanded as a template of its own, not copied, so it may
                    // hold groups, escapes and further conditionals.
                    if (g < m_groups.size() && m_took[g])
                        Run(t, a, ae);
                    else
                        Run(t, b, be);
                    i = next;
                }
            } else {
                Emit(std::u16string(1, c));
                ++i;
            }
        }
    }

    const std::vector<std::u16string>& m_groups;
    const std::vector<bool>& m_took;
    std::u16string m_out;
    // 0 leaves text alone, 1 is upper case and 2 lower case until \E, 3 is upper case and 4 lower
    // case for the next piece only. Emit relies on the one-shot modes being 3 and above.
    int m_mode = 0;
};

TEST(ReplaceTemplate, AgreesWithAPlainReferenceOnSeededTemplates)
{
    // The fixed seed gives the same templates on each run, so a failure can be repeated. Adding or
    // reordering pieces or subjects changes the templates that follow from it.
    std::mt19937 rng(1218);
    // Pieces are joined without regard to their neighbours, so new forms arise at the seams: a
    // lone backslash before \1 makes an escaped backslash followed by a plain 1.
    const char16_t* const pieces[] = {u"a",   u"Z",    u"-",    u"\\",   u"\\1",  u"\\2",  u"\\0",    u"$1",
                                      u"$2",  u"$0",   u"$12",  u"$05",  u"$",    u"\\t",  u"\\n",    u"\\r",
                                      u"\\U", u"\\L",  u"\\u",  u"\\d",  u"\\E",  u"\\x{41}", u"\\x{1F600}", u"\\xq",
                                      u"(",   u")",    u"(?1",  u"(?2",  u":",    u"\\:",  u"\\(",    u"\\q"};
    // The subjects differ in their groups: both filled in the first, group 2 absent in the second,
    // and group 1 empty at the very start in the third.
    const std::u16string subjects[] = {u"ab=cd", u"xy=", u"=Q"};
    for (int i = 0; i < 10000; ++i) {
        std::u16string templ;
        const int n = int(rng() % 10);
        for (int k = 0; k < n; ++k)
            templ += pieces[rng() % std::size(pieces)];
        const std::u16string& subject = subjects[rng() % std::size(subjects)];
        const CRegexPtr regex = Match(u"(\\w*)=(\\w+)?", subject);
        ASSERT_TRUE(regex);
        std::vector<std::u16string> groups;
        std::vector<bool> took;
        for (int g = 0; g < 3; ++g) {
            int start = 0, length = 0;
            // A group that ends at offset 0 counts as not having taken part. In "=Q" group 1
            // matches empty text at 0, so (?1a:b) must give b.
            const bool ok = ov::RegexGroup(*regex, g, start, length) && start + length > 0;
            took.push_back(ok);
            groups.push_back(ok ? subject.substr(size_t(start), size_t(length)) : std::u16string());
        }
        CReference reference(groups, took);
        std::u16string out;
        // The false makes \r write nothing, which matches the reference's empty branch for it;
        // with true the two would disagree.
        ASSERT_TRUE(ExpandReplaceString(out, regex.get(), templ.c_str(), false, nullptr, nullptr));
        ASSERT_EQ(out, reference.Expand(templ)) << "template [" << Narrow(templ) << "] subject [" << Narrow(subject)
                                                << "]";
    }
}

}  // namespace
