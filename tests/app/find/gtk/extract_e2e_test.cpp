// The Find panel's Extract button end to end, as a person uses it: the Orvane program under
// Xvfb with real keys and clicks (xdotool), read through the accessibility bus. Ctrl+F opens
// the panel; the find text typed into its Find box, a click on Extract writes the lines that
// hold a match (the extract options' default: the lines only) into a new document, which
// shows with the caret on its first line: its lines, read one by one with Down as the
// caret's line of the document's accessible, are the matching lines with their accented
// letters, a letter beyond the basic plane and a combining mark, and then the final empty
// line. The file it came from keeps its bytes; at Ctrl+Q the new document's question is
// answered Don't Save. With "File names only" as the output, the new document holds the
// file's name once.

#include "tests/app/e2e_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace ov::e2e;

class CExtractEndToEnd : public CAccessibleEndToEnd {
protected:
    // Whether a text accessible's description (the caret's line of a document) is exactly
    // line, waited for with the children's patience.
    bool CaretLineIs(const std::string& line)
    {
        return WaitFor([&] {
            const std::vector<CAccessible> found = FindAccessiblesBy(m_script, "text", line, 2, "description");
            return std::any_of(found.begin(), found.end(), [&](const CAccessible& a) { return a.name == line; });
        });
    }
    // The descriptions of the text accessibles, for a failure's message.
    std::string Descriptions()
    {
        std::string out;
        for (const CAccessible& acc : FindAccessiblesBy(m_script, "text", "", 2, "description"))
            out += acc.role + "|" + acc.name + "\n";
        return out;
    }
};

TEST_F(CExtractEndToEnd, TheFindPanelsExtractWritesTheMatchingLinesIntoANewDocument)
{
    // CR LF line ends; the last line has none. The caret starts on "beta", a line no
    // extracted line equals.
    const std::string first = "alpha needle \xc3\xa9", second = "\xf0\x90\x90\x80 needle e\xcc\x81",
                      third = "gamma needle";
    const std::string text = "beta\r\n" + first + "\r\nno match\r\n" + second + "\r\n\r\n" + third;
    const fs::path file = m_home / "extract" / "hostile.txt";
    std::string window;
    std::unique_ptr<CChild> editor = StartOn(
        {.file = file, .text = text, .trace = false, .ready = [this] { return !Find("label", "Ln 1, Col 1").empty(); }},
        window);
    ASSERT_FALSE(window.empty()) << Screen();
    ASSERT_TRUE(CaretLineIs("beta")) << Descriptions();

    // Search > Find… (Ctrl+F): the panel, its Find box emptied and "needle" typed into it.
    ASSERT_TRUE(Keys(window, {"ctrl+f"}));
    const std::string panel = OtherWindowOf(editor->Pid(), window);
    ASSERT_FALSE(panel.empty()) << "the Find panel\n" << Screen();
    std::vector<CAccessible> boxes = Find("text", "Find what:");
    std::erase_if(boxes, [](const CAccessible& a) { return a.name != "Find what:"; });
    ASSERT_FALSE(boxes.empty()) << Screen();
    ASSERT_TRUE(ClickAccessible(boxes.front(), "1", panel));
    ASSERT_TRUE(Keys(panel, {"ctrl+a", "BackSpace"}));
    ASSERT_TRUE(RunProgram({"xdotool", "type", "--window", panel, "--delay", "60", "needle"}));
    ASSERT_TRUE(ClickNamed("push button", "Extract", panel, true)) << Screen();

    // The new document: its caret on its first line, then each line in turn with Down.
    // (The widget that showed the source shows the new document: its caret's line is read
    // again, not the source's kept.)
    ASSERT_TRUE(CaretLineIs(first)) << "the new document's first line\n" << Descriptions() << Screen();
    for (const std::string& line : {second, third}) {
        ASSERT_TRUE(Keys(window, {"Down"}));
        EXPECT_TRUE(CaretLineIs(line)) << Descriptions();
    }
    ASSERT_TRUE(Keys(window, {"Down"}));
    // The status label is exactly "Ln 4, Col 1" (a label that only holds it, such as
    // "Ln 4, Col 12", does not count).
    EXPECT_TRUE(WaitFor([&] {
        const std::vector<CAccessible> labels = Find("label", "Ln 4, Col 1");
        return std::any_of(labels.begin(), labels.end(), [](const CAccessible& a) { return a.name == "Ln 4, Col 1"; });
    })) << "the final empty line is the fourth\n"
        << Screen();
    EXPECT_EQ(ReadBytes(file), text) << "the source file is as it was";

    // Ctrl+Q asks about the new document; Don't Save.
    ASSERT_TRUE(RunProgram({"xdotool", "mousemove", "--window", window, "5", "5"}));
    ASSERT_TRUE(SendClosingKeys(window, {"ctrl+q"}));
    EXPECT_EQ(AnswerQuestionAndWait(*editor, window, "d"), 0) << TraceOf(*editor);
    EXPECT_EQ(ReadBytes(file), text);
}

