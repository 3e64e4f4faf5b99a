// The Find panel's Batch Replace page end to end, as a person uses it: the Orvane program
// under Xvfb with real keys and clicks (xdotool), read through the accessibility bus. Ctrl+H
// opens the Replace page, its "Batch >>" button the Batch Replace page; three items typed
// into its boxes go into the list with Add; Replace All replaces them item after item
// and says how many strings it replaced; Ctrl+S writes that, Ctrl+Z takes it back in one step.
// Items another program copied go into the list with a click into it and Ctrl+V.

#include "tests/app/e2e_support.h"

#include <X11/Xlib.h>
#include <signal.h>
#include <unistd.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace ov::e2e;

class CFindBatchEndToEnd : public CAccessibleEndToEnd {
protected:
    // A real click on the accessible of role named exactly name in window (ClickNamed).
    bool Click(const std::string& role, const std::string& name, const std::string& window)
    {
        return ClickNamed(role, name, window, true);
    }
    // Runs this process's main loop until done() holds.
    static bool SpinUntil(const std::function<bool()>& done, int tries = 600)
    {
        for (int i = 0; i < tries; ++i) {
            while (g_main_context_pending(nullptr))
                g_main_context_iteration(nullptr, FALSE);
            if (done())
                return true;
            g_usleep(50000);
        }
        return false;
    }

    static constexpr const char* Colours = "red green blue\ngreen red\nblue\n";
    static constexpr const char* Replaced = "R G B\nG R\nB\n";

    /// The editor started on file (holding Colours), then Search > Replace (Ctrl+H) and the
    /// page's "Batch >>" button: its main window and the panel's.
    void StartOnTheBatchReplacePage(const fs::path& file, std::unique_ptr<CChild>& editor, std::string& window,
                                    std::string& panel)
    {
        editor = StartOn({.file = file,
                          .text = Colours,
                          .trace = true,
                          .ready = [this] { return !Find("label", "Ln 1, Col 1").empty(); }},
                         window);
        ASSERT_FALSE(window.empty()) << Screen();
        ASSERT_TRUE(Keys(window, {"ctrl+h"}));
        ASSERT_TRUE(SpinUntil([&] { return !(panel = OtherWindowOf(editor->Pid(), window)).empty(); })) << Screen();
        ASSERT_TRUE(Click("push button", "Batch >>", panel)) << Screen();
        ASSERT_FALSE(Find("check box", "Enable/Disable All").empty()) << "the Batch Replace page\n" << Screen();
    }
    /// Replace All with the list of red, green and blue: item after item, the total in the
    /// status bar; Ctrl+S writes what it made, Ctrl+Z takes it back in one step; Ctrl+Q.
    void ReplaceAllSaveUndoAndQuit(const fs::path& file, CChild& editor, const std::string& window,
                                   const std::string& panel)
    {
        ASSERT_TRUE(Click("push button", "Replace All", panel)) << Screen();
        EXPECT_TRUE(SpinUntil([&] { return !Find("label", "6 strings were replaced.", 1).empty(); })) << Screen();
        ASSERT_TRUE(Keys(window, {"ctrl+s"}));
        EXPECT_EQ(WaitForBytes(file, Replaced), Replaced);
        ASSERT_TRUE(Keys(window, {"ctrl+z", "ctrl+s"}));
        EXPECT_EQ(WaitForBytes(file, Colours), Colours) << "one undo restores the text before Replace All";
        ASSERT_TRUE(RunProgram({"xdotool", "mousemove", "--window", window, "5", "5"}));
        ASSERT_TRUE(SendClosingKeys(window, {"ctrl+q"}));
        EXPECT_EQ(editor.Wait(), 0) << TraceOf(editor);
    }
};

TEST_F(CFindBatchEndToEnd, AddedItemsReplaceAllFromTheBatchReplacePageAndOneUndoRestores)
{
    const fs::path file = m_home / "batch" / "colours.txt";
    std::unique_ptr<CChild> editor;
    std::string window, panel;
    ASSERT_NO_FATAL_FAILURE(StartOnTheBatchReplacePage(file, editor, window, panel));

    // Three items typed into the page's Find and Replace with boxes, each added to the list
    // with the Add button.
    std::vector<CAccessible> boxes;
    for (const char* name : {"Find:", "Replace with:"}) {
        const std::vector<CAccessible> found = Find("text", name);
        const auto box = std::find_if(found.begin(), found.end(), [&](const CAccessible& a) { return a.name == name; });
        ASSERT_NE(box, found.end()) << name << "\n" << Screen();
        boxes.push_back(*box);
    }
    const auto into = [&](const CAccessible& box, const std::string& text) {
        return ClickAccessible(box, "1", panel) &&
               Keys(panel, {"ctrl+a", "BackSpace"}) &&
               RunProgram({"xdotool", "type", "--window", panel, "--delay", "60", text});
    };
    for (const auto& [find, replace] : {std::pair<std::string, std::string>{"red", "R"}, {"green", "G"}, {"blue", "B"}}) {
        ASSERT_TRUE(into(boxes[0], find));
        ASSERT_TRUE(into(boxes[1], replace));
        ASSERT_TRUE(Click("push button", "Add", panel)) << Screen();
        ASSERT_TRUE(SpinUntil([&] { return !Find("label", find, 1).empty(); })) << find << " added\n" << Screen();
    }

    ASSERT_NO_FATAL_FAILURE(ReplaceAllSaveUndoAndQuit(file, *editor, window, panel));
}

