/*
 * Covers the highlight words and delimiters that the configuration core prepares. Words go into
 * three lists, for case-sensitive words, caseless words and regular expressions, either from the
 * built-in tables by kind number or singly through AddHiliteWord into a slot. Delimiters and
 * bracket pairs are derived from m_CustomizeInfo, so the tests change that record first and then
 * call MakeLowerDelimiters or MakeParenPairs again. Without that second call the derived members
 * would still show the previous settings.
 */
#include "core/runtime/config/config_core.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::u16string Text(const char16_t* text)
{
    return text;
}

// Pins the size of each built-in list, so a change to the word tables must be matched here. Kinds
// run from 0 to 29.
TEST(HiliteWordsTest, BuiltInWordCounts)
{
    struct CRow { int number; size_t nCase, nNoCase, nRegex; };
    const CRow rows[] = {
        {0, 8, 353, 0}, {1, 2, 17, 0}, {2, 133, 0, 0}, {3, 77, 0, 0}, {4, 0, 180, 0}, {5, 0, 25, 0},
        {6, 0, 439, 0}, {7, 1, 0, 0}, {8, 0, 5760, 0}, {9, 4052, 0, 0}, {10, 143, 0, 0}, {11, 1069, 0, 0},
        {12, 246, 0, 0}, {13, 177, 0, 91}, {14, 233, 0, 0}, {15, 0, 0, 0}, {16, 0, 687, 0}, {17, 0, 0, 0},
        {18, 17, 0, 0}, {19, 2, 975, 0}, {20, 7, 1240, 0}, {21, 0, 99, 0}, {22, 765, 0, 0}, {23, 294, 0, 0},
        {24, 2, 29, 29}, {25, 724, 0, 0}, {26, 233, 0, 0}, {27, 0, 0, 0}, {28, 0, 0, 5}, {29, 3, 0, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.number);
        CHiliteList c, n, x;
        ov::AddDefaultHiliteWordsOfKind(r.number, c, n, x);
        EXPECT_EQ(c.size(), r.nCase);
        EXPECT_EQ(n.size(), r.nNoCase);
        EXPECT_EQ(x.size(), r.nRegex);
        // The words must be in ascending order, and equal neighbours are allowed. Starting at 1
        // lets empty lists pass. The regular expressions are not checked for order.
        for (size_t i = 1; i < c.size(); ++i)
            ASSERT_LE(c[i - 1].m_sWord, c[i].m_sWord);
        for (size_t i = 1; i < n.size(); ++i)
            ASSERT_LE(n[i - 1].m_sWord, n[i].m_sWord);
        for (const auto& h : c)
            ASSERT_TRUE(h.m_bCase && !h.m_bRegExp && !h.m_bRightAllBeyond);
        for (const auto& h : n) {
            ASSERT_TRUE(!h.m_bCase && !h.m_bRegExp);
            // Caseless words must be stored folded already; this looks for ASCII capitals only.
            ASSERT_EQ(h.m_sWord.find_first_of(u"ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::u16string::npos);
        }
        for (const auto& h : x)
            ASSERT_TRUE(h.m_bCase && h.m_bRegExp);
    }
    CHiliteList c, n, x;
    // Numbers just outside 0 to 29 must add nothing rather than read beyond the tables.
    ov::AddDefaultHiliteWordsOfKind(30, c, n, x);
    ov::AddDefaultHiliteWordsOfKind(-1, c, n, x);
    EXPECT_TRUE(c.empty() && n.empty() && x.empty());
}

TEST(HiliteWordsTest, FirstCppWordsDecodeWithTheirAttributes)
{
    CHiliteList c, n, x;
    ov::AddDefaultHiliteWordsOfKind(2, c, n, x);
    // Guards the two indexes used below.
    ASSERT_GE(c.size(), 2u);
    EXPECT_EQ(c[0].m_sWord, u"#");
    EXPECT_EQ(c[0].m_nColor, 1);
    EXPECT_TRUE(c[0].m_bRightAll);
    EXPECT_FALSE(c[0].m_bWord);
    EXPECT_EQ(c[1].m_sWord, u"__alignof");
    EXPECT_EQ(c[1].m_nColor, 3);
    EXPECT_TRUE(c[1].m_bWord);
    EXPECT_FALSE(c[1].m_bRightAll);
}

// Ten words are offered to slot 0. Four reach the caseless list: "abc", "hello" twice and the one
// of 10000 units. One goes to the case-sensitive list and two to the regular expressions. The
// empty text, the one of 10001 units and the one with colour -1 are dropped.
TEST(HiliteWordsTest, AddingWords)
{
    CConfigCore config;
    ov::AddHiliteWord(config, 0, u"Hello", 2, 0);
    ov::AddHiliteWord(config, 0, u"Hello", 3, HiliteCase);
    ov::AddHiliteWord(config, 0, u"B.*", 4, HiliteRegExp);
    ov::AddHiliteWord(config, 0, u"A+", 4, HiliteRegExp);
    ov::AddHiliteWord(config, 0, u"hello", 5, HiliteWholeWord);  // same word again: after the older one
    ov::AddHiliteWord(config, 0, u"abc", 6, 0);
    ov::AddHiliteWord(config, 0, u"", 6, 0);
    ov::AddHiliteWord(config, 0, std::u16string(10001, u'x'), 6, 0);
    ov::AddHiliteWord(config, 0, std::u16string(10000, u'y'), 6, 0);
    ov::AddHiliteWord(config, 0, u"skip", -1, 0);
    // A reference, so the word added further down is visible through it without another lookup.
    const CHiliteSlot& slot = config.m_aSlots[0];
    ASSERT_EQ(slot.m_aNoCase.size(), 4u);
    EXPECT_EQ(slot.m_aNoCase[0].m_sWord, u"abc");
    EXPECT_EQ(slot.m_aNoCase[1].m_sWord, u"hello");
    EXPECT_EQ(slot.m_aNoCase[1].m_nColor, 2);
    EXPECT_EQ(slot.m_aNoCase[2].m_nColor, 5);
    EXPECT_EQ(slot.m_aNoCase[3].m_sWord.size(), 10000u);
    ASSERT_EQ(slot.m_aCase.size(), 1u);
    // With HiliteCase the capital stays, while the same text without it was folded to "hello".
    EXPECT_EQ(slot.m_aCase[0].m_sWord, u"Hello");
    ASSERT_EQ(slot.m_aRegex.size(), 2u);
    // Regular expressions are not sorted: "B.*" stays before "A+" because it was added first.
    EXPECT_EQ(slot.m_aRegex[0].m_sWord, u"B.*");
    EXPECT_EQ(slot.m_bBeyond, 0);
    ov::AddHiliteWord(config, 0, u"end", 1, HiliteRightAll | HiliteRightAllBeyond);
    // The mark belongs to the slot and is set as soon as one of its words has
    // HiliteRightAllBeyond.
    EXPECT_EQ(slot.m_bBeyond, 1);
    ov::AddHiliteWord(config, 7, u"bad", 1, 0);  // no such slot
}

TEST(HiliteWordsTest, DefaultWordsFollowTheCopiedConfiguration)
{
    struct CCase { uint8_t def; std::u16string name; size_t nCase; };
    // Words are added only for the settings 1 and 2 and only if the name matches in exact case:
    // "C++" brings the 133 words of kind 2, "c++" brings none.
    const CCase cases[] = {
        {0, u"C++", 0}, {3, u"C++", 0}, {1, u"Text", 0}, {1, u"C++", 133}, {2, u"C++", 133}, {1, u"c++", 0},
        {1, u"", 0},
    };
    for (const auto& c : cases) {
        CConfigCore config;
        CCustomizeInfo props{};
        props.Initialize();
        props.m_byteDefHighlight = c.def;
        std::copy(c.name.begin(), c.name.end(), props.m_szConfigCopiedFrom);
        // std::copy writes no terminator, so it is set here.
        props.m_szConfigCopiedFrom[c.name.size()] = 0;
        ov::AddDefaultHiliteWords(props, config, 3);
        EXPECT_EQ(config.m_aSlots[3].m_aCase.size(), c.nCase) << int(c.def);
    }
}

TEST(HiliteWordsTest, LowerDelimitersAndCaseClass)
{
    CConfigCore config;
    CCustomizeInfo& ci = config.m_CustomizeInfo;
    ov::MakeDefaultCustomizeInfo(2, ci);  // C++: "/*", "//", escape
    std::u16string longComment(16, u'X');
    // Sixteen units are copied and the last is then overwritten by the terminator, which leaves 15
    // letters X that must arrive as x.
    std::copy(longComment.begin(), longComment.end(), ci.m_szMultiCommentEnd);
    ci.m_szMultiCommentEnd[16 - 1] = 0;  // 15 units: still copied
    config.MakeLowerDelimiters(0);
    EXPECT_EQ(Text(config.m_aSlots[0].m_szLowerMultiBegin), u"/*");
    EXPECT_EQ(Text(config.m_aSlots[0].m_szLowerMultiEnd), std::u16string(15, u'x'));
    EXPECT_EQ(config.m_aSlots[0].m_chLowerEscape, u'\\');
    // In this test the class is 1 with ASCII letters in the delimiters, 2 as soon as a letter
    // beyond ASCII is among them and 0 without delimiters.
    EXPECT_EQ(config.m_byteCaseClass, 1);
    EXPECT_EQ(config.m_bNoDelimiter, 0);

    std::u16string cyrillic = u"\u0416--";
    std::copy(cyrillic.begin(), cyrillic.end(), ci.m_szNewLineComment2);
    ci.m_szNewLineComment2[cyrillic.size()] = 0;
    config.MakeLowerDelimiters(0);
    EXPECT_EQ(config.m_byteCaseClass, 2);
    // U+0416 is a Cyrillic capital and U+0436 its small form, so lowering is not limited to ASCII.
    EXPECT_EQ(config.m_aSlots[0].m_szLowerComment2[0], u'\u0436');

    ov::MakeDefaultCustomizeInfo(17, ci);  // Text: no delimiters
    config.MakeLowerDelimiters(0);
    EXPECT_EQ(config.m_bNoDelimiter, 1);
    EXPECT_EQ(config.m_byteCaseClass, 0);
}

// The same configuration object is used for both kinds, so members left from the first call could
// be mistaken for results of the second. ResetHiliteState must clear the tag and script
// delimiters.
TEST(HiliteWordsTest, ScriptDelimitersOnlyWithSpecialSyntax)
{
    CConfigCore config;
    ov::MakeDefaultCustomizeInfo(8, config.m_CustomizeInfo);  // PHP: "<?", "?>"
    config.MakeLowerDelimiters(6);
    EXPECT_EQ(Text(config.m_szLowerScriptBegin), u"<?");
    EXPECT_EQ(config.m_chLowerTagLeft, 0);
    ov::MakeDefaultCustomizeInfo(6, config.m_CustomizeInfo);  // HTML: tags
    config.MakeLowerDelimiters(0);
    EXPECT_EQ(config.m_chLowerTagLeft, u'<');
    config.ResetHiliteState();
    EXPECT_EQ(config.m_chLowerTagLeft, 0);
    EXPECT_EQ(config.m_szLowerScriptBegin[0], 0);
}

// Each call rebuilds both strings: going from 0x7 to 0x7F7 gives 3 + 4 + 3 = 10 pairs, not 13.
// With all 16 bits set only 15 pairs result, so one bit adds none. An opening bracket and its
// closing partner share an index.
TEST(HiliteWordsTest, BracketPairs)
{
    CConfigCore config;
    config.m_CustomizeInfo.m_wParenPairBits = 0x7;
    config.MakeParenPairs();
    EXPECT_EQ(config.m_sParenOpen, u"({[");
    EXPECT_EQ(config.m_sParenClose, u")}]");
    config.m_CustomizeInfo.m_wParenPairBits = 0x7F7;
    config.MakeParenPairs();
    EXPECT_EQ(config.m_sParenOpen.size(), 10u);
    EXPECT_EQ(config.m_sParenOpen.find(u'<'), std::u16string::npos);
    config.m_CustomizeInfo.m_wParenPairBits = 0xFFFF;
    config.MakeParenPairs();
    EXPECT_EQ(config.m_sParenOpen.size(), 15u);
    EXPECT_EQ(config.m_sParenClose.back(), u'\u3017');
}

} // namespace
