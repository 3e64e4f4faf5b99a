// Separated values end to end: the Orvane program under Xvfb opens a six-row, five-column
// CSV file from its command line ("-OVOpen") in comma mode: "app.setCsvMode" has the state
// 1, the pane's picture ("app.snapshot") shows a line at the right edge of each of the five
// columns, and CSV > Normal Mode ("app.setCsvMode" 0) takes the lines away; the file's bytes
// are untouched and the quit asks nothing (the document is unedited). The open prints when the
// first frame after the layout is painted ("OVOpen columns"). Sort > Advanced Sort… with two
// keys stored ("app.sortMulti" as its menu item runs it) closes with Return; Ctrl+S writes
// the text a stable sort by the keys gives, and one Ctrl+Z gives the file's text back.
// A column selected in text, CSV > Remove Unnecessary Quotes, Ctrl+Z and Ctrl+Y, then
// CSV > Duplicate Columns copies that one column. A value with a separator and a quote typed
// into the cell bar (which shows the selected cell) is saved quoted, and Ctrl+Z gives the old
// cell back; a cell longer than the bar holds is shown cut and never written from it; the bar
// shown again after a layout hid it shows the current cell at once. CSV > Fill > Fill, reached
// with the keys of the menu, continues two cells chosen with Shift+Down as a series for the
// count typed into its dialog, and one Ctrl+Z takes the fill back; Search > Extract Frequent
// Items, with Words clicked and a count typed, lists the most frequent words in a new document.

#include "tests/app/e2e_support.h"

#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace ov::e2e;

