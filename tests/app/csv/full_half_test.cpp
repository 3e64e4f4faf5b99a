// The width tables the application builds: the options read back from the user defaults,
// the default table and its preparation for a flags word (one table of the rules' edge
// cases), and a seeded model check of prepared tables through the core's two conversions
// against a direct reading of the built-in rows, the kinds and the options.

#include "app/csv/full_half.h"

#include "app/settings/user_defaults.h"
#include "core/runtime/host/width/full_half_rows.h"
#include "tests/app/csv/full_half_reference.h"
#include "tests/app/settings/settings_test_home.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace full_half_ref;

// Writes each UTF-16 unit as four hex digits and a space, so a failed comparison shows the exact
// units: u"A" gives "0041 ". That is five characters and the terminator, within the eight of buf.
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

/// What the width runner without a dialog does: the default table, the listed rows under
/// the custom bit when a list is given, the preparation.
CFullHalfCore Build(uint32_t flags, const std::optional<std::u16string>& chars)
{
    CFullHalfCore table = OVDefaultFullHalfTable(flags);
    // An absent list keeps the rows of the default table, while a present but empty one still goes
    // in and leaves no row enabled.
    if (chars)
        OVFullHalfEnableChars(table, *chars);
    // Preparation comes last because the sorted pairs and the pair count are made from the rows
    // enabled by then.
    OVFullHalfPrepare(table, flags);
    return table;
}

std::u16string Convert(const CFullHalfCore& table, bool full, std::u16string_view text)
{
    // Converting to half width can double the length, as U+30AC becomes U+FF76 U+FF9E, so the
    // buffer takes two units for each one of the text.
    std::u16string out(text.size() * 2 + 1, u'\0');
    bool changed = false;
    const int64_t n = full ? table.ComposeVoiced(out.data(), text.data(), int32_t(text.size()), changed)
                           : table.ConvertWidth(out.data(), text.data(), int32_t(text.size()), changed);
    // Both conversions return the number of units written; the rest of the buffer is cut off
    // before comparing.
    out.resize(size_t(n));
    return out;
}

// One row type serves two checks. A row with optionFlags of 0 or more tests only the reading of
// options, and its conversion members stay zero or empty; a conversion row holds -1 there and null
// in saved and language.
struct CEdgeCase {
    const char* name;
    // Options: the saved "OVConvertOptions" (null: none), the string table's language and
    // the flags they give (-1: not a case of options).
    const char* saved;
    const char* language;
    // Signed and wider than the flags word, so that -1 cannot be mistaken for a result, not even
    // for 0.
    int64_t optionFlags;
    // Conversion: the flags word, the rows enabled from a list first (none: the default
    // table's), the direction, a text and what it becomes.
    uint32_t flags;
    std::optional<std::u16string> chars;
    bool full;
    std::u16string text;
    std::u16string expected;
};

class FullHalfOptionsTest : public ::testing::Test {
protected:
    // gtest makes a new fixture object for each test, so this is set up before the body, which
    // writes to the shared standard defaults, and torn down after it.
    CSettingsTestHome m_home;
};

