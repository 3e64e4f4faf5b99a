// One rule for every fuzzy search of the core: seeded texts of letters, marks, emoji with
// tones, keycaps, selectors, flags, joined sequences and surrogate pairs, with "treat as"
// items and the treatment flags, searched by find in files (CFuzzyCore::Grep) from every
// character and by repeated Find Next (FuzzyFindInString), against the plain reference.

#include "core/runtime/config/char_range.h"
#include "core/runtime/config/host_fuzzy.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/search/fuzzy/fast_view_match.h"
#include "core/search/fuzzy/fuzzy_find.h"
#include "core/search/pending/fast_view_matcher.h"
#include "tests/search/fuzzy/fuzzy_rule_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

using fuzzy_model::CSpanList;

constexpr uint64_t Case = FuzzyFlagMatchCase, Word = FuzzyFlagWholeWord;

bool Collect(void* data, const char16_t* first, const char16_t* last)
{
    auto* c = static_cast<std::pair<const char16_t*, CSpanList>*>(data);
    c->second.emplace_back(int(first - c->first), int(last - c->first));
    return true;
}

CSpanList Grep(const CFuzzyCore& core, const std::u16string& text, const std::u16string& pattern, uint64_t flags)
{
    std::pair<const char16_t*, CSpanList> c{text.data(), {}};
    core.Grep(Collect, &c, flags, text.data(), text.data() + text.size(), pattern.data(), int32_t(pattern.size()));
    return c.second;
}

/// Find Next from offset `from` again and again, each time from the last match's end (bare:
/// through FuzzyFindInStringBare, which leaves the text's own words to its caller).
CSpanList RepeatedFindNext(const CFuzzyCore& core, const std::u16string& text, int from, const CFuzzyFind& find,
                           uint64_t flags, bool bare = false)
{
    CSpanList out;
    const char16_t* t = text.data();
    const char16_t* end = t + text.size();
    for (const char16_t* at = t + from; at < end;) {
        int length = 0;
        const char16_t* hit = bare ? FuzzyFindInStringBare(core, at, t, end, find, &length, flags)
                                   : FuzzyFindInString(core, at, t, end, find, &length, flags);
        if (!hit || length <= 0)
            break;
        out.emplace_back(int(hit - t), int(hit - t) + length);
        at = hit + length;
    }
    return out;
}

/// One Find Previous from offset `from` (FuzzyFindInLine over the whole text; bare: through
/// FuzzyFindInLineBare, which leaves the text's own words to its caller): the match's start
/// and length, {-1, 0} for none.
std::pair<int, int> FindBack(const CFuzzyCore& core, const std::u16string& text, int from, const CFuzzyFind& find,
                             uint64_t flags, bool bare = true)
{
    const char16_t* t = text.data();
    int length = 0;
    const char16_t* hit = bare ? FuzzyFindInLineBare(core, t + from, t, t + text.size(), find, &length, flags)
                               : FuzzyFindInLine(core, t + from, t, t + text.size(), find, &length, flags);
    return hit ? std::pair<int, int>{int(hit - t), length} : std::pair<int, int>{-1, 0};
}

using fuzzy_model::PatternPool;
using fuzzy_model::Pool;

/// A whole number from lo to hi drawn from the seed.
int Pick(std::mt19937& rng, int lo, int hi)
{
    return std::uniform_int_distribution<int>(lo, hi)(rng);
}

/// A core that finds only exact matches (no edits, any percentage) with the flags and one
/// "treat as" item: from treated as to.
CFuzzyCore ExactCoreTreating(uint32_t flags, const char16_t* from, const char16_t* to)
{
    CFuzzyCore core;
    core.m_nFlags = flags;
    core.m_nPercent = 0;
    core.m_nMaxEditDist = 0;
    CStrCharRange item;
    item.Set(-1, -1, "", from, to, false, true);
    core.m_CCArray = {item};
    return core;
}

/// A core for one seed before its items: one of the five treatment flag sets, a percentage
/// and at most two edits, drawn in that order.
CFuzzyCore SeededCoreOf(std::mt19937& rng, const uint32_t (&treatments)[5])
{
    const int percents[] = {0, 50, 75};
    CFuzzyCore core;
    core.m_nFlags = 0x4000 | treatments[Pick(rng, 0, 4)];
    core.m_nPercent = percents[Pick(rng, 0, 2)];
    core.m_nMaxEditDist = Pick(rng, 0, 2);
    return core;
}

/// A core for one seed: "treat as" items (ß as "ss", the ligature fi as "fi") and one of the
/// treatment flag sets (none in a fifth of the rounds).
CFuzzyCore SeededCore(std::mt19937& rng)
{
    CFuzzyCore core = SeededCoreOf(rng, {0, 0x1, 0x10, 0x20, 0x31});
    if (Pick(rng, 0, 3)) {
        CStrCharRange sharpS, ligature;
        sharpS.Set(-1, -1, "", u"\u00DF", u"ss", false, true);
        ligature.Set(-1, -1, "", u"\uFB01", u"fi", false, true);
        core.m_CCArray = {sharpS, ligature};
    }
    return core;
}

