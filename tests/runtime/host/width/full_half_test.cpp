// The width table: its built-in rows against the Unicode decompositions, the two
// conversions on the default table, the options, and the table the host installs.

#include "core/runtime/host/width/full_half.h"

#include "core/runtime/host/width/full_half_rows.h"

#include "core/runtime/host/host_settings.h"
#include "core/runtime/host/locale/locale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Follows the width data along its path: the numbered rows in aFullHalf, the three sorted lists
// drawn from them, and the converter that MakeFullHalfTable hands out. The row and list tests
// check the data itself, by decomposing characters and by building the lists a second time; the
// later tests run text through the converter and compare the result and the changed flag. Strings
// are compared as hex so that a failure shows the code units. The default table is shared, so the
// options test works on a copy, and the last test must clear the global host setting it fills.
std::u16string Nfkd(std::u16string_view text)
{
    std::u16string out(text.size() * 4 + 8, u'\0');
    const int n = ov::Normalize(6, text.data(), int(text.size()), out.data(), int(out.size()));
    out.resize(size_t(std::max(n, 0)));
    return out;
}

// Full width goes through ComposeVoiced, which can join a letter and its mark; half width goes
// through ConvertWidth, which can split one unit into two. That split is why the buffer has twice
// the length of the text. Callers that check the changed flag set it to false first.
std::u16string Convert(const CFullHalfCore& table, bool full, std::u16string_view text, bool& changed)
{
    std::u16string out(text.size() * 2 + 1, u'\0');
    const int64_t n = full ? table.ComposeVoiced(out.data(), text.data(), int32_t(text.size()), changed)
                           : table.ConvertWidth(out.data(), text.data(), int32_t(text.size()), changed);
    // The returned count is the length of the result; the rest of the buffer is cut off.
    out.resize(size_t(n));
    return out;
}

// Writes each code unit as four hex digits and a space, so U+FF76 U+FF9E reads "FF76 FF9E ".
// Half-width marks and lone units stay legible in a failure message this way.
std::string Hex(std::u16string_view s)
{
    std::string out;
    char buf[8];
    for (const char16_t c : s) {
        std::snprintf(buf, sizeof buf, "%04X ", unsigned(c));
        out += buf;
    }
    return out;
}

// Every row pairs forms that decompose alike, but the four pairs no decomposition gives
// (the curly closing quotes against ASCII, the spacing sound marks against the half-width
// ones); every half-width katakana, sign and form has its row; the lists are sorted.
TEST(FullHalfTable, BuiltInRowsFollowTheDecompositions)
{
    // The spacing mark U+309B decomposes to a space and U+3099, the half-width U+FF9E to U+3099
    // alone, so the two sides can't be compared; the curly quotes have no decomposition at all.
    const std::u16string notDecomposed = u"\u2019\u201D\u309B\u309C";
    for (const FULL_HALF& r : g_aSortFull) {
        SCOPED_TRACE(Hex(std::u16string(1, r.wFull)));
        if (notDecomposed.find(r.wFull) != std::u16string::npos)
            continue;
        // A marked row stands for two half-width units. For U+30AC these are FF76 FF9E, and both
        // sides decompose to 30AB 3099.
        std::u16string half(1, r.wHalf);
        if (r.wMark)
            half.push_back(r.wMark);
        EXPECT_EQ(Hex(Nfkd(std::u16string(1, r.wFull))), Hex(Nfkd(half)));
    }
    // Looks for a row without a mark, because a voiced row holds the same half-width letter and
    // would hide a missing plain one.
    for (char16_t c = 0xFF61; c <= 0xFF9D; ++c)
        EXPECT_TRUE(std::any_of(std::begin(g_aSortFull), std::end(g_aSortFull),
                                [c](const FULL_HALF& r) { return r.wHalf == c && !r.wMark; }))
            << Hex(std::u16string(1, c));
    EXPECT_TRUE(std::is_sorted(std::begin(g_aSortFull), std::end(g_aSortFull), CompareFull));
    // Comparing neighbours finds every duplicate only because the list is sorted, which the line
    // above checks.
    EXPECT_TRUE(std::adjacent_find(std::begin(g_aSortFull), std::end(g_aSortFull), [](const auto& a, const auto& b) {
                    return a.wFull == b.wFull;
                }) == std::end(g_aSortFull));
    EXPECT_TRUE(std::is_sorted(std::begin(g_aSortHalf), std::end(g_aSortHalf), CompareHalf));
    EXPECT_TRUE(std::is_sorted(std::begin(g_aSortHalf1), std::end(g_aSortHalf1), CompareHalf1));
    const auto marks = std::count_if(std::begin(g_aSortFull), std::end(g_aSortFull), [](const auto& r) { return r.wMark; });
    EXPECT_EQ(marks, SortHalfRows);
    for (const FULL_HALF& r : g_aSortHalf)
        EXPECT_NE(r.wMark, 0);
    // Each entry must also stand in the full list as an unmarked pair, so both directions agree on
    // it.
    for (const FULL_HALF1& r : g_aSortHalf1)
        EXPECT_TRUE(std::any_of(std::begin(g_aSortFull), std::end(g_aSortFull), [&](const FULL_HALF& f) {
            return f.wFull == r.wFull && f.wHalf == r.wHalf && !f.wMark;
        }));
}

