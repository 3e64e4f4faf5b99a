// The required-literal test of regular-expression finds ignoring case, on the document's
// roads: seeded documents whose lines mix ASCII with characters that fold to ASCII letters
// or from several of them (ß, ẞ, the Kelvin sign, the long s, İ, ı, ligatures, sigmas,
// Deseret letters as surrogate pairs, lone surrogates), searched with and without the test
// (`CFindTuning::m_bRegexPrefilter`): the counts of find-all, every page of matches and the
// forward finds through the candidate-line pre-scan must be the same.

#include "core/document/basic_doc_find.h"
#include "core/document/find/find_setup.h"
#include "core/search/find_flags.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/text/units_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint64_t RegExp = ovFindReplaceRegExp, Case = ovFindReplaceCase, Ruby = ovExFindRegexOnigmo;

class CPrefilterDoc : public CBasicDoc {
public:
    CPrefilterDoc() : CBasicDoc(nullptr, nullptr) {}
};

// Pieces of lines and of patterns: ASCII letters the special characters fold to or from,
// and those characters.
const char16_t* const TextPieces[] = {
    u"s", u"S", u"k", u"K", u"i", u"I", u"f", u"F", u"t", u"T", u"e", u"r", u"o", u" ", u"ss", u"st", u"ff",
    u"ERROR", u"error", u"\u00DF", u"\u1E9E", u"\u212A", u"\u017F", u"\u0130", u"\u0131", u"\uFB00", u"\uFB05",
    u"\uFB06", u"\u03A3", u"\u03C3", u"\u03C2", u"\u0307", u"\U00010400", u"\U00010428", u"\xD800", u"\xDC00", u"j",
    u"\u01F0", u"\u030C",
};
const char16_t* const PatternPieces[] = {
    u"s", u"S", u"k", u"i", u"I", u"f", u"t", u"e", u"r", u"o", u"ss", u"st", u"ff", u"er", u"ror", u"ERROR",
    u"\u00DF", u"\u1E9E", u"\u212A", u"\u017F", u"\u0130", u"\u0131", u"\uFB00", u"\uFB06", u"\u03C3", u"\u03A3",
    u"\U00010400", u"\U00010428", u"j\u030C", u"\u01F0",
};
// Constructs between the literal runs (the walk breaks its runs there).
const char16_t* const Joints[] = {u".", u"[a-z]", u"\\s?", u"x*", u"(?:e|s)", u"[^k]", u".+?", u"\\b"};

// Quantifiers after a piece's last unit, with quantifiers after a quantifier, `{n}?` and
// bounds the wrong way round, which may leave that unit absent.
const char16_t* const Quantifiers[] = {u"+", u"{2}", u"+?", u"+*", u"+{0}", u"{1}{0}", u"{2}*", u"+??",
                                       u"{1}??", u"{2}?", u"{3,0}", u"{1,}?", u"{2}+"};

std::u16string RandomLine(std::mt19937& rng)
{
    std::u16string line;
    for (uint32_t n = rng() % 9; n > 0; --n)
        line += TextPieces[rng() % std::size(TextPieces)];
    // Most lines are ASCII, as in a log: the test then decides on them.
    if (rng() % 3 != 0)
        line = AsciiUnits(line);
    return line;
}

std::u16string RandomPattern(std::mt19937& rng)
{
    std::u16string pattern;
    for (uint32_t n = 1 + rng() % 3; n > 0; --n) {
        if (!pattern.empty())
            pattern += Joints[rng() % std::size(Joints)];
        for (uint32_t k = 1 + rng() % 3; k > 0; --k) {
            pattern += PatternPieces[rng() % std::size(PatternPieces)];
            if (rng() % 5 == 0)
                pattern += Quantifiers[rng() % std::size(Quantifiers)];
        }
    }
    return pattern;
}

struct CRoads {
    uint32_t countStatus = 0;
    long long count = -1, lines = -1;
    std::vector<std::pair<CPointU, CPointU>> pages;
    std::vector<std::u16string> texts;
    uint32_t pageStatus = 0;
};

