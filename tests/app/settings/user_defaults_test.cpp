// The user-defaults store: every value kind and data through the file, the argument domain
// over stored values, coalesced writes, "OVOptions" standing for options.json, the take-over
// of "OVOpenIn" from options.json, a damaged file kept aside, listeners and failed writes.

#include "app/settings/user_defaults.h"
#include "app/settings/app_settings.h"
#include "app/shell/app_info.h"
#include "app/shell/options.h"
#include "core/runtime/platform/write_calls.h"
#include "tests/app/settings/settings_test_home.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Renames passed on to the real call. The tests take one rename as one finished write of the file;
// refused ones are not counted.
std::atomic<int> g_renames{0};
// 0 lets renames through; any other value is the errno with which every rename fails until it is
// set back.
std::atomic<int> g_failErrno{0};

// Stands in for the rename step of a file write. It fails the way rename(2) does, with -1 and
// errno set, so the store meets an ordinary system error and the target file stays as it was.
int CountingRename(const char* from, const char* to)
{
    if (const int error = g_failErrno.load()) {
        errno = error;
        return -1;
    }
    ++g_renames;
    return ov::DefaultWriteFileCalls().pfnRename(from, to);
}

// Puts CountingRename in place for the length of a test. The counters are globals because the
// replacement is a plain function with no object of its own to keep them in.
class CCountedWrites {
public:
    CCountedWrites() : m_calls(Calls()), m_scoped(m_calls) { g_renames = 0; }
    // Clears the error here so that a test left early by a failed ASSERT does not make the writes
    // of later tests fail.
    ~CCountedWrites() { g_failErrno = 0; }

private:
    static ov::CWriteFileCalls Calls()
    {
        // Starts from the default calls and replaces the rename alone, so the other steps of a
        // write still reach the disk.
        ov::CWriteFileCalls calls = ov::DefaultWriteFileCalls();
        calls.pfnRename = CountingRename;
        return calls;
    }
    // Must stay declared before m_scoped: members are initialised in the order of declaration, and
    // m_scoped is built from this one.
    ov::CWriteFileCalls m_calls;
    ov::CScopedWriteFileCalls m_scoped;
};

