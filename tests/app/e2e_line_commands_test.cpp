// The line commands end to end, as a person uses them: the Orvane program under Xvfb opens a
// file, three lines are selected with Shift+Down, Tab indents them and Shift+Tab takes the
// indent off again (real key events), "Remove Trailing Spaces in Document" ("app.trimRight",
// the application action its menu item runs) removes the blanks at the ends of the lines, and
// Ctrl+S saves after each; the saved bytes are compared with the bytes the test computes.
// Ctrl+Z and Ctrl+S give the file back.

#include "tests/app/e2e_support.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using namespace ov::e2e;

TEST_F(CEndToEnd, TabAndShiftTabIndentTheSelectedLinesAndTrimmingRemovesTheTrailingBlanks)
{
    const std::string text = "one  \n two\t\n\tthree \xe3\x80\x80\nfour \n";
    const fs::path file = m_home / "lines" / "f.txt";
    std::string window;
    std::unique_ptr<CChild> editor = StartOn({.file = file, .text = text}, window);
    ASSERT_FALSE(window.empty());
    const auto keys = [&](std::initializer_list<std::string> names) {
        std::vector<std::string> args{"xdotool", "windowfocus", "--sync", window, "key", "--window", window, "--delay",
                                      "80"};
        args.insert(args.end(), names.begin(), names.end());
        return RunProgram(args);
    };
    // Ctrl+Home first (the caret is there already): a window that has only just taken the
    // focus may drop the first key it gets.
    ASSERT_TRUE(keys({"ctrl+Home"}));
    ASSERT_TRUE(keys({"shift+Down", "shift+Down", "shift+Down"}));
    // Tab over the three selected lines puts a tab in front of each.
    ASSERT_TRUE(keys({"Tab", "ctrl+s"}));
    const std::string indented = "\tone  \n\t two\t\n\t\tthree \xe3\x80\x80\nfour \n";
    EXPECT_EQ(Hex(WaitForBytes(file, indented)), Hex(indented)) << editor->Text();
    // Shift+Tab takes one tab width of blanks off each again.
    ASSERT_TRUE(keys({"shift+Tab", "ctrl+s"}));
    EXPECT_EQ(Hex(WaitForBytes(file, text)), Hex(text)) << editor->Text();
    // The trailing tabs, spaces and ideographic spaces of every line go.
    CActions actions;
    ASSERT_TRUE(actions.Activate("trimRight", g_variant_new_int64(0))) << "ID_TRIM_RIGHT";
    ASSERT_TRUE(keys({"ctrl+s"}));
    const std::string trimmed = "one\n two\n\tthree\nfour\n";
    EXPECT_EQ(Hex(WaitForBytes(file, trimmed)), Hex(trimmed)) << editor->Text();
    // Undo gives the blanks back.
    ASSERT_TRUE(keys({"ctrl+z", "ctrl+s"}));
    EXPECT_EQ(Hex(WaitForBytes(file, text)), Hex(text)) << editor->Text();
    ASSERT_TRUE(actions.Activate("quit-check", nullptr));
    EXPECT_EQ(editor->Wait(), 0) << editor->Text();
    EXPECT_EQ(Hex(ReadBytes(file)), Hex(text)) << "the quit changes nothing";
}

}  // namespace
