// The settings export file: which keys and files are settings, the forms of files, a round
// trip of every kind of item, and imports that change nothing: damaged files, hostile paths
// and a write failing part-way.

#include "app/settings/import_export.h"

#include "app/settings/settings_folder.h"
#include "app/settings/user_defaults.h"
#include "core/runtime/platform/write_calls.h"
#include "tests/app/settings/settings_test_home.h"
#include "tests/support/text/said_in_words.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using CTree = std::map<std::string, std::string>;

// Every file below folder (links as "-> target"), by relative path.
CTree TreeOf(const fs::path& folder)
{
    CTree tree;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string relative = it->path().lexically_relative(folder).generic_string();
        if (it->is_symlink())
            tree[relative] = "-> " + fs::read_symlink(it->path()).string();
        else if (it->is_regular_file()) {
            std::ifstream in(it->path(), std::ios::binary);
            tree[relative] = std::string(std::istreambuf_iterator<char>(in), {});
        }
    }
    return tree;
}

void Write(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

class ImportExportTest : public testing::Test {
protected:
    fs::path Folder() const { return m_home.ConfigFolder(); }

    // A settings folder and user defaults with one item of every kind, and things that are
    // no settings beside them.
    void Fill()
    {
        OVUserDefaults& store = OVUserDefaults::Standard();
        ASSERT_TRUE(store.SetInt("OVKeyboard", 3));
        ASSERT_TRUE(store.SetString("OVTheme", "Dusk/Night"));
        ASSERT_TRUE(store.SetJson("OVThemes", R"([{"name":"Dusk","colors":[1,2]},null,{"z":1,"a":2}])"));
        ASSERT_TRUE(store.SetData("OVToolbarImage", std::string("\0\1\xFF", 3)));
        ASSERT_TRUE(store.SetJson("OVOptions", R"({"UseEditorconfig":0,"TabWidth":3})"));
        ASSERT_TRUE(store.SetJson("OVFindHistory", R"(["kept here"])"));
        ASSERT_TRUE(store.SetString("OVSyncFolder", "/machine/path"));
        ASSERT_TRUE(store.Synchronize().Ok());
        Write(Folder() / "Settings.json", "{\n\t\"host.maxThreads\": 4\n}\n");
        Write(Folder() / "Configurations/Text.json", "{\"b\": [1, 2], \"a\": {\"y\": 1, \"x\": 2}}");
        Write(Folder() / "Configurations/Notes.json", "plain words, no JSON");
        Write(Folder() / "Macros/tools/run.js", "say(\"hi\");\n");
        Write(Folder() / "Highlights.bin", std::string("a\0b\xC3", 4));
        // Nested too deep to be a value of the export file: it goes as its text.
        Write(Folder() / "Configurations/Deep.json", std::string(300, '[') + std::string(300, ']'));
        Write(Folder() / "Workspace/window.json", "{}");
        Write(Folder() / ".hidden", "secret");
        Write(Folder() / "sync_k_x.json", "{}");
        Write(Folder() / "Settings.json.bad", "damaged");
    }

    // Exports, then changes files and a setting, removes a folder and adds a file.
    std::string ExportThenChange()
    {
        Fill();
        const std::string exported = OVExportSettingsData();
        Write(Folder() / "Configurations/Text.json", "{\"changed\": true}");
        Write(Folder() / "Settings.json", "{}");
        fs::remove_all(Folder() / "Macros");
        Write(Folder() / "Configurations/Later.json", "{}");
        EXPECT_TRUE(OVUserDefaults::Standard().SetInt("OVKeyboard", 8));
        EXPECT_TRUE(OVUserDefaults::Standard().Synchronize().Ok());
        return exported;
    }

    // Imports the export of ExportThenChange with failing's call failing after `left` calls,
    // for left = 0, 1, ... until the import goes through. Each failed import changed nothing
    // and said words; the one that went through brought back the export. The failed count.
    int ImportFailingAtEach(const std::string& exported, const ov::CWriteFileCalls& failing, std::atomic<int>& left,
                            const std::string& words)
    {
        const CTree before = TreeOf(Folder());
        for (int n = 0; n < 60; ++n) {
            SCOPED_TRACE(n);
            left = n;
            std::string error;
            bool imported;
            {
                const ov::CScopedWriteFileCalls scoped(failing);
                imported = OVImportSettingsData(exported, error);
            }
            if (imported) {
                const CTree after = TreeOf(Folder());
                EXPECT_EQ(after.count("Configurations/Later.json"), 0u);
                EXPECT_EQ(after.at("Macros/tools/run.js"), "say(\"hi\");\n");
                EXPECT_EQ(OVUserDefaults::Standard().Int("OVKeyboard"), 3);
                for (const auto& [path, bytes] : after)
                    EXPECT_EQ(path.find(".import-staging"), std::string::npos) << path;
                return n;
            }
            EXPECT_NE(error.find(words), std::string::npos) << error;
            EXPECT_FALSE(HoldsBareCode(error)) << error;
            EXPECT_EQ(TreeOf(Folder()), before);
            EXPECT_FALSE(fs::exists(Folder() / "Macros")) << "a folder made for the import is removed again";
            EXPECT_EQ(OVUserDefaults::Standard().Int("OVKeyboard"), 8);
        }
        ADD_FAILURE() << "the import never went through";
        return -1;
    }

    CSettingsTestHome m_home;
};

TEST(ImportExportNames, SettingKeysAndFiles)
{
    for (const char* key : {"OVKeyboard", "OVOptions", "OVThemes", "OVPlugIn.Explorer.Other"})
        EXPECT_TRUE(OVIsSettingKey(key)) << key;
    for (const char* key : {"OVFindHistory", "OVSyncFolder", "OVSyncBase", "OVPlugIn.Explorer.History.1", "Keyboard",
                            "", "O"})
        EXPECT_FALSE(OVIsSettingKey(key)) << key;
    for (const char* path : {"Settings.json", "Configurations/Text.json", "Macros/a/b.js", "Themes/x.json"})
        EXPECT_TRUE(OVIsSettingsFile(path)) << path;
    for (const char* path : {"", "/abs", "a//b", "a/", "../x", "a/../b", "./a", ".hidden", "a/.git/x", "a\\b",
                             "Workspace/x", "Projects", "FastViewDiff/a", "sync_x.json", "defaults.json",
                             "options.json", "Snippets before sync.ovsnip", "CrashReport.txt", "Settings.json.bad",
                             "Settings.json.bad.12"})
        EXPECT_FALSE(OVIsSettingsFile(path)) << path;
    EXPECT_TRUE(OVIsSettingsFile("Macros/sync_x.json")) << "only a top-level name is the sync's";
}

TEST(ImportExportNames, FormsOfFiles)
{
    struct CCase {
        const char* name;
        std::string path, bytes, form;
    };
    const CCase cases[] = {
        {"json_array", "a.json", "[]", R"({"json":[]})"},
        {"json_upper_extension", "a.JSON", R"({"k":1})", R"({"json":{"k":1}})"},
        {"json_scalar_is_text", "a.json", "3", R"({"text":"3"})"},
        {"json_that_is_text", "a.json", "plain", R"({"text":"plain"})"},
        {"text", "a.txt", "caf\xC3\xA9", "{\"text\":\"caf\xC3\xA9\"}"},
        {"zero_byte", "a.txt", std::string("a\0b", 3), R"({"base64":"YQBi"})"},
        {"bad_utf8", "a.txt", "\xC3(", R"({"base64":"wyg="})"},
        {"surrogate_utf8", "a.txt", "\xED\xA0\x80", R"({"base64":"7aCA"})"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OVJsonOfFile(c.path, c.bytes), c.form);
        const std::optional<std::string> back = OVFileOfJson(c.form);
        ASSERT_TRUE(back.has_value());
        if (c.form.find("\"json\"") == std::string::npos) {
            EXPECT_EQ(*back, c.bytes);
        }
    }
    for (const char* form : {"", "[]", "3", R"({"json":3})", R"({"text":3})", R"({"base64":3})", R"({})"})
        EXPECT_FALSE(OVFileOfJson(form).has_value()) << form;
}

// Every setting goes out and comes back; what the import file lacks goes, what is no
// setting stays; JSON files come back written again with sorted keys.
TEST_F(ImportExportTest, ARoundTripBringsBackEverySetting)
{
    Fill();
    const std::string exported = OVExportSettingsData();
    ASSERT_TRUE(OVIsSettingsData(exported));
    EXPECT_EQ(exported.find("\\/"), std::string::npos) << "slashes stay unescaped";
    EXPECT_NE(exported.find("\"Dusk/Night\""), std::string::npos);
    EXPECT_EQ(exported.find("OVFindHistory"), std::string::npos);
    EXPECT_EQ(exported.find("Workspace/"), std::string::npos);
    EXPECT_EQ(exported.find("secret"), std::string::npos);
    EXPECT_EQ(exported.find("damaged"), std::string::npos);
    const CTree before = TreeOf(Folder());
    OVUserDefaults& store = OVUserDefaults::Standard();

    // The user changes things after the export.
    ASSERT_TRUE(store.SetInt("OVKeyboard", 9));
    ASSERT_TRUE(store.SetInt("OVNewSetting", 1));
    ASSERT_TRUE(store.Remove("OVTheme"));
    ASSERT_TRUE(store.SetJson("OVFindHistory", R"(["later"])"));
    fs::remove(Folder() / "Macros/tools/run.js");
    Write(Folder() / "Configurations/Later.json", "{}");
    Write(Folder() / "Workspace/later.json", "{}");

    std::string error;
    ASSERT_TRUE(OVImportSettingsData(exported, error)) << error;
    EXPECT_EQ(store.Int("OVKeyboard"), 3);
    EXPECT_EQ(store.String("OVTheme"), "Dusk/Night");
    EXPECT_FALSE(store.Contains("OVNewSetting"));
    EXPECT_EQ(store.Data("OVToolbarImage"), std::string("\0\1\xFF", 3));
    // Objects come back with their members sorted, at every level.
    EXPECT_EQ(store.Json("OVThemes"), R"([{"colors":[1,2],"name":"Dusk"},null,{"a":2,"z":1}])");
    EXPECT_EQ(store.Json("OVFindHistory"), R"(["later"])") << "no setting: the import leaves it";
    EXPECT_EQ(store.String("OVSyncFolder"), "/machine/path");
    const std::optional<std::string> options = store.Json("OVOptions");
    ASSERT_TRUE(options.has_value());
    EXPECT_NE(options->find("\"TabWidth\":3"), std::string::npos) << *options;

    CTree after = TreeOf(Folder());
    EXPECT_EQ(after.count("Configurations/Later.json"), 0u);
    EXPECT_EQ(after["Workspace/later.json"], "{}") << "no settings file: the import leaves it";
    EXPECT_EQ(after["Configurations/Text.json"], "{\n\t\"a\": {\n\t\t\"x\": 2,\n\t\t\"y\": 1\n\t},\n\t\"b\": [\n\t\t1,\n\t\t2\n\t]\n}\n");
    for (const char* same : {"Settings.json", "Configurations/Notes.json", "Configurations/Deep.json",
                             "Macros/tools/run.js", "Highlights.bin", ".hidden", "sync_k_x.json", "Settings.json.bad"})
        EXPECT_EQ(after[same], before.at(same)) << same;
    EXPECT_EQ(OVSettingsFiles(),
              (std::vector<std::string> {"Configurations/Deep.json", "Configurations/Notes.json",
                                         "Configurations/Text.json", "Highlights.bin", "Macros/tools/run.js",
                                         "Settings.json"}));
}

// A file that is no export file, of another version, damaged or cut short changes nothing
// and says so in words.
TEST_F(ImportExportTest, ADamagedImportFileChangesNothing)
{
    Fill();
    const std::string good = OVExportSettingsData();
    ASSERT_TRUE(OVUserDefaults::Standard().SetInt("OVKeyboard", 5));
    ASSERT_TRUE(OVUserDefaults::Standard().Synchronize().Ok());
    const CTree before = TreeOf(Folder());
    std::string version3 = good;
    version3.replace(version3.find("\"OrvaneSettings\": 2"), 19, "\"OrvaneSettings\": 3");
    std::string version2point0 = good;
    version2point0.replace(version2point0.find("\"OrvaneSettings\": 2"), 19, "\"OrvaneSettings\": 2.0");
    // Nesting that would overflow the stack of a recursive parse or copy, and nesting just
    // past the bound in a value of the defaults.
    const std::string stackBreaker = std::string(5'000'000, '[') + std::string(5'000'000, ']');
    const std::string tooDeep = R"({"OrvaneSettings": 2, "files": {}, "defaults": {"OVKeyboard": )" +
                                std::string(255, '[') + std::string(255, ']') + "}}";
    const std::string bad[] = {
        stackBreaker,
        tooDeep,
        version2point0,
        good + "junk",
        good + "{}",
        "",
        "not json",
        good.substr(0, good.size() / 2),
        version3,
        R"({"OrvaneSettings": 2, "defaults": {}, "files": []})",
        R"({"OrvaneSettings": 2, "defaults": [], "files": {}})",
        R"({"OrvaneSettings": "2", "defaults": {}, "files": {}})",
        R"({"OrvaneSettings": 2.5, "defaults": {}, "files": {}})",
        R"({"OrvaneSettings": 2, "defaults": {"OVKeyboard": 1}, "files": {"a.txt": {"text": 3}}})",
        R"({"OrvaneSettings": 2, "defaults": {"OVKeyboard": 1}, "files": {"a.txt": {"json": "x"}}})",
        "{\"OrvaneSettings\": 2, \"defaults\": {\"OVKeyboard\": \"\xFF\"}, \"files\": {}}",
    };
    for (const std::string& bytes : bad) {
        SCOPED_TRACE(bytes.size() > 1000 ? bytes.substr(bytes.size() - 60) : bytes.substr(0, 60));
        std::string error;
        EXPECT_FALSE(OVImportSettingsData(bytes, error));
        EXPECT_EQ(error, "The file is not a file of Orvane's settings.");
        EXPECT_EQ(OVUserDefaults::Standard().Int("OVKeyboard"), 5);
        EXPECT_EQ(TreeOf(Folder()), before);
    }
}

// Paths of the import file that are no settings paths are never written, inside the folder
// or out of it.
TEST_F(ImportExportTest, HostilePathsAreSkipped)
{
    const fs::path outside = m_home.ConfigFolder().parent_path() / "outside";
    fs::create_directories(outside);
    fs::create_directories(Folder());
    fs::create_symlink(outside, Folder() / "Linked");
    const std::string bytes = R"({"OrvaneSettings": 2, "defaults": {"OVKeyboard": 1, "OVSyncBase": "x"}, "files": {
        "../escape.txt": {"text": "x"}, "/tmp/abs.txt": {"text": "x"}, ".hidden/a": {"text": "x"},
        "a//b": {"text": "x"}, "Workspace/w": {"text": "x"}, "sync_k_a.json": {"text": "x"},
        "defaults.json": {"text": "{}"}, "ok.txt": {"text": "fine"}}})";
    std::string error;
    ASSERT_TRUE(OVImportSettingsData(bytes, error)) << error;
    const CTree tree = TreeOf(Folder());
    EXPECT_EQ(tree.at("ok.txt"), "fine");
    EXPECT_EQ(tree.count("Workspace/w"), 0u);
    EXPECT_EQ(tree.count("sync_k_a.json"), 0u);
    EXPECT_FALSE(fs::exists(m_home.ConfigFolder().parent_path() / "escape.txt"));
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_EQ(OVUserDefaults::Standard().Int("OVKeyboard"), 1);
    EXPECT_FALSE(OVUserDefaults::Standard().Contains("OVSyncBase"));
    // The export lists no file through the link either.
    Write(outside / "x.json", "{}");
    EXPECT_EQ(OVSettingsFiles(), (std::vector<std::string> {"ok.txt"}));
}

