/*
 * Checks how an option's effective value is made up from its default, options.json and the command
 * line's "OVOptions" value, and how changes get back into the file. Tests of stored options work
 * in a CAppTestHome, put options.json into its config folder and go through the option functions.
 * Values once read stay in memory, so OVForgetOptions comes before a check of what a later run
 * would read. The remaining tests cover what is worked out from options, such as size limits,
 * memory sizes, and the texts of times and dates, and the clearing of histories.
 */
#include "app/shell/options.h"

#include "app/shell/pending/stand_ins.h"
#include "app_test_home.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"
#include "core/settings/edit_config.h"

#include <gtest/gtest.h>

#include <unicode/locid.h>

#include <cstdint>

namespace {

namespace fs = std::filesystem;

// 64 bits wide, so that products such as 4096 * MiB, which is 2 to the power of 32, don't overflow
// an int.
constexpr int64_t MiB = int64_t{1} << 20;

// One read of the effective options: a stored file, a command-line "OVOptions" value, and
// what OVOptionInt answers for a key.
struct CReadCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    const char* file;       // options.json, or null for none
    const char* arguments;  // the -OVOptions value, or null
    const char* key;
    int64_t expected;
};

// A string is read as far as it is a number: " -7x" skips the blank, takes the sign and the 7 and
// stops at the x. A list can't be a number and counts as absent, so RepeatCount answers its
// default of 10. The command line goes over the file key by key and leaves the file's other keys
// in effect. 9223372036854775808 is one more than INT64_MAX and ends at that limit.
const CReadCase ReadCases[] = {
    {"NeverWrittenDefault", nullptr, nullptr, "TempFileSize", 300},
    {"NegativeDefault", nullptr, nullptr, "CaretColor", -1},
    {"ColourDefault", nullptr, nullptr, "ActiveTabColor", 0xFF8000},
    {"KeyWithoutDefault", nullptr, nullptr, "NoSuchOption", 0},
    {"StoredNumber", R"({"TempFileSize": 12})", nullptr, "TempFileSize", 12},
    {"StoredDigitsString", R"({"RepeatCount": "12"})", nullptr, "RepeatCount", 12},
    {"StoredSignedString", R"({"RepeatCount": " -7x"})", nullptr, "RepeatCount", -7},
    {"StoredListIsAbsent", R"({"RepeatCount": ["a"]})", nullptr, "RepeatCount", 10},
    {"ArgumentOverStored", R"({"ShowTime": 0})", R"({"ShowTime": 1})", "ShowTime", 1},
    {"ArgumentLeavesOthers", R"({"Beep": 0})", R"({"ShowTime": 0})", "Beep", 0},
    {"ArgumentWithoutFile", nullptr, R"({"TabWidth": 99})", "TabWidth", 99},
    // Numbers that are no 64-bit integer go toward zero and saturate at the limits.
    {"HugeArgumentSaturates", nullptr, R"({"MaxRecentFile": 1e300})", "MaxRecentFile", INT64_MAX},
    {"HugeNegativeArgumentSaturates", nullptr, R"({"MaxRecentFile": -1e300})", "MaxRecentFile", INT64_MIN},
    {"JustBeyondTheRangeSaturates", nullptr, R"({"MaxRecentFile": 9223372036854775808})", "MaxRecentFile", INT64_MAX},
    {"FractionGoesTowardZero", nullptr, R"({"TabWidth": -7.9})", "TabWidth", -7},
};

class OptionRead : public ::testing::TestWithParam<CReadCase> {};

