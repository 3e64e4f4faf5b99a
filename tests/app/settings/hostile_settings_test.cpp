// Settings files of hostile content in the settings folder, through the editor's own readers
// and writers: the good values are kept, a bad one takes its default, the user is told once
// in words which file was not read and why, a copy of the file is kept before anything
// writes over it (an older copy never replaced), a write that cannot keep it leaves it as it
// is, and nothing waits on a pipe or recurses on nesting. Two processes writing at once
// leave one whole file.

#include "app/settings/app_settings.h"
#include "app/settings/config/config_catalogue.h"
#include "app/settings/config/config_files.h"
#include "app/settings/settings_folder.h"
#include "app/settings/theme.h"
#include "app/settings/user_defaults.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/platform/write_calls.h"
#include "core/settings/settings_json.h"
#include "core/settings/settings_read.h"
#include "core/settings/settings_store.h"
#include "tests/settings/settings_failing_calls.h"
#include "tests/app/settings/settings_test_home.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The messages the editor gives the user, in order.
class CToldHome : public CSettingsTestHome {
public:
    CToldHome()
    {
        OVSetSettingsWriteReporter([this](const std::string& message) { told.push_back(message); });
        g_HostSettings = OVDefaultHostSettings();
    }
    ~CToldHome() { g_HostSettings = OVDefaultHostSettings(); }
    std::vector<std::string> told;
    std::string Copy(int n = 1) const
    {
        return Read(ConfigFolder() / ("Settings.json.bad" + (n == 1 ? std::string() : "." + std::to_string(n))));
    }
};

ov::CMemorySettings StoredSettings(const CToldHome& home)
{
    ov::CMemorySettings store;
    const std::string text = CAppTestHome::Read(home.SettingsJson());
    EXPECT_TRUE(ov::SettingsFromJson(text.data(), text.size(), store)) << "the file written reads whole: " << text;
    return store;
}

int64_t StoredInt(const ov::CMemorySettings& store, const char* key)
{
    int64_t value = -12345;
    store.GetInt(key, value);
    return value;
}

struct CHostileFile {
    const char* name;
    std::string text;
    bool overwrite;     // host.overwrite after the start-up load (1 in the file, before the damage)
    bool showHeader;    // host.showHeader after it (0 in the file, after the damage or of the wrong kind)
    const char* words;  // what the one message says of the file
};

const std::string Good = "{\n\t\"host.overwrite\": 1,\n";
const CHostileFile kFiles[] = {
    {"WrongKinds", Good + "\t\"host.showHeader\": \"no\",\n\t\"app.AppTheme\": {\"x\": 1}\n}\n", true, true,
     "the value of \u201Capp.AppTheme\u201D is of a kind the settings do not hold"},
    {"Fraction", Good + "\t\"host.showHeader\": 0.0\n}", true, true,
     "the value of \u201Chost.showHeader\u201D is of a kind the settings do not hold"},
    {"Beyond64Bits", Good + "\t\"host.maxUndoLines\": 18446744073709551616,\n\t\"host.showHeader\": 0\n}", true, false,
     "the value of \u201Chost.maxUndoLines\u201D is of a kind the settings do not hold"},
    {"BeyondDoubleRange", Good + "\t\"host.maxUndoLines\": 1e400,\n\t\"host.showHeader\": 0\n}", true, false,
     "the value of \u201Chost.maxUndoLines\u201D is of a kind the settings do not hold"},
    {"CutPartWay", Good + "\t\"host.showHeader\": 0,\n\t\"app.AppTh", true, false,
     "it is cut or damaged at line 4 (Missing a closing quotation mark in string.), so nothing after it was read"},
    {"CutInsideAValue", Good + "\t\"host.showHeader\": 0", true, true,
     "it is cut or damaged at line 3 (Missing a comma or '}' after an object member.), so nothing after it was read"},
    {"Nul", Good + std::string("\t\"host.showHeader\": 0,\n\0\t\"x\": 1}", 30), true, false,
     "it is cut or damaged at line 4 (a NUL byte), so nothing after it was read"},
    {"NotUtf8", Good + "\t\"host.tagFind\": \"\xFF\",\n\t\"host.showHeader\": 0\n}", true, false,
     "the value of \u201Chost.tagFind\u201D is of a kind the settings do not hold"},
    {"Repeated", Good + "\t\"host.showHeader\": 1,\n\t\"host.showHeader\": 0\n}", true, false,
     "\u201Chost.showHeader\u201D is given more than once (the last one is used)"},
    {"DeepNesting", Good + "\t\"host.showHeader\": 0,\n\t\"deep\": " + std::string(1'000'000, '[') + "\n}", true,
     false, "it is cut or damaged at line 4 (values nested deeper than 64 levels), so nothing after it was read"},
    {"HugeString", Good + "\t\"host.tagFind\": \"" + std::string(8'000'000, 'x') + "\",\n\t\"host.showHeader\": 0\n}",
     true, false, nullptr},
    {"NotJson", "host.overwrite = 1\nhost.showHeader = 0\n", false, true, "it is not a settings file (Invalid value.)"},
    {"RootArray", "[{\"host.overwrite\": 1}]", false, true, "it is not a settings file (the text is not a JSON object)"},
};

