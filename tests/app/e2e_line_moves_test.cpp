// Moving, duplicating and deleting lines end to end, as a person uses them, by the keys of
// the key map the editor applies when none is chosen: the Orvane program under Xvfb opens a
// file with CR LF line ends whose last line has none, the caret goes to the last line
// (Ctrl+End), Shift+Ctrl+Up (Move Line Up) moves it above the line before it, Shift+Ctrl+Y
// (Duplicate Line) copies it below itself, Shift+Ctrl+Down (Move Line Down) moves the copy
// down again and Shift+Ctrl+L (Delete Lines) deletes the caret line; Ctrl+S saves after each
// and the saved bytes are compared with the bytes the test computes. Ctrl+Z takes the steps
// back one by one and the file comes back as it was. A bookmark (Ctrl+F2) stays on its line
// through a move past it and its Undo: F2 (next bookmark) puts the caret there, where a typed
// letter shows it in the saved bytes. Every command is a real key event.

#include "tests/app/e2e_support.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace ov::e2e;

/// Sends the named keys to the window one after another, as real key events.
bool SendKeys(const std::string& window, std::initializer_list<std::string> names)
{
    std::vector<std::string> args{"xdotool", "windowfocus", "--sync", window, "key", "--window", window, "--delay", "80"};
    args.insert(args.end(), names.begin(), names.end());
    return RunProgram(args);
}

TEST_F(CEndToEnd, MoveLineUpDuplicateMoveLineDownAndDeleteLinesThenUndoGiveTheFileBack)
{
    const std::string text = "one\r\ntwo\r\nthree";
    const fs::path file = m_home / "moves" / "f.txt";
    std::string window;
    std::unique_ptr<CChild> editor = StartOn({.file = file, .text = text}, window);
    ASSERT_FALSE(window.empty());
    const auto keys = [&](std::initializer_list<std::string> names) { return SendKeys(window, names); };
    // Ctrl+Home first (the caret is there already): a window that has only just taken the
    // focus may drop the first key it gets.
    ASSERT_TRUE(keys({"ctrl+Home"}));
    ASSERT_TRUE(keys({"ctrl+End"}));
    // The last line goes up; the document still ends without a line break and keeps its
    // CR LF line ends.
    ASSERT_TRUE(keys({"shift+ctrl+Up", "ctrl+s"})) << "Move Line Up";
    const std::string moved = "one\r\nthree\r\ntwo";
    EXPECT_EQ(Hex(WaitForBytes(file, moved)), Hex(moved)) << editor->Text();
    // The caret went with its line: the copy goes below it.
    ASSERT_TRUE(keys({"shift+ctrl+y", "ctrl+s"})) << "Duplicate Line";
    const std::string duplicated = "one\r\nthree\r\nthree\r\ntwo";
    EXPECT_EQ(Hex(WaitForBytes(file, duplicated)), Hex(duplicated)) << editor->Text();
    // The caret is on the copy: it goes down past the last line, which takes the copy's
    // line end.
    ASSERT_TRUE(keys({"shift+ctrl+Down", "ctrl+s"})) << "Move Line Down";
    const std::string down = "one\r\nthree\r\ntwo\r\nthree";
    EXPECT_EQ(Hex(WaitForBytes(file, down)), Hex(down)) << editor->Text();
    // The caret is on the last line: Delete Lines takes its text and leaves the line break
    // before it.
    ASSERT_TRUE(keys({"shift+ctrl+l", "ctrl+s"}));
    const std::string deleted = "one\r\nthree\r\ntwo\r\n";
    EXPECT_EQ(Hex(WaitForBytes(file, deleted)), Hex(deleted)) << editor->Text();
    // Each Undo takes one command back.
    ASSERT_TRUE(keys({"ctrl+z", "ctrl+s"}));
    EXPECT_EQ(Hex(WaitForBytes(file, down)), Hex(down)) << editor->Text();
    ASSERT_TRUE(keys({"ctrl+z", "ctrl+s"}));
    EXPECT_EQ(Hex(WaitForBytes(file, duplicated)), Hex(duplicated)) << editor->Text();
    ASSERT_TRUE(keys({"ctrl+z", "ctrl+z", "ctrl+s"}));
    EXPECT_EQ(Hex(WaitForBytes(file, text)), Hex(text)) << editor->Text();
    CActions actions;
    ASSERT_TRUE(actions.Activate("quit-check", nullptr));
    EXPECT_EQ(editor->Wait(), 0) << editor->Text();
    EXPECT_EQ(Hex(ReadBytes(file)), Hex(text)) << "the quit changes nothing";
}

TEST_F(CEndToEnd, TheBookmarkOfALineMovedPastIsWhereItWasAfterUndo)
{
    const std::string text = "one\ntwo\nthree\n";
    const fs::path file = m_home / "marks" / "f.txt";
    std::string window;
    std::unique_ptr<CChild> editor = StartOn({.file = file, .text = text}, window);
    ASSERT_FALSE(window.empty());
    const auto keys = [&](std::initializer_list<std::string> names) { return SendKeys(window, names); };
    // Ctrl+Home first: a window that has only just taken the focus may drop the first key.
    ASSERT_TRUE(keys({"ctrl+Home"}));
    // "two" is bookmarked; "three" moves up past it, and Undo moves it back.
    ASSERT_TRUE(keys({"Down", "ctrl+F2", "Down", "shift+ctrl+Up", "ctrl+s"}));
    const std::string moved = "one\nthree\ntwo\n";
    EXPECT_EQ(Hex(WaitForBytes(file, moved)), Hex(moved)) << editor->Text();
    ASSERT_TRUE(keys({"ctrl+z", "ctrl+s"}));
    EXPECT_EQ(Hex(WaitForBytes(file, text)), Hex(text)) << editor->Text();
    // The next bookmark from the top is "two" again: the letter goes in at its start.
    ASSERT_TRUE(keys({"ctrl+Home", "F2", "x", "ctrl+s"}));
    const std::string marked = "one\nxtwo\nthree\n";
    EXPECT_EQ(Hex(WaitForBytes(file, marked)), Hex(marked)) << editor->Text();
    CActions actions;
    ASSERT_TRUE(actions.Activate("quit-check", nullptr));
    EXPECT_EQ(editor->Wait(), 0) << editor->Text();
}

}  // namespace