TEST_P(OptionRead, AnswersTheEffectiveValue)
{
    CAppTestHome home;
    const CReadCase& c = GetParam();
    // The file and the arguments have to be in place before the first read, which loads the
    // options.
    if (c.file)
        CAppTestHome::Write(home.ConfigFolder() / "options.json", c.file);
    if (c.arguments) {
        ASSERT_TRUE(OVSetArgumentDomain({{"OVOptions", c.arguments}}));
    }
    EXPECT_EQ(OVOptionInt(c.key), c.expected);
    // The same option read as a yes or no: every value but 0 is true, negative ones included.
    EXPECT_EQ(OVOptionBool(c.key), c.expected != 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, OptionRead, ::testing::ValuesIn(ReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OptionDefaults, TableHoldsEveryKeyOnce)
{
    // Adding or removing a default changes this number.
    EXPECT_EQ(OVOptionDefaultCount(), 186u);
    EXPECT_TRUE(OVIsOption("ShowTime"));
    EXPECT_FALSE(OVIsOption("showtime"));
    EXPECT_EQ(OVOptionDefault("WSMaxLines"), 10'000'000);
    EXPECT_EQ(OVOptionDefault("BarBackColor"), 0xFFFFFF);
    // An unknown key answers 0, just like an option whose default is 0; only OVIsOption tells the
    // two apart.
    EXPECT_EQ(OVOptionDefault("NoSuchOption"), 0);
}

TEST(OptionWrite, StoresOnlyRealChanges)
{
    CAppTestHome home;
    const fs::path file = home.ConfigFolder() / "options.json";
    // A new value is compared with the one in effect, not with the default. Here both are 1 and no
    // file is made. After 0 has been stored, going back to 1 is a change and is written out,
    // although 1 is the default.
    OVSetOptionInt("ShowTime", 1);  // the default: nothing to store
    EXPECT_FALSE(fs::exists(file));
    OVSetOptionInt("ShowTime", 0);
    ASSERT_TRUE(fs::exists(file));
    OVSetOptionInt("ShowTime", 1);  // now the default is a change
    EXPECT_NE(CAppTestHome::Read(file).find(R"("ShowTime": 1)"), std::string::npos) << CAppTestHome::Read(file);

    // Another process reading the file sees the same values.
    OVForgetOptions();
    EXPECT_EQ(OVOptionInt("ShowTime"), 1);
}

TEST(OptionWrite, StoresTheCommandLineValuesToo)
{
    CAppTestHome home;
    ASSERT_TRUE(OVSetArgumentDomain({{"OVOptions", R"({"TabWidth": 99, "HomeUrl": "x"})"}, {"OVLanguage", "de"}}));
    EXPECT_EQ(OVArgumentValue("OVLanguage"), "de");
    // The change to Beep causes a save, and a save writes all the effective options. TabWidth and
    // HomeUrl, given only on the command line, so reach the file and last beyond this run.
    OVSetOptionInt("Beep", 0);
    OVForgetOptions();  // a later run without the arguments
    EXPECT_EQ(OVOptionInt("TabWidth"), 99);
    EXPECT_EQ(OVOptionString("HomeUrl"), "x");
    EXPECT_EQ(OVOptionInt("Beep"), 0);
}

TEST(OptionRead, EffectiveDictionaryAndBarColours)
{
    CAppTestHome home;
    CAppTestHome::Write(home.ConfigFolder() / "options.json", R"({"A": 1, "B": "x"})");
    ASSERT_TRUE(OVSetArgumentDomain({{"OVOptions", R"({"B": ["y"], "C": 3})"}}));
    const OVOptionMap effective = OVOptionsDictionary();
    // A from the file, B from both and C from the command line make three. B is replaced as a
    // whole, type included: the list takes the place of the string and is not merged with it.
    ASSERT_EQ(effective.size(), 3u);
    // std::get throws for another type, so these lines check how the value is held as well as what
    // it is.
    EXPECT_EQ(std::get<int64_t>(effective.at("A")), 1);
    EXPECT_EQ(std::get<std::vector<std::string>>(effective.at("B")), std::vector<std::string>{"y"});

    EXPECT_EQ(OVBarTextColor(), std::nullopt);  // system colours by default
    OVSetOptionInt("UseSysColorBar", 0);
    OVSetOptionInt("BarTextColor", 0x0080FF);
    // The lowest byte of the number is red: 0x0080FF has FF for red, 80 for green and 00 for blue,
    // which gives 1.0, 128/255 and 0.0. The last component is the opacity.
    EXPECT_EQ(OVBarTextColor(), (OVColor{1.0, 128 / 255.0, 0.0, 1.0}));
    EXPECT_EQ(OVBarBackColor(), (OVColor{1.0, 1.0, 1.0, 1.0}));
}

TEST(OptionWrite, BadArgumentJsonIsLeftOut)
{
    CAppTestHome home;
    // The false reports the unreadable value, yet the other pairs are still taken over. TabWidth
    // therefore answers its default of 160, while OVMacro is there.
    EXPECT_FALSE(OVSetArgumentDomain({{"OVOptions", "{nope"}, {"OVMacro", "m"}}));
    EXPECT_EQ(OVOptionInt("TabWidth"), 160);
    EXPECT_EQ(OVArgumentValue("OVMacro"), "m");
    EXPECT_FALSE(OVArgumentValue("OVOptions"));
}

TEST(OptionWrite, StringsAndLists)
{
    CAppTestHome home;
    const fs::path file = home.ConfigFolder() / "options.json";
    EXPECT_EQ(OVOptionString("TabDblClkCmd"), "ID_NEW_GROUP");
    EXPECT_EQ(OVOptionString("HomeUrl"), "");
    EXPECT_EQ(OVOptionString("NoSuchString"), "");
    // The default written again is no change, so there is still no file.
    OVSetOptionString("TabDblClkCmd", "ID_NEW_GROUP");
    EXPECT_FALSE(fs::exists(file));
    OVSetOptionString("TabDblClkCmd", "ID_FILE_NEW \xE2\x80\xA6");
    EXPECT_TRUE(OVOptionStrings("Recent").empty());
    const std::vector<std::string> recent = {"a", "b\xC3\xA9"};
    // The list is passed by pointer so that null can mean removing the option, as further down.
    OVSetOptionStrings("Recent", &recent);
    OVForgetOptions();
    // Read again from the file, so the UTF-8 bytes outside ASCII have to survive both writing and
    // parsing.
    EXPECT_EQ(OVOptionString("TabDblClkCmd"), "ID_FILE_NEW \xE2\x80\xA6");
    EXPECT_EQ(OVOptionStrings("Recent"), recent);
    EXPECT_EQ(OVOptionInt("Recent"), 0);  // a list is no number
    OVSetOptionStrings("Recent", nullptr);
    EXPECT_TRUE(OVOptionStrings("Recent").empty());
}

TEST(OptionWrite, RetiredOptionIsTakenOnce)
{
    CAppTestHome home;
    CAppTestHome::Write(home.ConfigFolder() / "options.json", R"({"DisableCalcColor": 5, "AssumeFixedWidth": "yes"})");
    // Taking an option returns its number and removes it, so the second call finds nothing.
    EXPECT_EQ(OVTakeRetiredOption("DisableCalcColor"), 5);
    EXPECT_EQ(OVTakeRetiredOption("DisableCalcColor"), std::nullopt);
    EXPECT_EQ(OVTakeRetiredOption("AssumeFixedWidth"), std::nullopt);  // not a number, still removed
    OVForgetOptions();
    // The file itself is searched, because it must be the stored copy that lost both keys and not
    // just the options in memory.
    const std::string text = CAppTestHome::Read(home.ConfigFolder() / "options.json");
    EXPECT_EQ(text.find("DisableCalcColor"), std::string::npos) << text;
    EXPECT_EQ(text.find("AssumeFixedWidth"), std::string::npos) << text;
}

// A damaged options.json keeps the options that ended before the damage (the others take
// their defaults), is told once naming the copy kept of it, and the copy stays as it was.
TEST(OptionFile, DamagedFileKeepsWhatEndedBeforeTheDamageAndACopy)
{
    CAppTestHome home;
    const fs::path file = home.ConfigFolder() / "options.json";
    // The text breaks off after the colon of TabWidth. The pair for ShowTime was already complete,
    // so its 0 can be kept.
    const std::string damaged = R"({"ShowTime": 0, "TabWidth": )";
    CAppTestHome::Write(file, damaged);
    // The first name for a copy is already taken, so the new copy must go to options.json.bad.2
    // and leave the older one alone.
    CAppTestHome::Write(home.ConfigFolder() / "options.json.bad", "an older copy");
    // Reading the first option loads the file and finds the damage, so the capture has to start
    // before it.
    testing::internal::CaptureStderr();
    EXPECT_EQ(OVOptionInt("ShowTime"), 0);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("options.json.bad.2"), std::string::npos) << said;
    EXPECT_EQ(CAppTestHome::Read(home.ConfigFolder() / "options.json.bad.2"), damaged);
    // This save writes a whole options.json again. The copy must still hold the damaged text, as
    // it is the only place left where the lost part could be looked up.
    OVSetOptionInt("Beep", 0);
    EXPECT_EQ(CAppTestHome::Read(home.ConfigFolder() / "options.json.bad.2"), damaged);
    EXPECT_EQ(CAppTestHome::Read(home.ConfigFolder() / "options.json.bad"), "an older copy");
    OVForgetOptions();
    EXPECT_EQ(OVOptionInt("Beep"), 0);
    EXPECT_EQ(OVOptionInt("ShowTime"), 0) << "the option read is saved back";
}

// options.json with a second hard link is refused by design (only a copy over it could
// replace it): the change stays in the session, the user is told once, and the next
// successful save stores everything changed meanwhile.
TEST(OptionFile, RefusedSaveIsToldOnceAndTheValueStays)
{
    CAppTestHome home;
    const fs::path file = home.ConfigFolder() / "options.json";
    const fs::path link = home.Root() / "second-link.json";
    // The content is compared byte for byte after the refused save, with the line break at its
    // end.
    CAppTestHome::Write(file, R"({"TabWidth": 4})" "\n");
    // Both names now lead to the same file, which is what makes the save be refused.
    fs::create_hard_link(file, link);

    testing::internal::CaptureStderr();
    OVSetOptionInt("TabWidth", 9);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("The options could not be saved to " + file.string() + "."), std::string::npos) << said;
    EXPECT_NE(said.find("stay in effect until Orvane quits"), std::string::npos) << said;
    EXPECT_EQ(OVOptionInt("TabWidth"), 9);
    // The session answers 9 while the file still says 4: the refusal leaves the file untouched.
    EXPECT_EQ(CAppTestHome::Read(file), "{\"TabWidth\": 4}\n");

    testing::internal::CaptureStderr();
    // This save fails for the same reason, but the user has been told, so nothing is printed while
    // the value still takes effect.
    OVSetOptionInt("Beep", 0);
    said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "") << "told once";
    EXPECT_EQ(OVOptionInt("Beep"), 0);
    EXPECT_EQ(OVOptionInt("TabWidth"), 9);

    // With one link left the next save works. It is caused by ShowTime alone, yet it also stores
    // the TabWidth of 9 and the Beep of 0 that were held back.
    fs::remove(link);
    OVSetOptionInt("ShowTime", 0);
    OVForgetOptions();
    EXPECT_EQ(OVOptionInt("TabWidth"), 9);
    EXPECT_EQ(OVOptionInt("Beep"), 0);
    EXPECT_EQ(OVOptionInt("ShowTime"), 0);

    // After a save that worked, a new failure is told again.
    fs::create_hard_link(file, link);
    testing::internal::CaptureStderr();
    OVSetOptionInt("TabWidth", 3);
    said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("could not be saved"), std::string::npos) << said;
    fs::remove(link);
    // The session holds 3 from the refused save, so 4 is a change again and gets written.
    OVSetOptionInt("TabWidth", 4);
    EXPECT_NE(CAppTestHome::Read(file).find("\"TabWidth\": 4"), std::string::npos);
}