// The number of pixel columns of the picture in which a vertical run of at least minRun
// pixels has the grey of the column lines.
int GreyColumns(const fs::path& png, int minRun)
{
    GdkTexture* texture = gdk_texture_new_from_filename(png.c_str(), nullptr);
    if (!texture)
        return -1;
    const int width = gdk_texture_get_width(texture), height = gdk_texture_get_height(texture);
    std::vector<guchar> pixels(size_t(width) * size_t(height) * 4);
    gdk_texture_download(texture, pixels.data(), size_t(width) * 4);
    g_object_unref(texture);
    const auto grey = [&](int x, int y) {
        const guchar* p = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
        for (int k = 0; k < 3; ++k)
            if (p[k] < 0xC0 - 8 || p[k] > 0xC0 + 8)
                return false;
        return true;
    };
    int columns = 0;
    for (int x = 0; x < width; ++x) {
        int run = 0, longest = 0;
        for (int y = 0; y < height; ++y) {
            run = grey(x, y) ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        columns += longest >= minRun ? 1 : 0;
    }
    return columns;
}

// Takes the pane's picture into png; false when the editor did not write it.
bool Snapshot(CChild& editor, CActions& actions, const fs::path& png)
{
    return actions.Activate("snapshot", g_variant_new_string(png.c_str())) &&
           editor.WaitForText(" of " + png.string() + "\n");
}

// A six-row, five-column ASCII CSV.
constexpr const char* SixRowCsv = "id,city,amount,date,note\n"
                                  "1,Oslo,120,2024-01-02,first\n"
                                  "2,Lima,75,2024-02-03,second\n"
                                  "3,Pune,310,2024-03-04,third\n"
                                  "4,Kiev,42,2024-04-05,fourth\n"
                                  "5,Rome,99,2024-05-06,fifth\n";

TEST_F(CEndToEnd, ACsvFileOpensInCommaModeWithItsColumnsDrawn)
{
    const std::string text = SixRowCsv;
    const fs::path file = m_home / "csv" / "table.csv";
    std::string window;
    std::unique_ptr<CChild> editor = StartOn({.file = file, .text = text}, window);
    ASSERT_FALSE(window.empty());
    EXPECT_TRUE(editor->WaitForText("OVOpen columns ")) << editor->Text();

    CActions actions;
    // The states follow the open at idle, after its trace line: awaited, then checked.
    WaitFor([&] { return actions.State("setCsvMode") == 1 && actions.State("toggleCellMode") == 1; });
    EXPECT_EQ(actions.State("setCsvMode"), 1) << "CSV > CSV carries the check";
    EXPECT_EQ(actions.State("toggleCellMode"), 1) << "AutoCsvCell";
    // Six rows of lines at least: a run of two rows is no text glyph.
    ASSERT_TRUE(Snapshot(*editor, actions, m_root / "columns.png")) << editor->Text();
    const int inMode = GreyColumns(m_root / "columns.png", 30);

    ASSERT_TRUE(actions.Activate("setCsvMode", g_variant_new_int64(0))) << "CSV > Normal Mode";
    // The states are worked out again at idle.
    WaitFor([&] { return actions.State("setCsvMode") == 0; });
    EXPECT_EQ(actions.State("setCsvMode"), 0);
    ASSERT_TRUE(Snapshot(*editor, actions, m_root / "plain.png")) << editor->Text();
    const int plain = GreyColumns(m_root / "plain.png", 30);
    ASSERT_GE(plain, 0);
    EXPECT_EQ(inMode - plain, 5) << "one line at each column's right edge: " << inMode << " against " << plain;

    ASSERT_TRUE(actions.Activate("quit-check", nullptr));
    EXPECT_EQ(editor->Wait(), 0) << editor->Text();
    EXPECT_EQ(Hex(ReadBytes(file)), Hex(text));
}

// With "OVCsvNewMode" 2 stored, CSV > CSV Converter shows the bar on the tab-separated row;
// "Convert", found through AT-SPI and clicked with xdotool, converts the document on its work
// queue, and Ctrl+S writes the tab-separated form.
TEST_F(CEndToEnd, TheConverterBarConvertsToTabsAndCtrlSSavesThem)
{
    const char* script = std::getenv("OV_ATSPI_FIND");
    if (!script || !*script)
        GTEST_SKIP() << "OV_ATSPI_FIND names no AT-SPI script";
    const std::string text = SixRowCsv;
    std::string tabs = text;
    std::replace(tabs.begin(), tabs.end(), ',', '\t');
    const fs::path file = m_home / "convert" / "table.csv";
    std::string window;
    std::unique_ptr<CChild> editor = StartOn({.file = file, .text = text, .args = {"-OVCsvNewMode", "2"}}, window);
    ASSERT_FALSE(window.empty());
    CActions actions;
    ASSERT_TRUE(actions.Activate("csvConverter", nullptr));
    std::vector<CAccessible> buttons = FindAccessibles(script, "push button", "Convert", int(ChildPatience));
    std::erase_if(buttons, [](const CAccessible& b) { return b.name != "Convert" && b.name != "Convert Convert"; });
    ASSERT_FALSE(buttons.empty()) << "the bar's Convert button";
    const CAccessible& convert = buttons.front();
    ASSERT_TRUE(ClickAccessible(convert));
    // The save waits until the conversion gave the panes back (a busy document refuses it):
    // Ctrl+S again until the file holds the tabs.
    std::string have;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(ChildPatience);
    while (have != tabs && std::chrono::steady_clock::now() < end) {
        ASSERT_TRUE(RunProgram({"xdotool", "windowfocus", "--sync", window, "key", "--window", window, "ctrl+s"}));
        have = WaitForBytes(file, tabs, 2);
    }
    EXPECT_EQ(Hex(have), Hex(tabs)) << editor->Text();
    // The mode's state follows the conversion's end in the main loop: awaited, then checked.
    WaitFor([&] { return actions.State("setCsvMode") == 2; });
    EXPECT_EQ(actions.State("setCsvMode"), 2) << "CSV > TSV carries the check";
    ASSERT_TRUE(actions.Activate("quit-check", nullptr));
    EXPECT_EQ(editor->Wait(), 0) << editor->Text();
}

// The lines after the first sorted as a stable sort by the text of column 2 ascending, then
// the number of column 4 descending; the first line (the headings) sorts first by its text.
std::string StableSortModel(const std::string& text)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> cells;
        std::istringstream fields(line);
        for (std::string cell; std::getline(fields, cell, ',');)
            cells.push_back(cell);
        rows.push_back(cells);
    }
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        if (a[2] != b[2])
            return a[2] < b[2];
        return std::atof(a[4].c_str()) > std::atof(b[4].c_str());
    });
    std::string out;
    for (const auto& row : rows) {
        for (size_t i = 0; i < row.size(); ++i)
            out += (i ? "," : "") + row[i];
        out += "\n";
    }
    return out;
}

