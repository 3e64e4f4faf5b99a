// The width table: its built-in rows against the Unicode decompositions, the two
// conversions on the default table, the options, and the table the host installs.

#include "core/runtime/host/width/full_half.h"

#include "core/runtime/host/host_settings.h"
#include "core/runtime/host/locale/locale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

namespace {

std::u16string Nfkd(std::u16string_view text)
{
    std::u16string out(text.size() * 4 + 8, u'\0');
    const int n = ov::Normalize(6, text.data(), int(text.size()), out.data(), int(out.size()));
    out.resize(size_t(std::max(n, 0)));
    return out;
}

std::u16string Convert(const CFullHalfCore& table, bool full, std::u16string_view text, bool& changed)
{
    std::u16string out(text.size() * 2 + 1, u'\0');
    const int64_t n = full ? table.ComposeVoiced(out.data(), text.data(), int32_t(text.size()), changed)
                           : table.ConvertWidth(out.data(), text.data(), int32_t(text.size()), changed);
    out.resize(size_t(n));
    return out;
}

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
    const std::u16string notDecomposed = u"\u2019\u201D\u309B\u309C";
    for (const FULL_HALF& r : g_aSortFull) {
        SCOPED_TRACE(Hex(std::u16string(1, r.wFull)));
        if (notDecomposed.find(r.wFull) != std::u16string::npos)
            continue;
        std::u16string half(1, r.wHalf);
        if (r.wMark)
            half.push_back(r.wMark);
        EXPECT_EQ(Hex(Nfkd(std::u16string(1, r.wFull))), Hex(Nfkd(half)));
    }
    for (char16_t c = 0xFF61; c <= 0xFF9D; ++c)
        EXPECT_TRUE(std::any_of(std::begin(g_aSortFull), std::end(g_aSortFull),
                                [c](const FULL_HALF& r) { return r.wHalf == c && !r.wMark; }))
            << Hex(std::u16string(1, c));
    EXPECT_TRUE(std::is_sorted(std::begin(g_aSortFull), std::end(g_aSortFull), CompareFull));
    EXPECT_TRUE(std::adjacent_find(std::begin(g_aSortFull), std::end(g_aSortFull), [](const auto& a, const auto& b) {
                    return a.wFull == b.wFull;
                }) == std::end(g_aSortFull));
    EXPECT_TRUE(std::is_sorted(std::begin(g_aSortHalf), std::end(g_aSortHalf), CompareHalf));
    EXPECT_TRUE(std::is_sorted(std::begin(g_aSortHalf1), std::end(g_aSortHalf1), CompareHalf1));
    const auto marks = std::count_if(std::begin(g_aSortFull), std::end(g_aSortFull), [](const auto& r) { return r.wMark; });
    EXPECT_EQ(marks, SortHalfRows);
    for (const FULL_HALF& r : g_aSortHalf)
        EXPECT_NE(r.wMark, 0);
    for (const FULL_HALF1& r : g_aSortHalf1)
        EXPECT_TRUE(std::any_of(std::begin(g_aSortFull), std::end(g_aSortFull), [&](const FULL_HALF& f) {
            return f.wFull == r.wFull && f.wHalf == r.wHalf && !f.wMark;
        }));
}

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
    const CFullHalfCore& table = *MakeFullHalfTable();
    for (const CWidthCase& c : cases) {
        SCOPED_TRACE(c.name);
        bool changed = false;
        EXPECT_EQ(Hex(Convert(table, c.full, c.text, changed)), Hex(c.expected));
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
    CFullHalfCore table = *MakeFullHalfTable();
    table.m_bYen = 1;
    bool changed = false;
    EXPECT_EQ(Convert(table, true, u"\\", changed), u"\uFFE5");
    changed = false;
    EXPECT_EQ(Convert(table, false, u"\uFF3C", changed), u"\uFF3C");
    EXPECT_FALSE(changed);
    table.m_bYen = 0;
    table.m_bWon = 1;
    EXPECT_EQ(Convert(table, true, u"\\", changed), u"\uFFE6");
}

TEST(FullHalfTable, HostTableWinsOverTheDefault)
{
    EXPECT_EQ(HostFullHalf(), MakeFullHalfTable());
    CFullHalfCore mine;
    mine.SetBuiltInRows(u"A");
    g_HostSettings.m_pFullHalf = &mine;
    std::u16string out;
    AppendWidthConverted(*HostFullHalf(), true, u"AB", out);
    g_HostSettings.m_pFullHalf = nullptr;
    EXPECT_EQ(out, u"A\uFF22");
}

}  // namespace
