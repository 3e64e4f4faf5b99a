// One rule for every fuzzy road of a document: seeded lines of letters, marks, emoji with
// tones, keycaps, selectors, flags, joined sequences and surrogate pairs, with "treat as"
// items and the treatment flags, through the filter's match list and colours, the find
// highlight, repeated Find Next of the document and the replace engine's select-all road,
// each against the plain reference of the rule.

#include "core/document/basic_doc.h"
#include "core/runtime/config/char_range.h"
#include "core/runtime/config/host_fuzzy.h"
#include "core/search/fuzzy/fuzzy_find.h"
#include "core/search/whole_word.h"
#include "tests/document/colour/find_hilite_support.h"
#include "tests/document/filter/filter_hilite_support.h"
#include "tests/document/join/alloc_countdown.h"
#include "tests/document/replace/collect_support.h"
#include "tests/document/replace/rewrite_support.h"
#include "tests/search/fuzzy/fuzzy_rule_model.h"
#include "tests/support/document/doc_storage.h"

#include <gtest/gtest.h>

#include <new>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using fuzzy_model::CSpanList;

constexpr uint64_t Case = ovFindReplaceCase, Word = ovFindReplaceOnlyWord;

struct CFuzzySettings {
    CFuzzyCore saved = g_HostFuzzy;
    ~CFuzzySettings() { g_HostFuzzy = saved; }
};

using fuzzy_model::PatternPool;
using fuzzy_model::Pool;

/// The host's fuzzy settings for one seed: "treat as" items (ß as "ss", the ligature fi as
/// "fi") in most rounds and one of the treatment flag sets (none in a fifth of them).
void SeededSettings(std::mt19937& rng)
{
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const uint32_t treatments[] = {0, 0x1, 0x10, 0x20, 0x31};
    g_HostFuzzy.m_nFlags = 0x4000 | treatments[pick(0, 4)];
    const int percents[] = {0, 50, 75};
    g_HostFuzzy.m_nPercent = percents[pick(0, 2)];
    g_HostFuzzy.m_nMaxEditDist = pick(0, 2);
    g_HostFuzzy.m_CCArray.clear();
    if (pick(0, 3)) {
        CStrCharRange sharpS, ligature;
        sharpS.Set(-1, -1, "", u"\u00DF", u"ss", false, true);
        ligature.Set(-1, -1, "", u"\uFB01", u"fi", false, true);
        g_HostFuzzy.m_CCArray = {sharpS, ligature};
    }
}

/// The units the spans cover, '.' elsewhere, 'x' under a span.
std::string Covered(size_t units, const CSpanList& spans)
{
    std::string out(units, '.');
    for (const auto& [b, e] : spans)
        for (int i = b; i < e; ++i)
            out[size_t(i)] = 'x';
    return out;
}

/// The find highlight the spans give: "Find" ('4') where the text is the pattern (lowered
/// unless matching case), "FuzzyMatches" ('F') over any other match.
std::string Highlight(const std::u16string& line, const CSpanList& spans, std::u16string pattern, bool matchCase)
{
    std::u16string seen = line;
    if (!matchCase) {
        MakeLowerFast(seen.data(), seen.data(), long(seen.size()));
        MakeLowerFast(pattern.data(), pattern.data(), long(pattern.size()));
    }
    std::string out(line.size(), '.');
    for (const auto& [b, e] : spans) {
        const bool exact = seen.compare(size_t(b), size_t(e - b), pattern) == 0;
        for (int i = b; i < e; ++i)
            out[size_t(i)] = exact ? '4' : 'F';
    }
    return out;
}

CSpanList Pairs(const filterhl::CPairs& pairs)
{
    CSpanList out;
    for (const auto& [at, n] : pairs)
        out.emplace_back(at, at + n);
    return out;
}

/// The last match of the range find backward over [0, c) of the line (the find engine's road
/// of Shift+F3 in the find bar, the backward replace), mapped from the line's start: candidates
/// walk back from c's treated place less the shortest match (FuzzyFindInSpan over the treated
/// text up to c's place); under whole words one that is no whole word of the line is passed
/// over and the walk goes on one unit before it. {start, end} of the line, {-1, -1} for none.
std::pair<int, int> LastBefore(const std::u16string& line, int c, const CFuzzyFind& find, bool matchCase,
                               bool wholeWord)
{
    std::u16string work = line;
    const bool treated = g_HostFuzzy.NeedTreat() && g_HostFuzzy.TreatStr(work, line.data(), line.data() + line.size());
    if (!treated)
        work = line;
    if (!matchCase)
        MakeLowerFast(work.data(), work.data(), long(work.size()));
    const int64_t minLen = std::max<int64_t>(int64_t(find.m_strFind.size()) - find.m_nMaxEdit, 1);
    const int64_t end = c == int(line.size()) ? int64_t(work.size())
                        : treated             ? g_HostFuzzy.GetTreatedLen(line.data(), line.data() + c)
                                              : c;
    if (int64_t(line.size()) < minLen || end < minLen)
        return {-1, -1};
    for (int64_t from = end - minLen; from >= 0;) {
        int len = int(minLen);
        const char16_t* q = FuzzyFindInSpan(g_HostFuzzy, work.data() + from, work.data(), work.data() + end, find, &len,
                                            wholeWord ? FuzzyFlagWholeWord : 0);
        if (!q)
            return {-1, -1};
        const int64_t p = q - work.data();
        int64_t start = 0, length = 0;
        FuzzyTextSpan(g_HostFuzzy, line.data(), line.data() + line.size(), treated, p, len, &start, &length);
        const char16_t* t = line.data();
        const int64_t size = int64_t(line.size());
        if (!wholeWord || ov::IsWholeWordByType(t + start, length, start > 0 ? t + start - 1 : nullptr,
                                                start + length < size ? t + start + length : nullptr))
            return {int(start), int(start + length)};
        from = p - (p >= 2 && fuzzy_model::IsLowUnit(work[size_t(p - 1)]) && fuzzy_model::IsHighUnit(work[size_t(p - 2)]) ? 2 : 1);
    }
    return {-1, -1};
}

