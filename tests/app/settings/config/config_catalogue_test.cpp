// The configuration catalogue: new, copy, rename, delete and reset keep the files, the
// associations and the default name consistent; a rename that fails part-way leaves the old
// name whole; the file types of a configuration for the dialogs and find in files.

#include "app/settings/config/config_catalogue.h"

#include "app/settings/config/config_names.h"
#include "app/settings/user_defaults.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/platform/write_calls.h"
#include "core/settings/settings_json.h"
#include "tests/app/settings/config/config_test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

using CAssociations = std::vector<ov::CFileAssociation>;

// Reads the stored default directly, so the tests see exactly what was saved. An absent key reads
// as an empty name.
std::u16string DefaultName()
{
    return Utf8ToU16(OVUserDefaults::Standard().String(OVDefaultConfigurationKey).value_or(""));
}

TEST(ConfigCatalogue, NewAndCopyWriteFilesOnlyForNewNames)
{
    CConfigTestHome home;
    ASSERT_TRUE(OVNewConfiguration(u"Web_Site", OVConfigurationType(u"HTML")));
    const std::string written = home.Read(home.ConfigFile("Web_Site.json"));
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written.find("\"color."), std::string::npos) << "no colours of its own";
    CConfigCore loaded;
    // Starts as true so that the false expected below has to come from the load.
    bool own = true;
    OVLoadConfiguration(u"Web_Site", loaded, own);
    EXPECT_FALSE(own);
    EXPECT_EQ(std::u16string(loaded.m_CustomizeInfo.m_szConfigCopiedFrom), u"HTML");

    // Every name that would overwrite Web_Site.json, or is no name at all, is refused.
    for (const char16_t* refused : {u"Web:Site", u"Web/Site", u"WEB_SITE", u".", u"..", u"Text"}) {
        SCOPED_TRACE(U16ToUtf8(refused));
        EXPECT_FALSE(OVNewConfiguration(refused, 17));
        EXPECT_FALSE(OVCopyConfiguration(u"Ruby", refused));
        EXPECT_TRUE(home.Read(home.ConfigFile("Web_Site.json")) == written);
    }
    // With its extension this name is longer than the 255 bytes that common file systems allow.
    EXPECT_FALSE(OVNewConfiguration(std::u16string(300, u'n'), 17));

    // A copy of a file copies it; a copy of a never-saved built-in writes its defaults.
    ASSERT_TRUE(OVCopyConfiguration(u"Web_Site", u"Site Copy"));
    EXPECT_TRUE(home.Read(home.ConfigFile("Site Copy.json")) == written);
    OVLoadConfiguration(u"Site Copy", loaded, own);
    // The copied file has the same bytes as the original, yet the loaded name is the one that was
    // asked for.
    EXPECT_EQ(loaded.m_sName, u"Site Copy");
    ASSERT_TRUE(OVCopyConfiguration(u"Ruby", u"My Ruby"));
    OVLoadConfiguration(u"My Ruby", loaded, own);
    EXPECT_EQ(std::u16string(loaded.m_CustomizeInfo.m_szConfigCopiedFrom), u"Ruby");
}

TEST(ConfigCatalogue, RenameMovesTheFileTheAssociationsAndTheDefault)
{
    CConfigTestHome home;
    ASSERT_TRUE(OVNewConfiguration(u"Old", 17));
    // This file makes the name taken for the refusals below, both in another case ("TA_KEN") and
    // through the mapped characters ("Ta:ken", "Ta/ken").
    home.WriteConfig("Ta_ken.json");
    // Two entries belong to "Old", with different flags, around one of "Text". The rename must
    // change both names and leave the flags, the order and the foreign entry alone.
    ASSERT_TRUE(OVSetAssociations({{u"*.old", u"Old", 1}, {u"*.txt", u"Text", 1}, {u"*.o2", u"Old", 3}}));
    OVSetDefaultConfiguration(u"Old");
    const std::string content = home.Read(home.ConfigFile("Old.json"));

    struct CRefused {
        const char* name;
        const char16_t* from;
        const char16_t* to;
    } refused[] = {{"built_in", u"Text", u"Plain"}, {"onto_taken_name", u"Old", u"TA_KEN"},
                   {"onto_mapped_colon", u"Old", u"Ta:ken"}, {"onto_mapped_slash", u"Old", u"Ta/ken"}, {"dot", u"Old", u"."}, {"missing", u"Absent", u"New"}};
    for (const CRefused& r : refused) {
        SCOPED_TRACE(r.name);
        EXPECT_FALSE(OVRenameConfiguration(r.from, r.to));
        // A refused rename must have no side effect, so the file, the first association and the
        // default are checked after each one.
        EXPECT_TRUE(home.Read(home.ConfigFile("Old.json")) == content);
        EXPECT_EQ(OVAssociations()[0].m_sConfig, u"Old");
        EXPECT_EQ(DefaultName(), u"Old");
    }
    ASSERT_TRUE(OVRenameConfiguration(u"Old", u"New"));
    EXPECT_FALSE(std::filesystem::exists(home.ConfigFile("Old.json")));
    EXPECT_TRUE(home.Read(home.ConfigFile("New.json")) == content);
    const CAssociations want {{u"*.old", u"New", 1}, {u"*.txt", u"Text", 1}, {u"*.o2", u"New", 3}};
    EXPECT_EQ(OVAssociations(), want);
    // Drops the list in memory and reads it from disk again, so the second comparison proves the
    // write.
    OVReloadAssociations();
    EXPECT_EQ(OVAssociations(), want) << "written to Associations.json";
    EXPECT_EQ(DefaultName(), u"New");
}

