// .editorconfig end to end, on the real Orvane under Xvfb: a file opened from a folder whose
// .editorconfig says "indent_style = space" and "indent_size = 3" for its name (through a
// section of two number ranges the name's digits fit only one way) indents with three
// spaces when Tab is pressed; a file the section does not name keeps the tab of its
// configuration. Both saved with Ctrl+S. A file of a folder whose .editorconfig says
// "charset = utf-16le" is saved with Ctrl+S (File > Save) in UTF-16LE with its byte-order mark;
// a copy from the terminal keeps the document's own encoding.

#include "tests/app/e2e_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace ov::e2e;

class EditorConfigEndToEnd : public CEndToEnd {
protected:
    // Presses Tab at the start of the file's only line (unless not tab), types X, saves
    // with Ctrl+S (File > Save); answers the bytes.
    std::string TabAndSave(const fs::path& file, bool tab = true)
    {
        std::string window;
        std::unique_ptr<CChild> editor = StartOn({.file = file}, window);
        if (window.empty())
            return "(no window)";
        EXPECT_TRUE(WaitForTitle(window, file.filename().string()));
        if (tab) {
            EXPECT_TRUE(KeyInto(window, "Tab"));
        }
        EXPECT_TRUE(TypeAndWaitEdited(window, "X")) << "the typed key reached the document";
        EXPECT_TRUE(KeyInto(window, "ctrl+s"));
        std::string bytes;
        WaitFor([&] { return (bytes = ReadBytes(file)) != "text\n"; }, ChildPatience);
        CActions actions;
        EXPECT_TRUE(actions.Activate("quit-check", nullptr));
        EXPECT_EQ(editor->Wait(), 0) << editor->Text();
        return bytes;
    }
};

TEST_F(EditorConfigEndToEnd, TabIndentsAsTheFoldersEditorconfigSays)
{
    const fs::path project = m_home / "project";
    fs::create_directories(project);
    std::ofstream(project / ".editorconfig") << "root = true\n"
                                                "[log{1..3}{10..20}.txt]\n"
                                                "indent_style = space\n"
                                                "indent_size = 3\n";
    const fs::path named = project / "log115.txt", other = project / "log415.txt";
    std::ofstream(named, std::ios::binary) << "text\n";
    std::ofstream(other, std::ios::binary) << "text\n";
    EXPECT_EQ(TabAndSave(named), "   Xtext\n");
    EXPECT_EQ(TabAndSave(other), "\tXtext\n");
}

TEST_F(EditorConfigEndToEnd, FileSaveWritesTheFoldersCharset)
{
    using namespace std::literals;
    const fs::path project = m_home / "wide";
    fs::create_directories(project);
    std::ofstream(project / ".editorconfig") << "root = true\n[*.txt]\ncharset = utf-16le\n";
    const fs::path file = project / "notes.txt";
    std::ofstream(file, std::ios::binary) << "text\n";
    EXPECT_EQ(TabAndSave(file, false), "\xFF\xFEX\0t\0e\0x\0t\0\n\0"s);
}

// A copy written from the terminal ("/sa COPY" without an encoding) is in the document's
// own encoding: the folder's charset is for saving the document's file, not for a copy
// elsewhere (a UTF-8 file of Chinese text under "charset = latin1" is copied whole).
TEST_F(EditorConfigEndToEnd, ACopyFromTheTerminalKeepsTheDocumentsOwnEncoding)
{
    const fs::path project = m_home / "latin";
    fs::create_directories(project);
    std::ofstream(project / ".editorconfig") << "root = true\n[*]\ncharset = latin1\n";
    const fs::path file = project / "zh.txt", copy = m_home / "zh-copy.txt";
    const std::string text = "\xE4\xB8\xAD\xE6\x96\x87\n";
    std::ofstream(file, std::ios::binary) << text;
    std::string window;
    std::unique_ptr<CChild> editor = StartOn({.file = file}, window);
    ASSERT_FALSE(window.empty());
    EXPECT_TRUE(WaitForTitle(window, file.filename().string()));
    std::unique_ptr<CChild> terminal = Start({"--cmdline", "/sa", copy.string(), file.string()});
    EXPECT_EQ(terminal->Wait(), 0) << terminal->Text();
    EXPECT_EQ(Hex(WaitForBytes(copy, text)), Hex(text));
    EXPECT_EQ(Hex(ReadBytes(file)), Hex(text)) << "a copy leaves the file alone";
    CActions actions;
    EXPECT_TRUE(actions.Activate("quit-check", nullptr));
    EXPECT_EQ(editor->Wait(), 0) << editor->Text();
}

}  // namespace