std::atomic<int> g_nWritesLeft{0};

ssize_t PwriteWhileAllowed(int fd, const void* data, size_t count, off_t offset)
{
    if (g_nWritesLeft.fetch_sub(1) <= 0) {
        errno = ENOSPC;
        return -1;
    }
    return ov::DefaultWriteFileCalls().pfnPwrite(fd, data, count, offset);
}

// A disk that fills up after n file writes, for every n until the import goes through: the
// settings stay as they were, the failure is told in words, no staging file is left.
TEST_F(ImportExportTest, AWriteFailingPartWayChangesNothing)
{
    const std::string exported = ExportThenChange();
    ov::CWriteFileCalls failing = ov::DefaultWriteFileCalls();
    failing.pfnPwrite = PwriteWhileAllowed;
    EXPECT_GT(ImportFailingAtEach(exported, failing, g_nWritesLeft, "No space left on device"), 0);
}

// A file of the import whose folder is a file in the settings folder is told before
// anything changes.
TEST_F(ImportExportTest, AFileInTheWayOfAFolderChangesNothing)
{
    Write(Folder() / "Macros", "a file, not a folder");
    Write(Folder() / "keep.txt", "kept");
    const CTree before = TreeOf(Folder());
    const std::string bytes = R"({"OrvaneSettings": 2, "defaults": {}, "files": {"Macros/a.js": {"text": "x"}}})";
    std::string error;
    EXPECT_FALSE(OVImportSettingsData(bytes, error));
    EXPECT_NE(error.find("Macros/a.js"), std::string::npos) << error;
    EXPECT_EQ(TreeOf(Folder()), before);
}

