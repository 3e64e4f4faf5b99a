// Every pair of the width tables, written down from the rule of each range rather than read
// from the built-in rows (which are checked against them, kinds too), converted both ways on
// the core's default table: alone, between surrogate pairs, and after a letter with no other
// width; the voiced and semi-voiced katakana split into a letter and its mark and joined
// again; the characters that have no partner left as they are.

#include "core/runtime/host/width/full_half.h"
#include "core/runtime/host/width/full_half_rows.h"

#include "core/runtime/host/locale/locale.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

/// The kind numbers of the rows: what the dialog's check boxes choose.
enum EKind : uint8_t { Space = 1, Symbol = 2, Alphanumeric = 3, Katakana = 4, KanaPunctuation = 5 };

struct CPair {
    char16_t full;
    char16_t half;
    char16_t mark;  ///< 0, U+FF9E or U+FF9F
    EKind kind;
};

/// The kind of a full-width form of U+0021 to U+007E: the digits, the Latin letters and the
/// low line are alphanumeric, the others symbols.
EKind AsciiKind(char16_t c)
{
    const bool alphanumeric = (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
                              c == u'_';
    return alphanumeric ? Alphanumeric : Symbol;
}

std::u16string Normalized(int form, std::u16string_view text)
{
    std::u16string out(text.size() * 4 + 8, u'\0');
    const int n = ov::Normalize(form, text.data(), int(text.size()), out.data(), int(out.size()));
    out.resize(size_t(std::max(n, 0)));
    return out;
}

/// The half-width katakana letter whose compatibility decomposition is k, or 0.
char16_t HalfKatakanaOf(char16_t k)
{
    for (char16_t h = 0xFF61; h <= 0xFF9D; ++h)
        if (Normalized(6, std::u16string(1, h)) == std::u16string(1, k))
            return h;
    return 0;
}

/// The pairs as the width tables list them, range by range: arrows, box drawing and shapes,
/// the ideographic space, kana punctuation, the spacing sound marks, every katakana from
/// U+30A1 to U+30FA with a half-width form (a voiced one as its letter and a mark), the
/// middle dot and the prolonged sound mark, the full-width forms of U+0021 to U+007E, and
/// the full-width signs.
std::vector<CPair> ListedPairs()
{
    std::vector<CPair> pairs;
    for (char16_t i = 0; i < 4; ++i)
        pairs.push_back({char16_t(0x2190 + i), char16_t(0xFFE9 + i), 0, Symbol});
    pairs.insert(pairs.end(), {{0x2502, 0xFFE8, 0, Symbol},
                               {0x25A0, 0xFFED, 0, Symbol},
                               {0x25CB, 0xFFEE, 0, Symbol},
                               {0x3000, 0x0020, 0, Space},
                               {0x3001, 0xFF64, 0, KanaPunctuation},
                               {0x3002, 0xFF61, 0, KanaPunctuation},
                               {0x300C, 0xFF62, 0, KanaPunctuation},
                               {0x300D, 0xFF63, 0, KanaPunctuation},
                               {0x309B, 0xFF9E, 0, Katakana},
                               {0x309C, 0xFF9F, 0, Katakana}});
    for (char16_t k = 0x30A1; k <= 0x30FA; ++k) {
        if (const char16_t h = HalfKatakanaOf(k)) {
            pairs.push_back({k, h, 0, Katakana});
            continue;
        }
        const std::u16string d = Normalized(2, std::u16string(1, k));
        if (d.size() == 2 && (d[1] == 0x3099 || d[1] == 0x309A))
            if (const char16_t h = HalfKatakanaOf(d[0]))
                pairs.push_back({k, h, d[1] == 0x3099 ? char16_t(0xFF9E) : char16_t(0xFF9F), Katakana});
    }
    pairs.insert(pairs.end(), {{0x30FB, 0xFF65, 0, KanaPunctuation}, {0x30FC, 0xFF70, 0, Katakana}});
    for (char16_t c = 0x21; c <= 0x7E; ++c)
        pairs.push_back({char16_t(c + 0xFEE0), c, 0, AsciiKind(c)});
    const char16_t signs[][2] = {{0xFFE0, 0x00A2}, {0xFFE1, 0x00A3}, {0xFFE2, 0x00AC}, {0xFFE3, 0x00AF},
                                 {0xFFE4, 0x00A6}, {0xFFE5, 0x00A5}, {0xFFE6, 0x20A9}};
    for (const auto& s : signs)
        pairs.push_back({s[0], s[1], 0, Symbol});
    return pairs;
}

std::u16string Convert(bool full, std::u16string_view text, bool& changed)
{
    const CFullHalfCore& table = *MakeFullHalfTable();
    std::u16string out(text.size() * 2 + 1, u'\0');
    const int64_t n = full ? ConvertHalfFullWidthKana(&table, out.data(), text.data(), int32_t(text.size()), changed)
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

std::u16string HalfOf(const CPair& p)
{
    std::u16string s(1, p.half);
    if (p.mark)
        s.push_back(p.mark);
    return s;
}

}  // namespace

// 200 pairs: 83 katakana, 28 of them with a mark; no full-width character twice.
TEST(FullHalfPairs, TheListedRangesGiveTwoHundredPairs)
{
    const std::vector<CPair> pairs = ListedPairs();
    EXPECT_EQ(pairs.size(), 200u);
    int katakana = 0, marked = 0;
    for (const CPair& p : pairs) {
        katakana += p.full >= 0x30A1 && p.full <= 0x30FA;
        marked += p.mark != 0;
    }
    EXPECT_EQ(katakana, 83);
    EXPECT_EQ(marked, 28);
}

// The built-in rows 0 to 199 are the listed pairs in their order, each with its kind and the
// class code that goes with it and its own row number; rows 200 and 201 are the curly quotes
// against the apostrophe and the quotation mark, symbols.
TEST(FullHalfPairs, TheBuiltInRowsAreTheListedPairsWithTheirKinds)
{
    // The class code of each kind number, by kind number.
    constexpr uint8_t ClassOfKind[] = {0, 6, 7, 8, 10, 12};
    std::vector<CPair> pairs = ListedPairs();
    pairs.push_back({0x2019, 0x0027, 0, Symbol});
    pairs.push_back({0x201D, 0x0022, 0, Symbol});
    ASSERT_EQ(pairs.size(), size_t(FullHalfRows));
    for (size_t r = 0; r < pairs.size(); ++r) {
        const CPair& p = pairs[r];
        const FULL_HALF_ITEM& row = aFullHalf[r];
        SCOPED_TRACE("row " + std::to_string(r) + ": " + Hex(std::u16string(1, p.full)));
        EXPECT_EQ(Hex(std::u16string{row.wFull, row.wHalf, row.wMark}), Hex(std::u16string{p.full, p.half, p.mark}));
        EXPECT_EQ(int(row.nKind), int(p.kind));
        EXPECT_EQ(int(row.nClass), int(ClassOfKind[p.kind]));
        EXPECT_EQ(size_t(row.nIndex), r);
    }
}

// Each pair both ways on the core's default table (the apostrophe and the quotation mark
// pair with the curly quotes there instead), alone and inside text: a surrogate pair on
// either side, a hiragana letter before it. The changed flag says whether a unit changed.
TEST(FullHalfPairs, EveryPairConvertsBothWaysAloneAndBetweenSurrogatePairs)
{
    const std::u16string emoji = u"\U0001F600";
    const std::u16string around[][2] = {{u"", u""}, {emoji, emoji}, {u"\u3042", u"\U00020BB7"}};
    for (const CPair& p : ListedPairs()) {
        std::u16string full(1, p.full), half = HalfOf(p);
        // The default table's curly quotes: U+0027 and U+0022 go to U+2019 and U+201D, and
        // U+FF07 and U+FF02 stay.
        std::u16string fullOfHalf = full, halfOfFull = half;
        if (p.half == u'\'')
            fullOfHalf = u"\u2019", halfOfFull = full;
        if (p.half == u'"')
            fullOfHalf = u"\u201D", halfOfFull = full;
        for (const auto& a : around) {
            SCOPED_TRACE(Hex(full) + "with " + Hex(half) + "between " + Hex(a[0]) + "and " + Hex(a[1]));
            bool changed = false;
            EXPECT_EQ(Hex(Convert(false, a[0] + full + a[1], changed)), Hex(a[0] + halfOfFull + a[1]));
            EXPECT_EQ(changed, halfOfFull != full);
            changed = false;
            EXPECT_EQ(Hex(Convert(true, a[0] + half + a[1], changed)), Hex(a[0] + fullOfHalf + a[1]));
            EXPECT_TRUE(changed);
        }
    }
}

// A row of every pair one after the other converts as each pair alone: the voiced letters
// split and join again, the text one unit longer in half width for each mark.
TEST(FullHalfPairs, AllPairsInARowRoundTrip)
{
    std::u16string full, half;
    int marks = 0;
    for (const CPair& p : ListedPairs()) {
        if (p.half == u'\'' || p.half == u'"')
            continue;
        full.push_back(p.full);
        half += HalfOf(p);
        marks += p.mark != 0;
    }
    bool changed = false;
    const std::u16string toHalf = Convert(false, full, changed);
    EXPECT_EQ(Hex(toHalf), Hex(half));
    EXPECT_EQ(toHalf.size(), full.size() + size_t(marks));
    // U+309B and U+309C come back from their half-width marks, which follow a letter in the
    // half-width text only where a voiced letter was split.
    EXPECT_EQ(Hex(Convert(true, half, changed)), Hex(full));
}

// The katakana without a half-width form (small wa, wi, we, small ka and ke, vi, ve),
// hiragana, kanji, the combining sound marks, lone surrogates and a mark after a letter
// that has no voiced form: none of them has a partner and none is lost.
TEST(FullHalfPairs, CharactersWithoutAPartnerStay)
{
    struct CCase {
        const char* name;
        bool full;
        std::u16string text, expected;
    };
    const CCase cases[] = {
        {"katakana_without_a_half_width_form", false, u"\u30EE\u30F0\u30F1\u30F5\u30F6\u30F8\u30F9",
         u"\u30EE\u30F0\u30F1\u30F5\u30F6\u30F8\u30F9"},
        {"hiragana_kanji_and_combining_marks", false, u"\u304C\u6F22\u3099\u309A", u"\u304C\u6F22\u3099\u309A"},
        {"the_same_to_full_width", true, u"\u304C\u6F22\u3099\u309A", u"\u304C\u6F22\u3099\u309A"},
        {"lone_surrogates", false, u"\xD800\uFF21\xDC00", u"\xD800" u"A\xDC00"},
        {"lone_surrogates_to_full_width", true, u"\xDBFF" u"A\xDFFF", u"\xDBFF\uFF21\xDFFF"},
        {"a_mark_after_a_surrogate_pair_stands_alone", true, u"\U0001F600\uFF9E", u"\U0001F600\u309B"},
        {"a_mark_after_a_letter_without_a_voiced_form", true, u"\uFF71\uFF9F", u"\u30A2\u309C"},
        {"two_marks_after_a_letter", true, u"\uFF76\uFF9E\uFF9E", u"\u30AC\u309B"},
        {"a_semi_voiced_mark_after_a_voiceable_letter", true, u"\uFF76\uFF9F", u"\u30AB\u309C"},
        {"vu_wa_wo_with_marks", true, u"\uFF73\uFF9E\uFF9C\uFF9E\uFF66\uFF9E", u"\u30F4\u30F7\u30FA"},
        {"vu_wa_wo_split", false, u"\u30F4\u30F7\u30FA", u"\uFF73\uFF9E\uFF9C\uFF9E\uFF66\uFF9E"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        bool changed = false;
        EXPECT_EQ(Hex(Convert(c.full, c.text, changed)), Hex(c.expected));
        EXPECT_EQ(changed, c.text != c.expected);
    }
}