TEST_F(FullHalfOptionsTest, EdgeCases)
{
    constexpr uint32_t All = FullHalfAllKinds;
    // The four saved entries give the bits 0x10, 0x20, 0x40 and 0x80 in turn. For ["yes", 1, null,
    // 0] under "ja", the defaults are 0xD0; the first and third entries keep theirs, the second
    // sets 0x20 and the last clears 0x80. Yen then wins over won, which leaves 0x50.
    const CEdgeCase cases[] = {
        {"ja_without_saved_options", nullptr, "ja", 0xD0, 0, {}, false, {}, {}},
        {"other_language_without_saved_options", nullptr, "en-US", 0xC0, 0, {}, false, {}, {}},
        {"yen_and_won_saved_give_yen_only", "[true, true, false, false]", "en-US", 0x10, 0, {}, false, {}, {}},
        {"short_array_keeps_the_defaults", "[0, 1]", "en-US", 0xE0, 0, {}, false, {}, {}},
        {"non_number_entry_ignored", "[\"yes\", 1, null, 0]", "ja", 0x50, 0, {}, false, {}, {}},
        {"not_an_array", "{\"yen\": 1}", "en-US", 0xC0, 0, {}, false, {}, {}},
        {"c0_apostrophe_to_curly", nullptr, nullptr, -1, 2 | All | 0xC0, {}, true, u"'\"", u"\u2019\u201D"},
        {"c0_full_apostrophe_kept", nullptr, nullptr, -1, 3 | All | 0xC0, {}, false, u"\uFF07\uFF02", u"\uFF07\uFF02"},
        {"80_apostrophe_to_full", nullptr, nullptr, -1, 2 | All | 0x80, {}, true, u"'\"", u"\uFF07\u201D"},
        {"80_full_apostrophe_to_ascii", nullptr, nullptr, -1, 3 | All | 0x80, {}, false, u"\uFF07\uFF02", u"'\uFF02"},
        {"curly_quotes_to_ascii_whatever_the_options", nullptr, nullptr, -1, 3 | All, {}, false, u"\u2019\u201D", u"'\""},
        {"yen_sign_with_yen", nullptr, nullptr, -1, 3 | All | 0xD0, {}, false, u"\uFFE5\uFF3C", u"\\\uFF3C"},
        {"yen_sign_without_yen", nullptr, nullptr, -1, 3 | All | 0xC0, {}, false, u"\uFFE5\uFF3C", u"\u00A5\\"},
        {"backslash_to_yen_sign", nullptr, nullptr, -1, 2 | All | 0xD0, {}, true, u"\\", u"\uFFE5"},
        {"custom_without_rows_converts_nothing_to_half", nullptr, nullptr, -1, 3 | FullHalfCustom | 0xC0, u"", false,
         u"\uFF21\u30AC\u3000\u2019", u"\uFF21\u30AC\u3000\u2019"},
        {"custom_without_rows_converts_nothing_to_full", nullptr, nullptr, -1, 2 | FullHalfCustom | 0xC0, u"", true,
         u"A\uFF76\uFF9E '", u"A\uFF76\uFF9E '"},
        {"katakana_only_to_half", nullptr, nullptr, -1, 3 | FullHalfKatakana | 0xC0, {}, false,
         u"\u3000\u30AC\u30FC\u3002\uFF21", u"\u3000\uFF76\uFF9E\uFF70\u3002\uFF21"},
        {"katakana_only_to_full", nullptr, nullptr, -1, 2 | FullHalfKatakana | 0xC0, {}, true,
         u" \uFF8A\uFF9F\uFF61A", u" \u30D1\uFF61A"},
        {"custom_curly_apostrophe_enables_nothing", nullptr, nullptr, -1, 3 | FullHalfCustom | 0xC0, u"\u2019", false,
         u"\u2019\uFF21", u"\u2019\uFF21"},
        {"custom_rows_only", nullptr, nullptr, -1, 3 | FullHalfCustom | 0xC0, u"\uFF21\u30AB", false,
         u"\uFF21\uFF22\u30AB\u30AD", u"A\uFF22\uFF76\u30AD"},
    };
    for (const CEdgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.optionFlags >= 0) {
            OVUserDefaults& defaults = OVUserDefaults::Standard();
            // The cases share one defaults store, so the value of an earlier case must go first; a
            // case with null saved needs the key to be absent.
            defaults.Remove("OVConvertOptions");
            if (c.saved) {
                // The malformed cases are still valid JSON and must be stored; it is the reading
                // that has to fall back to the defaults.
                ASSERT_TRUE(defaults.SetJson("OVConvertOptions", c.saved));
            }
            uint32_t options[4];
            OVLoadFullHalfOptionsFrom(defaults, c.language, options);
            EXPECT_EQ(OVFullHalfOptionFlagsOf(options), uint32_t(c.optionFlags));
            continue;
        }
        const CFullHalfCore table = Build(c.flags, c.chars);
        EXPECT_EQ(Hex(Convert(table, c.full, c.text)), Hex(c.expected));
    }
}

