// Character clusters, character types, word moves and HTML references, run against the
// one cluster step that the width measures and the wrap layout use as well.

#include "core/document/layout/char_cluster.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/html_entities.h"
#include "core/runtime/host/unicode/unicode_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

class CJamoScope {
public:
    explicit CJamoScope(uint8_t on) : m_old(g_bHangulJamo) { g_bHangulJamo = on; }
    ~CJamoScope() { g_bHangulJamo = m_old; }

private:
    uint8_t m_old;
};

const std::u16string Flag = u"\xD83C\xDDEF\xD83C\xDDF5";              // regional indicators J P
const std::u16string Indicator = u"\xD83C\xDDFA";                     // a lone indicator U
const std::u16string Family = u"\xD83D\xDC68\x200D\xD83D\xDC69\x200D\xD83D\xDC67\x200D\xD83D\xDC66";
const std::u16string Keycap = u"#\xFE0F\x20E3";
const std::u16string ThumbsTone = u"\xD83D\xDC4D\xD83C\xDFFD";         // thumbs up, medium skin tone
const std::u16string Jamo = u"\x1100\x1161\x11A8";                    // leading, vowel, trailing
const std::u16string Smile = u"\xD83D\xDE00";

struct CClusterCase {
    const char* name;
    std::u16string text;
    int emojiUnits;  // first cluster with emoji sequences (NextClusterPos)
    int widthUnits;  // first width cluster (no emoji rule)
    uint8_t jamo;
};

const CClusterCase ClusterCases[] = {
    {"flag_is_four_units", Flag + u"x", 4, 2, 0},
    {"three_indicators_flag_then_lone", Flag + Indicator, 4, 2, 0},
    {"family_with_three_joiners", Family, 11, 2, 0},
    {"keycap_three_units", Keycap + u"1", 3, 2, 0},
    {"digit_alone", u"7a", 1, 1, 0},
    {"e_with_acute", u"e\x0301x", 2, 2, 0},
    {"e_with_two_marks", u"e\x0301\x0323x", 3, 3, 0},
    {"skin_tone", ThumbsTone + u"a", 4, 2, 0},
    {"trailing_joiner_joins_the_emoji", Smile + u"\x200D", 3, 2, 0},
    {"variation_selector_after_letter", u"a\xFE00" u"b", 2, 2, 0},
    {"supplementary_selector", u"\x845B\xDB40\xDD00x", 3, 3, 0},
    {"jamo_apart_without_the_switch", Jamo, 1, 1, 0},
    {"jamo_joined_with_the_switch", Jamo + u"x", 3, 3, 1},
    {"lone_high_surrogate", u"\xD800" u"a", 1, 1, 0},
    // A selector after a base's marks begins a cluster of its own; stepping back from
    // after it never lands between the base and its marks.
    {"selector_after_marks", u"\x0915\x0903\xFE0F" u"a", 2, 2, 0},
    {"marks_on_a_selector_after_marks", u"a\x0301\xFE0F\x0302" u"b", 2, 2, 0},
    {"marks_after_an_emoji_sequence", Family + u"\x0301\x0308x", 13, 2, 0},
    {"mark_after_a_flag", Flag + u"\x0301x", 5, 2, 0},
    // Runs of indicators pair from their start both ways: Left and Backspace never split a flag.
    {"three_indicators_back_from_the_end", Flag + Indicator, 4, 2, 0},
    {"five_indicators", Flag + Flag + Indicator, 4, 2, 0},
    {"four_indicators_then_a_letter", Flag + Flag + u"a", 4, 2, 0},
    {"lone_indicator_then_a_flag", Indicator + u"a" + Flag, 2, 2, 0},
    // Runs whose units begin clusters of their own.
    {"lone_low_surrogates", u"\xDC00\xDC00\xDC00", 1, 1, 0},
    {"selectors_after_a_letter", u"a\xFE0F\xFE0F\xFE0F", 2, 2, 0},
    {"supplementary_selectors_in_a_row", u"a\xDB40\xDD00\xDB40\xDD01\xFE0F", 3, 3, 0},
    {"selector_after_a_lone_low_surrogate", u"\xDC00\xFE0F" u"a", 2, 2, 0},
    {"selector_after_a_jamo_syllable", Jamo + u"\xFE0F", 3, 3, 1},
    {"selector_on_a_lone_vowel_jamo", u"a\x1161\xFE0F", 1, 1, 1},
    {"mark_first_takes_a_selector", u"\x0301\xFE0Fx", 2, 2, 0},
};