TEST_F(CEndToEnd, AdvancedSortByTwoStoredKeysSavesTheStableSortAndUndoesInOneStep)
{
    const std::string text = "id,note,city,date,amount\n"
                             "1,first,oslo,2024-01-02,120\n"
                             "2,second,lima,2024-02-03,75\n"
                             "3,third,pune,2024-03-04,310\n"
                             "4,fourth,lima,2024-04-05,420\n"
                             "5,fifth,oslo,2024-05-06,99\n"
                             "6,sixth,lima,2024-06-07,75\n";
    const std::string sorted = StableSortModel(text);
    ASSERT_NE(sorted, text);
    const fs::path file = m_home / "sort" / "table.csv";
    std::string window;
    // City ascending (0x80000000) and amount numbers descending (0x40000000), both used.
    std::unique_ptr<CChild> editor =
        StartOn({.file = file, .text = text, .args = {"-OVSortMultiKeys", "[[2, 2214592512], [4, 1140850688]]"}}, window);
    ASSERT_FALSE(window.empty());
    CActions actions;
    // The action is validated at idle after the open: Activate waits until it is enabled.
    ASSERT_TRUE(actions.Activate("sortMulti", g_variant_new_int64(0)));
    const std::string dialog = OtherWindowOf(editor->Pid(), window);
    ASSERT_FALSE(dialog.empty()) << "the dialog has a window of its own";
    ASSERT_TRUE(AnswerWindow(*editor, dialog, "Return")) << "Return closes the dialog";
    ASSERT_TRUE(editor->Running()) << "and the editor stays";
    ASSERT_TRUE(RunProgram({"xdotool", "windowfocus", "--sync", window, "key", "--window", window, "ctrl+s"}));
    EXPECT_EQ(WaitForBytes(file, sorted), sorted) << editor->Text();
    ASSERT_TRUE(RunProgram({"xdotool", "windowfocus", "--sync", window, "key", "--window", window, "--delay", "40",
                            "ctrl+z", "ctrl+s"}));
    EXPECT_EQ(WaitForBytes(file, text), text) << editor->Text();
    ASSERT_TRUE(actions.Activate("quit-check", nullptr));
    EXPECT_EQ(editor->Wait(), 0) << editor->Text();
}

class CCsvMenuEndToEnd : public CAccessibleEndToEnd {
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
    // The menu row that has the focus, found by the AT-SPI script; false when none has.
    bool FocusedRow(CAccessible& row)
    {
        std::vector<CAccessible> found = FindAccessiblesBy(m_script, "menu item", "", 1, "focused");
        std::erase_if(found, [](const CAccessible& a) { return a.width <= 0; });
        if (found.empty())
            return false;
        row = found.front();
        return true;
    }
    // Whether the focus is on another row than was (told apart by name and box), waited for
    // with the children's patience; now is then that row.
    bool FocusMoved(const CAccessible& was, CAccessible& now)
    {
        return WaitFor([&] {
            return FocusedRow(now) && (now.name != was.name || now.x != was.x || now.y != was.y);
        });
    }
    // A real click on the bar's title menu, then key (Down from the first row, Up from the
    // last, for a row below the screen's part of a long menu, where the wheel does not turn
    // it) pressed, each press waited for until the focus has moved, until the row named name
    // has the focus, and Return; ran is that row. False when the title is not found, the
    // focus does not move or the row is never reached.
    bool RunMenuRowByKeys(const std::string& menu, const std::string& name, const std::string& key,
                          CAccessible& ran)
    {
        std::vector<CAccessible> titles = Find("menu item", menu);
        std::erase_if(titles, [&](const CAccessible& a) { return a.name != menu; });
        if (titles.empty() || !ClickAccessible(titles.front()))
            return false;
        CAccessible now;
        FocusedRow(now);
        for (int turn = 0; turn < 60; ++turn) {
            CAccessible next;
            if (!RunProgram({"xdotool", "key", key}) || !FocusMoved(now, next))
                return false;
            now = next;
            if (now.name == name) {
                ran = now;
                return RunProgram({"xdotool", "key", "Return"});
            }
        }
        return false;
    }
    // Whether an entry of the editor holds exactly text (the cell bar's contents), looked
    // for with the children's patience.
    bool BarHolds(const std::string& text)
    {
        return WaitFor([&] {
            for (const CAccessible& acc : FindAccessiblesBy(m_script, "*", text, 2, "text")) {
                const size_t eq = acc.name.find('=');  // "name=text"
                if (eq != std::string::npos && acc.name.substr(eq + 1) == text)
                    return true;
            }
            return false;
        });
    }
    // The editor on file in comma mode with cell mode as cellMode asks.
    std::unique_ptr<CChild> StartInCells(const fs::path& file, const std::string& text, std::string& window,
                                         CActions& actions, bool cellMode = true)
    {
        std::unique_ptr<CChild> editor = StartOn({.file = file, .text = text}, window);
        if (window.empty())
            return editor;
        WaitFor([&] { return actions.State("setCsvMode") == 1; });
        if (actions.State("setCsvMode") != 1) {
            EXPECT_TRUE(actions.Activate("setCsvMode", g_variant_new_int64(1))) << "CSV > Comma";
            WaitFor([&] { return actions.State("setCsvMode") == 1; });
        }
        EXPECT_EQ(actions.State("setCsvMode"), 1) << "comma mode: " << editor->Text();
        if ((actions.State("toggleCellMode") == 1) != cellMode) {
            EXPECT_TRUE(actions.Activate("toggleCellMode", nullptr));
            WaitFor([&] { return (actions.State("toggleCellMode") == 1) == cellMode; });
        }
        EXPECT_EQ(actions.State("toggleCellMode") == 1, cellMode) << "cell mode: " << editor->Text();
        return editor;
    }
};

