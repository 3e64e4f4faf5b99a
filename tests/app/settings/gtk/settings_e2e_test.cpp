// The settings end to end, on the real Orvane under Xvfb and a private D-Bus session: a
// "Settings.json" holding "host.overwrite" 1 makes typing overwrite (a key pressed at the
// start of "abc" and Ctrl+S give "Xbc"); Reset All Settings over the bus, its two questions
// answered with keys, empties the settings folder, and the editor relaunches under its bus
// name, where typing inserts again. A hostile settings folder (a Settings.json with a value
// of the wrong kind and cut part-way, a defaults.json nested ten million levels deep) starts
// the editor with the values it could read, one alert saying which file was not read and
// why, and a copy of the file as it was. Numbers out of range are told and the members after
// them read. A stored key map with keys and commands no edition gives keeps its good keys and
// tells the others in words.

#include "core/settings/settings_read.h"
#include "tests/app/e2e_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace ov::e2e;

class SettingsEndToEnd : public CEndToEnd {
protected:
    // Answers each alert over the document's window with Return until count alerts were (one
    // may come late: it is waited for, never given up on early, so no typed key goes to it); a
    // press that came before the alert took keys is made again. An alert pressed counts as
    // answered once its window has gone, however late that is.
    void AnswerAlerts(CChild& editor, const std::string& document, size_t count)
    {
        std::vector<std::string> pressed;
        const auto answered = [&] {
            const std::vector<std::string> now = WindowsOf(editor.Pid());
            return size_t(std::ranges::count_if(pressed, [&](const std::string& w) { return std::ranges::count(now, w) == 0; }));
        };
        for (int presses = 0; answered() < count && presses < 40; ++presses) {
            std::vector<std::string> shown;
            ASSERT_TRUE(WaitFor([&] {
                shown = WindowsOf(editor.Pid());
                std::erase(shown, document);
                return !shown.empty() || answered() == count;
            })) << "alert " << answered() + 1 << " shows\n" << TraceOf(editor);
            if (shown.empty())
                break;
            const std::string next = shown.front();
            if (std::ranges::count(pressed, next) == 0)
                pressed.push_back(next);
            // A real key press (XTEST) into the focused alert.
            RunProgram({"xdotool", "windowfocus", "--sync", next, "key", "Return"});
            WaitFor([&] { return std::ranges::count(WindowsOf(editor.Pid()), next) == 0; }, 5);
        }
        EXPECT_EQ(answered(), count) << "one alert per file, each answered";
        EXPECT_EQ(pressed.size(), count) << "no alert more";
    }

    // The document's window of editor (its title names file) once it and an alert over it show.
    std::string DocumentWithAnAlert(CChild& editor, const std::string& fileName)
    {
        std::string document, alert;
        EXPECT_TRUE(WaitFor([&] {
            document.clear();
            alert.clear();
            for (const std::string& shown : WindowsOf(editor.Pid())) {
                std::string title;
                RunProgram({"xdotool", "getwindowname", shown}, &title);
                (title.find(fileName) != std::string::npos ? document : alert) = shown;
            }
            return !document.empty() && !alert.empty();
        })) << TraceOf(editor);
        return document;
    }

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
        std::string now;
        WaitFor([&] {
            now = actions.Owner();
            return !now.empty() && now != owner;
        }, seconds);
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
    // The relaunched editor connects while this one quits: the server must not reset between.
    auto hold = std::make_unique<CDisplayHold>();
    ASSERT_TRUE(hold->Held());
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
    WaitFor([&] { return Count(editor->Text(), "OVOpen ready ") >= 2; });
    ASSERT_EQ(Count(editor->Text(), "OVOpen ready "), 2u) << editor->Text();
    window = WindowOf(editor->Pid());
    ASSERT_FALSE(window.empty());
    hold.reset();
    ASSERT_TRUE(TypeAndWaitEdited(window, "Y")) << "the typed key reached the document";
    ASSERT_TRUE(KeyInto(window, "ctrl+s"));
    EXPECT_EQ(WaitForBytes(file, "YXbc"), "YXbc") << "the reset settings insert";
    ASSERT_TRUE(actions.Activate("quit-check", nullptr));
    EXPECT_EQ(editor->Wait(), 0) << editor->Text();
}

