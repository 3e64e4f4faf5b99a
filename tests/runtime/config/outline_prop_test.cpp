/*
 * Checks that outline settings survive a trip through an in-memory store, and that loading copes
 * with missing, uneven or oversized values. The first test saves a filled record, looks at the
 * stored keys, loads into a fresh record and compares the two. The parameterised test loads small
 * stores into a record that already has two rules, which tells appending from replacing.
 */
#include "core/runtime/config/outline_prop.h"

#include "core/settings/settings_store.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Texts repeat after seven entries ("px" for 0, 7, 14), so the round trip also shows that equal
// patterns are not merged.
std::vector<std::u16string> Texts(size_t count)
{
    std::vector<std::u16string> texts;
    for (size_t i = 0; i < count; ++i)
        texts.push_back(u"p" + std::u16string(i % 7 + 1, u'x'));
    return texts;
}

TEST(OutlinePropTest, SaveWritesEveryPatternAndLoadRoundTrips)
{
    COutlineProp saved;
    saved.m_nGuideInit = -7;
    saved.m_nAiAssistDelay = 0xFFFFFFFF;
    saved.m_byteIndentType = 0xFD;
    saved.m_sAiAssistExtraInstruction = u"more";
    for (const auto& text : Texts(70))
        saved.m_aRules.push_back({text, u"r", 1});
    ov::CMemorySettings store;
    ov::SaveOutlineStore(store, saved);
    // Counts keys over the four typed maps; a setting added to the save changes this total.
    EXPECT_EQ(store.Ints().size() + store.Strings().size() + store.IntArrays().size() + store.StringArrays().size(),
              15u);
    std::vector<std::u16string> match;
    store.GetStringArray("outline.match", match);
    EXPECT_EQ(match.size(), 70u);
    COutlineProp loaded;
    ov::LoadOutlineStore(store, loaded);
    ASSERT_EQ(loaded.m_aRules.size(), 64u);
    // Saving writes all 70 rules but loading stops at 64, so the source is cut to its first 64
    // before comparing.
    saved.m_aRules.resize(64);
    EXPECT_TRUE(loaded == saved);
}

// Each case starts from a record holding two patterns.
struct COutlineCase {
    const char* name;
    void (*fill)(ov::CMemorySettings&);
    std::vector<COutlineRule> rules;  // expected, after the two
    uint8_t indentType = 1;
    uint8_t guide = 0;
};

const COutlineRule First{u"one", u"1", 0};
const COutlineRule Second{u"two", u"2", 1};

class OutlineLoad : public ::testing::TestWithParam<COutlineCase> {};

TEST_P(OutlineLoad, AppendsToTheCallersList)
{
    const COutlineCase& c = GetParam();
    ov::CMemorySettings store;
    c.fill(store);
    COutlineProp prop;
    prop.m_aRules = {First, Second};
    ov::LoadOutlineStore(store, prop);
    std::vector<COutlineRule> expected{First, Second};
    expected.insert(expected.end(), c.rules.begin(), c.rules.end());
    EXPECT_EQ(prop.m_aRules, expected);
    EXPECT_EQ(prop.m_byteIndentType, c.indentType);
    EXPECT_EQ(prop.m_bGuide, c.guide);
}

const COutlineCase OutlineCases[] = {
    {"MissingReplacementsAndFlags",
     [](ov::CMemorySettings& s) {
         // The match array sets the number of rules: B and C lie past the single replacement and
         // are still added, with flag 0.
         s.SetStringArray("outline.match", {u"A", u"B", u"C"});
         s.SetStringArray("outline.replace", {u"X"});
     },
     {{u"A", u"X", 0}, {u"B", u"", 0}, {u"C", u"", 0}}},
    {"NoMatchKeyLeavesTheList",
     [](ov::CMemorySettings& s) {
         s.SetStringArray("outline.replace", {u"X"});
         s.SetIntArray("outline.regex", {1});
     },
     {}},
    {"FlagsTakeTheLowByte",
     [](ov::CMemorySettings& s) {
         s.SetStringArray("outline.match", {u"a", u"b"});
         // 2 stays 2 and 256 becomes 0; the 7 has no third pattern to belong to and is dropped.
         s.SetIntArray("outline.regex", {2, 256, 7});
     },
     {{u"a", u"", 2}, {u"b", u"", 0}}},
    {"EmptyArraysLeaveTheList",
     [](ov::CMemorySettings& s) {
         s.SetStringArray("outline.match", {});
         s.SetStringArray("outline.replace", {});
         s.SetIntArray("outline.regex", {});
     },
     {}},
    {"IndentTypeLowByteGuideZeroOrOne",
     [](ov::CMemorySettings& s) {
         // 261 is 256 + 5, so 5 remains, while the guide's 7 becomes 1 instead of keeping its low
         // byte.
         s.SetInt("outline.indentType", 261);
         s.SetInt("outline.guide", 7);
     },
     {},
     5,
     1},
};

INSTANTIATE_TEST_SUITE_P(Cases, OutlineLoad, ::testing::ValuesIn(OutlineCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
