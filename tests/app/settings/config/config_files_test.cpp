// Configuration files: where a name's file is, which configuration a file name opens with,
// the default configuration, loading from a file or the built-in defaults (light and dark),
// writing with the application's keys kept, and the notification of a write.

#include "app/settings/config/config_files.h"

#include "app/settings/config/config_catalogue.h"
#include "app/settings/config/config_names.h"
#include "app/settings/settings_folder.h"
#include "app/settings/user_defaults.h"
#include "core/document/basic_doc.h"
#include "core/document/layout/charset_info.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/config/outline_prop.h"
#include "core/runtime/host/host_settings.h"
#include "core/settings/settings_json.h"
#include "core/settings/settings_store.h"
#include "tests/app/settings/config/config_test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace {

// Uses EXPECT because a fatal ASSERT is allowed only in functions that return void. After a failed
// read the test therefore goes on with whatever the store holds, and the path in the message tells
// which file it was.
ov::CMemorySettings ReadStore(const std::filesystem::path& path)
{
    ov::CMemorySettings store;
    EXPECT_TRUE(OVReadSettingsFile(path.string(), store)) << path;
    return store;
}

// Only the return value counts here; the tests use it to prove that a key is absent.
bool HasIntArray(const ov::CMemorySettings& store, const char* key)
{
    std::vector<int64_t> values;
    return store.GetIntArray(key, values);
}

TEST(ConfigFiles, NamesMapToTheirFiles)
{
    CConfigTestHome home;
    const std::string want = (home.Configurations() / "Web_Site.json").string();
    // The slash and the colon both become an underscore, so three different names share one file.
    // This is why a new name has to be compared by its file and not just by its text.
    for (const char16_t* name : {u"Web/Site", u"Web:Site", u"Web_Site"}) {
        SCOPED_TRACE(U16ToUtf8(name));
        EXPECT_EQ(OVConfigurationFileURL(name), want);
    }
}

TEST(ConfigFiles, AFileNameOpensWithTheConfigurationOfItsAssociation)
{
    CConfigTestHome home;
    // A default other than Text keeps the two outcomes apart: "notes.TXT" gets Text from its
    // association, while "data.csv", "photo.zzz" and the empty name get Perl because nothing
    // matched.
    ASSERT_TRUE(OVUserDefaults::Standard().SetString(OVDefaultConfigurationKey, "Perl"));
    struct CCase {
        const char16_t* file;
        const char16_t* config;
    } builtIn[] = {{u"Rakefile", u"Ruby"}, {u"RAKEFILE", u"Ruby"}, {u"notes.TXT", u"Text"}, {u"main.cpp", u"C++"},
                   {u"index.html", u"HTML"}, {u"data.csv", u"Perl"}, {u"photo.zzz", u"Perl"}, {u"", u"Perl"}};
    for (const CCase& c : builtIn) {
        SCOPED_TRACE(U16ToUtf8(c.file));
        EXPECT_EQ(OVConfigurationForFile(c.file), c.config);
    }
    EXPECT_FALSE(std::filesystem::exists(home.ConfigFolder() / "Associations.json")) << "defaults are not written";

    // The user's own list: an expression must cover the whole name from its first unit.
    ASSERT_TRUE(OVSetAssociations({{u"read.*", u"Markdown", ov::AssociationEnabled | ov::AssociationRegex},
                                   {u"off.*", u"C#", 0},
                                   {u"(", u"C#", ov::AssociationEnabled | ov::AssociationRegex},
                                   {u"*.*", u"Java", ov::AssociationEnabled}}));
    const CCase own[] = {{u"README", u"Markdown"}, {u"readme.md", u"Markdown"}, {u"xREADME", u"Java"},
                         {u"off.txt", u"Java"}, {u"noext", u"Java"}};
    for (const CCase& c : own) {
        SCOPED_TRACE(U16ToUtf8(c.file));
        EXPECT_EQ(OVConfigurationForFile(c.file), c.config);
    }
    // Read back from the file after the cache is forgotten.
    OVReloadAssociations();
    EXPECT_EQ(OVConfigurationForFile(u"README"), u"Markdown");
}