/// The rule's Find Previous from caret c: the last match of the line's characters before the
/// one holding c (the rule's backward search over that part of the line, whatever a match's
/// length), a whole word of the whole line under whole words (one that is not is passed over
/// and the search goes on before its start). {start, length}, {-1, 0} for none.
std::pair<int, int> BackwardEndingBy(const fuzzy_model::CCharText& t, int c, const CFuzzyFind& find, bool matchCase,
                                     bool wholeWord)
{
    size_t k = 0;
    while (k + 1 < t.starts.size() && t.starts[k + 1] <= c)
        ++k;
    if (k == 0)
        return {-1, 0};
    const std::vector<std::u16string> before(t.chars.begin(), t.chars.begin() + std::ptrdiff_t(k));
    const fuzzy_model::CCharText cut = fuzzy_model::MakeCharText(g_HostFuzzy, before, matchCase);
    for (int at = int(cut.text.size());;) {
        const std::pair<int, int> m =
            fuzzy_model::RuleBackward(cut, at, find.m_strFind, find.m_nMaxEdit, wholeWord, false);
        if (m.first < 0 || !wholeWord || fuzzy_model::WholeWordIn(t.text, m.first, m.first + m.second))
            return m;
        if (m.first == 0)
            return {-1, 0};
        at = m.first - 1;
    }
}

/// Find Previous of the document and the range find backward from every caret of the line,
/// against the rule: no match begins at or after the caret; Find Previous finds the last
/// match ending before the character holding the caret, of any length (BackwardEndingBy);
/// the range find keeps its match before the caret (LastBefore).
void CheckBackward(const fuzzy_model::CCharText& t, const std::u16string& pattern, const CFuzzyFind& find,
                   bool matchCase, bool wholeWord, uint64_t flags, int& found)
{
    const std::u16string& line = t.text;
    find_model::CFindDoc doc;
    find_model::Fill(doc, {find_model::CLine{line, LineEndNone}}, false);
    CBasicDoc range(nullptr, nullptr);
    std::unique_ptr<CTempTestFile> file;
    ASSERT_TRUE(FillDocument(range, EDocStorage::Memory, line, file));
    for (int c = 0; c <= int(line.size()); ++c) {
        SCOPED_TRACE("caret " + std::to_string(c));
        CPointU s{-1, -1}, e{-1, -1};
        std::u16string replaced;
        const uint32_t status =
            doc.FindStringLogical(pattern.c_str(), CPointU{c, 0}, s, e, false, ovExFindFuzzy | flags, replaced,
                                  nullptr, nullptr, nullptr, 0, false, false, nullptr, nullptr, 0, &find);
        const std::pair<int, int> want = BackwardEndingBy(t, c, find, matchCase, wholeWord);
        const std::pair<int, int> got =
            status == 0 ? std::pair<int, int>{int(s.x), int(e.x - s.x)} : std::pair<int, int>{-1, 0};
        EXPECT_EQ(got, want) << "Find Previous";
        if (status == 0) {
            EXPECT_LT(int(s.x), c) << "Find Previous";
            ++found;
        }
        CPointU a{-1, -1}, b{-1, -1};
        const ov::HRESULT ranged = range.FindScanRange(pattern.c_str(), ovExFindFuzzy | flags, CPointU{0, 0},
                                                       CPointU{c, 0}, a, b);
        // A caret inside a character (one a "treat as" item takes whole, a cluster) may see a
        // match over that character: only the start is bound there.
        if (std::find(t.starts.begin(), t.starts.end(), c) != t.starts.end()) {
            const std::pair<int, int> gotLast =
                ranged == 0 ? std::pair<int, int>{int(a.x), int(b.x)} : std::pair<int, int>{-1, -1};
            EXPECT_EQ(gotLast, LastBefore(line, c, find, matchCase, wholeWord)) << "range find backward";
            if (ranged == 0) {
                EXPECT_LE(int(b.x), c) << "range find backward";
            }
        }
        if (ranged == 0) {
            EXPECT_LT(int(a.x), c) << "range find backward";
        }
        if (::testing::Test::HasFailure())
            return;
    }
}

