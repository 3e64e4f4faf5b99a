// The find bar end to end, as a person uses it: the Orvane program under Xvfb with real keys
// and clicks (xdotool), read through the accessibility bus. Ctrl+D shows the bar with the word
// at the caret; with incremental find switched on by its button, typing "beta" selects the
// match and the pane's picture shows the find colour on it and on another occurrence; F3,
// Shift+F3, Return and Shift+Return move between the matches; the match-case button changes
// the match found; Escape gives the keys back to the text; an absent word says so in the
// status bar; View > Find Bar hides and shows the bar; and "Orvane --cmdline /ri word file"
// from a terminal selects the match in the running editor; Ctrl+Q then asks about the edited
// document. The bar's Replace Dialog button shows the replace row, whose Replace, Replace All and the terminal's
// replace change the text, one undo taking Replace All back; its Replace All of an expression
// that matches the empty string takes an empty line too, and its Replace of a selected match
// with the line anchors at the selection's edges (the advanced options' check box) replaces it.
// A button the bar has no room for is listed in the chevron's menu alone.

#include "tests/app/e2e_support.h"
#include "tests/support/text/said_in_words.h"

#include <X11/Xlib.h>
#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace ov::e2e;

class CFindBarEndToEnd : public CAccessibleEndToEnd {
protected:
    // Whether the editor's accessibles, read whole, show the status bar's caret position and
    // no push button named name: a query that failed or read nothing never counts as gone.
    bool ButtonGone(const std::string& name)
    {
        for (int tries = 0; tries < 20; ++tries) {
            bool status = false, button = false;
            for (const CAccessible& acc : Find("*", "", 2)) {
                status |= acc.role == "label" && acc.name.rfind("Ln ", 0) == 0;
                button |= acc.role == "push button" && acc.name.find(name) != std::string::npos;
            }
            if (status && !button)
                return true;
        }
        return false;
    }
    // A real click on the row named name (after its check mark) of the menu under the button
    // named menuButton. The accessibility tree places a popover's rows as if the popover began
    // at its button's top; it is drawn 2 points below the button, so the click goes that much
    // lower.
    bool ClickMenuRow(const std::string& menuButton, const std::string& name)
    {
        const std::vector<CAccessible> buttons = Find("push button", menuButton);
        std::vector<CAccessible> rows = Find("push button", name);
        // A row's title follows the check mark of a toggle that is on, or the spaces in its place.
        const auto title = [](const std::string& row) {
            std::string_view t = row;
            if (t.rfind("\u2713", 0) == 0)
                t.remove_prefix(std::string_view("\u2713").size());
            return t.substr(std::min(t.find_first_not_of(' '), t.size()));
        };
        std::erase_if(rows, [&](const CAccessible& a) { return title(a.name).rfind(name, 0) != 0; });
        if (buttons.empty() || rows.empty())
            return false;
        const CAccessible& row = rows.front();
        const int below = buttons.front().height + 2;
        return ClickAccessible(row, "1", {}, below);
    }
    // A real click on the bar's button named name where the bar shows it, else on its row in
    // the menu of the "More Buttons" chevron, opened by a real click, as a user reaches it.
    bool ClickOnTheBarOrBehindTheChevron(const std::string& name)
    {
        const std::vector<std::string> shown = BarWidgetsShown();
        if (std::find(shown.begin(), shown.end(), "push button|" + name) != shown.end())
            return ClickToggle(name);
        return ClickToggle("More Buttons") && ClickMenuRow("More Buttons", name);
    }
    // The editor started on a new file holding text, its window in window (empty when it did
    // not come up with the caret at the start). With trace, its standard error is read with its
    // standard output, but only while the case waits for a text: the toolkit warns there at every
    // accessible whose place on the screen is read, and a case that reads the whole tree many
    // times over fills the pipe and stops the editor in its write (keys and the tree's queries
    // then go unanswered). Such a case starts it without.
    std::unique_ptr<CChild> OpenInEditor(const fs::path& file, const std::string& text, std::string& window,
                                         bool trace = true)
    {
        return StartOn(
            {.file = file, .text = text, .trace = trace, .ready = [this] { return StatusShows("Ln 1, Col 1"); }}, window);
    }
    // The editor started on file, written with 12,000 lines of 100 bytes (1.2 MB, past the
    // read-in-place size of 1 MiB the options file sets: its lines are read in place), the
    // lines of needles holding "needle" at column 11 and, with twice, at column 51 too; its
    // window in window (empty when it did not come up with the caret at the start).
    std::unique_ptr<CChild> OpenReadInPlace(const fs::path& file, const std::function<bool(int)>& needles, bool twice,
                                            std::string& text, std::string& window)
    {
        const fs::path settings = m_root / "config" / "orvane";
        fs::create_directories(settings);
        std::ofstream(settings / "options.json") << "{\"TempFileSize\": 1}\n";
        text.clear();
        for (int i = 0; i < 12000; ++i) {
            std::string line(99, 'x');
            if (needles(i)) {
                line.replace(10, 6, "needle");
                if (twice)
                    line.replace(50, 6, "needle");
            }
            text += line + "\n";
        }
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
        return StartOn({.file = file, .trace = true, .ready = [this] { return StatusShows("Ln 1, Col 1"); }}, window);
    }
    // Whether the status bar shows text (a label of the window).
    bool StatusShows(const std::string& text) { return !Find("label", text).empty(); }
    // Whether the window's title marks its document edited (read once).
    static bool TitleMarksEdited(const std::string& window)
    {
        std::string title;
        return RunProgram({"xdotool", "getwindowname", window}, &title) && title.find("\u2022") != std::string::npos;
    }
    // A real click on the push button named name (one named exactly so first, else the first
    // whose name holds it; ClickNamed).
    bool ClickToggle(const std::string& name) { return ClickNamed("push button", name); }
    // The focused accessible as "role|name" ("none" for none); a document's text reads
    // "text|document" (its name holds the caret's place).
    std::string Focused()
    {
        const std::vector<CAccessible> found = FindAccessiblesBy(m_script, "*", "", 5, "focused");
        if (found.empty())
            return "none";
        const CAccessible& a = found.back();
        return a.role + "|" + (a.name.find(", line ") != std::string::npos ? std::string("document") : a.name);
    }
    // What the find bar shows, left to right, as "role|name": the boxes and the buttons inside
    // the bar's extents. A button without room keeps the place it had (its accessible says so)
    // but is kept off screen behind the chevron: what reaches into the chevron is not shown.
    std::vector<std::string> BarWidgetsShown(const std::string& type = "OvFindBar")
    {
        const std::vector<CAccessible> bars = Find("tool bar", type);
        if (bars.size() != 1)
            return {};
        const CAccessible& bar = bars.front();
        std::vector<CAccessible> shown;
        for (const CAccessible& a : Find("*", "", 2)) {
            const bool kind = a.role == "text" || a.role == "push button" || a.role == "toggle button" ||
                              a.role == "combo box";
            const bool inside = a.width > 0 && a.height > 0 && a.x >= bar.x && a.x + a.width <= bar.x + bar.width + 1 &&
                                a.y >= bar.y && a.y + a.height <= bar.y + bar.height + 1;
            if (kind && inside)
                shown.push_back(a);
        }
        std::stable_sort(shown.begin(), shown.end(), [](const CAccessible& a, const CAccessible& b) { return a.x < b.x; });
        const auto chevron = std::find_if(shown.begin(), shown.end(),
                                          [](const CAccessible& a) { return a.name == "More Buttons"; });
        if (chevron != shown.end()) {
            const int chevronX = chevron->x;
            std::erase_if(shown, [&](const CAccessible& a) { return a.name != "More Buttons" && a.x + a.width > chevronX; });
        }
        std::vector<std::string> names;
        for (const CAccessible& a : shown)
            names.push_back(a.role + "|" + a.name);
        return names;
    }
    // The focus now and after each of presses real presses of key (Tab, Shift+Tab) to window,
    // in the order met (Focused's words).
    void Walk(const std::string& window, const std::string& key, size_t presses, std::vector<std::string>& met)
    {
        met = {Focused()};
        for (size_t i = 0; i < presses; ++i) {
            ASSERT_TRUE(Keys(window, {key}));
            met.push_back(Focused());
        }
    }
    // From the focus on the bar's first widget, Tab and Shift+Tab each walk expected (the bar's
    // widgets in their order) once over, one press a widget: Tab forward, Shift+Tab back.
    void WalkOverAndBack(const std::string& window, const std::vector<std::string>& expected)
    {
        std::vector<std::string> forward, backward;
        ASSERT_NO_FATAL_FAILURE(Walk(window, "Tab", expected.size() - 1, forward));
        EXPECT_EQ(forward, expected) << "Tab over the bar";
        ASSERT_NO_FATAL_FAILURE(Walk(window, "shift+Tab", expected.size() - 1, backward));
        std::reverse(backward.begin(), backward.end());
        EXPECT_EQ(backward, expected) << "Shift+Tab back over the bar";
    }
    // From the bar's first widget, Tab to its last one (the end of walk) and once more: the
    // text takes the keys; the Tab it took as typing is undone.
    void TabOutAtTheEnd(const std::string& window, const std::vector<std::string>& walk)
    {
        for (size_t i = 1; i < walk.size(); ++i)
            ASSERT_TRUE(Keys(window, {"Tab"}));
        ASSERT_EQ(Focused(), walk.back());
        ASSERT_TRUE(Keys(window, {"Tab"}));
        EXPECT_EQ(Focused(), "text|document") << "Tab from the bar's last widget goes to the text";
        ASSERT_TRUE(Keys(window, {"ctrl+z"}));  // the text took nothing it keeps
    }
    // The pointer off the bars, then Ctrl+Q: the editor ends with 0 and file still holds bytes.
    void QuitLeaving(CChild& editor, const std::string& window, const fs::path& file, const std::string& bytes)
    {
        ASSERT_TRUE(RunProgram({"xdotool", "mousemove", "--window", window, "5", "5"}));
        ASSERT_TRUE(SendClosingKeys(window, {"ctrl+q"}));
        EXPECT_EQ(editor.Wait(), 0) << TraceOf(editor);
        EXPECT_EQ(ReadBytes(file), bytes);
    }
    // Ctrl+D shows the find bar (the keys in its find box).
    void ShowTheBar(const std::string& window)
    {
        ASSERT_TRUE(Keys(window, {"ctrl+d"}));
        ASSERT_FALSE(Find("push button", "Incremental Search").empty()) << "the bar is shown\n" << Screen();
    }
    // The bar with its replace row: Ctrl+D, the window made wide enough for the whole bar, and
    // a real click on the bar's Replace Dialog button.
    void ShowTheReplaceRow(const std::string& window)
    {
        ASSERT_TRUE(Keys(window, {"ctrl+d"}));
        ASSERT_TRUE(RunProgram({"xdotool", "windowsize", "--sync", window, "1900", "700"}));
        ASSERT_TRUE(ClickToggle("Replace Dialog")) << "the bar's replace mode\n" << Screen();
        ASSERT_FALSE(Find("push button", "Replace All").empty()) << "the replace row shows\n" << Screen();
    }
    // Ctrl+D puts the keyboard focus in the bar's find box (waited for); the find text is
    // typed there, Tab goes on to the replace box and the replacement is typed.
    void TypeFindAndReplacement(const std::string& window, const std::string& find, const std::string& with)
    {
        ASSERT_TRUE(Keys(window, {"ctrl+d"}));
        ASSERT_TRUE(WaitFor([&] { return Focused() == "text|Find"; })) << Focused() << "\n" << Screen();
        ASSERT_TRUE(Type(window, find));
        ASSERT_TRUE(Keys(window, {"Tab"}));
        ASSERT_TRUE(Type(window, with));
    }
    // The file written with text and opened in the editor (its window in window), nothing to
    // undo after the open, the replace row shown and find and its replacement typed there.
    void OpenWithTheReplaceRowTyped(const fs::path& file, const std::string& text, const std::string& find,
                                    const std::string& with, std::unique_ptr<CChild>& editor, std::string& window)
    {
        editor = OpenInEditor(file, text, window);
        ASSERT_FALSE(window.empty());
        CActions actions(*editor);
        EXPECT_FALSE(actions.Enabled("undo")) << "nothing to undo after the open";
        ASSERT_NO_FATAL_FAILURE(ShowTheReplaceRow(window)) << editor->Text();
        ASSERT_NO_FATAL_FAILURE(TypeFindAndReplacement(window, find, with));
    }
    // Escape gives the keys to the text, so that Edit > Undo speaks for the document, not for
    // the find box: the title then has no edited mark and Undo is disabled.
    void ExpectUneditedWithTheKeysInTheText(const std::string& window, CActions& actions)
    {
        ASSERT_TRUE(Keys(window, {"Escape"}));
        ASSERT_TRUE(WaitFor([&] { return Focused() == "text|document"; })) << Focused();
        ASSERT_TRUE(actions.RoundTrips());
        EXPECT_FALSE(TitleMarksEdited(window)) << "no edited mark in the title";
        EXPECT_FALSE(actions.Enabled("undo")) << "Edit > Undo stays disabled\n" << Screen();
    }
    // Ctrl+D back into the find box, Tab on to the replace box, whose text gives way to with.
    void RetypeTheReplacement(const std::string& window, const std::string& with)
    {
        ASSERT_TRUE(Keys(window, {"ctrl+d"}));
        ASSERT_TRUE(WaitFor([&] { return Focused() == "text|Find"; })) << Focused() << "\n" << Screen();
        ASSERT_TRUE(Keys(window, {"Tab", "ctrl+a", "BackSpace"}));
        ASSERT_TRUE(Type(window, with));
    }
    // A replace that changed the text marks the title and offers Undo; Escape and Ctrl+S write
    // replaced to file, which the quit leaves.
    void ExpectEditedSavedAndQuit(CChild& editor, const std::string& window, CActions& actions,
                                  const fs::path& file, const std::string& replaced)
    {
        EXPECT_TRUE(WaitFor([&] { return TitleMarksEdited(window); })) << "the edited mark";
        EXPECT_TRUE(actions.Enabled("undo"));
        ASSERT_TRUE(Keys(window, {"Escape", "ctrl+s"}));
        EXPECT_EQ(WaitForBytes(file, replaced), replaced) << Screen();
        ASSERT_NO_FATAL_FAILURE(QuitLeaving(editor, window, file, replaced));
    }
    // Escape and Ctrl+S write the replaced text to file; Ctrl+Z and Ctrl+S then write text, the
    // file as it was: one undo takes the replace back.
    void SavedThenUndone(const std::string& window, const fs::path& file, const std::string& replaced,
                         const std::string& text)
    {
        ASSERT_TRUE(Keys(window, {"Escape", "ctrl+s"}));
        EXPECT_EQ(WaitForBytes(file, replaced), replaced) << Screen();
        ASSERT_TRUE(Keys(window, {"ctrl+z", "ctrl+s"}));
        EXPECT_EQ(WaitForBytes(file, text), text) << "one undo gives the text back";
    }
    // The bar shown with its Incremental Search and Regular Expression buttons on (real clicks).
    void IncrementalExpressions(const std::string& window)
    {
        ASSERT_TRUE(Keys(window, {"ctrl+d"}));
        ASSERT_TRUE(ClickToggle("Incremental Search")) << Screen();
        ASSERT_TRUE(ClickToggle("Regular Expression")) << Screen();
    }
    // The row of the find box's syntax menu whose name begins with row, chosen by real clicks:
    // the menu's button, then the row.
    void ChooseSyntaxRow(const std::string& row)
    {
        ASSERT_TRUE(ClickToggle("Regular Expression Reference (Find)")) << Screen();
        ASSERT_TRUE(ClickMenuRow("Regular Expression Reference (Find)", row)) << Screen();
    }
};

