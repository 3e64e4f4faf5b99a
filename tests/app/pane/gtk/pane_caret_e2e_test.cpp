// The caret keys end to end, as a person uses them, by the keys of the key map the editor
// applies when none is chosen: the Orvane program under Xvfb opens a file whose first line
// holds two leading spaces, a surrogate pair (an emoji) between letters and a letter with a
// combining mark; Ctrl+Right and Ctrl+Left go from word to word, Right and Left step over the
// pair and over the letter with its mark whole, Home goes to the first non-blank and then
// to the line's start, End to the line's end, and Shift+Ctrl+Right selects a word that the
// next typed letter replaces. After each move a "|" is typed at the caret and Ctrl+S saves:
// the saved bytes show where the caret stood; Back takes the "|" away again and Ctrl+S saves
// the text as it was, so every step starts from a saved document and its own typing is what
// marks the title edited. Overwrite mode at several carets types over the character under
// each. With virtual space turned on in the configuration, a click beyond a line's end puts
// the caret there, and what is typed fills the gap with spaces; Ctrl+Z and Ctrl+Y give the
// caret back where it stood.

#include "tests/app/e2e_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace ov::e2e;

class CCaretKeys : public CEndToEnd {
protected:
    // The editor started on file holding text, once its window has the keyboard focus and the
    // editor's main loop turned since (the toolkit took the focus change): the keys go there
    // then. Null (with the failure said) when it did not come so far.
    std::unique_ptr<CChild> StartFocused(const fs::path& file, const std::string& text, std::string& window)
    {
        std::unique_ptr<CChild> editor = StartOn({.file = file, .text = text}, window);
        if (window.empty())
            return nullptr;
        RunProgram({"xdotool", "windowfocus", "--sync", window});
        const bool focused = WaitFor([&] { return FocusedWindow() == window; });
        EXPECT_TRUE(focused) << WindowsSeen(editor->Pid());
        const bool turned = focused && CActions(*editor).RoundTrips();
        EXPECT_TRUE(!focused || turned) << "the editor's main loop did not answer";
        return turned ? std::move(editor) : nullptr;
    }
};

