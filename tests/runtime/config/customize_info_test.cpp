/*
 * Exercises the settings record CCustomizeInfo: its defaults, its copying and comparison, and its
 * way through a settings store. Tests start from a filled record, change single members and then
 * check either operator== or the members after a load. Saving and loading use an in-memory store
 * whose keys are "cust." plus the member name, with a slot number for fonts and ".face" for their
 * names. Loading writes into an existing record, so what that record held before the call shows
 * through wherever a key is absent or has an unusable form.
 */
#include "core/runtime/config/customize_info.h"

#include "core/settings/settings_store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

CCustomizeInfo Initialized()
{
    CCustomizeInfo info{};
    info.Initialize();
    return info;
}

// Reads up to the first zero unit, so a comparison through this helper says nothing about the
// units after a terminator, and the array passed in must contain one.
std::u16string Text(const char16_t* text)
{
    return text;
}

TEST(CustomizeInfoTest, DefaultsOfTheRecord)
{
    const CCustomizeInfo info = Initialized();
    EXPECT_EQ(info.m_ptShowScrollBar.x, 1);
    EXPECT_EQ(info.m_ptShowScrollBar.y, 1);
    // Members of different widths and signs are widened to int64_t to fit one table. The name is
    // printed on a mismatch because the value alone would not tell which row failed.
    const struct { const char* name; int64_t value, expected; } ints[] = {
        {"m_nPrinterMarginTop", info.m_nPrinterMarginTop, 1000}, {"m_nTabSpace", info.m_nTabSpace, 8},
        {"m_nEncodingRead", info.m_nEncodingRead, 65536}, {"m_wParenPairBits", info.m_wParenPairBits, 0x7F7},
        {"m_nAS", info.m_nAS, 0x1E7}, {"m_byteDefHighlight", info.m_byteDefHighlight, 1},
        {"m_nEncodingNew", info.m_nEncodingNew, 65001}, {"m_nIndentSpace", info.m_nIndentSpace, 8},
        {"m_byteSmoothScrollSpeed", info.m_byteSmoothScrollSpeed, 5}, {"m_byteScrollFlagsEx", info.m_byteScrollFlagsEx, 4},
        {"m_byteCharCheck", info.m_byteCharCheck, 7}, {"m_chKanjiInChar", info.m_chKanjiInChar, u'B'},
        {"m_chKanjiOutChar", info.m_chKanjiOutChar, u'B'}, {"m_bShowLogicalLine", info.m_bShowLogicalLine, 1},
        {"m_byteDetectSV", info.m_byteDetectSV, 1}, {"m_nLineSpace", info.m_nLineSpace, 2},
        {"m_bWordWrap", info.m_bWordWrap, 1}, {"m_bSignatureWrite", info.m_bSignatureWrite, 1},
        {"m_nWrapMode", info.m_nWrapMode, 0}, {"m_chEscape", info.m_chEscape, 0},
    };
    for (const auto& c : ints)
        EXPECT_EQ(c.value, c.expected) << c.name;
    EXPECT_EQ(Text(info.m_szHeader), u"&f");
    EXPECT_EQ(Text(info.m_szFooter), u"Page &p/&a");
    EXPECT_EQ(Text(info.m_szPrefix), u">");
    EXPECT_EQ(Text(info.m_szKinsokuBegin), u"!?%)]},.:;");
    EXPECT_EQ(Text(info.m_szKinsokuEnd), u"([{");
    EXPECT_EQ(Text(info.m_szPrefixList), u">|");
    EXPECT_EQ(Text(info.m_szConfigCopiedFrom), u"");
    // The two queries must disagree for the default record: something is checked, but not
    // everything.
    EXPECT_TRUE(info.IsSpellInCheckedAny());
    EXPECT_FALSE(info.IsSpellInCheckedAll());
}

