// Remembered carets end to end, on the real Orvane under Xvfb and a private D-Bus session,
// with "UseAttrTypes" 3 in its options: a ten-line file's caret moved to line 6 with keys,
// the file closed with Ctrl+W and handed over again from the terminal ("Orvane --cmdline
// FILE"), typing and Ctrl+S put the text at the start of line 6; after the file shrank to
// three lines outside the editor, the caret comes back clamped to the end of the text; the
// caret kept at quit comes back at the next start.

#include "tests/app/e2e_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace ov::e2e;

class FileAttrsEndToEnd : public CEndToEnd {
protected:
    // Closes the current document with Ctrl+W; other.txt is current afterwards.
    static void CloseWithKeys(const std::string& window)
    {
        ASSERT_TRUE(RunProgram({"xdotool", "key", "--window", window, "ctrl+w"}));
        ASSERT_TRUE(WaitForTitle(window, "other.txt")) << "the document closed";
    }
    // Hands file to the running editor as the terminal's `orvane FILE` does.
    void HandOver(const std::string& window, const fs::path& file)
    {
        std::unique_ptr<CChild> terminal = Start({"--cmdline", file.string()});
        EXPECT_EQ(terminal->Wait(), 0) << terminal->Text();
        ASSERT_TRUE(WaitForTitle(window, "f.txt")) << "the file opened again";
    }
};

TEST_F(FileAttrsEndToEnd, AReopenedFileGetsItsCaretBackClampedWhenTheFileShrank)
{
    const fs::path settings = m_root / "config" / "orvane";
    fs::create_directories(settings);
    std::ofstream(settings / "options.json") << "{\"UseAttrTypes\": 3}\n";
    const fs::path root = m_home / "attrs", file = root / "f.txt", other = root / "other.txt";
    fs::create_directories(root);
    std::string text;
    for (int i = 1; i <= 10; ++i)
        text += "line " + std::to_string(i) + "\n";
    std::ofstream(file, std::ios::binary) << text;
    std::ofstream(other, std::ios::binary) << "another document\n";

    // Two documents, so that closing f.txt leaves a window open.
    std::string window;
    std::unique_ptr<CChild> editor = StartOn({.file = file, .first = {other}}, window);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(WaitForTitle(window, "f.txt"));
    ASSERT_TRUE(RunProgram({"xdotool", "windowfocus", "--sync", window, "key", "--window", window, "Down", "Down", "Down",
                            "Down", "Down"}));
    CloseWithKeys(window);

    HandOver(window, file);
    ASSERT_TRUE(TypeAndWaitEdited(window, "X")) << "the typed key reached the document";
    ASSERT_TRUE(KeyInto(window, "ctrl+s"));
    std::string want = text;
    want.insert(want.find("line 6"), "X");
    EXPECT_EQ(WaitForBytes(file, want), want) << "typed at the start of line 6";

    CloseWithKeys(window);
    const std::string shrunk = "one\ntwo\nthree\n";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << shrunk;
    HandOver(window, file);
    ASSERT_TRUE(TypeAndWaitEdited(window, "Y")) << "the typed key reached the document";
    ASSERT_TRUE(KeyInto(window, "ctrl+s"));
    EXPECT_EQ(WaitForBytes(file, shrunk + "Y"), shrunk + "Y") << "typed at the end of the text";

    // Quitting remembers too: the next start puts the caret after the "Y".
    CActions actions;
    ASSERT_TRUE(actions.Activate("quit-check", nullptr));
    EXPECT_EQ(editor->Wait(), 0) << editor->Text();
    std::string again;
    editor = StartOn({.file = file, .first = {other}}, again);
    ASSERT_FALSE(again.empty());
    ASSERT_TRUE(WaitForTitle(again, "f.txt"));
    ASSERT_TRUE(TypeAndWaitEdited(again, "Z")) << "the typed key reached the document";
    ASSERT_TRUE(KeyInto(again, "ctrl+s"));
    EXPECT_EQ(WaitForBytes(file, shrunk + "YZ"), shrunk + "YZ") << "the caret kept at quit";
    ASSERT_TRUE(actions.Activate("quit-check", nullptr));
    EXPECT_EQ(editor->Wait(), 0) << editor->Text();
}

}  // namespace