/// Find Next of the document from every caret of the line against the rule: from a character's
/// start the rule's first match from that character on (the line's treated form searched from
/// that character's part of it: what the text before the caret leaves counts, so nothing an
/// item at the caret treated as nothing or as a mark leaves stands first), from inside a
/// character the rule's first match from the character after it.
void CheckForwardFromEveryCaret(const fuzzy_model::CCharText& t, const std::u16string& pattern,
                                const CFuzzyFind& find, bool wholeWord, uint64_t flags)
{
    const std::u16string& line = t.text;
    find_model::CFindDoc doc;
    find_model::Fill(doc, {find_model::CLine{line, LineEndNone}}, false);
    size_t k = 0;
    for (int c = 0; c <= int(line.size()); ++c) {
        SCOPED_TRACE("caret " + std::to_string(c));
        while (k + 1 < t.chars.size() && t.starts[k + 1] <= c)
            ++k;
        const size_t from = c == int(line.size()) ? t.chars.size() : t.starts[k] == c ? k : k + 1;
        const CSpanList want = from >= t.chars.size()
                                   ? CSpanList{}
                                   : fuzzy_model::RuleMatches(t, from, find.m_strFind, find.m_nMaxEdit, wholeWord, 1);
        CPointU s{-1, -1}, e{-1, -1};
        std::u16string replaced;
        CSpanList got;
        if (doc.FindStringLogical(pattern.c_str(), CPointU{c, 0}, s, e, false, ovExFindFuzzy | flags | ovFindNext,
                                  replaced, nullptr, nullptr, nullptr, 0, false, false, nullptr, nullptr, 0,
                                  &find) == 0)
            got.emplace_back(int(s.x), int(e.x));
        EXPECT_EQ(got, want) << "Find Next";
        if (::testing::Test::HasFailure())
            return;
    }
}

/// What one kind of seeded round draws from: the host's settings, the characters of the
/// lines and the strings patterns are made of.
struct CRoundKind {
    void (*settings)(std::mt19937& rng);
    const std::vector<std::u16string>& pool;
    const std::vector<std::u16string>& patternPool;
    /// Whether the forward roads are checked too.
    bool forward = true;
};

/// Seeded rounds of one kind through every road of a document against the rule; the
/// matches found (backward: the backward roads too, counting their matches there).
int CheckSeededRounds(const CRoundKind& kind, uint32_t seeds, int* backward = nullptr)
{
    CFuzzySettings keep;
    int found = 0;
    for (uint32_t seed = 1; seed <= seeds; ++seed) {
        std::mt19937 rng(seed);
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        kind.settings(rng);
        std::vector<std::u16string> entries;
        for (int k = pick(1, 14); k > 0; --k)
            entries.push_back(kind.pool[size_t(pick(0, int(kind.pool.size()) - 1))]);
        std::u16string pattern;
        for (int k = pick(1, 4); k > 0; --k)
            pattern += kind.patternPool[size_t(pick(0, int(kind.patternPool.size()) - 1))];
        const bool matchCase = pick(0, 1) != 0;
        const bool wholeWord = pick(0, 3) == 0;
        CFuzzyFind find;
        if (!g_HostFuzzy.SetFind(&find, pattern.data(), int64_t(pattern.size()), matchCase))
            continue;
        const fuzzy_model::CCharText t = fuzzy_model::MakeCharText(g_HostFuzzy, entries, matchCase);
        const std::u16string& line = t.text;
        SCOPED_TRACE("seed " + std::to_string(seed) + " treatment " + std::to_string(g_HostFuzzy.m_nFlags & 0x3f) +
                     " items " + std::to_string(g_HostFuzzy.m_CCArray.size()) + " budget " +
                     std::to_string(find.m_nMaxEdit) + " case " + std::to_string(matchCase) + " word " +
                     std::to_string(wholeWord) + " pattern " + fuzzy_model::Shown(pattern) + " line " +
                     fuzzy_model::Shown(line));
        const CSpanList want = fuzzy_model::RuleMatches(t, 0, find.m_strFind, find.m_nMaxEdit, wholeWord);
        const uint64_t flags = (matchCase ? Case : 0) | (wholeWord ? Word : 0);
        // The filter lists and colours what its run walk finds (a whole-word fuzzy item lists
        // nothing).
        if (!wholeWord && kind.forward) {
            const CSpanList walk = fuzzy_model::RunWalkMatches(t, find.m_strFind, find.m_nMaxEdit, false, pattern.size());
            filterhl::CFilteredDoc d({line});
            EXPECT_EQ(d.Filter({filterhl::Cond(pattern, ovExFindFuzzy | flags)}), 0);
            EXPECT_EQ(Pairs(filterhl::Matches(d.doc, line, true)), walk) << "filter list";
            std::string colours = d.Colours(line);
            std::replace_if(colours.begin(), colours.end(), [](char c) { return c != '.'; }, 'x');
            EXPECT_EQ(colours, Covered(line.size(), walk)) << "filter colours";
        }
        // The find highlight, by the same run walk.
        if (kind.forward) {
            const CSpanList walk =
                fuzzy_model::RunWalkMatches(t, find.m_strFind, find.m_nMaxEdit, wholeWord, pattern.size());
            findtest::CFindDoc d;
            d.doc.m_bFindHiliteOn = 1;
            d.doc.SetFindHiliteCore(pattern, ovExFindFuzzy | flags, false);
            EXPECT_EQ(findtest::Show(findtest::PaintHighlight(d, line)), Highlight(line, walk, pattern, matchCase))
                << "find highlight";
        }
        // Repeated Find Next of the document and the replace engine's select-all road.
        if (kind.forward) {
            find_model::CFindDoc doc;
            find_model::Fill(doc, {find_model::CLine{line, LineEndNone}}, false);
            CSpanList next;
            CPointU at{0, 0};
            for (int guard = 0; guard < 100; ++guard) {
                CPointU s, e;
                std::u16string replaced;
                if (doc.FindStringLogical(pattern.c_str(), at, s, e, false, ovExFindFuzzy | flags | ovFindNext,
                                          replaced, nullptr, nullptr, nullptr, 0, false, false, nullptr, nullptr, 0,
                                          &find) != 0)
                    break;
                if (!next.empty() && s.x < next.back().second)
                    break;  // wrapped round
                next.emplace_back(int(s.x), int(e.x));
                at = e;
            }
            EXPECT_EQ(next, want) << "Find Next";
            collect_test::CRunner runner(doc);
            collect_test::CAsk ask{pattern, ovExFindFuzzy | flags | ovFindSelectAll};
            ask.fuzzy = &find;
            const collect_test::CRun run = runner.Run(ask);
            EXPECT_EQ(run.status, want.empty() ? run.status : 0);
            CSpanList selected;
            for (const CRange& r : run.ranges)
                selected.emplace_back(int(r.xStart), int(r.xEnd));
            EXPECT_EQ(selected, want) << "select all";
            CheckForwardFromEveryCaret(t, pattern, find, wholeWord, flags);
        }
        if (::testing::Test::HasFailure())
            return found;
        if (backward)
            CheckBackward(t, pattern, find, matchCase, wholeWord, flags, *backward);
        if (::testing::Test::HasFailure())
            return found;
        found += int(want.size());
    }
    return found;
}

