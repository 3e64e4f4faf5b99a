// The editor end to end, as a person uses it: the Orvane program under Xvfb and a private
// D-Bus session opens a file ("-OVFixtures" writes it, "OVOpen" opens it), types through
// "OVType" (a line break and a tab among the keys), undoes once through the command layer
// ("ID_EDIT_UNDO" as the application action the menus and keys run, reached over the session
// bus), types again with real key events, saves with Ctrl+S (or as a UTF-16 LE copy with a
// signature from the terminal) and quits through "app.quit-check"; the saved bytes are
// compared with the bytes the test computes (line ends and encoding kept). A second start
// from the terminal ("Orvane --cmdline /l 3 f.txt") hands a line to the running editor,
// seen in the pane picture's top view line. The save question at quit answers its access keys.
// End on a row wrapped at the margin types at the row's end.
// Join Lines and Delete Wrap Line Breaks ("app.joinLines" with tag 1 and 0) join the lines
// selected with Shift+Down; Ctrl+S saves the join, Ctrl+Z and Ctrl+S give the file back.
// A save ends the typing run it falls into.
// The memory load the test names (OV_TEST_MEMORY_LOAD) decides whether a Replace All from the
// Replace page (Ctrl+H, Alt+P, Alt+A) asks "This change is too large to be undone.".
// A character typed before the blanks its C++ indent cuts goes where they were, and Ctrl+Z
// gives the line back with the caret where the key was typed.

#include "tests/app/e2e_support.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace ov::e2e;

// The number of "ID_EDIT_UNDO" among the pane's commands (the tag of "app.paneCommand").
constexpr int64_t EditUndo = 4124;

// UTF-8 to UTF-16 LE bytes.
std::string Utf16Le(const std::string& utf8)
{
    glong units = 0;
    gunichar2* wide = g_utf8_to_utf16(utf8.c_str(), -1, nullptr, &units, nullptr);
    std::string out;
    for (glong i = 0; i < units; ++i) {
        out += char(wide[i] & 0xff);
        out += char(wide[i] >> 8);
    }
    g_free(wide);
    return out;
}

// "top view line N of PATH" from the running editor's "app.snapshot" PATH; -1 without it.
long long TopViewLine(CChild& editor, CActions& actions, const fs::path& png)
{
    const std::string tail = " of " + png.string() + "\n";
    if (!actions.Activate("snapshot", g_variant_new_string(png.c_str())) || !editor.WaitForText(tail))
        return -1;
    const std::string& text = editor.Text();
    const size_t end = text.find(tail);
    const size_t begin = text.rfind("top view line ", end);
    return begin == std::string::npos ? -1 : std::atoll(text.c_str() + begin + 14);
}

struct CEditCase {
    const char* name;
    bool utf16File;  // the file is UTF-16 LE with a signature (else UTF-8 written by "-OVFixtures")
    bool saveAs;     // saved as a copy in UTF-16 LE with a signature (the terminal's /sa), not Ctrl+S
};

// Type "aé", a line break, "漢d", a tab and "ef"; undo once; type "XY"; save. The tab is a
// command of its own, so the undo step it begins holds the tab and what followed: the file's
// first line becomes "aé", a new line (the file's CR LF) "漢dXY" and the old first line.
TEST_F(CEndToEnd, TypeUndoTypeSaveKeepsLineEndsAndEncoding)
{
    const std::string text = "first line\r\n\xe6\xbc\xa2\xe5\xad\x97\xe3\x81\x8b\xe3\x81\xaa and "
                             "\xf0\x9f\x98\x80 emoji\r\nlast line\r\n";
    const std::string edited = "a\xc3\xa9\r\n\xe6\xbc\xa2" "dXYfirst line\r\n\xe6\xbc\xa2\xe5\xad\x97\xe3\x81\x8b"
                               "\xe3\x81\xaa and \xf0\x9f\x98\x80 emoji\r\nlast line\r\n";
    const CEditCase cases[] = {{"utf8_crlf_fixture", false, false},
                               {"utf16le_signature_file", true, false},
                               {"save_as_utf16le_signature", false, true}};
    for (const CEditCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path root = m_home / c.name;
        const fs::path file = root / "f.txt", copy = m_home / (std::string(c.name) + "-copy.txt");
        if (c.utf16File) {
            // The file is written here: "-OVFixtures" writes UTF-8 only.
            fs::create_directories(root);
            std::ofstream(file, std::ios::binary) << "\xff\xfe" + Utf16Le(text);
        }
        const std::string original = c.utf16File ? "\xff\xfe" + Utf16Le(text) : text;
        const std::string expected = c.utf16File || c.saveAs ? "\xff\xfe" + Utf16Le(edited) : edited;
        std::string window;
        std::unique_ptr<CChild> editor =
            StartOn({.file = file,
                     .text = c.utf16File ? std::nullopt : std::optional<std::string>(text),
                     .args = {"-OVType", "a\xc3\xa9\\n\xe6\xbc\xa2" "d\\tef"}},
                    window);
        ASSERT_FALSE(window.empty());
        EXPECT_NE(editor->Text().find("OVOpen launch "), std::string::npos) << editor->Text();
        EXPECT_NE(editor->Text().find("OVOpen first-paint "), std::string::npos) << editor->Text();

        CActions actions;
        ASSERT_TRUE(actions.Activate("paneCommand", g_variant_new_int64(EditUndo))) << "ID_EDIT_UNDO";
        ASSERT_TRUE(RunProgram({"xdotool", "type", "--window", window, "--delay", "20", "XY"}));
        fs::path saved = file;
        if (c.saveAs) {
            // Code page 1200 is UTF-16 LE; the copy holds the document's text as it is now.
            std::unique_ptr<CChild> terminal =
                Start({"--cmdline", "/sa", copy.string(), "/cps", "1200", "/ss+", file.string()});
            EXPECT_EQ(terminal->Wait(), 0) << terminal->Text();
            saved = copy;
        } else {
            ASSERT_TRUE(RunProgram({"xdotool", "key", "--window", window, "ctrl+s"}));
        }
        EXPECT_EQ(Hex(WaitForBytes(saved, expected)), Hex(expected));

        ASSERT_TRUE(actions.Activate("quit-check", nullptr));
        EXPECT_EQ(editor->Wait(), 0) << editor->Text();
        EXPECT_EQ(Hex(ReadBytes(saved)), Hex(expected)) << "the quit changes nothing";
        if (c.saveAs) {
            EXPECT_EQ(Hex(ReadBytes(file)), Hex(original)) << "a copy leaves the file alone";
        }
    }
}