TEST(OptionThresholds, DiskModeAndBackgroundReads)
{
    // The options count in megabytes, the results in bytes. TempFileSize is kept between 1 and
    // 1,048,576, so 0 and -3 both give 1 MB and 5000000 gives the upper limit. AsyncFileSize has
    // the same upper limit but may go down to 0. With UseFileBased off the threshold is
    // UINT64_MAX, which no real file size reaches.
    struct {
        const char* file;
        uint64_t diskMode;
        uint64_t asyncRead;
    } const cases[] = {
        {"{}", 300 * MiB, 10 * MiB},
        {R"({"TempFileSize": 0, "AsyncFileSize": -5})", 1 * MiB, 0},
        {R"({"TempFileSize": -3, "AsyncFileSize": 2000000})", 1 * MiB, uint64_t(1'048'576) * MiB},
        {R"({"TempFileSize": 5000000})", uint64_t(1'048'576) * MiB, 10 * MiB},
        {R"({"UseFileBased": 0})", UINT64_MAX, 10 * MiB},
    };
    for (const auto& c : cases) {
        // Each case has a home of its own, so that it is answered from its own file and not from
        // the options read for the case before.
        CAppTestHome home;
        CAppTestHome::Write(home.ConfigFolder() / "options.json", c.file);
        EXPECT_EQ(OVDiskModeBytes(), c.diskMode) << c.file;
        EXPECT_EQ(OVAsyncReadBytes(), c.asyncRead) << c.file;
    }
}

