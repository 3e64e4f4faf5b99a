// The spelling and warning-character runs a user sees, as a seeded model check: lines of
// letters, joiners, combining marks, surrogate pairs (whole and broken), emoji sequences,
// control and invisible characters, coloured whole and in random windows (a wrapped row, a
// long row's visible part, the cells drawn of a row). The misspelt words are compared with a
// simple reference over the line's clusters; every window shows what the whole line shows.
// Then the speller's failures: a throw, an error status, an answer it may not give.

#include "core/document/colour/spelling.h"
#include "core/document/layout/char_cluster.h"
#include "tests/document/colour/special_text_support.h"
#include "tests/support/text/units_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using colourtest::CCall;
using colourtest::CColourDoc;
using colourtest::Colour;
using colourtest::Mask;

/// Misspelt: a word that holds an "h" or a combining diaeresis.
int HSpeller(const char16_t* first, const char16_t* end, void*)
{
    for (const char16_t* p = first; p < end; ++p)
        if (*p == u'h' || *p == 0x0308)
            return 1;
    return 0;
}

std::unique_ptr<CConfigCore> RunsConfig(uint8_t charCheck)
{
    auto c = colourtest::SpecialConfig(0);
    c->m_CustomizeInfo.m_bSpell = true;
    // Every kind of text is checked: the reference needs no colours.
    CCustomizeInfo& ci = c->m_CustomizeInfo;
    ci.m_bSpellRest = ci.m_bSpellQuote = ci.m_bSpellSingleQuotes = ci.m_bSpellDoubleQuotes = true;
    ci.m_bSpellComment = ci.m_bSpellScript = ci.m_bSpellInTag = ci.m_bSpellHilite = ci.m_bSpellHyperlink = true;
    c->m_CustomizeInfo.m_byteCharCheck = charCheck;
    return c;
}

/// The reference: the line cut into clusters, each a letter (its first unit is one), a
/// joiner or other; a word is letters joined by single joiners; misspelt by HSpeller.
std::string ReferenceSpelling(const std::u16string& line)
{
    const char16_t* text = line.c_str();
    const char16_t* E = text + line.size();
    struct CCluster {
        int32_t start, end;
        char kind;  // 'L' letter, 'J' joiner, 'O' other
    };
    std::vector<CCluster> clusters;
    for (const char16_t* p = text; p < E;) {
        const char16_t* q = ov::IsSpellLetter(*p) ? NextCharCluster(p, E) : p + 1;
        clusters.push_back({int32_t(p - text), int32_t(q - text),
                            ov::IsSpellLetter(*p) ? 'L' : ov::IsSpellJoiner(*p) ? 'J' : 'O'});
        p = q;
    }
    std::string marks(line.size(), '.');
    size_t i = 0;
    while (i < clusters.size()) {
        if (clusters[i].kind != 'L') {
            ++i;
            continue;
        }
        size_t last = i;  // the last letter cluster of the word
        size_t k = i + 1;
        while (k < clusters.size()) {
            if (clusters[k].kind == 'L')
                last = k++;
            else if (clusters[k].kind == 'J' && k + 1 < clusters.size() && clusters[k + 1].kind == 'L')
                ++k;
            else
                break;
        }
        const int32_t start = clusters[i].start, end = clusters[last].end;
        if (HSpeller(text + start, text + end, nullptr) == 1)
            std::fill(marks.begin() + start, marks.begin() + end, '^');
        i = last + 1;
    }
    return marks;
}

const std::u16string Pieces[] = {
    u"the", u"cat", u"nai\u0308ve", u"cafe\u0301", u"don't", u"wh'y", u" ", u"-", u"'", u"--", u"\x01", u"\x7F",
    u"\u200B", u"\xD83D\xDE00", u"\xD83D", u"\xDE00", u"\u0301", u"\u00e9h", u"Hi", u"\t", u"x\u200D",
    u"\xD83D\xDC68\u200D\xD83D\xDC69", u"\u03bb\u03cc\u03b3h", u"\u6f22", u"e\uFE0F", u"\u00ad", u"a"};

/// The model's line: 1 to 14 pieces.
std::u16string RandomLine(std::mt19937& rng)
{
    std::u16string line;
    const int n = std::uniform_int_distribution<int>(1, 14)(rng);
    for (int i = 0; i < n; ++i)
        line += Pieces[std::uniform_int_distribution<size_t>(0, std::size(Pieces) - 1)(rng)];
    return line;
}

/// What the line's runs show over [first, end), one character a unit: 's' misspelt, 'w' a
/// warning character (invalid or not in the code page), '.' neither.
std::string Shown(CColourDoc& d, const std::u16string& line, int32_t first, int32_t end)
{
    CCall call;
    call.first = first;
    call.end = end;
    const colourtest::CRuns runs = Colour(d.doc, line, call);
    const std::string spelt = Mask(runs, 35), invalid = Mask(runs, 101), cannot = Mask(runs, 36);
    std::string s(spelt.size(), '.');
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = invalid[i] == '^' || cannot[i] == '^' ? 'w' : spelt[i] == '^' ? 's' : '.';
    return s;
}

int Seeds()
{
    const char* more = std::getenv("OV_RUNS_MODEL_SEEDS");
    return more ? std::max(1, std::atoi(more)) : 20;
}

