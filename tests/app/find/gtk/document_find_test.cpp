// The find bar's owner in this process under Xvfb: the bar shown by Find… with the word at the
// caret, the bar's keys and buttons, finds across three tabs both ways with and without wrap,
// counting, each failure's words and beep, a second bar following the find string without
// finding, and the command line's find and highlight.

#include "app/commands/gtk/command_actions.h"
#include "app/dialogs/gtk/dialog_controller.h"
#include "app/dialogs/gtk/dialog_view.h"
#include "app/dialogs/gtk/modal.h"
#include "app/dialogs/model/dialog_template.h"
#include "app/documents/gtk/document_window.h"
#include "app/documents/main_queue.h"
#include "app/find/find_errors.h"
#include "app/find/find_state.h"
#include "app/find/gtk/document_find.h"
#include "app/find/find_init.h"
#include "app/find/gtk/combo_entry.h"
#include "app/find/gtk/find_bar.h"
#include "app/find/gtk/find_panel.h"
#include "app/find/gtk/range_sheets.h"
#include "app/find/gtk/syntax_menu_view.h"
#include "app/find/number_range.h"
#include "app/find/syntax_menu.h"
#include "app/pane/gtk/editor_pane.h"
#include "app/settings/config/config_colours.h"
#include "app/settings/config/config_files.h"
#include "app/settings/user_defaults.h"
#include "app/shell/beep.h"
#include "app/shell/cmdline/command_line_request.h"
#include "app/shell/gtk/ov_application.h"
#include "app/shell/options.h"
#include "app/shell/regex_line_too_long_text.h"
#include "app/shell/strings.h"
#include "core/document/read/read_workers.h"
#include "core/document/replace/mt_mem/dispatch.h"
#include "core/runtime/config/char_range.h"
#include "core/runtime/config/host_fuzzy.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/search/find_flags.h"
#include "core/search/find_regex.h"
#include "core/view/basic_view.h"
#include "tests/app/find/gtk/document_find_fixture.h"
#include "tests/app/shell/gtk/gtk_test_support.h"
#include "tests/support/document/quiet_progress_window.h"
#include "tests/support/search/regex_window.h"
#include "tests/support/text/said_in_words.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using namespace ov::gtk;

class DocumentFindTest : public ov::gtk::findtest::CDocumentFindFixture {
protected:
    void SetUp() override { SetUpApplication("Find", ovFindAround); }
    void TearDown() override
    {
        if (!m_app)
            return;
        OVFindBar::SetIncremental(false);
        OVFindBar::SetCountMatches(false);
        // What the syntax menus' options store, however a test ended.
        for (const char* key : {"OVFindBInit", "OVFindBInitSave", "OVFindInitFixed", "OVSyncFindReplace"})
            OVUserDefaults::Standard().Remove(key);
        if (m_menus)
            OVDialogTemplate::SetDialogsPath(std::nullopt);
        OVSyntaxHelp::SetOpener(nullptr);  // a test's opener may capture its locals
        TearDownApplication();
    }

    bool Run(const char* id) { return OVRunCommand(GTK_APPLICATION(m_app), id); }
    // Opens name holding text with its find bar shown, only Match Case on and findText in the
    // bar's box, the keys in the document; the bar, null when none showed.
    OvFindBar* OpenWithTheBar(const char* name, const std::string& text, const char* findText, uint64_t& id)
    {
        id = Open(name, text);
        Focus(id);
        OVShowFindBar(id, false);
        OvFindBar* bar = OVFindBarOf(id);
        if (!bar)
            return nullptr;
        OVFindBar::SetFindFlags(ovFindReplaceCase);
        gtk_editable_set_text(GTK_EDITABLE(OVFindBarFindField(bar)), findText);
        return bar;
    }
    // A button's click as the pointer gives it (a toggle button toggles).
    static void Click(GtkWidget* button)
    {
        ASSERT_NE(button, nullptr);
        g_signal_emit_by_name(button, "clicked");
    }
    // A real click (xdotool) in the middle of a button of the bar, once the bar stands still
    // laid out: false when the button is not shown whole on the bar (kept behind its chevron).
    static bool ClickWithThePointer(GtkWidget* button)
    {
        return button && GtkTestWaitUntilStill(button, 2) && gtk_widget_get_mapped(button) && GtkTestInView(button) &&
               GtkTestClickMiddle(button);
    }
    // OpenWithTheBar over three lines "cat cat" with "cat" to find, In Selection Only clicked
    // on by a real pointer click and "dog" in the bar's replace row; then lines 1 and 2 selected by real keys
    // (Ctrl+Home, Shift+Down twice) and real F3, which selects the first match inside them
    // and keeps the range of the two lines: the bar, null (with a failure) when a step failed.
    OvFindBar* OpenWithTheFirstMatchInTwoLines(const char* name, uint64_t& id)
    {
        OvFindBar* bar = OpenWithTheBar(name, "cat cat\ncat cat\ncat cat\n", "cat", id);
        if (!bar)
            return nullptr;
        if (!ClickWithThePointer(OVFindBarButtonOf(bar, "ID_FINDBAR_SEL_ONLY"))) {
            ADD_FAILURE() << "In Selection Only on the bar";
            return nullptr;
        }
        EXPECT_EQ(OVFindBar::FindFlags() & ovFindReplaceSelOnly, ovFindReplaceSelOnly);
        if (!OVFindBarPerformCommand(bar, "ID_FINDBAR_REPLACE_DLG")) {
            ADD_FAILURE() << "the bar's replace row";
            return nullptr;
        }
        gtk_editable_set_text(GTK_EDITABLE(OVFindBarReplaceField(bar)), "dog");
        GtkWidget* text = GTK_WIDGET(OVTextViewOf(Pane(id)));
        Focus(id);
        const bool selected = Press(text, {"ctrl+Home", "shift+Down", "shift+Down"}) &&
                              SpinUntil([&] { return View(id).m_bSel && View(id).m_ptSelEnd.y == 2; });
        const bool found = selected && Press(text, {"F3"}) && SpinUntil([&] { return Selection(id) == "0:0-3"; });
        if (!found) {
            ADD_FAILURE() << Selection(id) << " " << OVStatusMessage(id);
            return nullptr;
        }
        return bar;
    }
    // OpenWithTheBar, then the bar's Regular Expression button clicked: the bar, null when it
    // did not come or the find flags did not take regular expressions.
    OvFindBar* OpenWithTheBarOfExpressions(const char* name, const std::string& text, const char* findText, uint64_t& id)
    {
        OvFindBar* bar = OpenWithTheBar(name, text, findText, id);
        if (!bar)
            return nullptr;
        Click(OVFindBarButtonOf(bar, "ID_FINDBAR_REG_EXP"));
        EXPECT_EQ(OVFindBar::FindFlags() & ovFindReplaceRegExp, ovFindReplaceRegExp) << "the button's regular expressions";
        return OVFindBar::FindFlags() & ovFindReplaceRegExp ? bar : nullptr;
    }
    static void SpinIdle()
    {
        for (int i = 0; i < 50 && g_main_context_pending(nullptr); ++i)
            g_main_context_iteration(nullptr, FALSE);
    }
    // Waits until widget drew two frames from now (one asked for here) and the work left idle
    // after them ran: for checks that something did not happen after a frame.
    static bool AfterFrames(GtkWidget* widget)
    {
        GdkFrameClock* clock = gtk_widget_get_frame_clock(widget);
        if (!clock)
            return false;
        int painted = 0;
        const gulong handler =
            g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](int* count) { ++*count; }), &painted);
        gtk_widget_queue_draw(widget);
        const bool drawn = SpinUntil([&] {
            if (painted == 1)
                gtk_widget_queue_draw(widget);
            return painted >= 2;
        });
        g_signal_handler_disconnect(clock, handler);
        SpinIdle();
        return drawn;
    }

    // The named menus of the source tree's English resources (the syntax templates).
    void UseShippedMenus()
    {
        std::ifstream in(std::filesystem::path(OV_TEST_DATA_DIR) / "../../resources/dialogs/en-US/_menus.json",
                         std::ios::binary);
        std::stringstream menus;
        menus << in.rdbuf();
        ASSERT_FALSE(menus.str().empty());
        std::ofstream(m_folder / "dialogs.json", std::ios::binary) << "{\"en-US\": {\"$menus\": " << menus.str() << "}}";
        OVDialogTemplate::SetDialogsPath((m_folder / "dialogs.json").string());
        m_menus = true;
    }

    // The shipped menus and the templates of the option sheets.
    void UseShippedMenusAndSheets()
    {
        const std::filesystem::path dialogs = std::filesystem::path(OV_TEST_DATA_DIR) / "../../resources/dialogs/en-US";
        auto read = [&dialogs](const char* name) {
            std::ifstream in(dialogs / name, std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            return text.str();
        };
        std::ofstream out(m_folder / "dialogs.json", std::ios::binary);
        out << "{\"en-US\": {\"$menus\": " << read("_menus.json");
        for (const char* name : {"IDD_NUMBER_RANGE", "IDD_FUZZY_OPTIONS", "IDD_STR_CHAR_RANGE"})
            out << ", \"" << name << "\": " << read((std::string(name) + ".json").c_str());
        out << "}}";
        out.close();
        OVDialogTemplate::SetDialogsPath((m_folder / "dialogs.json").string());
        m_menus = true;
    }

    GApplication* AppOf() { return G_APPLICATION(m_app); }
    bool m_menus = false;
};

// Find… shows the bar with the word at the caret and focuses it; Return, Shift+Return and the
// bar's buttons find; View > Find Bar hides and shows it again.
TEST_F(DocumentFindTest, FindShowsTheBarWithTheWordAtTheCaretAndItsKeysFind)
{
    const uint64_t id = Open("one.txt", "alpha beta\nbeta Beta\n");
    Focus(id);
    ASSERT_TRUE(Activate("focusFindBar")) << "View > Find Bar (Ctrl+D)";
    OvFindBar* bar = OVFindBarOf(id);
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(OVFindBarShown(id));
    EXPECT_TRUE(OVFindBarHasFocus(bar));
    GtkWidget* field = OVFindBarFindField(bar);
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(field)), "alpha");
    EXPECT_EQ(U16ToUtf8(OVFindBar::FindString()), "alpha");

    gtk_editable_set_text(GTK_EDITABLE(field), "beta");
    EXPECT_EQ(U16ToUtf8(OVFindBar::FindString()), "beta") << "the box is the find string";
    EXPECT_EQ(Selection(id), "none") << "incremental find is off";
    OVSetOptionInt("FindBarFocusView", 0);
    ASSERT_TRUE(OVFindBarPerformCommand(bar, "ID_FINDBAR_FIND_NEXT"));
    EXPECT_EQ(Selection(id), "0:6-10");
    Click(OVFindBarButtonOf(bar, "ID_FINDBAR_FIND_NEXT"));
    EXPECT_EQ(Selection(id), "1:0-4");
    Click(OVFindBarButtonOf(bar, "ID_FINDBAR_FIND_PREV"));
    EXPECT_EQ(Selection(id), "0:6-10");
    // Match case skips "Beta".
    Click(OVFindBarButtonOf(bar, "ID_FINDBAR_CASE"));
    EXPECT_EQ(OVFindBar::FindFlags() & ovFindReplaceCase, ovFindReplaceCase);
    ASSERT_TRUE(Run("ID_EDIT_REPEAT"));
    ASSERT_TRUE(Run("ID_EDIT_REPEAT"));
    EXPECT_EQ(Selection(id), "0:6-10") << "wrapped past the other case";
    ASSERT_FALSE(OVFindBar::RecentBarFindStrings().empty());
    EXPECT_EQ(OVFindBar::RecentBarFindStrings().front(), u"beta") << "a found string joins the bar's history";
    OVRemoveOption("FindBarFocusView");

    ASSERT_TRUE(Activate("toggleFindBar")) << "View > Toolbars > Find Bar";
    EXPECT_FALSE(OVFindBarShown(id));
    EXPECT_TRUE(gtk_widget_has_focus(GTK_WIDGET(OVTextViewOf(Pane(id))))) << "the focus went back to the text";
    ASSERT_TRUE(Activate("toggleFindBar")) << "View > Toolbars > Find Bar";
    EXPECT_TRUE(OVFindBarShown(id));
    // The same commands by their IDs, as a key, a toolbar or a macro runs them.
    ASSERT_TRUE(Run("ID_SHOW_FIND_BAR"));
    EXPECT_FALSE(OVFindBarShown(id));
    ASSERT_TRUE(Run("ID_FOCUS_FIND_BAR"));
    EXPECT_TRUE(OVFindBarShown(id));
    EXPECT_TRUE(OVFindBarHasFocus(bar));

    // The advanced button opens the advanced options over the window; Cancel changes nothing.
    const uint64_t flags = OVFindBar::FindFlags();
    const int beeps = m_beeps;
    ASSERT_TRUE(OVFindBarPerformCommand(bar, "ID_FINDBAR_ADVANCED"));
    // (A sheet that cannot be made, or one already shown, beeps: the failure says which.)
    ASSERT_TRUE(SpinUntil([] { return ov::gtk::OVFindPanel::AdvancedWindow() != nullptr; }))
        << "no advanced sheet: " << m_beeps - beeps << " beeps, its template "
        << (OVDialogTemplate::TemplateNamed("IDD_FIND_ADVANCED") ? "found" : "missing") << ", "
        << OVShownDialogControllers().size() << " dialogs shown";
    EXPECT_EQ(gtk_window_get_transient_for(ov::gtk::OVFindPanel::AdvancedWindow()), OVDocumentWindow(id));
    gtk_window_close(ov::gtk::OVFindPanel::AdvancedWindow());
    ASSERT_TRUE(SpinUntil([] { return ov::gtk::OVFindPanel::AdvancedWindow() == nullptr; }));
    EXPECT_EQ(OVFindBar::FindFlags(), flags);
}

