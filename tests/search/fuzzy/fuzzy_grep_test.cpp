// CFuzzyCore::Grep and the line search on treated text it runs: a table of cases, and
// seeded texts where every match reported is a model match, in order and apart, and exact
// patterns give what a plain substring scan gives.

#include "core/runtime/config/char_range.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/search/fuzzy/fuzzy_find.h"
#include "tests/search/fuzzy/fuzzy_model.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using CSpans = std::vector<std::pair<int, int>>;

struct CCollect {
    const char16_t* base = nullptr;
    CSpans spans;
    size_t stopAfter = size_t(-1);
};

bool Collect(void* data, const char16_t* first, const char16_t* last)
{
    auto* c = static_cast<CCollect*>(data);
    c->spans.emplace_back(int(first - c->base), int(last - c->base));
    return c->spans.size() < c->stopAfter;
}

CSpans Grep(const CFuzzyCore& core, const std::u16string& text, const std::u16string& pattern, uint64_t flags,
            size_t stopAfter = size_t(-1))
{
    CCollect c;
    c.base = text.data();
    c.stopAfter = stopAfter;
    core.Grep(Collect, &c, flags, text.data(), text.data() + text.size(), pattern.data(), int32_t(pattern.size()));
    return c.spans;
}

CFuzzyCore Core(uint32_t flags, int percent = 75, int maxEdits = 2)
{
    CFuzzyCore core;
    core.m_nFlags = flags;
    core.m_nPercent = percent;
    core.m_nMaxEditDist = maxEdits;
    return core;
}

constexpr uint64_t Case = 0x2, Word = 0x40;

struct CGrepCase {
    const char* name;
    uint32_t coreFlags;
    std::u16string text, pattern;
    uint64_t flags;
    size_t stopAfter;
    CSpans want;
};

TEST(FuzzyGrep, Cases)
{
    const CGrepCase cases[] = {
        {"exact", 0, u"abc xabc abc", u"abc", Case, size_t(-1), {{0, 3}, {5, 8}, {9, 12}}},
        {"exact_never_overlapping", 0, u"aaaaa", u"aa", Case, size_t(-1), {{0, 2}, {2, 4}}},
        {"whole_word", 0, u"abc xabc abc", u"abc", Case | Word, size_t(-1), {{0, 3}, {9, 12}}},
        {"callback_stops_the_scan", 0, u"abc abc abc", u"abc", Case, 1, {{0, 3}}},
        {"a_match_ending_at_the_end", 0, u"xxabc", u"abc", Case, size_t(-1), {{2, 5}}},
        {"ignore_case", 0, u"ABC abc", u"abc", 0, size_t(-1), {{0, 3}, {4, 7}}},
        {"match_case", 0, u"ABC abc", u"abc", Case, size_t(-1), {{4, 7}}},
        {"one_edit", 0x4000, u"xx abcdf yy abcdef", u"abcdef", Case, size_t(-1), {{3, 8}, {12, 18}}},
        {"no_match_across_a_line_end", 0x4000, u"abc\ndef", u"abcdef", Case, size_t(-1), {}},
        // Marks ignored: the match covers the mark in the text itself.
        {"treated_text_mapped_back", 0x1, u"e\u0301x ex", u"ex", Case, size_t(-1), {{0, 3}, {4, 6}}},
        {"treated_and_lowered", 0x1, u"E\u0301X ex", u"ex", 0, size_t(-1), {{0, 3}, {4, 6}}},
        {"empty_pattern_calls_nothing", 0, u"abc", u"", Case, size_t(-1), {}},
    };
    for (const CGrepCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CFuzzyCore core = Core(c.coreFlags);
        EXPECT_EQ(Grep(core, c.text, c.pattern, c.flags, c.stopAfter), c.want);
    }
}