TEST(CharClusterTest, ForwardStepAndBackwardStepAgree)
{
    for (const auto& c : ClusterCases) {
        SCOPED_TRACE(c.name);
        CJamoScope jamo(c.jamo);
        const char16_t* p = c.text.c_str();
        const char16_t* end = p + c.text.size();
        EXPECT_EQ(NextClusterPos(p) - p, c.emojiUnits);
        EXPECT_EQ(NextCharCluster(p, end) - p, c.emojiUnits);
        EXPECT_EQ(ClusterEnd(p, end, false) - p, c.widthUnits);
        // Stepping forward to the end and back again visits the same boundaries.
        std::vector<const char16_t*> forward{p};
        for (const char16_t* q = p; q < end;)
            forward.push_back(q = NextCharCluster(q, end));
        for (size_t i = forward.size() - 1; i > 0; --i) {
            EXPECT_EQ(PrevCharCluster(p, forward[i]), forward[i - 1]) << "boundary " << i;
        }
    }
}

// Seeded texts of units that join or begin clusters in every order: from each boundary of
// the forward step the backward step lands on the boundary before it, and its work stays
// within a few steps per unit of the cluster it crosses.
TEST(CharClusterTest, BackwardStepInvertsTheForwardStepOnSeededHostileText)
{
    const std::u16string pieces[] = {
        u"a", u" ", u"\xDC00", u"\xD800", Smile, u"\xFE0F", u"\xFE00", u"\x0301", u"\x0903",
        u"\xDB40\xDD00", u"\x1100", u"\x1161", u"\x11A8", Indicator, u"\x200D", u"#", u"\x20E3", u"\x180B",
    };
    uint32_t seed = 43;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    for (int round = 0; round < 3000; ++round) {
        CJamoScope jamo(uint8_t(round % 2));
        std::u16string text;
        const int count = 1 + int(next() % 24);
        for (int i = 0; i < count; ++i)
            text += pieces[next() % std::size(pieces)];
        const char16_t* p = text.c_str();
        const char16_t* end = p + text.size();
        std::vector<const char16_t*> forward{p};
        for (const char16_t* q = p; q < end;)
            forward.push_back(q = NextCharCluster(q, end));
        for (size_t i = forward.size() - 1; i > 0; --i) {
            const uint64_t before = PrevClusterSteps();
            ASSERT_EQ(PrevCharCluster(p, forward[i]) - p, forward[i - 1] - p)
                << "round " << round << " boundary " << i << " of " << testing::PrintToString(text);
            EXPECT_LE(PrevClusterSteps() - before, uint64_t(4 + 2 * (forward[i] - forward[i - 1])));
        }
    }
}

// The backward step over a long run of units that each begin a cluster (lone low
// surrogates, selectors) costs one step per unit, not a rescan of the run.
TEST(CharClusterTest, BackwardStepsOverLongRunsAreBoundedByTheCluster)
{
    for (const char16_t unit : {char16_t(0xDC00), char16_t(0xFE0F), char16_t(0xDB40)}) {
        SCOPED_TRACE(int(unit));
        std::u16string text = u"a" + std::u16string(70000, unit);
        const char16_t* p = text.c_str();
        const uint64_t before = PrevClusterSteps();
        int64_t clusters = 0;
        for (const char16_t* q = p + text.size(); q > p; q = PrevCharCluster(p, q))
            ++clusters;
        EXPECT_EQ(clusters, unit == 0xFE0F ? 69999 + 1 : 70000 + 1);
        EXPECT_LE(PrevClusterSteps() - before, uint64_t(4 * text.size()));
    }
}

