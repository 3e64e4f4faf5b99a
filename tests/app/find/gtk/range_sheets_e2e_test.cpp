// The number range and fuzzy options sheets end to end, as a person reaches them: the Orvane
// program under Xvfb with real keys and clicks (xdotool), read through the accessibility bus.
// Turning on the find bar's Number Range button opens its sheet on the find box's text; OK
// puts the range it builds in the box, which F3 finds; Cancel turns the button off again.
// Turning on Fuzzy opens the fuzzy options; Cancel turns fuzzy off again; "Don't show again"
// with OK means the next turn-on shows nothing; a rule added through the character range sheet
// is listed and kept in Settings.json.

#include "core/runtime/config/char_range.h"
#include "tests/app/e2e_support.h"

#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace ov::e2e;

class CRangeSheetsEndToEnd : public CAccessibleEndToEnd {
protected:
    bool StatusShows(const std::string& text, int seconds = int(ChildPatience)) { return !Find("label", text, seconds).empty(); }
    // A real click on the centre of the accessible of role named exactly name (else the first
    // whose name holds it), in window when given (ClickNamed).
    bool Click(const std::string& role, const std::string& name, const std::string& window = {})
    {
        return ClickNamed(role, name, window);
    }
    // A bar button clicked, then the pointer moved off it (its tool tip is a window too).
    bool ClickBarButton(const std::string& window, const std::string& name)
    {
        return Click("push button", name) && RunProgram({"xdotool", "mousemove", "--window", window, "5", "5"});
    }
    // The shown window of the editor titled exactly title, waited for seconds (the children's
    // patience; 0 for one look); empty when none came.
    static std::string WindowTitled(const std::string& title, double seconds = ChildPatience)
    {
        std::string window;
        WaitFor([&] {
            std::string out;
            if (!RunProgram({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"}, &out) || out.empty())
                return false;
            out.pop_back();
            window = out.substr(out.rfind('\n') + 1);
            return true;
        }, seconds);
        return window;
    }
    // Waits until no shown window is titled title (a closed sheet lets its parent take keys
    // again only then).
    static bool Closed(const std::string& title)
    {
        return WaitFor([&] {
            std::string out;
            return !RunProgram({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"}, &out) || out.empty();
        });
    }
    // The editor on a new file holding text; its window in window, the find bar shown with
    // find typed over its box's text.
    std::unique_ptr<CChild> OpenWithFind(const std::string& text, const std::string& find, std::string& window)
    {
        const fs::path file = m_home / "sheets" / "s.txt";
        std::unique_ptr<CChild> editor =
            StartOn({.file = file, .text = text, .trace = true, .ready = [this] { return StatusShows("Ln 1, Col 1"); }},
                    window);
        if (window.empty())
            return editor;
        if (!Keys(window, {"ctrl+d"}) || Find("push button", "Number Range").empty() || !Keys(window, {"ctrl+a"})
            || !Type(window, find))
            ADD_FAILURE() << "the find bar did not take " << find << "\n" << Screen();
        return editor;
    }
    // Empties the session's configuration and state folders as a new session has them (what
    // an earlier run of the editor wrote there, such as the find flags, goes).
    void CleanConfiguration()
    {
        for (const char* name : {"config", "state"}) {
            fs::remove_all(m_root / name);
            fs::create_directories(m_root / name);
        }
    }
    // Writes the session's Settings.json as given and an options.json that skips the fuzzy sheet.
    void KeepSettingsSkippingTheSheet(const std::string& json)
    {
        const fs::path settings = m_root / "config" / "orvane";
        fs::create_directories(settings);
        std::ofstream(settings / "Settings.json") << json;
        std::ofstream(settings / "options.json") << "{\"SkipFuzzyOptions\": 1}\n";
    }
    // Settings with the fuzzy flags given, no percent or edits, and "(c)" treated as the copyright sign.
    static std::string CopyrightItemSettings(int flags)
    {
        return "{\"fuzzy.flags\": " + std::to_string(flags) +
               ", \"fuzzy.percent\": 0, \"fuzzy.maxEditDist\": 0,"
               " \"fuzzy.range.min\": [-1], \"fuzzy.range.max\": [-1], \"fuzzy.range.flags\": [2],"
               " \"fuzzy.range.props\": [\"\"], \"fuzzy.range.find\": [\"(c)\"], \"fuzzy.range.treatAs\": [\"\xC2\xA9\"]}\n";
    }
    // A real click on the bar's button that opens the sheet titled title: the sheet's window,
    // empty when it did not show.
    std::string OpenSheet(const std::string& window, const std::string& button, const std::string& title)
    {
        if (!ClickBarButton(window, button))
            return {};
        return WindowTitled(title);
    }
    // Quits with Ctrl+Q (nothing edited, so nothing is asked).
    void Quit(CChild& editor, const std::string& window)
    {
        RunProgram({"xdotool", "mousemove", "--window", window, "5", "5"});
        EXPECT_TRUE(SendClosingKeys(window, {"ctrl+q"}));
        EXPECT_EQ(editor.Wait(), 0) << editor.Text();
    }
};

TEST_F(CRangeSheetsEndToEnd, TheNumberRangeSheetPutsItsRangeInTheFindBox)
{
    std::string window;
    std::unique_ptr<CChild> editor = OpenWithFind("a 2 b 7 c 2 d\n", "[5 , 9]", window);
    ASSERT_FALSE(window.empty());

    // The sheet starts from the box's text: OK at once keeps [5 , 9], which finds the 7.
    std::string sheet = OpenSheet(window, "Number Range", "Number Range");
    ASSERT_FALSE(sheet.empty()) << "the sheet is shown\n" << Screen() << editor->Text();
    ASSERT_TRUE(Click("push button", "OK", sheet)) << Screen();
    ASSERT_TRUE(Closed("Number Range"));
    ASSERT_TRUE(Keys(window, {"F3"}));
    EXPECT_TRUE(StatusShows("Ln 1, Col 8")) << "the 7 found\n" << Screen();

    // Off and on again: Decimal, 1 and 2.5, OK; the box holds [1.0 , 2.5] and F3 finds the
    // second 2.
    ASSERT_TRUE(ClickBarButton(window, "Number Range"));
    sheet = OpenSheet(window, "Number Range", "Number Range");
    ASSERT_FALSE(sheet.empty()) << Screen();
    ASSERT_TRUE(Keys(sheet, {"alt+d", "alt+n", "ctrl+a"}));
    ASSERT_TRUE(Type(sheet, "1"));
    ASSERT_TRUE(Keys(sheet, {"alt+x", "ctrl+a"}));
    ASSERT_TRUE(Type(sheet, "2.5"));
    ASSERT_TRUE(Keys(sheet, {"Return"}));
    ASSERT_TRUE(Closed("Number Range")) << "OK took the range";
    ASSERT_TRUE(Keys(window, {"F3"}));
    EXPECT_TRUE(StatusShows("Ln 1, Col 12")) << "the second 2 found\n" << Screen();
    Quit(*editor, window);
}

TEST_F(CRangeSheetsEndToEnd, CancelOfTheNumberRangeSheetTurnsNumberRangeOff)
{
    std::string window;
    std::unique_ptr<CChild> editor = OpenWithFind("a 2 b 7 c\n", "7", window);
    ASSERT_FALSE(window.empty());
    const std::string sheet = OpenSheet(window, "Number Range", "Number Range");
    ASSERT_FALSE(sheet.empty()) << Screen();
    ASSERT_TRUE(Keys(sheet, {"Escape"}));
    ASSERT_TRUE(Closed("Number Range"));
    // "7" is no range: found as text, number range is off again.
    ASSERT_TRUE(Keys(window, {"F3"}));
    EXPECT_TRUE(StatusShows("Ln 1, Col 8")) << Screen();
    Quit(*editor, window);
}

TEST_F(CRangeSheetsEndToEnd, TheFuzzySheetsCancelTurnsFuzzyOffAndDontShowAgainIsRemembered)
{
    std::string window;
    std::unique_ptr<CChild> editor = OpenWithFind("hello world hello\n", "hellq", window);
    ASSERT_FALSE(window.empty());

    std::string sheet = OpenSheet(window, "Fuzzy", "Fuzzy Matching Options");
    ASSERT_FALSE(sheet.empty()) << Screen() << editor->Text();
    ASSERT_TRUE(Keys(sheet, {"Escape"}));
    ASSERT_TRUE(Closed("Fuzzy Matching Options"));
    ASSERT_TRUE(Keys(window, {"F3"}));
    EXPECT_TRUE(StatusShows("The string cannot be found.")) << "fuzzy is off again\n" << Screen();

    sheet = OpenSheet(window, "Fuzzy", "Fuzzy Matching Options");
    ASSERT_FALSE(sheet.empty()) << Screen();
    ASSERT_TRUE(Keys(sheet, {"alt+n"}));  // Don't show again
    ASSERT_TRUE(Click("push button", "OK", sheet)) << Screen();
    ASSERT_TRUE(Closed("Fuzzy Matching Options"));
    ASSERT_TRUE(Keys(window, {"F3"}));
    // "hellq" matches the first "hell" of "hello" as similar (4 of 5 characters).
    EXPECT_TRUE(StatusShows("Ln 1, Col 5")) << "found fuzzily\n" << Screen();
    EXPECT_TRUE(StatusShows("Characters: 4"));

    // Off and on again: no sheet; the keys reach the document window and the next match.
    ASSERT_TRUE(ClickBarButton(window, "Fuzzy"));
    ASSERT_TRUE(ClickBarButton(window, "Fuzzy"));
    ASSERT_TRUE(Keys(window, {"F3"}));
    // The find ran after the turn-on (a sheet would have taken the key): only then is the
    // absence of the sheet a result.
    ASSERT_TRUE(StatusShows("Ln 1, Col 17")) << "the second \"hello\"\n" << Screen();
    EXPECT_TRUE(WindowTitled("Fuzzy Matching Options", 0).empty()) << "no sheet after Don't show again";
    Quit(*editor, window);
}

// A fuzzy match covers whole characters and whole treated items, with the settings kept in
// Settings.json and the sheet skipped: each row from a clean configuration (Fuzzy off, as the
// quit of an earlier row would have left it on), Fuzzy turned on, the find text typed, F3
// selects the match the row names (the caret after it and how many units it holds).
struct CFuzzyMatchCase {
    const char* name;
    std::string settings;
    const char* text;
    const char* find;
    const char* caret;
    const char* selected;
};

TEST_F(CRangeSheetsEndToEnd, AFuzzyMatchCoversWholeCharactersAndWholeTreatedItems)
{
    const CFuzzyMatchCase cases[] = {
        // Marks ignored: "abca" finds "abc" with one edit, and the match takes the skin tone
        // after the c, which belongs to the same character, instead of ending between the two:
        // "abc" and the tone's two units, the caret after the tone.
        {"the tone after the c belongs to its character",
         "{\"fuzzy.flags\": 16385, \"fuzzy.percent\": 75, \"fuzzy.maxEditDist\": 2}\n", "xabc\xF0\x9F\x8F\xBD y\n",
         "abca", "Ln 1, Col 7", "Characters: 5"},
        // Marks ignored and "(c)" treated as the copyright sign: "(c)a" (treated as "\u00A9a"
        // too) selects "(c)a" whole, the item's three characters and the "a", never a part of
        // the item.
        {"the treated item is selected whole", CopyrightItemSettings(16385), "x(c)ab y\n", "(c)a", "Ln 1, Col 6",
         "Characters: 4"},
        // The same item found by the sign it is treated as: only a fuzzy find matches "\u00A9a"
        // in this text (a plain one finds nothing).
        {"the treated item is found by its sign", CopyrightItemSettings(16385), "x(c)ab y\n", "\xC2\xA9" "a",
         "Ln 1, Col 6", "Characters: 4"},
    };
    for (const CFuzzyMatchCase& row : cases) {
        SCOPED_TRACE(row.name);
        CleanConfiguration();
        KeepSettingsSkippingTheSheet(row.settings);
        std::string window;
        std::unique_ptr<CChild> editor = OpenWithFind(row.text, row.find, window);
        ASSERT_FALSE(window.empty());
        ASSERT_TRUE(ClickBarButton(window, "Fuzzy"));
        ASSERT_TRUE(Keys(window, {"F3"}));
        EXPECT_TRUE(StatusShows(row.caret)) << Screen() << editor->Text();
        EXPECT_TRUE(StatusShows(row.selected)) << Screen();
        Quit(*editor, window);
    }
}

// With "(c)" treated as the copyright sign (kept in Settings.json), the sheet skipped, Fuzzy on
// and "b" typed: Ctrl+D and Escape give the keys to the text, End and two Left put the caret inside the
// item ("b (c|)b"), and Shift+F3 finds the "b" before the caret, never the one after the item
// (the caret inside a character searches the text before that character).
TEST_F(CRangeSheetsEndToEnd, FindPreviousFromInsideATreatedItemFindsTheMatchBeforeIt)
{
    KeepSettingsSkippingTheSheet(CopyrightItemSettings(16384));
    std::string window;
    std::unique_ptr<CChild> editor = OpenWithFind("b (c)b\n", "b", window);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(ClickBarButton(window, "Fuzzy"));
    ASSERT_TRUE(Keys(window, {"ctrl+d", "Escape", "End", "Left", "Left"}));
    ASSERT_TRUE(StatusShows("Ln 1, Col 5")) << "the caret between the c and the )\n" << Screen();
    ASSERT_TRUE(Keys(window, {"shift+F3"}));
    // The first "b" selected (the caret at either of its ends), never the last one.
    const bool first = WaitFor([&] { return StatusShows("Ln 1, Col 1", 1) || StatusShows("Ln 1, Col 2", 1); });
    EXPECT_TRUE(first) << Screen() << editor->Text();
    EXPECT_TRUE(StatusShows("Characters: 1")) << Screen();
    EXPECT_FALSE(StatusShows("Ln 1, Col 6", 1) || StatusShows("Ln 1, Col 7", 1)) << "the b after the item\n" << Screen();
    Quit(*editor, window);
}

TEST_F(CRangeSheetsEndToEnd, ARuleAddedThroughTheCharacterRangeSheetIsListedAndKept)
{
    std::string window;
    std::unique_ptr<CChild> editor = OpenWithFind("hello\n", "hello", window);
    ASSERT_FALSE(window.empty());
    const std::string sheet = OpenSheet(window, "Fuzzy", "Fuzzy Matching Options");
    ASSERT_FALSE(sheet.empty()) << Screen();
    ASSERT_TRUE(Keys(sheet, {"alt+a"}));  // Add...
    const std::string rule = WindowTitled("String/Character Range");
    ASSERT_FALSE(rule.empty()) << Screen();
    // Character range, the first script row selected, down to the Latin row (the rows follow
    // the script table), Space ticks it; the Minimum field's Return is OK.
    ASSERT_TRUE(Keys(rule, {"alt+c"}));
    ASSERT_TRUE(Click("label", "Adlm (Adlam)", rule)) << Screen();
    const auto latn = std::find_if(std::begin(aszScriptShortCode), std::end(aszScriptShortCode),
                                   [](const char* code) { return std::string_view(code) == "Latn"; });
    ASSERT_NE(latn, std::end(aszScriptShortCode));
    ASSERT_EQ(std::string_view(aszScriptShortCode[0]), "Adlm");
    const std::vector<std::string> downs(size_t(latn - std::begin(aszScriptShortCode)), "Down");
    ASSERT_TRUE(Keys(rule, downs));
    ASSERT_TRUE(Keys(rule, {"space", "alt+n", "Return"}));
    ASSERT_TRUE(Closed("String/Character Range")) << "OK took the rule\n" << Screen();
    EXPECT_FALSE(Find("label", "(Ignore)").empty()) << "the rule is listed\n" << Screen();
    const std::vector<CAccessible> latin = Find("label", "Latn");
    EXPECT_TRUE(std::any_of(latin.begin(), latin.end(), [](const CAccessible& a) { return a.name == "Latn"; })) << Screen();
    ASSERT_TRUE(Click("push button", "OK", sheet)) << Screen();
    ASSERT_TRUE(Closed("Fuzzy Matching Options"));
    // OK wrote the rule into Settings.json.
    std::string settings;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(m_root / "config"))
        if (entry.path().filename() == "Settings.json")
            settings += ReadBytes(entry.path());
    EXPECT_NE(settings.find("\"Latn\""), std::string::npos) << settings;
    Quit(*editor, window);
}

}  // namespace