TEST(ConfigFiles, TheDefaultConfigurationMustBeListed)
{
    CConfigTestHome home;
    // "Mine" counts as listed only because its file is written just before the check. "ovCompare"
    // is a built-in name but not a listed one, so it is turned down like "Deleted".
    struct CCase {
        const char* stored;
        bool file;
        const char16_t* want;
    } cases[] = {{"", false, u"Text"}, {"Ruby", false, u"Ruby"}, {"Mine", true, u"Mine"},
                 {"Deleted", false, u"Text"}, {"ovCompare", false, u"Text"}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.stored);
        if (c.file)
            home.WriteConfig(std::string(c.stored) + ".json");
        OVSetDefaultConfiguration(Utf8ToU16(c.stored));
        // An unlisted name gives Text and not the previous choice: "Deleted" follows "Mine" in
        // this loop, yet "Mine" does not come back.
        EXPECT_EQ(OVDefaultConfiguration(), c.want);
    }
}

TEST(ConfigFiles, ANeverWrittenConfigurationLoadsItsDefaultsInLf)
{
    CConfigTestHome home;
    CConfigCore config;
    // Starts as true so that the check below proves the load wrote to it.
    bool own = true;
    OVLoadConfiguration(u"Ruby", config, own);
    EXPECT_FALSE(own);
    EXPECT_EQ(config.m_sName, u"Ruby");
    EXPECT_EQ(config.m_CustomizeInfo.m_nCrLfNew, 2);
    EXPECT_TRUE(config.m_CustomizeInfo.m_bDetectAll);
    // Either list will do, since the words are filed by whether their case matters.
    EXPECT_FALSE(config.m_aSlots[0].m_aNoCase.empty() && config.m_aSlots[0].m_aCase.empty()) << "Ruby's keywords";
    // Loading also installs the hook through which the core asks for embedded configurations, so a
    // load has to come before anything that depends on it.
    EXPECT_EQ(g_HostSettings.m_pfnLoadConfigAttr, &OVLoadEmbeddedConfiguration);
    // A damaged file loads the defaults too; a user name gets the generic ones.
    home.WriteConfig("Broken.json", "{ not json");
    OVLoadConfiguration(u"Broken", config, own);
    EXPECT_FALSE(own);
    EXPECT_EQ(config.m_sName, u"Broken");
    EXPECT_EQ(config.m_CustomizeInfo.m_nCrLfNew, 2);
}

TEST(ConfigFiles, AConfigurationWithoutOwnColoursFollowsTheAppearance)
{
    CConfigTestHome home;
    CConfigCore config;
    bool own = false;
    OVLoadConfiguration(u"Text", config, own);
    // The edit is there to be lost: saving with false for own colours must leave out the colour
    // arrays and also the theme name passed along with them.
    config.m_ColorInfo.m_adwTextColor[ovColorComment] = 0x123456;
    ASSERT_TRUE(OVSaveConfiguration(config, false, u"Dusk"));
    const ov::CMemorySettings store = ReadStore(home.ConfigFile("Text.json"));
    for (const char* key : {"color.text", "color.back", "color.attr", "color.line"})
        EXPECT_FALSE(HasIntArray(store, key)) << key;
    std::u16string theme;
    EXPECT_FALSE(store.GetString("mac.theme", theme));
    // One entry means that the save was announced once, under the configuration's name and not its
    // file name.
    EXPECT_EQ(home.TakeSaved(), std::vector<std::u16string> {u"Text"});

    struct CCase {
        const char* name;
        bool dark;
    } cases[] = {{"light", false}, {"dark", true}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Must come before the load, because the load is what picks the light or the dark colours
        // for a file that has none of its own.
        OVSetForcedAppearance(c.dark);
        CConfigCore loaded;
        OVLoadConfiguration(u"Text", loaded, own);
        EXPECT_FALSE(own);
        CColorInfo builtIn;
        builtIn.SetThemeDefaults(c.dark);
        EXPECT_EQ(loaded.m_ColorInfo.m_adwTextColor, builtIn.m_adwTextColor);
        EXPECT_EQ(loaded.m_ColorInfo.m_adwBackColor, builtIn.m_adwBackColor);
        // The forced appearance outlives the records, so it is cleared in every round before it
        // can reach another test. The checks above are EXPECT, which lets this line run even after
        // a mismatch.
        OVClearForcedAppearanceForTests();
    }
}