TEST(FuzzyRule, AMatchNeverEndsBetweenTheHalvesOfAPair)
{
    // U+1F600 and U+1F601 share their first half: one edit of "a" and U+1F600 ends after a
    // whole pair, never after that half alone, though both ends cost one edit.
    struct CCase {
        const char* name;
        std::u16string pattern, text;
        int percent;
        CSpanList want;
        int atStart;  ///< the length of the match at the text's start
    };
    const CCase cases[] = {
        {"substituted_pair", u"a\U0001F600", u"a\U0001F601", 50, {{0, 3}}, 3},
        {"pair_before_a_letter", u"a\U0001F600b", u"a\U0001F601b", 75, {{0, 4}}, 4},
        {"ascii_pattern_before_a_pair", u"ab", u"a\U0001F601", 50, {{0, 1}}, 1},
        // Two full-length matches of equal edits: the later start wins.
        {"budget_of_the_whole_pattern", u"xy", u"\U0001F601\U0001F601", 0, {{2, 4}}, 2},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CFuzzyCore core;
        core.m_nFlags = 0x4000;
        core.m_nPercent = c.percent;
        core.m_nMaxEditDist = 2;
        EXPECT_EQ(Grep(core, c.text, c.pattern, Case), c.want);
        CFuzzyFind find;
        ASSERT_TRUE(core.SetFind(&find, c.pattern.data(), int64_t(c.pattern.size()), true));
        EXPECT_EQ(RepeatedFindNext(core, c.text, 0, find, Case), c.want);
        int edits = -1;
        EXPECT_EQ(FuzzyMatchAt(core, c.text.data(), int64_t(c.text.size()), find, false, &edits), c.atStart);
    }
}

/// What one kind of seeded round draws from: the core's settings, the characters of the
/// texts and the strings patterns are made of.
struct CRoundKind {
    CFuzzyCore (*core)(std::mt19937& rng);
    const std::vector<std::u16string>& pool;
    const std::vector<std::u16string>& patternPool;
    /// Whether Find Previous is checked against the rule's backward search too.
    bool backward = true;
};

std::pair<int, int> Spanned(const char16_t* t, const char16_t* hit, int length)
{
    return hit ? std::pair<int, int>{int(hit - t), length} : std::pair<int, int>{-1, 0};
}

/// One prepared line (CFuzzyLineForward, CFuzzyLineBack bare and with the text's words)
/// searched from every unit in rising, falling and seeded order gives at every step what a
/// fresh search from there gives.
void CheckPreparedLines(const CFuzzyCore& core, const std::u16string& text, const CFuzzyFind& find, uint64_t flags,
                        std::mt19937& rng)
{
    const char16_t* t = text.data();
    const char16_t* end = t + text.size();
    std::vector<int> rising(text.size() + 1);
    for (size_t u = 0; u < rising.size(); ++u)
        rising[u] = int(u);
    std::vector<int> falling(rising.rbegin(), rising.rend());
    std::vector<int> seeded = rising;
    std::shuffle(seeded.begin(), seeded.end(), rng);
    for (const std::vector<int>* order : {&rising, &falling, &seeded}) {
        const char* name = order == &rising ? "rising" : order == &falling ? "falling" : "seeded";
        CFuzzyLineForward forward(core, t, end, find, flags);
        CFuzzyLineBack back(core, t, end, find, flags), backWords(core, t, end, find, flags);
        for (const int u : *order) {
            int a = 0, b = 0;
            const char16_t* got = forward.Find(t + u, &a);
            const char16_t* want = FuzzyFindInStringBare(core, t + u, t, end, find, &b, flags);
            EXPECT_EQ(Spanned(t, got, a), Spanned(t, want, b)) << "prepared Find Next from " << u << ", " << name;
            got = back.Find(t + u, &a, false);
            want = FuzzyFindInLineBare(core, t + u, t, end, find, &b, flags);
            EXPECT_EQ(Spanned(t, got, a), Spanned(t, want, b)) << "prepared Find Previous from " << u << ", " << name;
            got = backWords.Find(t + u, &a, true);
            want = FuzzyFindInLine(core, t + u, t, end, find, &b, flags);
            EXPECT_EQ(Spanned(t, got, a), Spanned(t, want, b))
                << "prepared Find Previous with the text's words from " << u << ", " << name;
            if (::testing::Test::HasFailure())
                return;
        }
    }
}

