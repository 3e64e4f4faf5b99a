// The settings folder and its files: the edge cases of the shared Settings.json (first
// writer, two writers, an oversized or damaged file kept aside), the reset of all settings,
// the backups folder and the folder override; write failures through the write calls, two
// threads updating one file, and a reset that meets a link to another folder.

#include "app/settings/settings_folder.h"
#include "app/settings/settings_lists.h"
#include "app/settings/user_defaults.h"
#include "app/shell/folder_access.h"
#include "core/runtime/config/active_items.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/platform/write_calls.h"
#include "core/settings/menu_entry.h"
#include "core/settings/settings_store.h"
#include "tests/app/settings/settings_test_home.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Exercises reading, updating and resetting the settings folder on real files. The first half is a
// table of named cases run by one parameterised test, each in its own settings home; the second
// half replaces some of the file-writing calls to provoke failures or save time, and ends with a
// reset that meets links. Changes go in through WriteInt or the list setters, and ReadSettings
// loads the file again, so that a check sees what was stored. The failing rename takes its error
// from an atomic that a test sets and then clears.
bool Has(const ov::CMemorySettings& store, const char* key, int64_t want)
{
    int64_t value = 0;
    return store.GetInt(key, value) && value == want;
}

// EXPECT is used because ASSERT needs a function returning void; after a failed read the test is
// marked as failed and goes on with the store as it is.
ov::CMemorySettings ReadSettings()
{
    ov::CMemorySettings store;
    EXPECT_TRUE(OVReadSettingsFile(OVSettingsFileURL(OVSettingsFileName), store));
    return store;
}

// Each call is a whole read, change and write of the file, so keys stored by others stay. The
// lambda takes key and value by reference and is meant for use during the call only.
COVSettingsWrite WriteInt(const char* key, int64_t value)
{
    return OVUpdateSettingsJson([&](ov::CMemorySettings& store) { store.SetInt(key, value); });
}

// The four kinds of value are added up so that an unexpected key of another type is noticed as
// well.
size_t KeyCount(const ov::CMemorySettings& store)
{
    return store.Ints().size() + store.Strings().size() + store.IntArrays().size() + store.StringArrays().size();
}

struct CFolderCase {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    std::function<void(CSettingsTestHome& home)> run;
};