// Cell selection mode off, the caret in column 0: CSV > Select Column clicked with the
// pointer, CSV > Remove Unnecessary Quotes, Ctrl+Z and Ctrl+Y typed, Ctrl+S (the quotes are
// gone again), then CSV > Duplicate Column: the column Redo gave back selected is copied, not
// the columns the old text's box would reach into.
TEST_F(CCsvMenuEndToEnd, DuplicateColumnsAfterUndoAndRedoOfRemoveQuotesCopiesTheSelectedColumn)
{
    const std::string text = "\"a\",\"b\",c\n\"d\",\"e\",f\n\"g\",\"h\",i\n\"j\",\"k\",l\n";
    const std::string unquoted = "a,b,c\nd,e,f\ng,h,i\nj,k,l\n";
    const std::string duplicated = "a,a,b,c\nd,d,e,f\ng,g,h,i\nj,j,k,l\n";
    const fs::path file = m_home / "quotes" / "table.csv";
    std::string window;
    std::unique_ptr<CChild> editor = StartOn({.file = file, .text = text}, window);
    ASSERT_FALSE(window.empty());
    CActions actions;
    WaitFor([&] { return actions.State("setCsvMode") == 1; });
    ASSERT_EQ(actions.State("setCsvMode"), 1) << "comma mode: " << editor->Text();
    if (actions.State("toggleCellMode") == 1) {
        ASSERT_TRUE(actions.Activate("toggleCellMode", nullptr));
        WaitFor([&] { return actions.State("toggleCellMode") == 0; });
    }
    ASSERT_EQ(actions.State("toggleCellMode"), 0) << "cell selection mode is off";
    ASSERT_TRUE(ClickMenuRow("CSV", "Select Column")) << "CSV > Select Column";
    // (The row lies below the screen's part of the long CSV menu, and the menu takes no
    // wheel there: the command runs as its menu item runs it.)
    ASSERT_TRUE(actions.Activate("csvMenuCommand", g_variant_new_int64(7))) << "CSV > Remove Unnecessary Quotes";
    ASSERT_TRUE(RunProgram({"xdotool", "windowfocus", "--sync", window, "key", "--window", window, "--delay", "40",
                            "ctrl+z", "ctrl+y", "ctrl+s"}));
    ASSERT_EQ(Hex(WaitForBytes(file, unquoted)), Hex(unquoted)) << editor->Text();
    ASSERT_TRUE(actions.Activate("csvMenuCommand", g_variant_new_int64(10))) << "CSV > Duplicate Column";
    ASSERT_TRUE(RunProgram({"xdotool", "windowfocus", "--sync", window, "key", "--window", window, "ctrl+s"}));
    EXPECT_EQ(Hex(WaitForBytes(file, duplicated)), Hex(duplicated)) << editor->Text();
    ASSERT_TRUE(actions.Activate("quit-check", nullptr));
    EXPECT_EQ(editor->Wait(), 0) << editor->Text();
}