TEST_F(FullHalfOptionsTest, StoredOptionsReadBack)
{
    const uint32_t options[4] = {0, 1, 0, 1};
    OVStoreFullHalfOptions(OVUserDefaults::Standard(), options);
    EXPECT_EQ(OVUserDefaults::Standard().Json("OVConvertOptions").value_or(""), "[false,true,false,true]");
    uint32_t read[4];
    OVLoadFullHalfOptionsFrom(OVUserDefaults::Standard(), "ja", read);
    // 0xA0 is 0x20 from the second entry and 0x80 from the fourth. "ja" turns 0x10 on by default,
    // so its absence shows that a saved false beats the language.
    EXPECT_EQ(OVFullHalfOptionFlagsOf(read), 0xA0u);
}

// The row switches and pair counts the preparations leave.
TEST(FullHalfTables, PreparedRowsAndPairs)
{
    CFullHalfCore none = OVDefaultFullHalfTable(0xC0);
    OVFullHalfEnableChars(none, u"");
    OVFullHalfPrepare(none, 3 | FullHalfCustom | 0xC0);
    EXPECT_TRUE(none.m_aSortFull.empty());
    EXPECT_TRUE(none.m_aSortHalf.empty());
    EXPECT_TRUE(none.m_aSortHalf1.empty());
    EXPECT_EQ(none.m_nOptions, 0u);

    const CFullHalfCore kata = Build(3 | FullHalfKatakana | 0xC0, std::nullopt);
    // Rows 12 to 96 are 85 pairs and row 98 is one more, which gives the count of 86 below; row 97
    // stays off.
    for (int row = 0; row < FullHalfRows; ++row)
        EXPECT_EQ(kata.m_abRow[row], (row >= 12 && row <= 96) || row == 98 ? 1 : 0) << row;
    EXPECT_EQ(kata.m_nOptions, 86u);

    // ASCII rows are numbered 99 + (c - 0x21), so the quotation mark 0x22 is row 100 and the
    // apostrophe 0x27 is row 105. The options 0xC0 switch both off in favour of the curly pairs.
    const CFullHalfCore all = Build(2 | FullHalfAllKinds | 0xC0, std::nullopt);
    EXPECT_EQ(all.m_nOptions, 200u);
    EXPECT_EQ(all.m_aSortFull.size(), g_aSortFull.size());
    EXPECT_EQ(all.m_abRow[105], 0);
    EXPECT_EQ(all.m_abRow[100], 0);

    CFullHalfCore curly = OVDefaultFullHalfTable(0);
    // A list cannot switch on the curly pairs. In a custom table they come in during preparation,
    // in place of rows 105 and 100, and this table is not prepared.
    OVFullHalfEnableChars(curly, u"\u2019\u201D");
    for (int row = 0; row < FullHalfRows; ++row)
        EXPECT_EQ(curly.m_abRow[row], 0) << row;

    CFullHalfCore listed = OVDefaultFullHalfTable(0xC0);
    OVFullHalfEnableKinds(listed, FullHalfSpace | FullHalfKanaPunctuation);
    EXPECT_EQ(Hex(OVFullHalfCustomChars(listed)), Hex(u"\u3000\u3001\u3002\u300C\u300D\u30FB"));
}

// The core's own default table converts as the default table for the options 0xC0 does.
TEST(FullHalfTables, TheCoreDefaultIsTheDefaultTableOfC0)
{
    const CFullHalfCore& core = *MakeFullHalfTable();
    const CFullHalfCore made = OVDefaultFullHalfTable(0xC0);
    // Copied into vectors so that the contents are compared and not the addresses of the arrays.
    EXPECT_EQ(std::vector<uint8_t>(core.m_abRow, core.m_abRow + FullHalfRows),
              std::vector<uint8_t>(made.m_abRow, made.m_abRow + FullHalfRows));
    EXPECT_EQ(core.m_nOptions, made.m_nOptions);
    std::u16string every;
    // Takes U+0001 to U+FFFF without the 2048 surrogates, 63487 characters. The counter is wider
    // than char16_t, which would wrap to 0 and never reach the limit.
    for (uint32_t c = 1; c < 0x10000; ++c)
        if (c < 0xD800 || c > 0xDFFF)
            every.push_back(char16_t(c));
    for (const bool full : {false, true})
        EXPECT_EQ(Convert(core, full, every), Convert(made, full, every)) << full;
}