// A line prepared for searches from later places, searched again from before the last match
// (a match after a line break, then a search from before the break): the break still ends
// the run, as a fresh search finds.
TEST(FuzzyRule, APreparedLineSearchedFromAnEarlierPlaceStillStopsAtItsBreaks)
{
    struct CCase {
        const char* name;
        std::u16string pattern, text;
        int edits;
        std::vector<int> froms;
        std::vector<std::pair<int, int>> want;
    };
    const CCase cases[] = {
        {"back_before_the_break", u"cab", u"cc\nab", 1, {0, 1}, {{3, 2}, {3, 2}}},
        {"crlf", u"cab", u"cc\r\nab", 1, {0, 1, 2}, {{4, 2}, {4, 2}, {4, 2}}},
        {"several_lines", u"cab", u"cc\nab\ncc\nab", 1, {0, 1, 4, 0, 7, 2}, {{3, 2}, {3, 2}, {9, 2}, {3, 2}, {9, 2}, {3, 2}}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CFuzzyCore core;
        core.m_nFlags = 0x4000;
        core.m_nPercent = c.edits ? 50 : 0;
        core.m_nMaxEditDist = c.edits;
        CFuzzyFind find;
        ASSERT_TRUE(core.SetFind(&find, c.pattern.data(), int64_t(c.pattern.size()), true));
        const char16_t* t = c.text.data();
        const char16_t* end = t + c.text.size();
        CFuzzyLineForward line(core, t, end, find, Case);
        for (size_t i = 0; i < c.froms.size(); ++i) {
            int a = 0, b = 0;
            const char16_t* got = line.Find(t + c.froms[i], &a);
            const char16_t* fresh = FuzzyFindInStringBare(core, t + c.froms[i], t, end, find, &b, Case);
            EXPECT_EQ(Spanned(t, fresh, b), c.want[i]) << "fresh from " << c.froms[i];
            EXPECT_EQ(Spanned(t, got, a), c.want[i]) << "prepared from " << c.froms[i];
        }
    }
}

/// Seeded rounds of one kind: find in files, Find Next from every character and unit and
/// Find Previous from every unit against the rule; the matches found forward (backward adds
/// the Find Previous searches that found one).
int CheckSeededRounds(const CRoundKind& kind, uint32_t seeds, int* backward = nullptr)
{
    int found = 0;
    for (uint32_t seed = 1; seed <= seeds; ++seed) {
        std::mt19937 rng(seed);
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        const CFuzzyCore core = kind.core(rng);
        std::vector<std::u16string> entries;
        for (int k = pick(1, 14); k > 0; --k)
            entries.push_back(pick(0, 15) ? kind.pool[size_t(pick(0, int(kind.pool.size()) - 1))] : u"\n");
        std::u16string pattern;
        for (int k = pick(1, 4); k > 0; --k)
            pattern += kind.patternPool[size_t(pick(0, int(kind.patternPool.size()) - 1))];
        const bool matchCase = pick(0, 1) != 0;
        const bool wholeWord = pick(0, 3) == 0;
        const uint64_t flags = (matchCase ? Case : 0) | (wholeWord ? Word : 0);
        CFuzzyFind find;
        if (!core.SetFind(&find, pattern.data(), int64_t(pattern.size()), matchCase))
            continue;
        const fuzzy_model::CCharText t = fuzzy_model::MakeCharText(core, entries, matchCase);
        SCOPED_TRACE("seed " + std::to_string(seed) + " treatment " + std::to_string(core.m_nFlags & 0x3f) +
                     " items " + std::to_string(core.m_CCArray.size()) + " budget " + std::to_string(find.m_nMaxEdit) +
                     " case " + std::to_string(matchCase) + " word " + std::to_string(wholeWord) + " pattern " +
                     fuzzy_model::Shown(pattern) + " text " + fuzzy_model::Shown(t.text));
        for (size_t from = 0; from < t.chars.size(); ++from) {
            SCOPED_TRACE("from character " + std::to_string(from));
            // Under whole words a match is a whole word of the text itself too.
            const CSpanList want = fuzzy_model::RuleMatches(t, from, find.m_strFind, find.m_nMaxEdit, wholeWord);
            EXPECT_EQ(RepeatedFindNext(core, t.text, t.starts[from], find, flags), want);
            // The bare line search (the document's find tests whole words again on the text).
            EXPECT_EQ(RepeatedFindNext(core, t.text, t.starts[from], find, flags, true),
                      fuzzy_model::RuleMatches(t, from, find.m_strFind, find.m_nMaxEdit, wholeWord, size_t(-1), false))
                << "bare";
            if (::testing::Test::HasFailure())
                return found;
            // Find in files over the text from that character on.
            const std::vector<std::u16string> rest(t.chars.begin() + long(from), t.chars.end());
            const fuzzy_model::CCharText r = fuzzy_model::MakeCharText(core, rest, matchCase);
            EXPECT_EQ(Grep(core, r.text, pattern, flags),
                      fuzzy_model::RuleMatches(r, 0, find.m_strFind, find.m_nMaxEdit, wholeWord));
            if (::testing::Test::HasFailure())
                return found;
            found += int(want.size());
        }
        // From inside a character the search begins after it: a match never begins before
        // where the search began, and from there on it is the rule's match from that character.
        for (size_t from = 0; from + 1 < t.chars.size(); ++from)
            for (int u = t.starts[from] + 1; u < t.starts[from + 1]; ++u) {
                SCOPED_TRACE("from unit " + std::to_string(u));
                const CSpanList want = fuzzy_model::RuleMatches(t, from + 1, find.m_strFind, find.m_nMaxEdit, wholeWord, 1);
                const CSpanList got = RepeatedFindNext(core, t.text, u, find, flags);
                EXPECT_EQ(got.empty() ? CSpanList{} : CSpanList{got.front()}, want);
                const CSpanList bare = RepeatedFindNext(core, t.text, u, find, flags, true);
                EXPECT_EQ(bare.empty() ? CSpanList{} : CSpanList{bare.front()},
                          fuzzy_model::RuleMatches(t, from + 1, find.m_strFind, find.m_nMaxEdit, wholeWord, 1, false))
                    << "bare";
                // Backward from inside a character the search begins at its start.
                EXPECT_EQ(FindBack(core, t.text, u, find, flags), FindBack(core, t.text, t.starts[from], find, flags))
                    << "Find Previous";
                EXPECT_EQ(FindBack(core, t.text, u, find, flags, false),
                          FindBack(core, t.text, t.starts[from], find, flags, false))
                    << "Find Previous with the text's words";
                if (::testing::Test::HasFailure())
                    return found;
            }
        CheckPreparedLines(core, t.text, find, flags, rng);
        if (::testing::Test::HasFailure())
            return found;
        if (!kind.backward)
            continue;
        // Find Previous from every unit and from the end against the rule's backward search,
        // bare and with the text's own words.
        for (int u = 0; u <= int(t.text.size()); ++u) {
            const std::pair<int, int> want = fuzzy_model::RuleBackward(t, u, find.m_strFind, find.m_nMaxEdit, wholeWord);
            EXPECT_EQ(FindBack(core, t.text, u, find, flags), want) << "Find Previous from unit " << u;
            EXPECT_EQ(FindBack(core, t.text, u, find, flags, false),
                      fuzzy_model::RuleBackward(t, u, find.m_strFind, find.m_nMaxEdit, wholeWord, true))
                << "Find Previous with the text's words from unit " << u;
            if (backward && want.first >= 0)
                ++*backward;
            if (::testing::Test::HasFailure())
                return found;
        }
        // Repeated Find Previous from the end, each time from one unit before the last
        // match's start: no match begins after where its search began in the text itself
        // (also from a character treated as nothing), and the walk goes on past it.
        for (const bool bare : {true, false}) {
            int at = int(t.text.size());
            for (int guard = 0; guard <= int(t.text.size()) + 1; ++guard) {
                EXPECT_LE(guard, int(t.text.size())) << "Find Previous stuck";
                const std::pair<int, int> hit = FindBack(core, t.text, at, find, flags, bare);
                if (hit.first < 0)
                    break;
                EXPECT_LE(hit.first, at) << "Find Previous from " << at << (bare ? "" : " with the text's words");
                if (::testing::Test::HasFailure())
                    return found;
                if (hit.first == 0)
                    break;
                at = hit.first - 1;
            }
        }
        // Find Previous from the start of a match Find Next gave whose treated form is the
        // pattern itself, from that character's treated start, gives that match back.
        {
            const CSpanList next = fuzzy_model::RuleMatches(t, 0, find.m_strFind, find.m_nMaxEdit, wholeWord);
            const int n = int(find.m_strFind.size());
            for (const auto& [b, e] : next) {
                size_t k = 0;
                while (k < t.chars.size() && t.starts[k] < b)
                    ++k;
                const int ts = t.treatedStarts[k];
                if (t.treated.compare(size_t(ts), size_t(n), find.m_strFind) != 0)
                    continue;
                size_t last = k;
                while (last < t.chars.size() && t.treatedStarts[last] < ts + n)
                    ++last;
                if (t.starts[last] != e)
                    continue;
                EXPECT_EQ(FindBack(core, t.text, b, find, flags, false), (std::pair<int, int>{b, e - b}))
                    << "Find Previous from the start of the match [" << b << ", " << e << ")";
                EXPECT_EQ(FindBack(core, t.text, b, find, flags), (std::pair<int, int>{b, e - b}))
                    << "bare Find Previous from the start of the match [" << b << ", " << e << ")";
            }
            if (::testing::Test::HasFailure())
                return found;
        }
    }
    return found;
}

TEST(FuzzyRule, FindInFilesAndFindNextFromEveryCharacterGiveTheRulesMatches)
{
    int backward = 0;
    EXPECT_GT(CheckSeededRounds({SeededCore, Pool(), PatternPool()}, 3000, &backward), 5000);
    EXPECT_GT(backward, 5000);
}

/// A core for one seed of the rounds with items over several characters: "(c)" as the
/// copyright sign, "ae" as the ligature, ß as "ss", with one of the treatment flag sets.
CFuzzyCore SeededCoreWithLongItems(std::mt19937& rng)
{
    CFuzzyCore core = SeededCoreOf(rng, {0, 0x1, 0x10, 0x20, 0x31});
    CStrCharRange copyright, ligature, sharpS;
    copyright.Set(-1, -1, "", u"(c)", u"\u00A9", false, true);
    ligature.Set(-1, -1, "", u"ae", u"\u00E6", false, true);
    sharpS.Set(-1, -1, "", u"\u00DF", u"ss", false, true);
    core.m_CCArray = {copyright, ligature, sharpS};
    return core;
}

// "Treat as" items over several characters: what one item match takes is one character on
// every road, with and without a treatment flag, also where its last character carries marks.
TEST(FuzzyRule, ATreatAsItemOverSeveralCharactersIsOneCharacter)
{
    static const std::vector<std::u16string> pool = {
        u"a", u"e", u"(", u"c", u")", u"x", u" ", u"s", u"e\u0301", u"a\u0301\u0302", u"\u00DF",
        u"\U0001F44D\U0001F3FD", u"1\u20E3", u"c\u0301"};
    static const std::vector<std::u16string> patterns = {u"a", u"e", u"c", u"(", u"x", u"s", u"\u00A9", u"\u00E6"};
    int backward = 0;
    EXPECT_GT(CheckSeededRounds({SeededCoreWithLongItems, pool, patterns}, 2000, &backward), 2000);
    EXPECT_GT(backward, 2000);
}

TEST(FuzzyRule, AMatchCoversTheWholeSourceOfATreatedItem)
{
    // "(c)" is treated as the copyright sign: "\u00A9a" is found in "x(c)ab" over "(c)a",
    // with and without a flag, forward, backward, from inside the item and by find in files.
    for (const uint32_t treatment : {0u, 0x1u, 0x10u, 0x31u}) {
        SCOPED_TRACE("treatment " + std::to_string(treatment));
        CFuzzyCore core = ExactCoreTreating(0x4000 | treatment, u"(c)", u"\u00A9");
        const std::u16string text = u"x(c)ab (c)a";
        const std::u16string pattern = u"\u00A9a";
        EXPECT_EQ(Grep(core, text, pattern, Case), (CSpanList{{1, 5}, {7, 11}}));
        CFuzzyFind find;
        ASSERT_TRUE(core.SetFind(&find, pattern.data(), int64_t(pattern.size()), true));
        EXPECT_EQ(RepeatedFindNext(core, text, 0, find, Case), (CSpanList{{1, 5}, {7, 11}}));
        // Begun inside the item, the search begins after it.
        EXPECT_EQ(RepeatedFindNext(core, text, 2, find, Case), (CSpanList{{7, 11}}));
        EXPECT_EQ(FindBack(core, text, 6, find, Case), (std::pair<int, int>{1, 4}));
        EXPECT_EQ(FindBack(core, text, 9, find, Case), (std::pair<int, int>{7, 4}));
        int64_t start = -1, length = -1;
        std::u16string treated;
        ASSERT_TRUE(core.TreatStr(treated, text.data(), text.data() + text.size()));
        FuzzyTextSpan(core, text.data(), text.data() + 6, true, 1, 2, &start, &length);
        EXPECT_EQ(std::make_pair(start, length), std::make_pair(int64_t(1), int64_t(4)));
    }
}

// Under whole words a match must be a whole word of the text itself on every road, also
// where the treatment makes a boundary the text does not have: with "and" treated as "&",
// "&" is not found inside "candy" by Find Next from a string, the large-file matcher or find
// in files, only the "and" that stands alone.
TEST(FuzzyRule, UnderWholeWordsAMatchIsAWholeWordOfTheTextItself)
{
    CFuzzyCore core = ExactCoreTreating(0x4000, u"and", u"&");
    const std::u16string text = u"candy and";
    const std::u16string pattern = u"&";
    CFuzzyFind find;
    ASSERT_TRUE(core.SetFind(&find, pattern.data(), int64_t(pattern.size()), true));
    EXPECT_EQ(RepeatedFindNext(core, text, 0, find, Case | Word), (CSpanList{{6, 9}}));
    EXPECT_EQ(RepeatedFindNext(core, text, 0, find, Case | Word, true), (CSpanList{{1, 4}, {6, 9}}))
        << "the bare search leaves the text's words to its caller";
    EXPECT_EQ(RepeatedFindNext(core, text, 0, find, Case), (CSpanList{{1, 4}, {6, 9}}));
    EXPECT_EQ(Grep(core, text, pattern, Case | Word), (CSpanList{{6, 9}}));
    // The large-file matcher searches with the process-wide settings.
    const CFuzzyCore saved = g_HostFuzzy;
    g_HostFuzzy = core;
    ov::CFastViewMatcher m;
    m.m_strFind = m.m_strPattern = pattern;
    m.m_nFlags = m.m_nEffFlags = Case | Word;
    CFuzzyFind fuzzy;
    const bool prepared = ov::FastViewFuzzy().SetFind(&fuzzy, pattern.data(), int64_t(pattern.size()), true);
    m.m_pFuzzy = &fuzzy;
    int64_t start = -1, length = -1;
    const bool found = prepared && FastViewMatchInLine(m, text.data(), int64_t(text.size()), 0, &start, &length,
                                                       true, true);
    g_HostFuzzy = saved;
    ASSERT_TRUE(prepared);
    EXPECT_TRUE(found);
    EXPECT_EQ(std::make_pair(start, length), std::make_pair(int64_t(6), int64_t(3))) << "large-file matcher";
}

/// A core for one seed of the rounds with "treat as" items that give nothing ("q") or a mark
/// ("x" as U+0301) while marks are removed: what follows such an item joins the treated text
/// before it, so its character's treated form alone is not its part of the whole.
CFuzzyCore SeededCoreWithDependentItems(std::mt19937& rng)
{
    CFuzzyCore core = SeededCoreOf(rng, {0x1, 0x11, 0x21, 0x31, 0x10});
    CStrCharRange nothing, mark, pair;
    nothing.Set(-1, -1, "", u"q", u"", false, true);
    mark.Set(-1, -1, "", u"x", u"\u0301", false, true);
    pair.Set(-1, -1, "", u"qq", u"", false, true);
    core.m_CCArray = {Pick(rng, 0, 1) ? pair : nothing, nothing, mark};
    return core;
}

/// The same without the item that gives a mark (the rule's model splits an item's
/// character from the marks after it).
CFuzzyCore SeededCoreWithEmptyItems(std::mt19937& rng)
{
    CFuzzyCore core = SeededCoreWithDependentItems(rng);
    core.m_CCArray.pop_back();
    return core;
}

// Items that give nothing or a mark: find in files and Find Next from every
// place give the matches of the whole text's treated form (the smallest case: "q" as
// nothing, marks removed, "b" in "aq\u0301bb" is found at the two b's only).
TEST(FuzzyRule, AnItemGivingNothingOrAMarkJoinsTheTreatedTextBeforeIt)
{
    CFuzzyCore core = ExactCoreTreating(0x4001, u"q", u"");
    const std::u16string text = u"aq\u0301bb";
    CFuzzyFind find;
    ASSERT_TRUE(core.SetFind(&find, u"b", 1, true));
    EXPECT_EQ(Grep(core, text, u"b", Case), (CSpanList{{3, 4}, {4, 5}}));
    EXPECT_EQ(RepeatedFindNext(core, text, 0, find, Case), (CSpanList{{3, 4}, {4, 5}}));
    CFuzzySpanWalk walk(core, text.data(), text.data() + text.size(), true);
    int64_t start = -1, length = -1;
    walk.Map(0, 1, &start, &length);
    walk.Map(2, 1, &start, &length);
    EXPECT_EQ(std::make_pair(start, length), std::make_pair(int64_t(4), int64_t(1)));

    // Every entry is a whole character after any other (no lone marks: the model takes each
    // entry as one character).
    static const std::vector<std::u16string> pool = {u"a", u"b", u"q", u"x", u" ", u"e\u0301", u"q\u0301",
                                                     u"q\u0301\u0302", u"x\u0301", u"\u2764\uFE0F", u"\u00E9"};
    static const std::vector<std::u16string> patterns = {u"a", u"b", u"e", u"\u0301", u" "};
    // Find Previous from a character whose treated form is empty never finds a match of a
    // character after it.
    int backward = 0;
    EXPECT_GT(CheckSeededRounds({SeededCoreWithEmptyItems, pool, patterns}, 2000, &backward), 1000);
    EXPECT_GT(backward, 1000);
}

/// The units the line-break search walks, counted while a test runs (a counter, never a clock).
struct CLineEndCount {
    static inline int64_t units = 0;
    static inline const char16_t* (*real)(const char16_t*, const char16_t*) = nullptr;
    static const char16_t* Count(const char16_t* first, const char16_t* last)
    {
        const char16_t* q = real(first, last);
        units += (q ? q : last) - first;
        return q;
    }
    CLineEndCount() : saved(::NextCrLfW)
    {
        real = saved;
        units = 0;
        ::NextCrLfW = Count;
    }
    ~CLineEndCount() { ::NextCrLfW = saved; }
    const char16_t* (*saved)(const char16_t*, const char16_t*);
};

// Under whole words a long line of candidates that are no whole words of the text ("and"
// treated as "&" inside "candy") is walked about once: the search for the line's end is not
// begun again for each candidate passed over, by Find Next from a string or by find in files.
TEST(FuzzyRule, CandidatesPassedOverUnderWholeWordsDoNotSearchTheLineEndAgain)
{
    CFuzzyCore core = ExactCoreTreating(0x4000, u"and", u"&");
    struct CRow {
        const char* name;
        std::u16string pattern;
        int edits;
    };
    const CRow rows[] = {{"exact", u"&", 0}, {"one_edit", u"c&yq", 1}};
    for (const CRow& row : rows) {
        SCOPED_TRACE(row.name);
        core.m_nMaxEditDist = row.edits;
        core.m_nPercent = row.edits ? 50 : 0;
        CFuzzyFind find;
        ASSERT_TRUE(core.SetFind(&find, row.pattern.data(), int64_t(row.pattern.size()), true));
        for (const int copies : {1000, 4000}) {
            std::u16string text;
            for (int k = 0; k < copies; ++k)
                text += u"candy ";
            text += u"and\nx";
            const int64_t size = int64_t(text.size());
            CLineEndCount count;
            // One Find Next (each passes over the candidates before its match).
            int length = 0;
            const char16_t* hit = FuzzyFindInString(core, text.data(), text.data(), text.data() + size, find,
                                                    &length, Case | Word);
            EXPECT_LE(count.units, 2 * size) << copies << " copies, Find Next";
            count.units = 0;
            // Find in files: the whole walk over every match of the line.
            const CSpanList grep = Grep(core, text, row.pattern, Case | Word);
            EXPECT_LE(count.units, 2 * size) << copies << " copies, find in files";
            ASSERT_FALSE(grep.empty());
            EXPECT_EQ(std::make_pair(hit ? int(hit - text.data()) : -1, length),
                      std::make_pair(grep.front().first, grep.front().second - grep.front().first));
            EXPECT_EQ(RepeatedFindNext(core, text, 0, find, Case | Word), grep);
            if (row.edits == 0) {
                EXPECT_EQ(grep, (CSpanList{{int(size) - 5, int(size) - 2}}));
            }
        }
    }
}

/// Whether the core's treatment changes the text (the walk then maps treated positions).
bool IsTreated(const CFuzzyCore& core, const std::u16string& text)
{
    std::u16string treatedText;
    return core.NeedTreat() && core.TreatStr(treatedText, text.data(), text.data() + text.size());
}

/// One seeded round of a mapping check: the core and the text it maps.
struct CMappingRound {
    CFuzzyCore core;
    std::u16string text;
};

/// A text of one to most pieces of the pool; with oddIn above 0 one piece in oddIn on average
/// is one of odd instead (drawn before the pool's: the odd one first, then which of them when
/// there are several).
std::u16string SeededPieces(std::mt19937& rng, const std::vector<std::u16string>& pool, int most, int oddIn = 0,
                            const std::vector<std::u16string>& odd = {})
{
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::u16string text;
    for (int k = pick(1, most); k > 0; --k) {
        if (oddIn > 0 && pick(0, oddIn - 1) == 0)
            text += odd.size() == 1 ? odd[0] : odd[size_t(pick(0, int(odd.size()) - 1))];
        else
            text += pool[size_t(pick(0, int(pool.size()) - 1))];
    }
    return text;
}

/// Runs the seeds 1 to seeds: each makes its round (makeRound, from the seed's generator) and
/// compares it (compare(core, text, rng, mapped), the same generator going on); stops at the
/// first fatal failure. Returns the spans the comparisons mapped.
template <class TMake, class TCompare>
int SeededMappingRounds(uint32_t seeds, TMake&& makeRound, TCompare&& compare)
{
    int mapped = 0;
    for (uint32_t seed = 1; seed <= seeds; ++seed) {
        std::mt19937 rng(seed);
        const CMappingRound round = makeRound(rng);
        SCOPED_TRACE("seed " + std::to_string(seed) + " flags " + std::to_string(round.core.m_nFlags) +
                     " treated " + std::to_string(IsTreated(round.core, round.text)) + " text " +
                     fuzzy_model::Shown(round.text));
        compare(round.core, round.text, rng, mapped);
        if (::testing::Test::HasFatalFailure())
            break;
    }
    return mapped;
}

/// Spans of one to four units at seeded places of the text (treated where the core treats
/// it): the walk from the span before maps each as `FuzzyTextSpan` maps it from the start.
void CompareWalkWithMapping(const CFuzzyCore& core, const std::u16string& text, std::mt19937& rng, int& mapped)
{
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::u16string treatedText;
    const bool treated = core.NeedTreat() && core.TreatStr(treatedText, text.data(), text.data() + text.size());
    const int64_t size = treated ? int64_t(treatedText.size()) : int64_t(text.size());
    const char16_t* first = text.data();
    const char16_t* last = first + text.size();
    CFuzzySpanWalk walk(core, first, last, treated);
    for (int64_t at = pick(0, 2); at < size; at += pick(0, 3)) {
        const int64_t units = std::min<int64_t>(pick(1, 4), size - at);
        int64_t start = -1, length = -1, wantStart = -1, wantLength = -1;
        const int64_t end = walk.Map(at, units, &start, &length);
        FuzzyTextSpan(core, first, last, treated, at, units, &wantStart, &wantLength);
        const int64_t wantEnd =
            treated ? core.GetTreatedLen(first, first + wantStart + wantLength) : wantStart + wantLength;
        ASSERT_EQ(std::make_pair(start, length), std::make_pair(wantStart, wantLength)) << "at " << at;
        ASSERT_EQ(end, wantEnd) << "at " << at;
        ++mapped;
    }
}

// Matches mapped one after another from the start of the one before (CFuzzySpanWalk, the
// road of the filter's list and the find highlight) are those mapped from the text's start,
// for seeded texts and walks whose starts never go back, overlapping or not.
TEST(FuzzyRule, MatchesMappedFromTheMatchBeforeAreThoseMappedFromTheStart)
{
    const int mapped = SeededMappingRounds(
        3000,
        [](std::mt19937& rng) {
            CMappingRound round{SeededCore(rng), {}};
            if (Pick(rng, 0, 2) == 0) {
                CStrCharRange copyright;
                copyright.Set(-1, -1, "", u"(c)", u"\u00A9", false, true);
                round.core.m_CCArray.push_back(copyright);
            }
            round.text = SeededPieces(rng, Pool(), 20, 6, {u"(c)"});
            return round;
        },
        CompareWalkWithMapping);
    EXPECT_GT(mapped, 20000);
}

// The same with items that give nothing or a mark while marks are removed: a match is
// never mapped from a place where the treated lengths do not add up.
TEST(FuzzyRule, MatchesMappedFromTheMatchBeforeAreThoseMappedFromTheStartWithDependentItems)
{
    static const std::vector<std::u16string> pool = {u"a", u"b", u"q", u"x", u" ", u"\u0301", u"e\u0301",
                                                     u"q\u0301", u"x\u0301", u"\U0001F1EF\U0001F1F5", u"\u00E9"};
    const int mapped = SeededMappingRounds(
        3000,
        [](std::mt19937& rng) {
            CMappingRound round{SeededCoreWithDependentItems(rng), {}};
            round.text = SeededPieces(rng, pool, 20);
            return round;
        },
        CompareWalkWithMapping);
    EXPECT_GT(mapped, 15000);
}

}  // namespace

