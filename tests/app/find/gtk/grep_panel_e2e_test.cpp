// The find-in-files panel end to end, as a person reaches it: the Orvane program under Xvfb
// with real keys (xdotool), read through the accessibility bus. Ctrl+Shift+F opens the panel
// in a window of its own holding the active document's folder; Escape closes it; then
// "Orvane --cmdline /fd /ri x folder" from a terminal fills the running editor's panel with
// the find text and the folder and shows it, running nothing: no results document, no
// message of a run. Find in the panel and "Orvane --cmdline /fi word folder" run the search
// through the document's find in files, which is not built yet: its words come up in an alert
// and in the status line, the button reads Find again and no results document opens. The
// folder's "..." button, clicked, opens the folder menu, whose Parent Folder fills the folder
// field.

#include "tests/app/e2e_support.h"

#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace ov::e2e;

class CGrepPanelEndToEnd : public CAccessibleEndToEnd {
protected:
    // Whether the field named name (its label) holds exactly text, waited for with the
    // children's patience.
    bool Holds(const std::string& name, const std::string& text)
    {
        return WaitFor([&] {
            const std::vector<CAccessible> found = FindAccessiblesBy(m_script, "*", text, 5, "text");
            return std::any_of(found.begin(), found.end(),
                               [&](const CAccessible& a) { return a.name == name + "=" + text; });
        });
    }
    // What the screen's fields hold, for a failure's message.
    std::string Fields()
    {
        std::string out;
        for (const CAccessible& acc : FindAccessiblesBy(m_script, "*", "", 2, "text"))
            out += acc.role + "|" + acc.name + "\n";
        return out;
    }
    static std::string NameOf(const std::string& window)
    {
        std::string name;
        RunProgram({"xdotool", "getwindowname", window}, &name);
        while (!name.empty() && (name.back() == '\n' || name.back() == '\r'))
            name.pop_back();
        return name;
    }
    // The shown window of pid other than window whose name is name, waited for with the
    // children's patience; empty when none came.
    static std::string PanelOf(pid_t pid, const std::string& window, const std::string& name)
    {
        return WindowBesidesWhere(pid, window, [&](const std::string& w) { return NameOf(w) == name; });
    }
    // Whether only window is left of pid's shown windows, waited for with the children's patience.
    static bool OnlyWindowLeft(pid_t pid, const std::string& window)
    {
        return WaitFor([&] {
            const std::vector<std::string> windows = WindowsOf(pid);
            return windows.size() == 1 && windows.front() == window;
        });
    }

    // The shown windows of pid and their names, for a failure's message.
    static std::string WindowsText(pid_t pid)
    {
        std::string out;
        for (const std::string& w : WindowsOf(pid))
            out += w + " " + NameOf(w) + "\n";
        return out;
    }
};

// The folder menu from the panel's folder "..." button, opened by a real click: Parent
// Folder puts the parent of the document's folder into the folder field.
TEST_F(CGrepPanelEndToEnd, TheFolderMenusParentFolderFillsTheFolderField)
{
    const fs::path file = m_home / "grep" / "deeper" / "p.txt";
    std::string window;
    std::unique_ptr<CChild> editor = StartOn({.file = file, .text = "alpha\n", .trace = true}, window);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(RunProgram({"xdotool", "windowfocus", "--sync", window, "key", "--window", window, "ctrl+shift+f"}));
    const std::string panel = PanelOf(editor->Pid(), window, "Find in Files");
    ASSERT_FALSE(panel.empty()) << "the panel's window\n" << Fields() << TraceOf(*editor);
    ASSERT_TRUE(Holds("Folders:", file.parent_path().string())) << "the document's folder\n" << Fields();

    // The "..." button on the folder field's line.
    std::optional<CAccessible> field;
    for (const CAccessible& acc : FindAccessiblesBy(m_script, "*", "", 5, "text"))
        if (acc.name.rfind("Folders:=", 0) == 0)
            field = acc;
    ASSERT_TRUE(field) << Fields();
    std::optional<CAccessible> button;
    for (const CAccessible& acc : FindAccessibles(m_script, "push button", "...", 5))
        if (acc.name == "..." && (!button || std::abs(acc.y - field->y) < std::abs(button->y - field->y)))
            button = acc;
    ASSERT_TRUE(button && std::abs(button->y - field->y) < field->height) << "the folder's menu button";
    ASSERT_TRUE(ClickAccessible(*button, "1", panel));
    // The accessibility tree places the popover's rows as if it began at its button's top; it
    // is drawn 2 points below the button.
    std::vector<CAccessible> rows = FindAccessibles(m_script, "push button", "Parent Folder", 20);
    std::erase_if(rows, [](const CAccessible& a) { return a.name != "Parent Folder"; });
    ASSERT_FALSE(rows.empty()) << "the folder menu\n" << Fields();
    const CAccessible& row = rows.front();
    ASSERT_TRUE(ClickAccessible(row, "1", panel, button->height + 2));
    EXPECT_TRUE(Holds("Folders:", file.parent_path().parent_path().string())) << "the parent folder\n" << Fields();

    ASSERT_TRUE(AnswerWindow(*editor, panel, "Escape"));
    ASSERT_TRUE(OnlyWindowLeft(editor->Pid(), window)) << "Escape closed the panel\n" << WindowsText(editor->Pid());
    ASSERT_TRUE(SendClosingKeys(window, {"ctrl+q"}));
    EXPECT_EQ(editor->Wait(), 0) << TraceOf(*editor);
}