// Uses the canonical form, which takes U+30AC apart into U+30AB and U+3099 but leaves half-width
// letters as they are, unlike Nfkd.
std::u16string Nfd(std::u16string_view text)
{
    std::u16string out(text.size() * 4 + 8, u'\0');
    const int n = ov::Normalize(ov::NormalizationD, text.data(), int(text.size()), out.data(), int(out.size()));
    out.resize(size_t(std::max(n, 0)));
    return out;
}

// The built-in rows: 0 to 199 strictly ascending by the full-width form,
// each its own row number, kind and class going together; 28 marked rows, each the
// canonical decomposition of its katakana with the half-width letter; the two alternates.
TEST(FullHalfTable, RowsAscendAndMarkedRowsDecompose)
{
    // Indexed by kind. Kinds start at 1, so the leading 0 only fills the unused place.
    constexpr uint8_t classOfKind[] = {0, 6, 7, 8, 10, 12};
    for (int i = 0; i < FullHalfRows; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(aFullHalf[i].nIndex, i);
        // These two stop the test on a bad kind, since the next line uses it as an index.
        ASSERT_GE(aFullHalf[i].nKind, 1);
        ASSERT_LE(aFullHalf[i].nKind, 5);
        EXPECT_EQ(aFullHalf[i].nClass, classOfKind[aFullHalf[i].nKind]);
        // The two alternates from row 200 on are outside the ascending order: U+2019 follows
        // U+FFE6. Row 0 has no row before it.
        if (i > 0 && i < 200) {
            EXPECT_LT(aFullHalf[i - 1].wFull, aFullHalf[i].wFull);
        }
    }
    int marked = 0;
    for (int i = 0; i < 200; ++i) {
        const FULL_HALF_ITEM& r = aFullHalf[i];
        if (!r.wMark)
            continue;
        ++marked;
        SCOPED_TRACE(Hex(std::u16string(1, r.wFull)));
        ASSERT_TRUE(r.wMark == 0xFF9E || r.wMark == 0xFF9F);
        // The letter's own row gives the base katakana; the mark its combining form.
        const FULL_HALF_ITEM* base = std::find_if(std::begin(aFullHalf), std::begin(aFullHalf) + 200,
                                                  [&](const FULL_HALF_ITEM& b) { return b.wHalf == r.wHalf && !b.wMark; });
        // Without a base row the pointer would stand at row 200, an alternate, and the next line
        // would read the wrong letter.
        ASSERT_NE(base, std::begin(aFullHalf) + 200);
        // For U+30AC, whose half is FF76 with mark FF9E, the base row gives U+30AB and the
        // expected text is 30AB 3099.
        const std::u16string expected{base->wFull, r.wMark == 0xFF9E ? u'\u3099' : u'\u309A'};
        EXPECT_EQ(Hex(Nfd(std::u16string(1, r.wFull))), Hex(expected));
    }
    EXPECT_EQ(marked, 28);
    // These 94 rows hold the full-width ASCII forms without a gap, from U+FF01 in row 99 to U+FF5E
    // in row 192.
    for (int i = 99; i <= 192; ++i)
        EXPECT_EQ(aFullHalf[i].wFull, char16_t(0xFF01 + i - 99));
    EXPECT_EQ(aFullHalf[200].wFull, u'\u2019');
    EXPECT_EQ(aFullHalf[200].wHalf, u'\'');
    EXPECT_EQ(aFullHalf[201].wFull, u'\u201D');
    EXPECT_EQ(aFullHalf[201].wHalf, u'"');
    // The katakana rows 12 to 96 and 98; the skipped letters have no row.
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(aFullHalf[i].nKind == 4, (i >= 12 && i <= 96) || i == 98) << i;
    for (const char16_t skipped : {u'\u30EE', u'\u30F0', u'\u30F1', u'\u30F5', u'\u30F6', u'\u30F8', u'\u30F9'})
        EXPECT_TRUE(std::none_of(std::begin(aFullHalf), std::end(aFullHalf),
                                 [&](const FULL_HALF_ITEM& r) { return r.wFull == skipped; }));
}

