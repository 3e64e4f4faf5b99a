/*
 * Checks how a character is matched by code point interval, general category and script, and how
 * such a range is stored and shown as text. The names in a property list come from two tables
 * whose order must agree with the numbering of the Unicode data, so the first test ties them
 * together. The matching test then puts the same input through the plain range and the stored
 * entry, which must give the same answer.
 */
#include "core/runtime/config/char_range.h"

#include "core/runtime/host/unicode/unicode_data.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CharRangeTest, TablesMatchTheCoreNumbering)
{
    EXPECT_STREQ(aszScriptShortCode[0], "Adlm");
    EXPECT_STREQ(aszScriptShortCode[ScriptCount - 1], "Zzzz");
    // An index for which the Unicode data returns no code is passed over.
    for (int i = 0; i < ScriptCount; ++i) {
        if (const char* code = ov::UnicodeScriptCode(i)) {
            EXPECT_STREQ(aszScriptShortCode[i], code) << i;
        }
    }
    EXPECT_EQ(ov::UnicodeScriptId(u'A'), 70);  // "Latn"
    EXPECT_STREQ(aszScriptShortCode[70], "Latn");
    EXPECT_STREQ(aszGeneralShortCode[ov::UnicodeGeneralCategory(u'A')], "Lu");
    EXPECT_STREQ(aszGeneralShortCode[ov::UnicodeGeneralCategory(u'a')], "Ll");
}

TEST(CharRangeTest, MatchesByIntervalCategoryAndScript)
{
    struct CCase { const char* name; int32_t from, to; const char* props; uint32_t cp; bool match; };
    // A from of -1 means no interval. Conditions of different kinds must all hold: with "Latn,Lu",
    // a small a fails on category and U+0391 on script. A name in neither table, such as "Latm",
    // sets no condition. Nothing above U+10FFFF matches, even inside the interval.
    const CCase cases[] = {
        {"hiragana_a", 0x3040, 0x309F, nullptr, 0x3042, true},
        {"katakana_a", 0x3040, 0x309F, nullptr, 0x30A2, false},
        {"latin_capital", -1, 0, "Latn,Lu", u'A', true},
        {"latin_small", -1, 0, "Latn,Lu", u'a', false},
        {"greek_capital", -1, 0, "Latn,Lu", 0x0391, false},
        {"everything", -1, 0, "", 0x1F600, true},
        {"everything_nul", -1, 0, nullptr, 0, true},
        {"unknown_item", -1, 0, "Latm", u'1', true},
        {"unknown_and_known", -1, 0, "Latm,Nd", u'1', true},
        {"digit_not_letter", -1, 0, "Nd", u'x', false},
        {"above_unicode", -1, 0, "", 0x110000, false},
        {"above_unicode_interval", 0, 0x7FFFFFFF, nullptr, 0x110000, false},
        {"han", -1, 0, "Hani", 0x4E00, true},
        {"interval_and_script", 0x4E00, 0x4E10, "Hani", 0x4E11, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CCharRange range(c.from, c.to, c.props);
        EXPECT_EQ(range.Match(c.cp), c.match);
        CStrCharRange entry;
        entry.Set(c.from, c.to, c.props, u"", u"", true, true);
        EXPECT_EQ(entry.Match(c.cp), c.match);
    }
}

TEST(CharRangeTest, SetKeepsPropertiesWithoutANewList)
{
    CStrCharRange entry;
    EXPECT_EQ(entry.m_nMin, -1);
    entry.Set(-1, 0, "Grek", u"x", u"y", true, true);
    EXPECT_TRUE(entry.m_bScriptExist);
    // An empty property list keeps the old one along with its script flag, while the null text
    // clears the "y" set before.
    entry.Set(0x41, 0x5A, "", u"find", nullptr, false, false);
    EXPECT_EQ(entry.m_sProps, "Grek");
    EXPECT_TRUE(entry.m_bScriptExist);
    EXPECT_EQ(entry.m_sFind, u"find");
    EXPECT_TRUE(entry.m_sTreatAs.empty());
    EXPECT_FALSE(entry.m_bEnabled);
    // A list that is not empty replaces the old one, so the script flag goes off as the category
    // flag comes on.
    entry.Set(-1, 0, "Lu", nullptr, nullptr, true, true);
    EXPECT_FALSE(entry.m_bScriptExist);
    EXPECT_TRUE(entry.m_bGCExist);
}

TEST(CharRangeTest, DisplayText)
{
    struct CCase { const char* props; int32_t from, to; bool range; int capacity; std::u16string text; int needed; };
    // For a range, needed is the list's length plus the interval's plus 5: "Hira" gives 4 + 13 + 5
    // = 22. For a literal it is the length plus 1. When room is short the list is cut before the
    // interval: at capacity 22, 21 units and the terminator fit exactly.
    const CCase cases[] = {
        {"Hira", 0x3041, 0x3096, true, 64, u"Hira,U+3041-U+3096", 22},
        {"", 0xE9, 0xFF, true, 64, u"U+00e9-U+00ff", 18},
        {"Latn,Grek", -1, 0, true, 64, u"Latn,Grek", 14},
        {"Latn,Grek", 0x10000, 0x10FFFF, true, 64, u"Latn,Grek,U+10000-U+10ffff", 30},
        {"Latn,Grek", 0x41, 0x5A, true, 22, u"Latn...,U+0041-U+005a", 27},
        {"Latn,Grek", -1, 0, true, 8, u"Latn...", 14},
        {"Latn", -1, 0, true, 4, u"...", 9},
        {"", -1, 0, false, 64, u"literal", 8},
        {"", -1, 0, false, 4, u"lit", 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.props);
        // The entry must be new for each case, since an empty list would keep the previous case's
        // properties.
        CStrCharRange entry;
        entry.Set(c.from, c.to, c.props, u"literal", u"", c.range, true);
        std::u16string buffer(70, u'#');
        EXPECT_EQ(entry.GetText(buffer.data(), c.capacity), c.needed);
        EXPECT_EQ(std::u16string(buffer.c_str()), c.text);
        // The unit just past the capacity must be untouched. The buffer's 70 units leave room for
        // this at the largest capacity, 64.
        EXPECT_EQ(buffer[static_cast<size_t>(c.capacity)], u'#');
        // A null buffer of capacity 0 only measures.
        EXPECT_EQ(entry.GetText(nullptr, 0), c.needed);
    }
}

} // namespace