TEST(UserDefaults, EveryValueKindAndDataRoundTripThroughTheFile)
{
    CSettingsTestHome home;
    OVUserDefaults& defaults = OVUserDefaults::Standard();
    // The length is given because the first byte is a NUL, at which a string built from the bare
    // literal would end. The ten bytes are three binary ones, " bytes" and the newline.
    const std::string bytes("\x00\xff\x01 bytes\n", 10);
    ASSERT_TRUE(defaults.SetInt("OVInt", -9'000'000'000'000));
    ASSERT_TRUE(defaults.SetDouble("OVDouble", 0.25));
    ASSERT_TRUE(defaults.SetBool("OVBool", true));
    ASSERT_TRUE(defaults.SetString("OVString", "\"quoted\" \xe6\xbc\xa2 \\"));
    ASSERT_TRUE(defaults.SetData("OVData", bytes));
    ASSERT_TRUE(defaults.SetStrings("OVStrings", {"a", "", "\xc3\xa9"}));
    ASSERT_TRUE(defaults.SetInts("OVInts", {1, -2, 3}));
    // Written with spaces here and read back below without them: SetJson keeps the value, not the
    // spelling.
    ASSERT_TRUE(defaults.SetJson("OVSizes", R"({"IDD_FIND": [400, 300], "page": 2})"));
    EXPECT_FALSE(defaults.SetJson("OVBad", "{nope"));
    // A writer's array or object is kept as written; anything else is refused.
    ASSERT_TRUE(defaults.SetWrittenJson("OVWritten", R"([{"find":"a\tb","on":true},{"find":")" "\xc3\xa9" R"("}])"));
    ASSERT_TRUE(defaults.SetWrittenJson("OVWrittenObject", R"({"k":[1,2]})"));
    // Nothing, an unclosed array, a string, a number and an unclosed object: none is a complete
    // array or object.
    for (const char* refused : {"", "[", "\"text\"", "12", "{\"k\":1"})
        EXPECT_FALSE(defaults.SetWrittenJson("OVWrittenBad", refused)) << refused;
    // The division gives infinity, for which JSON has no number.
    EXPECT_FALSE(defaults.SetDouble("OVInfinite", 1.0 / 0.0));
    ASSERT_TRUE(defaults.Synchronize().Ok());
    // Data is marked in the file, which lets a reader tell it from a string; below, Data of a
    // string key answers nothing.
    EXPECT_NE(CAppTestHome::Read(home.DefaultsJson()).find("\"$data\""), std::string::npos);

    // A second store over the same file. It shares no memory with Standard(), so what it answers
    // has been through the disk, which is why Synchronize has to come first.
    OVUserDefaults reread([&] { return home.DefaultsJson().string(); });
    EXPECT_EQ(reread.Int("OVInt"), -9'000'000'000'000);
    EXPECT_EQ(reread.Double("OVDouble"), 0.25);
    EXPECT_EQ(reread.Bool("OVBool"), true);
    EXPECT_EQ(reread.String("OVString"), "\"quoted\" \xe6\xbc\xa2 \\");
    EXPECT_EQ(reread.Data("OVData"), bytes);
    EXPECT_EQ(reread.Strings("OVStrings"), (std::vector<std::string>{"a", "", "\xc3\xa9"}));
    EXPECT_EQ(reread.Ints("OVInts"), (std::vector<int64_t>{1, -2, 3}));
    EXPECT_EQ(reread.Json("OVSizes"), R"({"IDD_FIND":[400,300],"page":2})");
    EXPECT_FALSE(reread.Contains("OVBad"));
    // In the raw string, \t is a backslash and a t, the JSON escape; it comes back in that form
    // and not as a tab character.
    EXPECT_EQ(reread.Json("OVWritten"), R"([{"find":"a\tb","on":true},{"find":")" "\xc3\xa9" R"("}])");
    EXPECT_EQ(reread.Json("OVWrittenObject"), R"({"k":[1,2]})");
    EXPECT_FALSE(reread.Contains("OVWrittenBad"));
    EXPECT_FALSE(reread.Contains("OVInfinite"));
    // A getter of another kind answers nothing.
    EXPECT_EQ(reread.String("OVInt"), std::nullopt);
    EXPECT_EQ(reread.Int("OVString"), std::nullopt);
    EXPECT_EQ(reread.Ints("OVStrings"), std::nullopt);
    EXPECT_EQ(reread.Data("OVString"), std::nullopt);
    // Numbers convert one way: 0.25 is not cut down to an integer, while the stored integer is
    // readable as a double. -9e12 is small enough for a double to hold exactly.
    EXPECT_EQ(reread.Int("OVDouble"), std::nullopt);
    EXPECT_EQ(reread.Double("OVInt"), -9e12);
    ASSERT_TRUE(reread.Remove("OVInt"));
    EXPECT_FALSE(reread.Contains("OVInt"));
}