// ---- the model check ----------------------------------------------------------------------

TEST(FullHalfTables, PreparedTablesAgreeWithTheRowsModel)
{
    // Every character of the rows, ASCII, and a sample of others (hiragana, kanji, marks).
    std::u16string probe;
    for (const FULL_HALF_ITEM& r : aFullHalf) {
        probe.push_back(r.wFull);
        probe.push_back(r.wHalf);
    }
    for (char16_t c = 0x20; c < 0x7F; ++c)
        probe.push_back(c);
    // U+FF5F lies one past the run U+FF01 to U+FF5E that the reference converts by a fixed offset.
    probe += u"\u3042\u6F22\u00E9\uFF5F\uFF9E\uFF9F\uFFE8\u3099\u30EE\u30F8";
    // The fixed seed makes every run take the same steps. Adding, removing or moving a draw
    // changes all the steps after it.
    std::mt19937 random(20261230);
    for (int step = 0; step < 600; ++step) {
        uint32_t flags = (random() & 1) ? FullHalfToHalf : FullHalfToFull;
        flags |= (random() % 4 == 0) ? FullHalfAllKinds : (uint32_t(random()) & FullHalfAllKinds);
        // Yen and won may both be set here, which the options read from the defaults never give;
        // the reference then turns a backslash into the yen sign.
        flags |= uint32_t(random()) & FullHalfOptionBits;
        if (random() % 3 == 0)
            flags |= FullHalfCustom;
        std::set<int> custom;
        // Each row is taken with a chance of density in four, so 2 gives about 100 of the 200 rows
        // and 0 leaves the set empty.
        const int density = int(random() % 4);
        // Rows 200 and 201, the curly pairs, are not drawn, since a list does not enable them.
        if (density > 0)
            for (int r = 0; r < 200; ++r)
                if (int(random() % 4) < density)
                    custom.insert(r);
        std::u16string chars;
        for (const int r : custom)
            chars.push_back(aFullHalf[r].wFull);
        SCOPED_TRACE(testing::Message() << "step " << step << " flags " << std::hex << flags << " rows " << std::dec
                                        << custom.size());
        // The model reads an empty custom set as the default rows, so an empty list must be passed
        // as none; passed as a list it would switch every row off.
        const CFullHalfCore table = Build(flags, (flags & FullHalfCustom) && !chars.empty() ? std::optional(chars) : std::nullopt);
        const std::set<int> rows = ReferenceRows(flags, (flags & FullHalfCustom) ? custom : std::set<int>{});
        const bool full = (flags & FullHalfConversionMask) == FullHalfToFull;
        // Each character alone, then the whole probe with letters before sound marks.
        for (const char16_t c : probe) {
            const std::u16string one(1, c);
            const std::u16string expected = full ? ReferenceToFull(rows, flags, one) : ReferenceToHalf(rows, flags, one);
            ASSERT_EQ(Hex(Convert(table, full, one)), Hex(expected)) << Hex(one);
        }
        // With all kinds on, the first three letters join their marks, giving U+30AC, U+30D1 and
        // U+30F4. U+FF71 has no voiced form and A is no kana, so their marks stay apart; the last
        // backslash depends on the yen and won options.
        const std::u16string marked = u"\uFF76\uFF9E\uFF8A\uFF9F\uFF73\uFF9E\uFF71\uFF9E\uFF9E A\uFF9F\\";
        // Only the conversion to full width looks at the next unit, so it gets the text with
        // marks; to half width each unit converts by itself and the probe will do.
        const std::u16string text = full ? marked : probe;
        ASSERT_EQ(Hex(Convert(table, full, text)),
                  Hex(full ? ReferenceToFull(rows, flags, text) : ReferenceToHalf(rows, flags, text)));
    }
}

}  // namespace