// A save ends the typing run it falls into: "ab" typed, Ctrl+S, "cd" typed, then one Ctrl+Z
// takes back "cd" alone (the caret back after "ab"), so "e" typed and saved gives "abe"
// before the old text. (Undo once took back the typing on both sides of the save.)
TEST_F(CEndToEnd, ASaveEndsTheTypingRunSoUndoTakesBackOnlyWhatCameAfter)
{
    const fs::path file = m_home / "typing_run" / "f.txt";
    std::string window;
    std::unique_ptr<CChild> editor = StartOn({.file = file, .text = "base\n"}, window);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(RunProgram({"xdotool", "type", "--window", window, "--delay", "20", "ab"}));
    ASSERT_TRUE(RunProgram({"xdotool", "key", "--window", window, "ctrl+s"}));
    EXPECT_EQ(WaitForBytes(file, "abbase\n"), "abbase\n");
    ASSERT_TRUE(RunProgram({"xdotool", "type", "--window", window, "--delay", "20", "cd"}));
    ASSERT_TRUE(RunProgram({"xdotool", "key", "--window", window, "ctrl+z"}));
    ASSERT_TRUE(RunProgram({"xdotool", "type", "--window", window, "--delay", "20", "e"}));
    ASSERT_TRUE(RunProgram({"xdotool", "key", "--window", window, "ctrl+s"}));
    EXPECT_EQ(WaitForBytes(file, "abebase\n"), "abebase\n");

    CActions actions;
    ASSERT_TRUE(actions.Activate("quit-check", nullptr));
    EXPECT_EQ(editor->Wait(), 0) << editor->Text();
    EXPECT_EQ(ReadBytes(file), "abebase\n");
}

// End on a wrapped row puts the caret at the row's end: a line of 100 letters wrapped by
// characters at the margin ("-OVWrap 1", rows of 80 columns: the View menu's wrap commands
// are not built yet) takes a real End key on its first row, then "X" typed and Ctrl+S saved,
// so the X follows the row's 80th letter (it went before the 80th, one unit short of the
// row's end, before).
TEST_F(CEndToEnd, EndOnAWrappedRowTypesAtTheRowsEnd)
{
    std::string letters;
    for (int i = 0; i < 100; ++i)
        letters += char('a' + i % 26);
    const std::string text = letters + "\n";
    const std::string edited = letters.substr(0, 80) + "X" + letters.substr(80) + "\n";
    const fs::path file = m_home / "wrapped_end" / "f.txt";
    std::string window;
    std::unique_ptr<CChild> editor = StartOn({.file = file, .text = text, .args = {"-OVWrap", "1"}}, window);
    ASSERT_FALSE(window.empty());
    // Ctrl+Home first: a window that has only just taken the focus may drop the first key.
    ASSERT_TRUE(RunProgram({"xdotool", "windowfocus", "--sync", window, "key", "--window", window, "ctrl+Home"}));
    ASSERT_TRUE(RunProgram({"xdotool", "windowfocus", "--sync", window, "key", "--window", window, "End"}));
    ASSERT_TRUE(RunProgram({"xdotool", "type", "--window", window, "--delay", "20", "X"}));
    ASSERT_TRUE(RunProgram({"xdotool", "windowfocus", "--sync", window, "key", "--window", window, "ctrl+s"}));
    EXPECT_EQ(WaitForBytes(file, edited), edited) << editor->Text();

    CActions actions;
    ASSERT_TRUE(actions.Activate("quit-check", nullptr));
    EXPECT_EQ(editor->Wait(), 0) << editor->Text();
}

