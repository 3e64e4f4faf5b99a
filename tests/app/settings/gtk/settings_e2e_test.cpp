// The settings end to end, on the real Orvane under Xvfb and a private D-Bus session: a
// "Settings.json" holding "host.overwrite" 1 makes typing overwrite (a key pressed at the
// start of "abc" and Ctrl+S give "Xbc"); Reset All Settings over the bus, its two questions
// answered with keys, empties the settings folder, and the editor relaunches under its bus
// name, where typing inserts again.

#include "tests/app/e2e_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace ov::e2e;

class SettingsEndToEnd : public CEndToEnd {
protected:
    // Waits for a window of the editor that is not among known (a question), answers it with
    // Return, which presses its default button (AnswerWindow), and adds it to known; false when
    // none came or it did not take the key (a failure says what was seen).
    bool AnswerQuestion(CChild& editor, std::vector<std::string>& known)
    {
        const std::string question = WindowBesides(editor.Pid(), known);
        if (question.empty()) {
            ADD_FAILURE() << "no question came; " << WindowsSeen(editor.Pid());
            return false;
        }
        known.push_back(question);
        return AnswerWindow(editor, question, "Return");
    }
    // Waits until another process than owner holds the editor's bus name.
    static std::string WaitForNewOwner(CActions& actions, const std::string& owner, double seconds = 60)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        std::string now = actions.Owner();
        while ((now.empty() || now == owner) && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            now = actions.Owner();
        }
        return now;
    }
    static size_t Count(const std::string& text, const std::string& part)
    {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    }
};

TEST_F(SettingsEndToEnd, OverwriteFromSettingsJsonThenResetAllSettingsRelaunches)
{
    const fs::path settings = m_root / "config" / "orvane";
    fs::create_directories(settings);
    std::ofstream(settings / "Settings.json") << "{\"host.overwrite\": 1}\n";
    const fs::path file = m_home / "abc.txt";
    std::ofstream(file, std::ios::binary) << "abc";

    std::string window;
    std::unique_ptr<CChild> editor = StartOn({.file = file, .args = {"-OVWatchdog", "0"}}, window);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(TypeAndWaitEdited(window, "X")) << "the typed key reached the document";
    ASSERT_TRUE(KeyInto(window, "ctrl+s"));
    EXPECT_EQ(WaitForBytes(file, "Xbc"), "Xbc") << "overwrite mode came from Settings.json";

    CActions actions;
    const std::string owner = actions.Owner();
    ASSERT_FALSE(owner.empty());
    std::vector<std::string> known = WindowsOf(editor->Pid());
    ASSERT_TRUE(actions.Activate("resetAllSettings", g_variant_new_int64(0)));
    ASSERT_TRUE(AnswerQuestion(*editor, known)) << "Are you sure you want to reset all settings?";
    // The document was saved: closing all asks nothing, and the second question comes.
    ASSERT_TRUE(AnswerQuestion(*editor, known)) << "Restart Now";

    const std::string relaunched = WaitForNewOwner(actions, owner);
    ASSERT_FALSE(relaunched.empty()) << editor->Text();
    EXPECT_NE(relaunched, owner);
    EXPECT_TRUE(fs::is_directory(settings));
    EXPECT_TRUE(fs::is_empty(settings)) << "the settings folder is emptied";

    // The new instance opens the file again, now without overwrite mode.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Count(editor->Text(), "OVOpen ready ") < 2 && std::chrono::steady_clock::now() < end) {
        editor->WaitForText("OVOpen ready ", 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(Count(editor->Text(), "OVOpen ready "), 2u) << editor->Text();
    window = WindowOf(editor->Pid());
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(TypeAndWaitEdited(window, "Y")) << "the typed key reached the document";
    ASSERT_TRUE(KeyInto(window, "ctrl+s"));
    EXPECT_EQ(WaitForBytes(file, "YXbc"), "YXbc") << "the reset settings insert";
    ASSERT_TRUE(actions.Activate("quit-check", nullptr));
    EXPECT_EQ(editor->Wait(), 0) << editor->Text();
}

}  // namespace
