#include "core/runtime/config/config_core.h"

#include "core/runtime/host/host_settings.h"
#include "core/settings/settings_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <utility>

namespace {

void SetCopiedFrom(CCustomizeInfo& ci, std::u16string_view name)
{
    std::copy(name.begin(), name.end(), ci.m_szConfigCopiedFrom);
    ci.m_szConfigCopiedFrom[name.size()] = 0;
}

std::vector<int64_t> IntArray(const ov::CMemorySettings& store, const char* key)
{
    std::vector<int64_t> values;
    store.GetIntArray(key, values);
    return values;
}

TEST(ConfigStoreTest, MissingVersionOrOnlyVersionGivesDefaults)
{
    CConfigCore config;
    config.m_CustomizeInfo.m_nTabSpace = 3;
    ov::AddHiliteWord(config, 0, u"x", 1, 0);
    ov::CMemorySettings store;
    store.SetIntArray("color.text", {1, 2, 3});
    EXPECT_FALSE(ov::LoadConfig(store, config));
    EXPECT_EQ(config.m_CustomizeInfo.m_nTabSpace, 8);
    EXPECT_TRUE(config.m_aSlots[0].m_aNoCase.empty());
    EXPECT_EQ(config.m_ColorInfo.m_adwTextColor[1], 0xFFFFFFFCu);  // the stored colours were not read

    store.SetInt("version", 1);
    store.SetIntArray("color.text", {});
    EXPECT_TRUE(ov::LoadConfig(store, config));
    CCustomizeInfo initial{};
    initial.Initialize();
    EXPECT_TRUE(config.m_CustomizeInfo == initial);
    EXPECT_EQ(config.m_ColorInfo.GetCount(), 105u);
    EXPECT_EQ(config.m_ColorInfo.m_adwBackColor[ovColorHighlight1], 0x00FFFFu);
    EXPECT_TRUE(config.m_aSlots[0].m_aCase.empty());
    EXPECT_EQ(config.m_nPrefixLen, 1);
    EXPECT_EQ(config.m_OutlineProp.m_sAiAssistDontShowAfter, u".\u3002");

    g_HostSettings.m_bDarkTheme = true;
    EXPECT_TRUE(ov::LoadConfig(store, config));
    EXPECT_EQ(config.m_ColorInfo.m_adwTextColor[0], 0xE0FFFCu);
    g_HostSettings.m_bDarkTheme = false;
}

TEST(ConfigStoreTest, ColourArraysOverwriteAndGrow)
{
    ov::CMemorySettings store;
    store.SetInt("version", 1);
    store.SetIntArray("color.text", {0x123456, 4294967293});
    std::vector<int64_t> longer(110, 0x10);
    store.SetIntArray("color.back", longer);
    CConfigCore config;
    ASSERT_TRUE(ov::LoadConfig(store, config));
    EXPECT_EQ(config.m_ColorInfo.m_adwTextColor[0], 0x123456u);
    EXPECT_EQ(config.m_ColorInfo.m_adwTextColor[1], ColorInherit);
    EXPECT_EQ(config.m_ColorInfo.m_adwTextColor[24], 0xFF8000u);  // beyond the stored length: default kept
    EXPECT_EQ(config.m_ColorInfo.m_adwBackColor.size(), 110u);
    EXPECT_EQ(config.m_ColorInfo.m_adwTextColor.size(), 110u);  // the four arrays grow together
}

// The four colour arrays always keep one length, 105 items plus 0 to 29
// extra ones; a malformed store loads what is valid and lists the rest.
TEST(ConfigStoreTest, ColourArraysKeepOneLengthWithinTheLimit)
{
    using CDrop = std::tuple<std::string, size_t, size_t>;
    auto counting = [](size_t n) {
        std::vector<int64_t> v(n);
        for (size_t i = 0; i < n; ++i)
            v[i] = int64_t(i);
        return v;
    };
    struct CCase {
        const char* name;
        std::vector<std::pair<const char*, std::vector<int64_t>>> arrays;
        size_t length;
        std::vector<CDrop> drops;
    };
    const CCase Cases[] = {
        {"text_too_long", {{"color.text", counting(158)}}, 134, {{"color.text", 134, 24}}},
        {"back_grows_all", {{"color.back", counting(110)}}, 110, {}},
        {"mixed_lengths", {{"color.text", counting(120)}, {"color.back", counting(140)}, {"color.attr", counting(100)}},
         134, {{"color.back", 134, 6}}},
        {"all_too_long", {{"color.text", counting(135)}, {"color.back", counting(135)}, {"color.attr", counting(135)},
                          {"color.line", counting(135)}},
         134, {{"color.text", 134, 1}, {"color.back", 134, 1}, {"color.attr", 134, 1}, {"color.line", 134, 1}}},
        {"short_only", {{"color.line", counting(3)}}, 105, {}},
        {"values_outside_32_bits", {{"color.text", {1, int64_t(1) << 40, -1, int64_t(INT32_MIN) - 1, 4294967293}}},
         105, {{"color.text", 1, 1}, {"color.text", 3, 1}}},
    };
    for (const auto& c : Cases) {
        SCOPED_TRACE(c.name);
        ov::CMemorySettings store;
        store.SetInt("version", 1);
        for (const auto& [key, values] : c.arrays)
            store.SetIntArray(key, values);
        CConfigCore config;
        std::vector<ov::CConfigLoadDrop> dropped;
        ASSERT_TRUE(ov::LoadConfig(store, config, &dropped));
        const CColorInfo& colors = config.m_ColorInfo;
        EXPECT_EQ(colors.m_adwTextColor.size(), c.length);
        EXPECT_EQ(colors.m_adwBackColor.size(), c.length);
        EXPECT_EQ(colors.m_anAttr.size(), c.length);
        EXPECT_EQ(colors.m_adwLineColor.size(), c.length);
        std::vector<CDrop> drops;
        for (const auto& d : dropped)
            drops.emplace_back(d.key, d.first, d.count);
        EXPECT_EQ(drops, c.drops);
        // What fits is loaded: every stored 32-bit value within the length.
        for (const auto& [key, values] : c.arrays) {
            std::vector<int64_t> saved;
            ov::CMemorySettings out;
            ov::SaveConfig(out, config);
            ASSERT_TRUE(out.GetIntArray(key, saved));
            ASSERT_EQ(saved.size(), c.length);
            for (size_t i = 0; i < std::min(values.size(), c.length); ++i) {
                if (values[i] >= INT32_MIN && values[i] <= int64_t(UINT32_MAX)) {
                    EXPECT_EQ(saved[i], int64_t(uint32_t(values[i]))) << key << " " << i;
                }
            }
        }
    }
    // Extra items a shorter array does not store take item 4's entry, as
    // added items do.
    ov::CMemorySettings store;
    store.SetInt("version", 1);
    store.SetIntArray("color.text", counting(120));
    CConfigCore config;
    std::vector<ov::CConfigLoadDrop> dropped;
    ASSERT_TRUE(ov::LoadConfig(store, config, &dropped));
    EXPECT_EQ(config.m_ColorInfo.m_adwBackColor[119], config.m_ColorInfo.m_adwBackColor[4]);
    EXPECT_TRUE(dropped.empty());
}

TEST(ConfigStoreTest, HiliteWordsWithoutColourAreListed)
{
    CConfigCore saved;
    saved.m_CustomizeInfo.m_byteDefHighlight = 0;
    ov::CMemorySettings store;
    ov::SaveConfig(store, saved);
    store.SetStringArray("hilite.word", {u"one", u"two", u"three"});
    store.SetIntArray("hilite.color", {1});
    store.SetIntArray("hilite.flags", {0, 0});
    CConfigCore loaded;
    std::vector<ov::CConfigLoadDrop> dropped;
    ASSERT_TRUE(ov::LoadConfig(store, loaded, &dropped));
    EXPECT_EQ(loaded.m_aSlots[0].m_aNoCase.size(), 1u);
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_EQ(dropped[0].key, "hilite.word");
    EXPECT_EQ(dropped[0].first, 1u);
    EXPECT_EQ(dropped[0].count, 2u);
}


TEST(ConfigStoreTest, RoundTripKeepsMarkersGuidesFacesAndOutline)
{
    CConfigCore saved;
    saved.m_sName = u"Mine";
    saved.m_ColorInfo.m_adwTextColor[5] = ColorInherit;
    saved.m_ColorInfo.m_adwLineColor[5] = ColorDefault;
    saved.m_ColorInfo.m_anAttr[7] = 6;
    saved.m_setGuides = {80, 120};
    saved.m_asFaces = {u"Mono", u"Sans"};
    saved.m_OutlineProp.m_aRules.push_back({u"^#", u"", 1});
    saved.m_OutlineProp.m_nGuideInit = 3;
    saved.m_CustomizeInfo.m_nTabSpace = 2;
    ov::CMemorySettings store;
    ov::SaveConfig(store, saved);
    EXPECT_EQ(IntArray(store, "color.text")[5], 4294967293);
    EXPECT_EQ(IntArray(store, "color.line")[5], 4294967294);
    EXPECT_EQ(IntArray(store, "guides"), (std::vector<int64_t>{80, 120}));

    store.SetIntArray("guides", {120, 80, 80, 4294967296 + 7});
    store.SetStringArray("faces", {u"Mono", u"", u"Sans"});
    CConfigCore loaded;
    ASSERT_TRUE(ov::LoadConfig(store, loaded));
    EXPECT_EQ(loaded.m_sName, u"Mine");
    EXPECT_EQ(loaded.m_ColorInfo.m_adwTextColor, saved.m_ColorInfo.m_adwTextColor);
    EXPECT_EQ(loaded.m_ColorInfo.m_adwLineColor, saved.m_ColorInfo.m_adwLineColor);
    EXPECT_EQ(loaded.m_ColorInfo.m_anAttr, saved.m_ColorInfo.m_anAttr);
    EXPECT_EQ(loaded.m_setGuides, (std::set<int32_t>{7, 80, 120}));
    EXPECT_EQ(loaded.m_asFaces, saved.m_asFaces);
    EXPECT_TRUE(loaded.m_OutlineProp == saved.m_OutlineProp);
    EXPECT_TRUE(loaded.m_CustomizeInfo == saved.m_CustomizeInfo);
}

TEST(ConfigStoreTest, OwnWordsRoundTripByDefaultHighlightMode)
{
    for (uint8_t def : {0, 2}) {
        SCOPED_TRACE(int(def));
        CConfigCore saved;
        saved.m_CustomizeInfo.m_byteDefHighlight = def;
        SetCopiedFrom(saved.m_CustomizeInfo, u"JSON");
        if (def == 2)
            ov::AddDefaultHiliteWords(saved.m_CustomizeInfo, saved, 0);
        ov::AddHiliteWord(saved, 0, u"Mine", 7, HiliteCase | HiliteWholeWord);
        ov::AddHiliteWord(saved, 0, u"x+", -2, HiliteRegExp | HiliteInsideTag);
        ov::AddHiliteWord(saved, 0, u"tail", 2, HiliteRightAll | HiliteRightAllBeyond);
        ov::CMemorySettings store;
        ov::SaveConfig(store, saved);
        std::vector<std::u16string> words;
        ASSERT_TRUE(store.GetStringArray("hilite.word", words));
        EXPECT_EQ(words, (std::vector<std::u16string>{u"x+", u"Mine", u"tail"}));  // regex, case, no case
        EXPECT_EQ(IntArray(store, "hilite.color"), (std::vector<int64_t>{-2, 7, 2}));
        EXPECT_EQ(IntArray(store, "hilite.flags"), (std::vector<int64_t>{34, 17, 12}));

        CConfigCore loaded;
        ASSERT_TRUE(ov::LoadConfig(store, loaded));
        const CHiliteSlot& slot = loaded.m_aSlots[0];
        EXPECT_EQ(slot.m_aCase, saved.m_aSlots[0].m_aCase);
        EXPECT_EQ(slot.m_aNoCase, saved.m_aSlots[0].m_aNoCase);
        EXPECT_EQ(slot.m_aRegex, saved.m_aSlots[0].m_aRegex);
        EXPECT_EQ(slot.m_bBeyond, 1);
        EXPECT_EQ(slot.m_awFirstCase[u'M'], 1);
        EXPECT_EQ(slot.m_awFirstNoCase[u't'], 1);
        EXPECT_EQ(slot.m_awFirstNoCase[u'M'], 0);
    }
}

TEST(ConfigStoreTest, BuiltInWordsAloneSaveEmptyArrays)
{
    CConfigCore saved;
    saved.m_CustomizeInfo.m_byteDefHighlight = 2;
    SetCopiedFrom(saved.m_CustomizeInfo, u"C++");
    ov::AddDefaultHiliteWords(saved.m_CustomizeInfo, saved, 0);
    ov::CMemorySettings store;
    ov::SaveConfig(store, saved);
    std::vector<std::u16string> words{u"stale"};
    ASSERT_TRUE(store.GetStringArray("hilite.word", words));
    EXPECT_TRUE(words.empty());
    EXPECT_TRUE(IntArray(store, "hilite.flags").empty());
    CConfigCore loaded;
    ASSERT_TRUE(ov::LoadConfig(store, loaded));
    EXPECT_EQ(loaded.m_aSlots[0].m_aCase.size(), 133u);
    EXPECT_EQ(loaded.m_aSlots[0].m_awFirstCase[u'#'], 1);
}

TEST(ConfigStoreTest, BuiltInOnlyModeStoresAndReadsNoWords)
{
    CConfigCore saved;  // m_byteDefHighlight 1
    SetCopiedFrom(saved.m_CustomizeInfo, u"JSON");
    ov::AddHiliteWord(saved, 0, u"own", 1, 0);
    ov::CMemorySettings store;
    ov::SaveConfig(store, saved);
    std::vector<std::u16string> words;
    EXPECT_FALSE(store.GetStringArray("hilite.word", words));
    store.SetStringArray("hilite.word", {u"ignored"});
    store.SetIntArray("hilite.color", {1});
    store.SetIntArray("hilite.flags", {0});
    CConfigCore loaded;
    ASSERT_TRUE(ov::LoadConfig(store, loaded));
    EXPECT_EQ(loaded.m_aSlots[0].m_aCase.size(), 3u);  // JSON's built-in words only
    EXPECT_TRUE(loaded.m_aSlots[0].m_aNoCase.empty());
}

TEST(ConfigStoreTest, SpecialSyntaxKeepsOwnWordsInSlotSix)
{
    CConfigCore saved;
    saved.m_CustomizeInfo.m_byteDefHighlight = 0;
    saved.m_CustomizeInfo.m_nSpecialSyntax = 2;
    ov::AddHiliteWord(saved, 6, u"six", 1, 0);
    ov::AddHiliteWord(saved, 0, u"zero", 1, 0);
    ov::CMemorySettings store;
    ov::SaveConfig(store, saved);
    std::vector<std::u16string> words;
    store.GetStringArray("hilite.word", words);
    EXPECT_EQ(words, std::vector<std::u16string>{u"six"});
    CConfigCore loaded;
    ASSERT_TRUE(ov::LoadConfig(store, loaded));
    EXPECT_EQ(loaded.m_aSlots[6].m_aNoCase.size(), 1u);
    EXPECT_EQ(loaded.m_aSlots[6].m_bUsed, 1);
    EXPECT_TRUE(loaded.m_aSlots[0].m_aNoCase.empty());
}

TEST(ConfigStoreTest, WordArraysOfDifferentLengthsAndRefusedWords)
{
    ov::CMemorySettings store;
    store.SetInt("version", 1);
    store.SetInt("cust.m_byteDefHighlight", 0);
    store.SetStringArray("hilite.word", {u"a", u"b", u"", u"d"});
    store.SetIntArray("hilite.color", {1, 0xFF, 3, 4});   // 0xFF is colour -1: skipped
    store.SetIntArray("hilite.flags", {0, 0, 0});
    CConfigCore loaded;
    ASSERT_TRUE(ov::LoadConfig(store, loaded));
    ASSERT_EQ(loaded.m_aSlots[0].m_aNoCase.size(), 1u);
    EXPECT_EQ(loaded.m_aSlots[0].m_aNoCase[0].m_sWord, u"a");
}

TEST(ConfigStoreTest, AttributesOfAnotherConfigurationFillASlot)
{
    CConfigCore config;
    ov::MakeDefaultCustomizeInfo(17, config.m_CustomizeInfo);
    ov::AddHiliteWord(config, 2, u"old", 1, 0);
    ov::CMemorySettings other;
    other.SetInt("version", 1);
    other.SetString("cust.m_szNewLineComment1", u"\u0416");
    EXPECT_TRUE(ov::LoadConfigAttrFromStore(&other, config, 2, 2));  // C++ words, Cyrillic comment
    EXPECT_EQ(config.m_byteCaseClass, 2);
    EXPECT_EQ(config.m_aSlots[2].m_aCase.size(), 133u);
    EXPECT_TRUE(config.m_aSlots[2].m_aNoCase.empty());
    EXPECT_EQ(config.m_aSlots[2].m_szLowerComment1[0], u'\u0436');
    EXPECT_EQ(config.m_aSlots[2].m_chLowerEscape, u'\\');
    EXPECT_FALSE(ov::LoadConfigAttrFromStore(nullptr, config, 3, 6));  // class already 2
    EXPECT_EQ(config.m_aSlots[3].m_aNoCase.size(), 439u);

    CConfigCore fresh;
    ov::MakeDefaultCustomizeInfo(17, fresh.m_CustomizeInfo);
    fresh.MakeLowerDelimiters(0);
    EXPECT_FALSE(ov::LoadConfigAttrFromStore(nullptr, fresh, 1, 14));  // "=begin": ASCII letters, class 1
    EXPECT_EQ(fresh.m_byteCaseClass, 1);
    EXPECT_FALSE(ov::LoadConfigAttrFromStore(nullptr, fresh, 9, 2));
}

} // namespace