// While the editor shows a file scrolled to view line 500, the terminal's "Orvane --cmdline
// /l 3 f.txt" hands the line over to it: the caret goes to line 3, and the pane's picture
// then shows it from its top rows ("top view line N of ..." with N at most 2).
TEST_F(CEndToEnd, TheTerminalHandsALineToTheRunningEditor)
{
    std::string text;
    for (int i = 1; i <= 2000; ++i)
        text += "line " + std::to_string(i) + "\r\n";
    const fs::path file = m_home / "handover" / "f.txt";
    std::string window;
    std::unique_ptr<CChild> editor = StartOn({.file = file, .text = text, .args = {"-OVScrollTo", "500"}}, window);
    ASSERT_FALSE(window.empty());
    CActions actions;
    EXPECT_EQ(TopViewLine(*editor, actions, m_root / "before.png"), 500) << editor->Text();

    std::unique_ptr<CChild> terminal = Start({"--cmdline", "/l", "3", file.string()});
    EXPECT_EQ(terminal->Wait(), 0) << terminal->Text();
    // The request runs on the editor's main loop after the terminal's hand-over returned.
    // Waited for on the picture itself (with the children's patience), not for a count of tries.
    long long top = -1;
    int picture = 0;
    WaitFor([&] {
        top = TopViewLine(*editor, actions, m_root / ("after-" + std::to_string(picture++) + ".png"));
        return top >= 0 && top <= 2;
    });
    EXPECT_GE(top, 0) << editor->Text();
    EXPECT_LE(top, 2) << editor->Text();
    EXPECT_EQ(ReadBytes(m_root / "before.png").substr(0, 4), "\x89PNG");

    ASSERT_TRUE(actions.Activate("quit-check", nullptr));
    EXPECT_EQ(editor->Wait(), 0) << editor->Text();
    EXPECT_EQ(ReadBytes(file), text);
}

// Ctrl+Q with an edited document asks whether to save it; the question answers its access keys
// without modifiers: "d" ends the editor with the file as it was, "s" saves it first. Ctrl+Q
// held until the question took the focus (as a slow hand, or a loaded machine, holds it) is
// released at the X server all the same: no key is held after it, and the question's "d" comes
// without Control. The editor's trace names the key, its modifiers, the question's window and
// the button the key clicked.
TEST_F(CEndToEnd, TheSaveQuestionAtQuitAnswersItsAccessKeys)
{
    struct CKeyCase {
        const char* name;
        const char* key;
        bool saved;
        int ctrlQHeldMs;  // xdotool's delay of the press of Ctrl+Q (its default: 12 ms)
    };
    const CKeyCase cases[] = {{"d_does_not_save", "d", false, 12},
                              {"s_saves", "s", true, 12},
                              {"d_after_ctrl_q_held_until_the_question_came", "d", false, 1000}};
    const std::string text = "hello\n";
    for (const CKeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = m_home / c.name / "f.txt";
        std::string window;
        std::unique_ptr<CChild> editor = StartOn({.file = file, .text = text, .trace = true}, window);
        ASSERT_FALSE(window.empty());
        ASSERT_TRUE(RunProgram({"xdotool", "windowfocus", "--sync", window, "type", "--window", window, "--delay", "40", "x"}));
        ASSERT_TRUE(Keys(window, {"ctrl+q"}, c.ctrlQHeldMs));
        ASSERT_TRUE(editor->WaitForText("ask f.txt")) << editor->Text();
        ASSERT_FALSE(OtherWindowOf(editor->Pid(), window).empty()) << "the question has a window of its own";
        EXPECT_EQ(HeldKeysSeen(), "none") << "the keys of Ctrl+Q were not all released at the X server";
        EXPECT_EQ(AnswerQuestionAndWait(*editor, window, c.key), 0) << TraceOf(*editor);
        EXPECT_EQ(ReadBytes(file), c.saved ? "x" + text : text);
        // The trace says where the key went and what the question did with it.
        const std::string trace = editor->Text();
        const std::string took = std::string("alert key ") + c.key + " with none in the alert, the window ";
        const std::string clicked = std::string(" (active): clicked \"") + (c.saved ? "&Save" : "&Don't Save") + "\"";
        const size_t at = trace.find(took);
        EXPECT_NE(at, std::string::npos) << trace;
        EXPECT_NE(trace.find(clicked, at), std::string::npos) << trace;
    }
}

// Three lines selected from the top with Shift+Down (the selection ends at column 0 of the
// empty fourth line), then the join through "app.joinLines": tag 1 joins with one space for
// the leading blanks, tag 0 puts the lines together as they are; the empty line stays a
// paragraph break. Saved, undone with Ctrl+Z and saved again, the file is as it was.
TEST_F(CEndToEnd, JoinLinesJoinsTheSelectedLinesAndUndoGivesTheFileBack)
{
    struct CJoinCase {
        const char* name;
        int64_t tag;
        const char* joined;
    };
    const std::string text = "alpha\n  beta\ngamma\n\ndelta\n";
    const CJoinCase cases[] = {{"join_lines", 1, "alpha beta gamma\n\ndelta\n"},
                               {"delete_wrap_line_breaks", 0, "alpha  betagamma\n\ndelta\n"}};
    for (const CJoinCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = m_home / c.name / "f.txt";
        std::string window;
        std::unique_ptr<CChild> editor = StartOn({.file = file, .text = text}, window);
        ASSERT_FALSE(window.empty());
        // Ctrl+Home first (the caret is there already): a window that has only just taken
        // the focus may drop the first key it gets.
        ASSERT_TRUE(RunProgram({"xdotool", "windowfocus", "--sync", window, "key", "--window", window, "ctrl+Home"}));
        ASSERT_TRUE(RunProgram({"xdotool", "windowfocus", "--sync", window, "key", "--window", window, "--delay", "80",
                                "shift+Down", "shift+Down", "shift+Down"}));
        CActions actions;
        // A tag that names neither join does nothing: the join after it sees the lines and
        // the selection as they were (a tag taken for 0 would have joined them already).
        for (const int64_t unknown : {int64_t(2), int64_t(-1), int64_t(99)})
            ASSERT_TRUE(actions.Activate("joinLines", g_variant_new_int64(unknown)));
        ASSERT_TRUE(actions.Activate("joinLines", g_variant_new_int64(c.tag)));
        ASSERT_TRUE(RunProgram({"xdotool", "windowfocus", "--sync", window, "key", "--window", window, "ctrl+s"}));
        EXPECT_EQ(Hex(WaitForBytes(file, c.joined)), Hex(c.joined)) << editor->Text();
        ASSERT_TRUE(RunProgram({"xdotool", "windowfocus", "--sync", window, "key", "--window", window, "--delay", "40",
                                "ctrl+z", "ctrl+s"}));
        EXPECT_EQ(Hex(WaitForBytes(file, text)), Hex(text)) << editor->Text();
        ASSERT_TRUE(actions.Activate("quit-check", nullptr));
        EXPECT_EQ(editor->Wait(), 0) << editor->Text();
        EXPECT_EQ(Hex(ReadBytes(file)), Hex(text)) << "the quit changes nothing";
    }
}