class HostileSettingsJson : public testing::TestWithParam<CHostileFile> {};

// The start-up load keeps what it could read and tells once which file and why, with a copy
// kept; two writes later the copy is as the file was and the file holds the values read and
// the ones written.
TEST_P(HostileSettingsJson, KeepsTheGoodValuesTellsOnceAndKeepsACopyBeforeAWrite)
{
    const CHostileFile& file = GetParam();
    CToldHome home;
    CAppTestHome::Write(home.SettingsJson(), file.text);
    OVLoadAppSettings();
    EXPECT_EQ(g_HostSettings.m_bOverwrite, file.overwrite);
    EXPECT_EQ(g_HostSettings.m_bShowHeader, file.showHeader);
    if (!file.words) {
        EXPECT_TRUE(home.told.empty()) << (home.told.empty() ? "" : home.told[0]);
        EXPECT_FALSE(fs::exists(home.ConfigFolder() / "Settings.json.bad"));
        return;
    }
    // The damage first; values of the wrong kind for their setting after it.
    const size_t toldAtStart = home.told.size();
    ASSERT_EQ(toldAtStart, std::string(file.name) == "WrongKinds" ? 2u : 1u);
    const std::string path = home.SettingsJson().string();
    EXPECT_NE(home.told[0].find("\u201C" + path + "\u201D"), std::string::npos) << home.told[0];
    if (toldAtStart == 2) {
        EXPECT_EQ(home.told[1], "The settings file \u201C" + path + "\u201D holds a value the editor does not take (of "
                                "another kind or out of range): \u201Chost.showHeader\u201D. It uses its default.");
    }
    EXPECT_NE(home.told[0].find(file.words), std::string::npos) << home.told[0];
    EXPECT_NE(home.told[0].find("A copy of the file as it was is kept as \u201CSettings.json.bad\u201D."),
              std::string::npos) << home.told[0];
    EXPECT_EQ(home.Copy(), file.text);

    g_HostSettings.m_nMaxUndoLines = 4321;
    ASSERT_TRUE(OVSaveHostSettings().Ok());
    OVLoadAppSettings();
    ASSERT_TRUE(OVSaveHostSettings().Ok());
    EXPECT_EQ(home.told.size(), toldAtStart) << "told once: " << home.told.back();
    EXPECT_EQ(home.Copy(), file.text) << "the copy stays as the file was";
    EXPECT_FALSE(fs::exists(home.ConfigFolder() / "Settings.json.bad.2")) << "one copy of one damage";
    const ov::CMemorySettings stored = StoredSettings(home);
    EXPECT_EQ(StoredInt(stored, "host.maxUndoLines"), 4321);
    EXPECT_EQ(StoredInt(stored, "host.overwrite"), file.overwrite ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Files, HostileSettingsJson, testing::ValuesIn(kFiles),
                         [](const auto& info) { return std::string(info.param.name); });

using settings_test::g_failAt;
using settings_test::g_failErrno;

struct CHostileEntry {
    const char* name;
    std::function<void(const CToldHome&)> make;
    const char* words;
    int failAt = 0;  // a read call that fails (see g_failAt) with failErrno
    int failErrno = 0;
};

void MakeFile(const CToldHome& home)
{
    CAppTestHome::Write(home.SettingsJson(), "{\"host.overwrite\": 1}");
}

const CHostileEntry kEntries[] = {
    {"Folder", [](const CToldHome& home) { fs::create_directories(home.SettingsJson() / "inside"); },
     "could not be read: it is a folder."},
    {"NamedPipe",
     [](const CToldHome& home) {
         fs::create_directories(home.ConfigFolder());
         ASSERT_EQ(::mkfifo(home.SettingsJson().c_str(), 0600), 0);
     },
     "could not be read: it is not a regular file."},
    {"LinkLoop",
     [](const CToldHome& home) {
         fs::create_directories(home.ConfigFolder());
         fs::create_symlink(home.ConfigFolder() / "other", home.SettingsJson());
         fs::create_symlink(home.SettingsJson(), home.ConfigFolder() / "other");
     },
     "could not be read: Too many levels of symbolic links."},
    {"TooLarge",
     [](const CToldHome& home) {
         CAppTestHome::Write(home.SettingsJson(), "{\"a\": \"" + std::string(ov::MaxSettingsFileBytes, ' ') + "\"}");
     },
     "could not be read: it is larger than 16777216 bytes."},
    {"PermissionDenied", MakeFile, "could not be read: Permission denied.", 1, EACCES},
    {"InputOutputErrorMidRead", MakeFile, "could not be read: Input/output error.", 2, EIO},
};

class HostileSettingsEntry : public testing::TestWithParam<CHostileEntry> {};

// Whatever stands in the file's place, the load answers at once with the defaults and says
// why; the first write moves it aside whole (never replacing an older copy), tells the name
// it got and writes anew.
TEST_P(HostileSettingsEntry, IsToldAndMovedAsideWholeBeforeTheFirstWrite)
{
    CToldHome home;
    CAppTestHome::Write(home.ConfigFolder() / "Settings.json.bad", "older copy");
    GetParam().make(home);
    struct stat before {};
    ASSERT_EQ(::lstat(home.SettingsJson().c_str(), &before), 0);
    const ov::CSettingsFileCalls calls = settings_test::FailingSettingsCalls();
    ov::CScopedSettingsFileCalls scoped(calls);
    g_failAt = GetParam().failAt;
    g_failErrno = GetParam().failErrno;
    OVLoadAppSettings();
    EXPECT_FALSE(g_HostSettings.m_bOverwrite);
    ASSERT_EQ(home.told.size(), 1u);
    EXPECT_NE(home.told[0].find(GetParam().words), std::string::npos) << home.told[0];
    EXPECT_NE(home.told[0].find("Before anything is saved over it, the editor moves the file aside and tells where."),
              std::string::npos) << home.told[0];
    EXPECT_EQ(::lstat(home.SettingsJson().c_str(), &before), 0) << "left in place until a write";
    g_HostSettings.m_bOverwrite = true;
    ASSERT_TRUE(OVSaveHostSettings().Ok());
    g_failAt = 0;
    ASSERT_EQ(home.told.size(), 2u);
    EXPECT_EQ(home.told[1], "The settings file \u201C" + home.SettingsJson().string() +
                                "\u201D, which could not be read, was moved aside to \u201CSettings.json.bad.2\u201D, so "
                                "that nothing saved there replaces it.");
    EXPECT_EQ(home.Copy(), "older copy");
    struct stat aside {};
    ASSERT_EQ(::lstat((home.ConfigFolder() / "Settings.json.bad.2").c_str(), &aside), 0);
    EXPECT_EQ(aside.st_ino, before.st_ino) << "the entry itself was moved aside";
    EXPECT_EQ(StoredInt(StoredSettings(home), "host.overwrite"), 1);
}

INSTANTIATE_TEST_SUITE_P(Entries, HostileSettingsEntry, testing::ValuesIn(kEntries),
                         [](const auto& info) { return std::string(info.param.name); });

// Values the file holds well but of a kind or range their setting does not take keep their
// defaults, and one message names them; the file is whole, so no copy is made.
TEST(HostileSettingsValues, ValuesOfAnotherKindThanTheirSettingAreNamedOnceAndTakeTheirDefaults)
{
    CToldHome home;
    CAppTestHome::Write(home.SettingsJson(), "{\"host.overwrite\": 1, \"host.showHeader\": \"no\", "
                                             "\"host.tagFind\": 5, \"fuzzy.range.min\": [\"a\"], \"app.AppTheme\": 9}");
    OVLoadAppSettings();
    OVLoadAppSettings();
    EXPECT_TRUE(g_HostSettings.m_bOverwrite);
    EXPECT_TRUE(g_HostSettings.m_bShowHeader);
    EXPECT_EQ(g_HostSettings.m_sTagFind, OVDefaultHostSettings().m_sTagFind);
    EXPECT_EQ(OVLoadedAppTheme(), 0);
    ASSERT_EQ(home.told.size(), 1u);
    EXPECT_EQ(home.told[0], "The settings file \u201C" + home.SettingsJson().string() +
                                "\u201D holds values the editor does not take (of another kind or out of range): "
                                "\u201Cfuzzy.range.min\u201D, \u201Chost.showHeader\u201D, \u201Chost.tagFind\u201D, "
                                "\u201Capp.AppTheme\u201D. They use their defaults.");
    EXPECT_FALSE(fs::exists(home.ConfigFolder() / "Settings.json.bad"));
}

// A value of another kind is dropped at the next save, so the value the user sets then is
// the one read at the next start, and the message does not come again.
TEST(HostileSettingsValues, AValueOfAnotherKindGivesWayToTheOneSavedAndIsNotToldAgain)
{
    CToldHome home;
    CAppTestHome::Write(home.SettingsJson(), "{\"app.AppTheme\": \"dark\", \"host.tagFind\": 5}");
    OVLoadAppSettings();
    ASSERT_EQ(home.told.size(), 1u);
    g_HostSettings.m_sTagFind = u"tags here";
    ASSERT_TRUE(OVSaveHostSettings().Ok());
    // The next start.
    OVForgetSettingsWriteReports();
    g_HostSettings = OVDefaultHostSettings();
    OVLoadAppSettings();
    EXPECT_EQ(g_HostSettings.m_sTagFind, u"tags here");
    EXPECT_EQ(home.told.size(), 1u) << home.told.back();
    const ov::CMemorySettings stored = StoredSettings(home);
    std::u16string tagFind;
    EXPECT_TRUE(stored.GetString("host.tagFind", tagFind));
    EXPECT_EQ(tagFind, u"tags here");
    EXPECT_FALSE(stored.Strings().count("app.AppTheme")) << "the theme of another kind is gone";
}

// A theme set after a start that found one of another kind is the one read next, whether or
// not a host save came first; a theme of the right kind out of range (a newer editor's) stays
// in the file through a host save.
TEST(HostileSettingsValues, TheThemeSetReplacesOneOfAnotherKindAndOneOutOfRangeIsKept)
{
    struct CCase {
        const char* file;
        bool hostSave;
        int setTheme;  // -1: none set
        int64_t stored;
    };
    const CCase cases[] = {
        {"{\"app.AppTheme\": \"dark\"}", false, 2, 2},
        {"{\"app.AppTheme\": [1]}", false, 3, 3},
        {"{\"app.AppTheme\": \"dark\"}", true, 1, 1},
        {"{\"app.AppTheme\": 4}", true, -1, 4},
    };
    for (const CCase& c : cases) {
        CToldHome home;
        CAppTestHome::Write(home.SettingsJson(), c.file);
        OVLoadAppSettings();
        if (c.hostSave) {
            ASSERT_TRUE(OVSaveHostSettings().Ok()) << c.file;
        }
        if (c.setTheme >= 0)
            OVSetAppTheme(c.setTheme);
        const ov::CMemorySettings stored = StoredSettings(home);
        int64_t theme = -1;
        EXPECT_TRUE(stored.GetInt("app.AppTheme", theme)) << c.file;
        EXPECT_EQ(theme, c.stored) << c.file;
        EXPECT_FALSE(stored.Strings().count("app.AppTheme") || stored.IntArrays().count("app.AppTheme")) << c.file;
        OVSetLoadedAppTheme(0);
        OVLoadAppSettings();
        EXPECT_EQ(OVLoadedAppTheme(), c.stored < 4 ? int(c.stored) : 0) << c.file;
    }
    OVSetLoadedAppTheme(0);
}

// ---- a copy that cannot be kept --------------------------------------------------------------

std::atomic<int> g_failCopies{0};

int RenameFailingCopies(const char* from, const char* to)
{
    const std::string target = to;
    if (g_failCopies.load() && target.find(".bad") != std::string::npos) {
        errno = ENOSPC;
        return -1;
    }
    return ov::DefaultWriteFileCalls().pfnRename(from, to);
}

TEST(HostileSettingsFaults, AFileThatCannotBeKeptIsNotWrittenOverAndTheWriteFailsInWords)
{
    CToldHome home;
    const std::string text = Good + "\t\"host.showHeader\": 0,\n\t\"app.AppTh";
    CAppTestHome::Write(home.SettingsJson(), text);
    ov::CWriteFileCalls calls = ov::DefaultWriteFileCalls();
    calls.pfnRename = RenameFailingCopies;
    ov::CScopedWriteFileCalls scoped(calls);
    g_failCopies = 1;
    OVLoadAppSettings();
    EXPECT_TRUE(g_HostSettings.m_bOverwrite) << "the values read are used all the same";
    ASSERT_EQ(home.told.size(), 1u);
    EXPECT_NE(home.told[0].find("No copy of it could be kept (No space left on device), so the editor will not "
                                "save over it."),
              std::string::npos) << home.told[0];
    g_HostSettings.m_nMaxUndoLines = 77;
    const COVSettingsWrite write = OVSaveHostSettings();
    EXPECT_FALSE(write.Ok());
    EXPECT_EQ(write.reason, "the file was not read whole and no copy of it could be kept (No space left on device), "
                            "so it was left as it is");
    EXPECT_EQ(CAppTestHome::Read(home.SettingsJson()), text) << "the user's file stays whole";
    ASSERT_EQ(home.told.size(), 2u);
    EXPECT_EQ(home.told[1], "The settings could not be saved: Settings.json: " + write.reason);
    // With room again, the next write keeps the copy first and then writes.
    g_failCopies = 0;
    ASSERT_TRUE(OVSaveHostSettings().Ok());
    EXPECT_EQ(home.Copy(), text);
    ASSERT_EQ(home.told.size(), 3u) << "the copy kept now is named";
    EXPECT_EQ(home.told[2], "The settings file \u201C" + home.SettingsJson().string() +
                                "\u201D, which was not read whole, is about to be saved over: a copy of it as it was is "
                                "kept as \u201CSettings.json.bad\u201D.");
    EXPECT_EQ(StoredInt(StoredSettings(home), "host.overwrite"), 1);
    EXPECT_EQ(StoredInt(StoredSettings(home), "host.maxUndoLines"), 77);
    for (const fs::directory_entry& entry : fs::directory_iterator(home.ConfigFolder()))
        EXPECT_TRUE(entry.path().filename() == "Settings.json" || entry.path().filename() == "Settings.json.bad")
            << "no temporary file is left: " << entry.path();
}

// A file that could not be read and cannot be moved aside either: the save fails saying so,
// leaves the file, and the move that works later is told (the failed one used up nothing).
int g_failMoves = 0;

int MoveFailing(const char* from, const char* to)
{
    if (g_failMoves) {
        errno = EACCES;
        return -1;
    }
    return ov::DefaultSettingsFileCalls().pfnRenameNoReplace(from, to);
}

TEST(HostileSettingsFaults, AnUnreadableFileThatCannotBeMovedAsideFailsInWordsAndIsToldWhenMovedLater)
{
    CToldHome home;
    fs::create_directories(home.SettingsJson() / "inside");
    ov::CSettingsFileCalls calls = ov::DefaultSettingsFileCalls();
    calls.pfnRenameNoReplace = MoveFailing;
    ov::CScopedSettingsFileCalls scoped(calls);
    OVLoadAppSettings();
    ASSERT_EQ(home.told.size(), 1u);
    g_failMoves = 1;
    const COVSettingsWrite write = OVSaveHostSettings();
    g_failMoves = 0;
    EXPECT_FALSE(write.Ok());
    EXPECT_EQ(write.reason, "the file could not be read and could not be moved aside (Permission denied), so it was "
                            "left as it is");
    EXPECT_TRUE(fs::is_directory(home.SettingsJson() / "inside")) << "left as it is";
    ASSERT_EQ(home.told.size(), 2u);
    EXPECT_EQ(home.told[1], "The settings could not be saved: Settings.json: " + write.reason);
    ASSERT_TRUE(OVSaveHostSettings().Ok());
    ASSERT_EQ(home.told.size(), 3u);
    EXPECT_EQ(home.told[2], "The settings file \u201C" + home.SettingsJson().string() +
                                "\u201D, which could not be read, was moved aside to \u201CSettings.json.bad\u201D, so "
                                "that nothing saved there replaces it.");
    EXPECT_TRUE(fs::is_directory(home.ConfigFolder() / "Settings.json.bad" / "inside"));
}

// The associations' file is kept the same way before its writer replaces it whole.
TEST(HostileSettingsFaults, TheAssociationsFileIsKeptBeforeItIsReplacedAndNotWrittenOverWhenItCannotBe)
{
    CToldHome home;
    const fs::path file = home.ConfigFolder() / OVAssociationsFileName;
    CAppTestHome::Write(file, "{\"assoc.name\": [\"Text\"");
    ov::CWriteFileCalls calls = ov::DefaultWriteFileCalls();
    calls.pfnRename = RenameFailingCopies;
    {
        ov::CScopedWriteFileCalls scoped(calls);
        g_failCopies = 1;
        EXPECT_FALSE(OVSaveAssociationsFile({}));
        g_failCopies = 0;
    }
    EXPECT_EQ(CAppTestHome::Read(file), "{\"assoc.name\": [\"Text\"") << "left as it is";
    ASSERT_EQ(home.told.size(), 1u);
    EXPECT_NE(home.told[0].find("No copy of it could be kept"), std::string::npos) << home.told[0];
    EXPECT_TRUE(OVSaveAssociationsFile({}));
    EXPECT_EQ(CAppTestHome::Read(home.ConfigFolder() / "Associations.json.bad"), "{\"assoc.name\": [\"Text\"");
    EXPECT_NE(CAppTestHome::Read(file), "{\"assoc.name\": [\"Text\"");
}

// ---- defaults.json -----------------------------------------------------------------------------

struct CHostileDefaults {
    const char* name;
    std::string text;
    std::optional<int64_t> openIn;  // "OVOpenIn" read (1 in the file before any damage)
    bool told;
    const char* words = nullptr;    // what the message says of the file, when given
};

const CHostileDefaults kDefaults[] = {
    {"Whole", "{\"OVOpenIn\": 2, \"OVThemes\": [1, {\"a\": [2]}]}", 2, false},
    {"CutPartWay", "{\"OVOpenIn\": 2, \"OVThemes\": [1, 2", 2, true},
    {"CutInTheFirstValue", "{\"OVOpenIn\": 2", std::nullopt, true},
    {"DeepNesting", "{\"OVOpenIn\": 2, \"OVThemes\": " + std::string(10'000'000, '[') + "}", 2, true},
    {"DeepNestingFirst", "{\"OVThemes\": " + std::string(10'000'000, '{') + "}", std::nullopt, true},
    {"Nul", std::string("{\"OVOpenIn\": 2,\0\"x\": 1}", 23), 2, true},
    {"NotUtf8", "{\"OVOpenIn\": 2, \"s\": \"\xC3\x28\"}", 2, true},
    {"BeyondDoubleRange", "{\"x\": 1e400, \"y\": [1, -2e999], \"s\": \"1e400\", \"OVOpenIn\": 2}", 2, true,
     "the values of \u201Cx\u201D, \u201Cy\u201D are of a kind the settings do not hold"},
    {"RootArray", "[1, 2]", std::nullopt, true},
    {"Empty", "", std::nullopt, false},
};

class HostileDefaultsJson : public testing::TestWithParam<CHostileDefaults> {};

// The user defaults keep the members that ended before any damage, say once which file and
// why with a copy kept, never recurse on nesting, and write over the file only after the copy.
TEST_P(HostileDefaultsJson, KeepsWhatEndedBeforeTheDamageAndACopy)
{
    const CHostileDefaults& file = GetParam();
    CToldHome home;
    CAppTestHome::Write(home.DefaultsJson(), file.text);
    OVUserDefaults& defaults = OVUserDefaults::Standard();
    EXPECT_EQ(defaults.Int("OVOpenIn"), file.openIn);
    ASSERT_EQ(home.told.size(), file.told ? 1u : 0u);
    if (file.told) {
        EXPECT_NE(home.told[0].find("\u201C" + home.DefaultsJson().string() + "\u201D"), std::string::npos)
            << home.told[0];
        EXPECT_EQ(CAppTestHome::Read(home.ConfigFolder() / "defaults.json.bad"), file.text);
        if (file.words) {
            EXPECT_NE(home.told[0].find(file.words), std::string::npos) << home.told[0];
        }
    }
    ASSERT_TRUE(defaults.SetInt("OVSortOptions", 5));
    ASSERT_TRUE(defaults.Synchronize().Ok());
    if (file.told) {
        EXPECT_EQ(CAppTestHome::Read(home.ConfigFolder() / "defaults.json.bad"), file.text);
    }
    OVUserDefaults reread([&] { return home.DefaultsJson().string(); });
    EXPECT_EQ(reread.Int("OVSortOptions"), 5);
    EXPECT_EQ(reread.Int("OVOpenIn"), file.openIn);
}

INSTANTIATE_TEST_SUITE_P(Files, HostileDefaultsJson, testing::ValuesIn(kDefaults),
                         [](const auto& info) { return std::string(info.param.name); });

// A number beyond double range in defaults.json leaves out its member alone: the fractions and
// exponents the parser reads stay (read and saved back as they were), and a member holding a
// key given twice is kept.
TEST(HostileDefaultsJson, ANumberBeyondDoubleRangeLeavesOutOnlyItsMember)
{
    CToldHome home;
    CAppTestHome::Write(home.DefaultsJson(), R"({"x": 1e400, "f": 12.75, "g": 612.0, "o": {"w": 1234.5},
        "t": 0.125, "z": 1e-400, "d": {"k": 1, "k": 2}, "OVOpenIn": 2})");
    OVUserDefaults& defaults = OVUserDefaults::Standard();
    const auto check = [](const OVUserDefaults& store) {
        EXPECT_EQ(store.Double("f"), 12.75);
        EXPECT_EQ(store.Double("g"), 612.0);
        EXPECT_EQ(store.Double("t"), 0.125);
        EXPECT_EQ(store.Double("z"), 0.0);
        EXPECT_EQ(store.Json("o"), R"({"w":1234.5})");
        EXPECT_EQ(store.Json("d"), R"({"k":1,"k":2})");
        EXPECT_EQ(store.Int("OVOpenIn"), 2);
        EXPECT_FALSE(store.Contains("x"));
    };
    check(defaults);
    ASSERT_EQ(home.told.size(), 1u);
    EXPECT_NE(home.told[0].find("\u201Cx\u201D is of a kind"), std::string::npos) << home.told[0];
    EXPECT_EQ(home.told[0].find("\u201Cf\u201D"), std::string::npos) << home.told[0];
    ASSERT_TRUE(defaults.SetInt("OVSortOptions", 5));
    ASSERT_TRUE(defaults.Synchronize().Ok());
    OVUserDefaults reread([&] { return home.DefaultsJson().string(); });
    check(reread);
}