CRoads Search(CPrefilterDoc& doc, const std::u16string& pattern, uint64_t flags)
{
    CRoads r;
    r.countStatus = uint32_t(doc.FindAll(pattern.c_str(), flags | ovFindNext, &r.count, nullptr, nullptr, &r.lines));
    CPointU next{0, 0};
    const CPointU* start = nullptr;
    for (int guard = 0; guard < 1000; ++guard) {
        CFindMatchesResult page;
        r.pageStatus = uint32_t(doc.FindMatchesPage(pattern.c_str(), flags | ovFindNext, nullptr, start, 7, 100, page,
                                                    nullptr));
        if (r.pageStatus != 0)
            break;
        for (const CFindMatchesItem& item : page.m_items) {
            r.pages.emplace_back(item.m_ptStart, item.m_ptEnd);
            r.texts.push_back(item.m_strText);
        }
        if (!page.m_bMore)
            break;
        next = page.m_ptNext;
        start = &next;
    }
    return r;
}

std::string Positions(const std::vector<std::pair<CPointU, CPointU>>& v)
{
    std::string out;
    for (const auto& [s, e] : v)
        out += std::to_string(s.y) + ":" + std::to_string(s.x) + "-" + std::to_string(e.y) + ":" +
               std::to_string(e.x) + " ";
    return out;
}

TEST(RegexPrefilterRoads, SeededDocumentsGiveTheSameMatchesWithAndWithoutTheLiteralTest)
{
    const unsigned seed = 20261231;
    std::printf("seed %u\n", seed);
    std::mt19937 rng(seed);
    long long matched = 0;
    for (int round = 0; round < 120; ++round) {
        std::u16string text;
        const int lines = 20 + int(rng() % 60);
        for (int y = 0; y < lines; ++y) {
            if (y > 0)
                text += rng() % 4 == 0 ? u"\r\n" : u"\n";
            text += RandomLine(rng);
        }
        const EDocStorage storage = AllDocStorages[size_t(round) % std::size(AllDocStorages)];
        CPrefilterDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillDocument(doc, storage, text, file));
        for (int p = 0; p < 12; ++p) {
            const std::u16string pattern = RandomPattern(rng);
            const uint64_t flags = RegExp | (p % 4 == 3 ? Case : 0) | (p % 2 ? Ruby : 0);
            SCOPED_TRACE(testing::Message() << "round " << round << " storage " << DocStorageName(storage)
                                            << " pattern " << UnitsText(pattern) << " flags " << flags);
            doc.m_findTuning.m_bRegexPrefilter = false;
            const CRoads without = Search(doc, pattern, flags);
            doc.m_findTuning.m_bRegexPrefilter = true;
            const CRoads with = Search(doc, pattern, flags);
            ASSERT_EQ(with.countStatus, without.countStatus);
            ASSERT_EQ(with.count, without.count);
            ASSERT_EQ(with.lines, without.lines);
            ASSERT_EQ(with.pageStatus, without.pageStatus);
            ASSERT_EQ(Positions(with.pages), Positions(without.pages));
            ASSERT_EQ(with.texts, without.texts);
            matched += without.count > 0 ? without.count : 0;
        }
    }
    EXPECT_GT(matched, 200) << "the documents and patterns meet often enough to test anything";
}