// The editor reads the memory load the test names, not the machine's: at 100 a Replace All
// typed into the Replace page (Ctrl+H, the find text, Alt+P, the replacement, Alt+A) over a
// few thousand lines brings up the question whether to go on without undo, in a window of
// its own; Escape declines it and the document stays unchanged (the quit asks nothing). At
// 10 no question comes: the replacement is saved with Ctrl+S, and Ctrl+Z and Ctrl+S give the
// file back.
TEST_F(CEndToEnd, TheMemoryLoadTheTestNamesDecidesWhetherReplaceAllAsksToGoOnWithoutUndo)
{
    struct CLoadCase {
        const char* load;
        bool asks;
    };
    const CLoadCase cases[] = {{"100", true}, {"10", false}};
    std::string text, replaced;
    for (int i = 0; i < 5000; ++i) {
        text += "a\n";
        replaced += "b\n";
    }
    for (const CLoadCase& c : cases) {
        SCOPED_TRACE(std::string("load ") + c.load);
        m_memoryLoad = c.load;
        const fs::path file = m_home / (std::string("load") + c.load) / "f.txt";
        std::string window;
        std::unique_ptr<CChild> editor = StartOn({.file = file, .text = text}, window);
        ASSERT_FALSE(window.empty());
        // Ctrl+Home first (the caret is there already): a window that has only just taken
        // the focus may drop the first key it gets.
        ASSERT_TRUE(KeyInto(window, "ctrl+Home"));
        ASSERT_TRUE(KeyInto(window, "ctrl+h"));
        const std::string panel = OtherWindowOf(editor->Pid(), window);
        ASSERT_FALSE(panel.empty()) << "the Replace page has a window of its own\n" << editor->Text();
        ASSERT_TRUE(RunProgram({"xdotool", "windowfocus", "--sync", panel, "key", "--window", panel, "--delay", "80",
                                "ctrl+a", "a", "alt+p", "ctrl+a", "b", "alt+a"}));
        // Ten seconds for a question that must not come at a low load; the patience for one that must.
        const std::string question = WindowBesides(editor->Pid(), {window, panel}, c.asks ? ChildPatience : 10);
        if (c.asks) {
            ASSERT_FALSE(question.empty()) << "the question whether to go on without undo\n" << editor->Text();
            EXPECT_TRUE(AnswerWindow(*editor, question, "Escape")) << "Escape answers the question";
            // Declined, the Replace All changed nothing: the quit below asks no save question.
        } else {
            EXPECT_TRUE(question.empty()) << "no question at a low load";
            ASSERT_TRUE(KeyInto(window, "ctrl+s"));
            EXPECT_TRUE(WaitForBytes(file, replaced) == replaced) << "the Replace All is saved";
            ASSERT_TRUE(RunProgram({"xdotool", "windowfocus", "--sync", window, "key", "--window", window, "--delay",
                                    "40", "ctrl+z", "ctrl+s"}));
            EXPECT_TRUE(WaitForBytes(file, text) == text) << "one undo gives the file back";
        }
        CActions actions;
        ASSERT_TRUE(actions.Activate("quit-check", nullptr));
        EXPECT_EQ(editor->Wait(), 0) << editor->Text();
        EXPECT_TRUE(ReadBytes(file) == text) << "the quit changes nothing";
    }
}

}  // namespace

// A file named in Latin-1 bytes (which the system allows) opened from the command line: the
// window's title names it readably (U+FFFD for the byte that is not UTF-8), typing and Ctrl+S
// write the file under its own bytes and no file under the shown name, and the question at
// quit asks about it.
TEST_F(CEndToEnd, AFileNamedInLatin1BytesOpensFromTheCommandLineAndSavesUnderItsBytes)
{
    const fs::path root = m_home / "latin1";
    fs::create_directories(root);
    const fs::path file = root / "caf\xE9.txt";
    std::ofstream(file, std::ios::binary) << "old\n";
    std::string window;
    std::unique_ptr<CChild> editor = StartOn({.file = file, .trace = true}, window);
    ASSERT_FALSE(window.empty());
    std::string title;
    ASSERT_TRUE(RunProgram({"xdotool", "getwindowname", window}, &title));
    EXPECT_TRUE(g_utf8_validate(title.data(), gssize(title.size()), nullptr)) << title;
    EXPECT_EQ(title.rfind("caf\xEF\xBF\xBD.txt", 0), 0u) << title;

    ASSERT_TRUE(RunProgram({"xdotool", "windowfocus", "--sync", window, "type", "--window", window, "--delay", "40", "new "}));
    ASSERT_TRUE(RunProgram({"xdotool", "key", "--window", window, "ctrl+s"}));
    EXPECT_EQ(WaitForBytes(file, "new old\n"), "new old\n");
    EXPECT_FALSE(fs::exists(root / "caf\xEF\xBF\xBD.txt")) << "nothing saved under the shown name";

    ASSERT_TRUE(RunProgram({"xdotool", "windowfocus", "--sync", window, "type", "--window", window, "--delay", "40", "x"}));
    ASSERT_TRUE(RunProgram({"xdotool", "windowfocus", "--sync", window, "key", "--window", window, "ctrl+q"}));
    ASSERT_TRUE(editor->WaitForText("ask caf\xEF\xBF\xBD.txt")) << editor->Text();
    EXPECT_EQ(AnswerQuestionAndWait(*editor, window, "d"), 0) << TraceOf(*editor);
    EXPECT_EQ(ReadBytes(file), "new old\n") << "the edit after the save was let go as asked";
}

