// The settings in the application of this process under Xvfb: a failed save of the host
// settings (a command that changes them, the write failing) says so once; a changed user
// default is signalled and written at idle; Reset All Settings asked and declined, or its
// restart cancelled, changes nothing.

#include "app/commands/gtk/command_actions.h"
#include "app/documents/gtk/document_window.h"
#include "app/settings/gtk/settings_toolkit.h"
#include "app/settings/settings_folder.h"
#include "app/settings/user_defaults.h"
#include "app/shell/gtk/ov_application.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/platform/write_calls.h"
#include "tests/app/shell/gtk/gtk_test_support.h"
#include "tests/app/shell/gtk/application_end.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using namespace ov::gtk;

// Fails the way a full disk does. errno must be set along with the -1, because the first test
// expects strerror(ENOSPC) in the message text.
int NoRoomRename(const char*, const char*)
{
    errno = ENOSPC;
    return -1;
}

// A file that does not exist or cannot be opened reads as an empty string, so a test can poll a
// path before its first write.
std::string Read(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each test gets its own started application, and the one host setting the tests toggle is put
// back afterwards.
class SettingsWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OV_REQUIRE_DISPLAY();
        ASSERT_TRUE(GtkTestStartApplication(m_app, "Settings"));
        // A failed save is told once per file and session, so a report remembered from an earlier
        // test would suppress the message awaited here.
        OVForgetSettingsWriteReports();
        m_saved = g_HostSettings.m_bNoEditHeadings;
    }
    void TearDown() override
    {
        g_HostSettings.m_bNoEditHeadings = m_saved;
        // TearDown also runs when SetUp stopped early, and then there may be no application to
        // end.
        if (!m_app)
            return;
        // A test that stops at a failed assertion can leave a dialog open, so both kinds are
        // answered before the application is asked to quit.
        for (GtkWidget* dialog : {OVOpenSettingsWriteMessage(), OVOpenResetQuestion()})
            if (dialog)
                gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_REJECT);
        GtkTestQuitAndEnd(m_app);
    }
    bool Run(const char* id) { return OVRunCommand(GTK_APPLICATION(m_app), id); }

    OvApplication* m_app = nullptr;
    bool m_saved = false;
};

TEST_F(SettingsWindowTest, AFailedSaveOfTheHostSettingsSaysSoOnce)
{
    {
        // The failing rename lasts only for this block, so the save has to be attempted inside
        // Run; the message may come later from the main loop.
        ov::CWriteFileCalls calls = ov::DefaultWriteFileCalls();
        calls.pfnRename = NoRoomRename;
        ov::CScopedWriteFileCalls scoped(calls);
        ASSERT_TRUE(Run("ID_READ_ONLY_HEADINGS"));
    }
    ASSERT_TRUE(SpinUntil([] { return OVOpenSettingsWriteMessage() != nullptr; }));
    EXPECT_EQ(GtkTestStringProperty(OVOpenSettingsWriteMessage(), "text"),
              "The settings could not be saved: Settings.json: " + std::string(std::strerror(ENOSPC)));
    gtk_dialog_response(GTK_DIALOG(OVOpenSettingsWriteMessage()), GTK_RESPONSE_OK);
    EXPECT_EQ(OVOpenSettingsWriteMessage(), nullptr);
    {
        ov::CWriteFileCalls calls = ov::DefaultWriteFileCalls();
        calls.pfnRename = NoRoomRename;
        ov::CScopedWriteFileCalls scoped(calls);
        ASSERT_TRUE(Run("ID_READ_ONLY_HEADINGS"));
    }
    // Absence cannot be waited for with a condition, so pending work is run first and then the
    // lack of a second message is checked.
    GtkTestSettle();
    EXPECT_EQ(OVOpenSettingsWriteMessage(), nullptr) << "once per file and session";
    // With the normal calls back in place the same command writes the file, so two failed saves do
    // not stop a later one.
    ASSERT_TRUE(Run("ID_READ_ONLY_HEADINGS"));
    EXPECT_NE(Read(OVSettingsFileURL(OVSettingsFileName)).find("\"host.noEditHeadings\""), std::string::npos);
}

TEST_F(SettingsWindowTest, AChangedUserDefaultIsSignalledAndWrittenAtIdle)
{
    std::string heard;
    // The handler writes through the address of heard, so it has to be disconnected before that
    // local goes away. The unary plus turns the lambda into a plain function pointer that
    // G_CALLBACK can cast.
    const gulong handler = g_signal_connect(OVSettingsNotifier(), "OVUserDefaultsChanged",
                                            G_CALLBACK(+[](GObject*, const char* key, std::string* out) { *out = key; }),
                                            &heard);
    ASSERT_TRUE(OVUserDefaults::Standard().SetInt("OVSettingsWindowTest", 42));
    // No main loop turn has run since SetInt, so the signal must be emitted within that call,
    // unlike the write awaited below.
    EXPECT_EQ(heard, "OVSettingsWindowTest");
    const std::string file = OVSettingsFileURL(OVUserDefaultsFileName);
    EXPECT_TRUE(SpinUntil([&] { return Read(file).find("\"OVSettingsWindowTest\": 42") != std::string::npos; }))
        << Read(file);
    g_signal_handler_disconnect(OVSettingsNotifier(), handler);
    OVUserDefaults::Standard().Remove("OVSettingsWindowTest");
}

TEST_F(SettingsWindowTest, ResetAllSettingsDeclinedOrItsRestartCancelledChangesNothing)
{
    ASSERT_TRUE(Run("ID_READ_ONLY_HEADINGS"));  // writes Settings.json
    const std::string settings = Read(OVSettingsFileURL(OVSettingsFileName));
    ASSERT_FALSE(settings.empty());
    ASSERT_TRUE(Run("ID_RESET_ALL"));
    ASSERT_TRUE(SpinUntil([] { return OVOpenResetQuestion() != nullptr; }));
    EXPECT_FALSE(Run("ID_RESET_ALL")) << "a modal question disables commands";
    gtk_dialog_response(GTK_DIALOG(OVOpenResetQuestion()), GTK_RESPONSE_REJECT);
    EXPECT_FALSE(OVOpenDocuments().empty()) << "No keeps the documents";

    ASSERT_TRUE(Run("ID_RESET_ALL"));
    ASSERT_TRUE(SpinUntil([] { return OVOpenResetQuestion() != nullptr; }));
    // Kept only for comparison: a different pointer shows that a second question has replaced the
    // one accepted.
    GtkWidget* first = OVOpenResetQuestion();
    gtk_dialog_response(GTK_DIALOG(first), GTK_RESPONSE_ACCEPT);
    ASSERT_TRUE(SpinUntil([&] { return OVOpenResetQuestion() != nullptr && OVOpenResetQuestion() != first; }));
    EXPECT_TRUE(OVOpenDocuments().empty()) << "the untitled document was closed";
    // Accepting the first question has already closed the documents; refusing this second one must
    // still leave the application running, no reset pending and Settings.json identical to the
    // text read at the start.
    gtk_dialog_response(GTK_DIALOG(OVOpenResetQuestion()), GTK_RESPONSE_REJECT);
    EXPECT_FALSE(OVResettingSettings());
    EXPECT_FALSE(OVQuitOf(m_app).Terminated());
    EXPECT_EQ(Read(OVSettingsFileURL(OVSettingsFileName)), settings);
}

}  // namespace