// With marks ignored, "x" treated as a combining acute and "q" as nothing (in force for the
// case) and Fuzzy on: over a filtered document, F3 for "x" from between the two x's of "xx b"
// (the second x's acute joins the first x and is ignored with it) finds the x that begins the
// next line, never that second x as if it stood first; the bar's Replace All of "a" by "Z" in
// "aq\u0301a" (the q gives nothing, its acute joins the first a) replaces the two a's and
// leaves the q with its acute as they were.
TEST_F(DocumentFindTest, FuzzyFindNextAndReplaceAllNeverBeginAtTheLeftoverOfATreatedItem)
{
    struct CFuzzyKept {
        CFuzzyCore saved = g_HostFuzzy;
        ~CFuzzyKept() { g_HostFuzzy = saved; }
    } keep;
    g_HostFuzzy.m_nFlags = 0x4001;  // fuzzy, marks ignored
    g_HostFuzzy.m_nPercent = 0;
    g_HostFuzzy.m_nMaxEditDist = 0;
    CStrCharRange mark, nothing;
    mark.Set(-1, -1, "", u"x", u"\u0301", false, true);
    nothing.Set(-1, -1, "", u"q", u"", false, true);
    g_HostFuzzy.m_CCArray = {mark, nothing};
    OVFindBar::SetFindFlags(ovFindAround | ovExFindFuzzy);

    const uint64_t id = Open("marks.txt", "xx b\nx b\n");
    Focus(id);
    // Search > Filter > Filter by Word on the b: both lines show; the find walks the filter's lines.
    OVSetCaretLogical(Pane(id), 3, 0, false);
    ASSERT_TRUE(Activate("filterWord"));
    ASSERT_TRUE(OVDocumentOf(id)->CoreDocument()->IsFilterApplied());
    OVFindBar::SetFindString(u"x");
    GtkWidget* text = GTK_WIDGET(OVTextViewOf(Pane(id)));
    ASSERT_TRUE(Press(text, {"ctrl+Home", "Right"}));
    ASSERT_TRUE(SpinUntil([&] { return View(id).m_ptLogicalCaret.x == 1 && View(id).m_ptLogicalCaret.y == 0; }));
    ASSERT_TRUE(Press(text, {"F3"}));
    ASSERT_TRUE(SpinUntil([&] { return Selection(id) != "none"; })) << OVStatusMessage(id);
    EXPECT_EQ(Selection(id), "1:0-1") << "the x that begins the next line";

    const uint64_t items = Open("items.txt", "aq\xCC\x81" "a\n");
    Focus(items);
    OVShowFindBar(items, false);
    OvFindBar* bar = OVFindBarOf(items);
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(OVFindBarPerformCommand(bar, "ID_FINDBAR_REPLACE_DLG")) << "the bar's replace row";
    gtk_editable_set_text(GTK_EDITABLE(OVFindBarFindField(bar)), "a");
    gtk_editable_set_text(GTK_EDITABLE(OVFindBarReplaceField(bar)), "Z");
    Click(OVFindBarButtonOf(bar, "ID_FINDBAR_REPLACE_ALL"));
    EXPECT_EQ(Text(items), "Zq\xCC\x81" "Z\n");
    EXPECT_EQ(OVStatusMessage(items), "2 strings were replaced.");
    OVMarkDocumentUnchanged(items);
}

// The find bar with Whole Word and In Selection on, over a selection that begins right after
// an "x" and ends right before one (real Ctrl+Home, Right, Shift+End, Shift+Left: "foo foo
// foo" of "xfoo foo foox"): Count, F3 in the selection and Replace All all read the "x"
// before the selection's start and the one after its end, so they agree on the one whole
// "foo" between them; F3 taking the selection's edges for word boundaries would stop at the
// first and the last "foo" as well.
TEST_F(DocumentFindTest, CountFindNextAndReplaceAllInTheSelectionAgreeAtItsEdges)
{
    uint64_t id = 0;
    OvFindBar* bar = OpenWithTheBar("edges.txt", "xfoo foo foox\n", "foo", id);
    ASSERT_NE(bar, nullptr);
    Click(OVFindBarButtonOf(bar, "ID_FINDBAR_ONLY_WORD"));
    Click(OVFindBarButtonOf(bar, "ID_FINDBAR_SEL_ONLY"));
    ASSERT_EQ(OVFindBar::FindFlags() & (ovFindReplaceSelOnly | ovFindReplaceOnlyWord),
              ovFindReplaceSelOnly | ovFindReplaceOnlyWord);
    GtkWidget* text = GTK_WIDGET(OVTextViewOf(Pane(id)));
    const auto selectAfterTheX = [&] {
        Focus(id);
        ASSERT_TRUE(Press(text, {"ctrl+Home", "Right", "shift+End", "shift+Left"}));
        ASSERT_TRUE(SpinUntil([&] { return Selection(id) == "0:1-12"; })) << Selection(id);
    };
    ASSERT_NO_FATAL_FAILURE(selectAfterTheX());
    Click(OVFindBarButtonOf(bar, "ID_FINDBAR_COUNT"));
    EXPECT_EQ(OVStatusMessage(id), "1 match was found.");
    EXPECT_EQ(Selection(id), "0:1-12") << "the count leaves the selection";

    Focus(id);
    ASSERT_TRUE(Press(text, {"F3"}));
    ASSERT_TRUE(SpinUntil([&] { return Selection(id) != "0:1-12"; })) << OVStatusMessage(id);
    EXPECT_EQ(Selection(id), "0:5-8") << "the whole word between the x's";
    m_beeps = 0;
    ASSERT_TRUE(Press(text, {"F3"}));
    ASSERT_TRUE(SpinUntil([&] { return m_beeps > 0; })) << "no further match in the selection";
    EXPECT_EQ(OVStatusMessage(id), "The string cannot be found.");

    ASSERT_NO_FATAL_FAILURE(selectAfterTheX());
    ASSERT_TRUE(OVFindBarPerformCommand(bar, "ID_FINDBAR_REPLACE_DLG")) << "the bar's replace row";
    gtk_editable_set_text(GTK_EDITABLE(OVFindBarReplaceField(bar)), "#");
    Click(OVFindBarButtonOf(bar, "ID_FINDBAR_REPLACE_ALL"));
    EXPECT_EQ(Text(id), "xfoo # foox\n");
    EXPECT_EQ(OVStatusMessage(id), "1 string was replaced.");
    OVMarkDocumentUnchanged(id);
}

// In Selection Only turned on by a real click on the bar: lines 1 and 2 selected by real keys
// (Ctrl+Home, Shift+Down twice), real F3 selects the first match inside them; then real End
// leaves the selection, and the bar's Replace All (a real click) says that nothing is selected
// and changes nothing (it replaced in the
// range the find had kept, which nothing showed). With line 2 selected anew by real keys,
// Replace All replaces the two matches inside it alone.
TEST_F(DocumentFindTest, ReplaceAllInTheSelectionWorksInWhatIsSelectedNotInARangeLeftBehind)
{
    uint64_t id = 0;
    OvFindBar* bar = OpenWithTheFirstMatchInTwoLines("left.txt", id);
    ASSERT_NE(bar, nullptr);
    GtkWidget* text = GTK_WIDGET(OVTextViewOf(Pane(id)));

    // The selection left by a key: nothing is replaced.
    ASSERT_TRUE(Press(text, {"End"}));
    ASSERT_TRUE(SpinUntil([&] { return Selection(id) == "none"; })) << Selection(id);
    ASSERT_TRUE(ClickWithThePointer(OVFindBarButtonOf(bar, "ID_FINDBAR_REPLACE_ALL")));
    EXPECT_EQ(Text(id), "cat cat\ncat cat\ncat cat\n");
    EXPECT_EQ(OVStatusMessage(id), "To operate on a selection, select some text.");

    // A new selection: Replace All works inside it alone.
    Focus(id);
    ASSERT_TRUE(Press(text, {"Down", "Home", "shift+End"}));
    ASSERT_TRUE(SpinUntil([&] { return Selection(id) == "1:0-7"; })) << Selection(id);
    ASSERT_TRUE(ClickWithThePointer(OVFindBarButtonOf(bar, "ID_FINDBAR_REPLACE_ALL")));
    EXPECT_EQ(Text(id), "cat cat\ndog dog\ncat cat\n");
    EXPECT_EQ(OVStatusMessage(id), "2 strings were replaced.");
    OVMarkDocumentUnchanged(id);
}

// In Selection Only on in the bar: lines 1 and 2 selected by real keys, real F3 selects the
// first match inside them and the bar's Replace All replaces the four matches of the two lines.
// Real Ctrl+Z gives the text back with the match selected as it was, and the range the user
// worked in with it: Replace All again replaces the four matches again, not the selected one
// alone. Real Ctrl+Y gives the replaced text back, and Ctrl+Z once more the text before it.
TEST_F(DocumentFindTest, ReplaceAllInTheSelectionAfterUndoWorksInTheRangeTheUserHad)
{
    uint64_t id = 0;
    OvFindBar* bar = OpenWithTheFirstMatchInTwoLines("undone.txt", id);
    ASSERT_NE(bar, nullptr);
    GtkWidget* text = GTK_WIDGET(OVTextViewOf(Pane(id)));
    const std::string replaced = "dog dog\ndog dog\ncat cat\n";
    Click(OVFindBarButtonOf(bar, "ID_FINDBAR_REPLACE_ALL"));
    ASSERT_EQ(Text(id), replaced);
    EXPECT_EQ(OVStatusMessage(id), "4 strings were replaced.");

    Focus(id);
    ASSERT_TRUE(Press(text, {"ctrl+z"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == "cat cat\ncat cat\ncat cat\n"; })) << Text(id);
    EXPECT_EQ(Selection(id), "0:0-3") << "the match selected before the replace";
    Click(OVFindBarButtonOf(bar, "ID_FINDBAR_REPLACE_ALL"));
    EXPECT_EQ(Text(id), replaced) << "the range the user had, not the match alone";
    EXPECT_EQ(OVStatusMessage(id), "4 strings were replaced.");

    Focus(id);
    ASSERT_TRUE(Press(text, {"ctrl+z"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == "cat cat\ncat cat\ncat cat\n"; })) << Text(id);
    ASSERT_TRUE(Press(text, {"ctrl+y"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == replaced; })) << Text(id);
    ASSERT_TRUE(Press(text, {"ctrl+z"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == "cat cat\ncat cat\ncat cat\n"; })) << Text(id);
    Click(OVFindBarButtonOf(bar, "ID_FINDBAR_REPLACE_ALL"));
    EXPECT_EQ(Text(id), replaced) << "after Redo and Undo too";
    OVMarkDocumentUnchanged(id);
}

// Regular Expression on and "\\Ba" in the bar over "abaa", the caret at the line's end: real
// Shift+F3 selects the last "a", then the one after "b" (a selected match is taken for the
// match found last as the search reads it, with the letter before it), then finds nothing;
// it never selects one "a" again and again.
TEST_F(DocumentFindTest, FindPreviousOfAnExpressionReadingTheLetterBeforeWalksEachMatchOnce)
{
    uint64_t id = 0;
    OvFindBar* bar = OpenWithTheBar("around.txt", "abaa\n", "\\Ba", id);
    ASSERT_NE(bar, nullptr);
    Click(OVFindBarButtonOf(bar, "ID_FINDBAR_REG_EXP"));
    ASSERT_EQ(OVFindBar::FindFlags() & (ovFindReplaceRegExp | ovFindAround), ovFindReplaceRegExp);
    Focus(id);
    GtkWidget* text = GTK_WIDGET(OVTextViewOf(Pane(id)));
    ASSERT_TRUE(Press(text, {"ctrl+Home", "End"}));
    ASSERT_TRUE(SpinUntil([&] { return View(id).m_ptLogicalCaret.x == 4; }));
    ASSERT_TRUE(Press(text, {"shift+F3"}));
    ASSERT_TRUE(SpinUntil([&] { return Selection(id) != "none"; })) << OVStatusMessage(id);
    EXPECT_EQ(Selection(id), "0:3-4") << "the last a";
    ASSERT_TRUE(Press(text, {"shift+F3"}));
    ASSERT_TRUE(SpinUntil([&] { return Selection(id) != "0:3-4"; })) << OVStatusMessage(id);
    EXPECT_EQ(Selection(id), "0:2-3") << "the a after b";
    m_beeps = 0;
    ASSERT_TRUE(Press(text, {"shift+F3"}));
    ASSERT_TRUE(SpinUntil([&] { return m_beeps > 0; })) << "no match before it";
    EXPECT_EQ(OVStatusMessage(id), "The string cannot be found.");
    EXPECT_EQ(Selection(id), "0:2-3");
}

// Fuzzy on, similar matching with two edits, over a filtered document (the document's own
// scan): Shift+F3 from the end of "b qqabcdefg" (real Ctrl+Home, End) for "abcdefgh" selects
// "abcdefg", a match one unit shorter than the find text ending at the caret (the search began
// a find text's length before the caret and found nothing); Shift+F3 again passes over that
// whole match, so no shorter piece of it ("abcdef", one more deletion) is selected:
// "The string cannot be found.", the selection kept.
TEST_F(DocumentFindTest, FuzzyFindPreviousFindsAShorterMatchEndingAtTheCaretAndPassesOverItWhole)
{
    struct CFuzzyKept {
        CFuzzyCore saved = g_HostFuzzy;
        ~CFuzzyKept() { g_HostFuzzy = saved; }
    } keep;
    g_HostFuzzy.m_nFlags = 0x4000;  // similar matching
    g_HostFuzzy.m_nPercent = 75;
    g_HostFuzzy.m_nMaxEditDist = 2;
    uint64_t id = 0;
    OvFindBar* bar = OpenWithTheBar("shorter.txt", "b qqabcdefg\nzz b\n", "abcdefgh", id);
    ASSERT_NE(bar, nullptr);
    OVFindBar::SetFindFlags(ovFindReplaceCase | ovExFindFuzzy);
    // Search > Filter > Filter by Word on the b: both lines show; the find walks the filter's lines.
    Focus(id);
    OVSetCaretLogical(Pane(id), 0, 0, false);
    ASSERT_TRUE(Activate("filterWord"));
    ASSERT_TRUE(OVDocumentOf(id)->CoreDocument()->IsFilterApplied());
    GtkWidget* text = GTK_WIDGET(OVTextViewOf(Pane(id)));
    ASSERT_TRUE(Press(text, {"ctrl+Home", "End"}));
    ASSERT_TRUE(SpinUntil([&] { return View(id).m_ptLogicalCaret.x == 11 && View(id).m_ptLogicalCaret.y == 0; }));
    ASSERT_TRUE(Press(text, {"shift+F3"}));
    ASSERT_TRUE(SpinUntil([&] { return Selection(id) != "none"; })) << OVStatusMessage(id);
    EXPECT_EQ(Selection(id), "0:4-11") << "abcdefg";
    m_beeps = 0;
    ASSERT_TRUE(Press(text, {"shift+F3"}));
    ASSERT_TRUE(SpinUntil([&] { return m_beeps > 0; })) << "no other match before it";
    EXPECT_EQ(OVStatusMessage(id), "The string cannot be found.");
    EXPECT_EQ(Selection(id), "0:4-11");
}