// The backward step over a long run of skin-tone modifiers or regional indicators (which
// pair from the start of their run) counts the run back a bounded way, so a walk back over a
// 70,000-unit run grows with the run, not with its square (which took about n * n / 4 steps).
TEST(CharClusterTest, BackwardWalksOverToneAndIndicatorRunsStayLinear)
{
    const std::u16string tone = u"\xD83C\xDFFD";       // U+1F3FD
    const std::u16string indicator = u"\xD83C\xDDE6";  // U+1F1E6
    std::u16string tones, indicators, joined, tonesAfterIndicator;
    for (int i = 0; i < 35000; ++i) {
        tones += tone;
        indicators += indicator;
        joined += (i % 3 == 2) ? std::u16string(u"\x200D") : indicator;
        tonesAfterIndicator += (i % 5 == 0) ? indicator : tone;
    }
    struct CRun {
        const char* name;
        std::u16string text;
    };
    const CRun runs[] = {
        {"tones_after_a_base", u"\xD83D\xDC4D" + tones},
        {"tones_alone", u"a" + tones},
        {"indicators", indicators},
        {"indicators_and_joiners", joined},
        {"tones_and_indicators", tonesAfterIndicator},
    };
    for (const CRun& run : runs) {
        SCOPED_TRACE(run.name);
        const char16_t* p = run.text.c_str();
        const uint64_t before = PrevClusterSteps();
        int64_t clusters = 0;
        for (const char16_t* q = p + run.text.size(); q > p;) {
            const char16_t* prev = PrevCharCluster(p, q);
            ASSERT_LT(prev, q);
            // A step back never lands inside a surrogate pair.
            ASSERT_FALSE(prev > p && IsLowSurrogateUnit(*prev) && IsHighSurrogateUnit(prev[-1]));
            q = prev;
            ++clusters;
        }
        EXPECT_GT(clusters, 0);
        EXPECT_LE(PrevClusterSteps() - before, uint64_t(40 * run.text.size()));
    }
}

TEST(CharClusterTest, ThreeIndicatorsGiveAFlagAndALoneIndicator)
{
    const std::u16string text = Flag + Indicator;
    const char16_t* p = text.c_str();
    const char16_t* second = NextClusterPos(p);
    EXPECT_EQ(second - p, 4);
    EXPECT_EQ(NextClusterPos(second) - second, 2);
}

TEST(CharClusterTest, TagSequencesJoinOnlyWithAnEnd)
{
    // Black flag, tags g b e n g, cancel tag.
    const std::u16string england =
        u"\xD83C\xDFF4\xDB40\xDC67\xDB40\xDC62\xDB40\xDC65\xDB40\xDC6E\xDB40\xDC67\xDB40\xDC7F";
    const char16_t* p = england.c_str();
    EXPECT_EQ(EmojiSequenceEnd(p, p + england.size()) - p, 14);
    EXPECT_EQ(EmojiSequenceEnd(p, nullptr) - p, 2);
    const std::u16string noCancel = england.substr(0, 12) + u"a";
    EXPECT_EQ(EmojiSequenceEnd(noCancel.c_str(), noCancel.c_str() + noCancel.size()) - noCancel.c_str(), 2);
    EXPECT_EQ(EmojiSequenceEnd(u"a", nullptr), nullptr);
}

TEST(CharClusterTest, CharacterTypes)
{
    struct CCase {
        const char* name;
        std::u16string ch;
        const char16_t* extra;
        int type;
    };
    const CCase cases[] = {
        {"nul", u"", u"_", 0},          {"space", u" ", u"_", 1},
        {"comma", u",", u"_", 2},       {"letter", u"a", u"_", 3},
        {"digit", u"7", u"_", 3},       {"low_line_extra", u"_", u"_", 3},
        {"low_line_plain", u"_", u"", 2}, {"halfwidth_katakana", u"\xFF71", u"", 4},
        {"halfwidth_punct", u"\xFF61", u"", 5}, {"wide_space", u"\x3000", u"", 6},
        {"wide_symbol", u"\xFF01", u"", 7},
        {"fullwidth_latin", u"\xFF21", u"", 8},  {"hiragana", u"\x3042", u"", 9},
        {"katakana", u"\x30A2", u"", 10},        {"prolonged_mark", u"\x30FC", u"", 10},
        {"ideograph", u"\x6F22", u"", 11},       {"cjk_comma", u"\x3001", u"", 12},
        {"hangul", u"\xD55C", u"", 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetCharType(c.ch.c_str(), c.extra), c.type);
    }
}

class CWordTypeScope {
public:
    CWordTypeScope(uint8_t left, uint8_t right) : m_left(g_bWordLeftType), m_right(g_bWordRightType)
    {
        g_bWordLeftType = left;
        g_bWordRightType = right;
    }
    ~CWordTypeScope()
    {
        g_bWordLeftType = m_left;
        g_bWordRightType = m_right;
    }

private:
    uint8_t m_left, m_right;
};