// Cell mode on: Right selects the cell "city", and the cell bar (the entry named "Cell" in
// the toolbar area) shows it; a click into the bar and typed keys give it x,"y and Return
// writes it: Ctrl+S saves the cell quoted with its quote doubled, and Ctrl+Z then Ctrl+S give
// the file's old text back.
TEST_F(CCsvMenuEndToEnd, ACellBarValueWithASeparatorAndAQuoteIsSavedQuotedAndUndone)
{
    const std::string text = SixRowCsv;
    std::string written = text;
    written.replace(written.find("city"), 4, "\"x,\"\"y\"");
    const fs::path file = m_home / "cellbar" / "table.csv";
    std::string window;
    CActions actions;
    std::unique_ptr<CChild> editor = StartInCells(file, text, window, actions);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(RunProgram({"xdotool", "windowfocus", "--sync", window, "key", "--window", window, "Right"}));
    ASSERT_TRUE(BarHolds("city")) << "the bar shows the selected cell\n" << Screen();
    ASSERT_TRUE(ClickNamed("text", "Cell", {}, true)) << Screen();
    ASSERT_TRUE(RunProgram({"xdotool", "key", "--delay", "40", "ctrl+a", "BackSpace"}));
    ASSERT_TRUE(RunProgram({"xdotool", "type", "--delay", "40", "x,\"y"}));
    ASSERT_TRUE(RunProgram({"xdotool", "key", "--delay", "40", "Return", "ctrl+s"}));
    EXPECT_EQ(Hex(WaitForBytes(file, written)), Hex(written)) << editor->Text();
    ASSERT_TRUE(RunProgram({"xdotool", "key", "--delay", "40", "ctrl+z", "ctrl+s"}));
    EXPECT_EQ(Hex(WaitForBytes(file, text)), Hex(text)) << editor->Text();
    ASSERT_TRUE(actions.Activate("quit-check", nullptr));
    EXPECT_EQ(editor->Wait(), 0) << editor->Text();
}

// A cell longer than the bar's entry holds is shown cut (its first characters and an
// ellipsis) and read-only: a key typed into the bar and Return write nothing, and the keys go
// back to the pane. Right then selects the next cell, whose new value the bar writes, and
// Ctrl+S saves the long cell whole beside it; Ctrl+Z and Ctrl+S give the file back.
TEST_F(CCsvMenuEndToEnd, ACellLongerThanTheCellBarHoldsIsNeverWrittenFromIt)
{
    const std::string longCell(65535, 'x');
    const std::string text = "id,long,z\n1," + longCell + ",3\n2,b,c\n3,d,e\n";
    std::string written = text;
    written.replace(written.find(",3\n"), 2, ",9");
    const fs::path file = m_home / "cellbar-long" / "table.csv";
    std::string window;
    CActions actions;
    std::unique_ptr<CChild> editor = StartInCells(file, text, window, actions);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(RunProgram({"xdotool", "windowfocus", "--sync", window, "key", "--window", window, "Down", "Right"}));
    ASSERT_TRUE(BarHolds(std::string(200, 'x') + "\u2026")) << "the bar shows the long cell cut\n" << Screen();
    ASSERT_TRUE(ClickNamed("text", "Cell", {}, true)) << Screen();
    ASSERT_TRUE(RunProgram({"xdotool", "key", "--delay", "40", "End", "y", "Return"}));
    // The keys are the pane's again: Right selects the cell "3", which the bar then writes.
    ASSERT_TRUE(RunProgram({"xdotool", "key", "--delay", "40", "Right"}));
    ASSERT_TRUE(BarHolds("3")) << Screen();
    ASSERT_TRUE(ClickNamed("text", "Cell", {}, true)) << Screen();
    ASSERT_TRUE(RunProgram({"xdotool", "key", "--delay", "40", "ctrl+a", "BackSpace", "9", "Return", "ctrl+s"}));
    EXPECT_EQ(WaitForBytes(file, written) == written, true) << "the long cell stays whole\n" << editor->Text();
    ASSERT_TRUE(RunProgram({"xdotool", "key", "--delay", "40", "ctrl+z", "ctrl+s"}));
    EXPECT_EQ(WaitForBytes(file, text) == text, true) << editor->Text();
    ASSERT_TRUE(actions.Activate("quit-check", nullptr));
    EXPECT_EQ(editor->Wait(), 0) << editor->Text();
}