namespace {

using namespace ov::e2e;

// A copy asked from the terminal in Windows-1252 ("/sa COPY /cps 1252") of a document holding
// a character typed that the code page lacks is written in that code page with a "?" for it,
// and the words say so; the same copy in UTF-8 writes the text.
TEST_F(CEndToEnd, ACopyFromTheTerminalInAnEncodingThatCannotHoldACharacterSaysItWroteAQuestionMark)
{
    const fs::path root = m_home / "lossy";
    const fs::path file = root / "f.txt", copy = m_home / "lossy-copy.txt", utf8 = m_home / "lossy-utf8.txt";
    std::string window;
    std::unique_ptr<CChild> editor = StartOn(
        {.file = file, .text = std::string("caf\xc3\xa9\n"), .args = {"-OVType", "\xe4\xb8\xad"}, .trace = true},
        window);
    ASSERT_FALSE(window.empty());
    std::unique_ptr<CChild> terminal =
        Start({"--cmdline", "/sa", copy.string(), "/cps", "1252", file.string()});
    EXPECT_EQ(terminal->Wait(), 0) << terminal->Text();
    EXPECT_EQ(Hex(WaitForBytes(copy, "?caf\xe9\n")), Hex("?caf\xe9\n"));
    EXPECT_TRUE(editor->WaitForText("with one character as \u201c?\u201d: Western European (Windows) cannot hold them."))
        << editor->Text();
    terminal = Start({"--cmdline", "/sa", utf8.string(), "/cps", "65001", file.string()});
    EXPECT_EQ(terminal->Wait(), 0) << terminal->Text();
    EXPECT_EQ(Hex(WaitForBytes(utf8, "\xe4\xb8\xad" "caf\xc3\xa9\n")), Hex("\xe4\xb8\xad" "caf\xc3\xa9\n"));
    EXPECT_EQ(Hex(ReadBytes(file)), Hex("caf\xc3\xa9\n")) << "a copy leaves the file alone";
    ASSERT_TRUE(RunProgram({"xdotool", "windowfocus", "--sync", window, "key", "--window", window, "ctrl+q"}));
    ASSERT_TRUE(editor->WaitForText("ask f.txt")) << editor->Text();
    EXPECT_EQ(AnswerQuestionAndWait(*editor, window, "d"), 0) << TraceOf(*editor);
    EXPECT_EQ(Hex(ReadBytes(file)), Hex("caf\xc3\xa9\n"));
}

// A UTF-16 LE file holding a surrogate without its other half, copied from the terminal in
// UTF-8 ("/sa COPY /cps 65001"): UTF-8 cannot hold it, so the copy has U+FFFD in its place and
// the words say so (they said nothing, as if the copy were whole).
TEST_F(CEndToEnd, AUtf8CopyOfALoneSurrogateSaysItWroteTheReplacementCharacter)
{
    const fs::path root = m_home / "surrogate";
    fs::create_directories(root);
    const fs::path file = root / "w.txt", copy = m_home / "surrogate-copy.txt";
    const std::string wide("\xFF\xFE" "a\0\0\xD8" "b\0", 8);
    std::ofstream(file, std::ios::binary) << wide;
    std::string window;
    std::unique_ptr<CChild> editor = StartOn({.file = file, .trace = true}, window);
    ASSERT_FALSE(window.empty());
    std::unique_ptr<CChild> terminal = Start({"--cmdline", "/sa", copy.string(), "/cps", "65001", file.string()});
    EXPECT_EQ(terminal->Wait(), 0) << terminal->Text();
    // The document's signature goes with it, as UTF-8's.
    const std::string copied = "\xEF\xBB\xBF" "a\xEF\xBF\xBD" "b";
    EXPECT_EQ(Hex(WaitForBytes(copy, copied)), Hex(copied));
    EXPECT_TRUE(editor->WaitForText("with one character as \u201c\uFFFD\u201d: UTF-8 cannot hold them."))
        << editor->Text();
    EXPECT_EQ(Hex(ReadBytes(file)), Hex(wide)) << "a copy leaves the file alone";
    ASSERT_TRUE(RunProgram({"xdotool", "windowfocus", "--sync", window, "key", "--window", window, "ctrl+q"}));
    EXPECT_EQ(editor->Wait(), 0) << TraceOf(*editor);
}

// Windows-1252 text for the save cases: "Café crème brûlée, naïve façade, à la carte".
const std::string LatinBytes = "Caf\xe9 cr\xe8me br\xfbl\xe9" "e, na\xefve fa\xe7" "ade, \xe0 la carte\n";

// Ctrl+S of a Windows-1252 file holding a character typed that the code page lacks asks
// before anything is written, naming the encoding and where the first such character is;
// Escape (Cancel) leaves the file as it was and the document edited; asked again, the access
// key A ("Save &Anyway") writes the file with "?" for it.
TEST_F(CEndToEnd, CtrlSOfTextTheFilesEncodingCannotHoldAsksFirst)
{
    const fs::path root = m_home / "latin";
    fs::create_directories(root);
    const fs::path file = root / "f.txt";
    const std::string& latin = LatinBytes;
    std::ofstream(file, std::ios::binary) << latin;
    std::string window;
    std::unique_ptr<CChild> editor =
        StartOn({.file = file, .args = {"-OVType", "\xe4\xb8\xad"}, .trace = true}, window);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(RunProgram({"xdotool", "windowfocus", "--sync", window, "key", "--window", window, "ctrl+s"}));
    ASSERT_TRUE(editor->WaitForText("cannot be written in the chosen encoding")) << editor->Text();
    EXPECT_TRUE(editor->WaitForText("Western European (Windows) cannot hold one character, the first on line 1, "
                                    "column 1."))
        << editor->Text();
    const std::string question = QuestionOver(editor->Pid(), window);
    ASSERT_FALSE(question.empty()) << WindowsSeen(editor->Pid());
    EXPECT_TRUE(AnswerWindow(*editor, question, "Escape"));
    EXPECT_TRUE(editor->WaitForText("answer 2")) << editor->Text();
    EXPECT_EQ(Hex(ReadBytes(file)), Hex(latin)) << "nothing written";
    ASSERT_TRUE(RunProgram({"xdotool", "windowfocus", "--sync", window, "key", "--window", window, "ctrl+s"}));
    const std::string again = QuestionOver(editor->Pid(), window);
    ASSERT_FALSE(again.empty()) << WindowsSeen(editor->Pid());
    EXPECT_TRUE(AnswerWindow(*editor, again, "a"));
    EXPECT_TRUE(editor->WaitForText("answer 6")) << editor->Text();
    EXPECT_EQ(Hex(WaitForBytes(file, "?" + latin)), Hex("?" + latin)) << "Save Anyway wrote the file";
    ASSERT_TRUE(RunProgram({"xdotool", "windowfocus", "--sync", window, "key", "--window", window, "ctrl+q"}));
    EXPECT_EQ(editor->Wait(), 0) << TraceOf(*editor);
    EXPECT_EQ(Hex(ReadBytes(file)), Hex("?" + latin));
}

// The save panel's cases, with the accessibility tree read (the save question's buttons are
// clicked inside its own window).
class CSavePanelEndToEnd : public CAccessibleEndToEnd {
protected:
    // The save panel the editor shows over window (the toolkit's own panel, transient for it),
    // waited for; empty when none came.
    static std::string PanelOver(CChild& editor, const std::string& window)
    {
        return WindowBesidesWhere(editor.Pid(), window, [&](const std::string& w) {
            std::string title;
            return TransientFor(w) == window && RunProgram({"xdotool", "getwindowname", w}, &title) &&
                   title.rfind("Save As", 0) == 0;
        });
    }
    // The panel's name field given path (its text selected and typed over) and Return, until
    // file holds want: keys sent before the field took the focus are lost, so the path is typed
    // again while the panel is still up and nothing was written after a while (never once the
    // panel has gone). A question over the panel (the toolkit's "already exists" question)
    // takes Return, which replaces. Whether file came to hold want.
    static bool SaveThroughPanel(CChild& editor, const std::string& panel, const fs::path& path,
                                 const fs::path& file, const std::string& want)
    {
        const auto shown = [&](const std::string& w) {
            const std::vector<std::string> windows = WindowsOf(editor.Pid());
            return std::find(windows.begin(), windows.end(), w) != windows.end();
        };
        for (int attempt = 0; attempt < 3 && ReadBytes(file) != want && shown(panel); ++attempt) {
            Keys(panel, {"ctrl+a"});
            Type(panel, path.string(), 20);
            Keys(panel, {"Return"});
            WaitFor([&] {
                if (const std::string replace = QuestionOver(editor.Pid(), panel, 0.1); !replace.empty())
                    AnswerWindow(editor, replace, "Return");
                return ReadBytes(file) == want || !shown(panel);
            }, 10);
        }
        return WaitFor([&] { return ReadBytes(file) == want; });
    }
};

// Save As of a Windows-1252 document to a new name with the panel's encoding as it comes: the
// panel starts from the document's encoding, so the new file holds the same Windows-1252 bytes
// (the toolkit's own panel, used where no desktop portal is, showed UTF-8 whatever it was told,
// and the copy was written in UTF-8 without a word); the old file stays as it was and the
// window names the new one.
TEST_F(CSavePanelEndToEnd, SaveAsOfAWindows1252DocumentKeepsItsEncodingByDefault)
{
    const fs::path root = m_home / "saveas";
    fs::create_directories(root);
    const fs::path file = root / "f.txt", copy = root / "g.txt";
    std::ofstream(file, std::ios::binary) << LatinBytes;
    std::string window;
    std::unique_ptr<CChild> editor = StartOn({.file = file, .trace = true}, window);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(Keys(window, {"ctrl+shift+s"}));
    const std::string panel = PanelOver(*editor, window);
    ASSERT_FALSE(panel.empty()) << WindowsSeen(editor->Pid()) << "\n" << editor->Text();
    EXPECT_TRUE(SaveThroughPanel(*editor, panel, copy, copy, LatinBytes))
        << Hex(ReadBytes(copy)) << "\n" << editor->Text();
    EXPECT_EQ(Hex(ReadBytes(file)), Hex(LatinBytes)) << "the old file stays";
    EXPECT_TRUE(WaitFor([&] {
        std::string title;
        return RunProgram({"xdotool", "getwindowname", window}, &title) && title.find("g.txt") != std::string::npos;
    })) << "the window names the new file";
    ASSERT_TRUE(SendClosingKeys(window, {"ctrl+q"}));
    EXPECT_EQ(editor->Wait(), 0) << TraceOf(*editor);
    EXPECT_EQ(Hex(ReadBytes(copy)), Hex(LatinBytes));
}

// Ctrl+S of a Windows-1252 file holding U+4E00, typed, asks about the character the code
// page lacks; its "Save in Another Encoding…" button clicked inside the question's own window
// shows the save panel proposing UTF-8 (the panel's Cancel clicked first: the file as it was,
// the document still edited); saved through it over the same name, the file holds the text in
// UTF-8 and the document is no longer edited.
TEST_F(CSavePanelEndToEnd, TheSaveQuestionsSaveInAnotherEncodingWritesUtf8ThroughThePanel)
{
    const fs::path root = m_home / "another";
    fs::create_directories(root);
    const fs::path file = root / "f.txt";
    std::ofstream(file, std::ios::binary) << LatinBytes;
    const std::string utf8 = "\xe4\xb8\x80" "Caf\xc3\xa9 cr\xc3\xa8me br\xc3\xbbl\xc3\xa9" "e, na\xc3\xafve "
                             "fa\xc3\xa7" "ade, \xc3\xa0 la carte\n";
    std::string window;
    std::unique_ptr<CChild> editor = StartOn({.file = file, .args = {"-OVType", "\xe4\xb8\x80"}}, window);
    ASSERT_FALSE(window.empty());
    const auto edited = [&] {
        std::string title;
        return RunProgram({"xdotool", "getwindowname", window}, &title) && title.find("\u2022") != std::string::npos;
    };
    ASSERT_TRUE(WaitFor(edited)) << "the typed character edits the document";
    for (const bool save : {false, true}) {
        SCOPED_TRACE(save ? "saved through the panel" : "the panel cancelled");
        ASSERT_TRUE(Keys(window, {"ctrl+s"}));
        const std::string question = QuestionOver(editor->Pid(), window);
        ASSERT_FALSE(question.empty()) << WindowsSeen(editor->Pid());
        ASSERT_TRUE(WaitFor([&] { return !Find("push button", "Another Encoding", 2).empty(); })) << Screen();
        ASSERT_TRUE(ClickNamed("push button", "Save in Another Encoding", question)) << Screen();
        const std::string panel = PanelOver(*editor, window);
        ASSERT_FALSE(panel.empty()) << WindowsSeen(editor->Pid());
        if (!save) {
            ASSERT_TRUE(WaitFor([&] { return !Find("push button", "Cancel", 2).empty(); })) << Screen();
            ASSERT_TRUE(ClickNamed("push button", "Cancel", panel)) << Screen();
            ASSERT_TRUE(WaitFor([&] {
                const std::vector<std::string> shown = WindowsOf(editor->Pid());
                return std::find(shown.begin(), shown.end(), panel) == shown.end();
            })) << "Cancel closes the panel\n" << WindowsSeen(editor->Pid());
            EXPECT_EQ(Hex(ReadBytes(file)), Hex(LatinBytes)) << "nothing written";
            EXPECT_TRUE(edited()) << "the document is still edited";
            continue;
        }
        // The panel's encoding as it comes (UTF-8 in place of the one refused).
        EXPECT_TRUE(SaveThroughPanel(*editor, panel, file, file, utf8)) << Hex(ReadBytes(file));
        EXPECT_TRUE(WaitFor([&] { return !edited(); })) << "saved: no longer edited";
    }
    ASSERT_TRUE(SendClosingKeys(window, {"ctrl+q"}));
    EXPECT_EQ(editor->Wait(), 0) << editor->Text();
    EXPECT_EQ(Hex(ReadBytes(file)), Hex(utf8));
}

// The save question's "Cancel" button clicked inside the question's own window writes
// nothing: the file as it was and the document still edited; the quit then asks, and "Don't
// Save" leaves the file as it was.
TEST_F(CSavePanelEndToEnd, TheSaveQuestionsCancelButtonLeavesTheFileAsItWas)
{
    const fs::path root = m_home / "cancel";
    fs::create_directories(root);
    const fs::path file = root / "f.txt";
    std::ofstream(file, std::ios::binary) << LatinBytes;
    std::string window;
    std::unique_ptr<CChild> editor =
        StartOn({.file = file, .args = {"-OVType", "\xe4\xb8\x80"}, .trace = true}, window);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(Keys(window, {"ctrl+s"}));
    const std::string question = QuestionOver(editor->Pid(), window);
    ASSERT_FALSE(question.empty()) << WindowsSeen(editor->Pid());
    ASSERT_TRUE(WaitFor([&] { return !Find("push button", "Another Encoding", 2).empty(); })) << Screen();
    ASSERT_TRUE(ClickNamed("push button", "Cancel", question)) << Screen();
    EXPECT_TRUE(editor->WaitForText("answer 2")) << editor->Text();
    EXPECT_TRUE(WaitFor([&] {
        const std::vector<std::string> shown = WindowsOf(editor->Pid());
        return std::find(shown.begin(), shown.end(), question) == shown.end();
    })) << WindowsSeen(editor->Pid());
    EXPECT_EQ(Hex(ReadBytes(file)), Hex(LatinBytes)) << "nothing written";
    std::string title;
    ASSERT_TRUE(RunProgram({"xdotool", "getwindowname", window}, &title));
    EXPECT_NE(title.find("\u2022"), std::string::npos) << "still edited: " << title;
    ASSERT_TRUE(RunProgram({"xdotool", "windowfocus", "--sync", window, "key", "--window", window, "ctrl+q"}));
    ASSERT_TRUE(editor->WaitForText("ask f.txt")) << editor->Text();
    EXPECT_EQ(AnswerQuestionAndWait(*editor, window, "d"), 0) << TraceOf(*editor);
    EXPECT_EQ(Hex(ReadBytes(file)), Hex(LatinBytes));
}

// A character typed at the start of a C++ line whose indent the patterns cut (a brace under
// a statement's first line) goes where the blanks were cut: "z" before "    {" under
// "if (x)" gives "z{" (the caret was moved back by the whole cut, before the line's start, and
// the character was written there: a U+0000 in the saved line and memory overwritten). Ctrl+Z
// gives the line back with the caret where the key was typed, so a Delete there takes the
// first blank (the caret stood after the blanks given back before). With Insert on
// (overwrite mode) the character overwrites the first blank and the patterns cut the rest, in
// one step: one Ctrl+Z gives the line back whole (it gave "   {", the overwritten blank
// missing, a state never shown, and a second Ctrl+Z the line).
TEST_F(CEndToEnd, ACharacterTypedBeforeTheBlanksItsIndentCutsGoesWhereTheyWere)
{
    struct CCase {
        const char* name;
        std::vector<std::string> typing, undoing;
        std::string undone;
    };
    const std::string text = "if (x)\n    {\n";
    const CCase cases[] = {
        {"reindent", {"Down", "z", "ctrl+s"}, {"ctrl+z", "Delete", "ctrl+s"}, "if (x)\n   {\n"},
        {"overwrite", {"Down", "Insert", "z", "ctrl+s"}, {"ctrl+z", "ctrl+s"}, text},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = m_home / c.name / "f.cpp";
        std::string window;
        std::unique_ptr<CChild> editor = StartOn({.file = file, .text = text}, window);
        ASSERT_FALSE(window.empty());
        // Ctrl+Home first (the caret is there already): a window that has only just taken
        // the focus may drop the first key it gets.
        ASSERT_TRUE(RunProgram({"xdotool", "windowfocus", "--sync", window, "key", "--window", window, "ctrl+Home"}));
        const auto keys = [&](const std::vector<std::string>& sent) {
            std::vector<std::string> args = {"xdotool", "windowfocus", "--sync", window, "key",
                                             "--window", window, "--delay", "40"};
            args.insert(args.end(), sent.begin(), sent.end());
            return RunProgram(args);
        };
        ASSERT_TRUE(keys(c.typing));
        EXPECT_EQ(Hex(WaitForBytes(file, "if (x)\nz{\n")), Hex("if (x)\nz{\n")) << editor->Text();
        ASSERT_TRUE(keys(c.undoing));
        EXPECT_EQ(Hex(WaitForBytes(file, c.undone)), Hex(c.undone)) << editor->Text();
        CActions actions;
        ASSERT_TRUE(actions.Activate("quit-check", nullptr));
        EXPECT_EQ(editor->Wait(), 0) << editor->Text();
    }
}

// With Insert on (overwrite mode) a run typed over a selection, then Enter, which only goes
// to the row below: Ctrl+Z takes the run back and Ctrl+Y puts it back with the caret after
// it, where "Q" then goes (the Redo gave the caret the row Enter went to, and "Q" went to the
// end of the line below).
TEST_F(CEndToEnd, RedoOfARunTypedInOverwriteModeBeforeEnterPutsTheCaretAfterTheRun)
{
    const fs::path file = m_home / "overwrite_enter" / "f.txt";
    std::string window;
    std::unique_ptr<CChild> editor = StartOn({.file = file, .text = "ab\nxyz\nefgh\n"}, window);
    ASSERT_FALSE(window.empty());
    const std::vector<std::string> sent = {"ctrl+Home", "Insert", "Right", "shift+Right", "c", "d", "Return",
                                           "ctrl+z", "Left", "ctrl+y", "Q", "ctrl+s"};
    std::vector<std::string> args = {"xdotool", "windowfocus", "--sync", window, "key", "--window", window, "--delay",
                                     "40"};
    args.insert(args.end(), sent.begin(), sent.end());
    ASSERT_TRUE(RunProgram(args));
    const std::string saved = "acdQ\nxyz\nefgh\n";
    EXPECT_EQ(Hex(WaitForBytes(file, saved)), Hex(saved)) << editor->Text();
    CActions actions;
    ASSERT_TRUE(actions.Activate("quit-check", nullptr));
    EXPECT_EQ(editor->Wait(), 0) << editor->Text();
}

}  // namespace
