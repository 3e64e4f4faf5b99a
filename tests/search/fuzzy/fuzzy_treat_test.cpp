// The fuzzy text treatment: options, range items, and lengths mapped between a text
// and its treated form.

#include "core/runtime/config/char_range.h"
#include "core/runtime/host/width/full_half.h"
#include "core/search/fuzzy/fuzzy_find.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Sets nothing but the option bits, so every other member keeps its default; a test that needs
// range items or a width table adds them to the returned copy.
CFuzzyCore WithFlags(uint32_t flags)
{
    CFuzzyCore core;
    core.m_nFlags = flags;
    return core;
}

// Builds an item that replaces one exact string. Both bounds are -1 and the property string is
// empty, so only the find text can match. It differs from Range in the first of the two closing
// booleans, false here and true there.
CStrCharRange Literal(const char16_t* find, const char16_t* treatAs)
{
    CStrCharRange item;
    item.Set(-1, -1, "", find, treatAs, false, true);
    return item;
}

// Builds an item that matches by code point bounds or by character property, so the find text
// stays empty. Bounds of -1 and 0 with "Nd" select by property alone, while 0x30 to 0x39 with no
// property selects the ASCII digits.
CStrCharRange Range(int32_t from, int32_t to, const char* props, const char16_t* treatAs)
{
    CStrCharRange item;
    item.Set(from, to, props, u"", treatAs, true, true);
    return item;
}

struct CTreatCase {
    const char* name;
    uint32_t flags;
    std::u16string text;
    // The expected return value of TreatStr, which isn't the same as "the text changed":
    // half-width katakana under 0x2 comes back unit for unit and still counts as treated.
    bool treated;
    std::u16string expected;  // when treated
};

TEST(FuzzyTreatStr, Options)
{
    // Flags are bits that combine: U+3041 becomes U+3042 under 0x8 alone, but U+30A2 under 0xc,
    // where 0x4 applies as well. Bits 0x10 and 0x20 divide the variation selectors between them:
    // the one after U+2764 survives 0x10 and is dropped under 0x20, where it counts as the tail of
    // an emoji sequence.
    const CTreatCase cases[] = {
        {"ascii_never_treated", 0x3f, u"abc", false, u""},
        {"ascii_never_treated_by_width", 0x2, u"ABC", false, u""},
        {"fullwidth_letters", 0x2, u"\uFF21\uFF22\uFF23", true, u"ABC"},
        {"voiced_katakana_two_units", 0x2, u"\u30AC", true, u"\uFF76\uFF9E"},
        {"katakana_without_half_form", 0x2, u"\u30F0", true, u"\u30F0"},
        {"fullwidth_reverse_solidus", 0x2, u"\uFF3C", true, u"\\"},
        {"fullwidth_apostrophe_folds", 0x2, u"\uFF07\uFF02", true, u"'\""},
        {"halfwidth_katakana_stays", 0x2, u"\uFF76\uFF9E", true, u"\uFF76\uFF9E"},
        {"ideographic_space", 0x2, u"a\u3000b", true, u"a b"},
        {"small_kana", 0x8, u"\u3041", true, u"\u3042"},
        {"small_kana_and_type", 0xc, u"\u3041", true, u"\u30A2"},
        {"halfwidth_small_kana_untouched", 0xc, u"\uFF67", false, u""},
        {"precomposed_e_acute", 0x1, u"\u00E9", true, u"e"},
        {"decomposed_e_acute", 0x1, u"e\u0301", true, u"e"},
        {"enclosing_mark_stays", 0x1, u"a\u20DD", false, u""},
        {"mark_at_start_stays", 0x1, u"\u0301a", false, u""},
        {"mark_after_digit_stays", 0x1, u"1\u0301", false, u""},
        {"mark_after_copyright_stays", 0x1, u"\u00A9\u0301", false, u""},
        {"selector_dropped", 0x10, u"a\uFE0F", true, u"a"},
        {"emoji_selector_is_a_sequence_tail", 0x10, u"\u2764\uFE0F", false, u""},
        {"emoji_selector_dropped_as_tail", 0x20, u"\u2764\uFE0F", true, u"\u2764"},
        {"selector_after_mark_stays", 0x10, u"a\u0301\uFE0F", false, u""},
        {"ideographic_selector_dropped", 0x10, u"\u845B\U000E0100", true, u"\u845B"},
        {"skin_tone_dropped", 0x20, u"\U0001F44D\U0001F3FD", true, u"\U0001F44D"},
        {"flag_keeps_first_indicator", 0x20, u"\U0001F1EF\U0001F1F5", true, u"\U0001F1EF"},
        {"sequences_stay_without_emoji_option", 0x1, u"\U0001F44D\U0001F3FD\U0001F1EF\U0001F1F5", false, u""},
    };
    for (const CTreatCase& c : cases) {
        const CFuzzyCore core = WithFlags(c.flags);
        // The old content shows that TreatStr replaces the output rather than appending to it, and
        // empties it even when it returns false.
        std::u16string out = u"stale";
        EXPECT_EQ(core.TreatStr(out, c.text.data(), c.text.data() + c.text.size()), c.treated) << c.name;
        if (c.treated) {
            EXPECT_EQ(out, c.expected) << c.name;
        } else {
            EXPECT_TRUE(out.empty()) << c.name;
        }
    }
}