// The cell bar hidden (the Focus Mode layout hides it) while cell mode comes on and the caret
// goes to the cell "city": leaving the layout shows the bar again with that cell's text at
// once, without a move of the caret.
TEST_F(CCsvMenuEndToEnd, TheCellBarShownAgainShowsTheCurrentCellAtOnce)
{
    const std::string text = SixRowCsv;
    const fs::path file = m_home / "cellbar-shown" / "table.csv";
    std::string window;
    CActions actions;
    std::unique_ptr<CChild> editor = StartInCells(file, text, window, actions, false);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(actions.Activate("toggleLayoutOfKey", g_variant_new_int64(2))) << "Focus Mode";
    ASSERT_TRUE(actions.Activate("toggleCellMode", nullptr));
    WaitFor([&] { return actions.State("toggleCellMode") == 1; });
    ASSERT_EQ(actions.State("toggleCellMode"), 1);
    ASSERT_TRUE(RunProgram({"xdotool", "windowfocus", "--sync", window, "key", "--window", window, "Right"}));
    EXPECT_TRUE(Find("text", "Cell", 2).empty()) << "no cell bar in Focus Mode\n" << Screen();
    ASSERT_TRUE(actions.Activate("toggleLayoutOfKey", g_variant_new_int64(2))) << "Focus Mode left";
    EXPECT_TRUE(BarHolds("city")) << "the bar is back with the selected cell\n" << Screen();
    ASSERT_TRUE(actions.Activate("quit-check", nullptr));
    EXPECT_EQ(editor->Wait(), 0) << editor->Text();
}

// Two cells "1" and "2" chosen with Shift+Down in cell mode, CSV > Fill > Fill clicked: the
// Fill dialog proposes Down; "3" typed into its count of cells and OK clicked fills three
// cells below as the series goes on. Ctrl+S saves them, one Ctrl+Z and Ctrl+S give the file
// back.
TEST_F(CCsvMenuEndToEnd, FillFromTheCsvMenuContinuesTwoCellsAsASeriesAndOneUndoTakesItBack)
{
    const std::string text = "1\n2\n\n\n\n\n";
    const std::string filled = "1\n2\n3\n4\n5\n\n";
    const fs::path file = m_home / "fill" / "series.csv";
    std::string window;
    CActions actions;
    std::unique_ptr<CChild> editor = StartInCells(file, text, window, actions);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(Keys(window, {"ctrl+Home", "shift+Down"}));
    // (Fill lies below the screen's part of the long CSV menu, where the wheel does not
    // turn it: the keys go down to it.)
    CAccessible outer;
    ASSERT_TRUE(RunMenuRowByKeys("CSV", "Fill", "Down", outer)) << "CSV > Fill\n" << Screen();
    // The submenu opens with the focus on its first row, Fill, which Return runs.
    CAccessible first;
    ASSERT_TRUE(FocusMoved(outer, first)) << "the Fill submenu\n" << Screen();
    ASSERT_EQ(first.name, "Fill") << Screen();
    ASSERT_TRUE(RunProgram({"xdotool", "key", "Return"})) << "CSV > Fill > Fill";
    const std::string dialog = OtherWindowOf(editor->Pid(), window);
    ASSERT_FALSE(dialog.empty()) << "the Fill dialog\n" << Screen();
    std::vector<CAccessible> down = Find("check box", "Down");
    std::erase_if(down, [](const CAccessible& a) { return a.name != "Down"; });
    ASSERT_FALSE(down.empty()) << Screen();
    EXPECT_TRUE(WaitFor([&] {
        const std::vector<CAccessible> on = FindAccessiblesBy(m_script, "check box", "Down", 2, "checked");
        return std::any_of(on.begin(), on.end(), [](const CAccessible& a) { return a.name == "Down"; });
    })) << "the dialog proposes Down\n" << Screen();
    std::vector<CAccessible> count = Find("text", "Cells:");
    std::erase_if(count, [](const CAccessible& a) { return a.name != "Cells:"; });
    ASSERT_FALSE(count.empty()) << Screen();
    ASSERT_TRUE(ClickAccessible(count.front(), "1", dialog));
    ASSERT_TRUE(Keys(dialog, {"ctrl+a", "BackSpace", "3"}));
    ASSERT_TRUE(ClickNamed("push button", "OK", dialog, true)) << Screen();
    ASSERT_TRUE(Keys(window, {"ctrl+s"}));
    EXPECT_EQ(Hex(WaitForBytes(file, filled)), Hex(filled)) << editor->Text();
    ASSERT_TRUE(Keys(window, {"ctrl+z", "ctrl+s"}));
    EXPECT_EQ(Hex(WaitForBytes(file, text)), Hex(text)) << editor->Text();
    ASSERT_TRUE(actions.Activate("quit-check", nullptr));
    EXPECT_EQ(editor->Wait(), 0) << editor->Text();
}