TEST(FuzzyRoads, FilterHighlightFindAndSelectAllGiveTheRulesMatches)
{
    int backward = 0;
    EXPECT_GT(CheckSeededRounds({SeededSettings, Pool(), PatternPool()}, 3000, &backward), 900);
    EXPECT_GT(backward, 3000);
}

/// The host's settings for one seed of the rounds with items over several characters: "(c)"
/// as the copyright sign, "ae" as the ligature, ß as "ss", with one of the treatment flag sets.
void SeededSettingsWithLongItems(std::mt19937& rng)
{
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const uint32_t treatments[] = {0, 0x1, 0x10, 0x20, 0x31};
    g_HostFuzzy.m_nFlags = 0x4000 | treatments[pick(0, 4)];
    const int percents[] = {0, 50, 75};
    g_HostFuzzy.m_nPercent = percents[pick(0, 2)];
    g_HostFuzzy.m_nMaxEditDist = pick(0, 2);
    CStrCharRange copyright, ligature, sharpS;
    copyright.Set(-1, -1, "", u"(c)", u"\u00A9", false, true);
    ligature.Set(-1, -1, "", u"ae", u"\u00E6", false, true);
    sharpS.Set(-1, -1, "", u"\u00DF", u"ss", false, true);
    g_HostFuzzy.m_CCArray = {copyright, ligature, sharpS};
}

// "Treat as" items over several characters: what one item match takes is one character on
// every road of the document (the filter's list and colours, the find highlight, Find Next,
// select all), with and without a treatment flag.
TEST(FuzzyRoads, ATreatAsItemOverSeveralCharactersIsOneCharacterOnEveryRoad)
{
    static const std::vector<std::u16string> pool = {
        u"a", u"e", u"(", u"c", u")", u"x", u" ", u"s", u"e\u0301", u"a\u0301\u0302", u"\u00DF",
        u"\U0001F44D\U0001F3FD", u"1\u20E3", u"c\u0301"};
    static const std::vector<std::u16string> patterns = {u"a", u"e", u"c", u"(", u"x", u"s", u"\u00A9", u"\u00E6"};
    int backward = 0;
    EXPECT_GT(CheckSeededRounds({SeededSettingsWithLongItems, pool, patterns}, 2000, &backward), 900);
    EXPECT_GT(backward, 2000);
}

/// The host's settings for one seed of the rounds with "treat as" items that give nothing
/// ("q", "qq") while marks are removed, with one of the treatment flag sets.
void SeededSettingsWithEmptyItems(std::mt19937& rng)
{
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const uint32_t treatments[] = {0x1, 0x11, 0x21, 0x31, 0x10, 0};
    g_HostFuzzy.m_nFlags = 0x4000 | treatments[pick(0, 5)];
    const int percents[] = {0, 50, 75};
    g_HostFuzzy.m_nPercent = percents[pick(0, 2)];
    g_HostFuzzy.m_nMaxEditDist = pick(0, 2);
    CStrCharRange nothing, pair;
    nothing.Set(-1, -1, "", u"q", u"", false, true);
    pair.Set(-1, -1, "", u"qq", u"", false, true);
    g_HostFuzzy.m_CCArray = {pick(0, 1) ? pair : nothing, nothing};
}

// Items treated as nothing: Find Previous of the document from a caret after such a character
// never finds the match of a character after the caret, and the range find keeps its match
// before the caret; Find Next from every caret, repeated Find Next, select all, the filter and
// the find highlight never begin a match at what such an item leaves; against the rule on every
// road.
TEST(FuzzyRoads, FindPreviousFromACharacterTreatedAsNothingNeverFindsAMatchAfterIt)
{
    static const std::vector<std::u16string> pool = {u"a", u"b", u"q", u" ", u"é", u"q́", u"é"};
    static const std::vector<std::u16string> patterns = {u"a", u"b", u"e", u" "};
    int backward = 0;
    CheckSeededRounds({SeededSettingsWithEmptyItems, pool, patterns, true}, 2000, &backward);
    EXPECT_GT(backward, 2000);
}

