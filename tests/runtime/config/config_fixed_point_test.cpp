// A configuration's settings file must not change when nothing changed: the
// sync hashes it, and a changed hash after a restart sends a new version.

#include "core/runtime/config/config_core.h"

#include "core/settings/settings_json.h"
#include "core/settings/settings_store.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

class CSeed {
public:
    explicit CSeed(uint32_t seed) : m_state(seed * 2654435761u + 1) {}
    uint32_t Next(uint32_t bound)
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return m_state % bound;
    }

private:
    uint32_t m_state;
};

// A text of `length` units from a small alphabet; with `pairAtCut`, a
// surrogate pair straddles the unit `cut` - 1, where a capacity cut falls.
std::u16string SeededText(CSeed& seed, size_t length, bool pairAtCut, size_t cut)
{
    static constexpr char16_t Alphabet[] = u"aAbBzZ \u00C4\u00E4\u3042";
    std::u16string text;
    for (size_t i = 0; i < length; ++i)
        text.push_back(Alphabet[seed.Next(10)]);
    if (pairAtCut && cut >= 1 && cut < length) {
        text[cut - 1] = 0xD83D;
        text[cut] = 0xDE00;
    }
    return text;
}

// A store as a user or another machine may have written it: texts at and
// beyond their capacities, equal highlight texts with different colours.
ov::CMemorySettings SeededStore(uint32_t n)
{
    CSeed seed(n);
    ov::CMemorySettings store;
    store.SetInt("version", 1);
    store.SetString("name", SeededText(seed, 1 + seed.Next(8), false, 0));
    const bool pair = seed.Next(2) == 0;
    store.SetString("cust.m_szHeader", SeededText(seed, 114 + seed.Next(4), pair, 115));
    store.SetString("cust.m_szPrefix", SeededText(seed, 78 + seed.Next(4), pair, 79));
    store.SetString("cust.m_szMultiCommentBegin", SeededText(seed, seed.Next(18), pair, 15));
    store.SetString("cust.m_alfScreen.3.face", SeededText(seed, 30 + seed.Next(4), pair, 31));
    store.SetIntArray("cust.m_alfScreen.3", {-13, 0, 0, 0, 400, 0, 0, 0, 1, 0, 0, 0, 0});
    const int64_t defHighlight = seed.Next(4);
    store.SetInt("cust.m_byteDefHighlight", defHighlight);
    if (seed.Next(3) == 0)
        store.SetString("cust.m_szConfigCopiedFrom", u"C++");
    store.SetInt("cust.m_nSpecialSyntax", seed.Next(5) == 0 ? 2 : 0);
    std::vector<std::u16string> words;
    std::vector<int64_t> colors, flags;
    static constexpr const char16_t* Texts[] = {u"if", u"If", u"same", u"SAME", u"x+", u"while", u"\U0001F600"};
    static constexpr int64_t Flags[] = {0, 16, 2, 18, 1, 8, 32, 64};
    for (uint32_t i = 0, count = seed.Next(40); i < count; ++i) {
        words.push_back(seed.Next(10) == 0 ? SeededText(seed, 9999 + seed.Next(3), false, 0) : Texts[seed.Next(7)]);
        colors.push_back(seed.Next(10) == 0 ? 255 : int64_t(seed.Next(8)) - 1);
        flags.push_back(Flags[seed.Next(8)]);
    }
    store.SetStringArray("hilite.word", words);
    store.SetIntArray("hilite.color", colors);
    store.SetIntArray("hilite.flags", flags);
    std::vector<std::u16string> match;
    for (uint32_t i = 0, count = seed.Next(3) == 0 ? 70 : seed.Next(4); i < count; ++i)
        match.push_back(SeededText(seed, 1 + seed.Next(5), false, 0));
    store.SetStringArray("outline.match", match);
    store.SetStringArray("faces", {u"Mono", u"", SeededText(seed, 3, false, 0)});
    store.SetIntArray("guides", {int64_t(seed.Next(100)), 8, 8});
    return store;
}

// Load the store, save the configuration, and return the file's text.
std::string Trip(const ov::CMemorySettings& store)
{
    CConfigCore config;
    std::vector<ov::CConfigLoadDrop> dropped;
    EXPECT_TRUE(ov::LoadConfig(store, config, &dropped));
    ov::CMemorySettings saved;
    ov::SaveConfig(saved, config);
    return ov::SettingsToJson(saved);
}

TEST(ConfigFixedPointTest, SaveOfALoadedFileWritesTheSameBytes)
{
    for (uint32_t n = 0; n < 2000; ++n) {
        std::string text = Trip(SeededStore(n));
        ASSERT_FALSE(text.empty()) << n;
        for (int trip = 2; trip <= 3; ++trip) {
            ov::CMemorySettings read;
            ASSERT_TRUE(ov::SettingsFromJson(text.data(), text.size(), read)) << n;
            const std::string again = Trip(read);
            ASSERT_EQ(again, text) << "configuration " << n << ", trip " << trip;
            text = again;
        }
    }
}

TEST(ConfigFixedPointTest, EqualTextsKeepTheirColoursThroughCycles)
{
    ov::CMemorySettings store;
    store.SetInt("version", 1);
    store.SetInt("cust.m_byteDefHighlight", 0);
    store.SetStringArray("hilite.word", {u"same", u"Same"});
    store.SetIntArray("hilite.color", {1, 2});
    store.SetIntArray("hilite.flags", {0, 0});
    for (int cycle = 0; cycle < 3; ++cycle) {
        CConfigCore config;
        ASSERT_TRUE(ov::LoadConfig(store, config));
        const CHiliteList& list = config.m_aSlots[0].m_aNoCase;
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list[0].m_nColor, 1) << cycle;
        EXPECT_EQ(list[1].m_nColor, 2) << cycle;
        store = ov::CMemorySettings();
        ov::SaveConfig(store, config);
        std::vector<int64_t> colors;
        store.GetIntArray("hilite.color", colors);
        EXPECT_EQ(colors, (std::vector<int64_t>{1, 2})) << cycle;
    }
}

} // namespace