// Width folding reads the core's own table when it has one: with the backslash standing for
// the yen sign the full-width reverse solidus stays, and the table's switched-off rows of the
// apostrophe and the quotation mark leave their full-width forms.
TEST(FuzzyTreatStr, WidthFoldingReadsTheCoresTable)
{
    CFuzzyCore core = WithFlags(0x2);
    const std::u16string text = u"\uFF3C\uFF07\uFF21";
    std::u16string out;
    ASSERT_TRUE(core.TreatStr(out, text.data(), text.data() + text.size()));
    EXPECT_EQ(out, u"\\'A");
    // Works on a copy, so the change to m_bYen stays inside this test. The core keeps only the
    // address, so the table has to outlive each call made through the core.
    CFullHalfCore table = *MakeFullHalfTable();
    table.m_bYen = 1;
    core.m_pFullHalf = &table;
    EXPECT_EQ(core.FullHalf(), &table);
    ASSERT_TRUE(core.TreatStr(out, text.data(), text.data() + text.size()));
    EXPECT_EQ(out, u"\uFF3C\uFF07A");
}

TEST(FuzzyTreatStr, RangeItems)
{
    struct CItemCase {
        const char* name;
        CStrCharRange item;
        std::u16string text;
        bool treated;
        std::u16string expected;
    };
    // A literal has to fit completely before the end of the range: "(c)" isn't found in "a(c".
    // With the property item, U+0661 and the ASCII 2 are both decimal digits, so each becomes its
    // own "#".
    const CItemCase cases[] = {
        {"literal_replaced", Literal(u"(c)", u"\u00A9"), u"a(c)b", true, u"a\u00A9b"},
        {"literal_cut_at_end", Literal(u"(c)", u"\u00A9"), u"a(c", false, u""},
        {"line_breaks_never_matched", Literal(u"\n", u"X"), u"a\nb", false, u""},
        {"empty_treat_as_deletes", Literal(u"x", u""), u"axbx", true, u"ab"},
        {"empty_literal_never_matches", Literal(u"", u"Z"), u"ab", false, u""},
        {"digit_range", Range(0x30, 0x39, "", u"#"), u"a12", true, u"a##"},
        {"decimal_digits_of_any_script", Range(-1, 0, "Nd", u"#"), u"\u06612x", true, u"##x"},
        {"negative_minimum_matches_nothing", Range(-5, 0x7F, "", u"#"), u"ab", false, u""},
    };
    for (const CItemCase& c : cases) {
        // A new core for each case keeps the items of earlier rows from acting on later ones.
        CFuzzyCore core = WithFlags(0x4000);
        core.m_CCArray.push_back(c.item);
        std::u16string out;
        EXPECT_EQ(core.TreatStr(out, c.text.data(), c.text.data() + c.text.size()), c.treated) << c.name;
        if (c.treated) {
            EXPECT_EQ(out, c.expected) << c.name;
            // The computed length must agree with the text really produced, counted in UTF-16
            // units: "a(c)b" has 5 units and gives 3.
            EXPECT_EQ(core.GetTreatedLen(c.text.data(), c.text.data() + c.text.size()), int64_t(c.expected.size()))
                << c.name;
        }
    }
}

/// A text whose decomposition is more than twice as long is still treated in full.
TEST(FuzzyTreatStr, LongDecompositionIsNotLost)
{
    const CFuzzyCore core = WithFlags(0x1);
    // Each of these units decomposes into four, a base and three marks, so 100 units grow to 400
    // before the marks are dropped and 100 alphas remain.
    const std::u16string text(100, u'\u1F82');  // alpha with psili, varia and ypogegrammeni
    std::u16string out;
    ASSERT_TRUE(core.TreatStr(out, text.data(), text.data() + text.size()));
    EXPECT_EQ(out, std::u16string(100, u'\u03B1'));
}