// View > Find Bar (Ctrl+D) takes the initial text only as it shows a hidden bar: on a bar
// already shown it focuses the box and keeps the text the user typed there.
TEST_F(DocumentFindTest, FindBarTakesTheInitialTextOnlyWhenItShows)
{
    const uint64_t id = Open("show.txt", "alpha beta\n");
    Focus(id);
    ASSERT_FALSE(OVFindBarShown(id));
    ASSERT_TRUE(Activate("focusFindBar"));
    OvFindBar* bar = OVFindBarOf(id);
    ASSERT_NE(bar, nullptr);
    GtkWidget* field = OVFindBarFindField(bar);
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(field)), "alpha") << "hidden bar: the word at the caret";
    gtk_editable_set_text(GTK_EDITABLE(field), "typed");
    Focus(id);
    ASSERT_TRUE(Activate("focusFindBar"));
    EXPECT_TRUE(OVFindBarShown(id));
    EXPECT_TRUE(OVFindBarHasFocus(bar));
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(field)), "typed") << "shown bar: the typed text stays";
}

// Typing with incremental find on selects as it goes; a string found nowhere says so, beeps
// not, and keeps the selection.
TEST_F(DocumentFindTest, IncrementalFindRunsAfterPendingInput)
{
    const uint64_t id = Open("inc.txt", "one two three two\n");
    Focus(id);
    OVFindBar::SetIncremental(true);
    ASSERT_TRUE(Activate("focusFindBar")) << "View > Find Bar (Ctrl+D)";
    GtkWidget* field = OVFindBarFindField(OVFindBarOf(id));
    gtk_editable_set_text(GTK_EDITABLE(field), "t");
    gtk_editable_set_text(GTK_EDITABLE(field), "tw");
    EXPECT_EQ(Selection(id), "none") << "the find waits for idle";
    ASSERT_TRUE(SpinUntil([&] { return Selection(id) != "none"; }));
    EXPECT_EQ(Selection(id), "0:4-6");
    gtk_editable_set_text(GTK_EDITABLE(field), "twx");
    SpinUntil([&] { return !OVStatusMessage(id).empty(); });
    EXPECT_EQ(OVStatusMessage(id), "The string cannot be found.");
    EXPECT_EQ(Selection(id), "0:4-6");
}

// All documents: from the current tab's match on to the window's other tabs in turn from
// their tops (one without a match passed over), with wrap back into the current one from its
// top; backward mirrored from their ends. The tab with the match becomes current.
TEST_F(DocumentFindTest, AllDocumentsGoesOverTheWindowsTabsBothWays)
{
    OVUserDefaults::Standard().SetInt("OVOpenIn", 1);
    const uint64_t a = Open("a.txt", "x needle x needle\n");
    const uint64_t b = Open("b.txt", "nothing here\n");
    const uint64_t c = Open("c.txt", "needle\n");
    OVUserDefaults::Standard().Remove("OVOpenIn");
    ASSERT_EQ(OVDocumentWindow(a), OVDocumentWindow(c)) << "three tabs of one window";
    Focus(a);
    struct CStep {
        const char16_t* find;
        bool forward, wrap;
        int32_t status;
        uint64_t current;
        const char* selection;
    };
    const CStep steps[] = {
        {u"needle", true, true, 0, a, "0:2-8"},    {u"needle", true, true, 0, a, "0:11-17"},
        {u"needle", true, true, 0, c, "0:0-6"},    {u"needle", true, false, 0, a, "0:2-8"},
        {u"needle", false, true, 0, c, "0:0-6"},   {u"needle", false, true, 0, a, "0:11-17"},
        {u"nothing", true, false, 0, b, "0:0-7"},  {u"nothing", true, false, 1, b, "0:0-7"},
        {u"nothing", true, true, 0, b, "0:0-7"},   {u"nothing", false, false, 1, b, "0:0-7"},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        const CStep& s = steps[i];
        SCOPED_TRACE("step " + std::to_string(i));
        OVFindBar::SetFindString(s.find);
        OVFindBar::SetFindFlags(s.wrap ? ovFindAround : 0);
        EXPECT_EQ(OVFindForward(OVCurrentDocumentId(), s.forward, true, false), s.status);
        SpinIdle();
        EXPECT_EQ(OVCurrentDocumentId(), s.current);
        EXPECT_EQ(Selection(s.current), s.selection);
        if (i == 3) {
            EXPECT_EQ(Selection(b), "none") << "a tab without a match is left as it was";
        }
    }
    OVFindBar::SetFindString(u"needle");
    OVFindBar::SetFindFlags(ovFindAround);
    EXPECT_EQ(OVCountMatches(a, true), 3);
    EXPECT_EQ(OVStatusMessage(a), "3 matches were found.");
}

// Each failure its words and a beep; a found string and a cancel clear the message.
TEST_F(DocumentFindTest, EachFailureSaysWhyAndBeeps)
{
    const uint64_t id = Open("err.txt", "abc 12 abc\n");
    Focus(id);
    struct CCase {
        const char* find;
        uint64_t flags;
        int32_t status;
        const char* message;
    };
    const CCase cases[] = {
        {"zzz", 0, 1, "The string cannot be found."},
        {"(", ovFindReplaceRegExp, int32_t(0xA0000040u), "The regular expression is not valid."},
        {"a..b", ovExFindNumberRange, int32_t(0xA0000039u),
         "An incorrect number/IP address range format was detected."},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.find);
        OVFindBar::SetFindString(Utf8ToU16(c.find));
        OVFindBar::SetFindFlags(c.flags);
        const int32_t status = OVFindForward(id, true, false, false);
        EXPECT_EQ(status, c.status);
        m_beeps = 0;
        OVShowFindError(id, status);
        EXPECT_EQ(OVStatusMessage(id), c.message);
        EXPECT_EQ(m_beeps, 1);
    }
    struct CCode {
        uint32_t status;
        const char* message;
    };
    const CCode codes[] = {
        {0x8007000Eu, "There is not enough memory to finish the find."},
        {0xA0000043u, "The fuzzy pattern cannot be used."},
        {0xA0000012u, "To operate on a selection, select some text."},
    };
    for (const CCode& c : codes) {
        m_beeps = 0;
        OVShowFindError(id, int32_t(c.status));
        EXPECT_EQ(OVStatusMessage(id), c.message);
        EXPECT_EQ(m_beeps, 1);
    }
    m_beeps = 0;
    OVShowFindError(id, int32_t(0x80004004u));
    EXPECT_EQ(OVStatusMessage(id), "") << "a cancel says nothing";
    EXPECT_EQ(m_beeps, 0);
    OVFindBar::SetFindString(u"abc");
    OVFindBar::SetFindFlags(ovFindAround);
    EXPECT_EQ(OVCountMatches(id, false), 2);
    EXPECT_EQ(OVStatusMessage(id), "2 matches were found.");
    OVFindBar::SetFindString(u"12");
    EXPECT_EQ(OVCountMatches(id, false), 1);
    EXPECT_EQ(OVStatusMessage(id), "1 match was found.");
}

// A find text whose escape sequences give U+0000 is refused on every road of the find bar
// in its own words (never "not found", never a search of the part before the U+0000): the
// document, its selection and its bookmarks stay. The same bar finds with escapes first.
TEST_F(DocumentFindTest, AFindTextWhoseEscapesGiveAU0000IsRefusedInWordsOnEveryBarRoad)
{
    const uint64_t id = Open("nul.txt", "a b ab\na\n");
    Focus(id);
    OVShowFindBar(id, false);
    OvFindBar* bar = OVFindBarOf(id);
    ASSERT_NE(bar, nullptr);
    OVSetOptionInt("FindBarFocusView", 0);
    GtkWidget* field = OVFindBarFindField(bar);
    OVFindBar::SetFindFlags(ovFindAround);
    Click(OVFindBarButtonOf(bar, "ID_FINDBAR_ESCAPE"));
    ASSERT_EQ(OVFindBar::FindFlags() & ovFindReplaceEscSeq, ovFindReplaceEscSeq) << "the button's escapes";
    gtk_editable_set_text(GTK_EDITABLE(field), "a\\u0020b");
    ASSERT_TRUE(OVFindBarPerformCommand(bar, "ID_FINDBAR_FIND_NEXT"));
    EXPECT_EQ(Selection(id), "0:0-3") << "the escape gives a space";

    const std::string refused = "The find text holds a character that cannot be used (U+0000).";
    CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
    const auto bookmarks = [&] {
        int n = 0;
        for (int64_t y = 0; y < doc.GetLineCount(); ++y)
            n += (doc.RecordAt(y)->m_byFlags & LINE_BOOKMARK) != 0;
        return n;
    };
    struct CRoad {
        const char* name;
        std::function<void()> run;
    };
    const CRoad roads[] = {
        {"Find Next", [&] { ASSERT_TRUE(OVFindBarPerformCommand(bar, "ID_FINDBAR_FIND_NEXT")); }},
        {"Find Previous", [&] { ASSERT_TRUE(OVFindBarPerformCommand(bar, "ID_FINDBAR_FIND_PREV")); }},
        {"Count",
         [&] {
             OVFindBar::SetCountMatches(false);
             ASSERT_TRUE(OVFindBarPerformCommand(bar, "ID_FINDBAR_COUNT"));
         }},
        {"Replace", [&] { EXPECT_EQ(OVReplaceNext(id, false), int32_t(0xA0000063u)); }},
        {"Replace All", [&] { EXPECT_EQ(OVReplaceAllMatches(id, false), int64_t(int32_t(0xA0000063u))); }},
        {"Select All", [&] { EXPECT_EQ(OVSelectAllMatches(id), 0); }},
        {"Bookmark All", [&] { EXPECT_EQ(OVBookmarkAllMatches(id, false), 0); }},
        {"Bookmark All over all documents", [&] { EXPECT_EQ(OVBookmarkAllMatches(id, true), 0); }},
        {"Find Next over all documents",
         [&] { OVShowFindError(id, OVFindForward(id, true, true, false)); }},
        {"incremental find", [&] { OVShowFindError(id, OVFindIncremental(id)); }},
    };
    for (const char* text : {"a\\x00", "a\\0", "\\x{0}b"}) {
        gtk_editable_set_text(GTK_EDITABLE(field), text);
        OVFindBar::SetReplaceString(u"R");
        for (const CRoad& road : roads) {
            SCOPED_TRACE(std::string(text) + ", " + road.name);
            const std::string selections = Selections(id);
            OVShowStatusMessage(id, "", 0);
            m_beeps = 0;
            road.run();
            EXPECT_EQ(OVStatusMessage(id), refused);
            EXPECT_EQ(m_beeps, 1);
            EXPECT_EQ(Text(id), "a b ab\na\n") << "nothing replaced";
            EXPECT_EQ(Selections(id), selections) << "the selection stays";
            EXPECT_EQ(bookmarks(), 0);
            EXPECT_FALSE(doc.m_bModified);
        }
        EXPECT_EQ(OVFindForward(id, true, false, false), int32_t(0xA0000063u));
        EXPECT_EQ(OVCountMatches(id, false), int64_t(int32_t(0xA0000063u)));
    }
    OVRemoveOption("FindBarFocusView");
}

// A document that could not be changed says it is read-only when it is (its other failures
// keep their words); a selection needed is the warning alert when the main loop runs (the
// call made from inside a dispatch), the find's message outside it.
TEST_F(DocumentFindTest, FindErrorsOfAReadOnlyDocumentAndOfAMissingSelection)
{
    const uint64_t id = Open("ro.txt", "abc\n");
    Focus(id);
    CBasicDoc& core = *OVDocumentOf(id)->CoreDocument();
    const std::string writable = OVFindErrorText(int32_t(0x80004005u));
    struct CCase {
        bool readOnly;
        uint32_t status;
        std::string message;
    };
    const CCase cases[] = {
        {true, 0x80004005u, "The document is read-only."},
        {true, 0xA00000F1u, "The document is read-only."},
        {true, 1u, "The string cannot be found."},
        {true, 0xA0000040u, "The regular expression is not valid."},
        {false, 0x80004005u, writable},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.message);
        core.m_bReadOnly = c.readOnly ? 1 : 0;
        m_beeps = 0;
        OVShowFindError(id, int32_t(c.status));
        EXPECT_EQ(OVStatusMessage(id), c.message);
        EXPECT_EQ(m_beeps, 1);
    }
    core.m_bReadOnly = 0;

    // Outside the loop's dispatch: the find's message.
    m_beeps = 0;
    OVShowFindError(id, int32_t(0xA0000012u));
    EXPECT_EQ(OVStatusMessage(id), "To operate on a selection, select some text.");
    EXPECT_FALSE(OVOpenAlert());
    // From inside a dispatch of the loop: the warning alert.
    m_beeps = 0;
    g_idle_add_once([](gpointer data) { OVShowFindError(*static_cast<uint64_t*>(data), int32_t(0xA0000012u)); },
                    const_cast<uint64_t*>(&id));
    GtkWidget* alert = nullptr;
    ASSERT_TRUE(SpinUntil([&] { return (alert = OVOpenAlert()) && gtk_widget_get_mapped(alert); }));
    EXPECT_EQ(GtkTestStringProperty(alert, "text"), "To operate on a selection, select some text.");
    EXPECT_EQ(OVStatusMessage(id), "") << "the alert says it";
    gtk_dialog_response(GTK_DIALOG(alert), GTK_RESPONSE_OK);
    EXPECT_TRUE(SpinUntil([] { return !OVOpenAlert(); }));
}

// The progress window as the count sees it: records the count's reports and cancels at the
// report asked for, as the window's Cancel does. The count's own object is known by its text.
class CCountProgressWindow final : public ov::test::CQuietProgressWindow {
public:
    struct CReport {
        int64_t pos, total;
        int32_t stage, stages;
    };
    explicit CCountProgressWindow(size_t cancelAt, std::atomic<size_t>* heard = nullptr)
        : m_cancelAt(cancelAt), m_heard(heard) {}

    void Begin(CDocProgress* progress, const char16_t* text, bool hideDiscard, bool, bool) override
    {
        if (text && std::u16string_view(text) == u"Counting the matches") {
            m_count = progress;
            ++m_begins;
            m_discardHidden = hideDiscard;
        }
    }
    void End(CDocProgress* progress) override { m_ended = m_ended || progress == m_count; }
    bool SetPos(CDocProgress* progress, int64_t pos, uint32_t, bool) override
    {
        if (progress == m_count && !m_ended) {
            m_reports.push_back({pos, progress->m_nTotal, progress->m_nStage, progress->m_nStages});
            if (m_reports.size() == m_cancelAt)
                progress->m_bCancel = true;
            if (m_heard)
                m_heard->store(m_reports.size());
        }
        return !progress->m_bCancel;
    }

    std::vector<CReport> m_reports;
    int m_begins = 0;
    bool m_ended = false;
    bool m_discardHidden = false;

private:
    size_t m_cancelAt;
    std::atomic<size_t>* m_heard;
    CDocProgress* m_count = nullptr;
};

