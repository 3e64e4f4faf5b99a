// Default colours and highlight words: automatic colours made readable on light and dark
// backgrounds, the own words as one list and back with the default-words mode kept honest,
// and expression words that do not compile kept in the record and in its file.

#include "app/settings/config/config_colours.h"

#include "app/settings/config/config_files.h"
#include "core/runtime/config/hilite_store.h"
#include "tests/app/settings/config/config_test_support.h"

#include <gtest/gtest.h>

namespace {

// Both special values lie above 0xFFFFFF, so no 24-bit colour can be mistaken for them. The cases
// expect them back unchanged wherever an entry has to stay automatic or has to go on following the
// first one.
constexpr uint32_t Auto = 0xFFFFFFFEu, Same = 0xFFFFFFFDu, White = 0xFFFFFF;

// The attribute and line arrays take their length from the text array alone, so a caller must pass
// as many backgrounds as texts to get a record whose arrays agree.
CColorInfo Colours(std::vector<uint32_t> text, std::vector<uint32_t> back)
{
    CColorInfo c;
    c.m_adwTextColor = std::move(text);
    c.m_adwBackColor = std::move(back);
    // OVResolveDefaultColors skips a record with uneven arrays, so without this filling every case
    // would come back unresolved.
    c.m_anAttr.assign(c.m_adwTextColor.size(), 0);
    c.m_adwLineColor.assign(c.m_adwTextColor.size(), Auto);
    return c;
}

TEST(ConfigColours, AutomaticColoursBecomeReadableOnTheirBackgrounds)
{
    // Entry 0 is the base the other entries fall back on. In the first case its automatic
    // background becomes 0x262D30, and entry 2, whose background is Same, gets white text because
    // it is drawn on that dark colour. In "automatic_text_on_black" entry 1 would take over the
    // white text of entry 0 on its own white background, so it gets 0 instead, while entry 2, Same
    // in both, stays as it is.
    struct CCase {
        const char* name;
        std::vector<uint32_t> text, back;
        std::vector<uint32_t> wantText, wantBack;
    } cases[] = {
        {"white_text_on_automatic_background", {White, Auto, Auto, 0x00FF00}, {Auto, Auto, Same, Auto},
         {White, White, White, 0x00FF00}, {0x262D30, 0x262D30, Same, 0x262D30}},
        {"system_white_text_on_automatic_background", {0xFFFFFFFCu, Auto}, {Auto, Auto},
         {0xFFFFFFFCu, White}, {0x262D30, 0x262D30}},
        {"automatic_text_and_background", {Auto, Auto, Same}, {Auto, Auto, Auto},
         {Auto, Auto, Same}, {Auto, Auto, Auto}},
        {"automatic_text_on_black", {Auto, Same, Same, Auto, Auto}, {0x000000, White, Same, 0x101010, White},
         {White, 0, Same, White, Auto}, {0x000000, White, Same, 0x101010, White}},
        {"automatic_text_on_light_first_dark_later", {0x202020, Auto, Auto}, {0xEEEEEE, 0x000000, Same},
         {0x202020, White, Auto}, {0xEEEEEE, 0x000000, Same}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CColorInfo colours = Colours(c.text, c.back);
        OVResolveDefaultColors(colours);
        EXPECT_EQ(colours.m_adwTextColor, c.wantText);
        EXPECT_EQ(colours.m_adwBackColor, c.wantBack);
    }
    // Arrays of different lengths, or none, are left alone.
    CColorInfo uneven = Colours({Auto, Auto}, {0x000000, 0x000000});
    // Three attributes now stand against two colours. Automatic text on 0x000000 would otherwise
    // turn white, so finding it still automatic shows that the length check came first.
    uneven.m_anAttr.push_back(0);
    OVResolveDefaultColors(uneven);
    EXPECT_EQ(uneven.m_adwTextColor, (std::vector<uint32_t> {Auto, Auto}));
    CColorInfo empty;
    OVResolveDefaultColors(empty);
    EXPECT_TRUE(empty.m_adwTextColor.empty());
}

CHilite Word(const char16_t* text, uint64_t flags, int8_t colour = 1)
{
    return ov::MakeHiliteEntry(text, colour, flags);
}

std::vector<std::u16string> Texts(const CHiliteList& list)
{
    std::vector<std::u16string> texts;
    for (const CHilite& h : list)
        texts.push_back(h.m_sWord);
    return texts;
}

TEST(ConfigColours, WordsAreFiledByKindAndComeBackInWordOrder)
{
    CConfigCore config;
    config.m_CustomizeInfo.m_byteDefHighlight = 0;
    // "Beta" and "Zed" carry no case flag and are stored in lower case, which makes "Beta" and
    // "beta" equal entries that are both kept. The empty word and the one of 10001 units are
    // dropped, and "a(" is filed although it cannot compile.
    OVSetHighlightWords(config, {Word(u"Beta", 0), Word(u"alpha", HiliteCase), Word(u"beta", 0),
                                 Word(u"b+", HiliteRegExp), Word(u"", 0), CHilite(Word(u"Zed", HiliteRightAllBeyond)),
                                 Word(std::u16string(10001, u'x').c_str(), 0), Word(u"a(", HiliteRegExp)});
    const CHiliteSlot& slot = config.m_aSlots[0];
    EXPECT_EQ(Texts(slot.m_aCase), (std::vector<std::u16string> {u"alpha"}));
    EXPECT_EQ(Texts(slot.m_aNoCase), (std::vector<std::u16string> {u"beta", u"beta", u"zed"}));
    // Expressions keep the order they were given in, here "b+" before "a(", while the plain words
    // are sorted.
    EXPECT_EQ(Texts(slot.m_aRegex), (std::vector<std::u16string> {u"b+", u"a("}));
    // The flag on the single word "Zed" is enough to set this for the whole slot.
    EXPECT_EQ(slot.m_bBeyond, 1);
    // The tables hold the index of the first word with that initial plus one, so 0 is free to mean
    // that there is none: "alpha" at index 0 gives 1, and "a" gives 0 in the other table because
    // "alpha" was filed by case.
    EXPECT_EQ(slot.m_awFirstCase[u'a'], 1);
    EXPECT_EQ(slot.m_awFirstNoCase[u'b'], 1);
    EXPECT_EQ(slot.m_awFirstNoCase[u'a'], 0);
    EXPECT_EQ(Texts(OVHighlightWords(config)),
              (std::vector<std::u16string> {u"b+", u"a(", u"alpha", u"beta", u"beta", u"zed"}));
    // HTML-embedded configurations keep their own words in the last slot.
    CConfigCore embedded;
    embedded.m_CustomizeInfo.m_byteDefHighlight = 0;
    embedded.m_CustomizeInfo.m_nSpecialSyntax = 2;
    OVSetHighlightWords(embedded, {Word(u"tag", 0)});
    // An empty slot 0 shows that the setter chose another slot, and the next check that the getter
    // looks in the same one.
    EXPECT_TRUE(embedded.m_aSlots[0].m_aNoCase.empty());
    EXPECT_EQ(Texts(OVHighlightWords(embedded)), (std::vector<std::u16string> {u"tag"}));

    // Units are compared by value, so "B" (0x42) comes before "a" (0x61), and a prefix comes
    // before the longer word. Equal words must give false, as the standard sort functions require
    // of a comparison.
    struct COrder {
        const char16_t *a, *b;
        bool before;
    } order[] = {{u"ab", u"abc", true}, {u"abc", u"ab", false}, {u"B", u"a", true}, {u"a", u"a", false}};
    for (const COrder& o : order)
        EXPECT_EQ(CompareHilite(Word(o.a, 0), Word(o.b, 0)), o.before) << U16ToUtf8(o.a) << " " << U16ToUtf8(o.b);
}

TEST(ConfigColours, TheDefaultWordsModeFollowsTheList)
{
    CConfigTestHome home;
    // A list that lacks a default word can no longer be described as the defaults plus own words,
    // so mode 2 falls to 0. Adding a word to mode 1 leaves every default in place and gives 2.
    struct CCase {
        const char* name;
        uint8_t mode;
        bool dropOne;  // one default word left out, else one word added
        uint8_t want;
    } cases[] = {{"mode_2_losing_a_default", 2, true, 0}, {"mode_1_adding_a_word", 1, false, 2},
                 {"mode_2_adding_a_word", 2, false, 2}, {"mode_0_stays", 0, false, 0}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CConfigCore config;
        bool own = false;
        OVLoadConfiguration(u"C++", config, own);
        // Set after the load, which fills the record, and before the words are read and written
        // back, so both calls work under the mode of the case.
        config.m_CustomizeInfo.m_byteDefHighlight = c.mode;
        CHiliteList words = OVHighlightWords(config);
        // Has to stop the test: on an empty list the erase below would be handed the end iterator,
        // which is undefined behaviour.
        ASSERT_FALSE(words.empty());
        if (c.dropOne)
            words.erase(words.begin() + ptrdiff_t(words.size() / 2));
        else
            words.push_back(Word(u"myword", 0));
        OVSetHighlightWords(config, words);
        EXPECT_EQ(config.m_CustomizeInfo.m_byteDefHighlight, c.want);
    }
}

TEST(ConfigColours, AnExpressionThatDoesNotCompileStaysInTheRecordAndItsFile)
{
    CConfigTestHome home;
    CConfigCore config;
    bool own = false;
    OVLoadConfiguration(u"Mine", config, own);
    config.m_CustomizeInfo.m_byteDefHighlight = 0;
    OVSetHighlightWords(config, {Word(u"x+", HiliteRegExp), Word(u"(", HiliteRegExp), Word(u"y[0-9]", HiliteRegExp),
                                 Word(u"plain", 0)});
    // The result lists just the words that failed; the slot itself keeps all three, in their
    // order.
    const CHiliteList failed = OVCompileHighlightRegex(config);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].m_sWord, u"(");
    EXPECT_EQ(Texts(config.m_aSlots[0].m_aRegex), (std::vector<std::u16string> {u"x+", u"(", u"y[0-9]"}));
    // The pointers run parallel to m_aRegex, with null at the index of a word that failed. Code
    // that pairs the two by index relies on that gap, and has to test for null before using an
    // entry.
    const std::vector<CRegex*> compiled = OVCompiledHighlightRegex(config, 0);
    ASSERT_EQ(compiled.size(), 3u);
    EXPECT_NE(compiled[0], nullptr);
    EXPECT_EQ(compiled[1], nullptr);
    EXPECT_NE(compiled[2], nullptr);
    EXPECT_TRUE(OVCompiledHighlightRegex(config, 1).empty());

    // A save for another change keeps the word.
    config.m_CustomizeInfo.m_nTabSpace = 3;
    ASSERT_TRUE(OVSaveConfiguration(config, false));
    OVFreeHighlightRegex(config);
    OVFreeHighlightRegex(config);  // nothing held: nothing happens
    EXPECT_TRUE(OVCompiledHighlightRegex(config, 0).empty());
    CConfigCore loaded;
    OVLoadConfiguration(u"Mine", loaded, own);
    EXPECT_EQ(Texts(loaded.m_aSlots[0].m_aRegex), (std::vector<std::u16string> {u"x+", u"(", u"y[0-9]"}));
    // The bad word fails again after the round trip, so it was stored as an expression and not
    // turned into a plain word.
    EXPECT_EQ(OVCompileHighlightRegex(loaded).size(), 1u);
    // This record was compiled separately, so freeing the expressions of the first one did not
    // cover it.
    OVFreeHighlightRegex(loaded);
}

}  // namespace
