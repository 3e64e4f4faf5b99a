// A paste into a cell end to end: the Orvane program under Xvfb opens a two-line CSV file,
// CSV > CSV and Cell Mode put it in cell mode; another program (a program of its own,
// started with exec) owns the clipboard with the text "p", U+0000, "q,r"; the Right key
// makes the second cell of the first line the current cell, Ctrl+V pastes the two cells
// there and Ctrl+S saves: the file holds every byte of the pasted text, the U+0000 and what
// follows it too. A column of cells another program copied, whose first cell holds a line
// break inside its quotes, pastes by Ctrl+V as one cell a row: the quoted cell stays one cell.
// A box the user makes with Ctrl+Alt+Down and Ctrl+Alt+Right and copies with Ctrl+C pastes by
// Ctrl+V as a box at the caret (a short line padded with spaces, a row past the last line
// on a line of its own); lines copied with Ctrl+C paste by Ctrl+V one a selection at the
// selections Ctrl+R made, lines past the last selection at column 0 of the line below;
// Ctrl+Z gives the text back and the caret or selections, where "Q" typed goes in. The
// clipboard is the test display's own (the wrapper's private X server): without it the
// tests refuse to run.

#include "tests/app/e2e_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace ov::e2e;

/// The tests here write the clipboard: they run only on the test display of the wrapper
/// (run_under_xvfb.sh, which sets OV_XVFB_PID for its private X server), never on the
/// user's own display, whose clipboard they would overwrite.
class CClipboardEndToEnd : public CEndToEnd {
protected:
    void SetUp() override
    {
        const char* server = std::getenv("OV_XVFB_PID");
        if (!server || !*server)
            GTEST_FAIL() << "refused: these tests write the clipboard, and OV_XVFB_PID is not set, so DISPLAY may be "
                            "the user's own; run them through tests/app/shell/gtk/run_under_xvfb.sh (ctest does)";
        CEndToEnd::SetUp();
    }
};

/// Pastes cells another program holds on the clipboard into a CSV file in cell mode.
class CCellPasteEndToEnd : public CClipboardEndToEnd {
protected:
    /// Opens `name` holding `text`, turns on CSV > CSV and Cell Mode as the menu items do,
    /// lets a program of its own own the clipboard with `owned` (its arguments), presses
    /// Right and Ctrl+V, then Ctrl+S until the file holds `pasted` (the paste arrives later
    /// on the editor's main loop).
    void PasteIntoTheSecondCell(const char* name, const std::string& text, std::vector<std::string> owned,
                                const std::string& pasted)
    {
        const fs::path file = m_home / "cells" / name;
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

        owned.insert(owned.begin(), OV_CLIPBOARD_OWNER);
        CChild owner(owned);
        CTerminateOnExit release{owner};
        ASSERT_GT(owner.Pid(), 0) << "the clipboard's owner started (" << OV_CLIPBOARD_OWNER << ")";
        ASSERT_TRUE(owner.WaitForLine("ready")) << "the clipboard's owner is ready: " << owner.Text();

        ASSERT_TRUE(Keys(window, {"Right", "ctrl+v"}));
        std::string have;
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(ChildPatience);
        while (have != pasted && std::chrono::steady_clock::now() < end) {
            ASSERT_TRUE(Keys(window, {"ctrl+s"}));
            have = WaitForBytes(file, pasted, 2);
        }
        EXPECT_EQ(Hex(have), Hex(pasted)) << editor->Text();
        ASSERT_TRUE(actions.Activate("quit-check", nullptr));
        EXPECT_EQ(editor->Wait(), 0) << editor->Text();
    }
};

TEST_F(CCellPasteEndToEnd, CtrlVIntoACellKeepsTextAfterAU0000)
{
    PasteIntoTheSecondCell("table.csv", "a,b,c\nd,e,f\n", {"--nul", "p\\0q,r"},
                           std::string("a,p\0q,r\nd,e,f\n", 14));
}

TEST_F(CCellPasteEndToEnd, CtrlVOfAColumnKeepsAQuotedCellHoldingALineBreakWhole)
{
    PasteIntoTheSecondCell("column.csv", "a,b\nc,d\ne,f\n", {"\"p\nq\"\nr"}, "a,\"p\nq\"\nc,r\ne,f\n");
}