// A count is long work: each document is counted whole by the engine's pass on all workers,
// then reported to the progress window (one stage per document, the lines of the document as
// the total and as the position reached, the undo boxes hidden), and a cancel at any report
// stops it silently: no count, no message, no beep.
TEST_F(DocumentFindTest, ACountReportsItsProgressAndStopsWhenCancelled)
{
    uint64_t big = 0, small = 0;
    ASSERT_TRUE(OpenManyAndFew(big, small));
    const int64_t bigLines = OVDocumentOf(big)->CoreDocument()->GetLineCount();
    const int64_t smallLines = OVDocumentOf(small)->CoreDocument()->GetLineCount();
    OVFindBar::SetFindString(u"x");
    // The pass's own reports from inside a document do not come here: its runner waits for
    // its workers without reporting, however long they take.
    CThreadedReplaceTuning quiet;
    quiet.m_nPollMs = 1 << 30;
    const CTuningInForce inForce(quiet);
    struct CCase {
        const char* name;
        bool allDocuments;
        size_t cancelAt;  // 0: never
        int64_t result;
        size_t reports;
    };
    constexpr int64_t Cancelled = int32_t(0x80004004u);
    const CCase cases[] = {
        {"a count to the end, one report per document", false, 0, 200000, 1},
        {"cancelled at the document's report", false, 1, Cancelled, 1},
        {"all documents, a stage each", true, 0, 200002, 2},
        {"all documents, cancelled after the first", true, 1, Cancelled, 1},
        {"all documents, cancelled in the second", true, 2, Cancelled, 2},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        OVShowStatusMessage(big, "before", 0);
        m_beeps = 0;
        CCountProgressWindow window(c.cancelAt);
        EXPECT_EQ(OVCountMatches(big, c.allDocuments), c.result);
        EXPECT_EQ(window.m_begins, 1);
        EXPECT_TRUE(window.m_ended);
        EXPECT_TRUE(window.m_discardHidden) << "a count has no undo to discard";
        ASSERT_EQ(window.m_reports.size(), c.reports);
        const int32_t stages = c.allDocuments ? 2 : 1;
        for (size_t i = 0; i < window.m_reports.size(); ++i) {
            const CCountProgressWindow::CReport& r = window.m_reports[i];
            SCOPED_TRACE("report " + std::to_string(i));
            const int32_t stage = int32_t(i);
            EXPECT_EQ(r.stages, stages);
            EXPECT_EQ(r.stage, stage);
            EXPECT_EQ(r.total, stage == 0 ? bigLines : smallLines);
            EXPECT_EQ(r.pos, r.total) << "a finished document is reported whole";
        }
        if (c.result == Cancelled) {
            EXPECT_EQ(OVStatusMessage(big), "") << "a cancel says nothing";
            EXPECT_EQ(m_beeps, 0);
        } else {
            EXPECT_NE(OVStatusMessage(big).find("matches were found."), std::string::npos);
        }
    }
}

// Inside one document the engine's pass reports to the count's progress window, so a cancel
// there stops the pass part-way: the count ends silently with no report of the documents after
// it, and the document's own progress object is back in place afterwards. (The workers take
// small pieces, and a piece past the document's first lines waits until the window has heard
// a report from inside the pass.)
TEST_F(DocumentFindTest, ACancelInsideOneDocumentsPassStopsTheCount)
{
    uint64_t big = 0, small = 0;
    ASSERT_TRUE(OpenManyAndFew(big, small));
    CBasicDoc& core = *OVDocumentOf(big)->CoreDocument();
    CDocProgress* const own = core.GetProgress();
    const int64_t bigLines = core.GetLineCount();
    OVFindBar::SetFindString(u"x");
    struct CHeard {
        CCountProgressWindow* window = nullptr;
        std::atomic<size_t> reports{0};
        std::atomic<bool> gaveUp{false};
    } heard;
    const auto beforePiece = [](void* context, CThreadReplaceData* data, int, int64_t first) {
        auto* h = static_cast<CHeard*>(context);
        if (first < 1000)
            return;
        // Patience only against a pass that never reports to the count (then no piece waits).
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (h->reports.load() == 0 && !data->Aborted() && !h->gaveUp.load()) {
            if (std::chrono::steady_clock::now() >= giveUp)
                h->gaveUp = true;
            std::this_thread::yield();
        }
    };
    const CThreadedReplaceTuning tuning = SmallPiecesTuning(&heard, beforePiece);
    const CTuningInForce inForce(tuning);
    constexpr int64_t Cancelled = int32_t(0x80004004u);
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled inside the first document" : "to the end");
        m_beeps = 0;
        OVShowStatusMessage(big, "before", 0);
        CCountProgressWindow window(cancel ? 1 : 0, &heard.reports);
        heard.reports = 0;
        const int64_t result = OVCountMatches(big, true);
        ASSERT_FALSE(window.m_reports.empty());
        EXPECT_EQ(window.m_reports[0].stage, 0);
        EXPECT_LT(window.m_reports[0].pos, bigLines) << "the first report came from inside the document";
        if (cancel) {
            EXPECT_EQ(result, Cancelled);
            EXPECT_EQ(window.m_reports.size(), 1u) << "the pass stopped at the cancel";
            EXPECT_EQ(OVStatusMessage(big), "");
            EXPECT_EQ(m_beeps, 0);
        } else {
            EXPECT_EQ(result, 200002);
            EXPECT_EQ(window.m_reports.back().stage, 1);
            EXPECT_NE(OVStatusMessage(big).find("matches were found."), std::string::npos);
        }
        EXPECT_TRUE(window.m_ended);
        EXPECT_EQ(core.GetProgress(), own) << "the document's own progress is back";
    }
}

// Selection only counts in the selection (part of two lines, a box) or in the range of the
// find in the selection before; the selection stays as it was and no range is left behind;
// without a selection the count says to select; over all documents it counts everywhere.
TEST_F(DocumentFindTest, ASelectionOnlyCountCountsInTheSelection)
{
    const uint64_t id = Open("sel.txt", "abc abc\nabc x abc\nabc\n");
    Focus(id);
    OVShowFindBar(id, false);
    OvFindBar* bar = OVFindBarOf(id);
    ASSERT_NE(bar, nullptr);
    gtk_editable_set_text(GTK_EDITABLE(OVFindBarFindField(bar)), "abc");
    Click(OVFindBarButtonOf(bar, "ID_FINDBAR_SEL_ONLY"));
    ASSERT_EQ(OVFindBar::FindFlags() & ovFindReplaceSelOnly, ovFindReplaceSelOnly);
    ov::CBasicView& view = *OVCoreViewOf(Pane(id));
    CViewData& d = view.m_ViewData;
    const auto select = [&](CPointU from, CPointU to, bool box) {
        d.m_bSel = from.x != to.x || from.y != to.y;
        d.m_bBox = box;
        d.m_ptSelStart = from;
        d.m_ptSelEnd = to;
        view.SetLogicalCaretData(to, false);
    };
    struct CCase {
        const char* name;
        CPointU from, to;
        bool box;
        const char* message;
    };
    const CCase cases[] = {
        {"part of two lines", {0, 0}, {5, 1}, false, "3 matches were found."},
        {"a box over the first column", {0, 0}, {3, 2}, true, "3 matches were found."},
        {"a box over the second", {4, 0}, {7, 1}, true, "1 match was found."},
        {"inside one line between matches", {1, 0}, {6, 0}, false, "The string cannot be found."},
        {"no selection", {2, 1}, {2, 1}, false, "To operate on a selection, select some text."},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        select(c.from, c.to, c.box);
        OVFindBar::SetCountMatches(false);
        m_beeps = 0;
        Click(OVFindBarButtonOf(bar, "ID_FINDBAR_COUNT"));
        EXPECT_EQ(OVStatusMessage(id), c.message);
        EXPECT_EQ(m_beeps, c.message[0] == '1' || c.message[0] == '3' ? 0 : 1);
        EXPECT_EQ(d.m_bSel, c.from.x != c.to.x || c.from.y != c.to.y) << "the selection stays";
        EXPECT_EQ(d.m_ptSelStart.x, c.from.x);
        EXPECT_EQ(d.m_ptSelEnd.y, c.to.y);
        EXPECT_EQ(d.m_ptSearchStart.y, -1) << "the count leaves no search range";
    }
    EXPECT_EQ(OVCountMatches(id, false), int64_t(int32_t(0xA0000012u)));

    // A find in the selection keeps its range: the count looks there, not at the match.
    OVFindBar::SetCountMatches(false);
    select({0, 1}, {9, 1}, false);
    EXPECT_EQ(OVFindForward(id, true, false, true), 0);
    EXPECT_EQ(Selection(id), "1:0-3");
    EXPECT_EQ(OVCountMatches(id, false), 2);
    EXPECT_EQ(OVStatusMessage(id), "2 matches were found.");
    EXPECT_EQ(Selection(id), "1:0-3");

    OVFindBar::SetAllDocuments(true);
    EXPECT_EQ(OVCountMatches(id, true), 5) << "all documents count everywhere";
    EXPECT_EQ(OVStatusMessage(id), "5 matches were found.");
}

// Selection only with more than one selection counts in each of them (and not between them);
// in a CSV document a range of cells counts from the first cell's start to the last cell's
// end, as positions in the text, not as cell numbers.
TEST_F(DocumentFindTest, ASelectionOnlyCountCountsInEachSelectionAndInCells)
{
    OVUserDefaults::Standard().SetInt("OVOpenIn", 1);
    const uint64_t text = Open("multi.txt", "abc abc\nabc x abc\nabc\n");
    const uint64_t csv = Open("cells.csv", "x,abc\nabc,abc\nabc,x\n");
    OVUserDefaults::Standard().Remove("OVOpenIn");
    ASSERT_TRUE(SpinUntil([&] { return !OVDocumentOf(csv)->Reading(); }));
    // Comma-separated cells (the open detects the mode) with text selections: cell selection
    // mode, which "AutoCsvCell" turns on at the open, is off.
    OVDocumentOf(csv)->CoreDocument()->SetCsvCellMode(false);
    OVDocumentOf(csv)->CoreDocument()->ChangeCsvMode(1, false);
    OVFindBar::SetFindString(u"abc");
    OVFindBar::SetFindFlags(ovFindReplaceSelOnly);
    struct CCase {
        const char* name;
        bool cells;
        std::vector<CSel> sels;                // two or more: a multi-selection
        int32_t firstColumn, lastColumn;       // a column range of cells, -1: none
        CPointU from, to;                      // the selection's lines (and positions)
        int64_t result;
    };
    const CCase cases[] = {
        {"two selections, each over one match", false,
         {MakeSel({0, 0}, {3, 0}, {3, 0}), MakeSel({6, 1}, {9, 1}, {9, 1})}, -1, -1, {0, 0}, {9, 1}, 2},
        {"two selections, the matches between them not counted", false,
         {MakeSel({4, 0}, {7, 0}, {7, 0}), MakeSel({0, 2}, {3, 2}, {3, 2})}, -1, -1, {4, 0}, {3, 2}, 2},
        {"two selections, reversed ones too", false,
         {MakeSel({3, 0}, {0, 0}, {0, 0}), MakeSel({3, 1}, {0, 1}, {0, 1})}, -1, -1, {0, 0}, {3, 1}, 2},
        {"both columns of the last two rows", true, {}, 0, 1, {0, 1}, {0, 2}, 3},
        {"the second column of the first row", true, {}, 1, 1, {0, 0}, {0, 0}, 1},
        {"the second column of the last row", true, {}, 1, 1, {0, 2}, {0, 2}, 0},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t id = c.cells ? csv : text;
        Focus(id);
        ov::CBasicView& view = *OVCoreViewOf(Pane(id));
        CViewData& d = view.m_ViewData;
        view.SearchDeselect();
        d.m_bSel = 1;
        d.m_bBox = 0;
        d.m_ptSelStart = c.from;
        d.m_ptSelEnd = c.to;
        d.m_nSelColFirst = c.firstColumn;
        d.m_nSelColLast = c.lastColumn;
        delete d.m_pSelArray;
        d.m_pSelArray = c.sels.empty() ? nullptr : new std::vector<CSel>(c.sels);
        view.SetLogicalCaretData(c.to, false);
        m_beeps = 0;
        EXPECT_EQ(OVCountMatches(id, false), c.result);
        EXPECT_EQ(m_beeps, c.result == 0 ? 1 : 0);
        EXPECT_EQ(d.m_ptSearchStart.y, -1) << "the count leaves no search range";
        ASSERT_EQ(d.m_pSelArray != nullptr, !c.sels.empty()) << "the selections stay";
        if (d.m_pSelArray) {
            EXPECT_EQ(d.m_pSelArray->size(), c.sels.size());
        }
        delete d.m_pSelArray;
        d.m_pSelArray = nullptr;
        d.m_nSelColFirst = d.m_nSelColLast = -1;
        d.m_bSel = 0;
    }
}