TEST(CharClusterTest, WordMovesByTypeAndByGroup)
{
    struct CCase {
        const char* name;
        std::u16string text;
        int from;
        uint8_t groups;
        int right;  // -1: null
        int left;
    };
    const CCase cases[] = {
        {"standard_right_crosses_spaces", u"abc  def", 0, 0, 5, 0},
        {"group_right_stops_at_space", u"abc  def", 0, 1, 3, 0},
        {"standard_left_from_word_start", u"abc  def", 5, 0, 8, 3},
        {"group_left_skips_spaces_then_word", u"abc  def", 5, 1, 8, 0},
        {"group_joins_letters_and_fullwidth", u"ab\xFF21\xFF22 x", 0, 1, 4, 0},
        {"standard_splits_type_change", u"ab\xFF21\xFF22 x", 0, 0, 2, 0},
        {"kana_group_spans_hiragana_katakana", u"\x3042\x30A2" u"a", 0, 1, 2, 0},
        {"end_of_text", u"abc", 3, 0, -1, 0},
        {"cluster_moves_whole", u"e\x0301" u"e\x0301 x", 0, 0, 5, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CWordTypeScope scope(c.groups, c.groups);
        const char16_t* text = c.text.c_str();
        const char16_t* right = WordRightPos(text + c.from, u"_");
        EXPECT_EQ(right ? int(right - text) : -1, c.right);
        if (c.from > 0) {
            EXPECT_EQ(WordLeftPos(text, text + c.from, u"_") - text, c.left);
        }
    }
}

TEST(CharClusterTest, WordRanges)
{
    struct CCase {
        const char* name;
        std::u16string text;
        int index, mode, filter;
        int start, end, type;
    };
    const CCase cases[] = {
        {"inside_word", u"foo bar", 5, 0, 0, 4, 7, 3},
        {"trailing_spaces_in_mode_1", u"foo  bar", 1, 1, 0, 0, 5, 3},
        {"look_back_in_mode_3", u"foo.", 3, 3, 2, 0, 3, 3},
        {"filter_refuses_symbol", u"a+b", 1, 0, 2, 1, 1, 2},
        {"marks_stay_with_the_word", u"e\x0301z y", 0, 0, 0, 0, 3, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t start = -1, end = -1;
        EXPECT_EQ(GetWordRange(c.text.c_str(), int32_t(c.text.size()), c.index, &start, &end, c.mode, c.filter, u"_"),
                  c.type);
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(end, c.end);
    }
}

TEST(CharClusterTest, HtmlReferences)
{
    struct CCase {
        const char* name;
        std::u16string ref;
        uint32_t value;
    };
    const CCase cases[] = {
        {"hex", u"&#x41;", 65},
        {"hex_upper_digits", u"&#x1F600;", 0x1F600},
        {"decimal", u"&#65;", 65},
        {"bad_hex_digit", u"&#x4G;", 0},
        {"no_hex_digit", u"&#x;", 0},
        {"bad_decimal", u"&#6a;", 0},
        {"named", u"&amp;", uint32_t(FindHtmlEntity(u"amp"))},
        {"unknown_name", u"&nosuchname;", 0},
        {"name_of_32_characters", u"&" + std::u16string(32, u'a') + u";", 0},
        {"huge_number_is_none", u"&#99999999999999999999;", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const char16_t* p = c.ref.c_str();
        EXPECT_EQ(DecodeHtmlEntity(p, p + c.ref.size() - 1), c.value);
    }
    EXPECT_EQ(FindHtmlEntity(u"amp"), 0x26);
}

TEST(CharClusterTest, CombiningMarksExcludeSelectorsAndSurrogates)
{
    EXPECT_TRUE(IsCombiningMark(0x0301));
    EXPECT_TRUE(IsCombiningMark(0x0903));  // Mc
    EXPECT_FALSE(IsCombiningMark(0x20DD)); // Me
    EXPECT_FALSE(IsCombiningMark(0xFE0F));
    EXPECT_FALSE(IsCombiningMark(0xDC00));
    EXPECT_FALSE(IsCombiningMark(u'a'));
}

}  // namespace

// The category cache fills lazily from any thread: several threads looking up every unit
// at once all see the categories themselves (a data race here shows under the thread
// sanitizer).
TEST(CharClusterTest, CategoryCacheFilledByManyThreadsAtOnce)
{
    std::fill(std::begin(g_anGeneralCategory), std::end(g_anGeneralCategory), uint8_t(0));
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &wrong] {
            for (uint32_t i = 0; i < 0x10000; ++i) {
                const char16_t c = char16_t((i * 7919u + uint32_t(t) * 4099u) & 0xFFFF);
                if (CachedGeneralCategory(c) != g_lpGetGeneralCategory(c))
                    ++wrong;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}