TEST(HostileDefaultsJson, APipeInPlaceOfTheFileIsNotWaitedFor)
{
    CToldHome home;
    fs::create_directories(home.ConfigFolder());
    ASSERT_EQ(::mkfifo(home.DefaultsJson().c_str(), 0600), 0);
    EXPECT_EQ(OVUserDefaults::Standard().Int("OVOpenIn"), std::nullopt);
    ASSERT_EQ(home.told.size(), 1u);
    EXPECT_NE(home.told[0].find("it is not a regular file"), std::string::npos) << home.told[0];
}

// ---- two editors writing at once ---------------------------------------------------------------

int NoSync(int)
{
    return 0;
}

// Two processes updating Settings.json at once: every read of the file between their writes
// finds one whole file (the last rename wins whole), and nothing is told.
TEST(HostileSettingsFaults, TwoProcessesWritingAtOnceLeaveOneWholeFileAfterEveryRename)
{
    CToldHome home;
    ov::CWriteFileCalls calls = ov::DefaultWriteFileCalls();
    calls.pfnFsync = NoSync;  // the machine's disk is not under test
    ov::CScopedWriteFileCalls scoped(calls);
    constexpr int Count = 300;
    ASSERT_TRUE(OVUpdateSettingsJson([](ov::CMemorySettings& store) { store.SetInt("start", 1); }).Ok());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int failed = 0;
        for (int i = 0; i < Count; ++i)
            failed += !OVUpdateSettingsJson([i](ov::CMemorySettings& store) {
                store.SetString("child." + std::to_string(i), std::u16string(size_t(i) * 7, u'c'));
            }).Ok();
        ::_exit(failed ? 1 : 0);
    }
    int torn = 0;
    for (int i = 0; i < Count; ++i) {
        EXPECT_TRUE(OVUpdateSettingsJson([i](ov::CMemorySettings& store) {
            store.SetIntArray("parent." + std::to_string(i), std::vector<int64_t>(size_t(i), i));
        }).Ok());
        ov::CMemorySettings store;
        const std::string text = CAppTestHome::Read(home.SettingsJson());
        torn += !ov::SettingsFromJson(text.data(), text.size(), store);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(torn, 0) << "a read found a mixed or cut file";
    const ov::CMemorySettings last = StoredSettings(home);
    EXPECT_EQ(StoredInt(last, "start"), 1) << "a key both kept is never lost";
    EXPECT_TRUE(home.told.empty()) << (home.told.empty() ? "" : home.told[0]);
    for (const fs::directory_entry& entry : fs::directory_iterator(home.ConfigFolder()))
        EXPECT_EQ(entry.path().filename(), "Settings.json") << "no temporary file or copy is left";
}