const CFolderCase FolderCases[] = {
    {"first_writer_creates_the_folder_and_a_file_of_its_keys",
     [](CSettingsTestHome& home) {
         ASSERT_FALSE(fs::exists(home.ConfigFolder()));
         ASSERT_TRUE(WriteInt("app.AppTheme", 2).Ok());
         // The mask leaves the nine permission bits, which must come to 0700: no access for group
         // or others.
         EXPECT_EQ((fs::status(home.ConfigFolder()).permissions() & fs::perms::all), fs::perms::owner_all);
         const ov::CMemorySettings store = ReadSettings();
         EXPECT_TRUE(Has(store, "app.AppTheme", 2));
         // A count of one shows that default values are not written along with the first key.
         EXPECT_EQ(KeyCount(store), 1u);
     }},
    {"two_writers_keep_both_sets",
     [](CSettingsTestHome&) {
         ASSERT_TRUE(WriteInt("app.AppTheme", 1).Ok());
         ASSERT_TRUE(OVSetUriSchemes({{"https://", true}}).Ok());
         const ov::CMemorySettings store = ReadSettings();
         EXPECT_TRUE(Has(store, "app.AppTheme", 1));
         std::vector<std::u16string> schemes;
         EXPECT_TRUE(store.GetStringArray("app.UriSchemes", schemes));
         EXPECT_EQ(schemes, std::vector<std::u16string>{u"https://"});
     }},
    {"a_file_of_16777217_bytes_reads_as_missing_and_is_kept_aside",
     [](CSettingsTestHome& home) {
         // The text before the padding has 18 characters, so 18 + 16,777,197 + 1 gives 16,777,216
         // bytes, exactly 16 MiB, and the newline added below makes it one more. The content is
         // valid JSON, so its size is the only reason to refuse it.
         std::string big = "{\"app.AppTheme\": 3" + std::string(16'777'217 - 20, ' ') + "}";
         ASSERT_EQ(big.size(), 16'777'217u - 1);
         big += '\n';
         CAppTestHome::Write(home.SettingsJson(), big);
         ov::CMemorySettings store;
         EXPECT_FALSE(OVReadSettingsFile(home.SettingsJson().string(), store));
         testing::internal::CaptureStderr();
         // The first update moves the big file aside and starts a new one; the second finds a good
         // file, so the message must not come again.
         ASSERT_TRUE(WriteInt("host.overwrite", 1).Ok());
         ASSERT_TRUE(WriteInt("host.showHeader", 0).Ok());
         const std::string said = testing::internal::GetCapturedStderr();
         EXPECT_EQ(fs::file_size(home.ConfigFolder() / "Settings.json.bad"), 16'777'217u);
         EXPECT_NE(said.find("moved aside to"), std::string::npos) << said;
         // The inner find gives the first message and the outer one searches from a character
         // further on, so npos means there is no second.
         EXPECT_EQ(said.find("moved aside to", said.find("moved aside to") + 1), std::string::npos) << "said once: " << said;
         store = ReadSettings();
         EXPECT_TRUE(Has(store, "host.overwrite", 1));
         // Nothing is carried over from a file too large to read, unlike the damaged file below,
         // whose values are kept.
         EXPECT_FALSE(Has(store, "app.AppTheme", 3));
     }},
    {"a_change_made_outside_between_two_updates_is_kept",
     [](CSettingsTestHome& home) {
         ASSERT_TRUE(WriteInt("x.a", 1).Ok());
         // The same size as the file written, in place: only its bytes tell it changed.
         std::string text = CAppTestHome::Read(home.SettingsJson());
         const size_t at = text.find("x.a");
         ASSERT_NE(at, std::string::npos);
         // Offset 2 is the last letter of "x.a", so the key turns into "x.b" and the length stays
         // the same.
         text[at + 2] = 'b';
         // Opening for both input and output avoids truncation and writes into the existing file.
         // The temporary stream closes at the end of the statement, so the bytes are there before
         // the next update.
         std::ofstream(home.SettingsJson(), std::ios::binary | std::ios::in | std::ios::out) << text;
         ASSERT_TRUE(WriteInt("x.c", 3).Ok());
         const ov::CMemorySettings store = ReadSettings();
         EXPECT_TRUE(Has(store, "x.b", 1));
         EXPECT_TRUE(Has(store, "x.c", 3));
         // Had the update started from values remembered from the first write, x.a would be back
         // and x.b lost.
         EXPECT_FALSE(Has(store, "x.a", 1));
     }},
    {"one_bad_byte_keeps_a_copy_beside_an_older_one_and_the_values_read",
     [](CSettingsTestHome& home) {
         // The plain name is already taken, so the copy of the new damage has to go to the next
         // free one, ".bad.2", and the older copy stays as it was.
         CAppTestHome::Write(home.ConfigFolder() / "Settings.json.bad", "old");
         // The object is complete before the stray x, so its value can still be read and is merged
         // into the file written next.
         CAppTestHome::Write(home.SettingsJson(), "{\"app.AppTheme\": 2}x");
         testing::internal::CaptureStderr();
         ASSERT_TRUE(WriteInt("host.overwrite", 1).Ok());
         ASSERT_TRUE(WriteInt("host.showHeader", 0).Ok());
         // The text is not checked here, but the capture must be ended, since GoogleTest allows
         // only one at a time.
         testing::internal::GetCapturedStderr();
         EXPECT_EQ(CAppTestHome::Read(home.ConfigFolder() / "Settings.json.bad"), "old");
         EXPECT_EQ(CAppTestHome::Read(home.ConfigFolder() / "Settings.json.bad.2"), "{\"app.AppTheme\": 2}x");
         EXPECT_FALSE(fs::exists(home.ConfigFolder() / "Settings.json.bad.3")) << "one copy of one damage";
         const ov::CMemorySettings store = ReadSettings();
         EXPECT_TRUE(Has(store, "app.AppTheme", 2));
         EXPECT_TRUE(Has(store, "host.overwrite", 1));
     }},
    {"reset_removes_a_subfolder_and_hidden_files_and_keeps_the_folder",
     [](CSettingsTestHome& home) {
         CAppTestHome::Write(home.ConfigFolder() / "Configurations" / "Text.json", "{}");
         CAppTestHome::Write(home.ConfigFolder() / ".hidden", "x");
         ASSERT_TRUE(WriteInt("app.AppTheme", 1).Ok());
         EXPECT_TRUE(OVResetSettings(OVSettingsFolder(), "org.orvane.Orvane"));
         EXPECT_TRUE(OVResettingSettings());
         ASSERT_TRUE(fs::is_directory(home.ConfigFolder()));
         EXPECT_TRUE(fs::is_empty(home.ConfigFolder()));
     }},
    {"reset_of_a_missing_folder_succeeds",
     [](CSettingsTestHome& home) { EXPECT_TRUE(OVResetSettings((home.Root() / "none").string(), "")); }},
    {"reset_with_an_empty_domain_leaves_the_user_defaults",
     [](CSettingsTestHome& home) {
         ASSERT_TRUE(OVUserDefaults::Standard().SetInt("OVSortOptions", 7));
         ASSERT_TRUE(OVUserDefaults::Standard().Synchronize().Ok());
         // This folder is not the settings folder, so whatever happens to the user defaults comes
         // from the domain argument alone.
         CAppTestHome::Write(home.Root() / "other" / "f", "x");
         EXPECT_TRUE(OVResetSettings((home.Root() / "other").string(), ""));
         EXPECT_EQ(OVUserDefaults::Standard().Int("OVSortOptions"), 7);
         EXPECT_TRUE(fs::exists(home.DefaultsJson()));
         // The same call with a domain clears both the value in memory and the file on disk.
         EXPECT_TRUE(OVResetSettings((home.Root() / "other").string(), "org.orvane.Orvane"));
         EXPECT_EQ(OVUserDefaults::Standard().Int("OVSortOptions"), std::nullopt);
         EXPECT_FALSE(fs::exists(home.DefaultsJson()));
     }},
    {"an_empty_backups_folder_means_the_state_folder_s_backups",
     [](CSettingsTestHome& home) {
         ASSERT_TRUE(OVUserDefaults::Standard().SetString("OVBackupsFolder", ""));
         // The choice and the folder in use are separate answers: an empty choice stays empty
         // here, while OVBackupsFolder gives the default with its closing slash.
         EXPECT_EQ(OVChosenBackupsFolder(), "");
         EXPECT_EQ(OVBackupsFolder(), (home.StateFolder() / "Backups").string() + "/");
         const std::string chosen = (home.Root() / "chosen").string();
         OVSetBackupsFolder(chosen);
         EXPECT_EQ(OVChosenBackupsFolder(), chosen + "/");
         OVFolderAccess::GrantForTests(chosen);
         EXPECT_EQ(OVBackupsFolder(), chosen + "/");
         OVFolderAccess::GrantForTests("");
         OVSetBackupsFolder("");
         // Setting an empty folder removes the key and does not store an empty string, though both
         // lead to the default folder.
         EXPECT_FALSE(OVUserDefaults::Standard().Contains("OVBackupsFolder"));
     }},
    {"the_override_rereads_the_cached_lists",
     [](CSettingsTestHome& home) {
         // The item and the menu are stored and the item is read once, so there are remembered
         // values from the first folder that the switch must not serve.
         ov::CActiveItems items;
         items.m_item[0][0].m_sPath = u"first";
         ASSERT_TRUE(OVSetActiveItems(items).Ok());
         std::vector<ov::CMenuEntry> menu = {{u"", u"", 100, 0, ov::MenuCommand}};
         ASSERT_TRUE(OVSetStoredMenu(3, &menu).Ok());
         EXPECT_EQ(OVActiveItems().m_item[0][0].m_sPath, u"first");
         int forgotten = 0;
         OVSetPrintInfosForgetter([&] { ++forgotten; });
         // No Synchronize follows, so this change is still pending when the folder switches; it
         // must reach the old folder's file, and it is found again after the switch back.
         ASSERT_TRUE(OVUserDefaults::Standard().SetInt("OVOpenIn", 0));
         const fs::path other = home.Root() / "other";
         OVSetSettingsFolder(other.string());
         EXPECT_EQ(forgotten, 1) << "the print-info cache is emptied";
         EXPECT_FALSE(OVUserDefaults::Standard().Contains("OVOpenIn")) << "the new folder's user defaults";
         EXPECT_TRUE(fs::exists(home.DefaultsJson())) << "the pending change went to the old folder";
         EXPECT_EQ(OVSettingsFolder(), other.string() + "/");
         // The journal folder belongs to the state folder, so overriding the settings folder does
         // not move it.
         EXPECT_EQ(g_HostSettings.m_sFastViewDiffFolder, (home.StateFolder() / "FastViewDiff").u16string());
         // The other folder holds no Settings.json, so the built-in item is the answer and the
         // stored menu is absent.
         EXPECT_EQ(OVActiveItems().m_item[0][0].m_sPath, ov::DefaultActiveItem(0, 0).m_sPath);
         std::vector<ov::CMenuEntry> read;
         EXPECT_FALSE(OVStoredMenu(3, read));
         // An empty override returns to the home's own folder, where the earlier values have to be
         // read again.
         OVSetSettingsFolder("");
         EXPECT_EQ(OVActiveItems().m_item[0][0].m_sPath, u"first");
         EXPECT_TRUE(OVStoredMenu(3, read));
         EXPECT_EQ(read, menu);
         EXPECT_EQ(OVUserDefaults::Standard().Int("OVOpenIn"), 0);
         OVStopSavingSettings();
         EXPECT_TRUE(OVResettingSettings());
         // One call came with the first switch; the switch back and the stop bring the total to
         // three.
         EXPECT_EQ(forgotten, 3);
         // The forgetter refers to a local counter, so it must be removed before the counter goes
         // out of scope.
         OVSetPrintInfosForgetter(nullptr);
     }},
};