TEST(ConfigFiles, OwnColoursAndTheThemeNameAreKeptAsAsked)
{
    CConfigTestHome home;
    CConfigCore config;
    bool own = false;
    OVLoadConfiguration(u"C++", config, own);
    config.m_ColorInfo.m_adwTextColor[ovColorComment] = 0x123456;
    // The steps build on each other through the same file: "Dusk" is written first, the form
    // without a theme has to leave it there, and the empty theme then has to remove it. In another
    // order the second step would have nothing to keep.
    struct CStep {
        const char* name;
        int form;  // 0 without a theme, 1 with the theme below
        const char16_t* theme;
        const char16_t* stored;  // null: no "mac.theme"
    } steps[] = {{"theme_set", 1, u"Dusk", u"Dusk"}, {"kept_by_the_first_form", 0, nullptr, u"Dusk"},
                 {"removed_by_an_empty_theme", 1, u"", nullptr}};
    for (const CStep& s : steps) {
        SCOPED_TRACE(s.name);
        // No theme argument and an empty one are different requests: the first leaves the stored
        // name alone, the second deletes it.
        ASSERT_TRUE(s.form == 0 ? OVSaveConfiguration(config, true) : OVSaveConfiguration(config, true, s.theme));
        const ov::CMemorySettings store = ReadStore(home.ConfigFile("C++.json"));
        std::u16string theme;
        EXPECT_EQ(store.GetString("mac.theme", theme), s.stored != nullptr);
        if (s.stored) {
            EXPECT_EQ(theme, s.stored);
        }
        // A fresh record is used so that the colour can only have come from the file and not from
        // the one being saved.
        CConfigCore loaded;
        OVLoadConfiguration(u"C++", loaded, own);
        EXPECT_TRUE(own);
        EXPECT_EQ(loaded.m_ColorInfo.m_adwTextColor[ovColorComment], 0x123456u);
    }
}

TEST(ConfigFiles, ASaveKeepsTheApplicationsFontAndPageKeysButNotItsArrays)
{
    CConfigTestHome home;
    // The save rewrites the file from the record and carries over only single values under the
    // application's prefix. "mac.list" and "mac.names" have that prefix but are arrays, and
    // "other" lacks it, so all three disappear.
    home.WriteConfig("Text.json", R"({"version": 1, "mac.font.face": "DejaVu Sans Mono", "mac.font.size": 13,
        "mac.page.paper": "A4", "mac.page.orientation": 1, "mac.list": [1, 2], "mac.names": ["a"], "other": 5})");
    CConfigCore config;
    bool own = false;
    OVLoadConfiguration(u"Text", config, own);
    ASSERT_TRUE(OVSaveConfiguration(config, false));
    const ov::CMemorySettings store = ReadStore(home.ConfigFile("Text.json"));
    std::u16string text;
    int64_t number = 0;
    EXPECT_TRUE(store.GetString("mac.font.face", text) && text == u"DejaVu Sans Mono");
    EXPECT_TRUE(store.GetInt("mac.font.size", number) && number == 13);
    EXPECT_TRUE(store.GetString("mac.page.paper", text) && text == u"A4");
    EXPECT_TRUE(store.GetInt("mac.page.orientation", number) && number == 1);
    EXPECT_FALSE(HasIntArray(store, "mac.list"));
    std::vector<std::u16string> names;
    EXPECT_FALSE(store.GetStringArray("mac.names", names));
    EXPECT_FALSE(store.GetInt("other", number)) << "keys of neither owner are not kept";
    EXPECT_TRUE(store.GetInt("version", number));
}

