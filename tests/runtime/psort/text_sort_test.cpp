// The UTF-16 text key sort: binary and locale variants, direction, stability,
// the serial/team boundary and the fallbacks.
#include "core/runtime/host/locale/sort_flags.h"
#include "core/runtime/kernels/sort_slots.h"
#include "core/runtime/psort/line_str.h"
#include "tests/runtime/psort/team_scope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace psort_test;

constexpr unsigned Asc = ov::SortAscendingBit;
constexpr unsigned Stable = ov::ovSortStable;
constexpr unsigned Binary = ov::ovSortBinaryComparison;

// Each record borrows its text pointer from texts and takes its input position as index, so texts
// must outlive the records and stay unchanged while they are in use.
std::vector<LINE_STR> Records(const std::vector<std::u16string>& texts)
{
    std::vector<LINE_STR> v;
    for (size_t i = 0; i < texts.size(); ++i)
        v.push_back(LINE_STR{texts[i].c_str(), int64_t(i)});
    return v;
}

// Returns the sorted order as input positions: out[k] is the place in texts of the record that
// ended up at k, so {b, a} sorted ascending gives {1, 0}. Positions, unlike texts, also show how
// equal texts were ordered.
std::vector<int64_t> SortedIndexes(const std::vector<std::u16string>& texts, unsigned flags,
                                   const char16_t* locale = u"en-US")
{
    auto v = Records(texts);
    ov::scalar::SortLineStrW(v.data(), v.data() + v.size(), flags, locale);
    std::vector<int64_t> out;
    for (const auto& r : v)
        out.push_back(r.index);
    return out;
}

TEST(SortLineStrW, VariantsOnSmallLists)
{
    const std::vector<std::u16string> Texts = {u"b", u"a", u"B", u"", u"ab", u"\xd800\xdc00", u"\xe000", u"a",
                                               u"co-op", u"coop"};
    struct CCase { const char* name; unsigned flags; std::vector<int64_t> expected; };
    // The two "a" at 1 and 7 show stability: they stay 1, 7 in the descending rows too, where
    // reversing an ascending result would give 7, 1. Binary order goes by code unit, so the
    // surrogate pair at 5, which starts with D800, sorts below E000 at 6 although its code point
    // is higher. Locale order puts b before B and coop before co-op, the opposite of binary
    // ascending order.
    const CCase Cases[] = {
        {"binary_ascending_stable", Binary | Asc | Stable, {3, 2, 1, 7, 4, 0, 8, 9, 5, 6}},
        {"binary_descending_stable", Binary | Stable, {6, 5, 9, 8, 0, 4, 1, 7, 2, 3}},
        {"locale_ascending", Asc, {3, 1, 7, 4, 0, 2, 9, 8, 5, 6}},
        {"locale_ignore_case_bit_has_no_effect", Asc | ov::ovSortIgnoreCase, {3, 1, 7, 4, 0, 2, 9, 8, 5, 6}},
        {"locale_descending_keeps_equal_in_order", 0, {6, 5, 8, 9, 2, 0, 4, 1, 7, 3}},
    };
    for (const auto& c : Cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SortedIndexes(Texts, c.flags), c.expected);
    }
    EXPECT_TRUE(SortedIndexes({}, Asc).empty());
    EXPECT_EQ(SortedIndexes({u"x"}, Binary), (std::vector<int64_t>{0}));
}

// Lengths run from 1 to 5 over 12 units, so long lists repeat many words: about a fifth have one
// unit, and only 12 such words exist. Those ties are what makes a stability check meaningful.
std::vector<std::u16string> RandomWords(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    const std::u16string Alphabet = u"aAbBcC-' \u00e9\u00c9z";
    std::vector<std::u16string> v(n);
    for (auto& s : v) {
        s.resize(1 + rng() % 5);
        for (auto& c : s)
            c = Alphabet[rng() % Alphabet.size()];
    }
    return v;
}