// A bar narrower than its buttons lays out what fits and puts the rest behind the "»"
// chevron; a row of its popover acts as the button itself (a toggle turns) and shows its
// check; a bar given its natural width shows every button and no chevron.
TEST_F(DocumentFindTest, ButtonsWithoutRoomGoBehindTheChevron)
{
    GtkWindow* narrowWindow = GTK_WINDOW(gtk_window_new());
    OvFindBar* narrow = OVNewFindBar({});
    gtk_window_set_child(narrowWindow, GTK_WIDGET(narrow));
    gtk_window_set_default_size(narrowWindow, 420, -1);
    gtk_window_present(narrowWindow);
    SpinUntil([&] { return gtk_widget_get_width(GTK_WIDGET(narrow)) > 0; });
    SpinIdle();
    ASSERT_LE(gtk_widget_get_width(GTK_WIDGET(narrow)), 460);
    const std::vector<std::string> clipped = OVFindBarClippedButtons(narrow);
    ASSERT_FALSE(clipped.empty());
    GtkWidget* chevron = OVFindBarChevron(narrow);
    EXPECT_TRUE(gtk_widget_get_child_visible(chevron));
    EXPECT_GT(gtk_widget_get_width(chevron), 0);
    for (const std::string& id : clipped) {
        SCOPED_TRACE(id);
        GtkWidget* button = OVFindBarButtonOf(narrow, id);
        ASSERT_NE(button, nullptr);
        EXPECT_FALSE(gtk_widget_get_child_visible(button)) << "a clipped button is not drawn";
    }
    EXPECT_TRUE(gtk_widget_get_child_visible(OVFindBarFindField(narrow))) << "the first item always shows";

    // The popover lists the clipped buttons; its row of a toggle turns the toggle.
    Click(chevron);
    GtkWidget* popover = GTK_WIDGET(g_object_get_data(G_OBJECT(chevron), "ov-chevron-popover"));
    ASSERT_NE(popover, nullptr);
    EXPECT_TRUE(gtk_widget_get_visible(popover));
    std::vector<std::string> rows;
    GtkWidget* toggleRow = nullptr;
    GtkWidget* toggle = nullptr;
    for (GtkWidget* row = gtk_widget_get_first_child(gtk_popover_get_child(GTK_POPOVER(popover))); row;
         row = gtk_widget_get_next_sibling(row)) {
        rows.emplace_back(gtk_widget_get_name(row));
        GtkWidget* button = OVFindBarButtonOf(narrow, rows.back());
        if (!toggle && GTK_IS_TOGGLE_BUTTON(button) && gtk_widget_is_sensitive(button)) {
            toggle = button;
            toggleRow = row;
        }
    }
    EXPECT_EQ(rows, clipped);
    ASSERT_NE(toggle, nullptr) << "a toggle among the clipped buttons";
    const bool was = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(toggle));
    Click(toggleRow);
    EXPECT_FALSE(gtk_widget_get_visible(popover)) << "the popover closes";
    EXPECT_NE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(toggle)), was);
    // Opened again, the row shows the toggle's new state: a check mark while it is on.
    Click(chevron);
    std::string label;
    for (GtkWidget* row = gtk_widget_get_first_child(gtk_popover_get_child(GTK_POPOVER(popover))); row;
         row = gtk_widget_get_next_sibling(row))
        if (OVFindBarButtonOf(narrow, gtk_widget_get_name(row)) == toggle)
            label = gtk_button_get_label(GTK_BUTTON(row));
    EXPECT_EQ(label.rfind("\u2713 ", 0) == 0, !was) << label;
    gtk_popover_popdown(GTK_POPOVER(popover));
    Click(toggle);  // back as it was

    // Given its natural width (more than the test screen holds, so allocated here directly),
    // the bar places every button and hides the chevron.
    int natural = 0;
    gtk_widget_measure(GTK_WIDGET(narrow), GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &natural, nullptr, nullptr);
    const GtkAllocation whole = {0, 0, natural, gtk_widget_get_height(GTK_WIDGET(narrow))};
    gtk_widget_size_allocate(GTK_WIDGET(narrow), &whole, -1);
    EXPECT_TRUE(OVFindBarClippedButtons(narrow).empty()) << natural;
    EXPECT_FALSE(gtk_widget_get_child_visible(OVFindBarChevron(narrow)));
    EXPECT_TRUE(gtk_widget_get_child_visible(OVFindBarButtonOf(narrow, clipped.back())));
    gtk_window_destroy(narrowWindow);
    SpinIdle();
}

using ov::gtk::findtest::PopoverOf;
using ov::gtk::findtest::RowNamed;

// With the expression button on, the find box's menu offers the expression entries: "\d"
// chosen goes into the box in place of its selection, as typed, and the incremental find
// selects the first digit. The help row asks the installed opener for the expression page.
TEST_F(DocumentFindTest, TheFindBoxsSyntaxMenuInsertsAnEntryAsTyping)
{
    UseShippedMenus();
    const uint64_t id = Open("digits.txt", "ab cd 7 ef 42\n");
    Focus(id);
    OVFindBar::SetIncremental(true);
    std::string opened;
    OVSyntaxHelp::SetOpener([&](const std::string& topic) { opened = topic; });
    ASSERT_TRUE(Activate("focusFindBar"));
    OvFindBar* bar = OVFindBarOf(id);
    GtkWidget* field = OVFindBarFindField(bar);
    gtk_editable_set_text(GTK_EDITABLE(field), "x");
    gtk_editable_select_region(GTK_EDITABLE(field), 0, -1);
    Click(OVFindBarButtonOf(bar, "ID_FINDBAR_REG_EXP"));
    ASSERT_TRUE(OVFindBar::FindFlags() & ovFindReplaceRegExp);
    GtkWidget* button = OVFindBarButtonOf(bar, "ID_FINDBAR_BROWSE_EXP_F");
    ASSERT_TRUE(gtk_widget_is_sensitive(button)) << "the syntax menus are on";
    Click(button);
    ASSERT_NE(PopoverOf(button), nullptr);
    EXPECT_TRUE(gtk_widget_get_visible(PopoverOf(button)));
    EXPECT_EQ(RowNamed(button, "1002"), nullptr) << "no fuzzy options while expressions are on";
    ASSERT_NE(RowNamed(button, "help"), nullptr);
    EXPECT_TRUE(gtk_widget_is_sensitive(RowNamed(button, "help")));
    GtkWidget* digit = RowNamed(button, "\\d");
    ASSERT_NE(digit, nullptr);
    Click(digit);
    EXPECT_FALSE(gtk_widget_get_visible(PopoverOf(button)));
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(field)), "\\d") << "it replaced the selected \"x\"";
    EXPECT_EQ(U16ToUtf8(OVFindBar::FindString()), "\\d");
    ASSERT_TRUE(SpinUntil([&] { return Selection(id) != "none"; }));
    EXPECT_EQ(Selection(id), "0:6-7") << "the first digit";

    // A second entry goes at the caret the first one left.
    Click(button);
    Click(RowNamed(button, "+"));
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(field)), "\\d+");
    Click(button);
    Click(RowNamed(button, "help"));
    EXPECT_EQ(opened, std::string(OVRegexHelpTopic));
    OVSyntaxHelp::SetOpener(nullptr);
    Click(button);
    EXPECT_FALSE(gtk_widget_is_sensitive(RowNamed(button, "help"))) << "no help installed: the entry is off";
    gtk_popover_popdown(GTK_POPOVER(PopoverOf(button)));
}

// A syntax menu asked for while its button has no room on the bar opens under the chevron, by
// the chevron's row as by the command; the replace box's menu is refused while the replace
// row is hidden. Each menu that opens is on screen.
TEST_F(DocumentFindTest, ASyntaxMenuOfAButtonWithoutRoomOpensUnderTheChevron)
{
    UseShippedMenus();
    GtkWindow* narrowWindow = GTK_WINDOW(gtk_window_new());
    OvFindBar* bar = OVNewFindBar({});
    gtk_window_set_child(narrowWindow, GTK_WIDGET(bar));
    gtk_window_set_default_size(narrowWindow, 250, -1);
    gtk_window_present(narrowWindow);
    SpinUntil([&] { return gtk_widget_get_width(GTK_WIDGET(bar)) > 0; });
    SpinIdle();
    const std::vector<std::string> clipped = OVFindBarClippedButtons(bar);
    ASSERT_NE(std::find(clipped.begin(), clipped.end(), "ID_FINDBAR_BROWSE_EXP_F"), clipped.end())
        << "the find box's menu button has no room";
    GtkWidget* chevron = OVFindBarChevron(bar);
    ASSERT_TRUE(gtk_widget_get_mapped(chevron));
    // The widget whose syntax popover is on screen, the button or the chevron (null: none). A
    // popover of a clipped button would point at a place where nothing is drawn: its widget
    // must be on screen too.
    const auto shown = [&](const char* command) -> GtkWidget* {
        for (GtkWidget* owner : {OVFindBarButtonOf(bar, command), chevron}) {
            GtkWidget* popover = PopoverOf(owner);
            if (popover && gtk_widget_get_visible(popover))
                return gtk_widget_get_mapped(owner) && SpinUntil([&] { return gtk_widget_get_mapped(popover) != FALSE; })
                           ? owner
                           : nullptr;
        }
        return nullptr;
    };
    const auto close = [&](const char* command) {
        for (GtkWidget* owner : {OVFindBarButtonOf(bar, command), chevron})
            if (GtkWidget* popover = PopoverOf(owner))
                gtk_popover_popdown(GTK_POPOVER(popover));
        SpinIdle();
    };

    // The chevron's row of the find box's menu button.
    Click(chevron);
    GtkWidget* list = gtk_popover_get_child(
        GTK_POPOVER(g_object_get_data(G_OBJECT(chevron), "ov-chevron-popover")));
    GtkWidget* menuRow = nullptr;
    for (GtkWidget* row = gtk_widget_get_first_child(list); row; row = gtk_widget_get_next_sibling(row))
        if (std::string(gtk_widget_get_name(row)) == "ID_FINDBAR_BROWSE_EXP_F")
            menuRow = row;
    ASSERT_NE(menuRow, nullptr);
    Click(menuRow);
    EXPECT_EQ(shown("ID_FINDBAR_BROWSE_EXP_F"), chevron) << "the menu opens under the chevron";
    EXPECT_NE(RowNamed(chevron, "1004"), nullptr) << "the find box's menu";
    close("ID_FINDBAR_BROWSE_EXP_F");

    struct CCase {
        const char* name;
        bool showsReplace;
        const char* command;
        bool performed;
    };
    const CCase cases[] = {
        {"the find box's menu by its command", false, "ID_FINDBAR_BROWSE_EXP_F", true},
        {"the replace box's menu without the replace row", false, "ID_FINDBAR_BROWSE_EXP_R", false},
        {"the replace box's menu with the replace row", true, "ID_FINDBAR_BROWSE_EXP_R", true},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        OVFindBarSetShowsReplace(bar, c.showsReplace);
        SpinIdle();
        EXPECT_EQ(OVFindBarPerformCommand(bar, c.command), c.performed);
        EXPECT_EQ(shown(c.command) != nullptr, c.performed) << "a menu opens exactly when the command is done";
        close(c.command);
    }
    OVFindBarSetShowsReplace(bar, false);
    gtk_window_destroy(narrowWindow);
    SpinIdle();
}

// The initial-text items store the chosen policy (with auto-save on) and take the text at
// once; the replace box's menu swaps both texts keeping the focus, and flips synchronisation.
TEST_F(DocumentFindTest, TheSyntaxMenusOptionItems)
{
    UseShippedMenus();
    const uint64_t id = Open("opts.txt", "one two\n");
    Focus(id);
    OVSetFindBarInitAutoSave(true);
    ASSERT_TRUE(Activate("focusFindBar"));
    OvFindBar* bar = OVFindBarOf(id);
    GtkWidget* find = OVFindBarButtonOf(bar, "ID_FINDBAR_BROWSE_EXP_F");
    struct CInit {
        const char* tag;
        int64_t stored;
    };
    for (const CInit& c : {CInit{"1005", 1}, CInit{"1006", 2}, CInit{"1007", 0}, CInit{"1004", 3}}) {
        SCOPED_TRACE(c.tag);
        Click(find);
        ASSERT_NE(RowNamed(find, c.tag), nullptr);
        Click(RowNamed(find, c.tag));
        EXPECT_EQ(OVUserDefaults::Standard().Int("OVFindBInit").value_or(-1), c.stored);
        Click(find);
        const std::string label =
            gtk_label_get_text(GTK_LABEL(gtk_widget_get_first_child(gtk_button_get_child(GTK_BUTTON(RowNamed(find, c.tag))))));
        EXPECT_EQ(label, "\u2713") << "the chosen policy has the check mark";
        gtk_popover_popdown(GTK_POPOVER(PopoverOf(find)));
    }
    EXPECT_EQ(U16ToUtf8(OVFindBar::FindString()), "one") << "the word at the caret, taken at once";

    OVFindBarSetShowsReplace(bar, true);
    SpinIdle();
    GtkWidget* replace = OVFindBarButtonOf(bar, "ID_FINDBAR_BROWSE_EXP_R");
    ASSERT_TRUE(gtk_widget_get_mapped(replace));
    OVFindBar::SetFindString(u"alpha");
    OVFindBar::SetReplaceString(u"beta");
    gtk_widget_grab_focus(OVFindBarReplaceField(bar));
    Click(replace);
    ASSERT_NE(RowNamed(replace, "1001"), nullptr);
    Click(RowNamed(replace, "1001"));
    EXPECT_EQ(U16ToUtf8(OVFindBar::FindString()), "beta");
    EXPECT_EQ(U16ToUtf8(OVFindBar::ReplaceString()), "alpha");
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(OVFindBarFindField(bar))), "beta");
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(OVFindBarReplaceField(bar))), "alpha");
    GtkWidget* focus = gtk_root_get_focus(gtk_widget_get_root(GTK_WIDGET(bar)));
    EXPECT_TRUE(focus && (focus == OVFindBarReplaceField(bar) || gtk_widget_is_ancestor(focus, OVFindBarReplaceField(bar))))
        << "the focus stays in the replace box";
    const bool sync = OVFindBar::SyncFindReplace();
    Click(replace);
    Click(RowNamed(replace, "1012"));
    EXPECT_NE(OVFindBar::SyncFindReplace(), sync);
    OVFindBar::SetSyncFindReplace(sync);
    OVUserDefaults::Standard().Remove("OVFindBInit");
    OVFindBarSetShowsReplace(bar, false);
}

