#include "core/settings/host_settings_store.h"

#include "core/runtime/host/host_settings.h"
#include "core/runtime/host/locale/number_locale.h"
#include "core/settings/settings_store.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr size_t HostKeyCount = 51;

ov::CMemorySettings Saved(const CHostSettings& settings, const CFuzzyCore& fuzzy = CFuzzyCore())
{
    ov::CMemorySettings store;
    ov::SaveHostSettings(store, settings, fuzzy);
    return store;
}

bool SameContents(const ov::CMemorySettings& a, const ov::CMemorySettings& b)
{
    return a.Ints() == b.Ints() && a.Strings() == b.Strings() && a.IntArrays() == b.IntArrays()
        && a.StringArrays() == b.StringArrays();
}

size_t HostKeysIn(const ov::CMemorySettings& store)
{
    size_t count = 0;
    for (const auto& entry : store.Ints())
        count += entry.first.rfind("host.", 0) == 0;
    for (const auto& entry : store.Strings())
        count += entry.first.rfind("host.", 0) == 0;
    return count;
}

// A store in which every saved value differs from the defaults.
ov::CMemorySettings ChangedStore()
{
    ov::CMemorySettings changed;
    const ov::CMemorySettings defaults = Saved(CHostSettings());
    for (const auto& [key, value] : defaults.Ints()) {
        if (key == "host.regexEngine")
            changed.SetInt(key, 1);
        else if (value == 0 || value == 1)
            changed.SetInt(key, 1 - value);  // flags flip; 0/1 numbers change too
        else
            changed.SetInt(key, value - 3);
    }
    for (const auto& [key, text] : defaults.Strings()) {
        std::u16string longer = text;
        longer.push_back(u'x');
        changed.SetString(key, longer);
    }
    return changed;
}

TEST(HostSettingsStoreTest, SavesEveryKeyAndRoundTripsChangedValues)
{
    const ov::CMemorySettings changed = ChangedStore();
    ASSERT_EQ(HostKeysIn(changed), HostKeyCount);

    CHostSettings settings;
    CFuzzyCore fuzzy;
    std::u16string alphanumeric;
    ov::LoadHostSettings(changed, settings, alphanumeric, fuzzy);
    ov::CMemorySettings resaved;
    ov::SaveHostSettings(resaved, settings, fuzzy);
    EXPECT_TRUE(SameContents(changed, resaved));
    EXPECT_EQ(settings.m_pszAlphanumericChars, alphanumeric.c_str());
    EXPECT_EQ(alphanumeric, u"_x");
}

TEST(HostSettingsStoreTest, EmptyStoreLeavesEveryFieldAsItWas)
{
    CHostSettings settings;
    std::u16string dummy;
    CFuzzyCore fuzzy;
    ov::LoadHostSettings(ChangedStore(), settings, dummy, fuzzy);
    const ov::CMemorySettings before = Saved(settings, fuzzy);
    const char16_t* alphanumeric = settings.m_pszAlphanumericChars;

    std::u16string untouched = u"untouched";
    ov::LoadHostSettings(ov::CMemorySettings(), settings, untouched, fuzzy);
    EXPECT_TRUE(SameContents(Saved(settings, fuzzy), before));
    EXPECT_EQ(settings.m_pszAlphanumericChars, alphanumeric);
    EXPECT_EQ(untouched, u"untouched");
}

TEST(HostSettingsStoreTest, LoadNarrowsStoredIntegersByFieldKind)
{
    struct CCase {
        const char* key;
        int64_t stored;
        int64_t nExpected;  // the field as it saves back
    };
    const CCase cases[] = {
        {"host.overwrite", 7, 1},                   // flag: any non-zero is true
        {"host.maxUndoLines", 4294967297LL, 1},     // u32: low 32 bits
        {"host.memoryThreshold", -1, 4294967295LL}, // u32 saves zero-extended
        {"host.maxThreads", 4294967295LL, -1},      // i32: low 32 bits, sign-extended
        {"host.headerType", 0x1FF, 0xFF},           // byte: low 8 bits
        {"host.regexEngine", 7, 2},                 // capped at 2
        {"host.regexEngine", 1, 1},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.key);
        ov::CMemorySettings store;
        store.SetInt(c.key, c.stored);
        CHostSettings settings;
        CFuzzyCore fuzzy;
        std::u16string alphanumeric;
        ov::LoadHostSettings(store, settings, alphanumeric, fuzzy);
        int64_t saved = 0;
        ASSERT_TRUE(Saved(settings).GetInt(c.key, saved));
        EXPECT_EQ(saved, c.nExpected);
    }
}

