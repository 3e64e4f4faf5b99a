// Text dropped from another program end to end: the Orvane program under Xvfb opens a
// one-line file; another program (a program of its own, started with exec) shows a small
// window that offers a drag of the plain UTF-8 text "p", U+0000, "q"; the pointer (real
// input, XTEST through xdotool) presses on that window, moves onto the editor's text and,
// once the editor's drop target answered, lets go there. Ctrl+S saves: the file holds every
// byte of the dropped text, the U+0000 and what follows it too, after the line's text.
// The editor's own selected lines dragged by the pointer to lower in its text move there (or,
// with Ctrl held, are copied there) in one step: Ctrl+Z gives the file back.

#include "tests/app/e2e_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

namespace {

using namespace ov::e2e;

/// The window's place and size on the screen (xdotool's shell form); empty when unknown.
std::map<std::string, int> Geometry(const std::string& window)
{
    std::string out;
    std::map<std::string, int> values;
    if (!RunProgram({"xdotool", "getwindowgeometry", "--shell", window}, &out))
        return values;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (const size_t eq = line.find('='); eq != std::string::npos)
            values[line.substr(0, eq)] = std::atoi(line.c_str() + eq + 1);
    return values;
}

/// The pointer to (x, y) of the screen, then a pause (real motion, XTEST).
bool MoveTo(int x, int y)
{
    return RunProgram({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "sleep", "0.05"});
}

TEST_F(CEndToEnd, TextDraggedFromAnotherProgramKeepsTextAfterAU0000)
{
    const fs::path file = m_home / "drop" / "drop.txt";
    std::string window;
    std::unique_ptr<CChild> editor = StartOn({.file = file, .text = "ab"}, window);
    ASSERT_FALSE(window.empty());
    std::map<std::string, int> at = Geometry(window);
    ASSERT_TRUE(at.count("X") && at.count("WIDTH") && at["WIDTH"] > 300 && at["HEIGHT"] > 300)
        << "the editor's window has a place on the screen";

    // The case's home, settings, state, cache and fonts, as the editor has them.
    CChild source({OV_DRAG_SOURCE, "p\\0q"}, CaseEnv());
    CTerminateOnExit release{source};
    ASSERT_GT(source.Pid(), 0) << "the drag's source started (" << OV_DRAG_SOURCE << ")";
    ASSERT_TRUE(source.WaitForText("ready ")) << "the drag's source is shown: " << source.Text();
    ASSERT_TRUE(source.WaitForText("\n")) << source.Text();
    const std::string said = source.Text();
    const size_t ready = said.find("ready ") + 6;
    const std::string sourceWindow = said.substr(ready, said.find('\n', ready) - ready);
    // Over the editor's lower right corner, away from the middle of its text where the drop goes.
    const int sx = at["X"] + at["WIDTH"] - 160, sy = at["Y"] + at["HEIGHT"] - 160;
    ASSERT_TRUE(RunProgram({"xdotool", "windowmove", "--sync", sourceWindow, std::to_string(sx), std::to_string(sy)}));
    ASSERT_TRUE(RunProgram({"xdotool", "windowraise", sourceWindow}));
    const std::map<std::string, int> placed = Geometry(sourceWindow);
    ASSERT_TRUE(placed.count("X")) << "the drag's source has a place on the screen";
    const int fromX = placed.at("X") + 60, fromY = placed.at("Y") + 40;
    const int toX = at["X"] + at["WIDTH"] / 2, toY = at["Y"] + at["HEIGHT"] / 2;

    // Pressed on the source, moved onto the editor's text in steps; let go only once the
    // editor's drop target took the drag (the source heard an action: a copy).
    ASSERT_TRUE(MoveTo(fromX, fromY));
    ASSERT_TRUE(RunProgram({"xdotool", "mousedown", "1"}));
    for (int step = 1; step <= 10; ++step)
        ASSERT_TRUE(MoveTo(fromX + (toX - fromX) * step / 10, fromY + (toY - fromY) * step / 10));
    bool taken = source.WaitForText("action 1\n", ChildPatience / 2);
    for (int nudge = 0; !taken && nudge < 6; ++nudge) {
        // A target hears of a new place only after it answered the one before: move again.
        ASSERT_TRUE(MoveTo(toX + (nudge % 2 ? 4 : -4), toY));
        taken = source.WaitForText("action 1\n", 2);
    }
    ASSERT_TRUE(RunProgram({"xdotool", "mouseup", "1"}));
    ASSERT_TRUE(taken) << "the editor's text takes the drag: " << source.Text();
    ASSERT_TRUE(source.WaitForText("finished\n")) << "the drop finished: " << source.Text();

    const std::string dropped = std::string("abp\0q", 5);
    std::string have;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(ChildPatience);
    while (have != dropped && std::chrono::steady_clock::now() < end) {
        ASSERT_TRUE(Keys(window, {"ctrl+s"}));
        have = WaitForBytes(file, dropped, 2);
    }
    EXPECT_EQ(Hex(have), Hex(dropped)) << editor->Text();
    CActions actions;
    ASSERT_TRUE(actions.Activate("quit-check", nullptr));
    EXPECT_EQ(editor->Wait(), 0) << editor->Text();
}

/// Lines "L000 xxxx..." of a file long enough to fill the editor's window.
std::string LongLines(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        char head[8];
        std::snprintf(head, sizeof head, "L%03d ", i);
        text += head + std::string(150, char('a' + i % 26)) + "\n";
    }
    return text;
}