// The hand-edited Settings.json keeps "host.overwrite" 1, which ended before the damage: a
// key at the start of "abc" and Ctrl+S give "Xbc". One alert names the file and why; a copy
// of the file as it was stays beside it; the deep defaults.json does not end the editor.
TEST_F(SettingsEndToEnd, AHostileSettingsFolderKeepsTheGoodValuesTellsOnceAndKeepsACopy)
{
    const fs::path settings = m_root / "config" / "orvane";
    fs::create_directories(settings);
    const std::string text = "{\n\t\"host.overwrite\": 1,\n\t\"app.AppTheme\": {\"x\": 1},\n\t\"host.showHe";
    std::ofstream(settings / "Settings.json", std::ios::binary) << text;
    std::ofstream(settings / "defaults.json", std::ios::binary) << "{\"x\": " + std::string(10'000'000, '[');
    const fs::path file = m_home / "abc.txt";
    std::ofstream(file, std::ios::binary) << "abc";

    std::string window;
    std::unique_ptr<CChild> editor = StartOn({.file = file, .args = {"-OVWatchdog", "0"}, .trace = true}, window);
    ASSERT_TRUE(editor->WaitForText("was not read whole")) << TraceOf(*editor);
    // The document's window and the alert over it, told apart by their titles.
    const std::string document = DocumentWithAnAlert(*editor, "abc.txt");
    ASSERT_FALSE(document.empty());
    const std::string trace = TraceOf(*editor);
    const std::string path = (settings / "Settings.json").string();
    EXPECT_NE(trace.find("The settings file \u201C" + path + "\u201D was not read whole: it is cut or damaged at line 4 "
                         "(Missing a closing quotation mark in string.), so nothing after it was read; the value of "
                         "\u201Capp.AppTheme\u201D is of a kind the settings do not hold. What it could not read uses "
                         "its defaults. A copy of the file as it was is kept as \u201CSettings.json.bad\u201D."),
              std::string::npos)
        << trace;
    EXPECT_EQ(ReadBytes(settings / "Settings.json.bad"), text);
    EXPECT_EQ(ReadBytes(settings / "Settings.json"), text) << "reading changes nothing";
    // The deep defaults.json is told too: each alert is answered with Return (one per file),
    // then the keys go to the document.
    ASSERT_TRUE(editor->WaitForText("defaults.json\u201D was not read: it is not a settings file (values nested deeper than 64 levels)")) << TraceOf(*editor);
    AnswerAlerts(*editor, document, 2);
    ASSERT_EQ(WindowsOf(editor->Pid()).size(), 1u) << "the alerts went";
    ASSERT_TRUE(TypeAndWaitEdited(document, "X")) << "the typed key reached the document";
    ASSERT_TRUE(KeyInto(document, "ctrl+s"));
    EXPECT_EQ(WaitForBytes(file, "Xbc"), "Xbc") << "overwrite mode came from the part of Settings.json read";
    CActions actions;
    ASSERT_TRUE(actions.Activate("quit-check", nullptr));
    EXPECT_EQ(editor->Wait(), 0) << TraceOf(*editor);
    EXPECT_EQ(ReadBytes(settings / "Settings.json.bad"), text) << "the copy stays as the file was";
    EXPECT_FALSE(fs::exists(settings / "Settings.json.bad.2")) << "one copy of one damage";
}