// Find Next of the document from a caret and select all see the whole line's treated form: a
// match never begins inside an item over several characters the caret lies in, nor at what an
// item at the caret (or right after the match before) treated as nothing or as a mark leaves,
// which joins the treated text before it; the same on every road (per line, prepared line).
TEST(FuzzyRoads, FindNextAndSelectAllNeverBeginInsideOrAtTheLeftoverOfATreatedItem)
{
    struct CCase {
        const char* name;
        uint32_t treatment;  ///< 0x1: marks removed
        const char16_t* item;
        const char16_t* treatAs;
        std::vector<std::u16string> lines;
        std::u16string pattern;
        CPointU caret;
        /// Find Next's match from the caret ({-1, -1} for none): start and end on its line y.
        int y, start, end;
        /// Select all over the whole document: the matches of line 0.
        CSpanList all;
    };
    const CCase cases[] = {
        {"a caret inside an item over several characters", 0, u"(c)", u"\u00A9", {u"x(c)c"}, u"c", {2, 0},
         0, 4, 5, {{4, 5}}},
        {"a caret at a letter the item before it left with its mark", 0x1, u"q", u"", {u"bq\u0301", u"\u0301"},
         u"\u0301", {1, 0}, 1, 0, 1, {}},
        {"a caret between an item treated as nothing and the mark it left", 0x1, u"q", u"",
         {u"bq\u0301", u"\u0301"}, u"\u0301", {2, 0}, 1, 0, 1, {}},
        {"a caret at an item treated as a mark", 0x1, u"x", u"\u0301", {u"bx", u"x"}, u"x", {1, 0}, 1, 0, 1, {}},
        {"the match before ends at an item treated as nothing", 0x1, u"q", u"", {u"aq\u0301a"}, u"a", {1, 0}, 0, 3,
         4, {{0, 1}, {3, 4}}},
    };
    CFuzzySettings keep;
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        g_HostFuzzy.m_nFlags = 0x4000 | c.treatment;
        g_HostFuzzy.m_nPercent = 0;
        g_HostFuzzy.m_nMaxEditDist = 0;
        CStrCharRange item;
        item.Set(-1, -1, "", c.item, c.treatAs, false, true);
        g_HostFuzzy.m_CCArray = {item};
        CFuzzyFind find;
        ASSERT_TRUE(g_HostFuzzy.SetFind(&find, c.pattern.data(), int64_t(c.pattern.size()), true));
        std::vector<find_model::CLine> lines;
        for (const std::u16string& text : c.lines)
            lines.push_back({text, &text == &c.lines.back() ? LineEndNone : LineEndLf});
        find_model::CFindDoc doc;
        find_model::Fill(doc, lines, false);
        CPointU s{-1, -1}, e{-1, -1};
        std::u16string replaced;
        const uint32_t status = doc.FindStringLogical(c.pattern.c_str(), c.caret, s, e, false,
                                                      ovExFindFuzzy | Case | ovFindNext, replaced, nullptr, nullptr,
                                                      nullptr, 0, false, false, nullptr, nullptr, 0, &find);
        EXPECT_EQ(status, 0u);
        EXPECT_EQ(std::make_tuple(int(s.y), int(s.x), int(e.y), int(e.x)), std::make_tuple(c.y, c.start, c.y, c.end))
            << "Find Next of the document";
        // The per-line road and a prepared line searched from the caret give the same.
        const std::u16string& text = c.lines[size_t(c.caret.y)];
        const char16_t* t = text.data();
        int length = 0;
        const char16_t* q = FuzzyFindInString(g_HostFuzzy, t + c.caret.x, t, t + text.size(), find, &length, Case);
        CFuzzyLineForward prepared(g_HostFuzzy, t, t + text.size(), find, Case);
        int preparedLength = 0;
        const char16_t* p = prepared.Find(t + c.caret.x, &preparedLength);
        const std::pair<int, int> perLine = q ? std::make_pair(int(q - t), int(q - t) + length) : std::make_pair(-1, -1);
        EXPECT_EQ(perLine, c.y == int(c.caret.y) ? std::make_pair(c.start, c.end) : std::make_pair(-1, -1))
            << "per line";
        EXPECT_EQ(p ? std::make_pair(int(p - t), int(p - t) + preparedLength) : std::make_pair(-1, -1), perLine)
            << "prepared line";
        // Select all: the matches of the first line.
        collect_test::CRunner runner(doc);
        collect_test::CAsk ask{c.pattern, ovExFindFuzzy | Case | ovFindSelectAll};
        ask.fuzzy = &find;
        const collect_test::CRun run = runner.Run(ask);
        CSpanList selected;
        for (const CRange& r : run.ranges)
            if (r.y == 0)
                selected.emplace_back(int(r.xStart), int(r.xEnd));
        EXPECT_EQ(selected, c.all) << "select all";
    }
    // Replace All over the last case rewrites only its matches: the item treated as nothing
    // and the mark it leaves stay.
    const CCase& last = cases[std::size(cases) - 1];
    g_HostFuzzy.m_nFlags = 0x4000 | last.treatment;
    CStrCharRange item;
    item.Set(-1, -1, "", last.item, last.treatAs, false, true);
    g_HostFuzzy.m_CCArray = {item};
    CFuzzyFind find;
    ASSERT_TRUE(g_HostFuzzy.SetFind(&find, last.pattern.data(), int64_t(last.pattern.size()), true));
    find_model::CFindDoc doc;
    find_model::Fill(doc, {find_model::CLine{last.lines[0], LineEndNone}}, false);
    const rewrite_test::CRewrite run =
        rewrite_test::ReplaceAll(doc, last.pattern, ovExFindFuzzy | Case, u"Z", false, {}, {}, -1, true, nullptr,
                                 nullptr, &find);
    EXPECT_EQ(run.replaced, 2) << "replace all";
    EXPECT_EQ(find_model::Texts(doc), std::vector<std::u16string>{u"Zq\u0301Z"}) << "replace all";
}

