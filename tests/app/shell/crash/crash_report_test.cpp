#include "app/shell/crash/crash_report.h"

#include "../app_test_home.h"
#include "app/shell/crash/crash_reporter.h"
#include "tests/support/document/write_faults.h"
#include "tests/support/text/said_in_words.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

unsigned ModeOf(const fs::path& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? unsigned(info.st_mode & 0777) : 0u;
}

// The client never reaches a network: a loopback address where nothing listens, and the
// service library refuses before connecting when it cannot prove the request.
TEST(CrashReportSend, FailuresGiveTheServiceLibrarysErrorInWords)
{
    struct {
        const char* base;
        const char* error;  // a part of the error text
    } cases[] = {
        {"http://127.0.0.1:9", "proof of work"},
        {"", ""},  // no address is set: the library says why it cannot make a client
        {"http://example.invalid", "https"},
    };
    for (const auto& c : cases) {
        const std::string error = OVSendCrashReport(c.base, "a@b.example", "it broke", "details", false);
        EXPECT_FALSE(error.empty()) << c.base;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.base << ": " << error;
        EXPECT_FALSE(HoldsBareCode(error)) << error;
    }
    std::unique_ptr<api::ResultAPI> client = OVNewApi("http://127.0.0.1:9");
    ASSERT_TRUE(client);
    EXPECT_TRUE(client->has_value());
    // Texts that are not UTF-8 still go: the send fails for its own reason.
    EXPECT_NE(OVSendCrashReport("http://127.0.0.1:9", "\xFF", "\xC0", "\xFE", true).find("proof of work"), std::string::npos);
    EXPECT_EQ(OVCrashReportBase(), "");
    OVCrashReportSetBaseForTests("http://127.0.0.1:9");
    EXPECT_EQ(OVCrashReportBase(), "http://127.0.0.1:9");
    OVCrashReportSetBaseForTests(std::nullopt);
}

// A byte that is not UTF-8 becomes U+FFFD in the record sent; the rest of each text is kept.
TEST(CrashReportSend, TextsThatAreNotUtf8KeepTheirWords)
{
    const std::string r = "\xEF\xBF\xBD";  // U+FFFD
    const api::CrashReportParams params =
        OVCrashReportParams("me\xFF@b.example", "it broke in caf\xE9", "at /home/\xC0x/file \xE2\x82\xAC", true);
    EXPECT_EQ(params.email, "me" + r + "@b.example");
    EXPECT_EQ(params.description, "it broke in caf" + r);
    EXPECT_EQ(params.details, "at /home/" + r + "x/file \xE2\x82\xAC");
    EXPECT_TRUE(params.dry_run);
    const api::CrashReportParams clean = OVCrashReportParams("a@b.example", "words", "details", false);
    EXPECT_EQ(clean.email, "a@b.example");
    EXPECT_EQ(clean.description, "words");
    EXPECT_EQ(clean.details, "details");
    EXPECT_FALSE(clean.dry_run);
}

TEST(CrashReportText, TheExplanationAndItsDownloadsLink)
{
    const std::string first = std::string(OVLaterCrashMessage) + "\n";
    const std::string memory = "\n\nThe technical details include a small part of Orvane's memory at the time of the crash, "
                               "which may hold a few characters of your documents.";
    // Without a downloads page the words stay and the tags go.
    COVCrashReportText none = OVCrashReportText("26.1", std::string());
    EXPECT_EQ(none.before.rfind(first + "You are using version 26.1. Please check the downloads page to see", 0), 0u)
        << none.before;
    EXPECT_TRUE(none.link.empty());
    EXPECT_EQ(none.after, memory);
    COVCrashReportText linked = OVCrashReportText("", std::string("https://get.example/"));
    EXPECT_EQ(linked.before, first + "You are using version ?. Please check the ");
    EXPECT_EQ(linked.link, "downloads page");
    EXPECT_EQ(linked.linkURL, "https://get.example/");
    EXPECT_EQ(linked.after.rfind(" to see if there is a newer version", 0), 0u);
    EXPECT_TRUE(linked.after.ends_with(memory));
}