TEST_F(CCaretKeys, WordMovesArrowsHomeAndEndStepOverASurrogatePairAndACombiningMarkWhole)
{
    // Units of the first line: 0-1 spaces, 2 a, 3 b, 4-5 the pair, 6 c, 7 space, 8 e, 9 the
    // mark, 10 f, 11 space, 12 g, 13 h; 14 is the line's end.
    const std::string first = "  ab\xF0\x9F\x98\x80" "c e\xCC\x81" "f gh";
    const std::string second = "next";
    const std::string text = first + "\n" + second;
    // The first line with "|" at byte offset at.
    const auto marked = [&](size_t at) { return first.substr(0, at) + "|" + first.substr(at) + "\n" + second; };
    const fs::path file = m_home / "caret" / "f.txt";
    std::string window;
    std::unique_ptr<CChild> editor = StartFocused(file, text, window);
    ASSERT_TRUE(editor);
    const auto edited = [&] {
        std::string title;
        return RunProgram({"xdotool", "getwindowname", window}, &title) && title.find("\u2022") != std::string::npos;
    };
    // Saves and waits for the file to hold want and for the title to show the document saved.
    const auto save = [&](const std::string& want, const char* what) {
        ASSERT_TRUE(Keys(window, {"ctrl+s"})) << what;
        EXPECT_EQ(Hex(WaitForBytes(file, want)), Hex(want)) << what << "\n" << editor->Text();
        ASSERT_TRUE(WaitFor([&] { return !edited(); })) << what << ": the title still marks the document edited";
    };
    // The keys, then a "|" at the caret, saved: the file must hold want; Back then removes
    // the "|" (the caret stays where the move put it) and the text is saved as it was.
    const auto step = [&](std::vector<std::string> keys, const std::string& want, const char* what) {
        ASSERT_FALSE(edited()) << what << ": the step starts from a saved document";
        ASSERT_TRUE(Keys(window, keys)) << what;
        ASSERT_TRUE(TypeAndWaitEdited(window, "|")) << what;
        save(want, what);
        ASSERT_TRUE(Keys(window, {"BackSpace"})) << what;
        ASSERT_TRUE(WaitFor(edited)) << what << ": Back was not taken";
        save(text, what);
    };
    // Byte offsets of the unit offsets in the first line (the pair is 4 bytes, the mark 2).
    constexpr size_t A = 2, Pair = 4, C = 8, E = 10, F = 13, Blank2 = 14, G = 15, End = 17;
    step({"ctrl+Right"}, marked(A), "Ctrl+Right over the leading spaces");
    step({"ctrl+Right"}, marked(Pair), "Ctrl+Right over ab to the pair");
    step({"ctrl+Right"}, marked(C), "Ctrl+Right over the pair whole");
    step({"ctrl+Right"}, marked(E), "Ctrl+Right over c and the space");
    step({"ctrl+Right"}, marked(G), "Ctrl+Right over the letter with its mark and f");
    step({"ctrl+Right"}, marked(End), "Ctrl+Right to the line's end");
    step({"ctrl+Right"}, first + "\n|" + second, "Ctrl+Right at the line's end to the next line");
    step({"ctrl+Left"}, marked(End), "Ctrl+Left at the line's start to the end of the line above");
    step({"ctrl+Left"}, marked(G), "Ctrl+Left over gh");
    step({"ctrl+Left"}, marked(Blank2), "Ctrl+Left over the space run");
    step({"ctrl+Left"}, marked(E), "Ctrl+Left over f and the letter with its mark");
    step({"Right"}, marked(F), "Right over the letter with its mark whole");
    step({"Left"}, marked(E), "Left back over the letter with its mark whole");
    step({"Left", "Left", "Left"}, marked(Pair), "Left over c, then over the pair whole");
    step({"Right"}, marked(C), "Right over the pair whole");
    step({"Home"}, marked(A), "Home to the first non-blank");
    step({"Home"}, marked(0), "Home again to the line's start");
    step({"End"}, marked(End), "End to the line's end");
    step({"Home", "Home", "Left", "Right", "Right", "Right", "Right"}, marked(Pair),
         "Home twice, Left at the document's start, then Right over the spaces, a and b");
    // Shift+Ctrl+Right from the pair selects it (it is a word of its own); X replaces it.
    ASSERT_TRUE(Keys(window, {"shift+ctrl+Right"}));
    ASSERT_TRUE(TypeAndWaitEdited(window, "X"));
    save("  abXc e\xCC\x81" "f gh\n" + second, "X over the word Shift+Ctrl+Right selected");
    // Shift+Ctrl+Left from after the X selects the word it ends (abX); Y replaces it.
    ASSERT_TRUE(Keys(window, {"shift+ctrl+Left"}));
    ASSERT_TRUE(TypeAndWaitEdited(window, "Y"));
    save("  Yc e\xCC\x81" "f gh\n" + second, "Y over the word Shift+Ctrl+Left selected");
    CActions actions;
    ASSERT_TRUE(actions.Activate("quit-check", nullptr));
    EXPECT_EQ(editor->Wait(), 0) << editor->Text();
}

// Overwrite mode at several carets, as a person types it: Ctrl+Alt+Down twice makes a box of
// no width over three lines at column 1, Insert switches overwrite on, and "xy" typed there
// types over the character under each caret, whole (a tab, a surrogate pair), and adds at a
// line's end; Ctrl+Z takes the last key back, Ctrl+Y puts it again.
TEST_F(CCaretKeys, OverwriteAtSeveralCaretsTypesOverTheCharacterUnderEachCaret)
{
    const std::string text = "ab\tc\nd\xF0\x9F\x98\x80" "e\nfg";
    const fs::path file = m_home / "overwrite" / "f.txt";
    std::string window;
    std::unique_ptr<CChild> editor = StartFocused(file, text, window);
    ASSERT_TRUE(editor);
    const auto saved = [&](const std::string& want, const char* what) {
        ASSERT_TRUE(Keys(window, {"ctrl+s"})) << what;
        EXPECT_EQ(Hex(WaitForBytes(file, want)), Hex(want)) << what << "\n" << TraceOf(*editor);
    };
    ASSERT_TRUE(Keys(window, {"ctrl+Home", "Right", "ctrl+alt+Down", "ctrl+alt+Down", "Insert"}));
    ASSERT_TRUE(TypeAndWaitEdited(window, "xy"));
    saved("axyc\ndxy\nfxy", "xy over b and the tab, the pair and e, and g and the line's end");
    ASSERT_TRUE(Keys(window, {"ctrl+z"}));
    saved("ax\tc\ndxe\nfx", "Undo takes y back at every caret");
    ASSERT_TRUE(Keys(window, {"ctrl+y"}));
    saved("axyc\ndxy\nfxy", "Redo puts it again");
    // Insert again: overwrite goes off for the editors after this one.
    ASSERT_TRUE(Keys(window, {"Insert"}));
    CActions actions;
    ASSERT_TRUE(actions.Activate("quit-check", nullptr));
    EXPECT_EQ(editor->Wait(), 0) << editor->Text();
}

