// Unicode character data: the quoted look-ups, name search, the table fills,
// and a check of every code point against ICU.

#include "core/runtime/host/unicode/unicode_data.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <string>
#include <vector>

namespace {

// Checks the character look-ups first at hand-picked code points, where gaps, range ends and
// out-of-range input matter, and then over the whole code space. The tests share no state and call
// the ov:: functions directly, except that name searches go through Filter, which turns a filled
// buffer into a vector. The table fills are compared with the single look-ups or with a fill value
// that shows which entries were written. The last test translates the category, script and width
// numbers into ICU's terms before comparing them.
TEST(UnicodeBlocks, IndexesNamesAndRanges)
{
    EXPECT_EQ(ov::UnicodeBlockCount(), 327);
    EXPECT_EQ(ov::UnicodeBlockOf(0), 0);
    EXPECT_STREQ(ov::UnicodeBlockName(0), "Basic Latin");
    // 0x2FE0 lies in the gap between two blocks, so a code point inside the Unicode range can
    // still have no block; negative input gives the same -1.
    EXPECT_EQ(ov::UnicodeBlockOf(0x2FE0), -1);
    EXPECT_EQ(ov::UnicodeBlockOf(-5), -1);
    // With 327 blocks the last index is 326, so 327 is the first index that has no name.
    EXPECT_EQ(ov::UnicodeBlockOf(0x10FFFF), 326);
    EXPECT_STREQ(ov::UnicodeBlockName(326), "Supplementary Private Use Area-B");
    EXPECT_EQ(ov::UnicodeBlockName(327), nullptr);
    // The 7s are markers: a failed range look-up must leave the caller's variable as it was.
    int32_t first = 7, last = 7;
    EXPECT_FALSE(ov::UnicodeBlockRange(-1, first, last));
    EXPECT_EQ(first, 7);
    ASSERT_TRUE(ov::UnicodeBlockRange(ov::UnicodeBlockOf(0x31350), first, last));
    EXPECT_EQ(first, 0x31350); // CJK Unified Ideographs Extension H
    EXPECT_EQ(last, 0x323AF);
}

TEST(UnicodeNames, CharacterAndSequenceNames)
{
    EXPECT_EQ(ov::UnicodeCharacterName(0x41), "LATIN CAPITAL LETTER A");
    EXPECT_EQ(ov::UnicodeCharacterName(0xF900), "CJK COMPATIBILITY IDEOGRAPH-F900");
    EXPECT_EQ(ov::UnicodeCharacterName(0x2F800), "CJK COMPATIBILITY IDEOGRAPH-2F800");
    // Only the first ideograph of the range carries the range marker as its name; 0x4E01, inside
    // the range, gives an empty string.
    EXPECT_EQ(ov::UnicodeCharacterName(0x4E00), "<CJK Ideograph, First>");
    EXPECT_EQ(ov::UnicodeCharacterName(0x4E01), "");
    EXPECT_EQ(ov::UnicodeCharacterName(0x0A), "LINE FEED (LF)");
    EXPECT_EQ(ov::UnicodeCharacterName(0x85), "<control>");
    // A sequence with a name of its own gives that one name; otherwise the names of its characters
    // are joined with "; ".
    EXPECT_EQ(ov::UnicodeSequenceName({0x23, 0xFE0F, 0x20E3}), "KEYCAP NUMBER SIGN");
    EXPECT_EQ(ov::UnicodeSequenceName({0x41, 0x42}), "LATIN CAPITAL LETTER A; LATIN CAPITAL LETTER B");
    // A character without a name is shown by its block's name, and the separator next to it is
    // then a line break instead of "; ". The next check has it in first place.
    EXPECT_EQ(ov::UnicodeSequenceName({0x41, 0x4E01}), "LATIN CAPITAL LETTER A\nCJK Unified Ideographs");
    EXPECT_EQ(ov::UnicodeSequenceName({0x4E01, 0x41}), "CJK Unified Ideographs\nLATIN CAPITAL LETTER A");
    EXPECT_EQ(ov::UnicodeSequenceName({}), "");
}

// Sizes the buffer to the capacity, then cuts it to the count the search returns. With the default
// block of -1 the search covers all blocks, as the "F90" case shows by finding both 0xF900 and
// 0x2F900.
std::vector<int32_t> Filter(const char* pattern, int block = -1, int capacity = 5000)
{
    std::vector<int32_t> out(static_cast<size_t>(capacity));
    out.resize(static_cast<size_t>(ov::UnicodeFilterNames(out.data(), capacity, pattern, block)));
    return out;
}

TEST(UnicodeNames, FilterNames)
{
    std::vector<int32_t> expected;
    for (int32_t cp = 0xF900; cp <= 0xF9FF; ++cp)
        expected.push_back(cp);
    // Comparing whole vectors also fixes the order: matches come back by ascending code point.
    EXPECT_EQ(Filter("CJK COMPATIBILITY IDEOGRAPH-F9"), expected);

    // The pattern may match anywhere in a name: "F90" is found in the endings F900 and 2F900, but
    // not in F910.
    const std::vector<int32_t> f90 = Filter("F90");
    for (int32_t cp : {0xF900, 0xF90F, 0x2F900, 0x2F90F})
        EXPECT_NE(std::find(f90.begin(), f90.end(), cp), f90.end()) << std::hex << cp;
    EXPECT_EQ(std::find(f90.begin(), f90.end(), 0xF910), f90.end());

    // The block argument matters here, since names such as that of the letter AE begin with the
    // same text in later blocks.
    EXPECT_EQ(Filter("LATIN CAPITAL LETTER A", 0), (std::vector<int32_t>{0x41}));
    // More than three names contain DIGIT, so the count stops at the capacity.
    EXPECT_EQ(Filter("DIGIT", -1, 3).size(), 3u);
    EXPECT_TRUE(Filter("").empty());
    EXPECT_TRUE(Filter("NO SUCH NAME ANYWHERE").empty());
    EXPECT_EQ(Filter("NUSHU CHARACTER", ov::UnicodeBlockOf(0x1B170)).size(), 396u);
}

TEST(UnicodeWidths, QuotedWidths)
{
    // 0xA1 is of ambiguous width, so the flag decides between 1 and 2. The flag does not widen the
    // half-width 0xFF61.
    EXPECT_EQ(ov::UnicodeCharacterWidth(0xA1, false), 1);
    EXPECT_EQ(ov::UnicodeCharacterWidth(0xA1, true), 2);
    EXPECT_EQ(ov::UnicodeCharacterWidth(0x3042, false), 2);
    EXPECT_EQ(ov::UnicodeCharacterWidth(0x1F600, false), 2);
    EXPECT_EQ(ov::UnicodeCharacterWidth(0xFF61, true), 1);
    EXPECT_EQ(ov::UnicodeCharacterWidth(0x110000, true), 1);
    EXPECT_EQ(ov::UnicodeEastAsianWidth(0x110000), 0);

    std::vector<uint8_t> table(0x10000);
    for (bool wide : {false, true}) {
        ov::UnicodeCharacterWidthTable(table.data(), table.size(), wide);
        for (uint32_t cp = 0; cp < 0x10000; ++cp)
            ASSERT_EQ(table[cp], ov::UnicodeCharacterWidth(cp, wide)) << std::hex << cp;
    }
    // The size passed is 0xA1, so 0xA0 is the last entry written. The entry after it would become
    // 2 if the fill ran one too far, and must still hold 9.
    std::vector<uint8_t> shortTable(0x100, 9);
    ov::UnicodeCharacterWidthTable(shortTable.data(), 0xA1, true);
    EXPECT_EQ(shortTable[0xA0], 1);
    EXPECT_EQ(shortTable[0xA1], 9);
}

TEST(UnicodeProperties, QuotedCategoriesScriptsAndWordTypes)
{
    // The numbers are positions in the IcuOf list of the last test: 28 is the space separator, 8
    // an upper-case letter. Input past 0x10FFFF gives 0, the same number as a control character.
    EXPECT_EQ(ov::UnicodeGeneralCategory(0x20), 28);
    EXPECT_EQ(ov::UnicodeGeneralCategory(0x41), 8);
    EXPECT_EQ(ov::UnicodeGeneralCategory(0xE000), 3);
    EXPECT_EQ(ov::UnicodeGeneralCategory(0xD800), 2);
    EXPECT_EQ(ov::UnicodeGeneralCategory(0x110000), 0);
    EXPECT_EQ(ov::UnicodeScriptId(0x378), -1);
    EXPECT_EQ(ov::UnicodeScriptId(0x300), 162);
    EXPECT_EQ(ov::UnicodeScriptId(0x41), 70);
    EXPECT_EQ(ov::UnicodeScriptId(0x110000), -1);
    EXPECT_STREQ(ov::UnicodeScriptCode(47), "Hani");

    // 0xEE is not a word type, so counting it after the fill shows whether each of the 65536
    // entries was written.
    std::vector<uint8_t> words(0x10000, 0xEE);
    ov::UnicodeWordTypeTable(words.data());
    const struct {
        uint32_t cp;
        uint8_t type;
    } cases[] = {{0x5F, 1}, {0x2D, 1}, {0x20, 1}, {0x41, 0}, {0x30, 0}, {0xFF21, 0}, {0xAC00, 0},
                 {0x4E00, 2}, {0x3042, 3}, {0x30FC, 3}, {0x30A2, 4}, {0xFF71, 4}, {0x3005, 0},
                 {0x0301, 1}, {0x3001, 1}, {0x0430, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(words[c.cp], c.type) << std::hex << c.cp;
    EXPECT_EQ(std::count(words.begin(), words.end(), 0xEE), 0);
}

// Every code point against ICU (Unicode 15.0 as well): categories of assigned
// code points (an unassigned one has the category of the next assigned one),
// scripts, East Asian widths and the names of named characters.
TEST(UnicodeProperties, EveryCodePointAgreesWithIcu)
{
    // Indexed by our category number, so the order of the entries is the numbering itself. It has
    // no entry for unassigned code points, which are compared in another way below.
    static const UCharCategory IcuOf[29] = {
        U_CONTROL_CHAR, U_FORMAT_CHAR, U_SURROGATE, U_PRIVATE_USE_CHAR, U_LOWERCASE_LETTER,
        U_MODIFIER_LETTER, U_OTHER_LETTER, U_TITLECASE_LETTER, U_UPPERCASE_LETTER,
        U_COMBINING_SPACING_MARK, U_ENCLOSING_MARK, U_NON_SPACING_MARK, U_DECIMAL_DIGIT_NUMBER,
        U_LETTER_NUMBER, U_OTHER_NUMBER, U_CONNECTOR_PUNCTUATION, U_DASH_PUNCTUATION,
        U_END_PUNCTUATION, U_FINAL_PUNCTUATION, U_INITIAL_PUNCTUATION, U_OTHER_PUNCTUATION,
        U_START_PUNCTUATION, U_CURRENCY_SYMBOL, U_MODIFIER_SYMBOL, U_MATH_SYMBOL, U_OTHER_SYMBOL,
        U_LINE_SEPARATOR, U_PARAGRAPH_SEPARATOR, U_SPACE_SEPARATOR};
    // Category of the next assigned code point, walking down; the unassigned tail
    // of the code space keeps the last range's category.
    int nextAssigned = ov::UnicodeGeneralCategory(0x10FFFF);
    int mismatches = 0;
    // The loop must run downwards, because an unassigned code point is compared with the assigned
    // one above it, which has to be visited first. It ends after ten mismatches to keep the output
    // short.
    for (int32_t cp = 0x10FFFF; cp >= 0 && mismatches < 10; --cp) {
        const int ours = ov::UnicodeGeneralCategory(static_cast<uint32_t>(cp));
        const UCharCategory icu = static_cast<UCharCategory>(u_charType(cp));
        if (icu != U_UNASSIGNED)
            nextAssigned = ours;
        const bool categoryOk = icu == U_UNASSIGNED ? ours == nextAssigned
                                                    : IcuOf[ours] == icu;

        UErrorCode status = U_ZERO_ERROR;
        const UScriptCode script = uscript_getScript(cp, &status);
        const int id = ov::UnicodeScriptId(static_cast<uint32_t>(cp));
        // A negative id must meet ICU's unknown script. Other ids are compared by their script
        // code, since the two numberings differ.
        const bool scriptOk = id < 0 ? script == USCRIPT_UNKNOWN
                                     : std::string(ov::UnicodeScriptCode(id)) == uscript_getShortName(script);

        const int eaw = u_getIntPropertyValue(cp, UCHAR_EAST_ASIAN_WIDTH);
        // Wide and full-width count as 2, ambiguous as 3, and everything else, half-width and
        // neutral included, as 1.
        const int expectedClass = eaw == U_EA_WIDE || eaw == U_EA_FULLWIDTH ? 2 : eaw == U_EA_AMBIGUOUS ? 3 : 1;
        const bool widthOk = ov::UnicodeEastAsianWidth(static_cast<uint32_t>(cp)) == expectedClass;

        bool nameOk = true;
        const std::string name = ov::UnicodeCharacterName(cp);
        // Control codes are left out because names such as "LINE FEED (LF)" are not their formal
        // Unicode names, and names starting with '<' because they are markers. Empty names are not
        // compared either.
        if (cp >= 0x20 && !name.empty() && name[0] != '<') {
            char icuName[128];
            // ICU calls return at once when the status passed in already holds an error, so it is
            // reset after the script look-up.
            status = U_ZERO_ERROR;
            u_charName(cp, U_UNICODE_CHAR_NAME, icuName, sizeof icuName, &status);
            nameOk = name == icuName;
        }
        if (!(categoryOk && scriptOk && widthOk && nameOk)) {
            ++mismatches;
            ADD_FAILURE() << std::hex << "U+" << cp << " category " << categoryOk << " script "
                          << scriptOk << " width " << widthOk << " name " << nameOk;
        }
    }
}

} // namespace