TEST(FuzzyCheckLine, WholeWordStartIsExemptOnlyAtTheLineStart)
{
    const CFuzzyCore core = Core(0);
    CFuzzyFind find;
    ASSERT_TRUE(core.SetFind(&find, u"abc", 3, true));
    const std::u16string text = u"xabc abc";
    int len = 0;
    // From inside the word: exempt when that is the line start given, else the unit before counts.
    EXPECT_EQ(FuzzyCheckLine(core, text.data() + 1, text.data() + 1, text.data() + text.size(), find, &len, Word),
              text.data() + 1);
    EXPECT_EQ(FuzzyCheckLine(core, text.data() + 1, text.data(), text.data() + text.size(), find, &len, Word),
              text.data() + 5);
    EXPECT_EQ(len, 3);
    // A span shorter than the pattern less its edits holds nothing.
    const CFuzzyCore similar = Core(0x4000, 75, 2);
    ASSERT_TRUE(similar.SetFind(&find, u"abcdef", 6, true));
    const std::u16string shortText = u"abcd";
    EXPECT_EQ(FuzzyCheckLine(similar, shortText.data(), shortText.data(), shortText.data() + 4, find, &len, 0),
              nullptr);
}

TEST(FuzzyGrep, ABudgetCoveringThePatternNeverMatchesALineBreak)
{
    // Percent 0: every unit of "Aac" may be edited, so any one unit would do, but not a break.
    const CFuzzyCore core = Core(0x4000, 0, 3);
    EXPECT_EQ(Grep(core, u"c\n", u"Aac", Case), (CSpans{{0, 1}}));
    EXPECT_EQ(Grep(core, u"\n\n", u"Aac", Case), CSpans{});
}