TEST(HostSettingsStoreTest, RegexEngineAboveTwoInTheRecordIsCappedEvenWithoutItsKey)
{
    CHostSettings settings;
    settings.m_nRegexEngine = 9;
    CFuzzyCore fuzzy;
    std::u16string alphanumeric;
    ov::LoadHostSettings(ov::CMemorySettings(), settings, alphanumeric, fuzzy);
    EXPECT_EQ(settings.m_nRegexEngine, 2);
}

TEST(HostSettingsStoreTest, FuzzyNumbersLoadIndependentlyAsLow32Bits)
{
    ov::CMemorySettings store;
    store.SetInt("fuzzy.percent", -1);
    CFuzzyCore fuzzy;
    ov::LoadFuzzySettings(store, fuzzy);
    EXPECT_EQ(fuzzy.m_nPercent, -1);
    EXPECT_EQ(fuzzy.m_nFlags, 0x4000u);
    EXPECT_EQ(fuzzy.m_nMaxEditDist, 2);

    store.SetInt("fuzzy.flags", 4294967301LL);
    ov::LoadFuzzySettings(store, fuzzy);
    EXPECT_EQ(fuzzy.m_nFlags, 5u);

    ov::CMemorySettings saved;
    ov::SaveFuzzySettings(saved, fuzzy);
    int64_t flags = 0;
    int64_t percent = 0;
    ASSERT_TRUE(saved.GetInt("fuzzy.flags", flags));
    ASSERT_TRUE(saved.GetInt("fuzzy.percent", percent));
    EXPECT_EQ(flags, 5);
    EXPECT_EQ(percent, -1);
}

// Restores the option globals that ApplyHostSettings writes.
class ApplyHostSettingsTest : public testing::Test {
protected:
    void TearDown() override { ov::ApplyHostSettings(CHostSettings()); }
};

TEST_F(ApplyHostSettingsTest, BringsValuesIntoRange)
{
    const int hardware = ov::ThreadCountFor(0, ov::HardwareThreadCount());
    struct CCase {
        const char* name;
        void (*set)(CHostSettings&);
        const int* global;
        int nExpected;
    };
    const CCase cases[] = {
        {"linesSearch -5", [](CHostSettings& s) { s.m_nLinesSearch = -5; }, &g_nLinesSearch, 0},
        {"linesSearch 20M", [](CHostSettings& s) { s.m_nLinesSearch = 20000000; }, &g_nLinesSearch, 10000000},
        {"maxSepWidth 0", [](CHostSettings& s) { s.m_nMaxSepWidth = 0; }, &g_nMaxSepWidth, 2},
        {"detectUTF8Size 0", [](CHostSettings& s) { s.m_nDetectUTF8Size = 0; }, &g_nDetectUTF8Size, 256},
        {"detectUTF8Size 100M", [](CHostSettings& s) { s.m_nDetectUTF8Size = 100000000; }, &g_nDetectUTF8Size,
         67108864},
        {"detectUTF8Size max", [](CHostSettings& s) { s.m_nDetectUTF8Size = 0xFFFFFFFF; }, &g_nDetectUTF8Size,
         67108864},
        {"disableCalcColor 5", [](CHostSettings& s) { s.m_nDisableCalcColor = 5; }, &g_nDisableCalcColor, 10000},
        {"disableCalcColor 2e9", [](CHostSettings& s) { s.m_nDisableCalcColor = 2000000000; },
         &g_nDisableCalcColor, 1000000000},
        {"maxThreads 5000", [](CHostSettings& s) { s.m_nMaxThreads = 5000; }, &g_nMaxThread, 1024},
        {"maxThreads 3", [](CHostSettings& s) { s.m_nMaxThreads = 3; }, &g_nMaxThread, 3},
        {"maxThreads 0", [](CHostSettings& s) { s.m_nMaxThreads = 0; }, &g_nMaxThread, hardware},
        {"maxThreads -3", [](CHostSettings& s) { s.m_nMaxThreads = -3; }, &g_nMaxThread, hardware},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CHostSettings settings;
        c.set(settings);
        ov::ApplyHostSettings(settings);
        EXPECT_EQ(*c.global, c.nExpected);
    }
}