TEST(OptionMemory, AutomaticSizes)
{
    // A file may take half of the memory and all files together two thirds, in whole megabytes: 16
    // GB are 16384 MB and give 8192 and 10922. Neither goes below 64, so 100 MB gives 64 instead
    // of 50, and then 66. The size for one file stops at 262144, while the total for 4 TB goes on
    // to 2796202. A total of 0 gives the fixed sizes of the first row.
    struct {
        uint64_t total;
        int64_t bits, fileMB, totalMB;
    } const cases[] = {
        {0, 24, 1024, 2048},
        {uint64_t{16} << 30, 26, 8192, 10922},
        {uint64_t{8} << 30, 24, 4096, 5461},
        {uint64_t{12} << 30, 25, 6144, 8192},
        {uint64_t{64} << 30, 31, 32768, 43690},
        {uint64_t{64} << 20, 24, 64, 64},
        {uint64_t{100} << 20, 24, 64, 66},
        {uint64_t{1} << 42, 31, 262144, 2796202},
    };
    for (const auto& c : cases) {
        int64_t bits = 0, fileMB = 0, totalMB = 0;
        OVMemorySizesFor(c.total, bits, fileMB, totalMB);
        EXPECT_EQ(bits, c.bits) << c.total;
        EXPECT_EQ(fileMB, c.fileMB) << c.total;
        EXPECT_EQ(totalMB, c.totalMB) << c.total;
    }
}