TEST(CrashReportSave, TheReportIsPrivateAndHoldsDescriptionAndDetails)
{
    CAppTestHome home;
    const fs::path path = home.Root() / "report.txt";
    ASSERT_EQ(OVSaveCrashReport(path.string(), "me@example.org", "I typed.", "Signal: SIGSEGV\n"), "");
    EXPECT_EQ(CAppTestHome::Read(path), "Email: me@example.org\n\nDescription:\nI typed.\n\nDetails:\nSignal: SIGSEGV\n");
    EXPECT_EQ(ModeOf(path), 0600u);
    // A file there before, readable by others: replaced, and private afterwards.
    const fs::path old = home.Root() / "old.txt";
    CAppTestHome::Write(old, "old");
    ::chmod(old.c_str(), 0644);
    {
        // Not even briefly readable: at every fsync and rename each new file is private.
        CWriteFaultInjector watch;
        int checked = 0;
        watch.Observe([&](EWriteCall call) {
            if (call != EWriteCall::Fsync && call != EWriteCall::Rename)
                return;
            for (const fs::directory_entry& entry : fs::directory_iterator(home.Root()))
                if (entry.path().filename() != "old.txt" && entry.path().filename() != "report.txt") {
                    EXPECT_EQ(ModeOf(entry.path()), 0600u) << entry.path();
                    ++checked;
                }
        });
        ASSERT_EQ(OVSaveCrashReport(old.string(), "", "", "d"), "");
        EXPECT_GT(checked, 0);
    }
    EXPECT_EQ(CAppTestHome::Read(old), "Email: \n\nDescription:\n\nDetails:\nd\n");
    EXPECT_EQ(ModeOf(old), 0600u);
    {
        // The mode cannot be set: the save fails in words and the old file stays.
        CAppTestHome::Write(old, "old");
        ::chmod(old.c_str(), 0644);
        CWriteFaultInjector faults;
        faults.FailAt(EWriteCall::Fchmod, 1, EPERM, true);
        const std::string error = OVSaveCrashReport(old.string(), "", "", "d");
        EXPECT_NE(error.find("private"), std::string::npos) << error;
        EXPECT_EQ(CAppTestHome::Read(old), "old");
        EXPECT_EQ(ModeOf(old), 0644u);
        ::chmod(old.c_str(), 0600);
    }
    // A folder that does not exist: the reason in words, nothing made.
    const std::string error = OVSaveCrashReport((home.Root() / "no" / "such" / "r.txt").string(), "", "", "d");
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(fs::exists(home.Root() / "no"));
    EXPECT_FALSE(OVSaveCrashReport("", "", "", "d").empty());
    // Nothing was left beside the reports.
    EXPECT_EQ(std::distance(fs::directory_iterator(home.Root()), fs::directory_iterator()), 2);
    // A folder named in bytes that are not UTF-8 (Latin-1) takes the report under its bytes.
    const fs::path raw = home.Root() / "caf\xE9";
    fs::create_directory(raw);
    ASSERT_EQ(OVSaveCrashReport((raw / "r.txt").string(), "", "", "d"), "");
    EXPECT_EQ(CAppTestHome::Read(raw / "r.txt"), "Email: \n\nDescription:\n\nDetails:\nd\n");
    EXPECT_FALSE(fs::exists(home.Root() / "caf\xEF\xBF\xBD"));
}

TEST(CrashReportRecord, WrittenBackAndKept)
{
    CAppTestHome home;
    ASSERT_TRUE(OVCrashWriteRecordBack("Crash time: 42\nPhase: launch (x)\n"));
    EXPECT_EQ(ModeOf(OVCrashRecordPath()), 0600u);
    EXPECT_TRUE(OVLaunchCrashRecorded());
    const std::optional<std::string> kept = OVCrashKeepRecord("Crash time: 42\n", 42);
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, (home.StateFolder() / "crash" / "42.txt").string());
    EXPECT_EQ(ModeOf(*kept), 0600u);
}

TEST(CrashReportRecord, TakenThenKeptOrPutBack)
{
    CAppTestHome home;
    const std::string text = "Crash time: 43\nPhase: launch (x)\n";
    // crash/ can be made: the record moves there.
    ASSERT_TRUE(OVCrashWriteRecordBack(text));
    std::optional<COVTakenCrashRecord> taken = OVCrashTakeAndKeep(OVCrashRecordPath());
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->keptPath, (home.StateFolder() / "crash" / "43.txt").string());
    EXPECT_EQ(taken->text, text);
    EXPECT_FALSE(fs::exists(OVCrashRecordPath()));
    // A file named crash: the record cannot be kept and goes back where it was.
    fs::remove_all(home.StateFolder() / "crash");
    CAppTestHome::Write(home.StateFolder() / "crash", "not a folder");
    ASSERT_TRUE(OVCrashWriteRecordBack(text));
    taken = OVCrashTakeAndKeep(OVCrashRecordPath());
    ASSERT_TRUE(taken);
    EXPECT_TRUE(taken->keptPath.empty());
    EXPECT_EQ(CAppTestHome::Read(OVCrashRecordPath()), text);
    EXPECT_FALSE(OVCrashTakeAndKeep((home.Root() / "none.txt").string()));
}

}  // namespace
