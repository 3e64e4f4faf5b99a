/*
 * Saves lists of AI prompts to an in-memory settings store, loads them back and checks which
 * stored data is taken or refused. The store holds one array per prompt field, and the same index
 * in each array belongs to the same prompt. The load cases start from a good save of three
 * prompts, change the stored arrays and then load. A load either replaces the caller's list or
 * fails and leaves it as it was.
 */
#include "core/settings/ai_prompts_store.h"

#include "tests/settings/list_store_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using ov::CAIItemCore;
using ov::CMemorySettings;
using ov::test::IsEmptyStore;

CAIItemCore Prompt(std::u16string name, std::u16string text)
{
    CAIItemCore p;
    p.m_strName = std::move(name);
    p.m_strPrompt = std::move(text);
    return p;
}

// Names repeat after 26 prompts but the text then grows by one character, so no two prompts are
// equal: 0 is "pa" with "x", 26 is "pa" with "xx". A lost, repeated or swapped entry therefore
// shows in a comparison.
std::vector<CAIItemCore> Prompts(size_t n)
{
    std::vector<CAIItemCore> prompts;
    for (size_t i = 0; i < n; ++i)
        prompts.push_back(Prompt(u"p" + std::u16string(1, char16_t(u'a' + i % 26)), std::u16string(i / 26 + 1, u'x')));
    return prompts;
}

TEST(AIPromptsStore, NewRecordDefaults)
{
    const CAIItemCore p;
    EXPECT_EQ(p.m_nFlags, 0x6006u);
    EXPECT_EQ(p.m_nMaxTokens, 4096);
    EXPECT_EQ(p.m_nTemperature, 0);
    EXPECT_EQ(p.m_nImageSize, 0);
    EXPECT_EQ(p.m_nFlags2, 0);
}

TEST(AIPromptsStore, RoundTripKeepsEveryField)
{
    // A million characters show that neither saving nor loading cuts a long text.
    CAIItemCore p = Prompt(u"name", std::u16string(1000000, u'q'));
    p.m_strModel = u"m1";
    p.m_strModel2 = u"m2";
    p.m_nFlags = 0xFFFFFFFFu;
    p.m_nMaxTokens = INT32_MIN;
    p.m_nTemperature = -7;
    p.m_nImageSize = INT32_MAX;
    p.m_nFlags2 = -1;
    CMemorySettings store;
    // The second prompt has only default values, so its entries must keep their place in the
    // arrays too.
    ASSERT_TRUE(ov::SaveAIPrompts(store, {p, CAIItemCore()}));
    // Looks at the stored number because the round trip alone would miss a sign extension: -1 cut
    // to 32 bits also loads as 0xFFFFFFFF.
    std::vector<int64_t> flags;
    ASSERT_TRUE(store.GetIntArray("ai.flags", flags));
    EXPECT_EQ(flags[0], 0xFFFFFFFFll);  // zero-extended
    std::vector<CAIItemCore> loaded;
    ASSERT_TRUE(ov::LoadAIPrompts(store, loaded));
    EXPECT_EQ(loaded, (std::vector<CAIItemCore>{p, CAIItemCore()}));
}

// One change to a good store and its expected outcome. The check runs only after a successful load
// and may be null.
struct CLoadCase {
    const char* name;
    std::function<void(CMemorySettings&)> change;
    bool ok;
    std::function<void(const std::vector<CAIItemCore>&)> check;
};

class AIPromptsLoad : public testing::TestWithParam<CLoadCase> {};

TEST_P(AIPromptsLoad, TakesOrRefusesTheList)
{
    const CLoadCase& c = GetParam();
    CMemorySettings store;
    ASSERT_TRUE(ov::SaveAIPrompts(store, Prompts(3)));
    c.change(store);
    // The old entry must survive a refused load and must be gone after a successful one, which
    // replaces the list instead of adding to it.
    std::vector<CAIItemCore> prompts = {Prompt(u"old", u"")};
    // Stops the test on a wrong result, since the checks index into the loaded list.
    ASSERT_EQ(ov::LoadAIPrompts(store, prompts), c.ok);
    if (!c.ok)
        EXPECT_EQ(prompts, std::vector<CAIItemCore>{Prompt(u"old", u"")});
    else if (c.check)
        c.check(prompts);
}