// The write calls with rename failing for targets ending in a given name.
const char* g_failRenameTo = nullptr;
// The hook is a plain function pointer and cannot carry state, so the name to fail comes from the
// global, which has to be set before any rename runs. Other targets go on to the default call.
int FailingRename(const char* from, const char* to)
{
    const size_t n = std::strlen(to), m = std::strlen(g_failRenameTo);
    // The length check comes first, because with a shorter target the pointer would start before
    // the string.
    if (n >= m && std::strcmp(to + n - m, g_failRenameTo) == 0) {
        errno = EIO;
        return -1;
    }
    return ov::DefaultWriteFileCalls().pfnRename(from, to);
}

TEST(ConfigCatalogue, ARenameThatFailsPartWayLeavesTheOldNameWhole)
{
    struct CCase {
        const char* name;
        // Written files are moved into place by a rename, so failing on "Associations.json" stops
        // the write of the associations, and failing on "New.json" stops the move of the
        // configuration itself. Either way both files must end as they began.
        const char* failing;  // the rename target that fails
    } cases[] = {{"associations_not_written", "Associations.json"}, {"file_not_moved", "New.json"}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CConfigTestHome home;
        ASSERT_TRUE(OVNewConfiguration(u"Old", 17));
        const CAssociations before {{u"*.old", u"Old", 1}};
        ASSERT_TRUE(OVSetAssociations(before));
        OVSetDefaultConfiguration(u"Old");
        const std::string content = home.Read(home.ConfigFile("Old.json"));
        const std::string associations = home.Read(home.ConfigFolder() / "Associations.json");
        {
            ov::CWriteFileCalls calls = ov::DefaultWriteFileCalls();
            calls.pfnRename = FailingRename;
            g_failRenameTo = c.failing;
            // The failing calls are in force only inside this block. The checks and the reload
            // after it run with the normal ones.
            ov::CScopedWriteFileCalls scope(calls);
            EXPECT_FALSE(OVRenameConfiguration(u"Old", u"New"));
        }
        EXPECT_TRUE(home.Read(home.ConfigFile("Old.json")) == content);
        EXPECT_FALSE(std::filesystem::exists(home.ConfigFile("New.json")));
        EXPECT_EQ(home.Read(home.ConfigFolder() / "Associations.json"), associations);
        EXPECT_EQ(OVAssociations(), before);
        // Memory and disk are checked separately: a rollback of just one of them would show up
        // before or after this reload.
        OVReloadAssociations();
        EXPECT_EQ(OVAssociations(), before);
        EXPECT_EQ(DefaultName(), u"Old");
        EXPECT_EQ(OVConfigurationForFile(u"a.old"), u"Old");
    }
}

TEST(ConfigCatalogue, DeleteRemovesTheFileAndAUserConfigurationsAssociations)
{
    CConfigTestHome home;
    ASSERT_TRUE(OVSetAssociations({{u"*.m", u"Mine", 1}, {u"*.rb", u"Ruby", 1}, {u"*.n", u"Mine", 3}}));
    struct CCase {
        const char* name;
        const char16_t* config;
        bool file;
        std::vector<std::u16string> told;
        CAssociations left;
    } cases[] = {
        {"built_in_without_file", u"Ruby", false, {u"Ruby"}, {{u"*.m", u"Mine", 1}, {u"*.rb", u"Ruby", 1}, {u"*.n", u"Mine", 3}}},
        {"built_in_with_file", u"Ruby", true, {u"Ruby"}, {{u"*.m", u"Mine", 1}, {u"*.rb", u"Ruby", 1}, {u"*.n", u"Mine", 3}}},
        {"user_without_file", u"Mine", false, {}, {{u"*.rb", u"Ruby", 1}}},
    };
    // Taking the list empties it, so names reported during the setup are not counted for the first
    // case.
    home.TakeSaved();
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.file)
            home.WriteConfig(OVConfigurationFileName(c.config));
        EXPECT_TRUE(OVDeleteConfiguration(c.config));
        EXPECT_FALSE(std::filesystem::exists(home.ConfigFile(OVConfigurationFileName(c.config))));
        EXPECT_EQ(home.TakeSaved(), c.told);
        EXPECT_EQ(OVAssociations(), c.left);
    }
}