class SettingsFolderCase : public testing::TestWithParam<CFolderCase> {};

TEST_P(SettingsFolderCase, Holds)
{
    CSettingsTestHome home;
    GetParam().run(home);
}

INSTANTIATE_TEST_SUITE_P(EdgeCases, SettingsFolderCase, testing::ValuesIn(FolderCases),
                         [](const testing::TestParamInfo<CFolderCase>& info) { return std::string(info.param.name); });

// ---- faults ---------------------------------------------------------------------------------

std::atomic<int> g_failErrno{0};

// Behaves like rename(2) on failure, with -1 and errno, while g_failErrno is not 0, and otherwise
// passes the call on. A plain function has no captures, which is why the error comes from a
// global.
int FailingRename(const char* from, const char* to)
{
    if (const int error = g_failErrno.load()) {
        errno = error;
        return -1;
    }
    return ov::DefaultWriteFileCalls().pfnRename(from, to);
}

int NoSync(int)
{
    return 0;
}

TEST(SettingsFolderFaults, AFailedWriteKeepsTheOldFileReturnsTheStatusAndIsReportedOnce)
{
    CSettingsTestHome home;
    ASSERT_TRUE(WriteInt("app.AppTheme", 1).Ok());
    const std::string before = CAppTestHome::Read(home.SettingsJson());
    std::vector<std::string> reports;
    OVSetSettingsWriteReporter([&](const std::string& message) { reports.push_back(message); });
    ov::CWriteFileCalls calls = ov::DefaultWriteFileCalls();
    // Rename is the step that puts the new file in place. Failing there means the new content is
    // already in a temporary file, which must be removed while the old file stays byte for byte.
    calls.pfnRename = FailingRename;
    ov::CScopedWriteFileCalls scoped(calls);
    g_failErrno = ENOSPC;
    const COVSettingsWrite first = WriteInt("app.AppTheme", 2);
    // This write takes another path to the same file; its caller still gets the failed status
    // although the reporter stays silent the second time.
    const COVSettingsWrite second = OVSetUriSchemes({{"ftp://", true}});
    g_failErrno = 0;
    EXPECT_FALSE(first.Ok());
    EXPECT_FALSE(second.Ok());
    EXPECT_EQ(first.reason, std::strerror(ENOSPC));
    EXPECT_EQ(CAppTestHome::Read(home.SettingsJson()), before);
    // ASSERT stops the test here, as reports[0] below needs an element.
    ASSERT_EQ(reports.size(), 1u) << "once per file and session";
    EXPECT_EQ(reports[0], "The settings could not be saved: Settings.json: " + std::string(std::strerror(ENOSPC)));
    for (const fs::directory_entry& entry : fs::directory_iterator(home.ConfigFolder()))
        EXPECT_EQ(entry.path().filename(), "Settings.json") << "no temporary file is left";
}