namespace {

/// Spans of one to four units at seeded places of the text taken in a seeded order, mostly
/// going back (treated where the core treats it), and the characters holding and following
/// seeded units: the backward map (CFuzzyBackMap) gives what mapping from the text's start gives,
/// also once told the places forward searches began at.
void CompareBackMapWithMapping(const CFuzzyCore& core, const std::u16string& text, std::mt19937& rng, int& mapped)
{
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::u16string treatedText;
    const bool treated = core.NeedTreat() && core.TreatStr(treatedText, text.data(), text.data() + text.size());
    const int64_t size = treated ? int64_t(treatedText.size()) : int64_t(text.size());
    const char16_t* first = text.data();
    const char16_t* last = first + text.size();
    CFuzzyBackMap map(core, first, last, treated, size);
    for (int k = pick(1, 40); k > 0 && size > 0; --k) {
        const int64_t at = pick(0, 3) ? std::max<int64_t>(0, size - 1 - pick(0, int(size) - 1) / (pick(1, 3)))
                                      : pick(0, int(size) - 1);
        const int64_t units = std::min<int64_t>(pick(1, 4), size - at);
        int64_t start = -1, length = -1, wantStart = -1, wantLength = -1;
        map.Map(at, units, &start, &length);
        FuzzyTextSpan(core, first, last, treated, at, units, &wantStart, &wantLength);
        ASSERT_EQ(std::make_pair(start, length), std::make_pair(wantStart, wantLength)) << "at " << at;
        const int64_t x = pick(0, int(text.size()));
        int64_t work = -1;
        const int64_t held = map.Holding(x, &work);
        const int64_t wantHeld = FuzzyCharacterHolding(core, first, last, first + x) - first;
        ASSERT_EQ(held, wantHeld) << "holding " << x;
        const int64_t wantWork = treated ? std::min(size, core.GetTreatedLen(first, first + wantHeld)) : wantHeld;
        ASSERT_EQ(work, wantWork) << "holding " << x;
        // The character start at or after a seeded unit, as a forward search begins there.
        const int64_t y = pick(0, int(text.size()));
        int64_t anchor = -1, anchorWork = -1;
        const int64_t begun = map.Start(y, &work, &anchor, &anchorWork);
        const int64_t wantBegun = y > 0 ? FuzzyCharacterStart(core, first, last, first + y) - first : 0;
        ASSERT_EQ(begun, wantBegun) << "start " << y;
        ASSERT_EQ(work, treated ? std::min(size, core.GetTreatedLen(first, first + wantBegun)) : wantBegun)
            << "start " << y;
        ASSERT_LE(anchor, begun) << "start " << y;
        ASSERT_TRUE(FuzzyAnchorsAt(core, first, last, first + anchor)) << "start " << y;
        ASSERT_EQ(anchorWork, treated ? std::min(size, core.GetTreatedLen(first, first + anchor)) : anchor)
            << "start " << y;
        // A forward search tells the map where it began (a place a walk may begin at): later
        // starts, after it or before it, give the same.
        if (FuzzyAnchorsAt(core, first, last, first + begun))
            map.Near(begun, work);
        ++mapped;
    }
}

// The backward map over texts of up to 300 characters (so its character starts lie apart):
// spans and character starts taken in any order are those mapped from the start, with
// "treat as" items over several characters, items that give nothing or a mark, and the
// treatment flags.
TEST(FuzzyRule, TheBackwardMapGivesWhatMappingFromTheStartGives)
{
    static const std::vector<std::u16string> dependent = {u"a", u"b", u"q", u"x", u" ", u"\u0301", u"e\u0301",
                                                          u"q\u0301", u"x\u0301", u"\U0001F1EF\U0001F1F5",
                                                          u"\u00E9", u"\u65E5", u"\uFF21"};
    const int mapped = SeededMappingRounds(
        1500,
        [](std::mt19937& rng) {
            const int kind = Pick(rng, 0, 2);
            CMappingRound round{kind == 0   ? SeededCore(rng)
                                : kind == 1 ? SeededCoreWithLongItems(rng)
                                            : SeededCoreWithDependentItems(rng),
                                {}};
            if (Pick(rng, 0, 4) == 0)
                round.core.m_nFlags |= 0x2;  // width
            round.text = SeededPieces(rng, kind == 2 ? dependent : Pool(), 300, 8, {u"ae", u"(c)"});
            return round;
        },
        CompareBackMapWithMapping);
    EXPECT_GT(mapped, 15000);
}

}  // namespace