TEST(ConfigCatalogue, ResetRemovesEveryFileAndTellsEveryName)
{
    struct CCase {
        const char* name;
        bool files;
    } cases[] = {{"no_files_at_all", false}, {"files", true}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CConfigTestHome home;
        if (c.files) {
            home.WriteConfig("Mine.json");
            home.WriteConfig("Text.json");
            ASSERT_TRUE(OVSetAssociations({{u"*.m", u"Mine", 1}}));
            OVSetDefaultConfiguration(u"Mine");
        }
        // Taken before the reset, because "Mine" is no longer among the names afterwards but still
        // has to be reported.
        const std::vector<std::u16string> names = OVConfigurationNames();
        home.TakeSaved();
        EXPECT_TRUE(OVResetAllConfigurations());
        EXPECT_EQ(home.TakeSaved(), names);
        EXPECT_FALSE(std::filesystem::exists(home.Configurations() / "Mine.json"));
        EXPECT_FALSE(std::filesystem::exists(home.Configurations() / "Text.json"));
        EXPECT_FALSE(std::filesystem::exists(home.ConfigFolder() / "Associations.json"));
        EXPECT_EQ(OVAssociations(), ov::MakeDefaultAssociations());
        // The key itself has to be gone; an empty string left under it would not be enough.
        EXPECT_FALSE(OVUserDefaults::Standard().Contains(OVDefaultConfigurationKey));
        EXPECT_EQ(OVConfigurationNames().size(), 29u);
    }
}

TEST(ConfigCatalogue, FileTypesOfAConfiguration)
{
    CConfigTestHome home;
    // Only entries whose flags hold 1 but not 2 are listed as file types, so "read.*" with 3 and
    // "*.off" with 0 stay out. "*.tmp" is listed for the dialogs but left out of the find in files
    // list.
    ASSERT_TRUE(OVSetAssociations({{u"*.txt;*.log", u"Text", 1},
                                   {u"read.*", u"Text", 3},
                                   {u"*.off", u"Text", 0},
                                   {u"*.cfg", u"Ini", 1},
                                   {u"*.tmp", u"Text", 1 | OVAssociationNotForGrep},
                                   {u"*.doc", u"Text", 1}}));
    struct CCase {
        const char16_t* name;
        const char16_t* types;
        const char16_t* grep;
    } cases[] = {{u"Text", u"*.txt;*.log;*.tmp;*.doc", u"*.txt;*.log;*.doc"},
                 {u"TEXT", u"", u"*.txt;*.log;*.doc"},
                 {u"Ruby", u"", u"*.*"},
                 {u"", u"", u"*.*"}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(U16ToUtf8(c.name));
        EXPECT_EQ(OVConfigurationFileTypes(c.name), c.types);
        EXPECT_EQ(OVConfigurationGrepFileTypes(c.name), c.grep);
    }

    // Setting them replaces the wildcard ones where the first of them stood.
    ASSERT_TRUE(OVSetConfigurationFileTypes(u"Text", u"  *.text ;*.md\t"));
    const CAssociations set {{u"read.*", u"Text", 3}, {u"*.off", u"Text", 0}, {u"*.cfg", u"Ini", 1},
                             {u"*.text ;*.md", u"Text", 1}};
    // The first removed one stood at the front: the new one goes there.
    CAssociations want = set;
    // Moves the fourth entry to the front: indices 0, 1, 2, 3 become 3, 0, 1, 2.
    std::rotate(want.begin(), want.begin() + 3, want.end());
    EXPECT_EQ(OVAssociations(), want);
    // A text of blanks only counts as empty: the old entry is removed and no new one is added.
    ASSERT_TRUE(OVSetConfigurationFileTypes(u"Text", u" \t "));
    EXPECT_EQ(OVAssociations(), (CAssociations {{u"read.*", u"Text", 3}, {u"*.off", u"Text", 0}, {u"*.cfg", u"Ini", 1}}));
    // "Ruby" has no entry whose place could be taken, so the new one goes to the end.
    ASSERT_TRUE(OVSetConfigurationFileTypes(u"Ruby", u"*.rb"));
    EXPECT_EQ(OVAssociations().back(), (ov::CFileAssociation {u"*.rb", u"Ruby", 1}));
}

}  // namespace