// Search > Extract Frequent Items clicked over a plain text: Words ticked with a click and
// "2" typed as the number of items, OK clicked: a new document lists the two most frequent
// words with their counts, most frequent first, and its final empty line; the file keeps its
// bytes; at Ctrl+Q the new document's question is answered Don't Save.
TEST_F(CCsvMenuEndToEnd, ExtractFrequentFromTheSearchMenuListsTheMostFrequentWords)
{
    const std::string text = "b a b\nc b a\n";
    const fs::path file = m_home / "frequent" / "words.txt";
    std::string window;
    std::unique_ptr<CChild> editor = StartOn(
        {.file = file, .text = text, .trace = false, .ready = [this] { return !Find("label", "Ln 1, Col 1").empty(); }},
        window);
    ASSERT_FALSE(window.empty()) << Screen();
    // (The row is the last of the long Search menu, below the screen's part of it: Up from
    // the top reaches it.)
    CAccessible ran;
    ASSERT_TRUE(RunMenuRowByKeys("Search", "Extract Frequent Items", "Up", ran))
        << "Search > Extract Frequent Items\n" << Screen();
    const std::string dialog = OtherWindowOf(editor->Pid(), window);
    ASSERT_FALSE(dialog.empty()) << "the Extract Frequent Items dialog\n" << Screen();
    ASSERT_TRUE(ClickNamed("check box", "Words", dialog, true)) << Screen();
    std::vector<CAccessible> count = Find("text", "Number of items:");
    std::erase_if(count, [](const CAccessible& a) { return a.name != "Number of items:"; });
    ASSERT_FALSE(count.empty()) << Screen();
    ASSERT_TRUE(ClickAccessible(count.front(), "1", dialog));
    ASSERT_TRUE(Keys(dialog, {"ctrl+a", "BackSpace", "2"}));
    ASSERT_TRUE(ClickNamed("push button", "OK", dialog, true)) << Screen();

    // The new document, its caret on its first line, then each line in turn with Down.
    ASSERT_TRUE(CaretLineIs("b,3")) << "the new document's first line\n" << Screen();
    ASSERT_TRUE(Keys(window, {"Down"}));
    EXPECT_TRUE(CaretLineIs("a,2")) << Screen();
    ASSERT_TRUE(Keys(window, {"Down"}));
    EXPECT_TRUE(WaitFor([&] {
        const std::vector<CAccessible> labels = Find("label", "Ln 3, Col 1");
        return std::any_of(labels.begin(), labels.end(), [](const CAccessible& a) { return a.name == "Ln 3, Col 1"; });
    })) << "the third line is the final empty one: c is cut\n"
        << Screen();
    EXPECT_EQ(ReadBytes(file), text) << "the source file is as it was";

    ASSERT_TRUE(RunProgram({"xdotool", "mousemove", "--window", window, "5", "5"}));
    ASSERT_TRUE(SendClosingKeys(window, {"ctrl+q"}));
    EXPECT_EQ(AnswerQuestionAndWait(*editor, window, "d"), 0) << TraceOf(*editor);
    EXPECT_EQ(ReadBytes(file), text);
}

}  // namespace