TEST(CustomizeInfoTest, UrlCharacterClasses)
{
    const CCustomizeInfo info = Initialized();
    // The cast to uint8_t avoids a negative index on platforms where char is signed.
    for (char ch : std::string("#$%&*+-/09=@AZaz\\^_~"))
        EXPECT_EQ(info.m_abUrlChar[static_cast<uint8_t>(ch)], 1) << ch;
    for (char ch : std::string("!'(),.:;?"))
        EXPECT_EQ(info.m_abUrlChar[static_cast<uint8_t>(ch)], 2) << ch;
    // Tab and 0x7F have no visible form, so the failure text prints the number of the character.
    for (char ch : std::string(" \"<>[]`{|}\t\x7f"))
        EXPECT_EQ(info.m_abUrlChar[static_cast<uint8_t>(ch)], 0) << int(ch);
}

TEST(CustomizeInfoTest, FontsPerSlotAndUiLanguage)
{
    CCustomizeInfo info = Initialized();
    // A negative lfHeight asks for a character height rather than a cell height. The rows with
    // Consolas expect -15 and those with another face -16, the same for screen and print.
    const struct { int slot; uint8_t charSet; std::u16string face; int height; } cases[] = {
        {0, 1, u"Consolas", -15}, {4, 134, u"Microsoft YaHei UI", -16}, {5, 136, u"Microsoft JhengHei UI", -16},
        {9, 128, u"MS Gothic", -16}, {10, 129, u"Malgun Gothic", -16}, {11, 222, u"Cordia New", -16},
        {14, 0, u"Consolas", -15}, {15, 255, u"Consolas", -15}, {19, 1, u"Consolas", -15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slot);
        EXPECT_EQ(info.m_alfScreen[c.slot].lfCharSet, c.charSet);
        EXPECT_EQ(Text(info.m_alfScreen[c.slot].lfFaceName), c.face);
        EXPECT_EQ(info.m_alfScreen[c.slot].lfHeight, c.height);
        EXPECT_EQ(info.m_alfPrint[c.slot].lfHeight, c.height);
        EXPECT_EQ(info.m_alfScreen[c.slot].lfWidth, 0);
    }
    // Each font array has 20 slots, so -1 and 40 lie outside them and must still give the general
    // height -15.
    EXPECT_EQ(info.GetDefaultFontHeight(3), -15);
    EXPECT_EQ(info.GetDefaultFontHeight(12), -15);
    EXPECT_EQ(info.GetDefaultFontHeight(-1), -15);
    EXPECT_EQ(info.GetDefaultFontHeight(40), -15);

    // The value is copied because a later setenv may invalidate the pointer from getenv.
    // Afterwards the pointer only tells whether the variable existed, so that an unset one is
    // removed again instead of being left empty.
    const char* old = std::getenv("LANGUAGE");
    const std::string saved = old ? old : "";
    setenv("LANGUAGE", "ja", 1);
    // A second Initialize on the same record must pick up the new language: slot 9 changes from
    // "MS Gothic" to its Japanese name in both font arrays.
    info.Initialize();
    EXPECT_EQ(Text(info.m_alfScreen[9].lfFaceName), u"\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF");
    EXPECT_EQ(Text(info.m_alfPrint[9].lfFaceName), u"\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF");
    if (old)
        setenv("LANGUAGE", saved.c_str(), 1);
    else
        unsetenv("LANGUAGE");
}

TEST(CustomizeInfoTest, CopyAndCompareIgnoreUnitsAfterTerminators)
{
    CCustomizeInfo a = Initialized();
    CCustomizeInfo b = Initialized();
    b.m_szHeader[5] = u'x';         // after the terminator of "&f"
    b.m_alfPrint[3].lfFaceName[20] = u'y';
    EXPECT_TRUE(a == b);
    a.assign(b);
    EXPECT_EQ(a.m_szHeader[5], 0);  // units after a terminator are not copied
    // From here on one member changes at a time, and assign restores equality before the next
    // change. Otherwise an earlier difference would hide a member that operator== does not
    // compare.
    b.m_nTabSpace = 3;
    EXPECT_FALSE(a == b);
    a.assign(b);
    EXPECT_TRUE(a == b);
    b.m_szFooter[0] = u'Q';
    EXPECT_FALSE(a == b);
    a.assign(b);
    b.m_alfScreen[7].lfWeight = 700;
    EXPECT_FALSE(a == b);
    a.assign(b);
    EXPECT_EQ(a.m_alfScreen[7].lfWeight, 700);
    b.m_abUrlChar[65] = 2;
    EXPECT_FALSE(a == b);
}