TEST(OptionMemory, CoreOptionsReachTheCore)
{
    // The core has to be running before OVApplyCoreOptions writes into its globals.
    ov::StartCore();
    CAppTestHome home;
    CAppTestHome::Write(home.ConfigFolder() / "options.json",
                        R"({"AutoMemorySizes": 0, "MemoryFileMB": 32, "MaxMemoryMB": 40, "TempFileSize": 0,
                            "WordLeftType": 1, "UseFileBased": 0, "MDEscapeChars": 0})");
    OVApplyCoreOptions();
    // The file asks for 32 MB and 40 MB with the automatic sizes off, and both are raised to the
    // minimum of 64 MB.
    EXPECT_EQ(g_nMaxMemoryFile, 64 * MiB);
    EXPECT_EQ(g_nMaxMemoryTotal, 64 * MiB);
    // Kept in megabytes, unlike the two sizes above, which are in bytes. The stored 0 is raised to
    // 1.
    EXPECT_EQ(g_nTempFileSize, 1);
    EXPECT_TRUE(g_bWordLeftType);
    EXPECT_FALSE(g_bUseFileBased);
    EXPECT_EQ(g_szCharsToEscape[0], u'\0');
    // The core reads .editorconfig files through the folder grants.
    ASSERT_NE(ov::g_pfnReadEditorConfig, nullptr);
    CAppTestHome::Write(home.Root() / ".editorconfig", "root = true\n");
    std::string bytes;
    EXPECT_TRUE(ov::g_pfnReadEditorConfig(Utf8ToU16((home.Root() / ".editorconfig").string()).c_str(), bytes));
    EXPECT_EQ(bytes, "root = true\n");
    EXPECT_FALSE(ov::g_pfnReadEditorConfig(u"/no/such/.editorconfig", bytes));
    EXPECT_GE(g_nMaxReserveBits, 16);
    EXPECT_LE(g_nMaxReserveBits, 31);

    // Sizes above the minimum pass unchanged, and applying the options a second time replaces what
    // the first call set.
    OVSetOptionInt("MaxMemoryMB", 4096);
    OVSetOptionInt("MemoryFileMB", 1024);
    OVApplyCoreOptions();
    EXPECT_EQ(g_nMaxMemoryFile, 1024 * MiB);
    EXPECT_EQ(g_nMaxMemoryTotal, 4096 * MiB);
}

