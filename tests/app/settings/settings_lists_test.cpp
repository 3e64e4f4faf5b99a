// The lists kept in Settings.json: URI schemes (order, capitals, schemes that are off,
// validity), stored menus (removed, kinds out of range, the cache after a new start),
// active-string items and the separated-values modes beside other writers' keys.

#include "app/settings/settings_lists.h"
#include "app/settings/app_settings.h"
#include "app/shell/app_info.h"
#include "core/runtime/config/active_items.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/host_settings.h"
#include "core/settings/menu_entry.h"
#include "core/settings/menu_store.h"
#include "core/settings/settings_store.h"
#include "tests/app/settings/settings_test_home.h"

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <functional>
#include <string>

namespace {

// Covers the lists kept in Settings.json together with their copies in memory. One parameterised
// test runs the named cases, each in its own settings home, and puts the global URI array back
// afterwards because OVSetUriSchemes changes it. Cases write through the setters, call
// OVForgetCachedLists where the next read must come from the file, and use ReadSettings to look at
// raw keys. Scheme validity has a test of its own, as it depends on the locale of the process.
ov::CMemorySettings ReadSettings()
{
    ov::CMemorySettings store;
    EXPECT_TRUE(OVReadSettingsFile(OVSettingsFileURL(OVSettingsFileName), store));
    return store;
}

struct CListCase {
    const char* name;
    std::function<void()> run;
};

const CListCase ListCases[] = {
    {"schemes_are_stored_and_applied_in_unit_order_capitals_first_off_ones_kept_out",
     [] {
         // Sorting is by code unit, so "Z" (0x5A) comes before "f" (0x66). The scheme that is off
         // stays in the stored list with its flag but is left out of g_UriArray.
         ASSERT_TRUE(OVSetUriSchemes({{"https://", true}, {"ftp://", true}, {"Zed:", true}, {"gopher://", false}}).Ok());
         const std::vector<COVUriScheme> stored = OVUriSchemes();
         const std::vector<COVUriScheme> want = {
             {"Zed:", true}, {"ftp://", true}, {"gopher://", false}, {"https://", true}};
         EXPECT_EQ(stored, want);
         EXPECT_EQ(g_UriArray, (std::vector<std::u16string>{u"Zed:", u"ftp://", u"https://"}));
     }},
    {"missing_file_gives_the_built_in_schemes",
     [] {
         const std::vector<COVUriScheme> schemes = OVUriSchemes();
         ASSERT_EQ(schemes.size(), 20u);
         EXPECT_EQ(schemes.front(), (COVUriScheme{"callto://", false}));
         EXPECT_EQ(schemes.back(), (COVUriScheme{"zoiper://", false}));
         std::vector<std::string> on;
         for (const COVUriScheme& s : schemes)
             if (s.on)
                 on.push_back(s.scheme);
         EXPECT_EQ(on, (std::vector<std::string>{"file:", "http://", "https://", "mailto:", "www."}));
         EXPECT_EQ(schemes, OVDefaultUriSchemes());
     }},
    {"a_removed_menu_is_not_stored_also_after_the_next_start",
     [] {
         std::vector<ov::CMenuEntry> menu = {{u"", u"", 100, 0, ov::MenuCommand}};
         ASSERT_TRUE(OVSetStoredMenu(2, &menu).Ok());
         std::vector<ov::CMenuEntry> read;
         EXPECT_TRUE(OVStoredMenu(2, read));
         EXPECT_EQ(read, menu);
         ASSERT_TRUE(OVSetStoredMenu(2, nullptr).Ok());
         // The output starts filled, so finding it empty afterwards proves that a failed read
         // clears it and does not leave old entries behind.
         read = menu;
         EXPECT_FALSE(OVStoredMenu(2, read));
         EXPECT_TRUE(read.empty());
         OVForgetCachedLists();  // a new start reads the file again
         read = menu;
         EXPECT_FALSE(OVStoredMenu(2, read));
         EXPECT_TRUE(read.empty());
         // Starting at -1 shows that the 0 came from the file: a removed menu is recorded by an
         // explicit custom key of 0, not by a missing one.
         int64_t custom = -1;
         EXPECT_TRUE(ReadSettings().GetInt("menu." + ov::MenuKeyName(2) + ".custom", custom));
         EXPECT_EQ(custom, 0);
     }},
    {"kinds_14_and_minus_1_are_refused",
     [] {
         std::vector<ov::CMenuEntry> menu = {{u"", u"", 100, 0, ov::MenuCommand}};
         for (int kind : {14, -1}) {
             // A refused kind still returns Ok, so a caller learns only from the read that nothing
             // was stored.
             EXPECT_TRUE(OVSetStoredMenu(kind, &menu).Ok()) << kind;
             std::vector<ov::CMenuEntry> read = menu;
             EXPECT_FALSE(OVStoredMenu(kind, read)) << kind;
             EXPECT_TRUE(read.empty()) << kind;
         }
         // The refusal comes before the file is touched: the home started without a Settings.json
         // and still has none.
         EXPECT_FALSE(std::filesystem::exists(OVSettingsFileURL(OVSettingsFileName)));
     }},
    {"active_items_round_trip_through_the_file",
     [] {
         ov::CActiveItems items;
         // A single item is changed, so comparing the whole set also checks that the untouched
         // items come back with their defaults.
         items.m_item[3][1].m_nAction = 5;
         items.m_item[3][1].m_sPath = u"open $(ActiveString)";
         ASSERT_TRUE(OVSetActiveItems(items).Ok());
         OVForgetCachedLists();
         EXPECT_TRUE(OVActiveItems() == items);
     }},
    {"modes_replace_only_their_keys",
     [] {
         // Stores a key of another writer first; saving the modes must leave it in the file.
         ASSERT_TRUE(OVSetUriSchemes({{"a:", true}}).Ok());
         ASSERT_TRUE(OVSaveCsvModes().Ok());
         const ov::CMemorySettings store = ReadSettings();
         std::vector<CSV> modes;
         EXPECT_TRUE(ov::LoadCsvModes(store, modes));
         EXPECT_EQ(modes.size(), g_SVArray.size());
         std::vector<std::u16string> schemes;
         EXPECT_TRUE(store.GetStringArray("app.UriSchemes", schemes));
     }},
    {"alphanumeric_chars_point_at_a_lasting_copy",
     [] {
         // The setting is a bare pointer, so the setter has to keep the converted text alive after
         // the call. The old pointer is put back at the end for the tests that follow.
         const char16_t* before = g_HostSettings.m_pszAlphanumericChars;
         // The two bytes C3 A9 are one letter in UTF-8 and become the single unit U+00E9.
         OVSetAlphanumericChars("_$\xc3\xa9");
         EXPECT_EQ(std::u16string(g_HostSettings.m_pszAlphanumericChars), u"_$\u00e9");
         OVSetAlphanumericChars("_");
         EXPECT_EQ(std::u16string(g_HostSettings.m_pszAlphanumericChars), u"_");
         g_HostSettings.m_pszAlphanumericChars = before;
     }},
};

class SettingsListCase : public testing::TestWithParam<CListCase> {};

TEST_P(SettingsListCase, Holds)
{
    CSettingsTestHome home;
    const std::vector<std::u16string> uris = g_UriArray;
    GetParam().run();
    g_UriArray = uris;
}

INSTANTIATE_TEST_SUITE_P(EdgeCases, SettingsListCase, testing::ValuesIn(ListCases),
                         [](const testing::TestParamInfo<CListCase>& info) { return std::string(info.param.name); });

TEST(SettingsLists, ValidUriSchemes)
{
    CSettingsTestHome home;
    // The editor runs with a UTF-8 character type, so wide letters are letters.
    const std::string locale = std::setlocale(LC_CTYPE, nullptr);
    // An empty result ends the test here, since the row with accented letters needs the locale to
    // be set.
    ASSERT_FALSE(OVSetCoreLocale().empty());
    struct CCase {
        std::string scheme;
        bool valid;
    };
    // A scheme starts with a letter; after it "-", "+", "." and the closing ":" or "://" are
    // accepted, while a space, "_" and "?" are not. The length limit lies at 255: that many
    // letters pass and 256 fail.
    const CCase cases[] = {
        {"a", true},           {"ms-help://", true},        {"svn+ssh://", true}, {"www.", true},
        {"\xc3\xa9t\xc3\xa9:", true},  // letters above 127 count as letters
        {"1abc", false},       {"", false},                 {"a b", false},       {std::string(256, 'a'), false},
        {std::string(255, 'a'), true}, {"-x", false},      {"a_b", false},       {"a?", false},
    };
    for (const CCase& c : cases)
        EXPECT_EQ(OVIsValidUriScheme(c.scheme), c.valid) << "\"" << c.scheme << "\"";
    std::setlocale(LC_CTYPE, locale.c_str());
}

}  // namespace