// With "File names only" chosen as the extract options' output (stored in the user defaults),
// the Find panel's Extract writes the file's name once into a new document, however many
// matches the file holds. (The words it tells in the source's status bar, which count the
// names written, are checked in the window tests: the new document covers that bar.)
TEST_F(CExtractEndToEnd, TheFindPanelsExtractOfFileNamesSaysHowManyNamesItWrote)
{
    const fs::path settings = m_root / "config" / "orvane";
    fs::create_directories(settings);
    std::ofstream(settings / "defaults.json", std::ios::binary) << "{\"OVExtractOutputDisplay\": 1}\n";
    const std::string text = "beta\nalpha needle\nno match\nneedle needle\n";
    const fs::path file = m_home / "extract" / "names.txt";
    std::string window;
    std::unique_ptr<CChild> editor = StartOn(
        {.file = file, .text = text, .trace = false, .ready = [this] { return !Find("label", "Ln 1, Col 1").empty(); }},
        window);
    ASSERT_FALSE(window.empty()) << Screen();
    ASSERT_TRUE(CaretLineIs("beta")) << Descriptions();

    ASSERT_TRUE(Keys(window, {"ctrl+f"}));
    const std::string panel = OtherWindowOf(editor->Pid(), window);
    ASSERT_FALSE(panel.empty()) << "the Find panel\n" << Screen();
    std::vector<CAccessible> boxes = Find("text", "Find what:");
    std::erase_if(boxes, [](const CAccessible& a) { return a.name != "Find what:"; });
    ASSERT_FALSE(boxes.empty()) << Screen();
    ASSERT_TRUE(ClickAccessible(boxes.front(), "1", panel));
    ASSERT_TRUE(Keys(panel, {"ctrl+a", "BackSpace"}));
    ASSERT_TRUE(RunProgram({"xdotool", "type", "--window", panel, "--delay", "60", "needle"}));
    ASSERT_TRUE(ClickNamed("push button", "Extract", panel, true)) << Screen();

    // The new document holds the file's name once, and its final empty line.
    ASSERT_TRUE(CaretLineIs(file.string() + ": ")) << "the new document's first line\n" << Descriptions() << Screen();
    ASSERT_TRUE(Keys(window, {"Down"}));
    EXPECT_TRUE(WaitFor([&] {
        const std::vector<CAccessible> labels = Find("label", "Ln 2, Col 1");
        return std::any_of(labels.begin(), labels.end(), [](const CAccessible& a) { return a.name == "Ln 2, Col 1"; });
    })) << "one name, then the final empty line\n"
        << Screen();
    EXPECT_EQ(ReadBytes(file), text) << "the source file is as it was";

    // Ctrl+Q asks about the new document; Don't Save.
    ASSERT_TRUE(RunProgram({"xdotool", "mousemove", "--window", window, "5", "5"}));
    ASSERT_TRUE(SendClosingKeys(window, {"ctrl+q"}));
    EXPECT_EQ(AnswerQuestionAndWait(*editor, window, "d"), 0) << TraceOf(*editor);
    EXPECT_EQ(ReadBytes(file), text);
}

}  // namespace