TEST_F(CGrepPanelEndToEnd, CtrlShiftFAndTheCommandLineFillAndShowThePanelRunningNothing)
{
    const fs::path file = m_home / "grep" / "g.txt";
    const fs::path folder = m_home / "grep" / "searched";
    std::string window;
    std::unique_ptr<CChild> editor = StartOn({.file = file, .text = "alpha\n", .trace = true}, window);
    ASSERT_FALSE(window.empty());
    const std::string documentTitle = NameOf(window);
    // The searched folder, made once the fixture (which writes its root afresh) is in place.
    fs::create_directories(folder);
    std::ofstream(folder / "one.txt") << "x\n";

    // Ctrl+Shift+F: the panel holds the document's folder; Escape closes it.
    ASSERT_TRUE(RunProgram({"xdotool", "windowfocus", "--sync", window, "key", "--window", window, "ctrl+shift+f"}));
    std::string panel = PanelOf(editor->Pid(), window, "Find in Files");
    ASSERT_FALSE(panel.empty()) << "the panel's window\n" << Fields() << TraceOf(*editor);
    EXPECT_TRUE(Holds("Folders:", file.parent_path().string())) << "the document's folder\n" << Fields();
    ASSERT_TRUE(AnswerWindow(*editor, panel, "Escape"));
    ASSERT_TRUE(OnlyWindowLeft(editor->Pid(), window)) << "Escape closed the panel\n" << WindowsText(editor->Pid());

    // The terminal's request fills the panel with its find text and folder and shows it.
    std::unique_ptr<CChild> terminal = Start({"--cmdline", "/fd", "/ri", "x", folder.string()});
    EXPECT_EQ(terminal->Wait(), 0) << terminal->Text();
    panel = PanelOf(editor->Pid(), window, "Find in Files");
    ASSERT_FALSE(panel.empty()) << "the panel's window\n" << Fields() << TraceOf(*editor);
    EXPECT_TRUE(Holds("Find:", "x")) << "the find box\n" << Fields();
    EXPECT_TRUE(Holds("Folders:", folder.string())) << "the folder field\n" << Fields();
    // Nothing ran: no results document (the panel is the only other window and the document
    // window still shows the document), no message of a run.
    EXPECT_EQ(WindowsOf(editor->Pid()).size(), 2u) << WindowsText(editor->Pid());
    EXPECT_EQ(NameOf(window), documentTitle);
    EXPECT_TRUE(FindAccessibles(m_script, "*", "were found", 2).empty()) << Fields();

    ASSERT_TRUE(AnswerWindow(*editor, panel, "Escape"));
    ASSERT_TRUE(OnlyWindowLeft(editor->Pid(), window)) << "Escape closed the panel\n" << WindowsText(editor->Pid());
    ASSERT_TRUE(SendClosingKeys(window, {"ctrl+q"}));
    EXPECT_EQ(editor->Wait(), 0) << TraceOf(*editor);
}