// Arrays are read and written whole, so one entry is changed in a copy that is then put back. The
// index must be below the array's length, here 0 to 2.
void SetIntAt(CMemorySettings& store, const char* key, size_t i, int64_t value)
{
    std::vector<int64_t> values;
    ASSERT_TRUE(store.GetIntArray(key, values));
    values[i] = value;
    store.SetIntArray(key, values);
}

// Signed fields are limited to the 32-bit range, while flags keep their low 32 bits. So 5000000000
// loads as INT32_MAX and 0xFFFFFFFF in a signed field does too, not as -1, but 4294967296 as flags
// loads as 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, AIPromptsLoad,
    testing::Values(
        CLoadCase{"NineEmptyArrays", [](CMemorySettings& s) { ASSERT_TRUE(ov::SaveAIPrompts(s, {})); }, true,
                  [](const std::vector<CAIItemCore>& p) { EXPECT_TRUE(p.empty()); }},
        CLoadCase{"Load1024",
                  [](CMemorySettings& s) {
                      s = CMemorySettings();
                      ASSERT_TRUE(ov::SaveAIPrompts(s, Prompts(1024)));
                  },
                  true, [](const std::vector<CAIItemCore>& p) { EXPECT_EQ(p, Prompts(1024)); }},
        CLoadCase{"Refuse1025",
                  [](CMemorySettings& s) {
                      // The saver itself refuses 1025 prompts, so 1024 are saved and each array
                      // then gets one more entry. The lengths stay equal, which leaves the count
                      // as the reason for the refusal.
                      ASSERT_TRUE(ov::SaveAIPrompts(s, Prompts(1024)));
                      // Walks a copy of the map, because the body writes to the store.
                      for (const auto& [key, texts] : std::map(s.StringArrays())) {
                          auto more = texts;
                          more.push_back(u"x");
                          s.SetStringArray(key, more);
                      }
                      for (const auto& [key, ints] : std::map(s.IntArrays())) {
                          auto more = ints;
                          more.push_back(0);
                          s.SetIntArray(key, more);
                      }
                  },
                  false, nullptr},
        CLoadCase{"MaxTokensSaturatedUp", [](CMemorySettings& s) { SetIntAt(s, "ai.maxTokens", 1, 5000000000); }, true,
                  [](const std::vector<CAIItemCore>& p) { EXPECT_EQ(p[1].m_nMaxTokens, INT32_MAX); }},
        CLoadCase{"TemperatureSaturatedDown",
                  [](CMemorySettings& s) { SetIntAt(s, "ai.temperature", 0, -5000000000); }, true,
                  [](const std::vector<CAIItemCore>& p) { EXPECT_EQ(p[0].m_nTemperature, INT32_MIN); }},
        CLoadCase{"Flags2Saturated", [](CMemorySettings& s) { SetIntAt(s, "ai.flags2", 2, 0xFFFFFFFFll); }, true,
                  [](const std::vector<CAIItemCore>& p) { EXPECT_EQ(p[2].m_nFlags2, INT32_MAX); }},
        CLoadCase{"FlagsCutTo32Bits", [](CMemorySettings& s) { SetIntAt(s, "ai.flags", 0, 4294967296ll); }, true,
                  [](const std::vector<CAIItemCore>& p) { EXPECT_EQ(p[0].m_nFlags, 0u); }},
        CLoadCase{"ImageSizeShort",
                  [](CMemorySettings& s) { s.SetIntArray("ai.imageSize", {0, 0}); }, false, nullptr},
        CLoadCase{"ModelMissing",
                  [](CMemorySettings& s) {
                      // Builds the store again without "ai.model2", so that the key is absent
                      // rather than present with an empty array.
                      CMemorySettings copy;
                      for (const auto& [key, texts] : s.StringArrays())
                          if (key != "ai.model2")
                              copy.SetStringArray(key, texts);
                      for (const auto& [key, ints] : s.IntArrays())
                          copy.SetIntArray(key, ints);
                      s = copy;
                  },
                  false, nullptr}),
    [](const testing::TestParamInfo<CLoadCase>& info) { return std::string(info.param.name); });

TEST(AIPromptsStore, SaverRefuses1025Prompts)
{
    CMemorySettings store;
    EXPECT_FALSE(ov::SaveAIPrompts(store, Prompts(1025)));
    // A refused save must write nothing, not even some of the arrays.
    EXPECT_TRUE(IsEmptyStore(store));
}

}  // namespace