TEST_F(ApplyHostSettingsTest, CharsToEscapeKeepAtMost31)
{
    CHostSettings settings;
    settings.m_sMDCharsToEscape = std::u16string(40, u'*');
    settings.m_sMDCharsToEscape[30] = u'[';
    ov::ApplyHostSettings(settings);
    EXPECT_EQ(std::u16string(g_szCharsToEscape), settings.m_sMDCharsToEscape.substr(0, 31));

    settings.m_sMDCharsToEscape.assign(1, u'#');
    ov::ApplyHostSettings(settings);
    EXPECT_EQ(std::u16string(g_szCharsToEscape), u"#");
}

TEST_F(ApplyHostSettingsTest, CopiesFlagsAndAmbiguousRule)
{
    CHostSettings settings;
    settings.m_bAssumeFixedWidthFont = true;
    settings.m_bTreatAmbiguousFull = true;
    ov::ApplyHostSettings(settings);
    EXPECT_TRUE(g_bAssumeFixedWidthFont);
    EXPECT_TRUE(g_bBasicAmbiguousWide);
    ov::ApplyHostSettings(CHostSettings());
    EXPECT_FALSE(g_bAssumeFixedWidthFont);
    EXPECT_FALSE(g_bBasicAmbiguousWide);
}

TEST_F(ApplyHostSettingsTest, WidthTableFollowsTheAmbiguousRuleOnlyWhenItChanges)
{
    constexpr char16_t Section = 0x00A7;   // ambiguous width
    constexpr char16_t MultiplyX = 0x2715; // wide only with the ambiguous rule
    ASSERT_FALSE(g_bBasicAmbiguousWide);
    EXPECT_EQ(g_abCharWidth[u'A'], 1);
    EXPECT_EQ(g_abCharWidth[0x4E00], 2);
    EXPECT_EQ(g_abCharWidth[Section], 1);
    EXPECT_EQ(g_abCharWidth[MultiplyX], 1);

    CHostSettings settings;
    settings.m_bTreatAmbiguousFull = true;
    ov::ApplyHostSettings(settings);
    EXPECT_EQ(g_abCharWidth[Section], 2);
    EXPECT_EQ(g_abCharWidth[MultiplyX], 2);
    EXPECT_EQ(g_abCharWidth[u'A'], 1);

    g_abCharWidth[u'A'] = 9;  // an unchanged rule must not rebuild the table
    ov::ApplyHostSettings(settings);
    EXPECT_EQ(g_abCharWidth[u'A'], 9);

    ov::ApplyHostSettings(CHostSettings());
    EXPECT_EQ(g_abCharWidth[u'A'], 1);
    EXPECT_EQ(g_abCharWidth[Section], 1);
    EXPECT_EQ(g_abCharWidth[MultiplyX], 1);
}

TEST_F(ApplyHostSettingsTest, SetsTheBasicNumberLocale)
{
    CHostSettings settings;
    settings.m_sNumberLocale = u"de-DE";
    settings.m_bNumberDigitGrouping = true;
    ov::ApplyHostSettings(settings);
    const CNumberLocale locale = BasicNumberLocale();
    EXPECT_EQ(locale.m_wchDec, u',');
    EXPECT_EQ(locale.m_wchThousand, u'.');
}

TEST(CharTablesTest, WordTypesAreFilledAtLoad)
{
    EXPECT_EQ(g_abBasicWordType[u'a'], 0);
    EXPECT_EQ(g_abBasicWordType[0x4E00], 2);
    EXPECT_EQ(g_abBasicWordType[0x3042], 3);
    EXPECT_EQ(g_abBasicWordType[0x30A2], 4);
}

}  // namespace