namespace {

/// The units the literal search of the slice windows and the quick test reads, counted while
/// a test runs (a counter, never a clock).
struct CLiteralCount {
    static inline int64_t units = 0;
    static inline const char16_t* (*real)(const char16_t*, const char16_t*, const char16_t*, int) = nullptr;
    static const char16_t* Count(const char16_t* first, const char16_t* last, const char16_t* pat, int len)
    {
        const char16_t* q = real(first, last, pat, len);
        units += (q ? q + len : last) - first;
        return q;
    }
    CLiteralCount() : saved(::wmemstr)
    {
        real = saved;
        units = 0;
        ::wmemstr = Count;
    }
    ~CLiteralCount() { ::wmemstr = saved; }
    const char16_t* (*saved)(const char16_t*, const char16_t*, const char16_t*, int);
};

// Find Previous under whole words over a long line of candidates that are no whole words of
// the text ("and" treated as "&" inside "candy", so every candidate is mapped back through an
// item over several characters), with and without a treatment flag: the line is treated,
// searched for the pattern's slices and mapped back about once, however many candidates it
// passes over, and the match is the one at the line's start.
TEST(FuzzyRule, FindPreviousPastCandidatesThatAreNoWholeWordsReadsTheLineAboutOnce)
{
    CFuzzyCore core;
    core.m_nPercent = 0;
    CStrCharRange ampersand;
    ampersand.Set(-1, -1, "", u"and", u"&", false, true);
    core.m_CCArray = {ampersand};
    struct CRow {
        const char* name;
        std::u16string pattern, front;
        int edits;
        uint32_t treatment;
        int length;  ///< of the match at the start
    };
    // "&yy" with one edit takes "&y" inside "candy " ("andy", no whole word) and "andyy".
    const CRow rows[] = {{"exact", u"&", u"and é ", 0, 0, 3},
                         {"one_edit", u"&yy", u"andyy é ", 1, 0, 5},
                         {"exact_marks", u"&", u"and é ", 0, 0x1, 3},
                         {"one_edit_marks", u"&yy", u"andyy é ", 1, 0x1, 5}};
    for (const CRow& row : rows) {
        SCOPED_TRACE(row.name);
        core.m_nFlags = 0x4000 | row.treatment;
        core.m_nMaxEditDist = row.edits;
        core.m_nPercent = row.edits ? 50 : 0;
        CFuzzyFind find;
        ASSERT_TRUE(core.SetFind(&find, row.pattern.data(), int64_t(row.pattern.size()), true));
        for (const int copies : {1000, 4000}) {
            std::u16string text = row.front;
            for (int k = 0; k < copies; ++k)
                text += u"candy ";
            const int64_t size = int64_t(text.size());
            CLiteralCount literal;
            FuzzyCharactersWalked() = 0;
            FuzzyUnitsTreated() = 0;
            int length = 0;
            const char16_t* hit = FuzzyFindInLine(core, text.data() + size, text.data(), text.data() + size, find,
                                                  &length, Case | Word);
            const int64_t read = literal.units + FuzzyCharactersWalked() + FuzzyUnitsTreated();
            EXPECT_LE(read, 40 * size) << copies << " copies: " << literal.units << " searched, "
                                       << FuzzyCharactersWalked() << " characters walked, " << FuzzyUnitsTreated()
                                       << " treated";
            ASSERT_NE(hit, nullptr);
            EXPECT_EQ(std::make_pair(int(hit - text.data()), length), std::make_pair(0, row.length));
        }
    }
}

}  // namespace
