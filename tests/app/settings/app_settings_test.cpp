// The settings loaded at start and the host settings: the edge cases of the start (the
// language rule and its migration, the retired options, the theme, the overwrite mode kept at
// quit, a damaged file), the reload after a sync, the built-in defaults, and the two
// user-defaults options of the shell.

#include "app/settings/app_settings.h"
#include "app/settings/settings_lists.h"
#include "app/settings/user_defaults.h"
#include "app/shell/options.h"
#include "app/shell/strings.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/host_settings.h"
#include "core/settings/host_settings_store.h"
#include "core/settings/settings_store.h"
#include "core/runtime/config/host_fuzzy.h"
#include "tests/app/settings/settings_test_home.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace {

namespace fs = std::filesystem;

// A fresh process as far as the settings go: the initial host settings, English, no font
// answer; all restored afterwards.
class CStart {
public:
    // The member is initialised before the body runs, so the copy holds the settings as they were
    // before the reset.
    CStart() : m_saved(g_HostSettings) { g_HostSettings = CHostSettings(); }
    // The cleanup runs even when an ASSERT leaves a test early. The constructor resets the host
    // settings only, so the next start counts on this destructor for the language, the font source
    // and the CSV modes. The modes go back to the built-in list, not to a saved copy.
    ~CStart()
    {
        g_HostSettings = m_saved;
        OVSetStringLanguage(nullptr, nullptr);
        OVSetTextProportionalSource(nullptr);
        ov::MakeDefaultCsvModes(g_SVArray);
    }

private:
    CHostSettings m_saved;
};

// Reads the value from the file on disk rather than from the running settings, so a case can prove
// that something was really written. An unreadable file gives -999, which no case expects, so it
// shows up as a failed comparison.
int64_t StoredInt(const fs::path& file, const char* key)
{
    ov::CMemorySettings store;
    int64_t value = -999;
    if (OVReadSettingsFile(file.string(), store))
        store.GetInt(key, value);
    return value;
}

// Each case is a function that gets a new settings home and does its own setup, load and checks.
// The name becomes part of the test's name, so it may hold only letters, digits and underscores.
struct CStartCase {
    const char* name;
    std::function<void(CSettingsTestHome& home)> run;
};