TEST(UserDefaults, TheArgumentDomainLiesOverStoredValues)
{
    CSettingsTestHome home;
    OVUserDefaults& defaults = OVUserDefaults::Standard();
    ASSERT_TRUE(defaults.SetInt("OVOpenIn", 2));
    ASSERT_TRUE(defaults.SetBool("OVFlag", false));
    ASSERT_TRUE(defaults.SetStrings("OVList", {"stored"}));
    // Arguments arrive as text and the getter asked decides how to read them: "0" as an integer,
    // "YES" as a switch, a JSON array as a list of strings.
    ASSERT_TRUE(OVSetArgumentDomain(
        {{"OVOpenIn", "0"}, {"OVFlag", "YES"}, {"OVList", R"(["a","b"])"}, {"OVText", "given"}, {"OVWord", "x"}}));
    EXPECT_EQ(defaults.Int("OVOpenIn"), 0);
    EXPECT_EQ(OVOpenIn(), 0);
    EXPECT_EQ(defaults.Bool("OVFlag"), true);
    EXPECT_EQ(defaults.Strings("OVList"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(defaults.String("OVText"), "given");
    EXPECT_TRUE(defaults.Contains("OVText"));
    EXPECT_EQ(defaults.Int("OVWord"), std::nullopt) << "not a number";
    // An empty domain uncovers the stored 2, false and "stored", which shows that the arguments
    // lay over them and never replaced them.
    ASSERT_TRUE(OVSetArgumentDomain({}));
    EXPECT_EQ(defaults.Int("OVOpenIn"), 2);
    EXPECT_EQ(defaults.Bool("OVFlag"), false);
    EXPECT_EQ(defaults.Strings("OVList"), std::vector<std::string>{"stored"});
}

TEST(UserDefaults, AThousandSetsGiveOneScheduledWrite)
{
    CSettingsTestHome home;
    CCountedWrites counted;
    OVUserDefaults& defaults = OVUserDefaults::Standard();
    ASSERT_TRUE(defaults.SetInt("OVBeforeTheToolkit", 1));  // waits for Synchronize
    std::vector<std::function<void()>> flushes;
    // Keeps the flush instead of running it, so the test decides when the write happens and can
    // count how often one was asked for.
    OVUserDefaults::SetWriteScheduler([&](std::function<void()> flush) { flushes.push_back(std::move(flush)); });
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(defaults.SetInt("OVDialogWidth", i));
    // The value set before there was a scheduler and the thousand after it share this one flush.
    ASSERT_EQ(flushes.size(), 1u);
    EXPECT_EQ(g_renames.load(), 0);
    EXPECT_TRUE(defaults.HasPendingWrite());
    // The single write carries the state at the time it runs: 999, the last of 0 to 999, together
    // with the earlier key.
    flushes[0]();
    EXPECT_EQ(g_renames.load(), 1);
    EXPECT_FALSE(defaults.HasPendingWrite());
    OVUserDefaults reread([&] { return home.DefaultsJson().string(); });
    EXPECT_EQ(reread.Int("OVDialogWidth"), 999);
    EXPECT_EQ(reread.Int("OVBeforeTheToolkit"), 1);
    // An unchanged value is no change; a new one schedules again.
    ASSERT_TRUE(defaults.SetInt("OVDialogWidth", 999));
    EXPECT_EQ(flushes.size(), 1u);
    ASSERT_TRUE(defaults.SetInt("OVDialogWidth", 1));
    EXPECT_EQ(flushes.size(), 2u);
    // Writes at once, ahead of the flush that is still scheduled. When that flush runs afterwards
    // it finds nothing pending, so the count stays at 2.
    EXPECT_TRUE(defaults.Synchronize().Ok());
    EXPECT_EQ(g_renames.load(), 2);
    flushes[1]();
    EXPECT_EQ(g_renames.load(), 2) << "nothing left to write";
}

TEST(UserDefaults, OVOptionsStandsForTheOptionsFile)
{
    CSettingsTestHome home;
    OVUserDefaults& defaults = OVUserDefaults::Standard();
    OVSetOptionInt("ShowTime", 0);
    OVSetOptionString("SortLocale", "de");
    EXPECT_EQ(defaults.Json("OVOptions"), R"({"ShowTime":0,"SortLocale":"de"})");
    ASSERT_TRUE(defaults.SetInt("OVZeta", 1));
    ASSERT_TRUE(defaults.SetInt("OVAlpha", 1));
    // Keys come sorted, though OVZeta was set first, and "OVOptions" is listed although its
    // content lives in options.json.
    EXPECT_EQ(defaults.Keys(), (std::vector<std::string>{"OVAlpha", "OVOptions", "OVZeta"}));
    const std::string domain = defaults.DomainJson();
    EXPECT_NE(domain.find("\"OVOptions\": {\"ShowTime\":0,\"SortLocale\":\"de\"}"), std::string::npos) << domain;
    // Replaces the whole dictionary and does not merge: the ShowTime of 0 set above is gone
    // afterwards.
    ASSERT_TRUE(defaults.SetJson("OVOptions", R"({"AutoCopy": 1, "Names": ["a"]})"));
    EXPECT_TRUE(OVOptionBool("AutoCopy"));
    EXPECT_TRUE(OVOptionBool("ShowTime")) << "back to its default";
    // Drops the options held in memory, so the next read has to come from the file.
    OVForgetOptions();
    EXPECT_TRUE(OVOptionBool("AutoCopy")) << "written to options.json";
    EXPECT_EQ(OVOptionStrings("Names"), std::vector<std::string>{"a"});
    EXPECT_FALSE(defaults.SetJson("OVOptions", "[1]"));
    ASSERT_TRUE(defaults.Synchronize().Ok());
    // The options have one place on disk. A copy in defaults.json could come to disagree with
    // options.json.
    EXPECT_EQ(CAppTestHome::Read(home.DefaultsJson()).find("OVOptions"), std::string::npos);
    // A file another version wrote with "OVOptions" inside does not hide the options.
    CAppTestHome::Write(home.DefaultsJson(), R"({"OVOptions": {"AutoCopy": 0}})");
    // Makes the store read the file just written. AutoCopy is 0 there and 1 in options.json, and
    // the latter must win.
    defaults.Forget();
    EXPECT_TRUE(OVOptionBool("AutoCopy"));
}

TEST(UserDefaults, OpenInLeftInTheOptionsFileIsTakenOverOnce)
{
    // The older value may be a string or a number: "0" in quotes gives 0, a plain 2 gives 2.
    const char* const stored[] = {R"("0")", "2"};
    const int want[] = {0, 2};
    for (int i = 0; i < 2; ++i) {
        CSettingsTestHome home;
        CAppTestHome::Write(home.ConfigFolder() / "options.json", std::string(R"({"OVOpenIn": )") + stored[i] + "}");
        // This first read does the take-over: it finds no value in the defaults, takes the one in
        // options.json and removes it there.
        EXPECT_EQ(OVOpenIn(), want[i]) << stored[i];
        EXPECT_EQ(OVOptionsDictionary().count("OVOpenIn"), 0u);
        EXPECT_EQ(CAppTestHome::Read(home.ConfigFolder() / "options.json").find("OVOpenIn"), std::string::npos);
        ASSERT_TRUE(OVUserDefaults::Standard().Synchronize().Ok());
        // Without forgetting, the answer below could come from memory and would not prove that
        // defaults.json holds the value.
        OVUserDefaults::Standard().Forget();
        EXPECT_EQ(OVOpenIn(), want[i]) << "kept in defaults.json";
    }
}

// A first read of the user defaults on one thread (which asks the older options, whose read
// takes the settings-file lock) racing Synchronize on another (settings-file lock, then the
// store's) never leaves both waiting on each other; the older "OVOpenIn" is still taken over.
TEST(UserDefaults, AFirstReadRacingSynchronizeOnAnotherThreadEnds)
{
    CSettingsTestHome home;
    std::promise<void> ended;
    std::future<void> done = ended.get_future();
    // The race runs on a thread of its own, so that the test's thread stays free to notice when it
    // does not end.
    std::thread race([&] {
        for (int i = 0; i < 300; ++i) {
            fs::remove(home.DefaultsJson());
            CAppTestHome::Write(home.ConfigFolder() / "options.json", R"({"OVOpenIn": 2})");
            // Both stores forget what they hold; together with the removed file and the rewritten
            // options.json this makes every round a first read that has an old value to take over.
            OVUserDefaults::Standard().Forget();
            OVForgetOptions();
            std::atomic<bool> read{false};
            std::optional<int64_t> openIn;
            std::thread reader([&] {
                openIn = OVUserDefaults::Standard().Int("OVOpenIn");
                read = true;
            });
            // Calls Synchronize again and again until the read is through, so that the two overlap
            // at many different moments.
            while (!read)
                (void)OVUserDefaults::Standard().Synchronize();
            // openIn is a plain variable written by the reader, so it is looked at after the join.
            reader.join();
            if (openIn != 2 || OVOptionsDictionary().count("OVOpenIn")) {
                // Not an ASSERT: that would return from the lambda before the promise is
                // fulfilled, and the wait below would then take a wrong value for a hang.
                ADD_FAILURE() << "the older OVOpenIn is taken over in round " << i;
                break;
            }
        }
        ended.set_value();
    });
    // Only a hang is caught: the race takes milliseconds, the bound is ten minutes.
    if (done.wait_for(std::chrono::minutes(10)) != std::future_status::ready) {
        std::fprintf(stderr, "the first read and Synchronize wait on each other\n");
        // The stuck thread can be neither joined, which would hang too, nor destroyed while
        // joinable, which would call std::terminate; so the process ends here.
        std::_Exit(1);
    }
    race.join();
}

TEST(UserDefaults, ADamagedFileIsKeptAsideBeforeTheFirstWrite)
{
    CSettingsTestHome home;
    // Cut off before the closing brackets, so the file does not parse.
    CAppTestHome::Write(home.DefaultsJson(), R"({"OVThemes": [1, 2)");
    OVUserDefaults& defaults = OVUserDefaults::Standard();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(defaults.Contains("OVThemes"));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("defaults.json.bad"), std::string::npos) << "the read says where the copy is: " << said;
    EXPECT_EQ(CAppTestHome::Read(home.DefaultsJson()), R"({"OVThemes": [1, 2)") << "reading changes nothing";
    ASSERT_TRUE(defaults.SetInt("OVOpenIn", 1));
    ASSERT_TRUE(defaults.Synchronize().Ok());
    // The damaged text is kept unchanged under the other name, while defaults.json itself is now a
    // readable file with the new value.
    EXPECT_EQ(CAppTestHome::Read(home.ConfigFolder() / "defaults.json.bad"), R"({"OVThemes": [1, 2)");
    OVUserDefaults reread([&] { return home.DefaultsJson().string(); });
    EXPECT_EQ(reread.Int("OVOpenIn"), 1);
}

TEST(UserDefaults, ListenersHearChangedKeys)
{
    CSettingsTestHome home;
    OVUserDefaults& defaults = OVUserDefaults::Standard();
    std::vector<std::string> heard;
    const uint64_t token = defaults.AddChangeListener([&](std::string_view key) { heard.emplace_back(key); });
    defaults.SetInt("OVA", 1);
    defaults.SetInt("OVA", 1);
    defaults.SetString("OVB", "x");
    defaults.Remove("OVA");
    defaults.Remove("OVMissing");
    defaults.RemoveChangeListener(token);
    defaults.SetInt("OVC", 1);
    // OVA is heard for its first set and for its removal, not for the second set to the same 1.
    // Removing a key that was never there says nothing, and OVC is set after the listener is gone.
    EXPECT_EQ(heard, (std::vector<std::string>{"OVA", "OVB", "OVA"}));
}

TEST(UserDefaults, AFailedWriteStaysPendingAndIsReportedOnceAndAResetWritesNothing)
{
    CSettingsTestHome home;
    CCountedWrites counted;
    std::vector<std::string> reports;
    OVSetSettingsWriteReporter([&](const std::string& message) { reports.push_back(message); });
    OVUserDefaults& defaults = OVUserDefaults::Standard();
    ASSERT_TRUE(defaults.SetInt("OVOpenIn", 0));
    g_failErrno = EACCES;
    EXPECT_EQ(defaults.Synchronize().reason, std::strerror(EACCES));
    // Fails for the same reason as the call before; the single report below shows that the repeat
    // is not told again.
    EXPECT_FALSE(defaults.Synchronize().Ok());
    EXPECT_TRUE(defaults.HasPendingWrite());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], "The settings could not be saved: defaults.json: " + std::string(std::strerror(EACCES)));
    // Lifted before the reset, so that the file missing at the end is due to the reset and not to
    // a failing rename.
    g_failErrno = 0;
    EXPECT_TRUE(OVResetSettings(OVSettingsFolder(), "org.orvane.Orvane"));
    ASSERT_TRUE(defaults.SetInt("OVOpenIn", 2));
    // While resetting, Synchronize answers Ok without writing. The settings home clears the
    // resetting state when it ends, so later tests save again.
    EXPECT_TRUE(defaults.Synchronize().Ok());
    EXPECT_FALSE(fs::exists(home.DefaultsJson())) << "nothing is saved while resetting";
}

}  // namespace