// The start removes the temporary files of settings copies that editors which are gone left
// (a crash while a copy was kept), beside Settings.json and the configurations; those of a
// live editor stay (on main they stayed for ever).
TEST(HostileSettingsFaults, TheStartRemovesTheTemporaryCopiesOfEditorsThatAreGoneOnly)
{
    CToldHome home;
    const pid_t dead = ::fork();
    if (dead == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(dead, &status, 0);
    const auto temporary = [](const char* file, pid_t pid) {
        return std::string(file) + ".bad-" + ov::SettingsCopyPlace() + "-" + std::to_string(pid) + "-0.tmp";
    };
    const fs::path configurations = home.ConfigFolder() / "Configurations";
    const fs::path gone[] = {home.ConfigFolder() / temporary("Settings.json", dead),
                             configurations / temporary("Text.json", dead)};
    const fs::path kept[] = {home.ConfigFolder() / temporary("Settings.json", ::getppid()),
                             configurations / temporary("Text.json", ::getppid())};
    for (const fs::path& path : gone)
        CAppTestHome::Write(path, "{\"a\": 1}");
    for (const fs::path& path : kept)
        CAppTestHome::Write(path, "{\"a\": 1}");
    OVLoadAppSettings();
    for (const fs::path& path : gone)
        EXPECT_FALSE(fs::exists(path)) << path;
    for (const fs::path& path : kept)
        EXPECT_TRUE(fs::exists(path)) << path;
    EXPECT_TRUE(home.told.empty()) << home.told.front();
}

}  // namespace