// The default lists are exactly the rows outside 99 to 192 in the three orders.
// The three lookup lists as they were written by hand before they were derived from the
// rows: their sizes, first and last entries and an FNV-1a hash of every value in order
// (each as two bytes, low first). A change to the rows that moves the lists fails here.
std::uint64_t Fnv1a(std::initializer_list<char16_t> values, std::uint64_t hash)
{
    // Starts from the hash passed in, so that calls can be chained over a list. Each byte is mixed
    // in by xor before the multiplication, which wraps at 64 bits; swapping the two steps or the
    // bytes gives another value.
    for (const char16_t v : values)
        for (const unsigned byte : {unsigned(v & 0xFF), unsigned(v >> 8)}) {
            hash ^= byte;
            hash *= 0x100000001B3ull;
        }
    return hash;
}
// The standard 64-bit FNV starting value; each of the three lists starts from it anew.
constexpr std::uint64_t FnvStart = 0xCBF29CE484222325ull;

TEST(FullHalfTable, DefaultListsKeepTheirHandWrittenFingerprint)
{
    std::uint64_t full = FnvStart, half = FnvStart, half1 = FnvStart;
    // The order of the fields is part of the fingerprint. The two lists of FULL_HALF hash the
    // full-width unit first, the third list the half-width one.
    for (const FULL_HALF& e : g_aSortFull)
        full = Fnv1a({e.wFull, e.wHalf, e.wMark}, full);
    for (const FULL_HALF& e : g_aSortHalf)
        half = Fnv1a({e.wFull, e.wHalf, e.wMark}, half);
    for (const FULL_HALF1& e : g_aSortHalf1)
        half1 = Fnv1a({e.wHalf, e.wFull}, half1);
    // Of the 202 rows, 94 are left out, which gives 108; these divide into 28 with a mark and 80
    // without.
    ASSERT_EQ(g_aSortFull.size(), 108u);
    ASSERT_EQ(g_aSortHalf.size(), 28u);
    ASSERT_EQ(g_aSortHalf1.size(), 80u);
    const auto same = [](const FULL_HALF& e, char16_t f, char16_t h, char16_t m) {
        return e.wFull == f && e.wHalf == h && e.wMark == m;
    };
    EXPECT_TRUE(same(g_aSortFull.front(), 0x2019, 0x0027, 0));
    EXPECT_TRUE(same(g_aSortFull.back(), 0xFFE6, 0x20A9, 0));
    // This list is ordered by the half-width letter: FF66 comes before FF9C although its katakana
    // U+30FA is above U+30F7.
    EXPECT_TRUE(same(g_aSortHalf.front(), 0x30FA, 0xFF66, 0xFF9E));
    EXPECT_TRUE(same(g_aSortHalf.back(), 0x30F7, 0xFF9C, 0xFF9E));
    EXPECT_EQ(g_aSortHalf1.front().wHalf, 0x0020);
    EXPECT_EQ(g_aSortHalf1.front().wFull, 0x3000);
    EXPECT_EQ(g_aSortHalf1.back().wHalf, 0xFFEE);
    EXPECT_EQ(g_aSortHalf1.back().wFull, 0x25CB);
    // The hashes catch a change in the middle of a list that leaves its size and both ends alike.
    // A wanted change to the listed rows needs new values here.
    EXPECT_EQ(full, 0x94D551619D51DBF6ull);
    EXPECT_EQ(half, 0x0020EB89A0848C17ull);
    EXPECT_EQ(half1, 0x72345E814A285184ull);
}

