// The Hunspell speller over small committed dictionaries (UTF-8 and ISO-8859-1), its
// installation behind the core's spell hook, and the system dictionary when present.

#include "app/platform/spell/hunspell_speller.h"
#include "app/shell/app_info.h"
#include "core/runtime/host/doc_hooks.h"
#include "core/runtime/host/host_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace {

std::string Data(const char* name)
{
    return std::string(OV_TEST_DATA_DIR) + "/spell/" + name;
}

int Check(ov::CHunspellSpeller& speller, const std::u16string& word)
{
    return speller.Check(word.data(), word.data() + word.size());
}

struct CWord {
    const char* name;
    std::u16string word;
    int misspelt;
};

TEST(HunspellSpeller, Utf8Dictionary)
{
    auto speller = ov::CHunspellSpeller::Open(Data("tiny_utf8.aff"), Data("tiny_utf8.dic"));
    ASSERT_NE(speller, nullptr);
    EXPECT_EQ(speller->Encoding(), "UTF-8");
    const CWord words[] = {
        {"correct", u"receive", 0},        {"misspelt", u"recieve", 1},        {"apostrophe", u"don't", 0},
        {"apostrophe_wrong", u"dont't", 1}, {"non_ascii", u"caf\u00e9", 0},     {"diaeresis", u"na\u00efve", 0},
        {"greek", u"\u03bb\u03cc\u03b3\u03bf\u03c2", 0}, {"lone_surrogate", u"a\xD83D", 1},
        // Combining accents are composed before the dictionary is asked.
        {"decomposed_diaeresis", u"nai\u0308ve", 0}, {"decomposed_acute", u"cafe\u0301", 0},
        {"decomposed_misspelt", u"nai\u0308ev", 1},
    };
    for (const CWord& w : words)
        EXPECT_EQ(Check(*speller, w.word), w.misspelt) << w.name;
    EXPECT_EQ(speller->Check(nullptr, nullptr), 0);
}

// Words are converted to the dictionary's own encoding; one it cannot hold is misspelt.
TEST(HunspellSpeller, Latin1Dictionary)
{
    auto speller = ov::CHunspellSpeller::Open(Data("tiny_latin1.aff"), Data("tiny_latin1.dic"));
    ASSERT_NE(speller, nullptr);
    EXPECT_EQ(Check(*speller, u"caf\u00e9"), 0);
    EXPECT_EQ(Check(*speller, u"cafe"), 1);
    EXPECT_EQ(Check(*speller, u"cafe\u0301"), 0);
    EXPECT_EQ(Check(*speller, u"\u03bb\u03cc\u03b3\u03bf\u03c2"), 1);
}

TEST(HunspellSpeller, MissingFilesOpenNothing)
{
    EXPECT_EQ(ov::CHunspellSpeller::Open(Data("none.aff"), Data("none.dic")), nullptr);
    EXPECT_EQ(ov::CHunspellSpeller::Open(Data("tiny_utf8.aff"), Data("none.dic")), nullptr);
}

TEST(OVInstallSpeller, InstallsBehindTheSpellHook)
{
    const PFN_SPELL savedFn = g_HostSettings.m_pfnSpell;
    void* const savedContext = g_HostSettings.m_pSpellContext;
    ASSERT_TRUE(OVInstallSpeller(Data("tiny_utf8.aff"), Data("tiny_utf8.dic")));
    EXPECT_TRUE(IsSpellAvailableHost());
    const std::u16string bad = u"recieve", good = u"receive";
    EXPECT_EQ(SpellHost(bad.data(), bad.data() + bad.size()), 1);
    EXPECT_EQ(SpellHost(good.data(), good.data() + good.size()), 0);
    EXPECT_EQ(SpellHost(bad.data(), bad.data() + bad.size()), 1);  // from the cache
    EXPECT_FALSE(OVInstallSpeller(Data("none.aff"), Data("none.dic")));
    EXPECT_FALSE(IsSpellAvailableHost());
    g_HostSettings.m_pfnSpell = savedFn;
    g_HostSettings.m_pSpellContext = savedContext;
    OVForgetSpelling();
}