struct CModelCase {
    const char* name;
    uint8_t charCheck;
    uint32_t codePage;
};

class RunsWindowModel : public testing::TestWithParam<CModelCase> {};

TEST_P(RunsWindowModel, EveryWindowShowsTheLine)
{
    const CModelCase& c = GetParam();
    colourtest::CSpellHook hook(&HSpeller);
    CColourDoc d(RunsConfig(c.charCheck));
    d.doc.m_bCheckEncoding = c.codePage != 0;
    d.doc.m_nCheckCodePage = c.codePage;
    for (int seed = 1; seed <= Seeds(); ++seed) {
        std::mt19937 rng(uint32_t(seed) * 7919u);
        for (int step = 0; step < 400; ++step) {
            const std::u16string line = RandomLine(rng);
            const int32_t n = int32_t(line.size());
            SCOPED_TRACE(testing::Message() << "seed " << seed << " step " << step << " line " << UnitsText(line));
            const std::string whole = Shown(d, line, 0, n);
            if (c.charCheck == 0 && c.codePage == 0) {
                std::string reference = ReferenceSpelling(line);
                for (char& ch : reference)
                    ch = ch == '^' ? 's' : '.';
                ASSERT_EQ(whole, reference);
            }
            for (int w = 0; w < 6; ++w) {
                int32_t first = std::uniform_int_distribution<int32_t>(0, n)(rng);
                const int32_t end = std::uniform_int_distribution<int32_t>(first, n)(rng);
                // The pane never starts a window inside a surrogate pair (it steps back).
                if (first > 0 && first < n && IsLowSurrogateUnit(line[size_t(first)]) &&
                    IsHighSurrogateUnit(line[size_t(first) - 1]))
                    --first;
                SCOPED_TRACE(testing::Message() << "window [" << first << ", " << end << ")");
                ASSERT_EQ(Shown(d, line, first, end), whole.substr(size_t(first), size_t(end - first)));
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Checks, RunsWindowModel,
                         testing::Values(CModelCase{"spelling", 0, 0}, CModelCase{"invalid", 0x0E, 0},
                                         CModelCase{"surrogates", 0x08, 0}, CModelCase{"code_page_1252", 0, 1252},
                                         CModelCase{"code_page_932", 0x0E, 932}),
                         [](const testing::TestParamInfo<CModelCase>& info) { return std::string(info.param.name); });

// A valid pair cut by the window's end is one character: neither a broken surrogate nor a
// character the code page lacks because its second half lies past the end.
TEST(RunsWindow, PairAtTheWindowEnd)
{
    const std::u16string line = u"ab\xD83D\xDE00" u"c";
    CColourDoc surrogates(RunsConfig(0x08));
    EXPECT_EQ(Shown(surrogates, line, 0, 3), "...");
    EXPECT_EQ(Shown(surrogates, line, 3, 5), "..");
    CColourDoc utf8(RunsConfig(0));
    utf8.doc.m_bCheckEncoding = 1;
    utf8.doc.m_nCheckCodePage = 65001;
    EXPECT_EQ(Shown(utf8, line, 0, 3), "...");
    EXPECT_EQ(Shown(utf8, line, 3, 5), "..");
}

// A decomposed accent belongs to its letter: the word is asked whole, as the caret's word is.
TEST(RunsWindow, DecomposedAccentKeepsTheWordWhole)
{
    colourtest::CSpellHook hook(&HSpeller);
    CColourDoc d(RunsConfig(0));
    EXPECT_EQ(Shown(d, u"a nai\u0308ve cat", 0, 12), "..ssssss....");
    EXPECT_EQ(Shown(d, u"cafe\u0301 the", 0, 9), "......sss");
}

int Throws(const char16_t*, const char16_t*, void*)
{
    throw std::runtime_error("speller broke");
}
int Fails(const char16_t*, const char16_t*, void*)
{
    return int(0x80004005u);
}
int OddAnswer(const char16_t*, const char16_t*, void*)
{
    return 7;
}

/// The words the speller failed on while one record coloured line whole.
uint64_t SpellFailuresOf(CColourDoc& d, const std::u16string& line)
{
    CColorArrayInfo info;
    d.doc.CalcColorPos(&info, line.c_str(), int32_t(line.size()), 0, int32_t(line.size()), 0, 0, false, false, 0, 0,
                       0, 0);
    return info.m_nSpellFailures;
}

// A speller that throws, fails or answers what it may not: nothing is marked, nothing leaves
// the colouring, and every such word is counted as a failure of the record that met it.
TEST(RunsWindow, SpellerFailuresMarkNothingAndAreCounted)
{
    for (PFN_SPELL hook : {&Throws, &Fails, &OddAnswer}) {
        colourtest::CSpellHook installed(hook);
        CColourDoc d(RunsConfig(0));
        EXPECT_EQ(Shown(d, u"the cat", 0, 7), ".......");
        EXPECT_EQ(SpellFailuresOf(d, u"the cat"), 2u);
    }
    colourtest::CSpellHook fine(&HSpeller);
    CColourDoc d(RunsConfig(0));
    EXPECT_EQ(Shown(d, u"the cat", 0, 7), "sss....");
    EXPECT_EQ(SpellFailuresOf(d, u"the cat"), 0u);
}

}  // namespace