TEST(ConfigFiles, AFailedWriteTellsNobodyAndLeavesTheOldFile)
{
    CConfigTestHome home;
    // "Configurations" is a file: no configuration file can be made in it.
    home.Write(home.Configurations(), "in the way");
    CConfigCore config;
    bool own = false;
    OVLoadConfiguration(u"Text", config, own);
    EXPECT_FALSE(OVSaveConfiguration(config, false));
    // The notification belongs to a write that succeeded; a listener told of this one would reload
    // a configuration that was never stored.
    EXPECT_TRUE(home.TakeSaved().empty());
    EXPECT_EQ(home.Read(home.Configurations()), "in the way");
}

// Reading says whether the file was read, is missing (the defaults may be written) or exists
// and does not read (nothing may write over it); a failed write gives its reason in words.
TEST(ConfigFiles, AReadTellsAMissingFileFromADamagedOneAndAFailedWriteSaysWhy)
{
    CConfigTestHome home;
    CConfigCore config;
    bool own = true;
    // The three results differ in what a caller may do next, although the record is filled with
    // defaults for a missing file and for a damaged one alike. A caller that looked only at the
    // record could not tell them apart and might write over a file the user can still repair.
    EXPECT_EQ(OVReadConfiguration(u"Text", config, own), OVConfigurationFile::Missing);
    EXPECT_FALSE(own);
    ASSERT_TRUE(OVWriteConfigurationOutcome(config, false, false, {}).Ok());
    EXPECT_EQ(OVReadConfiguration(u"Text", config, own), OVConfigurationFile::Read);
    home.WriteConfig("Text.json", "{");
    EXPECT_EQ(OVReadConfiguration(u"Text", config, own), OVConfigurationFile::Unreadable);
    EXPECT_EQ(config.m_CustomizeInfo.m_nCrLfNew, 2) << "the defaults all the same";
    // Reading must not repair or replace the damaged file, so its single byte is still there.
    EXPECT_EQ(home.Read(home.ConfigFile("Text.json")), "{");
    // "Configurations" is a file: the configuration is missing and cannot be written.
    std::filesystem::remove_all(home.Configurations());
    home.Write(home.Configurations(), "in the way");
    // A path that leads through an ordinary file counts as missing, just like one whose last part
    // does not exist.
    EXPECT_EQ(OVReadConfiguration(u"Text", config, own), OVConfigurationFile::Missing);
    const COVSettingsWrite write = OVWriteConfigurationOutcome(config, false, false, {});
    EXPECT_FALSE(write.Ok());
    // The system reports ENOTDIR when a parent in the path is not a folder, and the reason has to
    // be its text for that very error, not one left by a later call.
    EXPECT_EQ(write.reason, std::strerror(ENOTDIR));
    EXPECT_EQ(home.TakeSaved().size(), 1u) << "only the first write was heard";
}