TEST(FuzzyGrepModel, MatchesAreModelMatchesInOrder)
{
    const uint32_t seed = std::random_device{}();
    std::mt19937 rng(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const char16_t alphabet[] = u"abcA \n";
    int matches = 0;
    for (int round = 0; round < 3000; ++round) {
        const int percents[] = {0, 50, 75};
        const CFuzzyCore core = Core(pick(0, 4) ? 0x4000 : 0, percents[pick(0, 2)], pick(0, 3));
        std::u16string text, pattern;
        for (int k = pick(0, 30); k > 0; --k)
            text += alphabet[pick(0, 5)];
        for (int k = pick(1, 5); k > 0; --k)
            pattern += alphabet[pick(0, 3)];
        const bool matchCase = pick(0, 1) != 0;
        const uint64_t flags = matchCase ? Case : 0;
        CFuzzyFind find;
        ASSERT_TRUE(core.SetFind(&find, pattern.data(), int64_t(pattern.size()), matchCase));
        std::u16string seen = text;
        if (!matchCase)
            MakeLowerFast(seen.data(), seen.data(), long(seen.size()));
        const CSpans got = Grep(core, text, pattern, flags);
        std::string shown;
        for (char16_t c : text)
            shown += c == u'\n' ? std::string("\\n") : std::string(1, char(c));
        const std::string what = "seed " + std::to_string(seed) + " round " + std::to_string(round) + " text \"" +
                                 shown + "\" pattern \"" + std::string(pattern.begin(), pattern.end()) +
                                 "\" budget " + std::to_string(find.m_nMaxEdit);
        if (find.m_nMaxEdit == 0) {
            CSpans want;
            for (size_t at = seen.find(find.m_strFind); at != std::u16string::npos;
                 at = seen.find(find.m_strFind, at + find.m_strFind.size()))
                want.emplace_back(int(at), int(at + find.m_strFind.size()));
            ASSERT_EQ(got, want) << what;
        }
        int last = 0;
        for (const auto& [b, e] : got) {
            ASSERT_GE(b, last) << what;
            ASSERT_GT(e, b) << what;
            const int segEnd = fuzzy_model::SegmentEnd(seen, b, false);
            const fuzzy_model::CModelMatch m =
                fuzzy_model::MatchAt(seen.data() + b, segEnd - b, find.m_strFind, find.m_nMaxEdit, false);
            ASSERT_EQ(m.length, e - b) << what << " at " << b;
            last = e;
            ++matches;
        }
    }
    EXPECT_GT(matches, 300) << "seed " << seed;
}


/// A text of characters some of which the core treats as other units, with where each
/// character begins in the text and in its treated (and, unless matching case, lowered) form.
struct CTreatedText {
    std::u16string text, treated;
    std::vector<int> starts, treatedStarts;  ///< one more than the characters: the ends
};

CTreatedText TreatByCharacter(const CFuzzyCore& core, const std::vector<std::u16string>& chars, size_t from,
                              bool matchCase)
{
    CTreatedText t;
    for (size_t i = 0; i < chars.size(); ++i) {
        t.starts.push_back(int(t.text.size()));
        t.text += chars[i];
        if (i < from)
            continue;
        t.treatedStarts.push_back(int(t.treated.size()));
        std::u16string out;
        const std::u16string& c = chars[i];
        t.treated += core.TreatStr(out, c.data(), c.data() + c.size()) ? out : c;
    }
    t.starts.push_back(int(t.text.size()));
    t.treatedStarts.push_back(int(t.treated.size()));
    if (!matchCase)
        MakeLowerFast(t.treated.data(), t.treated.data(), long(t.treated.size()));
    return t;
}

/// The rule the searches apply over treated text, from character `from` on: the model's
/// forward search over the treated form; a match covers the characters its treated units
/// touch, and the next search begins after its last character. Spans in text units.
CSpans ReferenceGrep(const CFuzzyCore& core, const std::vector<std::u16string>& chars, size_t from,
                     const CFuzzyFind& find, bool matchCase)
{
    const CTreatedText t = TreatByCharacter(core, chars, from, matchCase);
    const std::vector<int>& ts = t.treatedStarts;
    CSpans out;
    for (int at = 0; at < int(t.treated.size());) {
        const fuzzy_model::CModelFound m = fuzzy_model::FindForward(t.treated, at, find.m_strFind, find.m_nMaxEdit, false);
        if (m.offset < 0 || m.length <= 0)
            break;
        const auto [first, last] = fuzzy_model::CharactersTouched(ts, m);
        out.emplace_back(t.starts[from + first] - t.starts[from], t.starts[from + last] - t.starts[from]);
        at = ts[last];
    }
    return out;
}

TEST(FuzzyGrepModel, TreatedMatchesCoverWholeCharactersAndEveryStartFindsWhatTheRuleSays)
{
    // ß treated as "ss" and the ligature "ﬁ" as "fi" (items), marks stripped (flag 0x1) in
    // half of the rounds: a match may begin or end inside one character's treated form.
    const std::vector<std::u16string> pool = {u"a", u"s", u"\u00DF", u"e", u"\u00E9", u"e\u0301", u"\uFB01",
                                              u"f", u"i", u" ", u"S"};
    const char16_t patternUnits[] = u"asefiS";
    for (uint32_t seed = 1; seed <= 400; ++seed) {
        std::mt19937 rng(seed);
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        CFuzzyCore core = Core(0x4000 | (pick(0, 1) ? 0x1u : 0u), 0, pick(0, 2));
        CStrCharRange sharpS, ligature;
        sharpS.Set(-1, -1, "", u"\u00DF", u"ss", false, true);
        ligature.Set(-1, -1, "", u"\uFB01", u"fi", false, true);
        core.m_CCArray = {sharpS, ligature};
        // Without the marks stripped a mark is a character of its own to the matcher.
        const bool marksStripped = (core.m_nFlags & 0x1) != 0;
        std::vector<std::u16string> chars;
        for (int k = pick(1, 14); k > 0; --k) {
            const std::u16string& c = pool[size_t(pick(0, int(pool.size()) - 1))];
            if (c.size() == 2 && !marksStripped) {
                chars.push_back(c.substr(0, 1));
                chars.push_back(c.substr(1));
            } else {
                chars.push_back(c);
            }
        }
        std::u16string pattern;
        for (int k = pick(1, 4); k > 0; --k)
            pattern += patternUnits[pick(0, 5)];
        const bool matchCase = pick(0, 1) != 0;
        const uint64_t flags = matchCase ? Case : 0;
        CFuzzyFind find;
        ASSERT_TRUE(core.SetFind(&find, pattern.data(), int64_t(pattern.size()), matchCase));
        const CTreatedText whole = TreatByCharacter(core, chars, 0, matchCase);
        std::string what = "seed " + std::to_string(seed) + " pattern " + std::string(pattern.begin(), pattern.end()) +
                           " budget " + std::to_string(find.m_nMaxEdit) + " text";
        for (char16_t c : whole.text)
            what += " " + std::to_string(int(c));
        for (size_t from = 0; from < chars.size(); ++from) {
            SCOPED_TRACE(what + " from character " + std::to_string(from));
            const std::u16string rest = whole.text.substr(size_t(whole.starts[from]));
            const CSpans want = ReferenceGrep(core, chars, from, find, matchCase);
            ASSERT_EQ(Grep(core, rest, pattern, flags), want);
            // The find from that character (the find bar, the Find panel) gives the rule's first match.
            int length = 0;
            const char16_t* text = whole.text.data();
            const char16_t* hit = FuzzyFindInString(core, text + whole.starts[from], text, text + whole.text.size(),
                                                    find, &length, flags);
            if (want.empty()) {
                EXPECT_EQ(hit, nullptr);
            } else {
                ASSERT_NE(hit, nullptr);
                EXPECT_EQ(std::make_pair(int(hit - text) - whole.starts[from], int(hit - text) - whole.starts[from] + length),
                          want.front());
            }
        }
    }
}

TEST(FuzzyUntreatedSpan, AMatchCoversWholeCharactersAndTakesTheClusterItEndsIn)
{
    struct CCase {
        const char* name;
        uint32_t flags;
        bool sharpS;  ///< ß treated as "ss"
        std::u16string text;
        int64_t treatedStart, treatedLength, start, length;
    };
    const CCase cases[] = {
        {"second_s_of_sharp_s_begins_at_it", 0, true, u"a\u00DF", 2, 1, 1, 1},
        {"second_s_and_the_next_character", 0, true, u"\u00DFb", 1, 2, 0, 2},
        {"two_stripped_marks_taken", 0x1, false, u"ae\u0301\u0302b", 1, 1, 1, 3},
        {"after_two_stripped_marks", 0x1, false, u"ae\u0301\u0302b", 2, 1, 4, 1},
        // The end falls before a skin tone and keycap the treatment keeps: the cluster is taken.
        {"end_before_a_tone_and_keycap", 0x3f, false, u"\u00E9\uFF76a\U0001F3FD\u20E3\uFF76", 0, 3, 0, 6},
        {"end_before_a_kept_selector", 0x1, false, u"\u00E9s\uFE0F", 0, 2, 0, 3},
        {"end_before_a_kept_keycap", 0x1, false, u"\u00E9e\u20E3x", 0, 2, 0, 3},
        {"no_flag_no_cluster_taken", 0, true, u"\u00DFe\u20E3", 0, 3, 0, 2},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CFuzzyCore core = Core(0x4000 | c.flags);
        if (c.sharpS) {
            CStrCharRange sharpS;
            sharpS.Set(-1, -1, "", u"\u00DF", u"ss", false, true);
            core.m_CCArray = {sharpS};
        }
        int64_t start = -9, length = -9;
        const char16_t* t = c.text.data();
        FuzzyUntreatedSpan(core, t, t + c.text.size(), c.treatedStart, c.treatedLength, &start, &length);
        EXPECT_EQ(std::make_pair(start, length), std::make_pair(c.start, c.length));
    }
}

TEST(FuzzyTextSpan, AMatchBeginsAndEndsAtWholeCharactersAlsoWhereTheTreatmentChangedNothing)
{
    struct CCase {
        const char* name;
        uint32_t flags;
        bool treated;  ///< the searched form is the treated text (else the text itself)
        std::u16string text;
        int64_t at, units, start, length;
    };
    const CCase cases[] = {
        {"tone_of_an_unchanged_text_begins_at_its_emoji", 0x1, false, u"x👍🏽", 3, 2, 1, 4},
        {"end_before_a_tone_of_an_unchanged_text", 0x1, false, u"x👍🏽y", 0, 3, 0, 5},
        {"joiner_inside_a_joined_sequence", 0x10, false, u"1👨‍👩", 3, 1, 1, 5},
        {"keycap_after_a_letter", 0x1, false, u"e⃣x", 1, 1, 0, 2},
        {"flag_half", 0x1, false, u"a🇫🇷", 1, 2, 1, 4},
        {"letters_stay_letters", 0x1, false, u"abc", 1, 1, 1, 1},
        {"no_treatment_flag_no_cluster", 0, false, u"x👍🏽", 3, 2, 3, 2},
        // Treated: the mark is stripped, the joined sequence kept whole.
        {"joiner_of_a_treated_text", 0x11, true, u"é👨‍👩", 3, 1, 1, 5},
        {"tone_of_a_treated_text", 0x1, true, u"é👍🏽", 3, 2, 1, 4},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CFuzzyCore core = Core(0x4000 | c.flags);
        int64_t start = -9, length = -9;
        const char16_t* t = c.text.data();
        FuzzyTextSpan(core, t, t + c.text.size(), c.treated, c.at, c.units, &start, &length);
        EXPECT_EQ(std::make_pair(start, length), std::make_pair(c.start, c.length));
    }
    // Find in files and Find Next on a line the treatment leaves as it is.
    const CFuzzyCore core = Core(0x4001);
    const std::u16string text = u"a👍🏽 b";
    EXPECT_EQ(Grep(core, text, u"🏽", Case), (CSpans{{1, 5}}));
    CFuzzyFind find;
    ASSERT_TRUE(core.SetFind(&find, u"🏽", 2, true));
    int length = 0;
    const char16_t* hit =
        FuzzyFindInString(core, text.data(), text.data(), text.data() + text.size(), find, &length, Case);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(std::make_pair(int(hit - text.data()), length), std::make_pair(1, 4));
}

TEST(FuzzyGrepModel, FindInFilesGivesWhatRepeatedFindNextGivesAcrossLineBreaks)
{
    // A match never spans a line break, and a break ends the run of matching starts on
    // both roads, so each line is searched as if on its own: "a" before the break in
    // "xa\nab" is the first match of "ab" with one edit for both.
    const std::u16string letters = u"abcab \n\r\n,";
    int found = 0;
    for (uint32_t seed = 1; seed <= 3000; ++seed) {
        std::mt19937 rng(seed);
        const int percents[] = {50, 75, 90};
        const int percent = percents[rng() % 3], edits = 1 + int(rng() % 3);
        const CFuzzyCore core = seed == 1 ? Core(0x4000, 50, 2) : Core(0x4000, percent, edits);
        std::u16string text = seed == 1 ? u"xa\nab" : u"", pattern = seed == 1 ? u"ab" : u"";
        for (int i = seed == 1 ? 0 : int(rng() % 40); i > 0; --i)
            text += letters[rng() % letters.size()];
        for (int i = seed == 1 ? 0 : 2 + int(rng() % 5); i > 0; --i)
            pattern += letters[rng() % 3];
        CFuzzyFind find;
        ASSERT_TRUE(core.SetFind(&find, pattern.data(), int64_t(pattern.size()), true));
        const char16_t* t = text.data();
        const char16_t* end = t + text.size();
        CSpans next;
        for (const char16_t* from = t; from <= end;) {
            int length = 0;
            const char16_t* hit = FuzzyFindInString(core, from, t, end, find, &length, Case);
            if (!hit || length <= 0)
                break;
            next.emplace_back(int(hit - t), int(hit - t) + length);
            from = hit + length;
        }
        SCOPED_TRACE("seed " + std::to_string(seed));
        ASSERT_EQ(Grep(core, text, pattern, Case), next);
        if (seed == 1) {
            EXPECT_EQ(next, (CSpans{{1, 2}, {3, 5}}));
        }
        found += int(next.size());
    }
    EXPECT_GT(found, 1000) << "the texts hold matches";
}

}  // namespace