// The start's install: the hook is there at once and its first word waits for the
// dictionary; missing files leave spell checking unavailable.
TEST(OVInstallSpeller, AheadInstallsAtOnceAndTheFirstWordWaitsForTheDictionary)
{
    const PFN_SPELL savedFn = g_HostSettings.m_pfnSpell;
    void* const savedContext = g_HostSettings.m_pSpellContext;
    ASSERT_TRUE(OVInstallSpellerAhead(Data("tiny_utf8.aff"), Data("tiny_utf8.dic")));
    EXPECT_TRUE(IsSpellAvailableHost());
    const std::u16string bad = u"recieve", good = u"receive";
    EXPECT_EQ(SpellHost(bad.data(), bad.data() + bad.size()), 1);
    EXPECT_EQ(SpellHost(good.data(), good.data() + good.size()), 0);
    EXPECT_EQ(OVSpellCacheSize(), 2u);

    EXPECT_FALSE(OVInstallSpellerAhead(Data("tiny_utf8.aff"), Data("none.dic")));
    EXPECT_FALSE(IsSpellAvailableHost());
    EXPECT_EQ(OVSpellCacheSize(), 0u);

    g_HostSettings.m_pfnSpell = savedFn;
    g_HostSettings.m_pSpellContext = savedContext;
    OVForgetSpelling();
}

// A pair that is readable but does not open (its affix file names an encoding that does not
// exist) is told apart from a ready speller and from none: the hook alone would mark no word
// and read as a clean text.
TEST(OVInstallSpeller, APairThatFailsToOpenIsToldApartFromAReadyOne)
{
    const PFN_SPELL savedFn = g_HostSettings.m_pfnSpell;
    void* const savedContext = g_HostSettings.m_pSpellContext;
    EXPECT_EQ(ov::CHunspellSpeller::Open(Data("bad_encoding.aff"), Data("tiny_utf8.dic")), nullptr);

    ASSERT_TRUE(OVInstallSpellerAhead(Data("bad_encoding.aff"), Data("tiny_utf8.dic")));
    EXPECT_TRUE(IsSpellAvailableHost()) << "the hook is installed before the pair is read";
    EXPECT_EQ(OVSpellerStateNow(), OVSpellerState::Failed);
    const std::u16string bad = u"recieve";
    EXPECT_EQ(SpellHost(bad.data(), bad.data() + bad.size()), 0) << "a failed pair marks nothing";

    ASSERT_TRUE(OVInstallSpellerAhead(Data("tiny_utf8.aff"), Data("tiny_utf8.dic")));
    EXPECT_EQ(OVSpellerStateNow(), OVSpellerState::Ready);
    EXPECT_FALSE(OVInstallSpeller(Data("bad_encoding.aff"), Data("tiny_utf8.dic")));
    EXPECT_EQ(OVSpellerStateNow(), OVSpellerState::None);
    ASSERT_TRUE(OVInstallSpeller(Data("tiny_utf8.aff"), Data("tiny_utf8.dic")));
    EXPECT_EQ(OVSpellerStateNow(), OVSpellerState::Ready);
    EXPECT_FALSE(OVInstallSpellerAhead(Data("none.aff"), Data("none.dic")));
    EXPECT_EQ(OVSpellerStateNow(), OVSpellerState::None);

    g_HostSettings.m_pfnSpell = savedFn;
    g_HostSettings.m_pSpellContext = savedContext;
    OVForgetSpelling();
}

// The dictionary the application opens; CI installs it, so there its absence is a failure.
TEST(HunspellSpeller, SystemDictionary)
{
    struct stat st {};
    if (::stat(ov::DefaultSpellDic, &st) != 0) {
        if (std::getenv("CI"))
            FAIL() << ov::DefaultSpellDic << " is missing (package hunspell-en-us)";
        GTEST_SKIP() << ov::DefaultSpellDic << " is missing";
    }
    auto speller = ov::CHunspellSpeller::Open(ov::DefaultSpellAff, ov::DefaultSpellDic);
    ASSERT_NE(speller, nullptr);
    EXPECT_EQ(Check(*speller, u"recieve"), 1);
    EXPECT_EQ(Check(*speller, u"receive"), 0);
    EXPECT_EQ(Check(*speller, u"don't"), 0);
}

}  // namespace