// The find box's menu offers "Enter Number Range..." while number range is on and "Fuzzy
// Matching Options" while fuzzy is on; each opens its sheet over the document window, and
// ending a sheet from the menu leaves the option on. The Number Range button opens the sheet
// on the find text; a sheet ended by its document's closing changes nothing.
TEST_F(DocumentFindTest, TheOptionSheetsOpenFromTheMenuAndTheButtonsAndEndWithTheirWindow)
{
    UseShippedMenusAndSheets();
    OVNumberRange::SetShowsDialog(true);
    const uint64_t id = Open("sheets.txt", "a 2 b 7\n");
    Focus(id);
    ASSERT_TRUE(Activate("focusFindBar"));
    OvFindBar* bar = OVFindBarOf(id);
    GtkWidget* find = OVFindBarButtonOf(bar, "ID_FINDBAR_BROWSE_EXP_F");
    OVFindBar::SetFindString(u"[5 , 9]");
    OVFindBar::SetFindFlags(ovFindAround | ovExFindNumberRange);
    Click(find);
    ASSERT_NE(RowNamed(find, "1013"), nullptr) << "Enter Number Range...";
    EXPECT_EQ(RowNamed(find, "1002"), nullptr);
    Click(RowNamed(find, "1013"));
    GtkWindow* sheet = OVNumberRangeWindow();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(gtk_window_get_transient_for(sheet), OVDocumentWindow(id));
    // The sheet shows the find text; its date field is a combo entry and "Codes" pops up the
    // date format menu for it.
    {
        OvDialogView* view = OV_DIALOG_VIEW(gtk_window_get_child(sheet));
        EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(Control(view, "IDC_EDIT_MIN"))), "5");
        EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(Control(view, "IDC_EDIT_MAX"))), "9");
        GtkWidget* date = Control(view, "IDC_COMBO_DATE");
        EXPECT_FALSE(gtk_widget_is_sensitive(date)) << "integers: no date format";
        gtk_check_button_set_active(GTK_CHECK_BUTTON(Control(view, "IDC_DATES_ONLY")), TRUE);
        gtk_check_button_set_active(GTK_CHECK_BUTTON(Control(view, "IDC_USE_DEF_DATE")), FALSE);
        SpinIdle();
        ASSERT_TRUE(gtk_widget_is_sensitive(date)) << "dates with a format of their own";
        OVPopUpComboEntry(date);
        const std::vector<GtkWidget*> items = OVComboEntryItems(date);
        ASSERT_EQ(items.size(), 9u);
        Click(items[3]);
        EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(date)), "yyyy-MM-dd");
        gtk_widget_grab_focus(date);
        gtk_editable_set_position(GTK_EDITABLE(date), -1);
        GtkWidget* codes = Control(view, "IDC_BROWSE_DATE");
        ASSERT_TRUE(gtk_widget_is_sensitive(codes));
        Click(codes);
        ASSERT_NE(RowNamed(codes, "dd"), nullptr) << "the date format menu";
        Click(RowNamed(codes, "dd"));
        EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(date)), "yyyy-MM-dddd") << "the code goes at the caret";
    }
    OVModalCloseTarget::CloseDialog(sheet);  // its Cancel button, clicked after the button's press shows
    SpinUntil([] { return OVNumberRangeWindow() == nullptr; });
    EXPECT_EQ(OVNumberRangeWindow(), nullptr);
    EXPECT_TRUE(OVFindBar::FindFlags() & ovExFindNumberRange) << "the menu's sheet leaves number range on";
    EXPECT_EQ(U16ToUtf8(OVFindBar::FindString()), "[5 , 9]");

    OVFindBar::SetFindFlags(ovFindAround | ovExFindFuzzy);
    Click(find);
    ASSERT_NE(RowNamed(find, "1002"), nullptr) << "Fuzzy Matching Options";
    EXPECT_EQ(RowNamed(find, "1013"), nullptr);
    Click(RowNamed(find, "1002"));
    ASSERT_NE(OVFuzzyOptionsWindow(), nullptr);
    OVModalCloseTarget::CloseDialog(OVFuzzyOptionsWindow());
    SpinUntil([] { return OVFuzzyOptionsWindow() == nullptr; });
    EXPECT_EQ(OVFuzzyOptionsWindow(), nullptr);
    EXPECT_TRUE(OVFindBar::FindFlags() & ovExFindFuzzy);

    // The button turns number range on and opens the sheet; the document closes under it.
    OVFindBar::SetFindFlags(ovFindAround);
    Click(OVFindBarButtonOf(bar, "ID_FINDBAR_NUMBER_RANGE"));
    ASSERT_NE(OVNumberRangeWindow(), nullptr);
    ASSERT_TRUE(OVFindBar::FindFlags() & ovExFindNumberRange);
    OVCloseDocument(id);
    SpinUntil([] { return OVNumberRangeWindow() == nullptr; });
    SpinIdle();
    EXPECT_EQ(OVNumberRangeWindow(), nullptr);
    EXPECT_TRUE(OVFindBar::FindFlags() & ovExFindNumberRange) << "a completion for a document gone does nothing";
}

// The date format menu's target: a code appended after "yyyy" (the field unfocused: at its
// end), a stored range past the end, a location inside a surrogate pair, the field's own
// "changed" told; a field destroyed before the choice: nothing happens.
TEST_F(DocumentFindTest, TheDateFormatMenuEditsItsFieldAndNothingOnceItIsGone)
{
    UseShippedMenus();
    GtkWindow* window = GTK_WINDOW(gtk_window_new());
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    GtkWidget* field = gtk_entry_new();
    GtkWidget* button = gtk_button_new_with_label("\u2026");
    gtk_box_append(GTK_BOX(box), field);
    gtk_box_append(GTK_BOX(box), button);
    gtk_window_set_child(window, box);
    gtk_window_present(window);
    SpinUntil([&] { return gtk_widget_get_mapped(button) != FALSE; });
    int changes = 0;
    g_signal_connect(field, "changed", G_CALLBACK(+[](GtkEditable*, gpointer data) { ++*static_cast<int*>(data); }),
                     &changes);
    gtk_editable_set_text(GTK_EDITABLE(field), "yyyy");
    gtk_widget_grab_focus(button);
    changes = 0;
    OVPopUpDateFormatMenu(button, field);
    EXPECT_EQ(OVDateFormatMenuTarget::Range().location, 4) << "at the end of an unfocused field";
    GtkWidget* popover = PopoverOf(button);
    ASSERT_NE(popover, nullptr);
    GtkWidget* dd = RowNamed(button, "dd");
    GtkWidget* slash = RowNamed(button, "/");
    ASSERT_TRUE(dd && slash);
    Click(slash);
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(field)), "yyyy/");
    EXPECT_GT(changes, 0) << "the field's owner sees an edit";
    EXPECT_EQ(gtk_editable_get_position(GTK_EDITABLE(field)), 5);

    OVDateFormatMenuTarget::SetRange({40, 2});
    EXPECT_TRUE(OVDateFormatMenuTarget::CodeChosen("MM"));
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(field)), "yyyy/MM") << "past the end: at the end";

    gtk_editable_set_text(GTK_EDITABLE(field), "a\U0001F600b");
    OVDateFormatMenuTarget::SetRange({2, 0});
    EXPECT_TRUE(OVDateFormatMenuTarget::CodeChosen("d"));
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(field)), "ad\U0001F600b") << "the pair stays whole";

    OVPopUpDateFormatMenu(button, field);
    gtk_box_remove(GTK_BOX(box), field);  // the field goes while its menu is up
    SpinIdle();
    EXPECT_EQ(OVDateFormatMenuTarget::Field(), nullptr);
    Click(RowNamed(button, "dd"));
    EXPECT_FALSE(OVDateFormatMenuTarget::CodeChosen("yy"));
    gtk_window_destroy(window);
    SpinIdle();
}

// The date format menu's button made by OVAttachDateFormatMenu takes no focus on a click, so a
// field being edited keeps its selection (or caret) for the chosen code, counted in
// characters of any plane; a field not being edited gets the code at its end.
TEST_F(DocumentFindTest, TheDateFormatMenuReplacesTheSelectionOfAFieldBeingEdited)
{
    UseShippedMenus();
    GtkWindow* window = GTK_WINDOW(gtk_window_new());
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    GtkWidget* field = gtk_entry_new();
    GtkWidget* other = gtk_entry_new();
    GtkWidget* button = gtk_button_new_with_label("\u2026");
    gtk_box_append(GTK_BOX(box), field);
    gtk_box_append(GTK_BOX(box), other);
    gtk_box_append(GTK_BOX(box), button);
    gtk_window_set_child(window, box);
    gtk_window_present(window);
    SpinUntil([&] { return gtk_widget_get_mapped(button) != FALSE; });
    OVAttachDateFormatMenu(button, field);
    EXPECT_FALSE(gtk_widget_get_focus_on_click(button)) << "a click leaves the focus in the field";
    struct CCase {
        const char* name;
        const char* text;
        bool editing;
        int start, end;  // characters; equal: the caret
        const char* code;
        const char* result;
    };
    const CCase cases[] = {
        {"a selection replaced", "yyyy/MM", true, 0, 2, "dd", "ddyy/MM"},
        {"at the caret", "yyyy", true, 2, 2, "/", "yy/yy"},
        {"a selection after a character of another plane", "a\U0001F600b", true, 2, 3, "d", "a\U0001F600d"},
        {"a field not being edited: at its end", "yyyy", false, 0, 2, "/", "yyyy/"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        gtk_editable_set_text(GTK_EDITABLE(field), c.text);
        gtk_widget_grab_focus(c.editing ? field : other);
        gtk_editable_select_region(GTK_EDITABLE(field), c.start, c.end);
        Click(button);
        GtkWidget* row = RowNamed(button, c.code);
        ASSERT_NE(row, nullptr);
        Click(row);
        EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(field)), c.result);
    }
    gtk_box_remove(GTK_BOX(box), field);  // a click once the field is gone shows nothing
    SpinIdle();
    Click(button);
    EXPECT_FALSE(gtk_widget_get_visible(PopoverOf(button)));
    gtk_window_destroy(window);
    SpinIdle();
}

// A second document's bar follows a changed find string without finding in its pane, even
// with incremental find on.
TEST_F(DocumentFindTest, ASecondBarFollowsTheFindStringWithoutFinding)
{
    OVUserDefaults::Standard().SetInt("OVOpenIn", 0);
    const uint64_t a = Open("first.txt", "word one\n");
    const uint64_t b = Open("second.txt", "word two word\n");
    OVUserDefaults::Standard().Remove("OVOpenIn");
    OVFindBar::SetIncremental(true);
    OVShowFindBar(b, false);
    OVShowFindBar(a, false);
    gtk_editable_set_text(GTK_EDITABLE(OVFindBarFindField(OVFindBarOf(a))), "word");
    ASSERT_TRUE(SpinUntil([&] { return Selection(a) != "none"; }));
    SpinIdle();
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(OVFindBarFindField(OVFindBarOf(b)))), "word");
    EXPECT_EQ(Selection(b), "none") << "the other bar did not find";
}

// Files opened while InPlace(true) have their lines read in place from the first byte;
// oneWindow opens every file as a tab of one window. Every setting is given back however the
// test ends.
class CInPlaceOpen {
public:
    explicit CInPlaceOpen(bool oneWindow) : m_oneWindow(oneWindow)
    {
        if (oneWindow)
            OVUserDefaults::Standard().SetInt("OVOpenIn", 1);
    }
    ~CInPlaceOpen()
    {
        InPlace(false);
        if (m_oneWindow)
            OVUserDefaults::Standard().Remove("OVOpenIn");
    }
    CInPlaceOpen(const CInPlaceOpen&) = delete;
    CInPlaceOpen& operator=(const CInPlaceOpen&) = delete;
    void InPlace(bool on)
    {
        if (on == m_on)
            return;
        m_on = on;
        if (on) {
            g_bUseTempFileRead = true;
            OVSetOptionInt("TempFileSize", 1);
        } else {
            OVRemoveOption("TempFileSize");
            g_bUseTempFileRead = m_was;
        }
    }

private:
    bool m_oneWindow, m_was = g_bUseTempFileRead, m_on = false;
};

// A file read in place that was cut short under its document: the find cannot read the lines
// it needs, and says that it failed, never that the string cannot be found.
TEST_F(DocumentFindTest, AFileCutShortUnderItsDocumentIsNotReportedAsNotFound)
{
    CInPlaceOpen inPlace(false);
    inPlace.InPlace(true);
    std::string text;
    while (text.size() < (3u << 20))
        text += "an ordinary line of the file\n";
    text += "needle at the end\n";
    const uint64_t id = Open("cut.txt", text);
    ASSERT_TRUE(SpinUntil([&] { return !OVDocumentOf(id)->Reading(); }, 60));
    ASSERT_TRUE(OVDocumentOf(id)->DiskMode()) << "the lines are read in place";
    Focus(id);
    std::filesystem::resize_file(m_folder / "cut.txt", 4096);
    OVFindBar::SetFindString(u"needle");
    const int32_t status = OVFindForward(id, true, false, false);
    EXPECT_NE(status, 0);
    EXPECT_NE(status, 1) << "a failure, not a string found nowhere";
    // The words the document's other operations use for a file changed under them.
    const std::string changed = "The file changed on disk after it was opened, so its text could not be read. "
                                "Nothing was changed; open the file again to go on.";
    OVShowFindError(id, status);
    EXPECT_EQ(OVStatusMessage(id), changed) << "the find";
    OVShowStatusMessage(id, "", 0);
    const int64_t counted = OVCountMatches(id, false);
    EXPECT_LT(counted, 0) << "counting fails too";
    EXPECT_EQ(OVStatusMessage(id), changed) << "the count";
}

// A count in a document whose lines are read in place from its file: the counting pass on
// all workers cannot read those lines, so the count goes page by page and gives what the
// same text held in memory gives (and, for the plain find, the occurrences counted here).
TEST_F(DocumentFindTest, ACountInADocumentReadInPlaceEqualsTheCountInMemory)
{
    std::string text;
    int64_t exact = 0, lines = 0, positions = 0;  // positions: every column and every line's end
    for (int i = 0; text.size() < (3u << 20); ++i) {
        const size_t begin = text.size();
        text += "line " + std::to_string(i);
        for (int k = 0; k < i % 4; ++k) {
            text += k == 2 ? " Needle" : k == 1 ? " needles" : " needle";
            exact += k != 2;
        }
        ++lines;
        positions += int64_t(text.size() - begin) + 1;
        text += i % 5 == 0 ? "\r\n" : "\n";
    }
    // Both tabs in one window; the second read in place.
    CInPlaceOpen settings(true);
    const uint64_t memory = Open("memory.txt", text);
    ASSERT_TRUE(SpinUntil([&] { return !OVDocumentOf(memory)->Reading(); }, 60));
    ASSERT_FALSE(OVDocumentOf(memory)->DiskMode());
    settings.InPlace(true);
    const uint64_t disk = Open("disk.txt", text);
    settings.InPlace(false);
    ASSERT_TRUE(SpinUntil([&] { return !OVDocumentOf(disk)->Reading(); }, 60));
    ASSERT_TRUE(OVDocumentOf(disk)->DiskMode()) << "the lines are read in place";
    ASSERT_EQ(OVDocumentWindow(memory), OVDocumentWindow(disk)) << "two tabs of one window";
    struct CCase {
        const char16_t* find;
        uint64_t flags;
        int64_t want;       // -1: not counted here
        bool memoryAgrees;  // false: the count of the text in memory differs (below)
    };
    const CCase cases[] = {
        {u"needle", ovFindReplaceCase, exact, true},
        {u"needle", 0, -1, true},
        {u"needle", ovFindReplaceOnlyWord, -1, true},
        {u"ne+dles?", ovFindReplaceRegExp | ovFindReplaceCase, -1, true},
        // Empty matches: at every line's end, at every line's start, before every line's end.
        {u"$", ovFindReplaceRegExp, lines, true},
        {u"^", ovFindReplaceRegExp, lines, true},
        {u"x*$", ovFindReplaceRegExp, lines, true},
        // At every position, a line's end too (the text holds no x), in memory as in place.
        {u"x*", ovFindReplaceRegExp, positions, true},
        {u"e\\b", ovFindReplaceRegExp | ovFindReplaceCase, -1, true},
        {u"(?<=\\d)$", ovFindReplaceRegExp, -1, true},
        {u"e(?=s)", ovFindReplaceRegExp, -1, true},
        // Over a line end, as the bar holds them: typed with escapes, and as an expression.
        {u"needles\\nline", ovFindReplaceCase | ovFindReplaceEscSeq, -1, true},
        {u"needles\\nline", ovFindReplaceRegExp | ovFindReplaceCase, -1, true},
        {u"s\\r?\\nl", ovFindReplaceRegExp, -1, true},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(U16ToUtf8(c.find) + " flags " + std::to_string(c.flags));
        OVFindBar::SetFindString(c.find);
        OVFindBar::SetFindFlags(c.flags);
        const int64_t inMemory = OVCountMatches(memory, false);
        ASSERT_GT(inMemory, 0);
        if (c.want >= 0 && c.memoryAgrees) {
            EXPECT_EQ(inMemory, c.want);
        }
        const int64_t want = c.memoryAgrees ? inMemory : c.want;
        EXPECT_EQ(OVCountMatches(disk, false), want);
        EXPECT_EQ(OVStatusMessage(disk), OVGroupedNumber(want) + " matches were found.");
        if (c.memoryAgrees) {
            EXPECT_EQ(OVCountMatches(disk, true), 2 * inMemory) << "both tabs";
        }
    }
    OVFindBar::SetFindFlags(0);
    // The page counts pumped the main loop: what the panes deferred until then runs first.
    bool drained = false;
    OVRunWhenIdleOfOperations([&] { drained = true; });
    EXPECT_TRUE(SpinUntil([&] { return drained; }, 60));
}