// Find Next with the skip of the match at the start on (the view's selection mode, a selected
// match) passes over only a match beginning exactly at the caret: from inside a "treat as"
// item over several characters the search begins after the item and its first match counts.
TEST(FuzzyRoads, TheSkipAtTheStartPassesOverOnlyAMatchBeginningAtTheCaret)
{
    struct CCase {
        const char* name;
        CPointU caret;
        /// Find Next's match: start and end on its line y.
        int y, start, end;
    };
    const CCase cases[] = {
        {"a caret inside the item", {2, 0}, 0, 4, 5},
        {"a caret inside the item, before its last character", {3, 0}, 0, 4, 5},
        {"a caret at the item's start", {1, 0}, 0, 4, 5},
        {"a caret at the start of a match", {4, 0}, 0, 5, 6},
        {"a caret at the start of the line's last match", {5, 0}, 1, 0, 1},
    };
    CFuzzySettings keep;
    g_HostFuzzy.m_nFlags = 0x4000;
    g_HostFuzzy.m_nPercent = 0;
    g_HostFuzzy.m_nMaxEditDist = 0;
    CStrCharRange item;
    item.Set(-1, -1, "", u"(c)", u"\u00A9", false, true);
    g_HostFuzzy.m_CCArray = {item};
    CFuzzyFind find;
    ASSERT_TRUE(g_HostFuzzy.SetFind(&find, u"c", 1, true));
    find_model::CFindDoc doc;
    find_model::Fill(doc, {find_model::CLine{u"x(c)cc", LineEndLf}, find_model::CLine{u"c", LineEndNone}}, false);
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPointU s{-1, -1}, e{-1, -1};
        std::u16string replaced;
        const uint32_t status =
            doc.FindStringLogical(u"c", c.caret, s, e, true, ovExFindFuzzy | Case | ovFindNext, replaced, nullptr,
                                  nullptr, nullptr, 0, false, false, nullptr, nullptr, 0, &find);
        EXPECT_EQ(status, 0u);
        EXPECT_EQ(std::make_tuple(int(s.y), int(s.x), int(e.y), int(e.x)), std::make_tuple(c.y, c.start, c.y, c.end));
    }
}

}  // namespace

namespace {

/// The host's fuzzy settings for the long-line cases: width ignored, exact matches only, no
/// "treat as" items.
void IgnoreWidthExactly()
{
    g_HostFuzzy.m_nFlags = 0x4002;  // ignore width
    g_HostFuzzy.m_nPercent = 100;
    g_HostFuzzy.m_nMaxEditDist = 0;
    g_HostFuzzy.m_CCArray.clear();
}

/// front, then "日本" pairs times.
std::u16string LongCjkLine(const std::u16string& front, int pairs)
{
    std::u16string line = front;
    for (int i = 0; i < pairs; ++i)
        line += u"\u65E5\u672C";
    return line;
}

// Select all over a long line of characters at or above U+0300 ("日本" again and again, with
// or without a character the width treatment changes in front) maps every match from the
// end of the one before: the characters the mapping walks stay within a small multiple of
// the line, however many matches it holds.
TEST(FuzzyRoads, SelectAllMapsTheMatchesOfALongLineInOneWalk)
{
    CFuzzySettings keep;
    IgnoreWidthExactly();
    const std::u16string pattern = u"\u672C\u65E5";
    for (const std::u16string& front : {std::u16string(), std::u16string(u"\uFF21")}) {
        const int pairs = 3000;
        const std::u16string line = LongCjkLine(front, pairs);
        SCOPED_TRACE("front " + fuzzy_model::Shown(front));
        CFuzzyFind find;
        ASSERT_TRUE(g_HostFuzzy.SetFind(&find, pattern.data(), int64_t(pattern.size()), true));
        find_model::CFindDoc doc;
        find_model::Fill(doc, {find_model::CLine{line, LineEndNone}}, false);
        collect_test::CRunner runner(doc);
        collect_test::CAsk ask{pattern, ovExFindFuzzy | Case | ovFindSelectAll};
        ask.fuzzy = &find;
        FuzzyCharactersWalked() = 0;
        const collect_test::CRun run = runner.Run(ask);
        const int64_t walked = FuzzyCharactersWalked();
        ASSERT_EQ(run.status, 0);
        ASSERT_EQ(run.ranges.size(), size_t(pairs - 1));
        for (size_t i = 0; i < run.ranges.size(); ++i) {
            ASSERT_EQ(int64_t(run.ranges[i].xStart), int64_t(front.size() + 2 * i + 1));
            ASSERT_EQ(int64_t(run.ranges[i].xEnd), int64_t(front.size() + 2 * i + 3));
        }
        EXPECT_LE(walked, 4 * int64_t(line.size()));
    }
}

}  // namespace