// Three items copied by another program (a program of the tests owns the X clipboard and
// serves it) and pasted into the Batch Replace list with a click into the list and
// Ctrl+V, as a person pastes a list made elsewhere: three rows, then Replace All as the
// reference has it, the total, and one Ctrl+Z.
TEST_F(CFindBatchEndToEnd, ItemsPastedFromAnotherProgramIntoTheBatchReplaceListReplaceAll)
{
    const fs::path file = m_home / "paste" / "colours.txt";
    std::unique_ptr<CChild> editor;
    std::string window, panel;
    ASSERT_NO_FATAL_FAILURE(StartOnTheBatchReplacePage(file, editor, window, panel));

    // The list text another program copied: find and replace strings, a tab between them. A
    // program of its own (started with exec, never a copy of this threaded process) owns the
    // clipboard and serves it until this test ends, however it ends; it stays off the
    // accessibility bus, and this process and the editors it starts keep their environment.
    CChild owner({OV_CLIPBOARD_OWNER, "red\tR\ngreen\tG\nblue\tB\n"});
    CTerminateOnExit release{owner};
    ASSERT_GT(owner.Pid(), 0) << "the clipboard's owner started (" << OV_CLIPBOARD_OWNER << ")";
    ASSERT_TRUE(owner.WaitForLine("ready")) << "the clipboard's owner is ready: " << owner.Text();

    // A click into the empty Batch Replace list (its words say to paste there) gives it the
    // focus; Ctrl+V. The list is the one of that name that is on the screen.
    const std::string listName = "Batch Replace items";
    std::vector<CAccessible> list;
    ASSERT_TRUE(SpinUntil([&] {
        list.clear();
        for (const CAccessible& acc : Find("list", listName, 1))
            if (acc.name == listName && acc.width > 0 && acc.height > 0)
                list.push_back(acc);
        return !list.empty();
    })) << Screen();
    ASSERT_TRUE(ClickAccessible(list[0], "1", panel));
    EXPECT_FALSE(FindAccessiblesBy(m_script, "*", listName, 20, "focused").empty())
        << "the click gives the list the focus\n" << Screen();
    ASSERT_TRUE(Keys(panel, {"ctrl+v"}));
    for (const char* find : {"red", "green", "blue"})
        ASSERT_TRUE(SpinUntil([&] { return !Find("label", find, 1).empty(); })) << find << " pasted\n" << Screen() << editor->Text();

    ASSERT_NO_FATAL_FAILURE(ReplaceAllSaveUndoAndQuit(file, *editor, window, panel));
}

// A batch item whose replacement makes a line break, pasted from another program into the
// Batch Replace list (",", the template backslash and n, an expression) and run by Multi Replace All,
// the one pass of every item: each comma becomes a line break of the file's own kind (CR LF
// here), Ctrl+S writes the lines, one Ctrl+Z gives the text back. (The break went into the
// line's text: the lines stayed one.)
TEST_F(CFindBatchEndToEnd, MultiReplaceAllOfAReplacementWithALineBreakMakesLines)
{
    const fs::path file = m_home / "breaks" / "csv.txt";
    const std::string text = "a,b\r\nc,d\r\n";
    const std::string lines = "a\r\nb\r\nc\r\nd\r\n";
    std::unique_ptr<CChild> editor;
    std::string window, panel;
    editor = StartOn({.file = file,
                      .text = text,
                      .trace = true,
                      .ready = [this] { return !Find("label", "Ln 1, Col 1").empty(); }},
                     window);
    ASSERT_FALSE(window.empty()) << Screen();
    ASSERT_TRUE(Keys(window, {"ctrl+h"}));
    ASSERT_TRUE(SpinUntil([&] { return !(panel = OtherWindowOf(editor->Pid(), window)).empty(); })) << Screen();
    ASSERT_TRUE(Click("push button", "Batch >>", panel)) << Screen();
    ASSERT_FALSE(Find("check box", "Enable/Disable All").empty()) << "the Batch Replace page\n" << Screen();

    CChild owner({OV_CLIPBOARD_OWNER, "on\t,\t\\n\tR\n"});
    CTerminateOnExit release{owner};
    ASSERT_GT(owner.Pid(), 0);
    ASSERT_TRUE(owner.WaitForLine("ready")) << owner.Text();
    const std::string listName = "Batch Replace items";
    std::vector<CAccessible> list;
    ASSERT_TRUE(SpinUntil([&] {
        list.clear();
        for (const CAccessible& acc : Find("list", listName, 1))
            if (acc.name == listName && acc.width > 0 && acc.height > 0)
                list.push_back(acc);
        return !list.empty();
    })) << Screen();
    ASSERT_TRUE(ClickAccessible(list[0], "1", panel));
    ASSERT_TRUE(Keys(panel, {"ctrl+v"}));
    ASSERT_TRUE(SpinUntil([&] { return !Find("label", "\\n", 1).empty(); })) << "the item pasted\n" << Screen();

    ASSERT_TRUE(Click("push button", "Multi Replace All", panel)) << Screen();
    EXPECT_TRUE(SpinUntil([&] { return !Find("label", "2 strings were replaced.", 1).empty(); })) << Screen();
    ASSERT_TRUE(Keys(window, {"ctrl+s"}));
    EXPECT_EQ(WaitForBytes(file, lines), lines) << "every comma a line break of the file's kind";
    ASSERT_TRUE(Keys(window, {"ctrl+z", "ctrl+s"}));
    EXPECT_EQ(WaitForBytes(file, text), text) << "one undo gives the text back";
    ASSERT_TRUE(RunProgram({"xdotool", "mousemove", "--window", window, "5", "5"}));
    ASSERT_TRUE(SendClosingKeys(window, {"ctrl+q"}));
    EXPECT_EQ(editor->Wait(), 0) << TraceOf(*editor);
}

}  // namespace
