// Lines holding a literal, counted by repeated finds, against `rg -c -F` and `grep -c -F`
// on generated UTF-8 texts, held in memory and read in place from the file; lines matching a
// regular expression of the syntax both share against `rg -c`. Ignoring case is compared on ASCII texts only: the find folds
// one-to-one case pairs, the tools fold Unicode.

#include "core/document/find/find_args.h"
#include "core/runtime/host/regex/regex.h"
#include "tests/document/find/find_model.h"
#include "tests/support/document/doc_storage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

bool UnderCi()
{
    // Only the exact value "true" counts: an unset variable gives null, and "1" is taken as not
    // CI.
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

bool HasTool(const char* name)
{
    // command -v exits with 0 when the shell can resolve the name. The name goes in unquoted, so
    // pass a plain word.
    const std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

/// The number a "-c" run prints; -1 when the tool failed.
int64_t ToolCount(const std::string& command)
{
    // The command must name a single file: -c then prints a bare number with no file name before
    // it, which strtoll can parse.
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    char buf[64] = {};
    const bool read = std::fgets(buf, sizeof buf, pipe) != nullptr;
    const int rc = ::pclose(pipe);
    // Both tools exit 1 when no line matches and still print 0.
    if (!read || (rc != 0 && WEXITSTATUS(rc) != 1))
        return -1;
    return std::strtoll(buf, nullptr, 10);
}

int64_t EngineCount(CDocCore& doc, const std::u16string& literal, bool matchCase, const CRegex* regex = nullptr)
{
    std::u16string find = literal;
    if (!matchCase)
        MakeLowerFast(find.data(), find.data(), long(find.size()));
    const uint64_t flags = ovFindNext | (matchCase ? ovFindReplaceCase : 0);
    int64_t count = 0;
    CPointU start{0, 0};
    std::u16string replaced;
    while (start.y < doc.GetLineCount()) {
        CPointU s, e;
        const auto status = doc.FindStringLogical(find.c_str(), start, s, e, false, flags, replaced, nullptr, nullptr,
                                                  regex, 0, false, false, nullptr, nullptr, 0, nullptr);
        // Any nonzero status ends the count, so a find that fails early shows up as a number lower
        // than the tools'.
        if (status != 0)
            break;
        ++count;
        start = CPointU{0, s.y + 1};
    }
    return count;
}

// The distributions may give other values with another standard library, so no expected count can
// be hard-coded; the engine and the tools are compared on the same text instead. A line that draws
// zero words stays empty unless the literal lands in it.
std::vector<std::u16string> Corpus(uint32_t seed, bool ascii, int lines, const std::u16string& literal, int every)
{
    // Near misses for the literals: "NEEDLE" and "needl" must not match "needle42", while "The "
    // followed by "aB " matches "the ab" only when case is ignored.
    static const std::u16string Words[] = {u"alpha", u"Beta", u"gamma", u"NEEDLE", u"needl", u"x", u"the",
                                           u"The",   u"Ab",   u"aB"};
    static const std::u16string Wide[] = {u"\u00E9t\u00E9", u"\u4E2D\u6587", u"\U0001F600", u"caf\u00C9",
                                          u"\u0416\u0436"};
    std::mt19937 rng(seed);
    std::vector<std::u16string> out;
    for (int i = 0; i < lines; ++i) {
        std::u16string line;
        for (int k = std::uniform_int_distribution<int>(0, 9)(rng); k > 0; --k) {
            if (!ascii && std::uniform_int_distribution<int>(0, 4)(rng) == 0)
                line += Wide[std::uniform_int_distribution<int>(0, 4)(rng)];
            else
                line += Words[std::uniform_int_distribution<int>(0, 9)(rng)];
            line += u' ';
        }
        // About one line in every gets the literal, at any index including both ends, so it may
        // sit inside a word.
        if (std::uniform_int_distribution<int>(0, every - 1)(rng) == 0)
            line.insert(std::uniform_int_distribution<size_t>(0, line.size())(rng), literal);
        out.push_back(line);
    }
    return out;
}

// literal and literalUtf8 must spell the same text, one for the engine and one for the shell. It
// may hold no single quote, which would end the shell quoting, and no regex metacharacter, since
// it is also used as a pattern. The name becomes part of the test name.
struct CPeerCase {
    const char* name;
    bool ascii;
    std::u16string literal;
    std::string literalUtf8;
    int every;
};

class FindPeersTest : public testing::TestWithParam<CPeerCase> {};

TEST_P(FindPeersTest, MatchingLineCountsEqualTheTools)
{
    const bool rg = HasTool("rg"), grep = HasTool("grep");
    // Under CI a missing tool does not skip: ToolCount then returns -1 and the comparisons fail.
    if (!UnderCi() && (!rg || !grep))
        GTEST_SKIP() << "rg or grep is not installed (package ripgrep; grep is always there)";
    const CPeerCase& c = GetParam();
    const std::vector<std::u16string> lines = Corpus(7, c.ascii, 3000, c.literal, c.every);
    std::u16string flat;
    for (const auto& line : lines)
        flat += line + u"\n";
    // Declared before inPlace, so it is destroyed after the document that reads from it.
    CTempTestFile file(ToUtf8Bytes(flat));
    const std::string path(file.m_path.begin(), file.m_path.end());
    find_model::CFindDoc doc;
    std::vector<find_model::CLine> records;
    for (const auto& line : lines)
        records.push_back(find_model::CLine{line, LineEndLf, false});
    // The text ends with a newline, so the document has an empty last line, 3001 in all. The tools
    // count no such line, but it matches nothing and leaves the counts equal.
    records.push_back(find_model::CLine{u"", LineEndNone, false});
    find_model::Fill(doc, records, false);

    const std::string lit = "'" + c.literalUtf8 + "' '" + path + "'";
    const int64_t engine = EngineCount(doc, c.literal, true);
    // Rules out a pass where both sides merely agree on zero.
    EXPECT_GT(engine, 0);
    EXPECT_EQ(engine, ToolCount("rg -c -F -- " + lit));
    EXPECT_EQ(engine, ToolCount("LC_ALL=C.UTF-8 grep -c -F -- " + lit));
    if (c.ascii) {
        const int64_t folded = EngineCount(doc, c.literal, false);
        EXPECT_GE(folded, engine);
        EXPECT_EQ(folded, ToolCount("rg -i -c -F -- " + lit));
        EXPECT_EQ(folded, ToolCount("LC_ALL=C.UTF-8 grep -i -c -F -- " + lit));
    }

    // The same file with its lines read in place.
    find_model::CFindDoc inPlace;
    ASSERT_EQ(LoadLinesInPlace(inPlace, file.Path(), 65001), 0);
    EXPECT_EQ(EngineCount(inPlace, c.literal, true), engine) << "read in place";
    if (c.ascii) {
        EXPECT_EQ(EngineCount(inPlace, c.literal, false), ToolCount("rg -i -c -F -- " + lit)) << "read in place";
    }
    // The second branch matches "gamma Beta", which the word list produces by itself, so more
    // lines match than with the literal alone.
    const std::u16string pattern = c.literal + u"|gamma [Bb]eta";
    const std::string patternUtf8 = c.literalUtf8 + "|gamma [Bb]eta";
    struct CRegexDeleter {
        void operator()(CRegex* r) const { DeleteRegexHost(r); }
    };
    std::unique_ptr<CRegex, CRegexDeleter> regex(
        NewRegexHost(ovExFindRegexOnigmo | ovFindReplaceCase, pattern.c_str(), nullptr, false));
    ASSERT_TRUE(regex);
    // Without -F the pattern is read as a regex. grep is left out because its basic syntax takes a
    // bare | literally.
    const int64_t matching = ToolCount("rg -c -- '" + patternUtf8 + "' '" + path + "'");
    EXPECT_GT(matching, engine);
    EXPECT_EQ(EngineCount(doc, pattern, true, regex.get()), matching) << "regular expression in memory";
    EXPECT_EQ(EngineCount(inPlace, pattern, true, regex.get()), matching) << "regular expression read in place";
}

// The last number sets the density: over 3000 lines, 1000 gives about 3 planted literals and 10
// about 300.
INSTANTIATE_TEST_SUITE_P(
    Corpora, FindPeersTest,
    testing::Values(CPeerCase{"ascii_rare", true, u"needle42", "needle42", 1000},
                    CPeerCase{"ascii_dense", true, u"needle42", "needle42", 10},
                    CPeerCase{"ascii_mixed_case_words", true, u"the ab", "the ab", 50},
                    CPeerCase{"utf8_accents", false, u"caf\u00E9", "caf\xC3\xA9", 20},
                    CPeerCase{"utf8_cjk", false, u"\u4E2D\u6587 x", "\xE4\xB8\xAD\xE6\x96\x87 x", 20},
                    CPeerCase{"utf8_astral", false, u"\U0001F600 the", "\xF0\x9F\x98\x80 the", 30}),
    [](const testing::TestParamInfo<CPeerCase>& info) { return info.param.name; });

}  // namespace