// The pixels of the pane picture at path whose colour is neither the most common one (the
// background) nor close to black or grey (text and gutter): the find colour's, per row band
// of height rowHeight, as counts.
std::vector<int> ColouredPixelsPerBand(const std::string& path, int rowHeight, int bands)
{
    std::vector<int> counts(bands, 0);
    GdkTexture* texture = gdk_texture_new_from_filename(path.c_str(), nullptr);
    if (!texture)
        return counts;
    const int width = gdk_texture_get_width(texture), height = gdk_texture_get_height(texture);
    std::vector<guchar> data(size_t(width) * height * 4);
    gdk_texture_download(texture, data.data(), size_t(width) * 4);
    g_object_unref(texture);
    for (int y = 0; y < height && y / rowHeight < bands; ++y)
        for (int x = 0; x < width; ++x) {
            const guchar* p = &data[(size_t(y) * width + x) * 4];  // B G R A in memory
            const int b = p[0], g = p[1], r = p[2];
            const int high = std::max({r, g, b}), low = std::min({r, g, b});
            // Saturated: neither the white background nor black or grey text.
            if (high - low > 60)
                ++counts[y / rowHeight];
        }
    return counts;
}

// The fixture's editors run under this build's watchdog: a sanitizer build gives an automated
// run a longer one (its long cases are never stopped half way), a normal build keeps the
// editor's own, and a case that names its own watchdog, or starts no automated run, keeps it.
TEST(EndToEndWatchdog, OnlyASanitizerBuildLengthensTheWatchdogOfAnAutomatedRun)
{
    const long seconds = WatchdogSecondsOfThisBuild();
    EXPECT_TRUE(seconds == 0 || seconds > OVOpenWatchdogSeconds) << seconds;
    EXPECT_EQ(seconds != 0, bool(OV_ASAN || OV_TSAN || OV_UBSAN));
    struct Case {
        std::vector<std::string> args, scaled;
    };
    const std::string longer = std::to_string(seconds);
    const Case cases[] = {
        {{"-OVOpen", "a.txt"}, {"-OVWatchdog", longer, "-OVOpen", "a.txt"}},
        {{"-OVOpen", "a.txt", "-OVWatchdog", "0"}, {"-OVOpen", "a.txt", "-OVWatchdog", "0"}},
        {{"/sa", "b.txt"}, {"/sa", "b.txt"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WithWatchdogOfThisBuild(c.args), seconds ? c.scaled : c.args) << c.args[0];
}

TEST_F(CFindBarEndToEnd, TheFindBarFindsAsAPersonUsesIt)
{
    const std::string text = "alpha beta gamma\nBeta delta\ngamma beta\n";
    const fs::path file = m_home / "find" / "f.txt";
    std::string window;
    std::unique_ptr<CChild> editor = OpenInEditor(file, text, window);
    ASSERT_FALSE(window.empty());

    // Ctrl+D takes the word at the caret: Return finds it.
    ASSERT_NO_FATAL_FAILURE(ShowTheBar(window)) << editor->Text();
    ASSERT_TRUE(Keys(window, {"Return"}));
    EXPECT_TRUE(StatusShows("Ln 1, Col 6")) << "\"alpha\" selected";
    EXPECT_TRUE(StatusShows("Characters: 5"));

    // Incremental find on, then typing over the box's selected text finds as it goes.
    ASSERT_TRUE(Keys(window, {"ctrl+d"}));
    ASSERT_TRUE(ClickToggle("Incremental Search"));
    ASSERT_TRUE(Type(window, "beta"));
    EXPECT_TRUE(StatusShows("Ln 1, Col 11")) << editor->Text();
    CActions actions;
    const fs::path png = m_root / "hilite.png";
    ASSERT_TRUE(actions.Activate("snapshot", g_variant_new_string(png.c_str())));
    ASSERT_TRUE(editor->WaitForText(" of " + png.string()));
    // Rows 1 and 3 hold "beta" (the match and another occurrence), row 2 "Beta" too (case is
    // ignored); the find colour shows on all three, and on no row below them.
    const std::vector<int> bands = ColouredPixelsPerBand(png.string(), 17, 5);
    EXPECT_GT(bands[0], 20) << "the selected match's row";
    EXPECT_GT(bands[2], 20) << "another occurrence's row";
    EXPECT_EQ(bands[4], 0) << "an empty row";

    // F3 and Shift+F3 with the focus in the bar; Return and Shift+Return in the box.
    ASSERT_TRUE(Keys(window, {"F3"}));
    EXPECT_TRUE(StatusShows("Ln 2, Col 5"));
    ASSERT_TRUE(Keys(window, {"F3"}));
    EXPECT_TRUE(StatusShows("Ln 3, Col 11"));
    ASSERT_TRUE(Keys(window, {"shift+F3"}));
    EXPECT_TRUE(StatusShows("Ln 2, Col 5"));
    ASSERT_TRUE(Keys(window, {"Return"}));
    EXPECT_TRUE(StatusShows("Ln 3, Col 11"));
    ASSERT_TRUE(Keys(window, {"ctrl+d", "shift+Return"}));
    EXPECT_TRUE(StatusShows("Ln 2, Col 5"));

    // Match case passes over "Beta" (the selection, which Ctrl+D put in the box, is typed over).
    ASSERT_TRUE(Keys(window, {"ctrl+d"}));
    ASSERT_TRUE(ClickToggle("Match Case"));
    ASSERT_TRUE(Type(window, "beta"));
    EXPECT_TRUE(StatusShows("Ln 3, Col 11"));
    ASSERT_TRUE(Keys(window, {"ctrl+d", "shift+Return"}));
    EXPECT_TRUE(StatusShows("Ln 1, Col 11")) << "line 2's \"Beta\" passed over";

    // Escape gives the keys to the text: typing replaces the selected match.
    ASSERT_TRUE(Keys(window, {"ctrl+d", "Escape"}));
    ASSERT_TRUE(TypeAndWaitEdited(window, "Z"));

    // A word found nowhere says so.
    ASSERT_TRUE(Keys(window, {"ctrl+d"}));
    ASSERT_TRUE(Type(window, "zzz"));
    EXPECT_TRUE(StatusShows("The string cannot be found."));

    // View > Find Bar hides the bar and shows it again.
    ASSERT_TRUE(actions.Activate("toggleFindBar", nullptr));
    EXPECT_TRUE(ButtonGone("Incremental Search")) << "hidden\n" << Screen();
    ASSERT_TRUE(actions.Activate("toggleFindBar", nullptr));
    EXPECT_FALSE(Find("push button", "Incremental Search").empty()) << "shown again";

    // The terminal's find selects the match in the running editor.
    std::unique_ptr<CChild> terminal = Start({"--cmdline", "/ri", "DELTA", file.string()});
    EXPECT_EQ(terminal->Wait(), 0) << terminal->Text();
    EXPECT_TRUE(StatusShows("Ln 2, Col 11")) << Screen() << editor->Text();

    // Quitting with Ctrl+Q asks about the edited document ("Z" typed over a match): a click on
    // Don't Save in the question's own window ends the editor and leaves the file as it was.
    // (The question's keys are taken by the end-to-end edit and save test.) The pointer leaves
    // the bar's buttons first, so that no tooltip lies over the question.
    ASSERT_TRUE(RunProgram({"xdotool", "mousemove", "--window", window, "5", "5"}));
    ASSERT_TRUE(Keys(window, {"ctrl+q"}));
    ASSERT_TRUE(editor->WaitForText("ask f.txt")) << "an edited document is never quit unasked\n" << editor->Text();
    ASSERT_FALSE(OtherWindowOf(editor->Pid(), window).empty()) << "the question has a window of its own";
    for (int tries = 0; tries < 3 && !editor->Ended() && !Find("push button", "Don't Save", 5).empty(); ++tries) {
        ClickToggle("Don't Save");
        editor->Wait(20);
    }
    EXPECT_EQ(editor->Wait(), 0) << TraceOf(*editor);
    EXPECT_EQ(ReadBytes(file), text) << "Don't Save wrote nothing";
}

// With the bar's Escape Sequences button on (a real click, on the bar or in the chevron's
// popover when it has no room), "a\u0020b" finds "a b"; "a\x00", whose escape gives U+0000,
// cannot be searched: F3 says so in words and moves nothing (it once found the "a" before
// the U+0000 on the next line). The find box's text is read back before each F3.
TEST_F(CFindBarEndToEnd, AnEscapeGivingAU0000IsRefusedInWordsWhereAnotherEscapeIsFound)
{
    const std::string text = "alpha a b\ngamma\n";
    const fs::path file = m_home / "escape" / "e.txt";
    std::string window;
    std::unique_ptr<CChild> editor = OpenInEditor(file, text, window, false);
    ASSERT_FALSE(window.empty());
    ASSERT_NO_FATAL_FAILURE(ShowTheBar(window));
    ASSERT_TRUE(ClickOnTheBarOrBehindTheChevron("Escape Sequences")) << Screen();
    // Typed over the box's text; the box holds what was typed (the backslash too).
    const auto typeInTheBox = [&](const std::string& typed) {
        ASSERT_TRUE(Keys(window, {"ctrl+d"}));
        ASSERT_TRUE(WaitFor([&] { return Focused() == "text|Find"; })) << Focused() << "\n" << Screen();
        ASSERT_TRUE(Type(window, typed));
        EXPECT_TRUE(WaitFor([&] {
            for (const CAccessible& a : FindAccessiblesBy(m_script, "text", typed, 2, "text"))
                if (a.name == "Find=" + typed)
                    return true;
            return false;
        })) << "typed into the find box\n" << Screen();
    };
    ASSERT_NO_FATAL_FAILURE(typeInTheBox("a\\u0020b"));
    ASSERT_TRUE(Keys(window, {"F3"}));
    EXPECT_TRUE(WaitFor([&] { return StatusShows("Ln 1, Col 10"); })) << "\"a b\" found: the escapes are on\n"
                                                                   << Screen();
    EXPECT_TRUE(StatusShows("Characters: 3"));

    ASSERT_NO_FATAL_FAILURE(typeInTheBox("a\\x00"));
    ASSERT_TRUE(Keys(window, {"F3"}));
    EXPECT_TRUE(WaitFor([&] { return StatusShows("The find text holds a character that cannot be used (U+0000)."); }))
        << Screen();
    EXPECT_TRUE(StatusShows("Ln 1, Col 10")) << "the caret stays";
    EXPECT_TRUE(StatusShows("Characters: 3")) << "the selection stays";

    ASSERT_TRUE(Keys(window, {"Escape"}));
    ASSERT_NO_FATAL_FAILURE(QuitLeaving(*editor, window, file, text));
}

// A file past the read-in-place size (1 MiB by the options file) is opened with its lines read
// in place: the bar's Count Matches button, clicked for real, counts its matches page by page
// and says how many in the status bar.
TEST_F(CFindBarEndToEnd, CountMatchesCountsAFileReadInPlace)
{
    // Every third line holds "needle" twice.
    const fs::path file = m_home / "count" / "big.txt";
    std::string text, window;
    std::unique_ptr<CChild> editor = OpenReadInPlace(file, [](int i) { return i % 3 == 1; }, true, text, window);
    ASSERT_FALSE(window.empty()) << Screen();

    ASSERT_NO_FATAL_FAILURE(ShowTheBar(window));
    ASSERT_FALSE(Find("push button", "Count Matches").empty()) << Screen();
    ASSERT_TRUE(Type(window, "needle"));
    ASSERT_TRUE(Keys(window, {"Return"}));
    EXPECT_TRUE(StatusShows("Ln 2, Col 17")) << "the first match found";
    ASSERT_TRUE(ClickToggle("Count Matches"));
    EXPECT_TRUE(StatusShows("8,000 matches were found.")) << Screen() << editor->Text();

    // Escape gives the keys back to the text; the document was not changed, so the window
    // closes without a question and the file is as it was.
    ASSERT_TRUE(Keys(window, {"Escape"}));
    ASSERT_NO_FATAL_FAILURE(QuitLeaving(*editor, window, file, text));
}

// A file read in place (past 1 MiB by the options file) that another program cuts to its
// first page while it is open: F3 looks for the next match through lines that were never
// read, and says in words, in the status bar, that the file changed on disk; the caret stays
// on the match found before, the editor goes on (Escape gives the keys to the text, the
// document is not marked edited) and quits without a question, writing nothing.
TEST_F(CFindBarEndToEnd, FindNextOverAFileCutOnDiskSaysSoInWordsAndTheEditorGoesOn)
{
    // "needle" on lines 6,001 and 11,001 only.
    const fs::path file = m_home / "cut" / "big.txt";
    std::string text, window;
    std::unique_ptr<CChild> editor =
        OpenReadInPlace(file, [](int i) { return i == 6000 || i == 11000; }, false, text, window);
    ASSERT_FALSE(window.empty()) << Screen();

    ASSERT_NO_FATAL_FAILURE(ShowTheBar(window));
    ASSERT_TRUE(Type(window, "needle"));
    ASSERT_TRUE(Keys(window, {"Return"}));
    ASSERT_TRUE(WaitFor([&] { return StatusShows("Ln 6,001, Col 17"); })) << "the first match found\n" << Screen();

    const std::string cut = text.substr(0, 4096);
    fs::resize_file(file, cut.size());
    ASSERT_EQ(ReadBytes(file), cut);
    ASSERT_TRUE(Keys(window, {"F3"}));
    EXPECT_TRUE(WaitFor([&] { return StatusShows("The file changed on disk after it was opened"); }))
        << Screen() << editor->Text();
    for (const CAccessible& label : Find("label", "The file changed on disk")) {
        EXPECT_FALSE(HoldsBareCode(label.name)) << label.name;
    }
    // The message stands where the status bar shows the caret's place; the text's own name
    // tells it, and the match stays selected.
    EXPECT_FALSE(Find("text", "big.txt, line 6001, column 17").empty()) << "the caret stays on the match found before\n"
                                                                          << Screen();
    EXPECT_TRUE(StatusShows("Characters: 6")) << "the match stays selected";

    ASSERT_TRUE(Keys(window, {"Escape"}));
    ASSERT_TRUE(WaitFor([&] { return Focused() == "text|document"; })) << Focused();
    EXPECT_FALSE(TitleMarksEdited(window)) << "nothing was changed";
    ASSERT_NO_FATAL_FAILURE(QuitLeaving(*editor, window, file, cut));
}

// The find box's syntax menu as a person uses it: with the expression and incremental buttons
// on, the menu's "\\d" entry goes into the box and the first digit of the document is
// selected; "Selected Text" chosen with auto-save on is stored as the policy 1.
TEST_F(CFindBarEndToEnd, TheFindBoxsSyntaxMenuInsertsAnEntryAndStoresThePolicy)
{
    const std::string text = "ab cd 7 ef 42\n";
    const fs::path file = m_home / "syntax" / "s.txt";
    std::string window;
    std::unique_ptr<CChild> editor = OpenInEditor(file, text, window);
    ASSERT_FALSE(window.empty());

    ASSERT_NO_FATAL_FAILURE(IncrementalExpressions(window));
    ASSERT_NO_FATAL_FAILURE(ChooseSyntaxRow("\\d A digit"));
    EXPECT_TRUE(StatusShows("Ln 1, Col 8")) << "the \"7\" selected\n" << Screen();
    EXPECT_TRUE(StatusShows("Characters: 1"));

    ASSERT_NO_FATAL_FAILURE(ChooseSyntaxRow("Selected Text"));
    ASSERT_TRUE(ButtonGone("Selected Text")) << "the menu closed\n" << Screen();

    // Quit: nothing was edited, so nothing is asked and nothing written to the file; the user
    // defaults are written at the end.
    ASSERT_NO_FATAL_FAILURE(QuitLeaving(*editor, window, file, text));
    std::string defaults;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(m_root / "config"))
        if (entry.path().filename() == "defaults.json")
            defaults += ReadBytes(entry.path());
    const size_t key = defaults.find("\"OVFindBInit\"");
    ASSERT_NE(key, std::string::npos) << defaults;
    const size_t value = defaults.find_first_not_of(" :\t\n", key + 13);
    EXPECT_EQ(defaults.substr(value, 1), "1") << defaults;
}

// A menu of the find box that closes gives the keys back to the box with its caret and
// selection as they were: the syntax menu's "\\d" goes in at the caret, between the two spaces
// of "d  e", so the expression "d \\d e" selects "d 7 e" (5 characters). A box given the keys
// back all selected would be replaced by "\\d" alone (the "7", 1 selected). Escape closing the
// menu leaves the caret there too: a typed "x" goes in at it.
TEST_F(CFindBarEndToEnd, TheFindBoxKeepsItsCaretWhenItsSyntaxMenuCloses)
{
    const std::string text = "ab cd 7 ef 42 d x7 e\n";
    const fs::path file = m_home / "caret" / "c.txt";
    std::string window;
    std::unique_ptr<CChild> editor = OpenInEditor(file, text, window);
    ASSERT_FALSE(window.empty());

    ASSERT_NO_FATAL_FAILURE(IncrementalExpressions(window));
    ASSERT_TRUE(Keys(window, {"End", "shift+Home", "d", "space", "space", "e", "Left", "Left"}));
    ASSERT_NO_FATAL_FAILURE(ChooseSyntaxRow("\\d A digit"));
    EXPECT_TRUE(StatusShows("Characters: 5")) << "\"d 7 e\" selected\n" << Screen();

    // The caret stands after "\\d": Escape closes the menu, then "x" makes "d x\\d e".
    ASSERT_TRUE(ClickToggle("Regular Expression Reference (Find)")) << Screen();
    ASSERT_TRUE(Keys(window, {"Escape"}));
    ASSERT_TRUE(ButtonGone("A digit")) << "the menu closed\n" << Screen();
    ASSERT_TRUE(Keys(window, {"Left", "Left", "x"}));
    EXPECT_TRUE(StatusShows("Ln 1, Col 21")) << "\"d x7 e\" selected\n" << Screen();
    EXPECT_TRUE(StatusShows("Characters: 6"));

    ASSERT_NO_FATAL_FAILURE(QuitLeaving(*editor, window, file, text));
}

// The replace row as a person uses it: View > Find Bar (Ctrl+D) and its Replace Dialog button show the bar with its
// replace row; the find and replace texts are typed (Tab goes from one box to the other);
// Replace selects the first match, Replace again replaces it and selects the next; Replace All
// says how many strings it replaced and one Ctrl+Z gives the text back; then the terminal's
// "/ri cat /rw ox" replaces every "cat" in the running editor.
TEST_F(CFindBarEndToEnd, TheReplaceRowReplacesOnceAndAllAndOneUndoRestores)
{
    const std::string text = "cat dog cat\nbird cat\n";
    const fs::path file = m_home / "replace" / "r.txt";
    std::string window;
    std::unique_ptr<CChild> editor = OpenInEditor(file, text, window);
    ASSERT_FALSE(window.empty());

    ASSERT_NO_FATAL_FAILURE(ShowTheReplaceRow(window)) << editor->Text();
    ASSERT_TRUE(Type(window, "cat"));
    ASSERT_TRUE(Keys(window, {"Tab"}));
    ASSERT_TRUE(Type(window, "cow"));

    ASSERT_TRUE(ClickToggle("Replace Next")) << Screen();
    EXPECT_TRUE(StatusShows("Ln 1, Col 4")) << "the first \"cat\" selected\n" << Screen();
    EXPECT_TRUE(StatusShows("Characters: 3"));
    ASSERT_TRUE(ClickToggle("Replace Next"));
    EXPECT_TRUE(StatusShows("Ln 1, Col 12")) << "replaced, and the next \"cat\" selected\n" << Screen();

    ASSERT_TRUE(ClickToggle("Replace All"));
    EXPECT_TRUE(StatusShows("2 strings were replaced.")) << Screen();
    // Escape gives the keys to the text; Ctrl+S writes what Replace All made, Ctrl+Z then
    // takes Replace All back in one step and Ctrl+S writes that.
    ASSERT_TRUE(Keys(window, {"Escape", "ctrl+s"}));
    EXPECT_EQ(WaitForBytes(file, "cow dog cow\nbird cow\n"), "cow dog cow\nbird cow\n");
    ASSERT_TRUE(Keys(window, {"ctrl+z", "ctrl+s"}));
    EXPECT_EQ(WaitForBytes(file, "cow dog cat\nbird cat\n"), "cow dog cat\nbird cat\n")
        << "one undo restores the text before Replace All";

    // The terminal's replace replaces every match in the running editor's document.
    // Two "cat" on two lines: both are replaced, not only the first.
    std::unique_ptr<CChild> terminal = Start({"--cmdline", "/ri", "cat", "/rw", "ox", file.string()});
    EXPECT_EQ(terminal->Wait(), 0) << terminal->Text();
    EXPECT_TRUE(StatusShows("2 strings were replaced.")) << Screen() << editor->Text();
    ASSERT_TRUE(Keys(window, {"ctrl+s"}));
    EXPECT_EQ(WaitForBytes(file, "cow dog ox\nbird ox\n"), "cow dog ox\nbird ox\n");

    ASSERT_NO_FATAL_FAILURE(QuitLeaving(*editor, window, file, "cow dog ox\nbird ox\n"));
}

// The replace row's Replace All takes the matches Find Next finds, by the same rule: with the
// Escape Sequences and Whole Words Only buttons clicked on and case ignored, "a\x010428" (a
// small Deseret letter after "a") replaces both "a" + the capital letter and "A" + the small
// one, each a whole word (a surrogate pair is a word boundary), and not the "a" + letter
// inside "xa"; Ctrl+S writes that and one Ctrl+Z gives the text back.
TEST_F(CFindBarEndToEnd, TheReplaceRowReplacesWholeWordsOfADeseretLetterInEitherCaseAsFindNextFindsThem)
{
    // "a" + capital long I, "A" + small long I + "b", "xa" + capital long I.
    const std::string capital = "\xF0\x90\x90\x80", small = "\xF0\x90\x90\xA8";
    const std::string text = "a" + capital + " A" + small + "b xa" + capital + "\n";
    const fs::path file = m_home / "deseret" / "d.txt";
    std::string window;
    std::unique_ptr<CChild> editor = OpenInEditor(file, text, window, false);
    ASSERT_FALSE(window.empty());

    ASSERT_NO_FATAL_FAILURE(ShowTheReplaceRow(window));
    ASSERT_TRUE(ClickToggle("Escape Sequences")) << Screen();
    ASSERT_TRUE(ClickToggle("Whole Words Only")) << Screen();
    ASSERT_NO_FATAL_FAILURE(TypeFindAndReplacement(window, "a\\x010428", "R"));

    ASSERT_TRUE(ClickToggle("Replace All")) << Screen();
    EXPECT_TRUE(WaitFor([&] { return StatusShows("2 strings were replaced."); })) << Screen();
    const std::string replaced = "R Rb xa" + capital + "\n";
    ASSERT_NO_FATAL_FAILURE(SavedThenUndone(window, file, replaced, text));
    ASSERT_NO_FATAL_FAILURE(QuitLeaving(*editor, window, file, text));
}

// The replace row's Replace All of a text over a line break takes whole words as Find Next
// does: with the Escape Sequences and Whole Words Only buttons clicked on, "a\nb" replaced
// by "#" replaces the "a" ending a line before "b y" and not the "a" ending "xa" (inside a
// word), says "1 string was replaced."; Ctrl+S writes that and one Ctrl+Z gives it back.
TEST_F(CFindBarEndToEnd, TheReplaceRowReplacesWholeWordsOverALineBreakAsFindNextFindsThem)
{
    const std::string text = "x a\nb y\nxa\nb z\n";
    const fs::path file = m_home / "words" / "w.txt";
    std::string window;
    std::unique_ptr<CChild> editor = OpenInEditor(file, text, window, false);
    ASSERT_FALSE(window.empty());

    ASSERT_NO_FATAL_FAILURE(ShowTheReplaceRow(window));
    ASSERT_TRUE(ClickToggle("Escape Sequences")) << Screen();
    ASSERT_TRUE(ClickToggle("Whole Words Only")) << Screen();
    ASSERT_NO_FATAL_FAILURE(TypeFindAndReplacement(window, "a\\nb", "#"));

    ASSERT_TRUE(ClickToggle("Replace All")) << Screen();
    EXPECT_TRUE(WaitFor([&] { return StatusShows("1 string was replaced."); })) << Screen();
    const std::string replaced = "x # y\nxa\nb z\n";
    ASSERT_NO_FATAL_FAILURE(SavedThenUndone(window, file, replaced, text));
    ASSERT_NO_FATAL_FAILURE(QuitLeaving(*editor, window, file, text));
}

// The replace row's Replace All of an expression that matches the empty string, as a person
// uses it: with the Regular Expression button clicked, "^" replaced by ">" over a file with
// an empty line marks every line that has a start, the empty line too, says "3 strings were
// replaced." and one Ctrl+Z takes it back (the empty line was left out before).
TEST_F(CFindBarEndToEnd, TheReplaceRowsReplaceAllOfAnEmptyMatchTakesEmptyLines)
{
    const std::string text = "ab\n\nb\n";
    const fs::path file = m_home / "empty" / "e.txt";
    std::string window;
    std::unique_ptr<CChild> editor = OpenInEditor(file, text, window);
    ASSERT_FALSE(window.empty());

    ASSERT_NO_FATAL_FAILURE(ShowTheReplaceRow(window)) << editor->Text();
    ASSERT_TRUE(ClickToggle("Regular Expression")) << Screen();
    ASSERT_NO_FATAL_FAILURE(TypeFindAndReplacement(window, "^", ">"));
    ASSERT_TRUE(ClickToggle("Replace All"));
    EXPECT_TRUE(StatusShows("3 strings were replaced.")) << Screen();
    ASSERT_NO_FATAL_FAILURE(SavedThenUndone(window, file, ">ab\n>\n>b\n", text));
    ASSERT_NO_FATAL_FAILURE(QuitLeaving(*editor, window, file, text));
}

// The replace row's Replace All of a text by itself, as a person uses it: "cat" replaced by
// "cat" says it replaced the three matches but changes nothing, so the window's title gets no
// edited mark and Edit > Undo stays disabled once the keys are back in the text; its twin,
// "cat" by "cow" on the same road, marks the title and offers Undo.
TEST_F(CFindBarEndToEnd, TheReplaceRowsReplaceAllOfATextByItselfLeavesTheDocumentUnedited)
{
    const std::string text = "cat dog cat\nbird cat\n";
    const fs::path file = m_home / "same" / "s.txt";
    std::string window;
    std::unique_ptr<CChild> editor;
    ASSERT_NO_FATAL_FAILURE(OpenWithTheReplaceRowTyped(file, text, "cat", "cat", editor, window));
    CActions actions(*editor);
    ASSERT_TRUE(ClickToggle("Replace All")) << Screen();
    // Every match was replaced by itself: the count says so, and nothing changed.
    EXPECT_TRUE(StatusShows("3 strings were replaced.")) << Screen();
    ASSERT_NO_FATAL_FAILURE(ExpectUneditedWithTheKeysInTheText(window, actions));

    // The twin on the same road: "cat" by "cow" changes the text, marks the title and offers
    // Undo.
    ASSERT_NO_FATAL_FAILURE(RetypeTheReplacement(window, "cow"));
    ASSERT_TRUE(ClickToggle("Replace All")) << Screen();
    EXPECT_TRUE(StatusShows("3 strings were replaced.")) << Screen();
    ASSERT_NO_FATAL_FAILURE(ExpectEditedSavedAndQuit(*editor, window, actions, file, "cow dog cow\nbird cow\n"));
}

// The replace row's Replace (one match) of a match by itself, as a person uses it: "cat"
// replaced by "cat", Replace Next clicked twice (it selects the first match, then puts it
// back as it was and selects the next), so the window's title gets no edited mark and Edit >
// Undo stays disabled once the keys are back in the text; its twin, the selected match
// replaced by "cow" on the same road, marks the title, offers Undo and writes "cow" in its
// place.
TEST_F(CFindBarEndToEnd, TheReplaceRowsReplaceOfAMatchByItselfLeavesTheDocumentUnedited)
{
    const std::string text = "cat dog cat\nbird cat\n";
    const fs::path file = m_home / "one" / "o.txt";
    std::string window;
    std::unique_ptr<CChild> editor;
    ASSERT_NO_FATAL_FAILURE(OpenWithTheReplaceRowTyped(file, text, "cat", "cat", editor, window));
    CActions actions(*editor);
    // Replace Next selects the first match; clicked again it puts that match back as it was
    // and selects the second one.
    ASSERT_TRUE(ClickToggle("Replace Next")) << Screen();
    EXPECT_TRUE(WaitFor([&] { return StatusShows("Ln 1, Col 4"); })) << "the first \"cat\" selected\n" << Screen();
    ASSERT_TRUE(ClickToggle("Replace Next")) << Screen();
    EXPECT_TRUE(WaitFor([&] { return StatusShows("Ln 1, Col 12"); })) << "the next \"cat\" selected\n" << Screen();
    EXPECT_TRUE(StatusShows("Characters: 3"));
    ASSERT_NO_FATAL_FAILURE(ExpectUneditedWithTheKeysInTheText(window, actions));

    // The twin on the same road: the selected second "cat" by "cow".
    ASSERT_NO_FATAL_FAILURE(RetypeTheReplacement(window, "cow"));
    ASSERT_TRUE(ClickToggle("Replace Next")) << Screen();
    ASSERT_NO_FATAL_FAILURE(ExpectEditedSavedAndQuit(*editor, window, actions, file, "cat dog cow\nbird cat\n"));
}

// The replace row's Replace (one match) with "Match line start and end" on, as a person uses
// it: the Regular Expression button and the Advanced Options button clicked, the sheet's
// check box and OK clicked inside the sheet's own window (its accessibles are placed within
// it), "^b" typed with ">" to put in, the "b" after "a" selected and Replace Next clicked: the
// selection is the match the pane's Replace takes (its start stands for the line's start), so
// it is replaced; Ctrl+S writes that and one Ctrl+Z gives the text back. (The bar judged the
// selection by another rule, found it no match and looked for the next one: "The string
// cannot be found.")
TEST_F(CFindBarEndToEnd, TheReplaceRowReplacesASelectedMatchWithTheLineAnchorsAtTheSelectionsEdges)
{
    const std::string text = "ab\ncd\n";
    const fs::path file = m_home / "edges" / "e.txt";
    std::string window;
    std::unique_ptr<CChild> editor = OpenInEditor(file, text, window);
    ASSERT_FALSE(window.empty());

    ASSERT_NO_FATAL_FAILURE(ShowTheReplaceRow(window)) << editor->Text();
    ASSERT_TRUE(ClickToggle("Regular Expression")) << Screen();
    ASSERT_TRUE(ClickToggle("Advanced Options")) << Screen();
    ASSERT_TRUE(WaitFor([&] { return !Find("check box", "Match line start and end").empty(); })) << Screen();
    const std::string sheet = QuestionOver(editor->Pid(), window);
    ASSERT_FALSE(sheet.empty()) << WindowsSeen(editor->Pid());
    ASSERT_TRUE(ClickNamed("check box", "Match line start and end", sheet)) << Screen();
    ASSERT_TRUE(ClickNamed("push button", "OK", sheet, true)) << Screen();
    ASSERT_TRUE(WaitFor([&] {
        const std::vector<std::string> shown = WindowsOf(editor->Pid());
        return std::find(shown.begin(), shown.end(), sheet) == shown.end();
    })) << "OK closes the options\n" << WindowsSeen(editor->Pid());
    ASSERT_NO_FATAL_FAILURE(TypeFindAndReplacement(window, "^b", ">"));
    // The "b" of the first line selected in the text.
    ASSERT_TRUE(Keys(window, {"Escape", "ctrl+Home", "Right", "shift+Right"}));
    ASSERT_TRUE(WaitFor([&] { return StatusShows("Characters: 1"); })) << Screen();
    ASSERT_TRUE(ClickToggle("Replace Next")) << Screen();
    EXPECT_TRUE(Find("label", "The string cannot be found.", 2).empty()) << Screen();
    ASSERT_TRUE(editor->Running()) << editor->Text();
    ASSERT_NO_FATAL_FAILURE(SavedThenUndone(window, file, "a>\ncd\n", text));
    ASSERT_NO_FATAL_FAILURE(QuitLeaving(*editor, window, file, text));
}

// The replace row's Replace of a selected match that runs across a line the filter hides, as
// a person does it: the replace row shown, "b keep\ncd" and "X" typed, its Regular Expression
// button clicked; the filter bar from View > Filter Bar, "keep" typed and Return (the line
// "hidden" goes); a click in the text takes the keys there (Escape in the filter box would
// show every line again); "b keep" to "cd" selected by keys across the hidden line (Down
// passes over it), and Replace Next clicked.
class CFindBarOverAHiddenLine : public CFindBarEndToEnd {
protected:
    const std::string m_text = "ab keep\nhidden\ncd keep\n";
    // A real click in the text gives it the keys, the filter still on.
    void KeysToTheText()
    {
        const std::vector<CAccessible> texts = Find("text", ", line ");
        ASSERT_FALSE(texts.empty()) << Screen();
        const CAccessible& pane = texts.front();
        ASSERT_TRUE(ClickAccessible(pane));
        ASSERT_TRUE(WaitFor([&] { return Focused() == "text|document"; })) << Focused();
    }
    void SelectAcross(const std::string& window)
    {
        ASSERT_NO_FATAL_FAILURE(KeysToTheText());
        ASSERT_TRUE(Keys(window, {"ctrl+Home", "Right", "shift+Down", "shift+Right"}));
        // Down went over the hidden line to "cd keep", the document's third line; the
        // selection's characters leave the hidden line out.
        ASSERT_TRUE(WaitFor([&] { return StatusShows("Ln 3, Col 3") && StatusShows("Characters: 9"); }))
            << "the selection ends in \"cd\"\n" << Screen();
    }
    // After a refusal: the keys back in the text, Edit > Undo disabled, Ctrl+S writes the text
    // as it was, and the editor quits.
    void UnchangedWithNothingToUndo(CChild& editor, const std::string& window, const fs::path& file,
                                    const std::string& text)
    {
        ASSERT_NO_FATAL_FAILURE(KeysToTheText());
        CActions actions(editor);
        ASSERT_TRUE(actions.RoundTrips());
        EXPECT_FALSE(actions.Enabled("undo")) << "nothing to undo";
        ASSERT_TRUE(Keys(window, {"ctrl+s"}));
        EXPECT_EQ(WaitForBytes(file, text), text) << "nothing changed";
        ASSERT_NO_FATAL_FAILURE(QuitLeaving(editor, window, file, text));
    }
    void UnchangedWithNothingToUndo(CChild& editor, const std::string& window, const fs::path& file)
    {
        UnchangedWithNothingToUndo(editor, window, file, m_text);
    }
    // The filter bar from View > Filter Bar, "keep" typed and Return: two lines match.
    void FilterOnKeep(const std::string& window) { FilterOnKeepMatching(window, "2 lines match."); }
    void FilterOnKeepMatching(const std::string& window, const std::string& matched)
    {
        CActions actions;
        ASSERT_TRUE(actions.Activate("showFilterBar", nullptr));
        ASSERT_TRUE(WaitFor([&] { return Focused() == "text|Filter"; })) << Focused() << "\n" << Screen();
        ASSERT_TRUE(Type(window, "keep"));
        ASSERT_TRUE(Keys(window, {"Return"}));
        ASSERT_TRUE(WaitFor([&] { return !Find("label", matched, 2).empty(); })) << Screen();
    }
    // The editor on file, the replace row typed, the filter applied and the match selected.
    void FilterAndSelect(const fs::path& file, std::unique_ptr<CChild>& editor, std::string& window)
    {
        ASSERT_NO_FATAL_FAILURE(OpenWithTheReplaceRowTyped(file, m_text, "b keep\\ncd", "X", editor, window));
        // Clicked while the filter bar, which has a button of that name too, is not shown.
        ASSERT_TRUE(ClickToggle("Regular Expression")) << Screen();
        ASSERT_NO_FATAL_FAILURE(FilterOnKeep(window));
        ASSERT_NO_FATAL_FAILURE(SelectAcross(window));
    }
};

// With the filter bar's Limit Lines on (as it starts) the replacement would remove a line
// while the filter hides lines: it is refused in words, the text stays (Ctrl+S writes it as
// it was) and the Edit menu offers no Undo.
TEST_F(CFindBarOverAHiddenLine, TheReplaceRowRefusesAMatchAcrossAHiddenLineUnderTheFilterLimit)
{
    const fs::path file = m_home / "hidden" / "h.txt";
    std::string window;
    std::unique_ptr<CChild> editor;
    ASSERT_NO_FATAL_FAILURE(FilterAndSelect(file, editor, window));
    ASSERT_TRUE(ClickToggle("Replace Next")) << Screen();
    EXPECT_TRUE(WaitFor([&] { return StatusShows("would add or remove lines while the filter hides lines"); }))
        << "the refusal in words\n" << Screen();
    ASSERT_NO_FATAL_FAILURE(UnchangedWithNothingToUndo(*editor, window, file));
}

// The same refusal on the Replace dialog's road: Search > Replace (Ctrl+H) over the selection
// across the hidden line opens the dialog with the bar's find text and "In selection only"
// on (the selection holds several lines), which is clicked off; the bar's Regular
// Expression holds for the dialog too (its choice is not clicked: it is kept for the cases
// after this one). The dialog's Replace clicked: refused in words in the status bar; the
// dialog closed, the text is as it was (Ctrl+S writes it so) and nothing is offered to undo.
TEST_F(CFindBarOverAHiddenLine, TheReplaceDialogRefusesAMatchAcrossAHiddenLineUnderTheFilterLimit)
{
    const fs::path file = m_home / "dialog" / "h.txt";
    std::string window;
    std::unique_ptr<CChild> editor;
    ASSERT_NO_FATAL_FAILURE(FilterAndSelect(file, editor, window));
    ASSERT_TRUE(Keys(window, {"ctrl+h"}));
    const std::string dialog = OtherWindowOf(editor->Pid(), window);
    ASSERT_FALSE(dialog.empty()) << "the Replace dialog\n" << Screen();
    ASSERT_TRUE(WaitFor([&] { return !Find("push button", "Replace All").empty(); })) << Screen();
    ASSERT_TRUE(ClickNamed("check box", "In selection only", dialog, true)) << Screen();
    ASSERT_TRUE(ClickNamed("push button", "Replace", dialog, true)) << Screen();
    EXPECT_TRUE(WaitFor([&] { return StatusShows("would add or remove lines while the filter hides lines"); }))
        << "the refusal in words\n" << Screen();
    // The dialog's Close, then a click in the text gives it the keys again.
    ASSERT_TRUE(ClickNamed("push button", "Close", dialog, true)) << Screen();
    ASSERT_TRUE(WaitFor([&] { return Find("check box", "In selection only", 1).empty(); })) << Screen();
    ASSERT_NO_FATAL_FAILURE(UnchangedWithNothingToUndo(*editor, window, file));
}

// The Replace dialog's Replace over a selection that starts on a line the filter hides, with
// real keys: "cd keep" and "X" typed into the replace row, the filter on "keep" (the first
// line, "hidden", goes), Ctrl+A in the text (the selection starts on the hidden line),
// Ctrl+H, "In selection only" clicked off and the dialog's Replace clicked: the selection's
// shown part is the match, so it is replaced and the hidden line stays as it was; Ctrl+S
// writes that, one Ctrl+Z gives the text back. (The step refused it as a match over lines,
// or did nothing without the limit: the selection's text read empty from its hidden start.)
TEST_F(CFindBarOverAHiddenLine, TheReplaceDialogReplacesTheShownPartOfASelectionFromAHiddenLine)
{
    const std::string text = "hidden\ncd keep";
    const fs::path file = m_home / "fromhidden" / "h.txt";
    std::string window;
    std::unique_ptr<CChild> editor;
    ASSERT_NO_FATAL_FAILURE(OpenWithTheReplaceRowTyped(file, text, "cd keep", "X", editor, window));
    ASSERT_NO_FATAL_FAILURE(FilterOnKeepMatching(window, "1 line"));
    ASSERT_NO_FATAL_FAILURE(KeysToTheText());
    ASSERT_TRUE(Keys(window, {"ctrl+a"}));
    ASSERT_TRUE(WaitFor([&] { return StatusShows("Ln 2, Col 8"); })) << "all selected\n" << Screen();
    ASSERT_TRUE(Keys(window, {"ctrl+h"}));
    const std::string dialog = OtherWindowOf(editor->Pid(), window);
    ASSERT_FALSE(dialog.empty()) << "the Replace dialog\n" << Screen();
    ASSERT_TRUE(WaitFor([&] { return !Find("push button", "Replace All").empty(); })) << Screen();
    // On for a selection of several lines: clicked off.
    ASSERT_TRUE(ClickNamed("check box", "In selection only", dialog, true)) << Screen();
    ASSERT_TRUE(ClickNamed("push button", "Replace", dialog, true)) << Screen();
    ASSERT_TRUE(ClickNamed("push button", "Close", dialog, true)) << Screen();
    ASSERT_TRUE(WaitFor([&] { return Find("check box", "In selection only", 1).empty(); })) << Screen();
    ASSERT_NO_FATAL_FAILURE(KeysToTheText());
    const std::string replaced = "hidden\nX";
    ASSERT_TRUE(Keys(window, {"ctrl+s"}));
    EXPECT_EQ(WaitForBytes(file, replaced), replaced) << Screen();
    ASSERT_TRUE(Keys(window, {"ctrl+z", "ctrl+s"}));
    EXPECT_EQ(WaitForBytes(file, text), text) << "one undo gives the text back";
    ASSERT_NO_FATAL_FAILURE(QuitLeaving(*editor, window, file, text));
}

// Delete at the end of a shown line whose next line is shown too, while the filter hides a
// line, with the filter limit and its notice on (as they start): the key would join two
// lines, so it is refused and the notice says so in words over the window; Escape closes it
// (OK), the text stays as it was (Ctrl+S writes it so) and nothing is offered to undo. (The
// key did nothing and nothing said why.) The case needs no large screen.
TEST_F(CFindBarOverAHiddenLine, DeleteJoiningTwoShownLinesUnderTheFilterLimitShowsTheNotice)
{
    const std::string text = "ab keep\ncd keep\nhidden\n";
    const fs::path file = m_home / "join" / "j.txt";
    std::string window;
    std::unique_ptr<CChild> editor = OpenInEditor(file, text, window);
    ASSERT_FALSE(window.empty());
    ASSERT_NO_FATAL_FAILURE(FilterOnKeep(window));
    ASSERT_NO_FATAL_FAILURE(KeysToTheText());
    ASSERT_TRUE(Keys(window, {"ctrl+Home", "End"}));
    ASSERT_TRUE(WaitFor([&] { return StatusShows("Ln 1, Col 8"); })) << "the caret at the line's end\n" << Screen();
    ASSERT_TRUE(Keys(window, {"Delete"}));
    const std::string notice = QuestionOver(editor->Pid(), window);
    ASSERT_FALSE(notice.empty()) << "the notice\n" << WindowsSeen(editor->Pid());
    EXPECT_TRUE(WaitFor([&] { return !Find("label", "would add or remove lines while the filter hides lines").empty(); }))
        << "the notice in words\n" << Screen();
    ASSERT_TRUE(AnswerWindow(*editor, notice, "Escape"));
    ASSERT_NO_FATAL_FAILURE(UnchangedWithNothingToUndo(*editor, window, file, text));
}

// With Limit Lines clicked off the replacement takes the text shown and keeps the hidden line
// whole on its own line: Ctrl+S writes "aX", "hidden", " keep"; one Ctrl+Z gives the text
// back. (The click once left the limit on: the bar showed its buttons again from the old
// setting before the click's state was read.)
TEST_F(CFindBarOverAHiddenLine, TheReplaceRowReplacesTheShownTextAcrossAHiddenLineWithoutTheLimit)
{
    const fs::path file = m_home / "hidden" / "h.txt";
    std::string window;
    std::unique_ptr<CChild> editor;
    ASSERT_NO_FATAL_FAILURE(FilterAndSelect(file, editor, window));
    ASSERT_TRUE(ClickToggle("Limit Lines")) << Screen();
    ASSERT_NO_FATAL_FAILURE(SelectAcross(window));
    ASSERT_TRUE(ClickToggle("Replace Next")) << Screen();
    ASSERT_NO_FATAL_FAILURE(KeysToTheText());
    ASSERT_TRUE(Keys(window, {"ctrl+s"}));
    const std::string replaced = "aX\nhidden\n keep\n";
    EXPECT_EQ(WaitForBytes(file, replaced), replaced) << Screen();
    ASSERT_TRUE(Keys(window, {"ctrl+z", "ctrl+s"}));
    EXPECT_EQ(WaitForBytes(file, m_text), m_text) << "one undo gives the text back";
    ASSERT_NO_FATAL_FAILURE(QuitLeaving(*editor, window, file, m_text));
}

// The replace row's Replace All that would make a line longer than a line may be (67,108,860
// characters: a line of that length whose one "b", the document's only match, would become
// "bb") is refused in words, "A replacement would make a line too long. Nothing was
// changed.", and the document stays as it was: not edited, the Edit menu offering no Undo
// once the text has the focus again, and the file's bytes on disk the same after the quit.
// (A line that long has the replace's workers take two lines each, about 134 MB of scratch
// per worker.)
TEST_F(CFindBarEndToEnd, TheReplaceRowsReplaceAllThatWouldMakeALineTooLongIsRefusedInWords)
{
    constexpr size_t LongestLine = 67108860;
    const fs::path file = m_home / "long" / "l.txt";
    fs::create_directories(file.parent_path());
    {
        std::string line(LongestLine, 'a');
        line[0] = 'b';
        std::ofstream(file, std::ios::binary) << line << "\n";
    }
    const uintmax_t size = fs::file_size(file);
    std::string window;
    std::unique_ptr<CChild> editor = StartOn({.file = file, .ready = [this] { return StatusShows("Ln 1, Col 1"); }}, window);
    ASSERT_FALSE(window.empty());

    ASSERT_NO_FATAL_FAILURE(ShowTheReplaceRow(window));
    ASSERT_TRUE(Keys(window, {"ctrl+d"}));
    ASSERT_TRUE(WaitFor([&] { return Focused() == "text|Find"; })) << Focused() << "\n" << Screen();
    ASSERT_TRUE(Keys(window, {"ctrl+a"}));
    ASSERT_TRUE(Type(window, "b"));
    ASSERT_TRUE(Keys(window, {"Tab"}));
    ASSERT_TRUE(Type(window, "bb"));
    ASSERT_TRUE(ClickToggle("Replace All")) << Screen();
    EXPECT_TRUE(WaitFor([&] { return StatusShows("A replacement would make a line too long. Nothing was changed."); }))
        << Screen();
    std::string title;
    ASSERT_TRUE(RunProgram({"xdotool", "getwindowname", window}, &title));
    EXPECT_EQ(title.find("\u2022"), std::string::npos) << "not edited: " << title;
    ASSERT_TRUE(Keys(window, {"Escape"}));
    ASSERT_TRUE(WaitFor([&] { return Focused() == "text|document"; })) << Focused();
    // The Edit menu opened: Undo is there, greyed out (Select All beside it is not).
    ASSERT_TRUE(ClickNamed("menu item", "Edit", {}, true)) << Screen();
    const auto named = [](std::vector<CAccessible> found, const std::string& name) {
        return std::count_if(found.begin(), found.end(), [&](const CAccessible& a) { return a.name == name; });
    };
    ASSERT_TRUE(WaitFor([&] { return named(Find("menu item", "Undo", 2), "Undo") > 0; })) << Screen();
    EXPECT_GT(named(FindAccessiblesBy(m_script, "menu item", "Select All", 5, "sensitive"), "Select All"), 0)
        << Screen();
    EXPECT_EQ(named(FindAccessiblesBy(m_script, "menu item", "Undo", 2, "sensitive"), "Undo"), 0)
        << "the refused replace left nothing to undo";
    ASSERT_TRUE(Keys(window, {"Escape"}));
    ASSERT_TRUE(RunProgram({"xdotool", "mousemove", "--window", window, "5", "5"}));
    ASSERT_TRUE(SendClosingKeys(window, {"ctrl+q"}));
    EXPECT_EQ(editor->Wait(), 0) << TraceOf(*editor);
    EXPECT_EQ(fs::file_size(file), size);
    std::ifstream in(file, std::ios::binary);
    std::string head(4, '\0');
    in.read(head.data(), 4);
    EXPECT_EQ(head, "baaa");
}

// A file past the read-in-place size (1 MiB by the options file) is opened with its lines read
// in place. Lines selected over their line breaks by real keys, the replace row's In Selection
// Only button and Replace All clicked: the status bar says in words why nothing was replaced
// (replacing is not available there; not the words of a text holding U+0000), the window
// title shows no edit and the file is as it was.
TEST_F(CFindBarEndToEnd, TheReplaceRowsReplaceAllInASelectionOverALineBreakOfAFileReadInPlaceSaysWhy)
{
    const fs::path settings = m_root / "config" / "orvane";
    fs::create_directories(settings);
    std::ofstream(settings / "options.json") << "{\"TempFileSize\": 1}\n";
    // 12,000 lines of 100 bytes (1.2 MB), each holding "needle".
    std::string text;
    for (int i = 0; i < 12000; ++i) {
        std::string line(99, 'x');
        line.replace(10, 6, "needle");
        text += line + "\n";
    }
    const fs::path file = m_home / "inplace" / "big.txt";
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
    std::string window;
    std::unique_ptr<CChild> editor =
        StartOn({.file = file, .trace = true, .ready = [this] { return StatusShows("Ln 1, Col 1"); }}, window);
    ASSERT_FALSE(window.empty()) << Screen();

    // Lines 2 and 3 selected whole, over two line breaks.
    ASSERT_TRUE(Keys(window, {"ctrl+Home", "Down", "shift+Down", "shift+Down"}));
    ASSERT_TRUE(WaitFor([&] { return StatusShows("Ln 4, Col 1"); })) << Screen();
    ASSERT_NO_FATAL_FAILURE(ShowTheReplaceRow(window));
    ASSERT_TRUE(Keys(window, {"ctrl+a"}));
    ASSERT_TRUE(Type(window, "needle"));
    ASSERT_TRUE(Keys(window, {"Tab"}));
    ASSERT_TRUE(Type(window, "pin"));
    ASSERT_TRUE(ClickOnTheBarOrBehindTheChevron("In Selection Only")) << Screen();
    ASSERT_TRUE(ClickToggle("Replace All")) << Screen();
    EXPECT_TRUE(WaitFor([&] {
        return StatusShows("Replacing is not available yet in this document: its lines are read in place from the "
                           "file (a large file) or shown as hexadecimal. This document was not changed.");
    })) << Screen();
    EXPECT_FALSE(StatusShows("The find or replacement text holds a character that cannot be used (U+0000)."));
    std::string title;
    ASSERT_TRUE(RunProgram({"xdotool", "getwindowname", window}, &title));
    EXPECT_EQ(title.find("\u2022"), std::string::npos) << "not edited: " << title;
    ASSERT_TRUE(Keys(window, {"Escape"}));
    ASSERT_NO_FATAL_FAILURE(QuitLeaving(*editor, window, file, text));
}

// The replace row shown on the default screen leaves In Selection Only no room: the tree of
// accessibles lists no such button on the bar (it gave the place the button had before the
// row showed, where another button stands now, and a click there hit that one), and the
// chevron's menu, opened by a real click, lists it as a row.
TEST_F(CFindBarEndToEnd, AButtonWithoutRoomIsListedOnlyInTheChevronsMenu)
{
    const fs::path file = m_home / "room" / "s.txt";
    std::string window;
    std::unique_ptr<CChild> editor = OpenInEditor(file, "cat cat\n", window);
    ASSERT_FALSE(window.empty());
    ASSERT_NO_FATAL_FAILURE(ShowTheReplaceRow(window));
    ASSERT_TRUE(Find("push button", "In Selection Only", 2).empty()) << Screen();
    ASSERT_TRUE(ClickToggle("More Buttons")) << Screen();
    const std::vector<CAccessible> rows = Find("push button", "In Selection Only");
    ASSERT_EQ(rows.size(), 1u) << Screen();
    EXPECT_EQ(rows.front().name, "    In Selection Only") << "a row of the menu, not ticked";
    ASSERT_TRUE(Keys(window, {"Escape"}));
    ASSERT_NO_FATAL_FAILURE(QuitLeaving(*editor, window, file, "cat cat\n"));
}

// The keyboard walks the find bar as a person reads it: with the bar shown by Ctrl+D, Tab from
// the find box goes to each widget of the bar the screen shows (the box, then every button left
// to right, the "More Buttons" chevron when it shows), one press each, and then leaves the bar
// for the text; Shift+Tab from the bar's last widget walks the same widgets back to the box. In
// a wide window and in one too narrow for every button (the chevron then ends the row).
TEST_F(CFindBarEndToEnd, TabAndShiftTabWalkEveryWidgetOfTheFindBarInItsOrder)
{
    const fs::path file = m_home / "tab" / "t.txt";
    std::string window;
    std::unique_ptr<CChild> editor = OpenInEditor(file, "alpha beta\n", window, false);
    ASSERT_FALSE(window.empty());
    ASSERT_NO_FATAL_FAILURE(ShowTheBar(window));
    for (const int width : {900, 450}) {
        SCOPED_TRACE("window width " + std::to_string(width));
        ASSERT_TRUE(RunProgram({"xdotool", "windowsize", "--sync", window, std::to_string(width), "500"}));
        ASSERT_TRUE(Keys(window, {"ctrl+d"}));  // the keys in the find box
        const std::vector<std::string> expected = BarWidgetsShown();
        ASSERT_GE(expected.size(), 4u) << Screen();
        ASSERT_EQ(expected.front(), "text|Find");
        if (width == 450) {
            EXPECT_EQ(expected.back(), "push button|More Buttons") << "the narrow row ends in the chevron";
        }

        ASSERT_NO_FATAL_FAILURE(WalkOverAndBack(window, expected));
        // From the bar's last widget Tab leaves the bar for the text.
        ASSERT_NO_FATAL_FAILURE(TabOutAtTheEnd(window, expected));
    }
    ASSERT_TRUE(Keys(window, {"Escape"}));
    QuitLeaving(*editor, window, file, "alpha beta\n");
}

// The replace row and the keys (a wide window, the whole bar shown): Tab goes from the find box
// to the replace box, and on from there over each button the bar shows from the first (the
// find box's expression reference, which the pairing of the boxes passes, first), left to
// right, and then leaves the bar for the text; Shift+Tab from the bar's last widget walks the
// same order back to the find box (the replace box before it), and on out of the bar. (The
// boxes passed the keys between themselves alone once, and later the find box's expression
// reference was left out of the walk.)
TEST_F(CFindBarEndToEnd, TheReplaceRowsTabGoesFromBoxToBoxAndOnOverTheButtons)
{
    const fs::path file = m_home / "tabreplace" / "t.txt";
    std::string window;
    std::unique_ptr<CChild> editor = OpenInEditor(file, "cat dog\n", window, false);
    ASSERT_FALSE(window.empty());
    ASSERT_NO_FATAL_FAILURE(ShowTheReplaceRow(window));
    ASSERT_TRUE(Keys(window, {"ctrl+d"}));  // the keys in the find box
    const std::vector<std::string> shown = BarWidgetsShown();
    ASSERT_TRUE(std::find(shown.begin(), shown.end(), "text|Replace with") != shown.end()) << Screen();
    ASSERT_EQ(shown.front(), "text|Find");
    ASSERT_EQ(Focused(), "text|Find");
    // The boxes first, then every other widget in the order the bar shows them.
    std::vector<std::string> expected = {"text|Find", "text|Replace with"};
    for (const std::string& widget : shown)
        if (widget != expected[0] && widget != expected[1])
            expected.push_back(widget);
    ASSERT_GE(expected.size(), 4u);
    EXPECT_EQ(expected[2], "push button|Regular Expression Reference (Find)");

    ASSERT_NO_FATAL_FAILURE(WalkOverAndBack(window, expected));
    ASSERT_TRUE(Keys(window, {"shift+Tab"}));
    const std::string before = Focused();
    EXPECT_TRUE(std::find(shown.begin(), shown.end(), before) == shown.end())
        << "Shift+Tab from the find box left the bar, not for " << before;

    ASSERT_TRUE(Keys(window, {"ctrl+d"}));
    ASSERT_NO_FATAL_FAILURE(TabOutAtTheEnd(window, expected));

    ASSERT_TRUE(Keys(window, {"ctrl+d", "Escape"}));
    QuitLeaving(*editor, window, file, "cat dog\n");
}

// The filter bar's widgets take the keys in the same walk: with the bar shown (View > Filter
// Bar's command), Tab from its text box goes from widget to widget in the order the bar shows
// them, left to right (a disabled one is passed over), each once, ending on the bar's last one
// and then in the text; Shift+Tab from there walks the same widgets back to the box.
TEST_F(CFindBarEndToEnd, TabAndShiftTabWalkEveryWidgetOfTheFilterBarInItsOrder)
{
    const fs::path file = m_home / "tabfilter" / "t.txt";
    std::string window;
    std::unique_ptr<CChild> editor = OpenInEditor(file, "alpha beta\n", window, false);
    ASSERT_FALSE(window.empty());
    CActions actions;
    ASSERT_TRUE(actions.Activate("showFilterBar", nullptr));
    ASSERT_FALSE(Find("tool bar", "OvFilterBar").empty()) << "the bar is shown\n" << Screen();
    const std::vector<std::string> shown = BarWidgetsShown("OvFilterBar");
    ASSERT_GE(shown.size(), 3u) << Screen();
    ASSERT_EQ(shown.front(), "text|Filter");
    ASSERT_EQ(Focused(), "text|Filter") << "the bar gives its box the keys";

    std::vector<std::string> forward = {Focused()};
    while (forward.size() <= shown.size() && forward.back() != "text|document") {
        ASSERT_TRUE(Keys(window, {"Tab"}));
        forward.push_back(Focused());
    }
    ASSERT_EQ(forward.back(), "text|document") << "Tab leaves the bar for the text";
    forward.pop_back();
    // In the bar's order, each once, to its last widget.
    auto at = shown.begin();
    for (const std::string& widget : forward) {
        at = std::find(at, shown.end(), widget);
        ASSERT_TRUE(at != shown.end()) << widget << " out of the bar's order";
        ++at;
    }
    EXPECT_EQ(forward.back(), shown.back()) << "the walk reached the bar's last widget";
    EXPECT_GE(forward.size(), 3u);
    // The text takes Shift+Tab itself: the bar is shown again (the keys in its box) and Tab
    // goes to its last widget, from where Shift+Tab walks back.
    ASSERT_TRUE(Keys(window, {"ctrl+z"}));  // the Tab the text took as typing
    ASSERT_TRUE(actions.Activate("showFilterBar", nullptr));
    ASSERT_TRUE(actions.Activate("showFilterBar", nullptr));
    ASSERT_EQ(Focused(), "text|Filter");
    std::vector<std::string> tabbed, backward;
    ASSERT_NO_FATAL_FAILURE(Walk(window, "Tab", forward.size() - 1, tabbed));
    ASSERT_NO_FATAL_FAILURE(Walk(window, "shift+Tab", forward.size() - 1, backward));
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(backward, forward) << "Shift+Tab from the bar's last widget back over the bar";
    ASSERT_TRUE(Keys(window, {"Escape"}));
    QuitLeaving(*editor, window, file, "alpha beta\n");
}

// Every key that shows the find bar leaves the keys in its find box, wherever the bar stands:
// above the panes and, moved there by the toolbars menu of its own right click ("Find Bar in
// Toolbar Area"), in the toolbar area, in a wide and in a narrow window. F3 with no find string
// shows the bar, Ctrl+D shows a hidden bar and takes the keys into a shown one from the text.
// After each, the accessibility tree says the find box has the focus, and the keys typed next
// land in it (its text, read over the bus, is what was typed). (Ctrl+F and Ctrl+H open the Find
// panel, not the bar.)
TEST_F(CFindBarEndToEnd, EveryKeyThatShowsTheBarGivesItsFindBoxTheKeysWhereverItStands)
{
    const fs::path file = m_home / "focus" / "f.txt";
    std::string window;
    std::unique_ptr<CChild> editor = OpenInEditor(file, "alpha beta\n", window, false);
    ASSERT_FALSE(window.empty());
    CActions actions;
    int typed = 0;
    // After the keys, the find box holds the focus and takes what is typed next.
    const auto keysInTheFindBox = [&](const std::vector<std::string>& keys, const std::string& road) {
        SCOPED_TRACE(road);
        ASSERT_TRUE(Keys(window, keys));
        EXPECT_TRUE(WaitFor([&] { return Focused() == "text|Find"; })) << Focused() << "\n" << Screen();
        // A word no other one holds ("qz1" is in "qz10", "qz1w" in none).
        const std::string word = "qz" + std::to_string(++typed) + "w";
        ASSERT_TRUE(Type(window, word));
        // Each text accessible that holds the word, read as "name=text": the find box's, and
        // never the document's.
        std::vector<CAccessible> holders;
        EXPECT_TRUE(WaitFor([&] {
            holders = FindAccessiblesBy(m_script, "text", word, 2, "text");
            return std::any_of(holders.begin(), holders.end(),
                               [](const CAccessible& a) { return a.name.rfind("Find=", 0) == 0; });
        })) << "typed into the find box\n" << Screen();
        for (const CAccessible& a : holders)
            EXPECT_NE(a.name.rfind("document=", 0), 0u) << "typed into the document: " << a.name;
    };
    // The find string emptied (the box's text selected and deleted), the keys back in the text
    // and the bar hidden (View > Find Bar's command).
    const auto emptyAndHide = [&] {
        ASSERT_TRUE(Keys(window, {"ctrl+a", "BackSpace", "Escape"}));
        ASSERT_TRUE(WaitFor([&] { return Focused() == "text|document"; })) << Focused();
        ASSERT_TRUE(actions.Activate("toggleFindBar", nullptr));
        ASSERT_TRUE(ButtonGone("Incremental Search")) << "the bar hidden\n" << Screen();
    };
    for (const bool inArea : {false, true}) {
        for (const int width : {900, 450}) {
            SCOPED_TRACE(std::string(inArea ? "in the toolbar area" : "above the panes") + ", " +
                         std::to_string(width) + " wide");
            ASSERT_TRUE(RunProgram({"xdotool", "windowsize", "--sync", window, std::to_string(width), "500"}));
            keysInTheFindBox({"F3"}, "F3 with no find string shows the bar");
            ASSERT_TRUE(Keys(window, {"Escape"}));
            ASSERT_TRUE(WaitFor([&] { return Focused() == "text|document"; })) << Focused();
            keysInTheFindBox({"ctrl+d"}, "Ctrl+D from the text into the shown bar");
            emptyAndHide();
            keysInTheFindBox({"ctrl+d"}, "Ctrl+D shows the hidden bar");
            emptyAndHide();
        }
        if (inArea)
            break;
        // The bar's own right click on its Find Next button: its toolbars menu moves it into the area.
        ASSERT_TRUE(RunProgram({"xdotool", "windowsize", "--sync", window, "900", "500"}));
        ASSERT_TRUE(Keys(window, {"ctrl+d"}));
        const std::vector<CAccessible> next = Find("push button", "Find Next");
        ASSERT_FALSE(next.empty()) << Screen();
        const CAccessible& b = next.front();
        ASSERT_TRUE(ClickAccessible(b, "3"));
        const std::vector<CAccessible> rows = Find("menu item", "Find Bar in Toolbar Area");
        ASSERT_FALSE(rows.empty()) << Screen();
        const CAccessible& row = rows.front();
        ASSERT_TRUE(ClickAccessible(row));
        // In the area the bar stands above the tab bar (above the panes it is below it).
        ASSERT_TRUE(WaitFor([&] {
            const std::vector<CAccessible> bars = Find("tool bar", "OvFindBar", 2);
            const std::vector<CAccessible> tabs = Find("filler", "OvTabBar", 2);
            return bars.size() == 1 && tabs.size() == 1 && bars.front().y < tabs.front().y;
        })) << "the bar stands in the area\n" << Screen();
        emptyAndHide();
    }
    QuitLeaving(*editor, window, file, "alpha beta\n");
}

}  // namespace