namespace {

// The start-up load reads the store on the core-start thread: until the start completed,
// setters refuse. The test holds the settings files' lock, so the start waits in its settings
// step for as long as the test looks.
TEST(UserDefaults, SettersRefuseWhileTheCoreStartRuns)
{
    CSettingsTestHome home;
    OVUserDefaults& defaults = OVUserDefaults::Standard();
    ASSERT_TRUE(defaults.SetInt("OVOpenIn", 2));
    {
        // Taken before the start begins; taken later, the start could already be past its settings
        // step and the setter would no longer refuse.
        std::unique_lock lock(OVSettingsFileLock());
        OVStartCoreAhead();
        ASSERT_TRUE(OVCoreStartRunning());
        testing::internal::CaptureStderr();
        EXPECT_FALSE(defaults.SetInt("OVOpenIn", 0));
        EXPECT_NE(testing::internal::GetCapturedStderr().find("read-only while the core starts"), std::string::npos);
        EXPECT_EQ(defaults.Int("OVOpenIn"), 2) << "reads go on";
    }
    // Stands after the block because the lock has to be released before the start can get through
    // its settings step and complete.
    OVStartCore();
    EXPECT_FALSE(OVCoreStartRunning());
    EXPECT_TRUE(defaults.SetInt("OVOpenIn", 0));
    EXPECT_EQ(OVOpenIn(), 0);
}

}  // namespace
