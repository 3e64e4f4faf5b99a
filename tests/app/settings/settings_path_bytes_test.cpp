// Settings under a configuration folder whose name is not UTF-8 (XDG_CONFIG_HOME may hold any
// bytes but NUL): Settings.json, the user defaults, options.json, a configuration file and the
// associations are written under the folder's own bytes by an atomic rename and read back,
// and no file appears under a converted name (U+FFFD for the byte). A configuration file whose
// own name is not UTF-8 is left out of the list of names rather than listed under another.

#include "app/settings/config/config_catalogue.h"
#include "app/settings/config/config_names.h"
#include "app/settings/settings_folder.h"
#include "app/settings/user_defaults.h"
#include "app/shell/options.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/platform/files.h"
#include "core/settings/edit_config.h"
#include "core/settings/settings_store.h"
#include "tests/app/settings/config/config_test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

// "café" in Latin-1, and the name a lossy conversion would give it.
constexpr const char* RawFolder = "caf\xE9";
constexpr const char* ConvertedFolder = "caf\xEF\xBF\xBD";

ino_t InodeOf(const fs::path& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

std::set<std::string> NamesIn(const fs::path& folder)
{
    std::set<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        names.insert(it->path().filename().string());
    return names;
}

// The test's settings folder moved below a folder named in Latin-1 bytes.
class CRawConfigHome : public CConfigTestHome {
public:
    CRawConfigHome()
    {
        ::setenv("XDG_CONFIG_HOME", (Root() / RawFolder).c_str(), 1);  // restored by CAppTestHome
        OVSetSettingsFolder("");
        OVForgetOptions();
        OVUserDefaults::Standard().Forget();
    }
    fs::path Folder() const { return Root() / RawFolder / "orvane"; }
    bool ConvertedExists() const { return fs::exists(Root() / ConvertedFolder); }
};

TEST(SettingsPathBytes, SettingsJsonIsWrittenByRenameUnderTheFoldersBytesAndReadBack)
{
    CRawConfigHome home;
    ASSERT_EQ(OVSettingsFolder(), (home.Folder() / "").string());
    const fs::path file = home.Folder() / OVSettingsFileName;
    for (const int64_t value : {7, 8}) {
        SCOPED_TRACE(value);
        const ino_t before = InodeOf(file);
        const COVSettingsWrite write =
            OVUpdateSettingsJson([&](ov::CMemorySettings& store) { store.SetInt("SettingsPathBytes", value); });
        EXPECT_TRUE(write.Ok()) << write.reason;
        ASSERT_TRUE(fs::is_regular_file(file));
        // A new file took the old one's place (no write in place), and no temporary file stays.
        EXPECT_NE(InodeOf(file), before);
        EXPECT_EQ(NamesIn(home.Folder()), std::set<std::string>{std::string(OVSettingsFileName)});
        ov::CMemorySettings store;
        ASSERT_TRUE(OVReadSettingsFile(OVSettingsFileURL(OVSettingsFileName), store));
        int64_t read = 0;
        EXPECT_TRUE(store.GetInt("SettingsPathBytes", read));
        EXPECT_EQ(read, value);
    }
    EXPECT_FALSE(home.ConvertedExists());
}

TEST(SettingsPathBytes, DefaultsOptionsConfigurationsAndAssociationsKeepTheFoldersBytes)
{
    CRawConfigHome home;
    OVUserDefaults::Standard().SetString("SettingsPathBytesKey", "kept");
    EXPECT_TRUE(OVUserDefaults::Standard().Synchronize().Ok());
    OVSetOptionInt("ShowTime", 0);
    ASSERT_TRUE(OVNewConfiguration(u"Mine", OVConfigurationType(u"HTML")));
    EXPECT_TRUE(OVSaveAssociationsFile({}));

    for (const char* name : {"defaults.json", "options.json", "Configurations/Mine.json", "Associations.json"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(fs::is_regular_file(home.Folder() / name));
    }
    EXPECT_FALSE(home.ConvertedExists());

    // Read back from the files, nothing remembered.
    OVForgetOptions();
    OVUserDefaults::Standard().Forget();
    EXPECT_EQ(OVUserDefaults::Standard().String("SettingsPathBytesKey").value_or(""), "kept");
    EXPECT_EQ(OVOptionInt("ShowTime"), 0);
    CConfigCore loaded;
    bool own = true;
    OVLoadConfiguration(u"Mine", loaded, own);
    EXPECT_EQ(std::u16string(loaded.m_CustomizeInfo.m_szConfigCopiedFrom), u"HTML");
    EXPECT_TRUE(OVIsListedConfiguration(u"Mine"));
}

// Roads that hand the core a path below a folder named in Latin-1 bytes: each gives the core
// the folder's own bytes (a lossy conversion gave a folder named with U+FFFD, which does not
// exist).
TEST(SettingsPathBytes, TheJournalFolderAndAnEditorConfigFileKeepTheFoldersBytes)
{
    CRawConfigHome home;
    const fs::path raw = home.Root() / RawFolder;
    ::setenv("XDG_STATE_HOME", (raw / "state").c_str(), 1);  // restored by CAppTestHome
    OVApplyCoreOptions();
    CAppTestHome::Write(raw / ".editorconfig", "root = true\n");
    struct {
        const char* name;
        std::function<bool()> road;
    } const cases[] = {
        {"the large-file journal folder is the state folder's FastViewDiff",
         [&] {
             OVSetFastViewDiffFolder();
             return ov::posix::PathToUtf8(g_HostSettings.m_sFastViewDiffFolder.c_str()) ==
                    (raw / "state" / "orvane" / "FastViewDiff").string();
         }},
        {"an .editorconfig in the folder is read",
         [&] {
             std::string bytes;
             const std::u16string path = ov::posix::PathFromUtf8((raw / ".editorconfig").string());
             return ov::g_pfnReadEditorConfig && ov::g_pfnReadEditorConfig(path.c_str(), bytes) && bytes == "root = true\n";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.road());
    }
    EXPECT_FALSE(home.ConvertedExists());
}

TEST(SettingsPathBytes, AConfigurationFileNamedInBytesThatAreNotUtf8IsNotListedUnderAnotherName)
{
    CConfigTestHome home;
    home.WriteConfig("caf\xE9.json");
    home.WriteConfig("Fine.json");
    const std::vector<std::u16string> names = OVConfigurationNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), u"Fine"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), u"caf\uFFFD"), 0);
    EXPECT_FALSE(OVIsListedConfiguration(u"caf\uFFFD"));
    // The listed names are all text.
    for (const std::u16string& name : names)
        EXPECT_EQ(name.find(u'\uFFFD'), std::u16string::npos);
}

}  // namespace