const CStartCase StartCases[] = {
    {"japanese_first_start_sets_full_width_and_writes_nothing",
     [](CSettingsTestHome& home) {
         // The language has to be set before the load, because the load is what applies the
         // language rule.
         OVSetStringLanguage("ja", nullptr);
         OVLoadAppSettings();
         EXPECT_TRUE(g_HostSettings.m_bTreatAmbiguousFull);
         EXPECT_FALSE(fs::exists(home.SettingsJson()));
     }},
    {"japanese_start_migrates_once_and_then_keeps_the_user_s_choice",
     [](CSettingsTestHome& home) {
         OVSetStringLanguage("ja", nullptr);
         // The file stores the width as 0 but has no "mac.ambiguousFullByLanguage" key. That
         // absence is what makes this start migrate: the width turns to 1 once and the key is
         // written beside it. The header setting shows that the other stored values are still
         // taken.
         CAppTestHome::Write(home.SettingsJson(), R"({"host.treatAmbiguousFull": 0, "host.showHeader": 0})");
         OVLoadAppSettings();
         EXPECT_TRUE(g_HostSettings.m_bTreatAmbiguousFull);
         EXPECT_FALSE(g_HostSettings.m_bShowHeader);
         EXPECT_EQ(StoredInt(home.SettingsJson(), "mac.ambiguousFullByLanguage"), 1);
         EXPECT_EQ(StoredInt(home.SettingsJson(), "host.treatAmbiguousFull"), 1);
         // The key is in the file by now, so the second load must take the stored 0 instead of
         // applying the language rule again.
         g_HostSettings.m_bTreatAmbiguousFull = false;
         ASSERT_TRUE(OVSaveHostSettings().Ok());
         OVLoadAppSettings();
         EXPECT_FALSE(g_HostSettings.m_bTreatAmbiguousFull) << "the next start keeps the user's choice";
     }},
    {"english_start_keeps_half_width",
     [](CSettingsTestHome&) {
         OVLoadAppSettings();
         EXPECT_FALSE(g_HostSettings.m_bTreatAmbiguousFull);
     }},
    {"disable_calc_color_5000_becomes_10000_and_leaves_the_options",
     [](CSettingsTestHome& home) {
         // A retired option moves from the options into the settings file and is brought into
         // range on the way: 5000 is raised to 10000. The option is then gone from the dictionary,
         // so it cannot override the file at the next start.
         OVSetOptionInt("DisableCalcColor", 5000);
         OVLoadAppSettings();
         EXPECT_EQ(g_HostSettings.m_nDisableCalcColor, 10000);
         EXPECT_EQ(OVOptionsDictionary().count("DisableCalcColor"), 0u);
         EXPECT_EQ(StoredInt(home.SettingsJson(), "host.disableCalcColor"), 10000);
         EXPECT_EQ(StoredInt(home.SettingsJson(), "mac.ambiguousFullByLanguage"), 1);
     }},
    {"disable_calc_color_2000000000_becomes_1000000000",
     [](CSettingsTestHome&) {
         // The upper end of the same range: 2000000000 is cut to 1000000000. The second option
         // shows that several retired options can move in one load.
         OVSetOptionInt("DisableCalcColor", 2'000'000'000);
         OVSetOptionInt("AssumeFixedWidth", 1);
         OVLoadAppSettings();
         EXPECT_EQ(g_HostSettings.m_nDisableCalcColor, 1'000'000'000);
         EXPECT_TRUE(g_HostSettings.m_bAssumeFixedWidthFont);
         EXPECT_EQ(OVOptionsDictionary().count("AssumeFixedWidth"), 0u);
     }},
    {"a_damaged_file_keeps_what_ended_before_the_damage_and_a_retired_option_saves_beside_a_copy",
     [](CSettingsTestHome& home) {
         // The closing brace is missing. The comma proves that the header's 0 is complete, while
         // the 2 of the theme might be the start of a longer number, so it is dropped and the
         // theme reads as 0.
         CAppTestHome::Write(home.SettingsJson(), R"({"host.showHeader": 0, "app.AppTheme": 2)");
         // The retired option forces a write during the load, which is the risky moment for a
         // damaged file. 70000 lies inside the permitted range and is stored unchanged.
         OVSetOptionInt("DisableCalcColor", 70000);
         testing::internal::CaptureStderr();
         OVLoadAppSettings();
         const std::string said = testing::internal::GetCapturedStderr();
         EXPECT_FALSE(g_HostSettings.m_bShowHeader) << "its comma ended it before the cut";
         EXPECT_EQ(OVLoadedAppTheme(), 0) << "cut before its end";
         EXPECT_NE(said.find("was not read whole: it is cut or damaged at line 1"), std::string::npos) << said;
         EXPECT_EQ(StoredInt(home.SettingsJson(), "host.showHeader"), 0) << "the value read is written back";
         EXPECT_EQ(StoredInt(home.SettingsJson(), "host.disableCalcColor"), 70000);
         // The damaged text has to survive byte for byte in the .bad copy, since the rewritten
         // Settings.json no longer holds the part that was cut.
         EXPECT_EQ(CAppTestHome::Read(home.ConfigFolder() / "Settings.json.bad"),
                   R"({"host.showHeader": 0, "app.AppTheme": 2)");
     }},
    {"theme_7_and_minus_1_leave_0_and_2_is_taken",
     [](CSettingsTestHome& home) {
         const std::pair<int, int> themes[] = {{7, 0}, {-1, 0}, {2, 2}, {3, 3}};
         for (const auto& [stored, want] : themes) {
             CAppTestHome::Write(home.SettingsJson(), "{\"app.AppTheme\": " + std::to_string(stored) + "}");
             // The theme is set to 1 before each load. No case wants 1, so a load that left the
             // old value in place would fail, also where the wanted result is 0.
             OVSetLoadedAppTheme(1);
             OVLoadAppSettings();
             EXPECT_EQ(OVLoadedAppTheme(), want) << stored;
         }
     }},
    {"overwrite_from_the_file_sticky_box_off_and_the_overwrite_kept_at_quit",
     [](CSettingsTestHome& home) {
         // The two stored values are treated differently at a start: the overwrite mode is taken
         // from the file, the sticky box comes up off although the file says 1.
         CAppTestHome::Write(home.SettingsJson(), R"({"host.overwrite": 1, "host.stickySelBox": 1})");
         OVLoadAppSettings();
         EXPECT_TRUE(g_HostSettings.m_bOverwrite);
         EXPECT_FALSE(g_HostSettings.m_bStickySelBox);
         // With "SaveOverwrite" on, the "Overwrite" option decides instead of the file. It was
         // never set here, so it counts as off and beats the stored 1.
         OVSetOptionInt("SaveOverwrite", 1);
         OVLoadAppSettings();
         EXPECT_FALSE(g_HostSettings.m_bOverwrite) << "\"Overwrite\" (off) was in force at the last quit";
     }},
    {"modes_schemes_and_the_journal_folder",
     [](CSettingsTestHome& home) {
         ov::CMemorySettings store;
         // One mode in place of the six built-in ones makes the size check below tell a loaded
         // list from the default list.
         std::vector<CSV> modes(1, g_SVArray.front());
         ASSERT_TRUE(ov::SaveCsvModes(store, modes));
         store.SetStringArray("app.UriSchemes", {u"b://", u"a://"});
         store.SetIntArray("app.UriSchemesOn", {1, 0});
         // The callback replaces the file's whole content with the prepared store, so nothing but
         // these keys is in it at the load.
         ASSERT_TRUE(OVUpdateSettingsJson([&](ov::CMemorySettings& file) { file = store; }).Ok());
         OVLoadAppSettings();
         EXPECT_EQ(g_SVArray.size(), 1u);
         EXPECT_EQ(g_UriArray, std::vector<std::u16string>{u"b://"});
         EXPECT_EQ(g_HostSettings.m_sFastViewDiffFolder, (home.StateFolder() / "FastViewDiff").u16string());
     }},
    {"the_font_decides_direct_write",
     [](CSettingsTestHome& home) {
         // The stored value is set against the expected one in both halves: 1 in the file ends as
         // false without a font source, and 0 ends as true once the source answers true. The file
         // therefore plays no part in the result.
         CAppTestHome::Write(home.SettingsJson(), R"({"host.useDirectWrite": 1})");
         OVLoadAppSettings();
         EXPECT_FALSE(g_HostSettings.m_bUseDirectWrite) << "no source installed";
         OVSetTextProportionalSource([] { return true; });
         CAppTestHome::Write(home.SettingsJson(), R"({"host.useDirectWrite": 0})");
         OVLoadAppSettings();
         EXPECT_TRUE(g_HostSettings.m_bUseDirectWrite);
     }},
};

class AppSettingsStart : public testing::TestWithParam<CStartCase> {};

TEST_P(AppSettingsStart, Holds)
{
    // The home comes first because locals are destroyed in reverse order: the globals are put back
    // while the home still exists.
    CSettingsTestHome home;
    CStart start;
    GetParam().run(home);
}

INSTANTIATE_TEST_SUITE_P(EdgeCases, AppSettingsStart, testing::ValuesIn(StartCases),
                         [](const testing::TestParamInfo<CStartCase>& info) { return std::string(info.param.name); });

TEST(AppSettings, ReloadKeepsTheRunningOverwriteAndStickyBoxAndTellsTheListener)
{
    CSettingsTestHome home;
    CStart start;
    std::vector<std::string> posted;
    // The second hook receives the notification names; the first, which applies a theme, stays
    // empty here. The lambda holds a reference to the local list, so the hooks are cleared before
    // the test returns.
    OVSetAppSettingsHooks({{}, [&](std::string_view name) { posted.emplace_back(name); }});
    g_HostSettings.m_bOverwrite = true;
    g_HostSettings.m_bStickySelBox = true;
    // All three stored values differ from the running ones. A reload takes the header but leaves
    // the overwrite mode and the sticky box, which belong to the running session, unlike at a
    // start, where the file is asked for the overwrite mode.
    CAppTestHome::Write(home.SettingsJson(), R"({"host.overwrite": 0, "host.stickySelBox": 0, "host.showHeader": 0})");
    OVReloadAppSettings(false);
    EXPECT_TRUE(g_HostSettings.m_bOverwrite);
    EXPECT_TRUE(g_HostSettings.m_bStickySelBox);
    EXPECT_FALSE(g_HostSettings.m_bShowHeader);
    // The whole list is compared: a reload without the modes posts exactly one notification.
    EXPECT_EQ(posted, std::vector<std::string>{"OVViewSettingsChangedNotification"});
    // With true the CSV modes are reloaded as well, and their notification has to be the last one
    // posted.
    OVReloadAppSettings(true);
    EXPECT_EQ(posted.back(), "OVCsvModesChangedNotification");
    OVSetAppSettingsHooks({});
}

// The theme of a received file is applied when it changed; an unreadable file gives theme 0,
// the built-in modes when they are reloaded, and leaves the host fields.
TEST(AppSettings, ReloadAppliesAChangedThemeAndAnUnreadableFileGivesTheDefaults)
{
    CSettingsTestHome home;
    CStart start;
    int applied = 0;
    OVSetAppSettingsHooks({[&] { ++applied; }, {}});
    // The starting theme is fixed at 0, so the 2 in the file counts as a change. The same file
    // read a second time must not apply the theme again.
    OVSetLoadedAppTheme(0);
    CAppTestHome::Write(home.SettingsJson(), R"({"app.AppTheme": 2})");
    OVReloadAppSettings(false);
    EXPECT_EQ(OVLoadedAppTheme(), 2);
    EXPECT_EQ(applied, 1);
    OVReloadAppSettings(false);
    EXPECT_EQ(applied, 1) << "unchanged";
    // Both values are moved away from their defaults, six modes and a shown header. After the
    // unreadable file the modes are back at six, while the header stays hidden because the host
    // fields are left alone.
    g_SVArray.resize(1);
    g_HostSettings.m_bShowHeader = false;
    CAppTestHome::Write(home.SettingsJson(), "not json");
    OVReloadAppSettings(true);
    EXPECT_EQ(OVLoadedAppTheme(), 0);
    // Falling back from theme 2 to theme 0 is a change like any other, so the theme is applied a
    // second time.
    EXPECT_EQ(applied, 2);
    EXPECT_EQ(g_SVArray.size(), 6u);
    EXPECT_FALSE(g_HostSettings.m_bShowHeader);
    OVSetAppSettingsHooks({});
}

// The built-in defaults by settings key, as the host settings' writer stores them.
TEST(AppSettings, DefaultHostSettingsHoldTheBuiltInValues)
{
    CSettingsTestHome home;
    struct CDefault {
        const char* key;
        int64_t number;
    };
    // These keys and numbers are what a user's settings file holds. A changed default or a renamed
    // key fails here, and a rename would also cut users off from the values they have stored.
    const CDefault numbers[] = {
        {"host.showOutline", 0},       {"host.maxUndoLines", 2147483646}, {"host.useDirectWrite", 0},
        {"host.maxUndoSize", 200000000}, {"host.noEditHeadings", 0},     {"host.maxThreads", 0},
        {"host.adjustColumnAuto", 1},  {"host.memoryThreshold", 90},      {"host.adjustColumnVisible", 1},
        {"host.stickySelBox", 0},      {"host.filterLimit", 1},           {"host.keepCaretXPos", 0},
        {"host.promptFilterLimit", 1}, {"host.markersDisabled", 0},       {"host.discardLengthyUndo", 0},
        {"host.autoMarkerFlags", 0},   {"host.enableMultiSel", 1},        {"host.linesSearch", 0},
        {"host.enableAutoFill", 1},    {"host.defSepWidth", 10},          {"host.enableAutoRepeat", 1},
        {"host.maxSepWidth", 2147483647}, {"host.multiselKeepSel", 0},    {"host.detectUTF8Size", 524288},
        {"host.overwrite", 0},         {"host.hexPerLine", 32},           {"host.showHeader", 1},
        {"host.headerType", 0},        {"host.numberDigitGrouping", 0},   {"host.csvKeepNumOfColSame", 0},
        {"host.extractFreqCsv", 0},    {"host.csvTabCreateCell", 1},      {"host.extractFreqLines", 100},
        {"host.ignoreLastCharSJ", 0},  {"host.regexEngine", 2},           {"host.tagRegexp", 0},
        {"host.promptOddSizeUtf16", 1}, {"host.openUsasciiSystem", 1},    {"host.autoMarkdownView", 1},
        {"host.disableCalcColor", 50000000}, {"host.assumeFixedWidth", 0}, {"host.treatAmbiguousFull", 0},
    };
    struct CText {
        const char* key;
        std::u16string_view text;
    };
    const CText texts[] = {
        {"host.sortDateFormat", u""}, {"host.numberLocale", u""},     {"host.alphanumericChars", u"_"},
        {"host.extractFreqIgnore", u""}, {"host.tagFile", u"\\1"},    {"host.tagLine", u"\\2"},
        {"host.tagCol", u"\\3"},      {"host.mdCharsToEscape", u"*_[]"},
        {"host.tagFind", u"^([\\w\\\\\\- :\\.&\\$%~!\\(\\)]*?)\\(([\\-0-9]+)\\:{0,1}([\\-0-9]*\\)\\:).*"},
    };
    ov::CMemorySettings store;
    // The defaults pass through the real writer into a store in memory, so the test covers the
    // mapping from field to key as well as the values.
    ov::SaveHostSettings(store, OVDefaultHostSettings(), g_HostFuzzy);
    for (const CDefault& d : numbers) {
        // No default in the table is -1, so a key that was not written cannot pass by accident.
        // The "?" below does the same for the texts, several of which are expected to be empty.
        int64_t value = -1;
        EXPECT_TRUE(store.GetInt(d.key, value)) << d.key;
        EXPECT_EQ(value, d.number) << d.key;
    }
    for (const CText& t : texts) {
        std::u16string value = u"?";
        EXPECT_TRUE(store.GetString(t.key, value)) << t.key;
        EXPECT_EQ(value, t.text) << t.key;
    }
    // Checks the expected literal itself, where a lost backslash is easy to miss. It relies on
    // "host.tagFind" being the ninth entry, at index 8, so new texts should go in without moving
    // it.
    EXPECT_EQ(std::u16string_view(texts[8].text).size(), 62u);
    for (const char* language : {"ja", "zh-Hans", "ko"}) {
        OVSetStringLanguage(language, nullptr);
        EXPECT_TRUE(OVDefaultTreatAmbiguousFull()) << language;
        EXPECT_TRUE(OVDefaultHostSettings().m_bTreatAmbiguousFull) << language;
    }
    // "j" is only the beginning of "ja" and must not count as Japanese.
    for (const char* language : {"de", "j", "fr"}) {
        OVSetStringLanguage(language, nullptr);
        EXPECT_FALSE(OVDefaultTreatAmbiguousFull()) << language;
    }
    // This test has no CStart to put the language back, so it does so itself.
    OVSetStringLanguage(nullptr, nullptr);
}

TEST(AppSettings, OpenInIsClampedAndSortOptionsHaveTheirDefault)
{
    CSettingsTestHome home;
    EXPECT_EQ(OVOpenIn(), 1) << "absent";
    // Reading brings the stored number into 0 to 2: 5 gives 2 and -3 gives 0. An absent value
    // gives 1, which is not the same as a stored 0.
    const std::pair<int, int> values[] = {{5, 2}, {-3, 0}, {0, 0}, {2, 2}};
    for (const auto& [stored, want] : values) {
        ASSERT_TRUE(OVUserDefaults::Standard().SetInt("OVOpenIn", stored));
        EXPECT_EQ(OVOpenIn(), want) << stored;
    }
    OVSetOpenIn(9);
    // The stored number is read directly to show that the setter limits it too: 9 is written as 2.
    EXPECT_EQ(OVUserDefaults::Standard().Int("OVOpenIn"), 2);
    EXPECT_EQ(OVSortOptions(), 0x21000400u);
    OVSetSortOptions(0xFFFFFFFFu);
    EXPECT_EQ(OVSortOptions(), 0xFFFFFFFFu);
    // All 32 bits are set, so the value must be stored as 4294967295. Passing it through a signed
    // 32-bit integer would store -1.
    EXPECT_EQ(OVUserDefaults::Standard().Int("OVSortOptions"), int64_t(0xFFFFFFFFu));
}

}  // namespace