namespace {

// The filter's match list and the find highlight over a long line of characters at or above
// U+0300 ("日本" again and again, with or without a character the width treatment changes in
// front) map every match from the start of the one before: the characters the mapping walks
// stay within a small multiple of the line, however many matches it holds, and the matches
// are those of the line start's mapping.
TEST(FuzzyRoads, FilterAndHighlightMapTheMatchesOfALongLineInOneWalk)
{
    CFuzzySettings keep;
    IgnoreWidthExactly();
    const std::u16string pattern = u"\u672C\u65E5";
    for (const std::u16string& front : {std::u16string(), std::u16string(u"\uFF21")}) {
        const int pairs = 3000;
        const std::u16string line = LongCjkLine(front, pairs);
        SCOPED_TRACE("front " + fuzzy_model::Shown(front));
        CSpanList want;
        for (int i = 0; i + 1 < pairs; ++i)
            want.emplace_back(int(front.size()) + 2 * i + 1, int(front.size()) + 2 * i + 3);
        filterhl::CFilteredDoc d({line});
        ASSERT_EQ(d.Filter({filterhl::Cond(pattern, ovExFindFuzzy | Case)}), 0);
        FuzzyCharactersWalked() = 0;
        EXPECT_EQ(Pairs(filterhl::Matches(d.doc, line, true)), want) << "filter list";
        EXPECT_LE(FuzzyCharactersWalked(), 4 * int64_t(line.size())) << "filter list";
        findtest::CFindDoc h;
        h.doc.m_bFindHiliteOn = 1;
        h.doc.SetFindHiliteCore(pattern, ovExFindFuzzy | Case, false);
        FuzzyCharactersWalked() = 0;
        EXPECT_EQ(findtest::Show(findtest::PaintHighlight(h, line)), Highlight(line, want, pattern, true))
            << "find highlight";
        EXPECT_LE(FuzzyCharactersWalked(), 4 * int64_t(line.size())) << "find highlight";
    }
}

}  // namespace

namespace {

// Find Previous of the document, its Find Next and the range find backward (Shift+F3's road in
// the find bar, the backward replace) under whole words over a long line of candidates that are
// no whole words of the line ("and" treated as "&" inside "candy"), with and without a
// treatment flag: the line is treated and mapped back about once, however many candidates they
// pass over, and the match is the "and" at the line's start (at its end for Find Next).
TEST(FuzzyRoads, FindPreviousPastCandidatesThatAreNoWholeWordsReadsTheLineAboutOnce)
{
    CFuzzySettings keep;
    g_HostFuzzy.m_nPercent = 0;
    g_HostFuzzy.m_nMaxEditDist = 0;
    CStrCharRange ampersand;
    ampersand.Set(-1, -1, "", u"and", u"&", false, true);
    g_HostFuzzy.m_CCArray = {ampersand};
    const std::u16string pattern = u"&";
    for (const uint32_t treatment : {0u, 0x1u}) {
        SCOPED_TRACE("treatment " + std::to_string(treatment));
        g_HostFuzzy.m_nFlags = 0x4000 | treatment;
        CFuzzyFind find;
        ASSERT_TRUE(g_HostFuzzy.SetFind(&find, pattern.data(), int64_t(pattern.size()), true));
        std::u16string line = u"and \u00E9 ";
        for (int k = 0; k < 3000; ++k)
            line += u"candy ";
        const int64_t size = int64_t(line.size());
        find_model::CFindDoc doc;
        find_model::Fill(doc, {find_model::CLine{line, LineEndNone}}, false);
        FuzzyCharactersWalked() = 0;
        FuzzyUnitsTreated() = 0;
        CPointU s{-1, -1}, e{-1, -1};
        std::u16string replaced;
        EXPECT_EQ(doc.FindStringLogical(pattern.c_str(), CPointU{int32_t(size), 0}, s, e, false,
                                        ovExFindFuzzy | Case | Word, replaced, nullptr, nullptr, nullptr, 0, false,
                                        false, nullptr, nullptr, 0, &find),
                  0u);
        EXPECT_EQ(std::make_pair(int(s.x), int(e.x)), std::make_pair(0, 3)) << "Find Previous";
        EXPECT_LE(FuzzyCharactersWalked() + FuzzyUnitsTreated(), 40 * size)
            << "Find Previous: " << FuzzyCharactersWalked() << " characters walked, " << FuzzyUnitsTreated()
            << " treated";
        // Find Next of the document from after the first "and" passes over every candidate to
        // the "and" at the end.
        const std::u16string forwardLine = line + u"and";
        find_model::CFindDoc forward;
        find_model::Fill(forward, {find_model::CLine{forwardLine, LineEndNone}}, false);
        FuzzyCharactersWalked() = 0;
        FuzzyUnitsTreated() = 0;
        EXPECT_EQ(forward.FindStringLogical(pattern.c_str(), CPointU{4, 0}, s, e, false,
                                            ovExFindFuzzy | Case | Word | ovFindNext, replaced, nullptr, nullptr,
                                            nullptr, 0, false, false, nullptr, nullptr, 0, &find),
                  0u);
        EXPECT_EQ(std::make_pair(int(s.x), int(e.x)), std::make_pair(int(size), int(size) + 3)) << "Find Next";
        // Each search after a refused candidate walks to its place from the search before
        // (about 4 and 5.3 units a unit of the line; 7 and 8.5 when each walked from the
        // nearest of the map's places, up to 48 units back).
        EXPECT_LE(FuzzyCharactersWalked() + FuzzyUnitsTreated(), 6 * size)
            << "Find Next: " << FuzzyCharactersWalked() << " characters walked, " << FuzzyUnitsTreated()
            << " treated";
        CBasicDoc range(nullptr, nullptr);
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillDocument(range, EDocStorage::Memory, line, file));
        FuzzyCharactersWalked() = 0;
        FuzzyUnitsTreated() = 0;
        CPointU a{-1, -1}, b{-1, -1};
        EXPECT_EQ(range.FindScanRange(pattern.c_str(), ovExFindFuzzy | Case | Word, CPointU{0, 0},
                                      CPointU{int32_t(size), 0}, a, b),
                  0);
        EXPECT_EQ(std::make_pair(int(a.x), int(b.x)), std::make_pair(0, 3)) << "range find backward";
        EXPECT_LE(FuzzyCharactersWalked() + FuzzyUnitsTreated(), 40 * size)
            << "range find backward: " << FuzzyCharactersWalked() << " characters walked, " << FuzzyUnitsTreated()
            << " treated";
    }
}

}  // namespace