// A Settings.json with a number beyond double range and one beyond its field's range before
// "host.overwrite" 1: the members after them are read (typing overwrites), the user is told of
// the number beyond double range only (the other takes its field's low bits), and a temporary
// copy file an editor that is gone left beside it is removed at the start (on main the read
// stopped at the number: typing inserted, and the file stayed).
TEST_F(SettingsEndToEnd, ANumberBeyondDoubleRangeIsToldAndTheMembersAfterItAreRead)
{
    const fs::path settings = m_root / "config" / "orvane";
    fs::create_directories(settings);
    const std::string text =
        "{\n\t\"host.maxUndoLines\": 1e400,\n\t\"host.memoryThreshold\": -1,\n\t\"host.overwrite\": 1\n}\n";
    std::ofstream(settings / "Settings.json", std::ios::binary) << text;
    const pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(gone, &status, 0);
    const fs::path leftOver = settings / ("Settings.json.bad-" + ov::SettingsCopyPlace() + "-" + std::to_string(gone) + "-0.tmp");
    std::ofstream(leftOver, std::ios::binary) << "{}";
    const fs::path file = m_home / "abc.txt";
    std::ofstream(file, std::ios::binary) << "abc";

    std::string window;
    std::unique_ptr<CChild> editor = StartOn({.file = file, .args = {"-OVWatchdog", "0"}, .trace = true}, window);
    ASSERT_TRUE(editor->WaitForText("of a kind the settings do not hold")) << TraceOf(*editor);
    const std::string document = DocumentWithAnAlert(*editor, "abc.txt");
    ASSERT_FALSE(document.empty());
    const std::string trace = TraceOf(*editor);
    const std::string path = (settings / "Settings.json").string();
    EXPECT_NE(trace.find("The settings file \u201C" + path + "\u201D was not read whole: the value of "
                         "\u201Chost.maxUndoLines\u201D is of a kind the settings do not hold."),
              std::string::npos)
        << trace;
    EXPECT_EQ(trace.find("host.memoryThreshold"), std::string::npos) << "it takes its low bits: " << trace;
    EXPECT_EQ(trace.find("does not take"), std::string::npos) << trace;
    EXPECT_FALSE(fs::exists(leftOver)) << "the temporary file of an editor that is gone";
    AnswerAlerts(*editor, document, 1);
    ASSERT_EQ(WindowsOf(editor->Pid()).size(), 1u) << "the alerts went";
    ASSERT_TRUE(TypeAndWaitEdited(document, "X")) << "the typed key reached the document";
    ASSERT_TRUE(KeyInto(document, "ctrl+s"));
    EXPECT_EQ(WaitForBytes(file, "Xbc"), "Xbc") << "overwrite mode came from the member after the numbers";
    CActions actions;
    ASSERT_TRUE(actions.Activate("quit-check", nullptr));
    EXPECT_EQ(editor->Wait(), 0) << TraceOf(*editor);
}

// A defaults.json whose stored key map holds keys and commands no edition gives: the editor
// starts, one alert names each value it drops, the good key of the same map (Ctrl+4, Select
// All) works, and defaults.json keeps the stored map as it was.
TEST_F(SettingsEndToEnd, AStoredKeyMapWithDamagedKeysKeepsTheGoodOnesAndTellsTheOthers)
{
    const fs::path settings = m_root / "config" / "orvane";
    fs::create_directories(settings);
    const std::string keys = R"({"Text": {"@S": "ID_FILE_SAVE", "@4": "ID_EDIT_SELECT_ALL", "@5": 7}})";
    std::ofstream(settings / "defaults.json", std::ios::binary)
        << R"({"OVKeyboardPreset": true, "OVKeyboard": )" + keys + "}";
    const fs::path file = m_home / "abc.txt";
    std::ofstream(file, std::ios::binary) << "abc";

    std::string window;
    std::unique_ptr<CChild> editor = StartOn({.file = file, .args = {"-OVWatchdog", "0"}, .trace = true}, window);
    ASSERT_TRUE(editor->WaitForText("does not take")) << TraceOf(*editor);
    const std::string document = DocumentWithAnAlert(*editor, "abc.txt");
    ASSERT_FALSE(document.empty());
    const std::string trace = TraceOf(*editor);
    EXPECT_NE(trace.find("The settings file \u201C" + (settings / "defaults.json").string() +
                         "\u201D holds stored keys the editor does not take as they are: \u201COVKeyboard > Text > "
                         "@S\u201D names no key a key press gives; Ctrl+5 (\u201COVKeyboard > Text > @5\u201D) is "
                         "bound to no command name. The editor's other keys are in force, and the file is left as it "
                         "is."),
              std::string::npos)
        << trace;
    AnswerAlerts(*editor, document, 1);
    ASSERT_EQ(WindowsOf(editor->Pid()).size(), 1u) << "the alert went";
    ASSERT_TRUE(KeyInto(document, "ctrl+4")) << "the good key of the stored map";
    ASSERT_TRUE(TypeAndWaitEdited(document, "X")) << "the typed key reached the document";
    ASSERT_TRUE(KeyInto(document, "ctrl+s"));
    EXPECT_EQ(WaitForBytes(file, "X"), "X") << "Ctrl+4 selected all, X replaced it";
    CActions actions;
    ASSERT_TRUE(actions.Activate("quit-check", nullptr));
    EXPECT_EQ(editor->Wait(), 0) << TraceOf(*editor);
    const std::string stored = R"({"Text":{"@S":"ID_FILE_SAVE","@4":"ID_EDIT_SELECT_ALL","@5":7}})";
    EXPECT_NE(ReadBytes(settings / "defaults.json").find(stored), std::string::npos)
        << "the stored map is not written back without what was dropped: " << ReadBytes(settings / "defaults.json");
}

}  // namespace