// Builds the lists again from aFullHalf, so the expected values move with the rows, while the
// fingerprint test holds them to fixed values.
TEST(FullHalfTable, DefaultListsAreDerivedFromTheRows)
{
    std::vector<FULL_HALF> full, half;
    std::vector<FULL_HALF1> half1;
    for (int i = 0; i < FullHalfRows; ++i) {
        // The full-width ASCII rows are not in the default lists, though the default table still
        // converts A to U+FF21.
        if (i >= 99 && i <= 192)
            continue;
        const FULL_HALF_ITEM& r = aFullHalf[i];
        full.push_back({r.wFull, r.wHalf, r.wMark});
        // A row enters the full list and just one of the other two, depending on its mark.
        if (r.wMark)
            half.push_back({r.wFull, r.wHalf, r.wMark});
        else
            half1.push_back({r.wHalf, r.wFull});
    }
    // Stable sorting keeps entries that compare equal in row order, so the expected order is fully
    // determined.
    std::stable_sort(full.begin(), full.end(), CompareFull);
    std::stable_sort(half.begin(), half.end(), CompareHalf);
    std::stable_sort(half1.begin(), half1.end(), CompareHalf1);
    const auto same = [](const FULL_HALF& a, const FULL_HALF& b) { return a.wFull == b.wFull && a.wHalf == b.wHalf && a.wMark == b.wMark; };
    // The sizes are asserted first because std::equal reads as many entries from the second list
    // as the first one has.
    ASSERT_EQ(full.size(), g_aSortFull.size());
    EXPECT_TRUE(std::equal(full.begin(), full.end(), g_aSortFull.begin(), same));
    ASSERT_EQ(half.size(), g_aSortHalf.size());
    EXPECT_TRUE(std::equal(half.begin(), half.end(), g_aSortHalf.begin(), same));
    ASSERT_EQ(half1.size(), g_aSortHalf1.size());
    EXPECT_TRUE(std::equal(half1.begin(), half1.end(), g_aSortHalf1.begin(),
                           [](const FULL_HALF1& a, const FULL_HALF1& b) { return a.wHalf == b.wHalf && a.wFull == b.wFull; }));
}

// One conversion: full chooses the direction, true being towards full width, and name appears in
// the failure trace.
struct CWidthCase {
    const char* name;
    bool full;
    std::u16string text;
    std::u16string expected;
};