namespace {

// Select all, count and replace all in a selection that ends or begins inside a character
// (between "e" and the mark after it, marks ignored): a match takes whole characters of the
// selection only, so the "e" held by the cut character is not taken and the text after the
// selection is never replaced; over the whole character it is.
TEST(FuzzyRoads, ASelectionEndingInsideACharacterTakesNoMatchOverIt)
{
    CFuzzySettings keep;
    g_HostFuzzy.m_nFlags = 0x4000 | 0x1;  // ignore marks
    g_HostFuzzy.m_nPercent = 0;
    g_HostFuzzy.m_nMaxEditDist = 0;
    g_HostFuzzy.m_CCArray.clear();
    struct CCase {
        const char* name;
        std::u16string line;
        int from, to;
        CSpanList want;
        std::u16string replaced;  ///< the line after replace all with "X"
    };
    const CCase cases[] = {
        {"ends_before_the_mark", u"ae\u0301", 0, 2, {}, u"ae\u0301"},
        {"ends_after_the_mark", u"ae\u0301", 0, 3, {{1, 3}}, u"aX"},
        {"ends_before_the_mark_with_more_after", u"ae\u0301e", 0, 2, {}, u"ae\u0301e"},
        {"begins_after_the_e", u"ae\u0301e", 2, 4, {{3, 4}}, u"ae\u0301X"},
    };
    const std::u16string pattern = u"e";
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CFuzzyFind find;
        ASSERT_TRUE(g_HostFuzzy.SetFind(&find, pattern.data(), int64_t(pattern.size()), true));
        for (const uint64_t mode : {uint64_t(ovFindSelectAll), uint64_t(ovFindCount)}) {
            SCOPED_TRACE(mode == ovFindSelectAll ? "select all" : "count");
            find_model::CFindDoc doc;
            find_model::Fill(doc, {find_model::CLine{c.line, LineEndNone}}, false);
            collect_test::CRunner runner(doc);
            collect_test::CAsk ask{pattern, ovExFindFuzzy | Case | mode};
            ask.fuzzy = &find;
            ask.ranged = true;
            ask.start = {c.from, 0};
            ask.end = {c.to, 0};
            const collect_test::CRun run = runner.Run(ask);
            EXPECT_EQ(run.found, int64_t(c.want.size()));
            if (mode == ovFindSelectAll) {
                CSpanList selected;
                for (const CRange& r : run.ranges)
                    selected.emplace_back(int(r.xStart), int(r.xEnd));
                EXPECT_EQ(selected, c.want);
            }
        }
        find_model::CFindDoc doc;
        find_model::Fill(doc, {find_model::CLine{c.line, LineEndNone}}, false);
        const rewrite_test::CRewrite run = rewrite_test::ReplaceAll(
            doc, pattern, ovExFindFuzzy | Case, u"X", true, CPointU{c.from, 0}, CPointU{c.to, 0}, -1, true, nullptr,
            nullptr, &find);
        EXPECT_EQ(run.replaced, int64_t(c.want.size())) << "replace all";
        EXPECT_EQ(find_model::Texts(doc), std::vector<std::u16string>{c.replaced}) << "replace all";
    }
}

}  // namespace

namespace {

// A backward search whose slice windows run out of memory leaves the thread's list of windows
// free: a later backward search on the thread fills it again, and the one after it takes it
// without allocating. (On a fresh thread, so the list starts empty whatever ran before.)
TEST(FuzzyRoads, ABackwardSearchOutOfMemoryLeavesTheThreadsWindowListFree)
{
    CFuzzyCore core;
    core.m_nFlags = 0x4000;
    core.m_nPercent = 0;
    core.m_nMaxEditDist = 0;
    const std::u16string pattern = u"abcd", text = u"abcd abcd xabcd";
    CFuzzyFind find;
    ASSERT_TRUE(core.SetFind(&find, pattern.data(), int64_t(pattern.size()), true));
    const char16_t* t = text.data();
    const char16_t* end = t + text.size();
    bool threw = false, fired = false, later = false;
    const char16_t* hits[2] = {nullptr, nullptr};
    std::thread worker([&] {
        {
            CAllocationCountdown fail(1);
            try {
                const CFuzzySpanBack span(find, t, end);
            } catch (const std::bad_alloc&) {
                threw = true;
            }
            fired = fail.Fired();
        }
        for (int round = 0; round < 2; ++round) {
            CAllocationCountdown none(round == 0 ? 0 : 1);
            try {
                const CFuzzySpanBack span(find, t, end);
                int length = 0;
                hits[round] = span.Find(end, &length, 0);
            } catch (const std::bad_alloc&) {
            }
            later = later || none.Fired();
        }
    });
    worker.join();
    EXPECT_TRUE(fired);
    EXPECT_TRUE(threw);
    EXPECT_EQ(hits[0], t + 11);
    EXPECT_EQ(hits[1], t + 11);
    EXPECT_FALSE(later) << "the list stayed held after running out of memory";
}

}  // namespace