// Stable variants: one order for the serial sort and the team, for any team
// size, with a refusing pool and with every allocation refused.
TEST(SortLineStrW, StableVariantsAgreeEverywhere)
{
    auto texts = RandomWords(12000, 5);
    for (unsigned flags : {Asc | Stable, Stable, Binary | Asc | Stable, Binary | Stable, Asc}) {
        std::vector<int64_t> expected;
        {
            CTeamScope serial(1);
            expected = SortedIndexes(texts, flags);
        }
        for (int threads : {2, 3, 8, 15}) {
            CTeamScope scope(threads, threads == 3 ? RefusingPool : nullptr, threads == 8 ? HighLoad : LowLoad);
            ASSERT_EQ(SortedIndexes(texts, flags), expected) << flags << " on " << threads << " threads";
        }
        CTeamScope scope(4);
        CRefuseAllocations refuse;
        if (flags & Stable) {
            EXPECT_EQ(SortedIndexes(texts, flags), expected) << flags << " without memory";
        }
    }
}

TEST(SortLineStrW, LocaleOrderMatchesCompareLocale)
{
    CTeamScope scope(6);
    auto texts = RandomWords(9000, 8);
    for (const char16_t* locale : {u"en-US", u"sv-SE"}) {
        auto v = Records(texts);
        // Stable is not among the flags, yet the loop below demands rising indexes among equal
        // texts: the locale sort keeps input order without it. 9000 records are well past the 2048
        // up to which it stays serial.
        ov::scalar::SortLineStrW(v.data(), v.data() + v.size(), Asc | ov::ovSortIgnoreNonSpace, locale);
        for (size_t i = 1; i < v.size(); ++i) {
            int r = ov::CompareLocale(locale, ov::ovSortIgnoreNonSpace, v[i - 1].text, -1, v[i].text, -1);
            ASSERT_TRUE(r < 0 || (r == 0 && v[i - 1].index < v[i].index)) << i;
        }
    }
}

// Shows units that would not print, such as the zero-width space. Four digits, a space and the
// terminator take 6 of the 8 chars in b.
std::string Hex(std::u16string_view s)
{
    std::string out;
    char b[8];
    for (char16_t c : s) {
        snprintf(b, sizeof b, "%04X ", unsigned(c));
        out += b;
    }
    return out;
}

// Any permutation of one set sorts to one order (equal texts aside), in the
// serial sort and the team, under locales and flags whose comparison once
// went in circles around punctuation, zero-width units and Thai.
TEST(SortLineStrW, EveryPermutationSortsToOneOrder)
{
    CTeamScope scope(4);
    std::mt19937 rng(31);
    // 3042 and 30A2 are one sound in two kana scripts, and FF21 is the full-width A, so the kana
    // and width flags can make different texts compare equal.
    const std::u16string Alphabet = u"aAbZ-' !._+\\\u200b\u0301\u0e01\u0e40\u0e48\u3042\u30a2\uff21";
    struct CCase { const char* name; const char16_t* locale; unsigned flags; size_t count; };
    const CCase Cases[] = {
        {"default_string_sort", u"", ov::ovSortStringSort, 600},
        {"english_word_sort_team", u"en-US", 0, 3000},
        {"thai_ignore_width", u"th-TH", ov::ovSortIgnoreWidth, 600},
        {"thai_word_sort_team", u"th-TH", 0, 3000},
        {"japanese_kana", u"ja-JP", ov::ovSortIgnoreKanaType, 600},
    };
    for (const auto& c : Cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::u16string> texts(c.count);
        for (auto& s : texts) {
            s.resize(rng() % 5);
            for (auto& ch : s)
                ch = Alphabet[rng() % Alphabet.size()];
        }
        // Holds copies, not pointers: the records point into texts, and the next shuffle moves
        // those strings about.
        std::vector<std::u16string> first;  // the first round's order
        for (int round = 0; round < 4; ++round) {
            std::shuffle(texts.begin(), texts.end(), rng);
            auto v = Records(texts);
            ov::scalar::SortLineStrW(v.data(), v.data() + v.size(), Asc | c.flags, c.locale);
            if (round == 0) {
                for (const auto& r : v)
                    first.emplace_back(r.text);
                // Without this check all four rounds could agree on one wrong order.
                for (size_t i = 1; i < v.size(); ++i)
                    ASSERT_LE(ov::CompareLocale(c.locale, c.flags, v[i - 1].text, -1, v[i].text, -1), 0) << i;
                continue;
            }
            // Equal texts follow the order of their own shuffle, so indexes and even spellings may
            // differ between rounds; only a comparison result of 0 at each position is required.
            for (size_t i = 0; i < v.size(); ++i)
                ASSERT_EQ(ov::CompareLocale(c.locale, c.flags, first[i].c_str(), -1, v[i].text, -1), 0)
                    << "round " << round << " position " << i << " " << Hex(first[i]) << " / " << Hex(v[i].text);
        }
    }
}