// The conversions on the core's default table.
TEST(FullHalfTable, ConversionsOnTheDefaultTable)
{
    const CWidthCase cases[] = {
        {"letter_and_voiced_mark_compose", true, u"\uFF76\uFF9E", u"\u30AC"},
        {"voiced_katakana_splits", false, u"\u30AC", u"\uFF76\uFF9E"},
        {"semi_voiced", true, u"\uFF8A\uFF9F", u"\u30D1"},
        {"letter_without_voiced_form", true, u"\uFF71\uFF9E", u"\u30A2\u309B"},
        {"lone_voiced_mark", true, u"\uFF9E", u"\u309B"},
        {"latin_to_full", true, u"A", u"\uFF21"},
        {"latin_to_half", false, u"\uFF21", u"A"},
        {"space_to_full", true, u" ", u"\u3000"},
        {"space_to_half", false, u"\u3000", u" "},
        {"apostrophe_pairs_with_the_curly_quote", true, u"'\"", u"\u2019\u201D"},
        {"full_apostrophe_row_is_off", false, u"\uFF07\uFF02", u"\uFF07\uFF02"},
        {"backslash_to_full", true, u"\\", u"\uFF3C"},
        {"backslash_to_half", false, u"\uFF3C", u"\\"},
        {"letter_alone_at_the_end", true, u"\uFF76", u"\u30AB"},
        {"signs_to_half", false, u"\uFFE5\uFFE6\u2190", u"\u00A5\u20A9\uFFE9"},
        {"signs_to_full", true, u"\u00A5\u20A9\uFFE9", u"\uFFE5\uFFE6\u2190"},
    };
    // A reference to the shared default table, which the cases only read.
    const CFullHalfCore& table = *MakeFullHalfTable();
    for (const CWidthCase& c : cases) {
        SCOPED_TRACE(c.name);
        bool changed = false;
        EXPECT_EQ(Hex(Convert(table, c.full, c.text, changed)), Hex(c.expected));
        // The flag must tell whether the text differs: true for the split of U+30AC, false for
        // U+FF07 U+FF02, which stay as they are.
        EXPECT_EQ(changed, c.text != c.expected);
    }
    for (const bool full : {false, true}) {
        bool changed = false;
        const std::u16string same = u"\u3042\u6F22";  // hiragana and kanji have no other width
        EXPECT_EQ(Convert(table, full, same, changed), same);
        EXPECT_FALSE(changed);
    }
}

TEST(FullHalfTable, YenAndWonOptionsKeepTheFullWidthBackslash)
{
    // Takes a copy, since setting options on the shared table would change the results of other
    // tests.
    CFullHalfCore table = *MakeFullHalfTable();
    table.m_bYen = 1;
    bool changed = false;
    EXPECT_EQ(Convert(table, true, u"\\", changed), u"\uFFE5");
    changed = false;
    // With the yen option on, the backslash goes to U+FFE5, and U+FF3C no longer turns back into a
    // backslash.
    EXPECT_EQ(Convert(table, false, u"\uFF3C", changed), u"\uFF3C");
    EXPECT_FALSE(changed);
    // The yen option is cleared so that the won result comes from its own option alone.
    table.m_bYen = 0;
    table.m_bWon = 1;
    EXPECT_EQ(Convert(table, true, u"\\", changed), u"\uFFE6");
}

TEST(FullHalfTable, HostTableWinsOverTheDefault)
{
    // Compares pointers: with no host table set, the default object itself is returned, and both
    // calls must give the same one.
    EXPECT_EQ(HostFullHalf(), MakeFullHalfTable());
    CFullHalfCore mine;
    // The characters passed here are left out of the conversion, so in "AB" the A stays and only B
    // becomes U+FF22. The default table would change both, which shows whose table was used.
    mine.SetBuiltInRows(u"A");
    // The setting holds a plain pointer to a local object, so it must go back to null before the
    // test ends.
    g_HostSettings.m_pFullHalf = &mine;
    std::u16string out;
    AppendWidthConverted(*HostFullHalf(), true, u"AB", out);
    g_HostSettings.m_pFullHalf = nullptr;
    EXPECT_EQ(out, u"A\uFF22");
}

}  // namespace