/// The bytes of a text sorted: a move keeps them, only their order changes.
std::string Sorted(std::string bytes)
{
    std::sort(bytes.begin(), bytes.end());
    return bytes;
}

TEST_F(CEndToEnd, SelectedLinesDraggedByThePointerMoveOrCopyInOneUndoStep)
{
    struct CCase {
        const char* name;
        bool copy;  // Ctrl held through the drag
    } cases[] = {{"move", false}, {"copy", true}};
    constexpr int Lines = 120, Selected = 20;
    const std::string original = LongLines(Lines);
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = m_home / c.name / "lines.txt";
        std::string window;
        std::unique_ptr<CChild> editor = StartOn({.file = file, .text = original}, window);
        ASSERT_FALSE(window.empty());
        std::map<std::string, int> at = Geometry(window);
        ASSERT_TRUE(at.count("X") && at["HEIGHT"] > 400) << "the editor's window has a place on the screen";
        // The first lines selected by keys: Ctrl+Home, then Shift+Down.
        ASSERT_TRUE(Keys(window, {"ctrl+Home"}));
        for (int k = 0; k < Selected; ++k)
            ASSERT_TRUE(Keys(window, {"shift+Down"}));
        // Pressed on the selection (the text's top rows, below the bars above it), moved down
        // in steps to rows far below it and let go there.
        const int x = at["X"] + at["WIDTH"] / 2, fromY = at["Y"] + 230;
        const int toY = at["Y"] + at["HEIGHT"] - 60;
        auto gesture = [&] {
            ASSERT_TRUE(MoveTo(x, fromY));
            ASSERT_TRUE(RunProgram({"xdotool", "mousedown", "1"}));
            // Ctrl goes down once the drag began (a Ctrl press would add a caret instead).
            for (int step = 1; step <= 12; ++step) {
                ASSERT_TRUE(MoveTo(x + (step % 2 ? 3 : 0), fromY + (toY - fromY) * step / 12));
                if (c.copy && step == 3) {
                    ASSERT_TRUE(RunProgram({"xdotool", "keydown", "ctrl"}));
                }
            }
            // A target hears of a new place only after it answered the one before: nudged
            // there, so that the last place it heard of is the target's.
            for (int nudge = 0; nudge < 4; ++nudge)
                ASSERT_TRUE(MoveTo(x + (nudge % 2 ? 4 : -4), toY));
            ASSERT_TRUE(RunProgram({"xdotool", "mouseup", "1"}));
            if (c.copy) {
                ASSERT_TRUE(RunProgram({"xdotool", "keyup", "ctrl"}));
            }
        };
        // Saved until the file changed, with the harness's patience; a gesture the loaded
        // X server let go before the target answered (the drag then cancelled, nothing
        // changed) is made once more.
        std::string have = original;
        for (int attempt = 0; attempt < 2 && have == original; ++attempt) {
            gesture();
            if (HasFatalFailure())
                return;
            const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(ChildPatience / 2);
            while (have == original && std::chrono::steady_clock::now() < end) {
                ASSERT_TRUE(Keys(window, {"ctrl+s"}));
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                have = ReadBytes(file);
            }
        }
        ASSERT_TRUE(have != original) << "the drop changed the text (window " << at["X"] << "," << at["Y"] << " "
                                      << at["WIDTH"] << "x" << at["HEIGHT"] << ")";
        const std::string selected = original.substr(0, size_t(Selected) * 156);
        if (c.copy) {
            EXPECT_EQ(have.size(), original.size() + selected.size());
            EXPECT_TRUE(have.compare(0, selected.size(), selected) == 0) << "the copied lines stay";
            EXPECT_NE(have.find(selected, 1), std::string::npos) << "and come again lower";
        } else {
            EXPECT_TRUE(Sorted(have) == Sorted(original)) << "moved: the same text in another order";
            EXPECT_EQ(have.substr(0, 5), "L020 ") << "the dragged lines left the top";
            EXPECT_NE(have.find(selected.substr(0, 40)), std::string::npos);
        }
        // One Undo gives the file back.
        ASSERT_TRUE(Keys(window, {"ctrl+z", "ctrl+s"}));
        EXPECT_EQ(Hex(WaitForBytes(file, original, ChildPatience).substr(0, 64)), Hex(original.substr(0, 64)));
        EXPECT_TRUE(ReadBytes(file) == original) << "one undo step";
        CActions actions;
        ASSERT_TRUE(actions.Activate("quit-check", nullptr));
        EXPECT_EQ(editor->Wait(), 0) << editor->Text();
    }
}

}  // namespace