TEST(SettingsFolderFaults, AStoredMenuSurvivesAFailedWriteOfItsReplacement)
{
    CSettingsTestHome home;
    ov::CMenuEntry copy;
    copy.m_nKind = ov::MenuCommand;
    copy.m_nCommand = 4127;
    const std::vector<ov::CMenuEntry> stored = {copy};
    ASSERT_TRUE(OVSetStoredMenu(1, &stored).Ok());
    const std::string before = CAppTestHome::Read(home.SettingsJson());
    OVSetSettingsWriteReporter([](const std::string&) {});
    ov::CWriteFileCalls calls = ov::DefaultWriteFileCalls();
    calls.pfnRename = FailingRename;
    {
        // The inner scope ends the replaced calls before the menu is read back.
        ov::CScopedWriteFileCalls scoped(calls);
        g_failErrno = EIO;
        ov::CMenuEntry popup;
        popup.m_nKind = ov::MenuPopup;
        popup.m_sName = u"New";
        const std::vector<ov::CMenuEntry> replacement = {popup};
        // Both ways of losing the old menu are tried, replacing it and removing it with a null
        // pointer, and each has to return the failure.
        EXPECT_FALSE(OVSetStoredMenu(1, &replacement).Ok());
        EXPECT_FALSE(OVSetStoredMenu(1, nullptr).Ok());
        g_failErrno = 0;
    }
    EXPECT_EQ(CAppTestHome::Read(home.SettingsJson()), before) << "the file keeps the old menu whole";
    // With the cached lists dropped the next read has to come from the file, as it would after a
    // new start.
    OVForgetCachedLists();
    std::vector<ov::CMenuEntry> read;
    ASSERT_TRUE(OVStoredMenu(1, read)) << "read again, the stored menu is there";
    EXPECT_EQ(read, stored);
    OVSetSettingsWriteReporter(nullptr);
}

