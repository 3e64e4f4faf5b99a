// Spelling runs with a stub speller: word splitting, the kinds of text checked, the word
// crossing the range start, and the spellable word at a position.

#include "core/document/colour/spelling.h"
#include "tests/document/colour/special_text_support.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using colourtest::CCall;
using colourtest::CColourDoc;
using colourtest::Colour;
using colourtest::CStubSpeller;
using colourtest::Mask;

// Colours lines while a stub speller stands in for the host's, then checks which words it was
// asked about or which positions took slot 35. The configuration built here sets the spelling
// options, and tests change them in place between calls on the same document, so the order of
// those steps matters. The stub acts through global host settings and must be alive while a line
// is coloured. The last two tests need no speller: they query ColorToSpell and FindSpellableWord
// directly.
std::unique_ptr<CConfigCore> SpellConfig(bool camel)
{
    auto c = colourtest::SpecialConfig(3);
    c->m_CustomizeInfo.m_bSpell = true;
    c->m_CustomizeInfo.m_bSpellCamelCase = camel;
    // Covers plain text, outside comments, links and quotes. Most tests here use bare words and
    // would see no spelling at all without it.
    c->m_CustomizeInfo.m_bSpellRest = true;
    // Comments and links start unchecked, so that a test can show the same line without marks
    // first and with marks after switching them on.
    c->m_CustomizeInfo.m_bSpellComment = false;
    c->m_CustomizeInfo.m_bSpellHyperlink = false;
    c->m_CustomizeInfo.m_bSpellDoubleQuotes = true;
    c->m_CustomizeInfo.m_bSpellSingleQuotes = true;
    return c;
}

// The spelling slot is a decoration in the default colours; the test configuration draws it
// as text, so the mask reads byte 0.
std::string SpellMask(CColourDoc& d, const std::u16string& line, CCall call = {})
{
    return Mask(Colour(d.doc, line, call), 35);
}

// An empty asked set is a real expectation: the speller must not be called for that line at all,
// as with the Thai and Chinese rows.
struct CWordCase {
    const char* name;
    std::u16string line;
    bool camel;
    std::set<std::u16string> asked;  // the words the speller must be asked, exactly
};

class SpellWords : public testing::TestWithParam<CWordCase> {};

TEST_P(SpellWords, AskedWords)
{
    const CWordCase& c = GetParam();
    // Nothing is listed as misspelt, so the stub accepts each word and only its record matters.
    // That record is a set, so neither repeats nor the order of the questions are checked.
    CStubSpeller speller({});
    CColourDoc d(SpellConfig(c.camel));
    Colour(d.doc, c.line);
    EXPECT_EQ(speller.m_asked, c.asked);
}

// Quotes around a word are dropped while an apostrophe inside it stays, and a single inner hyphen
// joins where trailing hyphens are cut off. A digit always splits, so ab1cd asks for ab and cd.
INSTANTIATE_TEST_SUITE_P(
    Table, SpellWords,
    testing::Values(CWordCase{"camel_split", u"camelCase", true, {u"camel", u"Case"}},
                    CWordCase{"camel_off", u"camelCase", false, {u"camelCase"}},
                    CWordCase{"apostrophe", u"don't", false, {u"don't"}},
                    CWordCase{"right_quote", u"don\u2019t", false, {u"don\u2019t"}},
                    CWordCase{"rock_n_roll", u"rock'n'roll", false, {u"rock'n'roll"}},
                    CWordCase{"double_hyphen", u"end--", false, {u"end"}},
                    CWordCase{"hyphen_word", u"well-known", false, {u"well-known"}},
                    CWordCase{"single_quoted", u"'word'", false, {u"word"}},
                    CWordCase{"diaeresis", u"na\u00efve", false, {u"na\u00efve"}},
                    CWordCase{"greek", u"\u03bb\u03cc\u03b3\u03bf\u03c2", false, {u"\u03bb\u03cc\u03b3\u03bf\u03c2"}},
                    CWordCase{"cyrillic", u"\u0441\u043b\u043e\u0432\u043e", false, {u"\u0441\u043b\u043e\u0432\u043e"}},
                    CWordCase{"thai", u"\u0e04\u0e33", false, {}},
                    CWordCase{"cjk", u"\u6f22\u5b57", false, {}},
                    CWordCase{"digits_split", u"ab1cd", false, {u"ab", u"cd"}}),
    [](const testing::TestParamInfo<CWordCase>& info) { return std::string(info.param.name); });

// The words begin at 0 and 13; the ten positions between them, two correct words and three spaces,
// stay unmarked.
TEST(CalcSpell, MarksMisspeltWordsOnly)
{
    CStubSpeller speller({u"teh", u"recieve"});
    CColourDoc d(SpellConfig(false));
    EXPECT_EQ(SpellMask(d, u"teh cat will recieve"), "^^^..........^^^^^^^");
}