TEST(CustomizeInfoTest, StoreRoundTripsEveryMember)
{
    // The values sit at the edges of their types: -1 and -7 must keep their sign, while 0xFFFFFFFF
    // and 0xFFFF must come back as the same large numbers.
    CCustomizeInfo saved = Initialized();
    saved.m_nTabSpace = -1;
    saved.m_bQuoteType = 5;
    saved.m_nAS = 0xFFFFFFFF;
    saved.m_nLineSpace = -7;
    saved.m_chTagRight = 0xFFFF;
    saved.m_alfPrint[7].lfWeight = 700;
    saved.m_alfPrint[7].lfItalic = 1;
    std::fill(std::begin(saved.m_szDefExt), std::end(saved.m_szDefExt), u'e');  // no terminator
    ov::CMemorySettings store;
    ov::SaveCustomizeInfoStore(store, saved);
    // The counts are exact, so adding or removing a stored member means updating them here.
    EXPECT_EQ(store.Ints().size(), 153u);
    EXPECT_EQ(store.Strings().size(), 62u);      // 22 texts and 40 faces
    // One array for each of the 40 fonts, plus m_ptShowScrollBar and m_abUrlChar.
    EXPECT_EQ(store.IntArrays().size(), 42u);

    CCustomizeInfo loaded{};
    // Starting from the defaults of another kind exposes a member that is not loaded, wherever
    // those defaults differ from the saved record.
    ov::MakeDefaultCustomizeInfo(6, loaded);
    ov::LoadCustomizeInfoStore(store, loaded);
    EXPECT_EQ(Text(loaded.m_szDefExt), std::u16string(127, u'e'));
    // The saved text fills all 128 units, while loading keeps 127 and a terminator. The last unit
    // is cleared so that the two records can be equal.
    saved.m_szDefExt[127] = 0;
    EXPECT_TRUE(loaded == saved);
    EXPECT_EQ(loaded.m_nAS, 0xFFFFFFFFu);
    EXPECT_EQ(loaded.m_nTabSpace, -1);
}

TEST(CustomizeInfoTest, StoreReadingRules)
{
    ov::CMemorySettings store;
    // Integers are cut to the width of their member: 300 leaves 300 - 256 = 44.
    store.SetInt("cust.m_nWrapMode", 300);
    // m_bShowEOF only has to come out true, whereas m_bQuoteType and m_bRenameBackup must keep the
    // 5 itself despite the same prefix.
    store.SetInt("cust.m_bShowEOF", 5);
    store.SetInt("cust.m_bQuoteType", 5);
    store.SetInt("cust.m_bRenameBackup", 5);
    // A point needs two numbers; with three the key is ignored and x stays 1.
    store.SetIntArray("cust.m_ptShowScrollBar", {3, 4, 5});
    // Ten classes for 128 places: 258 becomes 258 - 256 = 2 at index 9, and the places after it
    // are set to 0. Index 65, the letter A with default class 1, shows that old values do not
    // survive.
    store.SetIntArray("cust.m_abUrlChar", {2, 2, 2, 2, 2, 2, 2, 2, 2, 258});
    // A font needs 13 numbers. With twelve the whole slot is skipped, including the face stored
    // beside them.
    store.SetIntArray("cust.m_alfPrint.7", std::vector<int64_t>(12, 9));
    store.SetString("cust.m_alfPrint.7.face", u"Ignored");
    store.SetIntArray("cust.m_alfScreen.2", std::vector<int64_t>(13, 1));
    store.SetString("cust.m_alfScreen.3.face", std::u16string(40, u'f'));
    // Each number is cut as well: 0x1FF leaves 0xFF in the one-byte lfItalic.
    store.SetIntArray("cust.m_alfScreen.3", std::vector<int64_t>(13, 0x1FF));
    // 115 of the 200 units remain, because the member holds 116 with its terminator.
    store.SetString("cust.m_szHeader", std::u16string(200, u'h'));
    store.SetString("cust.m_szFooter", u"");
    store.SetString("cust.m_nTabSpace", u"12");  // wrong kind: left alone
    CCustomizeInfo info = Initialized();
    ov::LoadCustomizeInfoStore(store, info);
    EXPECT_EQ(info.m_nWrapMode, 44);
    EXPECT_TRUE(info.m_bShowEOF);
    EXPECT_EQ(info.m_bQuoteType, 5);
    EXPECT_EQ(info.m_bRenameBackup, 5);
    EXPECT_EQ(info.m_ptShowScrollBar.x, 1);
    EXPECT_EQ(info.m_abUrlChar[9], 2);
    EXPECT_EQ(info.m_abUrlChar[10], 0);
    EXPECT_EQ(info.m_abUrlChar[65], 0);
    EXPECT_EQ(info.m_alfPrint[7].lfCharSet, 161);
    EXPECT_EQ(Text(info.m_alfPrint[7].lfFaceName), u"Consolas");
    EXPECT_EQ(info.m_alfScreen[2].lfHeight, 1);
    EXPECT_EQ(Text(info.m_alfScreen[2].lfFaceName), u"Consolas");  // no face key: kept
    EXPECT_EQ(Text(info.m_alfScreen[3].lfFaceName), std::u16string(31, u'f'));
    EXPECT_EQ(info.m_alfScreen[3].lfItalic, 0xFF);
    EXPECT_EQ(Text(info.m_szHeader), std::u16string(115, u'h'));
    EXPECT_EQ(Text(info.m_szFooter), u"");
    EXPECT_EQ(info.m_nTabSpace, 8);

    // 77 differs from the default 8, so the comparison would fail if loading from an empty store
    // reset the record.
    CCustomizeInfo untouched = Initialized();
    untouched.m_nTabSpace = 77;
    CCustomizeInfo copy = untouched;
    ov::LoadCustomizeInfoStore(ov::CMemorySettings(), copy);
    EXPECT_TRUE(copy == untouched);
}

