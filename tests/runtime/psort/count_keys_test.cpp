// The count keys of the typed sorts as tables: words, the two display widths (with the
// ambiguous-width and jamo options) and the edit distance, with its stop flag.
#include "core/runtime/psort/count_keys.h"

#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/unicode/unicode_data.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

int32_t Words(std::u16string_view t) { return CountWordRuns(t.data(), int32_t(t.size())); }
int32_t Cluster(std::u16string_view t) { return MeasureClusterWidth(t.data(), int32_t(t.size())); }
int32_t Units(std::u16string_view t) { return MeasureUnitWidth(t.data(), int32_t(t.size())); }

TEST(CountWordRuns, Cases)
{
    // A run ends at a separator and also where the script changes: six units of ideographs,
    // hiragana and katakana without a space count as 3. Letters and digits share a run, so abc123
    // is 1, while an apostrophe splits don't into 2.
    struct CCase {
        const char* name;
        std::u16string_view text;
        int32_t want;
    } const cases[] = {
        {"empty", u"", 0},
        {"two_words", u"hello world", 2},
        {"apostrophe", u"don't", 2},
        {"letters_and_digits", u"abc123", 1},
        {"underscore", u"foo_bar", 2},
        {"plus", u"x+y", 2},
        {"ideographs_hiragana_katakana", u"\u6f22\u5b57\u3072\u3089\u30ab\u30bf", 3},
        {"spaces_and_punctuation", u"  ,.; !", 0},
        {"astral_separates", u"ab\U0001F600cd", 2},
        {"one_unit", u"a", 1},
        {"odd_length", u"a b c", 3},
        {"trailing_separator", u"ab cd ", 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Words(c.text), c.want) << c.name;
}

/// The character tables with the host options of one case; restored afterwards.
struct CWidthOptions {
    // The old options are saved in the initialiser list, before the body overwrites the globals.
    CWidthOptions(bool ambiguousWide, bool jamo) : m_ambiguous(g_bBasicAmbiguousWide), m_jamo(g_bHangulJamo)
    {
        g_bBasicAmbiguousWide = ambiguousWide;
        g_bHangulJamo = jamo;
        // The width table is derived from the ambiguous-width option, so it has to be rebuilt
        // whenever that flag changes.
        ov::UnicodeCharacterWidthTable(g_abCharWidth, std::size(g_abCharWidth), ambiguousWide);
    }
    ~CWidthOptions()
    {
        g_bBasicAmbiguousWide = m_ambiguous;
        g_bHangulJamo = m_jamo;
        // Restoring the flag alone would leave later tests measuring with this case's widths.
        ov::UnicodeCharacterWidthTable(g_abCharWidth, std::size(g_abCharWidth), m_ambiguous);
    }
    bool m_ambiguous;
    uint8_t m_jamo;
};

TEST(MeasureWidth, ClustersAndUnits)
{
    struct CCase {
        const char* name;
        std::u16string_view text;
        bool ambiguousWide, jamo;
        // The cluster width counts a base and its marks as one, the unit width adds up every unit.
        // For e with U+0301 that is 1 against 2, and 1 against 3 when ambiguous characters are
        // wide, since the mark then counts 2. Three jamo are 4 units wide either way and shrink to
        // 2 only as a joined cluster.
        int32_t cluster, unit;
    } const cases[] = {
        {"ascii", u"abc", false, false, 3, 3},
        {"tab", u"\t", false, false, 1, 1},
        {"empty", u"", false, false, 0, 0},
        {"ideograph", u"\u6f22", false, false, 2, 2},
        {"wide_emoji_pair", u"\U0001F600", false, false, 2, 2},
        {"e_acute_mark", u"e\u0301", false, false, 1, 2},
        {"e_acute_mark_ambiguous_wide", u"e\u0301", true, false, 1, 3},
        {"section_sign", u"\u00a7", false, false, 1, 1},
        {"section_sign_ambiguous_wide", u"\u00a7", true, false, 2, 2},
        {"jamo_joined", u"\u1100\u1161\u11a8", false, true, 2, 4},
        {"jamo_apart", u"\u1100\u1161\u11a8", false, false, 4, 4},
        {"mark_at_start", u"\u0301a", false, false, 2, 2},
        {"ends_on_high_surrogate", u"a\xd83d", false, false, 1 + g_abCharWidth[0xD83D], 1 + g_abCharWidth[0xD83D]},
        {"variation_selector", u"\u2764\ufe0f", false, false, 1, 2},
        {"enclosing_mark_ends", u"a\u20dd", false, false, 2, 2},
        {"long_plain_run_then_mark", u"abcdefghijklmnopqrstuvwxyz\u0301", false, false, 26, 27},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Lives for one pass of the loop, so each case starts from the restored options.
        const CWidthOptions options(c.ambiguousWide, c.jamo);
        EXPECT_EQ(Cluster(c.text), c.cluster);
        EXPECT_EQ(Units(c.text), c.unit);
    }
}

// Without units at or above U+0300 the two measures agree.
TEST(MeasureWidth, BothMeasuresAgreeBelowCombiningMarks)
{
    std::mt19937 rng(3);
    for (int i = 0; i < 2000; ++i) {
        std::u16string t;
        // Up to 39 units, each from 1 to 0x2FF: never zero and always below the first combining
        // mark at U+0300.
        for (int k = int(rng() % 40); k > 0; --k)
            t += char16_t(rng() % 0x2FF + 1);
        ASSERT_EQ(Cluster(t), Units(t)) << i;
    }
}

int32_t Distance(std::u16string_view a, std::u16string_view b)
{
    // Starts true so that the check below proves the function clears it even when no stop flag is
    // passed.
    bool stopped = true;
    const int32_t d = SortEditDistance(a.data(), int32_t(a.size()), b.data(), int32_t(b.size()), nullptr, stopped);
    EXPECT_FALSE(stopped);
    return d;
}

/// The full-table Levenshtein distance.
int32_t ReferenceDistance(std::u16string_view a, std::u16string_view b)
{
    // Cell i, j holds the distance between the first i units of a and the first j units of b; the
    // extra row and column stand for the empty prefix.
    std::vector<std::vector<int32_t>> d(a.size() + 1, std::vector<int32_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i)
        d[i][0] = int32_t(i);
    for (size_t j = 0; j <= b.size(); ++j)
        d[0][j] = int32_t(j);
    // Takes the cheapest of a replacement (free when the units match), a deletion and an
    // insertion.
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j)
            d[i][j] = std::min({d[i - 1][j - 1] + (a[i - 1] != b[j - 1]), d[i - 1][j] + 1, d[i][j - 1] + 1});
    return d[a.size()][b.size()];
}