TEST(SortLineStrW, LocaleTeamStartsAbove2048Records)
{
    for (size_t n : {size_t(2048), size_t(2049)}) {
        auto texts = RandomWords(n, 2);
        CTeamScope scope(4, CountingPool);
        // The counter is global and would carry over from earlier sorts. Only the submissions
        // matter here, so the sorted result is dropped.
        g_nSubmissions = 0;
        SortedIndexes(texts, Asc);
        EXPECT_EQ(g_nSubmissions.load() > 0, n == 2049) << n;
    }
}

TEST(SortLineStrLocaleSerial, HeapSortWhenNoBuffer)
{
    auto texts = RandomWords(500, 4);
    auto v = Records(texts);
    CompareLineStrLocaleStableA comp{{{u"en-US", 0}}};
    auto expected = v;
    std::stable_sort(expected.begin(), expected.end(), comp);
    // The expected order is ready before allocations are refused. A heap sort does not keep ties
    // in order by itself, so matching stable_sort index by index relies on comp telling equal
    // texts apart.
    CRefuseAllocations refuse;
    ParallelSortDetail::SortLineStrLocaleSerial(v.data(), v.size(), comp);
    for (size_t i = 0; i < v.size(); ++i)
        ASSERT_EQ(v[i].index, expected[i].index) << i;
}

}  // namespace

namespace {

// The locale comparator answers ASCII text from the fast-path table inline;
// it must agree with ov::CompareLocale on every pair.
TEST(CompareLineStrLocale, InlineTableAgreesWithCompareLocale)
{
    std::mt19937 rng(17);
    // The last unit is the only one outside ASCII, so some pairs go beyond what an ASCII table can
    // answer and must still give the same result.
    const std::u16string Alphabet = u"aAbBzZ09-' !.[]\\~\t\x01\u00e9";
    for (uint32_t flags : {0u, uint32_t(ov::ovSortStringSort), uint32_t(ov::ovSortIgnoreNonSpace)}) {
        CompareLineStrLocaleA comp{{u"en-US", flags}};
        ASSERT_NE(comp.ascii, nullptr);
        for (int i = 0; i < 20000; ++i) {
            std::u16string s[2];
            for (auto& t : s) {
                t.resize(rng() % 6);
                for (auto& c : t)
                    c = Alphabet[rng() % Alphabet.size()];
                // From s[0] = "abz" and t = "Zb90" this makes "abZb90", which moves the first
                // difference to the third unit.
                if (rng() % 3 == 0 && !t.empty())
                    t = s[0].substr(0, t.size() / 2) + t;  // shared prefixes
            }
            LINE_STR a{s[0].c_str(), 0}, b{s[1].c_str(), 1};
            // The record indexes differ, yet equal texts must compare as 0. The returned value has
            // to match, not just its sign.
            ASSERT_EQ(comp.Compare(a, b), ov::CompareLocale(u"en-US", flags, a.text, -1, b.text, -1))
                << "flags " << flags << " pair " << i;
        }
    }
    EXPECT_EQ((CompareLineStrLocaleA{{u"de-DE", 0}}.ascii), nullptr);
    EXPECT_EQ((CompareLineStrLocaleA{{u"en-US", ov::ovSortDigitsAsNumbers}}.ascii), nullptr);
}

}  // namespace