/// Copies and pastes with real keys in a plain text file and undoes the paste.
class CCopyPasteEndToEnd : public CClipboardEndToEnd {
protected:
    /// Opens `name` holding `text`, presses `keys` (which end in the paste), saves with
    /// Ctrl+S until the file holds `pasted`, then presses Ctrl+Z and saves until it holds
    /// `text` again; then types "Q" where Undo put the caret (or over the selections it gave
    /// back) and saves until the file holds `typed`.
    void PasteAndUndo(const char* name, const std::string& text, const std::vector<std::string>& keys,
                      const std::string& pasted, const std::string& typed)
    {
        const fs::path file = m_home / "paste" / name;
        std::string window;
        std::unique_ptr<CChild> editor = StartOn({.file = file, .text = text}, window);
        ASSERT_FALSE(window.empty());
        ASSERT_TRUE(Keys(window, keys));
        EXPECT_EQ(SaveUntil(window, file, pasted), pasted) << "the paste\n" << TraceOf(*editor);
        ASSERT_TRUE(Keys(window, {"ctrl+z"}));
        EXPECT_EQ(SaveUntil(window, file, text), text) << "Ctrl+Z gives the text back\n" << TraceOf(*editor);
        ASSERT_TRUE(Keys(window, {"shift+q"}));
        EXPECT_EQ(SaveUntil(window, file, typed), typed) << "Ctrl+Z gives the caret back\n" << TraceOf(*editor);
        CActions actions;
        ASSERT_TRUE(actions.Activate("quit-check", nullptr));
        EXPECT_EQ(editor->Wait(), 0) << editor->Text();
    }
    /// Ctrl+S until the file holds want (the paste arrives later on the editor's main loop);
    /// what it holds.
    std::string SaveUntil(const std::string& window, const fs::path& file, const std::string& want)
    {
        std::string have;
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(ChildPatience);
        while (have != want && std::chrono::steady_clock::now() < end) {
            if (!Keys(window, {"ctrl+s"}))
                break;
            have = WaitForBytes(file, want, 2);
        }
        return have;
    }
};

TEST_F(CCopyPasteEndToEnd, ABoxCopiedWithCtrlCPastesByCtrlVAsABoxAndCtrlZTakesItBack)
{
    // The box of the first column over the three lines (widened first, then grown down),
    // pasted at the end of the second line: the short third line is padded, the row past
    // the last line takes a line of its own, padded to the column (the break that ends the
    // copied box ends it). The box keys leave a selection on each row: two Escapes end them.
    // Undo puts the caret back at the end of the second line.
    PasteAndUndo("box.txt", "ab\ncdef\ng",
                 {"ctrl+Home", "ctrl+alt+Right", "ctrl+alt+Down", "ctrl+alt+Down", "ctrl+c", "Escape", "Escape",
                  "ctrl+Home", "Down", "End", "ctrl+v"},
                 "ab\ncdefa\ng   c\n    g\n", "ab\ncdefQ\ng");
}

TEST_F(CCopyPasteEndToEnd, LinesCopiedWithCtrlCPasteOneASelectionAtTheSelectionsOfCtrlR)
{
    // The three lines at the end copied; "x" selected and its next two occurrences added:
    // each takes one line of the copy. Undo gives the three selections back.
    PasteAndUndo("carets.txt", "x1\nx2\nx3\nA\nB\nC\n",
                 {"ctrl+End", "shift+Up", "shift+Up", "shift+Up", "ctrl+c", "ctrl+Home", "shift+Right", "ctrl+r",
                  "ctrl+r", "ctrl+v"},
                 "A1\nB2\nC3\nA\nB\nC\n", "Q1\nQ2\nQ3\nA\nB\nC\n");
}

TEST_F(CCopyPasteEndToEnd, MoreLinesThanSelectionsPasteTheRestAtColumnZeroOfTheLineBelow)
{
    // Three lines copied (the last without a break), pasted at the two selections of "x":
    // one line each, and the third goes in at column 0 of the line below the last, joining
    // its text. Undo gives the two selections back.
    PasteAndUndo("rest.txt", "x1\nx2\ntail\nA\nB\nC",
                 {"ctrl+End", "shift+Up", "shift+Up", "shift+Home", "ctrl+c", "ctrl+Home", "shift+Right", "ctrl+r",
                  "ctrl+v"},
                 "A1\nB2\nCtail\nA\nB\nC", "Q1\nQ2\ntail\nA\nB\nC");
}

}  // namespace
