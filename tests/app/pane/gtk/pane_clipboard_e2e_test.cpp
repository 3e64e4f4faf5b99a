// A paste into a cell end to end: the Orvane program under Xvfb opens a two-line CSV file,
// CSV > CSV and Cell Mode put it in cell mode; another program (a program of its own,
// started with exec) owns the clipboard with the text "p", U+0000, "q,r"; the Right key
// makes the second cell of the first line the current cell, Ctrl+V pastes the two cells
// there and Ctrl+S saves: the file holds every byte of the pasted text, the U+0000 and what
// follows it too. A column of cells another program copied, whose first cell holds a line
// break inside its quotes, pastes by Ctrl+V as one cell a row: the quoted cell stays one cell.

#include "tests/app/e2e_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <string>

namespace {

using namespace ov::e2e;

TEST_F(CEndToEnd, CtrlVIntoACellKeepsTextAfterAU0000)
{
    const std::string text = "a,b,c\nd,e,f\n";
    const fs::path file = m_home / "cells" / "table.csv";
    std::string window;
    std::unique_ptr<CChild> editor = StartOn({.file = file, .text = text}, window);
    ASSERT_FALSE(window.empty());
    // CSV > CSV and CSV > Cell Mode, as the menu items run them.
    CActions actions;
    if (actions.State("setCsvMode") != 1) {
        ASSERT_TRUE(actions.Activate("setCsvMode", g_variant_new_int64(1)));
    }
    WaitFor([&] { return actions.State("setCsvMode") == 1; });
    if (actions.State("toggleCellMode") != 1) {
        ASSERT_TRUE(actions.Activate("toggleCellMode", nullptr));
    }
    WaitFor([&] { return actions.State("toggleCellMode") == 1; });
    ASSERT_EQ(actions.State("toggleCellMode"), 1) << "cell mode is on\n" << editor->Text();

    CChild owner({OV_CLIPBOARD_OWNER, "--nul", "p\\0q,r"});
    CTerminateOnExit release{owner};
    ASSERT_GT(owner.Pid(), 0) << "the clipboard's owner started (" << OV_CLIPBOARD_OWNER << ")";
    ASSERT_TRUE(owner.WaitForLine("ready")) << "the clipboard's owner is ready: " << owner.Text();

    ASSERT_TRUE(Keys(window, {"Right", "ctrl+v"}));
    const std::string pasted = std::string("a,p\0q,r\nd,e,f\n", 14);
    std::string have;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(ChildPatience);
    // The paste arrives from the clipboard later on the editor's main loop: Ctrl+S again
    // until the file holds it.
    while (have != pasted && std::chrono::steady_clock::now() < end) {
        ASSERT_TRUE(Keys(window, {"ctrl+s"}));
        have = WaitForBytes(file, pasted, 2);
    }
    EXPECT_EQ(Hex(have), Hex(pasted)) << editor->Text();
    ASSERT_TRUE(actions.Activate("quit-check", nullptr));
    EXPECT_EQ(editor->Wait(), 0) << editor->Text();
}

TEST_F(CEndToEnd, CtrlVOfAColumnKeepsAQuotedCellHoldingALineBreakWhole)
{
    const std::string text = "a,b\nc,d\ne,f\n";
    const fs::path file = m_home / "cells" / "column.csv";
    std::string window;
    std::unique_ptr<CChild> editor = StartOn({.file = file, .text = text}, window);
    ASSERT_FALSE(window.empty());
    CActions actions;
    if (actions.State("setCsvMode") != 1) {
        ASSERT_TRUE(actions.Activate("setCsvMode", g_variant_new_int64(1)));
    }
    WaitFor([&] { return actions.State("setCsvMode") == 1; });
    if (actions.State("toggleCellMode") != 1) {
        ASSERT_TRUE(actions.Activate("toggleCellMode", nullptr));
    }
    WaitFor([&] { return actions.State("toggleCellMode") == 1; });
    ASSERT_EQ(actions.State("toggleCellMode"), 1) << "cell mode is on\n" << editor->Text();

    CChild owner({OV_CLIPBOARD_OWNER, "\"p\nq\"\nr"});
    CTerminateOnExit release{owner};
    ASSERT_GT(owner.Pid(), 0) << "the clipboard's owner started (" << OV_CLIPBOARD_OWNER << ")";
    ASSERT_TRUE(owner.WaitForLine("ready")) << "the clipboard's owner is ready: " << owner.Text();

    ASSERT_TRUE(Keys(window, {"Right", "ctrl+v"}));
    const std::string pasted = "a,\"p\nq\"\nc,r\ne,f\n";
    std::string have;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(ChildPatience);
    while (have != pasted && std::chrono::steady_clock::now() < end) {
        ASSERT_TRUE(Keys(window, {"ctrl+s"}));
        have = WaitForBytes(file, pasted, 2);
    }
    EXPECT_EQ(have, pasted) << editor->Text();
    ASSERT_TRUE(actions.Activate("quit-check", nullptr));
    EXPECT_EQ(editor->Wait(), 0) << editor->Text();
}

}  // namespace