// A count page by page over a document read in place: the search inside one page (a rare
// match, so one page is the whole file) reports to the count's progress window, and the
// window's Cancel stops it there.
TEST_F(DocumentFindTest, ACancelInsideOnePageStopsTheCountOfADocumentReadInPlace)
{
    std::string text;
    while (text.size() < (3u << 20))
        text += "an ordinary line of the file\n";
    text += "needle at the end\n";
    CInPlaceOpen inPlace(false);
    inPlace.InPlace(true);
    const uint64_t id = Open("rare.txt", text);
    inPlace.InPlace(false);
    ASSERT_TRUE(SpinUntil([&] { return !OVDocumentOf(id)->Reading(); }, 60));
    ASSERT_TRUE(OVDocumentOf(id)->DiskMode()) << "the lines are read in place";
    CBasicDoc& core = *OVDocumentOf(id)->CoreDocument();
    CDocProgress* const own = core.GetProgress();
    const int64_t lines = core.GetLineCount();
    // A clock on which half a second has always passed: every check of the search reports.
    struct CClock {
        static int64_t Now()
        {
            static std::atomic<int64_t> ticks{0};
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                       .count() +
                   1000 * ++ticks;
        }
    };
    struct CTuning {
        CBasicDoc& doc;
        int64_t (*was)();
        ~CTuning() { doc.m_findTuning.m_pfnNowMs = was; }
    } tuning{core, core.m_findTuning.m_pfnNowMs};
    core.m_findTuning.m_pfnNowMs = &CClock::Now;
    OVFindBar::SetFindString(u"needle");
    OVFindBar::SetFindFlags(ovFindReplaceCase);
    constexpr int64_t Cancelled = int32_t(0x80004004u);
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled inside the page" : "to the end");
        OVShowStatusMessage(id, "before", 0);
        CCountProgressWindow window(cancel ? 1 : 0);
        const int64_t result = OVCountMatches(id, false);
        ASSERT_FALSE(window.m_reports.empty());
        if (cancel) {
            EXPECT_EQ(result, Cancelled);
            EXPECT_EQ(window.m_reports.size(), 1u) << "the search stopped at the cancel";
            EXPECT_EQ(OVStatusMessage(id), "");
        } else {
            EXPECT_EQ(result, 1);
            EXPECT_GT(window.m_reports.size(), 1u) << "reports from inside the page, then its end";
            EXPECT_EQ(window.m_reports.back().pos, lines);
            EXPECT_EQ(OVStatusMessage(id), "1 match was found.");
        }
        EXPECT_TRUE(window.m_ended);
        EXPECT_EQ(core.GetProgress(), own) << "the document's own progress is back";
    }
    OVFindBar::SetFindFlags(0);
}

// A document still being read: its finds and its count are refused in words, its find
// commands are off, a find over all documents passes the reading tab by, and a count over all
// documents says that it left the tab out. The read ends on the main loop, so it stays
// unfinished until the test spins.
TEST_F(DocumentFindTest, ADocumentStillBeingReadIsRefusedInWords)
{
    OVUserDefaults::Standard().SetInt("OVOpenIn", 1);
    const uint64_t done = Open("done.txt", "one needle here\n");
    OVSetOptionInt("AsyncFileSize", 0);  // every file is read in the background
    const uint64_t reading = Open("reading.txt", "needle needle\n");
    OVRemoveOption("AsyncFileSize");
    OVUserDefaults::Standard().Remove("OVOpenIn");
    ASSERT_EQ(OVDocumentWindow(done), OVDocumentWindow(reading)) << "two tabs of one window";
    ASSERT_TRUE(OVDocumentOf(reading)->Reading());
    OVFindBar::SetFindString(u"needle");

    OVSelectDocument(reading);
    OVUpdateCommandStates();
    for (const char* action : {"findNext", "findPrevious", "focusFindBar"})
        EXPECT_FALSE(g_action_group_get_action_enabled(G_ACTION_GROUP(m_app), action)) << action;
    EXPECT_EQ(OVFindForward(reading, true, false, false), OVFindStillReading);
    EXPECT_EQ(OVFindForward(reading, true, true, false), OVFindStillReading);
    EXPECT_EQ(OVFindIncremental(reading), OVFindStillReading);
    m_beeps = 0;
    OVShowFindError(reading, OVFindForward(reading, false, false, false));
    EXPECT_EQ(OVStatusMessage(reading), "The document is still being read.");
    EXPECT_EQ(m_beeps, 1);
    OVShowStatusMessage(reading, "", 0);
    EXPECT_EQ(OVCountMatches(reading, true), OVFindStillReading);
    EXPECT_EQ(OVStatusMessage(reading), "The document is still being read.");

    OVSelectDocument(done);
    ASSERT_TRUE(OVDocumentOf(reading)->Reading());
    EXPECT_EQ(OVFindForward(done, true, true, false), 0);
    EXPECT_EQ(Selection(done), "0:4-10");
    EXPECT_EQ(OVFindForward(done, true, true, false), 0) << "past the reading tab, round to the top";
    EXPECT_EQ(OVCurrentDocumentId(), done);
    EXPECT_EQ(Selection(done), "0:4-10");
    EXPECT_EQ(OVCountMatches(done, true), 1);
    EXPECT_EQ(OVStatusMessage(done), "1 match was found. 1 document still being read was not counted.");
    OVFindBar::SetFindString(u"absent");
    m_beeps = 0;
    EXPECT_EQ(OVCountMatches(done, true), 0);
    EXPECT_EQ(OVStatusMessage(done), "No match was found. 1 document still being read was not counted.");
    EXPECT_EQ(m_beeps, 1);
    ASSERT_TRUE(OVDocumentOf(reading)->Reading()) << "the checks above ran on a document still reading";

    ASSERT_TRUE(SpinUntil([&] { return !OVDocumentOf(reading)->Reading(); }, 60));
    OVFindBar::SetFindString(u"needle");
    EXPECT_EQ(OVCountMatches(done, true), 3);
    EXPECT_EQ(OVStatusMessage(done), "3 matches were found.");
}

// Regular Expression on, the engine's window lowered to 64 units (a stand-in for the lines
// of a gigabyte it cannot take at once) over a line of 300: F3 for "ab{1,3}c" selects the match
// across the window's edge, then the one at the line's end; the bar's Count counts three; the
// bar's Replace All replaces them. "ab+c", whose matches have no bound, says in words why the
// line cannot be searched (never "The string cannot be found.") and leaves the text alone.
TEST_F(DocumentFindTest, AnExpressionOverALineLongerThanTheEnginesWindowFindsAcrossItsEdges)
{
    const ov::test::CRegexWindowGuard window(64);
    const std::string line = ov::test::LineOfX(300, {{0, "abc"}, {62, "abbc"}, {296, "abbc"}});
    uint64_t id = 0;
    OvFindBar* bar = OpenWithTheBarOfExpressions("long.txt", line + "\n", "ab{1,3}c", id);
    ASSERT_NE(bar, nullptr);
    Focus(id);
    GtkWidget* text = GTK_WIDGET(OVTextViewOf(Pane(id)));
    ASSERT_TRUE(Press(text, {"ctrl+Home", "Right"}));
    ASSERT_TRUE(SpinUntil([&] { return View(id).m_ptLogicalCaret.x == 1; }));
    ASSERT_TRUE(Press(text, {"F3"}));
    ASSERT_TRUE(SpinUntil([&] { return Selection(id) != "none"; })) << OVStatusMessage(id);
    EXPECT_EQ(Selection(id), "0:62-66") << "the match across the window's edge";
    ASSERT_TRUE(Press(text, {"F3"}));
    ASSERT_TRUE(SpinUntil([&] { return Selection(id) != "0:62-66"; })) << OVStatusMessage(id);
    EXPECT_EQ(Selection(id), "0:296-300") << "the match at the line's end";
    Click(OVFindBarButtonOf(bar, "ID_FINDBAR_COUNT"));
    ASSERT_TRUE(SpinUntil([&] { return OVStatusMessage(id) == "3 matches were found."; })) << OVStatusMessage(id);

    gtk_editable_set_text(GTK_EDITABLE(OVFindBarFindField(bar)), "ab+c");
    Focus(id);
    ASSERT_TRUE(Press(text, {"ctrl+Home"}));
    m_beeps = 0;
    ASSERT_TRUE(Press(text, {"F3"}));
    ASSERT_TRUE(SpinUntil([&] { return m_beeps > 0; })) << OVStatusMessage(id);
    EXPECT_EQ(OVStatusMessage(id), OVFindErrorText(int32_t(0xA0000035u)));
    EXPECT_NE(OVStatusMessage(id).find("too long"), std::string::npos) << OVStatusMessage(id);
    EXPECT_FALSE(HoldsBareCode(OVStatusMessage(id))) << "words, no hexadecimal code";

    gtk_editable_set_text(GTK_EDITABLE(OVFindBarFindField(bar)), "ab{1,3}c");
    ASSERT_TRUE(OVFindBarPerformCommand(bar, "ID_FINDBAR_REPLACE_DLG")) << "the bar's replace row";
    gtk_editable_set_text(GTK_EDITABLE(OVFindBarReplaceField(bar)), "#");
    Click(OVFindBarButtonOf(bar, "ID_FINDBAR_REPLACE_ALL"));
    std::string replaced(300, 'x');
    replaced.replace(0, 1, "#");
    replaced.replace(1 + 59, 1, "#");
    replaced.replace(1 + 59 + 1 + 230, 1, "#");
    replaced.resize(1 + 59 + 1 + 230 + 1);
    EXPECT_EQ(Text(id), replaced + "\n");
    EXPECT_EQ(OVStatusMessage(id), "3 strings were replaced.");
    OVMarkDocumentUnchanged(id);
}


// The bar's Replace All of "ab+c" (matches without a bound) over short lines with matches above
// a line longer than the engine's window (lowered to 64 units): nothing is replaced, the line
// above included, and the status says in words why.
TEST_F(DocumentFindTest, AReplaceAllStoppedByALineTooLongReplacesNothingAboveIt)
{
    const ov::test::CRegexWindowGuard window(64);
    const std::string line = ov::test::LineOfX(300, {{100, "abbc"}});
    const std::string before = "abbc one\nx abc\n" + line + "\n";
    uint64_t id = 0;
    OvFindBar* bar = OpenWithTheBarOfExpressions("long.txt", before, "ab+c", id);
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(OVFindBarPerformCommand(bar, "ID_FINDBAR_REPLACE_DLG")) << "the bar's replace row";
    gtk_editable_set_text(GTK_EDITABLE(OVFindBarReplaceField(bar)), "#");
    Click(OVFindBarButtonOf(bar, "ID_FINDBAR_REPLACE_ALL"));
    ASSERT_TRUE(SpinUntil([&] { return OVStatusMessage(id) == OVFindErrorText(int32_t(0xA0000035u)); }))
        << OVStatusMessage(id);
    EXPECT_NE(OVStatusMessage(id).find("too long"), std::string::npos);
    EXPECT_EQ(Text(id), before) << "all or nothing";
    OVMarkDocumentUnchanged(id);
}