TEST_F(CGrepPanelEndToEnd, FindAndTheTerminalsFindSayTheDocumentsFindInFilesIsNotBuilt)
{
    const fs::path file = m_home / "grep" / "g.txt";
    const fs::path folder = m_home / "grep" / "searched";
    std::string window;
    std::unique_ptr<CChild> editor = StartOn({.file = file, .text = "alpha\n", .trace = true}, window);
    ASSERT_FALSE(window.empty());
    fs::create_directories(folder);
    std::ofstream(folder / "one.txt") << "a needle\n";
    const std::string words = "Find in files from the document is not built yet.";

    // Ctrl+Shift+F, the word typed into the find box, a real click on Find.
    ASSERT_TRUE(RunProgram({"xdotool", "windowfocus", "--sync", window, "key", "--window", window, "ctrl+shift+f"}));
    const std::string panel = PanelOf(editor->Pid(), window, "Find in Files");
    ASSERT_FALSE(panel.empty()) << "the panel's window\n" << Fields() << TraceOf(*editor);
    ASSERT_TRUE(RunProgram({"xdotool", "windowfocus", "--sync", panel, "key", "--window", panel, "ctrl+a"}));
    ASSERT_TRUE(RunProgram({"xdotool", "type", "--window", panel, "--delay", "60", "needle"}));
    ASSERT_TRUE(Holds("Find:", "needle")) << Fields();
    const std::vector<CAccessible> buttons = FindAccessibles(m_script, "push button", "Find", 5);
    const auto find = std::find_if(buttons.begin(), buttons.end(), [](const CAccessible& a) { return a.name == "Find"; });
    ASSERT_NE(find, buttons.end()) << Fields();
    ASSERT_TRUE(ClickAccessible(*find, "1", panel));

    // The stand-in's words in an alert; once it is answered, in the status line too, and the
    // button reads Find again. No results document opened.
    std::string alert = WindowBesides(editor->Pid(), {window, panel});
    ASSERT_FALSE(alert.empty()) << WindowsText(editor->Pid());
    EXPECT_EQ(WindowsOf(editor->Pid()).size(), 3u) << WindowsText(editor->Pid());
    EXPECT_FALSE(FindAccessibles(m_script, "*", words, int(ChildPatience)).empty()) << Fields();
    ASSERT_TRUE(AnswerWindow(*editor, alert, "Return"));
    EXPECT_FALSE(FindAccessibles(m_script, "label", words, int(ChildPatience)).empty()) << Fields();
    EXPECT_FALSE(FindAccessibles(m_script, "push button", "Find", int(ChildPatience)).empty());
    EXPECT_TRUE(FindAccessibles(m_script, "push button", "Stop", 1).empty());
    EXPECT_EQ(WindowsOf(editor->Pid()).size(), 2u) << WindowsText(editor->Pid());
    ASSERT_TRUE(AnswerWindow(*editor, panel, "Escape"));
    ASSERT_TRUE(OnlyWindowLeft(editor->Pid(), window)) << WindowsText(editor->Pid());

    // The terminal's find runs the same road; the panel stays up after a failed run.
    std::unique_ptr<CChild> terminal = Start({"--cmdline", "/fi", "needle", folder.string()});
    EXPECT_EQ(terminal->Wait(), 0) << terminal->Text();
    const std::string again = PanelOf(editor->Pid(), window, "Find in Files");
    ASSERT_FALSE(again.empty()) << WindowsText(editor->Pid()) << TraceOf(*editor);
    alert = WindowBesides(editor->Pid(), {window, again});
    ASSERT_FALSE(alert.empty()) << WindowsText(editor->Pid());
    EXPECT_EQ(WindowsOf(editor->Pid()).size(), 3u) << WindowsText(editor->Pid());
    EXPECT_FALSE(FindAccessibles(m_script, "*", words, int(ChildPatience)).empty()) << Fields();
    ASSERT_TRUE(AnswerWindow(*editor, alert, "Return"));
    EXPECT_TRUE(Holds("Folders:", folder.string())) << Fields();
    ASSERT_TRUE(AnswerWindow(*editor, again, "Escape"));
    ASSERT_TRUE(OnlyWindowLeft(editor->Pid(), window)) << WindowsText(editor->Pid());
    ASSERT_TRUE(SendClosingKeys(window, {"ctrl+q"}));
    EXPECT_EQ(editor->Wait(), 0) << TraceOf(*editor);
}

}  // namespace