TEST(SettingsFolderFaults, TwoThreadsUpdatingSettingsJsonKeepEveryKey)
{
    CSettingsTestHome home;
    ov::CWriteFileCalls calls = ov::DefaultWriteFileCalls();
    calls.pfnFsync = NoSync;  // the machine's disk is not under test
    ov::CScopedWriteFileCalls scoped(calls);
    constexpr int Count = 1000;
    // Each update rewrites the whole file, so if two of them overlapped, the later rename would
    // drop the key the other had just added.
    auto writer = [](const char* prefix) {
        for (int i = 0; i < Count; ++i)
            EXPECT_TRUE(WriteInt((std::string(prefix) + std::to_string(i)).c_str(), i).Ok());
    };
    std::thread one(writer, "one.");
    std::thread two(writer, "two.");
    // Both threads must be done before the file is read and before the replaced calls go out of
    // scope.
    one.join();
    two.join();
    const ov::CMemorySettings store = ReadSettings();
    // The count of 2000 finds a single lost key; the loop below then samples values at every 97th
    // index, from 0 to 970.
    EXPECT_EQ(store.Ints().size(), size_t(2 * Count));
    for (int i = 0; i < Count; i += 97) {
        EXPECT_TRUE(Has(store, ("one." + std::to_string(i)).c_str(), i));
        EXPECT_TRUE(Has(store, ("two." + std::to_string(i)).c_str(), i));
    }
}

TEST(SettingsFolderFaults, ResetRemovesALinkToAnOutsideFolderAndLeavesThatFolderWhole)
{
    CSettingsTestHome home;
    const fs::path outside = home.Root() / "other-disk" / "macros";
    CAppTestHome::Write(outside / "keep.jsov", "macro");
    CAppTestHome::Write(outside / "sub" / "deep.jsov", "deep");
    fs::create_directories(home.ConfigFolder());
    // One link leads to a folder and one to a file. The reset has to remove the links themselves;
    // following the first would delete files outside the settings folder, which the two reads at
    // the end would show.
    fs::create_directory_symlink(outside, home.ConfigFolder() / "Macros");
    fs::create_symlink(outside / "keep.jsov", home.ConfigFolder() / "Link.jsov");
    EXPECT_TRUE(OVResetSettings(OVSettingsFolder(), ""));
    EXPECT_TRUE(fs::is_empty(home.ConfigFolder()));
    EXPECT_EQ(CAppTestHome::Read(outside / "keep.jsov"), "macro");
    EXPECT_EQ(CAppTestHome::Read(outside / "sub" / "deep.jsov"), "deep");
}

}  // namespace