// Virtual space, as a person turns it on and uses it: the configuration of text files
// ("Configurations/Text.json" in the settings folder) sets "cust.m_bVirtualSpace"; in a file
// of short lines a click far right of a line's end puts the caret there, and "Z" typed fills
// the gap with spaces first; Ctrl+S saves it so. Ctrl+Z takes it back (saved: the file as it
// was), Ctrl+Y puts it again; Ctrl+Z again and "Y" typed lands where "Z" stood (the caret
// came back past the line's end, not to its end).
TEST_F(CCaretKeys, VirtualSpaceClickBeyondTheLineEndTypesThereAndUndoGivesTheCaretBack)
{
    const fs::path configs = m_root / "config" / "orvane" / "Configurations";
    fs::create_directories(configs);
    std::ofstream(configs / "Text.json") << R"({"version": 1, "cust.m_bVirtualSpace": 1})";
    std::string text;
    for (int i = 0; i < 80; ++i)
        text += i ? "\nab" : "ab";
    const fs::path file = m_home / "virtual" / "f.txt";
    std::string window;
    std::unique_ptr<CChild> editor = StartFocused(file, text, window);
    ASSERT_TRUE(editor);
    const auto edited = [&] {
        std::string title;
        return RunProgram({"xdotool", "getwindowname", window}, &title) && title.find("\u2022") != std::string::npos;
    };
    // Each step edits the document (the title marks it edited); Ctrl+S saves it, and once the
    // title no longer marks it the file holds what the editor shows.
    const auto saved = [&](const char* what) {
        EXPECT_TRUE(WaitFor(edited)) << what << ": the step did not edit the document";
        EXPECT_TRUE(Keys(window, {"ctrl+s"})) << what;
        EXPECT_TRUE(WaitFor([&] { return !edited(); })) << what << ": the title still marks the document edited";
        return ReadBytes(file);
    };
    // Where the window is: the click goes to its middle row, at seven tenths of its width,
    // far right of any "ab" (the pointer goes there first, and the click is real).
    std::string geometry;
    ASSERT_TRUE(RunProgram({"xdotool", "getwindowgeometry", "--shell", window}, &geometry));
    std::map<std::string, int> at;
    std::istringstream lines(geometry);
    for (std::string line; std::getline(lines, line);)
        if (const size_t eq = line.find('='); eq != std::string::npos)
            at[line.substr(0, eq)] = std::atoi(line.c_str() + eq + 1);
    ASSERT_GT(at["WIDTH"], 100) << geometry;
    ASSERT_TRUE(ClickScreen(at["WIDTH"] * 7 / 10, at["HEIGHT"] / 2, "1", window));
    ASSERT_TRUE(TypeAndWaitEdited(window, "Z"));
    // The one line that changed: "ab", spaces up to the clicked column, then Z.
    const std::string typed = saved("Z typed beyond the line's end");
    const size_t z = typed.find('Z');
    ASSERT_NE(z, std::string::npos) << typed;
    const size_t lineStart = typed.rfind('\n', z) == std::string::npos ? 0 : typed.rfind('\n', z) + 1;
    const std::string line = typed.substr(lineStart, z + 1 - lineStart);
    EXPECT_EQ(line.substr(0, 3), "ab ") << line;
    EXPECT_EQ(line.find_first_not_of(' ', 2), line.size() - 1) << "spaces fill the gap: " << line;
    EXPECT_EQ(typed.substr(0, lineStart) + "ab" + typed.substr(z + 1), text) << "only that line changed";
    // Undo gives the text back, Redo the typed line.
    ASSERT_TRUE(Keys(window, {"ctrl+z"}));
    EXPECT_EQ(Hex(saved("Ctrl+Z")), Hex(text));
    ASSERT_TRUE(Keys(window, {"ctrl+y"}));
    EXPECT_EQ(Hex(saved("Ctrl+Y")), Hex(typed));
    // Undo again: the caret stands past the line's end where it was clicked, and Y typed
    // there fills the same gap.
    ASSERT_TRUE(Keys(window, {"ctrl+z"}));
    EXPECT_EQ(Hex(saved("Ctrl+Z again")), Hex(text));
    ASSERT_TRUE(TypeAndWaitEdited(window, "Y"));
    std::string again = typed;
    again[z] = 'Y';
    EXPECT_EQ(Hex(saved("Y typed after the Undo")), Hex(again));
    CActions actions;
    ASSERT_TRUE(actions.Activate("quit-check", nullptr));
    EXPECT_EQ(editor->Wait(), 0) << editor->Text();
}

}  // namespace