// A folder, a link or a special file standing where a file of the import goes is told before
// anything changes, even where files sorted before it would go in place.
TEST_F(ImportExportTest, AFolderOrLinkInTheWayChangesNothing)
{
    const fs::path outside = m_home.ConfigFolder().parent_path() / "outside";
    Write(outside / "x.txt", "outside");
    Write(Folder() / "Macros/a.js", "kept");
    Write(Folder() / "A.txt", "before");
    fs::create_symlink(outside, Folder() / "Linked");
    fs::create_symlink(outside / "x.txt", Folder() / "Pointer.txt");
    const CTree before = TreeOf(Folder());
    const CTree outsideBefore = TreeOf(outside);
    const std::pair<const char*, const char*> cases[] = {
        {"folder_where_a_file_goes", "Macros"},
        {"linked_folder_on_the_way", "Linked/x.txt"},
        {"link_where_a_file_goes", "Pointer.txt"},
    };
    for (const auto& [name, path] : cases) {
        SCOPED_TRACE(name);
        const std::string bytes = std::string(R"({"OrvaneSettings": 2, "defaults": {"OVKeyboard": 7}, "files": {)") +
                                  R"("A.txt": {"text": "imported"}, ")" + path + R"(": {"text": "x"}}})";
        std::string error;
        EXPECT_FALSE(OVImportSettingsData(bytes, error));
        EXPECT_NE(error.find(path), std::string::npos) << error;
        EXPECT_EQ(TreeOf(Folder()), before);
        EXPECT_EQ(TreeOf(outside), outsideBefore);
        EXPECT_FALSE(OVUserDefaults::Standard().Contains("OVKeyboard"));
    }
}