TEST(SortEditDistance, CasesAndTheFullTable)
{
    // Distances count UTF-16 units: the emoji is a surrogate pair, so turning it into u costs one
    // replacement and one deletion, 2 in all.
    struct CCase {
        std::u16string_view a, b;
        int32_t want;
    } const cases[] = {
        {u"sunday", u"sunday", 0}, {u"saturday", u"sunday", 3}, {u"monday", u"sunday", 2},
        {u"", u"sunday", 6},       {u"abc", u"", 3},            {u"", u"", 0},
        {u"Apple", u"apple", 1},   {u"s\U0001F600nday", u"sunday", 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Distance(c.a, c.b), c.want);
        EXPECT_EQ(Distance(c.b, c.a), c.want);
    }
    std::mt19937 rng(11);
    // Three letters and at most 11 units give many matches, where a wrong choice among the three
    // steps would show.
    for (int i = 0; i < 500; ++i) {
        std::u16string a, b;
        for (int k = int(rng() % 12); k > 0; --k)
            a += char16_t(u'a' + rng() % 3);
        for (int k = int(rng() % 12); k > 0; --k)
            b += char16_t(u'a' + rng() % 3);
        ASSERT_EQ(Distance(a, b), ReferenceDistance(a, b)) << i;
    }
}

TEST(SortEditDistance, TheStopFlagEndsALongDistance)
{
    // The texts share no unit, so the distance is 3000 replacements. 3000 by 3000 is 9,000,000
    // cells, above the 1,048,576 from which the flag counts; 1000 by 1000 stays below it.
    const std::u16string a(3000, u'a'), b(3000, u'b');
    std::atomic<bool> stop{true};
    bool stopped = false;
    // A stopped call returns 0, which is also the distance of equal texts, so only stopped tells
    // the two apart.
    EXPECT_EQ(SortEditDistance(a.data(), 3000, b.data(), 3000, &stop, stopped), 0);
    EXPECT_TRUE(stopped);
    stop = false;
    EXPECT_EQ(SortEditDistance(a.data(), 3000, b.data(), 3000, &stop, stopped), 3000);
    EXPECT_FALSE(stopped);
    // Below 2^20 cells the flag is not looked at.
    stop = true;
    EXPECT_EQ(SortEditDistance(a.data(), 1000, b.data(), 1000, &stop, stopped), 1000);
    EXPECT_FALSE(stopped);
}

}  // namespace