TEST(FuzzyLengths, TreatedAndUntreated)
{
    const CFuzzyCore width = WithFlags(0x2);
    // Under width folding the first character turns into two units, U+FF76 and U+FF9E, so the
    // treated text has 3 units where the source has 2. Asking for 1 or 2 treated units gives 1
    // source unit either way, because a source character is never split; the third unit brings in
    // the "a".
    const std::u16string ga = u"\u30ACa";
    const char16_t* first = ga.data();
    const char16_t* last = first + ga.size();
    EXPECT_EQ(width.GetTreatedLen(first, last), 3);
    EXPECT_EQ(width.GetUntreatedLen(first, last, 1), 1) << "the cluster straddles the first unit";
    EXPECT_EQ(width.GetUntreatedLen(first, last, 2), 1);
    EXPECT_EQ(width.GetUntreatedLen(first, last, 3), 2);
    EXPECT_EQ(width.GetUntreatedLen(first, last, 0), 0);

    const CFuzzyCore marks = WithFlags(0x1);
    // Seven units that treat to the five of "etude". Both marks vanish, and each is counted with
    // the letter before it, so one treated unit covers two source units and all five cover seven.
    const std::u16string etude = u"e\u0301tude\u0301";
    first = etude.data();
    last = first + etude.size();
    EXPECT_EQ(marks.GetTreatedLen(first, last), 5);
    EXPECT_EQ(marks.GetUntreatedLen(first, last, 1), 2) << "the mark goes with its base";
    EXPECT_EQ(marks.GetUntreatedLen(first, last, 5), 7);
    EXPECT_EQ(marks.GetUntreatedLen(first, last, 9), 7) << "never more than the range";

    CFuzzyCore items = WithFlags(0x4000);
    items.m_CCArray.push_back(Literal(u"(c)", u"\u00A9"));
    const std::u16string c = u"a(c)b";
    first = c.data();
    last = first + c.size();
    EXPECT_EQ(items.GetTreatedLen(first, last), 3);
    // Two treated units are "a" and the replacement for "(c)", which together span 1 + 3 = 4
    // source units.
    EXPECT_EQ(items.GetUntreatedLen(first, last, 2), 4);
    const std::u16string treatedSpan = u"a\u00A9";
    // GetOrgLen takes the treated span itself instead of a count, and must reach the same 4 units
    // over the same source range.
    EXPECT_EQ(items.GetOrgLen(treatedSpan.data(), treatedSpan.data() + 2, first, last), 4);

    // The flag is the same as above but no item is added, so nothing is replaced and lengths map
    // one to one. The range is still "a(c)b", as first and last were not reassigned.
    const CFuzzyCore none = WithFlags(0x4000);
    EXPECT_EQ(none.GetUntreatedLen(first, last, 3), 3);
    EXPECT_EQ(none.GetTreatedLen(first, last), 5);
}

/// Matches in treated text are reported at the offsets and lengths of the text itself.
TEST(FuzzyFindInString, TreatedTextMappedBack)
{
    CFuzzyCore core = WithFlags(0x4001);
    CFuzzyFind find;
    ASSERT_TRUE(core.SetFind(&find, u"etude", 5, false));
    // The match mixes both forms of an accented letter: a precomposed one at offset 2 and, at the
    // end, an "e" followed by a separate mark. The pattern has 5 units but the match covers 6,
    // since the trailing mark belongs to it.
    const std::u16string text = u"x \u00C9tude\u0301 y";
    int length = 0;
    const char16_t* hit = FuzzyFindInString(core, text.data(), text.data(), text.data() + text.size(), find, &length, 0);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit - text.data(), 2);
    EXPECT_EQ(length, 6);
    // Starts at the end of the text and walks left, yet must report the same offset and length as
    // the forward search.
    hit = FuzzyFindInLine(core, text.data() + text.size(), text.data(), text.data() + text.size(), find, &length, 0);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit - text.data(), 2);
    EXPECT_EQ(length, 6);

    core.m_nFlags = 0x4000;
    core.m_CCArray.push_back(Literal(u"(c)", u"\u00A9"));
    // The pattern is prepared again because the core's options and items have just changed. It
    // contains the replacement character, so its 3 units match the 5 source units of "a(c)b" at
    // offset 3.
    ASSERT_TRUE(core.SetFind(&find, u"a\u00A9b", 3, true));
    const std::u16string items = u"zz a(c)b";
    hit = FuzzyFindInString(core, items.data(), items.data(), items.data() + items.size(), find, &length, 0x2);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit - items.data(), 3);
    EXPECT_EQ(length, 5);
}

}  // namespace
