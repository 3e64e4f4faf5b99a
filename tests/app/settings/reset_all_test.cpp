// Reset All Settings: the questions and the close of all documents decide whether the
// settings are reset and the application relaunched; the texts fall back to English.

#include "app/settings/reset_all.h"
#include "tests/app/settings/settings_test_home.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs the reset flow against a host that logs each call and answers at once, so the order of
// questions, closing, reset and relaunch can be compared as a list of strings. The flow goes on
// only when a callback receives true, so the three flags can stop it at each of its decisions. A
// second test runs the process-level reset on a private settings home and looks at what remains.
class CFakeHost final : public IOVResetHost {
public:
    bool yes = true, allClosed = true, restart = true;
    std::vector<std::string> log;

    void AskYesNo(const std::string& question, std::function<void(bool)> done) override
    {
        log.push_back("ask " + question);
        // The answer arrives before this call returns, so the log is complete as soon as
        // OVRunResetAllSettings is back.
        done(yes);
    }
    void AskRestart(const std::string& question, const std::string& button, std::function<void(bool)> done) override
    {
        log.push_back("ask " + question + " [" + button + "]");
        done(restart);
    }
    void CloseAllDocuments(std::function<void(bool)> done) override
    {
        log.push_back("close all");
        done(allClosed);
    }
    void ResetSettings() override { log.push_back("reset"); }
    void Relaunch() override { log.push_back("relaunch"); }
};

TEST(ResetAllSettings, OnlyYesAllClosedAndRestartResetAndRelaunch)
{
    CSettingsTestHome home;
    const std::string first = "ask Are you sure you want to reset all settings?";
    const std::string second = "ask Some changes might not take effect until Orvane is restarted. [Restart Now]";
    struct CCase {
        const char* name;
        bool yes, allClosed, restart;
        std::vector<std::string> log;
    };
    // A refusal ends the log at the step that was refused. Cancelling the restart also leaves out
    // "reset": settings are not cleared without a relaunch to follow.
    const CCase cases[] = {
        {"all_yes", true, true, true, {first, "close all", second, "reset", "relaunch"}},
        {"no", false, true, true, {first}},
        {"a_document_kept_open", true, false, true, {first, "close all"}},
        {"cancel_the_restart", true, true, false, {first, "close all", second}},
    };
    for (const CCase& c : cases) {
        CFakeHost host;
        host.yes = c.yes;
        host.allClosed = c.allClosed;
        host.restart = c.restart;
        OVRunResetAllSettings(host);
        EXPECT_EQ(host.log, c.log) << c.name;
    }
}

TEST(ResetAllSettings, TheProcessResetEmptiesTheSettingsFolderAndTheUserDefaults)
{
    CSettingsTestHome home;
    ASSERT_TRUE(OVUserDefaults::Standard().SetInt("OVOpenIn", 0));
    ASSERT_TRUE(OVUserDefaults::Standard().Synchronize().Ok());
    CAppTestHome::Write(home.SettingsJson(), "{}");
    CAppTestHome::Write(home.StateFolder() / "Backups" / "kept.txt", "x");
    EXPECT_TRUE(OVResetAllSettingsNow());
    // is_empty throws for a missing path, so this also requires that the folder itself is still
    // there.
    EXPECT_TRUE(std::filesystem::is_empty(home.ConfigFolder()));
    EXPECT_FALSE(OVUserDefaults::Standard().Contains("OVOpenIn"));
    EXPECT_TRUE(std::filesystem::exists(home.StateFolder() / "Backups" / "kept.txt")) << "backups are state";
}

}  // namespace