// A unit repeated by one quantifier and made optional by a second one is not required.
TEST(RegexPrefilterRoads, AUnitMadeOptionalBySecondQuantifierIsFoundWithAndWithoutTheLiteralTest)
{
    CPrefilterDoc doc;
    std::unique_ptr<CTempTestFile> file;
    ASSERT_TRUE(FillDocument(doc, EDocStorage::Memory, u"one xy here\nxaay\nzz", file));
    for (const char16_t* pattern : {u"xa+*y", u"xa{2}*y", u"xa+??y", u"xa{1}{0}y", u"xa{2}?y", u"xa{3,0}y"}) {
        for (const uint64_t flags : {RegExp, RegExp | Case, RegExp | Ruby, RegExp | Ruby | Case}) {
            SCOPED_TRACE(testing::Message() << UnitsText(pattern) << "flags " << flags);
            doc.m_findTuning.m_bRegexPrefilter = false;
            const CRoads without = Search(doc, pattern, flags);
            doc.m_findTuning.m_bRegexPrefilter = true;
            const CRoads with = Search(doc, pattern, flags);
            EXPECT_EQ(with.count, without.count);
            EXPECT_EQ(Positions(with.pages), Positions(without.pages));
            if (without.countStatus == 0) {
                EXPECT_GE(without.count, 1) << "the engine finds xy";
            }
        }
    }
}

// The forward find over many lines asks the candidate-line pre-scan for the next line that
// may match; with the literal test ignoring case that scan passes over ASCII lines without
// the literal, never over a line the engine matches.
TEST(RegexPrefilterRoads, TheCandidateJumpFindsTheSameLineWithAndWithoutTheLiteralTest)
{
    struct CCase {
        const char* name;
        std::u16string target;   // the only line that may match
        std::u16string pattern;  // ignoring case
        bool found;
    };
    const CCase Cases[] = {
        {"ascii_case_variant", u"at Error: x", u"error:", true},
        {"sharp_s_in_the_line", u"STRA\u00DFE", u"strasse", true},
        {"sharp_s_in_the_pattern", u"strasse", u"stra\u00DFe", true},
        {"capital_sharp_s", u"GRO\u1E9E", u"gross", true},
        {"kelvin_sign_in_the_line", u"\u212Aelvin", u"kelvin", true},
        {"kelvin_sign_in_the_pattern", u"KELVIN", u"\u212Aelvin", true},
        {"long_s", u"\u017Ftop", u"stop", true},
        {"ligature_st", u"\uFB06op", u"stop", true},
        {"dotted_capital_i", u"\u0130stanbul", u"i\u0307stanbul", true},
        {"dotless_i_is_not_i", u"\u0131stanbul", u"istanbul", false},
        {"final_sigma", u"\u039F\u03A3", u"\u03BF\u03C2", true},
        {"deseret_pair", u"\U00010400x", u"\U00010428x", true},
        {"ascii_line_without_the_literal", u"warn", u"error", false},
    };
    for (const CCase& c : Cases) {
        SCOPED_TRACE(c.name);
        std::u16string text;
        for (int y = 0; y < 3000; ++y)
            text += u"nothing to see here\n";
        text += c.target;
        text += u"\nlast";
        CPrefilterDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillDocument(doc, EDocStorage::Memory, text, file));
        // Small blocks and an early ask, so that the find takes the pre-scan's jump.
        doc.m_findTuning.m_nJumpEvery = 16;
        doc.m_findTuning.m_nJumpMinLines = 64;
        doc.m_findTuning.m_nCandidateBlock = 64;
        std::vector<std::pair<CPointU, CPointU>> found[2];
        for (int on = 0; on < 2; ++on) {
            doc.m_findTuning.m_bRegexPrefilter = on == 1;
            CFindMatchesResult page;
            ASSERT_EQ(doc.FindMatchesPage(c.pattern.c_str(), RegExp | ovFindNext, nullptr, nullptr, 10, 100, page,
                                          nullptr),
                      0);
            for (const CFindMatchesItem& item : page.m_items)
                found[on].emplace_back(item.m_ptStart, item.m_ptEnd);
            long long count = -1;
            doc.FindAll(c.pattern.c_str(), RegExp | ovFindNext, &count, nullptr, nullptr, nullptr);
            EXPECT_EQ(count, c.found ? 1 : 0) << "test " << (on ? "on" : "off");
        }
        EXPECT_EQ(Positions(found[1]), Positions(found[0]));
        ASSERT_EQ(found[0].size(), c.found ? 1u : 0u);
        if (c.found) {
            EXPECT_EQ(found[0][0].first.y, 3000);
        }
    }
}

}  // namespace