TEST(CalcSpell, OffWithoutTheOptionOrASpeller)
{
    CColourDoc d(SpellConfig(false));
    // Must come before the stub is created: with the option on and the stub installed, the same
    // word would be marked.
    EXPECT_EQ(SpellMask(d, u"teh"), "...");
    CStubSpeller speller({u"teh"});
    d.config->m_CustomizeInfo.m_bSpell = false;
    EXPECT_EQ(SpellMask(d, u"teh"), "...");
}

TEST(CalcSpell, CommentAndLinkOptions)
{
    CStubSpeller speller({u"teh", u"wrng"});
    CColourDoc d(SpellConfig(false));
    EXPECT_EQ(SpellMask(d, u"x // teh"), "........");
    EXPECT_EQ(SpellMask(d, u"see http://wrng.org"), "...................");
    EXPECT_EQ(SpellMask(d, u"\"teh\""), ".^^^.");
    d.config->m_CustomizeInfo.m_bSpellDoubleQuotes = false;
    EXPECT_EQ(SpellMask(d, u"\"teh\""), ".....");
    d.config->m_CustomizeInfo.m_bSpellComment = true;
    d.config->m_CustomizeInfo.m_bSpellHyperlink = true;
    EXPECT_EQ(SpellMask(d, u"x // teh"), ".....^^^");
    // The link's scheme and host are split into words: wrng covers indexes 11 to 14, and org stays
    // plain because the stub does not list it.
    EXPECT_EQ(SpellMask(d, u"see http://wrng.org"), "...........^^^^....");
}

// A word that starts before the range is judged by the colour at the range start.
TEST(CalcSpell, WordCrossingTheRangeStart)
{
    CStubSpeller speller({u"wrongword"});
    auto config = SpellConfig(false);
    // With plain text unchecked and comments checked, the same word is marked or not purely by the
    // colour it has.
    config->m_CustomizeInfo.m_bSpellRest = false;
    config->m_CustomizeInfo.m_bSpellComment = true;
    CColourDoc d(std::move(config));
    CCall call;
    // In the comment line the word begins at index 2, so the range cuts it. The stub lists only
    // the full wrongword, so a mark proves the whole word was asked; just the 11 - 4 = 7 positions
    // in range show it.
    call.first = 4;
    // The range starts inside a comment: the word is checked.
    EXPECT_EQ(SpellMask(d, u"//wrongword", call), "^^^^^^^");
    // The word starts in plain text (not checked) but the range starts inside it, also plain.
    EXPECT_EQ(SpellMask(d, u"wrongword", call), ".....");
}

// The array covers positions 2 to 4 plus the sentinel at 5, so 1 and 6 are the nearest positions
// outside it.
TEST(ColorToSpell, OutsideTheArrayNothing)
{
    CColourDoc d(SpellConfig(false));
    CColorArrayInfo info;
    ASSERT_TRUE(d.doc.AllocColorArrayInfo(&info, 2, 5, 1));
    EXPECT_FALSE(d.doc.ColorToSpell(&info, 1));
    EXPECT_TRUE(d.doc.ColorToSpell(&info, 2));
    EXPECT_TRUE(d.doc.ColorToSpell(&info, 5));  // the sentinel
    EXPECT_FALSE(d.doc.ColorToSpell(&info, 6));
}

struct CSpellableCase {
    const char* name;
    std::u16string line;
    int32_t pos;
    bool camel;
    int32_t start, end;  // (0, 0): none
};

// Ranges are half-open. A position right after a word still finds it, as index 6 does for 2 to 6,
// and one far past the end falls back to the last word. The combining accent counts as part of its
// word, giving 5 units.
TEST(FindSpellableWord, Table)
{
    const CSpellableCase cases[] = {
        {"middle", u"a word here", 4, false, 2, 6},
        {"after_word", u"a word here", 6, false, 2, 6},
        {"camel_second", u"camelCase", 6, true, 5, 9},
        {"camel_first", u"camelCase", 2, true, 0, 5},
        {"camel_off", u"camelCase", 6, false, 0, 9},
        {"apostrophe", u"don't stop", 1, false, 0, 5},
        {"quoted", u"'hello'", 3, false, 1, 6},
        {"combining_mark", u"cafe\u0301 x", 2, false, 0, 5},
        {"space_only", u"   ", 1, false, 0, 0},
        {"cjk", u"\u6f22\u5b57", 1, false, 0, 0},
        {"past_end", u"word", 99, false, 0, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from -1 shows that a failed search writes 0 to both values instead of leaving
        // them untouched.
        int32_t start = -1, end = -1;
        const bool found =
            ov::FindSpellableWord(c.line.data(), int32_t(c.line.size()), c.pos, c.camel, start, end);
        EXPECT_EQ(found, c.end > 0);
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(end, c.end);
    }
}

}  // namespace