// Texts are cut to their capacity minus one unit at a character boundary;
// an empty text clears the member.
TEST(CustomizeInfoTest, StoreCutsTextsAndFaces)
{
    // The pair takes indexes 114 and 115, but only 115 units fit. A plain cut would leave half a
    // character, so the whole pair goes and 114 units remain.
    const std::u16string pairAtHeaderCut = std::u16string(114, u'h') + u"\U0001F600" + u"tail";
    // A face holds 31 units, so the pair at indexes 30 and 31 would be split and is dropped.
    const std::u16string pairAtFaceCut = std::u16string(30, u'f') + u"\U0001F600";
    // 29 units and the pair make exactly 31: the pair stays and only the g is lost.
    const std::u16string pairBeforeFaceCut = std::u16string(29, u'f') + u"\U0001F600" + u"g";
    ov::CMemorySettings store;
    store.SetString("cust.m_szHeader", pairAtHeaderCut);
    store.SetString("cust.m_alfScreen.1.face", pairAtFaceCut);
    store.SetIntArray("cust.m_alfScreen.1", std::vector<int64_t>(13, 2));
    store.SetString("cust.m_alfScreen.2.face", pairBeforeFaceCut);
    store.SetIntArray("cust.m_alfScreen.2", std::vector<int64_t>(13, 2));
    store.SetString("cust.m_szPrefix", u"");
    // Index 127 gets a value of its own, so that the last place can be told from its neighbours.
    std::vector<int64_t> url(200, 3);
    url[127] = 1;
    store.SetIntArray("cust.m_abUrlChar", url);
    CCustomizeInfo info = Initialized();
    // The test for clearing would prove nothing if the default prefix were already empty.
    ASSERT_NE(Text(info.m_szPrefix), u"");
    ov::LoadCustomizeInfoStore(store, info);
    const struct { const char* what; std::u16string got, expected; } cases[] = {
        {"header, pair at the cut", Text(info.m_szHeader), std::u16string(114, u'h')},
        {"face, pair at the cut", Text(info.m_alfScreen[1].lfFaceName), std::u16string(30, u'f')},
        {"face, pair before the cut", Text(info.m_alfScreen[2].lfFaceName), std::u16string(29, u'f') + u"\U0001F600"},
        {"empty text clears", Text(info.m_szPrefix), u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.expected) << c.what;
    EXPECT_EQ(info.m_abUrlChar[0], 3);
    EXPECT_EQ(info.m_abUrlChar[127], 1);  // elements beyond 128 are ignored
}

} // namespace