TEST(ConfigFiles, TheDefaultOutlineFollowsTheType)
{
    // "Mine" has no built-in type, so its lookup gives -1, and it gets the same indent type as
    // Text. For XML, "<item>" matches the first rule while "<br/>" alone does not, because the
    // unit before the closing bracket may be neither a slash nor a hyphen; "</item>" matches the
    // second.
    struct CCase {
        const char16_t* name;
        uint8_t indent;
        std::vector<COutlineRule> rules;
    } cases[] = {{u"Text", 1, {}},
                 {u"C++", 0, {}},
                 {u"PerlScript", 0, {}},
                 {u"Mine", 1, {}},
                 {u"XML", 4, {{u"<[^/?-][^>]*[^/-]>", u"", 1}, {u"</.*?>", u"", 1}}},
                 {u"TeX", 4, {{u"\\begin", u"", 0}, {u"\\end", u"", 0}}}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(U16ToUtf8(c.name));
        COutlineProp prop;
        // An old rule and a level of 2 are put in first, so the checks fail if the function only
        // adds to the record instead of replacing what it holds.
        prop.m_aRules.push_back({u"old", u"", 0});
        prop.m_nBarMaxLevel = 2;
        OVDefaultOutlineProp(OVConfigurationType(c.name), prop);
        EXPECT_EQ(prop.m_byteIndentType, c.indent);
        EXPECT_EQ(prop.m_aRules, c.rules);
        EXPECT_EQ(prop.m_nBarMaxLevel, 6);
        EXPECT_EQ(prop.m_sAiAssistDontShowAfter, u".\u3002");
    }
}

TEST(ConfigFiles, TheEmbeddedHookFillsASlotOfTheDocumentsConfiguration)
{
    CConfigTestHome home;
    CConfigCore config;
    bool own = false;
    OVLoadConfiguration(u"HTML", config, own);
    CCharsetInfo charset(8);
    // The document is given pointers to both objects, and the hook reaches the configuration
    // through it. They are declared earlier and so are destroyed after it.
    CBasicDoc doc(&config, &charset);
    // The slot must start empty, or the words found after the call would prove nothing about the
    // hook.
    ASSERT_TRUE(config.m_aSlots[4].m_aNoCase.empty() && config.m_aSlots[4].m_aCase.empty());
    EXPECT_EQ(OVLoadEmbeddedConfiguration(&doc, 4, u"CSS", nullptr), 1);
    EXPECT_FALSE(config.m_aSlots[4].m_aNoCase.empty() && config.m_aSlots[4].m_aCase.empty()) << "the CSS words";
    // An empty name and a null document are both answered with 0, so the hook can be called
    // without checking either first.
    EXPECT_EQ(OVLoadEmbeddedConfiguration(&doc, 4, u"", nullptr), 0);
    EXPECT_EQ(OVLoadEmbeddedConfiguration(nullptr, 4, u"CSS", nullptr), 0);
}

// A configuration's numbers take the low bits of their fields whatever the stored value (no
// range check on load); nothing is told.
TEST(ConfigFiles, NumbersTakeTheLowBitsOfTheirFields)
{
    CConfigTestHome home;
    std::vector<std::string> told;
    OVSetSettingsWriteReporter([&told](const std::string& message) { told.push_back(message); });
    bool own = false;
    // 4294967299 is 2^32 + 3, so its low 32 bits give 3, and 4294967276 is 2^32 - 20, which reads
    // as -20 in a signed field. The thirteen font numbers follow the order of LOGFONT, with the
    // height first and the weight, 400, fifth.
    home.WriteConfig("Ruby.json", R"({"version": 1, "cust.m_nTabSpace": 4294967299, "cust.m_nIndentSpace": 2147483647,
        "cust.m_bVirtualSpace": 7, "cust.m_nMarginNormal": -1,
        "cust.m_alfScreen.1": [4294967276, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0]})");
    CConfigCore config;
    OVLoadConfiguration(u"Ruby", config, own);
    const CCustomizeInfo& got = config.m_CustomizeInfo;
    EXPECT_EQ(got.m_nTabSpace, 3);
    // The largest value passes through the load unchanged, so code that computes with this field
    // has to limit it itself.
    EXPECT_EQ(got.m_nIndentSpace, INT32_MAX) << "bounded where it is used";
    EXPECT_TRUE(got.m_bVirtualSpace);
    EXPECT_EQ(got.m_nMarginNormal, -1);
    EXPECT_EQ(got.m_alfScreen[1].lfHeight, -20);
    EXPECT_TRUE(told.empty());
}

}  // namespace