TEST(OptionTime, TimedMessages)
{
    CAppTestHome home;
    // A start of 0 means that nothing was timed, so the message stays without a time.
    EXPECT_EQ(OVTimedAt("Done", 0, 5), "Done");
    EXPECT_EQ(OVTimedAt("Done", 10, 12.25), "Done (2.250 seconds)");
    EXPECT_EQ(OVTimedAt("Done", 10, 10.0004), "Done (0.000 seconds)");
    // The end lies before the start, which counts as no time and not as a negative one.
    EXPECT_EQ(OVTimedAt("Done", 10, 9), "Done (0.000 seconds)");
    // 62.0015 - 1 is 61.0015, shown with three decimals as 61.002. Minutes are not split off.
    EXPECT_EQ(OVTimedAt("Done", 1, 62.0015), "Done (61.002 seconds)");
    OVSetOptionInt("ShowTime", 0);
    EXPECT_EQ(OVTimedAt("Done", 10, 12.25), "Done");
    const double a = OVTimeNow();
    // Two readings may fall on the same tick, so equal is allowed, but the clock must not go back.
    EXPECT_GE(OVTimeNow(), a);
}

TEST(OptionDate, PicturesBecomePatterns)
{
    // Day names, the AM/PM mark and the era are written differently in an ICU pattern: ddd becomes
    // EEE, four or more d become EEEE, tt becomes a and gg becomes G. Text in quotes is left
    // alone. A doubled quote is one apostrophe and opens no quoted text, so the dddd after it is
    // still converted.
    struct {
        const char* picture;
        const char* pattern;
    } const cases[] = {
        {"yyyy-MM-dd", "yyyy-MM-dd"},
        {"ddd d", "EEE d"},
        {"dddd", "EEEE"},
        {"ddddd", "EEEE"},
        {"hh:mm tt", "hh:mm a"},
        {"gg yyyy", "G yyyy"},
        {"'dddd' dddd", "'dddd' EEEE"},
        {"''dddd", "''EEEE"},
        {"'it''s' tt", "'it''s' a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OVDatePattern(c.picture), c.pattern) << c.picture;
}

TEST(OptionDate, FormatsWithIcu)
{
    UErrorCode status = U_ZERO_ERROR;
    // ICU's default locale belongs to the whole process, so it is kept here and put back at the
    // end; later tests would otherwise format in en_US.
    const icu::Locale saved = icu::Locale::getDefault();
    icu::Locale::setDefault(icu::Locale("en_US"), status);
    // 2026-06-17 12:00 UTC is a Wednesday in every zone from UTC-11 to UTC+11.
    const double noon = 1781697600;
    EXPECT_EQ(OVFormatDate(noon, "dddd", false), "Wednesday");
    EXPECT_EQ(OVFormatDate(noon, "ddd, yyyy", false), "Wed, 2026");
    // The quoted dddd comes out as plain text, while MM is the month with two digits.
    EXPECT_EQ(OVFormatDate(noon, "'dddd' MM", false), "dddd 06");
    EXPECT_EQ(OVFormatDate(noon, "''yyyy", false), "'2026");
    EXPECT_FALSE(OVFormatDate(noon, "", false).empty());
    EXPECT_FALSE(OVFormatDate(noon, "", true).empty());
    icu::Locale::setDefault(saved, status);
}

TEST(OptionHistory, ClearsTheChosenHistories)
{
    CAppTestHome home;
    const char* keys[] = {"OVRecentInsertedFiles", "OVRecentWorkspaces", "OVFilterHistory", "OVRecentChars"};
    const std::vector<std::string> items = {"x"};
    // Each list gets an entry first, so that an empty one later can only come from the clearing.
    for (const char* key : keys)
        OVSetOptionStrings(key, &items);
    // The argument is a set of bits, one for each kind of history.
    OVClearHistory(2);  // bit 1 clears nothing
    for (const char* key : keys)
        EXPECT_FALSE(OVOptionStrings(key).empty()) << key;
    // 127 sets bits 0 to 6. That clears the first three lists but not OVRecentChars, which goes
    // only with 512, bit 9.
    OVClearHistory(127);
    EXPECT_TRUE(OVOptionStrings("OVRecentInsertedFiles").empty());
    EXPECT_TRUE(OVOptionStrings("OVRecentWorkspaces").empty());
    EXPECT_TRUE(OVOptionStrings("OVFilterHistory").empty());
    EXPECT_FALSE(OVOptionStrings("OVRecentChars").empty());
    OVClearHistory(512);
    EXPECT_TRUE(OVOptionStrings("OVRecentChars").empty());
}

}  // namespace