std::atomic<int> g_nRenamesLeft{0};

int RenameFailingOnce(const char* from, const char* to)
{
    if (g_nRenamesLeft.fetch_sub(1) == 0) {
        errno = EXDEV;
        return -1;
    }
    return ov::DefaultWriteFileCalls().pfnRename(from, to);
}

// A rename failing at any point, after files before it went in place or were taken away:
// every file and setting is as before, the failure is told in words, no staging is left.
TEST_F(ImportExportTest, ARenameFailingPartWayChangesNothing)
{
    const std::string exported = ExportThenChange();
    ov::CWriteFileCalls failing = ov::DefaultWriteFileCalls();
    failing.pfnRename = RenameFailingOnce;
    EXPECT_GT(ImportFailingAtEach(exported, failing, g_nRenamesLeft, "Invalid cross-device link"), 8)
        << "renames of the staged files, of the files put in place and of those taken away";
}

// Staging folders that a crashed import left behind go at the next import; one of a process
// still running stays.
TEST_F(ImportExportTest, AStagingLeftBehindIsRemoved)
{
    const std::string prefix = ".import-staging-";
    Write(Folder() / (prefix + std::to_string(::getpid())) / "a.txt", "mine");
    Write(Folder() / (prefix + "x") / "a.txt", "no process");
    const std::string running = prefix + std::to_string(::getppid());
    Write(Folder() / running / "a.txt", "running");
    std::string error;
    ASSERT_TRUE(OVImportSettingsData(R"({"OrvaneSettings": 2, "defaults": {}, "files": {}})", error)) << error;
    std::vector<std::string> stagings;
    for (const auto& [path, bytes] : TreeOf(Folder())) {
        if (path.starts_with(prefix))
            stagings.push_back(path);
    }
    EXPECT_EQ(stagings, (std::vector<std::string> {running + "/a.txt"}));
}

} // namespace