// The bar with Regular Expression and In Selection on, "ab+c" (matches without a bound), over
// a line longer than the engine's window (lowered to 160 units), selected with real keys:
// lines selected with Shift+Down down to column 0 of the long line hold none of its text, so
// Count and Replace All there search them and say how many (not that a line is too long);
// with the count option, Find Next in them says the count and then that the highlight it set
// shows no match on the long line; a selection from the end of the long line to the end of
// the next is searched too. One holding a unit of it is refused in words.
TEST_F(DocumentFindTest, CountAndReplaceAllInASelectionNextToALineTooLongSearchItAndSayWhy)
{
    const ov::test::CRegexWindowGuard window(160);
    std::string line(400, 'x');
    line.replace(158, 4, "abbc");
    const std::string before = "abbc one\nx abc y\n" + line + "\nabc end\n";
    uint64_t id = 0;
    OvFindBar* bar = OpenWithTheBar("sellong.txt", before, "ab+c", id);
    ASSERT_NE(bar, nullptr);
    Click(OVFindBarButtonOf(bar, "ID_FINDBAR_REG_EXP"));
    Click(OVFindBarButtonOf(bar, "ID_FINDBAR_SEL_ONLY"));
    ASSERT_EQ(OVFindBar::FindFlags() & (ovFindReplaceRegExp | ovFindReplaceSelOnly),
              ovFindReplaceRegExp | ovFindReplaceSelOnly);
    GtkWidget* text = GTK_WIDGET(OVTextViewOf(Pane(id)));
    const auto select = [&](std::vector<std::string> keys, const char* want) {
        Focus(id);
        ASSERT_TRUE(Press(text, std::move(keys)));
        ASSERT_TRUE(SpinUntil([&] { return Selections(id) == want; })) << Selections(id);
    };
    const std::vector<std::string> twoLines = {"ctrl+Home", "shift+Down", "shift+Down"};
    const std::vector<std::string> fromTheLongLinesEnd = {"ctrl+Home", "Down", "Down", "End", "shift+Down", "shift+End"};
    OVFindBar::SetCountMatches(false);

    ASSERT_NO_FATAL_FAILURE(select(twoLines, "0:0-2:0"));
    Click(OVFindBarButtonOf(bar, "ID_FINDBAR_COUNT"));
    EXPECT_TRUE(SpinUntil([&] { return OVStatusMessage(id) == "2 matches were found."; })) << OVStatusMessage(id);

    // The count option: Find Next in the lines, then their count, then the highlight's words.
    OVFindBar::SetCountMatches(true);
    Click(OVFindBarButtonOf(bar, "ID_FINDBAR_FIND_NEXT"));
    EXPECT_TRUE(SpinUntil([&] { return Selection(id) == "0:0-4"; })) << Selections(id);
    EXPECT_TRUE(SpinUntil([&] { return OVStatusMessage(id) == "2 matches were found. " + OVHighlightTooLongText(); }))
        << OVStatusMessage(id);
    EXPECT_FALSE(HoldsBareCode(OVStatusMessage(id))) << "words, no hexadecimal code";
    OVFindBar::SetCountMatches(false);

    ASSERT_NO_FATAL_FAILURE(select(fromTheLongLinesEnd, "2:400-3:7"));
    Click(OVFindBarButtonOf(bar, "ID_FINDBAR_COUNT"));
    EXPECT_TRUE(SpinUntil([&] { return OVStatusMessage(id) == "1 match was found."; })) << OVStatusMessage(id);

    ASSERT_TRUE(OVFindBarPerformCommand(bar, "ID_FINDBAR_REPLACE_DLG")) << "the bar's replace row";
    gtk_editable_set_text(GTK_EDITABLE(OVFindBarReplaceField(bar)), "#");
    ASSERT_NO_FATAL_FAILURE(select(twoLines, "0:0-2:0"));
    Click(OVFindBarButtonOf(bar, "ID_FINDBAR_REPLACE_ALL"));
    EXPECT_TRUE(SpinUntil([&] { return OVStatusMessage(id) == "2 strings were replaced."; })) << OVStatusMessage(id);
    EXPECT_EQ(Text(id), "# one\nx # y\n" + line + "\nabc end\n");
    ASSERT_NO_FATAL_FAILURE(select(fromTheLongLinesEnd, "2:400-3:7"));
    Click(OVFindBarButtonOf(bar, "ID_FINDBAR_REPLACE_ALL"));
    EXPECT_TRUE(SpinUntil([&] { return OVStatusMessage(id) == "1 string was replaced."; })) << OVStatusMessage(id);
    EXPECT_EQ(Text(id), "# one\nx # y\n" + line + "\n# end\n");

    // One unit of the long line selected (Shift+Right past column 0): refused in words.
    const std::string replaced = Text(id);
    ASSERT_NO_FATAL_FAILURE(select({"ctrl+Home", "shift+Down", "shift+Down", "shift+Right"}, "0:0-2:1"));
    Click(OVFindBarButtonOf(bar, "ID_FINDBAR_REPLACE_ALL"));
    EXPECT_TRUE(SpinUntil([&] { return OVStatusMessage(id) == OVFindErrorText(int32_t(0xA0000035u)); }))
        << OVStatusMessage(id);
    EXPECT_EQ(Text(id), replaced) << "all or nothing";
    Click(OVFindBarButtonOf(bar, "ID_FINDBAR_SEL_ONLY"));
    Click(OVFindBarButtonOf(bar, "ID_FINDBAR_REG_EXP"));
    OVMarkDocumentUnchanged(id);
}

// F3 from the find bar over a line longer than the engine's window (lowered to 160 units):
// "ab+c", whose matches have no bound, finds the first line's match, and the status bar says
// in words that its highlight shows no match on the long line; the next F3 reaches that line
// and is refused in words. A bounded expression (its reach ignoring case, 34 units, four
// times over fits the window) finds and highlights without such words.
TEST_F(DocumentFindTest, AFindWhoseHighlightCannotShowALineTooLongSaysWhy)
{
    const ov::test::CRegexWindowGuard window(160);
    const std::string line = ov::test::LineOfX(400, {{158, "abbc"}});
    uint64_t id = 0;
    OvFindBar* bar = OpenWithTheBarOfExpressions("long.txt", "abbc one\n" + line + "\n", "ab+c", id);
    ASSERT_NE(bar, nullptr);
    Focus(id);
    GtkWidget* text = GTK_WIDGET(OVTextViewOf(Pane(id)));
    ASSERT_TRUE(Press(text, {"ctrl+Home", "F3"}));
    ASSERT_TRUE(SpinUntil([&] { return Selection(id) == "0:0-4"; })) << Selection(id) << OVStatusMessage(id);
    EXPECT_TRUE(SpinUntil([&] { return OVStatusMessage(id) == OVHighlightTooLongText(); })) << OVStatusMessage(id);
    ASSERT_TRUE(Press(text, {"F3"}));
    EXPECT_TRUE(SpinUntil([&] { return OVStatusMessage(id) == OVFindErrorText(int32_t(0xA0000035u)); }))
        << OVStatusMessage(id);

    gtk_editable_set_text(GTK_EDITABLE(OVFindBarFindField(bar)), "ab{1,3}c");
    Focus(id);
    ASSERT_TRUE(Press(text, {"ctrl+Home", "F3"}));
    ASSERT_TRUE(SpinUntil([&] { return Selection(id) == "0:0-4"; })) << Selection(id) << OVStatusMessage(id);
    EXPECT_TRUE(SpinUntil([&] { return OVStatusMessage(id).empty(); })) << OVStatusMessage(id);
    ASSERT_TRUE(Press(text, {"F3"}));
    EXPECT_TRUE(SpinUntil([&] { return Selection(id) == "1:158-162"; })) << Selection(id) << OVStatusMessage(id);
}

// The bar's incremental find, typed with real keys, over a line longer than the engine's
// window (lowered to 160 units): "ab+c", whose matches have no bound, finds the first line's
// match, and the status bar says in words that its highlight shows no match on the long
// line; a bounded expression found as typed clears those words.
TEST_F(DocumentFindTest, AnIncrementalFindWhoseHighlightCannotShowALineTooLongSaysWhy)
{
    const ov::test::CRegexWindowGuard window(160);
    const std::string line = ov::test::LineOfX(400, {{158, "abbc"}});
    uint64_t id = 0;
    OvFindBar* bar = OpenWithTheBarOfExpressions("long.txt", "abbc one\n" + line + "\n", "", id);
    ASSERT_NE(bar, nullptr);
    OVFindBar::SetIncremental(true);
    GtkWidget* field = OVFindBarFindField(bar);
    ASSERT_TRUE(Press(GTK_WIDGET(OVTextViewOf(Pane(id))), {"ctrl+Home"}));
    ASSERT_TRUE(Activate("focusFindBar")) << "View > Find Bar (Ctrl+D)";
    ASSERT_TRUE(Type(field, "ab+c"));
    ASSERT_TRUE(SpinUntil([&] { return Selection(id) == "0:0-4"; })) << Selection(id) << OVStatusMessage(id);
    EXPECT_TRUE(SpinUntil([&] { return OVStatusMessage(id) == OVHighlightTooLongText(); })) << OVStatusMessage(id);

    ASSERT_TRUE(Press(field, {"ctrl+a"}));
    ASSERT_TRUE(Type(field, "ab{1,3}c"));
    const CDocCore& doc = *OVCoreViewOf(Pane(id))->m_pDoc;
    EXPECT_TRUE(SpinUntil([&] { return doc.m_aFindHilite.front().m_strFind == u"ab{1,3}c"; }));
    EXPECT_TRUE(SpinUntil([&] { return OVStatusMessage(id).empty(); })) << OVStatusMessage(id);
}

// A configured highlight item (the Text configuration's highlight list, saved to its file)
// whose expression has no bound, over a document whose last line is longer than the engine's
// window (lowered to 160 units): the colouring shows none of the item's matches there, and
// once that line comes on screen (Ctrl+End, real keys) the status bar says why in words, once
// a change and only in an empty status field: the read's summary and another message stand
// (frames without a change, a character typed), the next change once the field is empty
// tells; the find bar's Replace All keeps its count; the configuration saved with a bounded
// item reaches the open document and nothing is told any more.
TEST_F(DocumentFindTest, AConfiguredHighlightItemThatCannotSearchALineOnScreenSaysWhyOnceAChange)
{
    const ov::test::CRegexWindowGuard window(160);
    const auto saveItem = [](const char16_t* pattern) {
        CConfigCore config;
        bool own = false;
        OVLoadConfiguration(u"Text", config, own);
        config.m_CustomizeInfo.m_bHilite = true;
        CHilite item;
        item.m_sWord = pattern;
        item.m_nColor = 3;
        item.m_bRegExp = true;
        item.m_bCase = true;
        OVSetHighlightWords(config, {item});
        return OVSaveConfiguration(config, own);
    };
    struct CRemove {
        ~CRemove() { std::filesystem::remove(OVConfigurationFileURL(u"Text")); }
    } remove;
    ASSERT_TRUE(saveItem(u"ab+c"));
    std::string text;
    for (int i = 0; i < 80; ++i)
        text += "abbc line " + std::to_string(i) + "\n";
    const std::string line = ov::test::LineOfX(400, {{158, "abbc"}});
    const uint64_t id = Open("items.txt", text + line + "\n");
    ASSERT_TRUE(SpinUntil([&] { return !OVDocumentOf(id)->Reading(); }));
    const CDocCore& doc = *OVDocumentOf(id)->CoreDocument();
    const auto holds = [&](const char16_t* pattern) {
        const CHiliteList& items = doc.m_pConfig->m_aSlots[0].m_aRegex;
        return doc.m_pConfig->m_CustomizeInfo.m_bHilite && items.size() == 1 && items[0].m_sWord == pattern;
    };
    ASSERT_TRUE(holds(u"ab+c")) << "the document took the saved configuration";
    const std::string words = OVHighlightItemTooLongText("ab+c");
    Focus(id);
    GtkWidget* pane = GTK_WIDGET(OVTextViewOf(Pane(id)));
    ASSERT_TRUE(Press(pane, {"ctrl+Home"}));
    ASSERT_TRUE(AfterFrames(pane));
    EXPECT_NE(OVStatusMessage(id), words) << "the long line is not on screen yet";

    const std::string summary = OVStatusMessage(id);
    ASSERT_FALSE(summary.empty()) << "the read's summary";
    ASSERT_TRUE(Press(pane, {"ctrl+End", "Up"}));
    ASSERT_TRUE(AfterFrames(pane));
    EXPECT_EQ(OVStatusMessage(id), summary) << "the long line on screen tells nothing over the read's summary";
    OVShowStatusMessage(id, "", 0);
    ASSERT_TRUE(Press(pane, {"y"}));
    EXPECT_TRUE(SpinUntil([&] { return OVStatusMessage(id) == words; })) << OVStatusMessage(id);
    EXPECT_FALSE(HoldsBareCode(OVStatusMessage(id))) << "words, no hexadecimal code";

    OVShowStatusMessage(id, "another message", 0);
    ASSERT_TRUE(Press(pane, {"Down", "Home", "End", "Up", "Down"}));
    ASSERT_TRUE(AfterFrames(pane));
    EXPECT_EQ(OVStatusMessage(id), "another message") << "frames without a change tell nothing again";
    ASSERT_TRUE(Press(pane, {"y"}));
    ASSERT_TRUE(AfterFrames(pane));
    EXPECT_EQ(OVStatusMessage(id), "another message") << "a change tells, but never over other words";
    OVShowStatusMessage(id, "", 0);
    ASSERT_TRUE(Press(pane, {"y"}));
    EXPECT_TRUE(SpinUntil([&] { return OVStatusMessage(id) == words; })) << OVStatusMessage(id) << " a change";

    // Replace All (the find bar's button) changes the document with the long line on screen:
    // its count stays in the status bar.
    OVShowFindBar(id, false);
    OvFindBar* bar = OVFindBarOf(id);
    ASSERT_NE(bar, nullptr);
    OVFindBar::SetFindFlags(ovFindReplaceCase);
    gtk_editable_set_text(GTK_EDITABLE(OVFindBarFindField(bar)), "yy");
    gtk_editable_set_text(GTK_EDITABLE(OVFindBarReplaceField(bar)), "Y");
    Click(OVFindBarButtonOf(bar, "ID_FINDBAR_REPLACE_ALL"));
    ASSERT_TRUE(SpinUntil([&] { return OVStatusMessage(id) == "1 string was replaced."; })) << OVStatusMessage(id);
    ASSERT_TRUE(AfterFrames(pane));
    EXPECT_EQ(OVStatusMessage(id), "1 string was replaced.") << "the count is not overwritten";
    OVHideFindBar(id);

    OVShowStatusMessage(id, "", 0);
    ASSERT_TRUE(saveItem(u"ab{1,3}c"));
    ASSERT_TRUE(SpinUntil([&] { return holds(u"ab{1,3}c"); })) << "the saved configuration reached the document";
    Focus(id);
    ASSERT_TRUE(Press(pane, {"z", "Up", "Down"}));
    ASSERT_TRUE(AfterFrames(pane));
    EXPECT_EQ(OVStatusMessage(id), "") << "a bounded item searches the long line";
    OVMarkDocumentUnchanged(id);
}

// A find brought by a request of the command line (another start of the editor handing its
// request to this one: a file with "find" and the regular-expression flag) over a line longer
// than the engine's window (lowered to 160 units): "ab+c", whose matches have no bound, finds
// the first line's match, and the status bar says that its highlight shows no match on the
// long line, as the find bar does; a bounded expression says nothing of the kind.
TEST_F(DocumentFindTest, AFindFromACommandLineRequestWhoseHighlightCannotShowALineTooLongSaysWhy)
{
    const ov::test::CRegexWindowGuard window(160);
    const std::string line = ov::test::LineOfX(400, {{158, "abbc"}});
    const uint64_t id = Open("request.txt", "abbc one\n" + line + "\n");
    ASSERT_TRUE(ReadWithAPane(id));
    const std::string file = (m_folder / "request.txt").string();
    const auto request = [&](const std::string& find) {
        OVRunCommandLine(m_app, {"Orvane", OVCommandLineHandoffSwitch, "orvane-cmdline://open?path=" + file + "&find=" + find + "&ffl=258", file}, "/");
    };
    request("ab%2Bc");
    EXPECT_TRUE(SpinUntil([&] { return Selection(id) == "0:0-4"; })) << Selection(id);
    EXPECT_TRUE(SpinUntil([&] { return OVStatusMessage(id) == OVHighlightTooLongText(); })) << OVStatusMessage(id);

    request("ab%7B1%2C3%7Dc");
    EXPECT_TRUE(SpinUntil([&] { return Selection(id) == "1:158-162"; })) << Selection(id);
    EXPECT_TRUE(SpinUntil([&] { return OVStatusMessage(id).empty(); }))
        << OVStatusMessage(id) << ": a bounded expression searches the long line, and the earlier words go";
}

}  // namespace
