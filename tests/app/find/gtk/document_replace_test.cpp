// The document view's replace over real documents and panes in this process under Xvfb: Replace
// All over the window's tabs against each text replaced naively, with one undo per document;
// a document that cannot be changed stops the run and the message counts what the tabs before
// it replaced; Replace selects, then replaces and selects the next, across tabs; Search >
// Replace… shows the bar's replace row, whose buttons replace and whose strings join the
// histories.

#include "app/commands/gtk/command_actions.h"
#include "app/commands/gtk/rebar.h"
#include "app/commands/toolbar/toolbar_store.h"
#include "app/documents/gtk/csv_mode_window.h"
#include "app/documents/gtk/document_window.h"
#include "app/find/find_errors.h"
#include "app/find/find_state.h"
#include "app/find/gtk/document_find.h"
#include "app/dialogs/gtk/dialog_popup.h"
#include "app/dialogs/gtk/dialog_view.h"
#include "app/dialogs/model/dialog_template.h"
#include "app/find/extract_options.h"
#include "app/find/gtk/extract_menus.h"
#include "app/find/gtk/find_bar.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/settings/user_defaults.h"
#include "app/shell/beep.h"
#include "app/shell/gtk/ov_application.h"
#include "app/shell/strings.h"
#include "core/runtime/host/host_settings.h"
#include "core/search/find_flags.h"
#include "core/view/basic_view.h"
#include "tests/app/find/gtk/document_find_fixture.h"
#include "tests/app/shell/gtk/gtk_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace ov::gtk;

class DocumentReplaceTest : public ov::gtk::findtest::CDocumentFindFixture {
protected:
    void SetUp() override { SetUpApplication("Replace", ovFindAround | ovFindReplaceCase); }
    void TearDown() override
    {
        if (!m_app)
            return;
        for (const char* key : {"OVExtractOutputDisplay", "OVExtractLinesAbove", "OVExtractLinesBelow",
                                "OVExtractSeparator", "OVReplaceExtractInsertColumn"})
            OVUserDefaults::Standard().Remove(key);
        if (m_dialogs)
            OVDialogTemplate::SetDialogsPath(std::nullopt);
        for (const COVQuitDocument& doc : OVOpenDocuments())
            OVMarkDocumentUnchanged(doc.id);
        TearDownApplication();
    }

    // Three tabs of one window.
    std::vector<uint64_t> OpenTabs(const std::vector<std::string>& texts)
    {
        OVUserDefaults::Standard().SetInt("OVOpenIn", 1);
        std::vector<uint64_t> ids;
        for (size_t k = 0; k < texts.size(); ++k)
            ids.push_back(Open("t" + std::to_string(k) + ".txt", texts[k]));
        OVUserDefaults::Standard().Remove("OVOpenIn");
        return ids;
    }
    // The document's text, its lines joined by "\n" (the last line is empty after a final
    // line break).
    // Every occurrence of find replaced from left to right, no replacement searched again.
    static std::string Naive(std::string text, const std::string& find, const std::string& with, int64_t& count)
    {
        for (size_t at = text.find(find); at != std::string::npos; at = text.find(find, at + with.size())) {
            text.replace(at, find.size(), with);
            ++count;
        }
        return text;
    }
    static int32_t Undo(uint64_t id) { return OVCoreViewOf(Pane(id))->UndoRedo(false); }

    // The shipped menus and the Extract Options template.
    void UseShippedDialogs()
    {
        const std::filesystem::path dialogs = std::filesystem::path(OV_TEST_DATA_DIR) / "../../resources/dialogs/en-US";
        const auto read = [&dialogs](const char* name) {
            std::ifstream in(dialogs / name, std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            return text.str();
        };
        std::ofstream(m_folder / "dialogs.json", std::ios::binary)
            << "{\"en-US\": {\"$menus\": " << read("_menus.json")
            << ", \"IDD_EXTRACT_OPTIONS\": " << read("IDD_EXTRACT_OPTIONS.json") << "}}";
        OVDialogTemplate::SetDialogsPath((m_folder / "dialogs.json").string());
        m_dialogs = true;
    }

    bool m_dialogs = false;
};

// Replace All over the window's tabs equals each text replaced naively, with the same count in
// the message; each document takes one undo step that gives its text back, and no more.
TEST_F(DocumentReplaceTest, ReplaceAllInEveryTabEqualsTheNaiveReplaceAndOneUndoPerDocumentRestores)
{
    struct CCase {
        const char* find;
        const char* with;
        std::vector<std::string> texts;
    };
    const CCase cases[] = {
        {"ab", "xyz", {"ab ab\nabab\n", "no match\n", "cab\nab"}},
        {"aa", "a", {"aaaa\naaa\n", "a\n", "aa aa aa\n"}},
        {"line", "", {"line one\nline two\n", "lineline\n", "x\n"}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(std::string(c.find) + " -> " + c.with);
        const std::vector<uint64_t> ids = OpenTabs(c.texts);
        ASSERT_EQ(OVDocumentWindow(ids[0]), OVDocumentWindow(ids[2])) << "three tabs of one window";
        Focus(ids[1]);
        EXPECT_EQ(OVGroupDocuments(ids[1]), (std::vector<uint64_t>{ids[1], ids[2], ids[0]})) << "from the current tab";
        OVFindBar::SetFindString(Utf8ToU16(c.find));
        OVFindBar::SetReplaceString(Utf8ToU16(c.with));
        int64_t want = 0;
        std::vector<std::string> expected;
        for (const std::string& text : c.texts)
            expected.push_back(Naive(text, c.find, c.with, want));
        EXPECT_EQ(OVReplaceAllMatches(ids[1], true), want);
        EXPECT_EQ(OVStatusMessage(ids[1]), OVLocalizedWith("%lld strings were replaced.", want));
        for (size_t k = 0; k < ids.size(); ++k) {
            EXPECT_EQ(Text(ids[k]), expected[k]) << "tab " << k;
            const bool changed = expected[k] != c.texts[k];
            EXPECT_EQ(Undo(ids[k]), changed ? 1 : 0) << "one step for a changed document, none for another";
            EXPECT_EQ(Text(ids[k]), c.texts[k]) << "tab " << k << " restored";
            EXPECT_EQ(Undo(ids[k]), 0) << "nothing more to undo";
        }
        for (const uint64_t id : ids)
            OVCloseDocument(id);
        SpinUntil([] { return OVOpenDocuments().empty(); });
    }
}

// A seeded model check of Replace All, Undo, Redo and caret moves against a reference kept
// here: after every step the text, the caret, the selection (none), the edited flag and what
// undo and redo offer are the reference's; every undo gives back the text and the caret of
// before its step.
TEST_F(DocumentReplaceTest, ReplaceAllUndoAndRedoFollowASimpleModel)
{
    const char16_t* finds[] = {u"a", u"ab", u"ba", u"bb"};
    const char16_t* withs[] = {u"", u"b", u"aa", u"x"};
    for (unsigned seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        std::string text;
        for (int line = 0; line < 3; ++line) {
            const int length = int(random() % 7);
            for (int k = 0; k < length; ++k)
                text += random() % 2 ? 'a' : 'b';
            text += '\n';
        }
        const uint64_t id = Open("model" + std::to_string(seed) + ".txt", text);
        Focus(id);
        // Each step made: the state before it (what its undo gives back) and the text after
        // it (what its redo gives again).
        CModel model;
        model.now = {text, 0, 0};
        for (int step = 0; step < 30; ++step) {
            const unsigned op = random() % 8;
            std::string what;
            if (op <= 1) {
                const std::u16string find = finds[random() % 4], with = withs[random() % 4];
                what = "replace all " + U16ToUtf8(find) + " -> " + U16ToUtf8(with);
                OVFindBar::SetFindString(find);
                OVFindBar::SetReplaceString(with);
                int64_t want = 0;
                const std::string after = Naive(model.now.text, U16ToUtf8(find), U16ToUtf8(with), want);
                const bool selected = model.now.selections != "none";
                const int64_t y = model.now.y, x = model.now.x;
                EXPECT_EQ(OVReplaceAllMatches(id, false), want) << what;
                if (want > 0) {
                    model.Made(id, after);
                    if (!selected) {
                        // Without a selection the caret stays on its line, within it.
                        EXPECT_EQ(model.now.y, y) << what;
                        EXPECT_EQ(model.now.x, std::min<int64_t>(x, int64_t(LineOf(after, y).size()))) << what;
                    }
                }
            } else {
                what = ModelStep(id, model, op - 2, random);
            }
            SCOPED_TRACE("step " + std::to_string(step) + ": " + what);
            ASSERT_NO_FATAL_FAILURE(ExpectModel(id, model));
        }
        OVMarkDocumentUnchanged(id);
        OVCloseDocument(id);
        SpinUntil([] { return OVOpenDocuments().empty(); });
    }
}

// A document that cannot be changed stops the run: the tabs after it are left alone, it
// becomes the current tab, and its message says how many strings the tabs before it replaced.
TEST_F(DocumentReplaceTest, AReadOnlyDocumentStopsTheRunAndTheMessageCountsWhatWasReplacedBefore)
{
    const std::vector<uint64_t> ids = OpenTabs({"one one\n", "one\n", "one\n"});
    OVDocumentOf(ids[1])->CoreDocument()->m_bReadOnly = 1;
    Focus(ids[0]);
    OVFindBar::SetFindString(u"one");
    OVFindBar::SetReplaceString(u"two");
    m_beeps = 0;
    EXPECT_EQ(OVReplaceAllMatches(ids[0], true), int64_t(int32_t(0x80004005u)));
    EXPECT_EQ(Text(ids[0]), "two two\n");
    EXPECT_EQ(Text(ids[1]), "one\n");
    EXPECT_EQ(Text(ids[2]), "one\n") << "the run stopped at the read-only tab";
    EXPECT_EQ(OVCurrentDocumentId(), ids[1]) << "the failing tab is current";
    EXPECT_EQ(OVStatusMessage(ids[1]),
              "2 strings were replaced before the error: This document cannot be changed: it is read-only, busy or "
              "still being read.");
    EXPECT_EQ(m_beeps, 1);

    // Alone, the read-only document says only why.
    EXPECT_EQ(OVReplaceAllMatches(ids[1], false), int64_t(int32_t(0x80004005u)));
    EXPECT_EQ(OVStatusMessage(ids[1]), "This document cannot be changed: it is read-only, busy or still being read.");
    // One replacement says so in the singular; nothing found says that.
    EXPECT_EQ(OVReplaceAllMatches(ids[2], false), 1);
    EXPECT_EQ(OVStatusMessage(ids[2]), "1 string was replaced.");
    EXPECT_EQ(OVReplaceAllMatches(ids[2], false), 0);
    EXPECT_EQ(OVStatusMessage(ids[2]), "The string cannot be found.");
    // A bad expression fails before any document changes.
    OVFindBar::SetFindString(u"(");
    OVFindBar::SetFindFlags(ovFindReplaceRegExp);
    EXPECT_EQ(OVReplaceAllMatches(ids[0], true), int64_t(int32_t(0xA0000040u)));
    EXPECT_EQ(Text(ids[0]), "two two\n");
}

// Replace selects the first match, then replaces the selected one and selects the next; over
// all documents it goes on into the next tab, whose match it selects first.
TEST_F(DocumentReplaceTest, ReplaceSelectsThenReplacesAndSelectsTheNextAcrossTabs)
{
    const std::vector<uint64_t> ids = OpenTabs({"a x a\n", "x\n", "b a\n"});
    Focus(ids[0]);
    OVFindBar::SetFindString(u"a");
    OVFindBar::SetReplaceString(u"BB");
    OVFindBar::SetFindFlags(ovFindReplaceCase);  // no wrap
    struct CStep {
        int32_t status;
        uint64_t current;
        const char* text;  // of the current tab
        const char* selection;
    };
    const CStep steps[] = {
        {0, ids[0], "a x a\n", "0:0-1"},
        {0, ids[0], "BB x a\n", "0:5-6"},
        {0, ids[0], "BB x BB\n", "none"},  // the last: nothing further to select
        {0, ids[2], "b a\n", "0:2-3"},      // the tab without a match is passed over
        {0, ids[2], "b BB\n", "none"},
        {1, ids[2], "b BB\n", "none"},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        const CStep& s = steps[i];
        EXPECT_EQ(OVReplaceNext(OVCurrentDocumentId(), true), s.status);
        EXPECT_EQ(OVCurrentDocumentId(), s.current);
        EXPECT_EQ(Text(s.current), s.text);
        EXPECT_EQ(Selection(s.current), s.selection);
    }
    EXPECT_EQ(OVStatusMessage(ids[2]), "The string cannot be found.");
    EXPECT_EQ(Text(ids[1]), "x\n");
}

// Search > Replace… shows the bar with its replace row (the replacement last paired with the
// find string comes with it); the row's Replace and Replace All buttons replace, and both
// strings join the bar's histories.
TEST_F(DocumentReplaceTest, ReplaceShowsTheReplaceRowWhoseButtonsReplace)
{
    const uint64_t id = Open("r.txt", "cat dog cat\n");
    Focus(id);
    OVFindBar::SetFindString(u"dog");
    OVFindBar::AddRecentReplaceString(u"wolf");  // the pair dog -> wolf
    OVFindBar::SetFindString(u"cat");
    OVFindBar::SetReplaceString(u"");
    ASSERT_TRUE(Activate("focusFindBar")) << "View > Find Bar (Ctrl+D)";
    OvFindBar* bar = OVFindBarOf(id);
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(OVFindBarPerformCommand(bar, "ID_FINDBAR_REPLACE_DLG")) << "the bar's replace mode";
    GtkWidget* replaceAll = OVFindBarButtonOf(bar, "ID_FINDBAR_REPLACE_ALL");
    ASSERT_NE(replaceAll, nullptr);
    EXPECT_TRUE(gtk_widget_get_visible(OVFindBarReplaceField(bar)));
    EXPECT_TRUE(gtk_widget_get_visible(replaceAll));
    EXPECT_TRUE(gtk_widget_get_sensitive(replaceAll));
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(OVFindBarFindField(bar))), "cat") << "the word at the caret";

    gtk_editable_set_text(GTK_EDITABLE(OVFindBarFindField(bar)), "dog");
    ASSERT_TRUE(OVFindBarPerformCommand(bar, "ID_FINDBAR_FIND_DLG"));
    EXPECT_FALSE(gtk_widget_get_visible(OVFindBarReplaceField(bar))) << "the row hides";
    ASSERT_TRUE(OVFindBarPerformCommand(bar, "ID_FINDBAR_REPLACE_DLG"));
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(OVFindBarReplaceField(bar))), "wolf")
        << "showing the row takes the replacement paired with the find string";

    gtk_editable_set_text(GTK_EDITABLE(OVFindBarFindField(bar)), "cat");
    gtk_editable_set_text(GTK_EDITABLE(OVFindBarReplaceField(bar)), "cow");
    g_signal_emit_by_name(OVFindBarButtonOf(bar, "ID_FINDBAR_REPLACE_NEXT"), "clicked");
    EXPECT_EQ(Selection(id), "0:0-3");
    g_signal_emit_by_name(OVFindBarButtonOf(bar, "ID_FINDBAR_REPLACE_NEXT"), "clicked");
    EXPECT_EQ(Text(id), "cow dog cat\n");
    EXPECT_EQ(Selection(id), "0:8-11");
    g_signal_emit_by_name(replaceAll, "clicked");
    EXPECT_EQ(Text(id), "cow dog cow\n");
    EXPECT_EQ(OVStatusMessage(id), "1 string was replaced.");
    EXPECT_EQ(OVFindBarMessage(bar), "1 string was replaced.");
    ASSERT_FALSE(OVFindBar::RecentBarReplaceStrings().empty());
    EXPECT_EQ(OVFindBar::RecentBarReplaceStrings().front(), u"cow");
    EXPECT_EQ(OVFindBar::RecentBarFindStrings().front(), u"cat");
    EXPECT_EQ(Undo(id), 1);
    EXPECT_EQ(Text(id), "cow dog cat\n") << "Replace All took one step";
}

// The window's walk of Tab and Shift+Tab (what it does with the keys) over the find bar, above
// the panes and in the toolbar area, as wide as the screen and narrow: while the replace row
// shows, Tab goes from the find box to the replace box and Shift+Tab back, and on from the
// replace box over the buttons from the first, the find box's expression reference first
// (passed by the pairing of the boxes, never left out), Shift+Tab the same way back; Shift+Tab
// from the find box leaves the bar and Tab from the widget it went to comes back to the find
// box; Tab from the bar's last widget it reaches (the chevron when the row is too narrow, else
// its last button) leaves the bar, not back to the find box, and Shift+Tab from there comes
// back to that widget; a disabled button (Fuzzy, with Number Range on, where the bar shows
// every button) and the buttons clipped behind the chevron are passed over. With the row
// hidden, Tab goes from the find box to its expression reference. No Tab is caught between the
// two boxes. (The end-to-end cases press the real keys.)
TEST_F(DocumentReplaceTest, TabGoesBetweenTheFindAndReplaceBoxesWhileTheRowShows)
{
    const CToolbarBandForCase band(OVToolbarBandFind, false);
    const uint64_t id = Open("tab.txt", "text\n");
    Focus(id);
    ASSERT_TRUE(Activate("focusFindBar"));
    OvFindBar* bar = OVFindBarOf(id);
    ASSERT_NE(bar, nullptr);
    GtkWidget* find = OVFindBarFindField(bar);
    GtkWidget* replace = OVFindBarReplaceField(bar);
    GtkRoot* root = gtk_widget_get_root(find);
    const auto focused = [root](GtkWidget* widget) {
        GtkWidget* focus = gtk_root_get_focus(root);
        return widget && focus && (focus == widget || gtk_widget_is_ancestor(focus, widget));
    };
    // Where a row starts or is to end.
    enum EAt {
        Find,
        Replace,
        FindReference,
        ReplaceReference,
        NumberRange,
        Case,
        Before,
        After,
        Last,
        LastShown,
        Chevron,
        Out
    };
    struct CCase {
        const char* name;
        bool shows;        // the replace row
        bool numberRange;  // Number Range on (Fuzzy disabled)
        int clipping;      // only where the bar clips buttons (1), only where it shows them all (-1)
        EAt from;
        bool back;  // Shift+Tab, else Tab
        EAt to;     // Out: out of the bar (the widget it went to kept as Before or After)
    };
    const CCase cases[] = {
        {"Tab in the find box", true, false, 0, Find, false, Replace},
        {"Shift+Tab in the replace box", true, false, 0, Replace, true, Find},
        {"Tab in the replace box", true, false, 0, Replace, false, FindReference},
        {"Shift+Tab on the find box's reference", true, false, 0, FindReference, true, Replace},
        {"Tab on the find box's reference", true, false, 0, FindReference, false, ReplaceReference},
        {"Shift+Tab on the replace box's reference", true, false, 0, ReplaceReference, true, FindReference},
        {"Shift+Tab in the find box", true, false, 0, Find, true, Out},
        {"Tab from the widget before the bar", true, false, 0, Before, false, Find},
        {"Tab on the bar's last widget", true, false, 0, Last, false, Out},
        {"Shift+Tab from the widget after the bar", true, false, 0, After, true, Last},
        {"Tab on Number Range passes the disabled Fuzzy", true, true, -1, NumberRange, false, Case},
        {"Shift+Tab on Match Case passes the disabled Fuzzy", true, true, -1, Case, true, NumberRange},
        {"Tab on the last button shown passes the clipped ones", true, false, 1, LastShown, false, Chevron},
        {"Shift+Tab on the chevron passes the clipped ones", true, false, 1, Chevron, true, LastShown},
        {"Tab without the replace row", false, false, 0, Find, false, FindReference},
    };
    const uint64_t flags = OVFindBar::FindFlags() & ~(ovExFindNumberRange | ovExFindFuzzy | ovFindReplaceRegExp);
    GtkWidget* before = nullptr;
    GtkWidget* after = nullptr;
    const auto drawn = [&](const char* command) {
        GtkWidget* button = OVFindBarButtonOf(bar, command);
        return button && gtk_widget_is_drawable(button) ? button : nullptr;
    };
    // The last button the bar shows (of its placed items, the boxes left out).
    const auto lastShown = [&]() -> GtkWidget* {
        GtkWidget* last = nullptr;
        for (const std::string& item : OVFindBarPlacedItems(bar))
            if (GtkWidget* button = drawn(item.c_str()))
                last = button;
        return last;
    };
    const auto widgetAt = [&](EAt at) -> GtkWidget* {
        GtkWidget* chevron = OVFindBarChevron(bar);
        switch (at) {
        case Find: return find;
        case Replace: return replace;
        case FindReference: return drawn("ID_FINDBAR_BROWSE_EXP_F");
        case ReplaceReference: return drawn("ID_FINDBAR_BROWSE_EXP_R");
        case NumberRange: return drawn("ID_FINDBAR_NUMBER_RANGE");
        case Case: return drawn("ID_FINDBAR_CASE");
        case Before: return before;
        case After: return after;
        case Last: return gtk_widget_is_drawable(chevron) ? chevron : lastShown();
        case LastShown: return lastShown();
        case Chevron: return gtk_widget_is_drawable(chevron) ? chevron : nullptr;
        case Out: return nullptr;
        }
        return nullptr;
    };
    for (const bool inArea : {false, true}) {
        OVSetToolbarBandShown(OVToolbarBandFind, inArea);
        ASSERT_TRUE(SpinUntil([] { return !OVToolbarRebuildPending(); }));
        for (const int width : {1020, 700}) {
            SCOPED_TRACE(std::string(inArea ? "in the toolbar area, " : "above the panes, ") + std::to_string(width) +
                         " wide");
            ASSERT_TRUE(GtkTestXDo(Xid(find), {"windowsize", "WID", std::to_string(width), "600"}));
            before = after = nullptr;
            size_t walked = 0, pastClipped = 0;
            for (const CCase& c : cases) {
                SCOPED_TRACE(c.name);
                OVFindBarSetShowsReplace(bar, c.shows);
                OVFindBar::SetFindFlags(flags | (c.numberRange ? ovExFindNumberRange : 0));
                GtkWidget* fuzzy = OVFindBarButtonOf(bar, "ID_FINDBAR_FUZZY");
                ASSERT_TRUE(SpinUntil([&] {
                    return gtk_widget_get_mapped(find) && gtk_widget_get_width(find) > 0 &&
                           gtk_widget_get_mapped(replace) == c.shows &&
                           (!fuzzy || gtk_widget_is_sensitive(fuzzy) != c.numberRange);
                }));
                ASSERT_TRUE(OVFindBarInRebar(bar) == inArea);
                // The narrow row clips buttons (once the window took its new width).
                const bool narrow = width < 1000;
                EXPECT_TRUE(!narrow || !c.shows || SpinUntil([&] { return !OVFindBarClippedButtons(bar).empty(); }))
                    << "the narrow bar clips buttons";
                const bool clips = !OVFindBarClippedButtons(bar).empty();
                if ((c.clipping > 0 && !clips) || (c.clipping < 0 && clips))
                    continue;
                ++walked;
                pastClipped += c.clipping > 0;
                if (c.numberRange) {
                    ASSERT_TRUE(fuzzy && gtk_widget_is_drawable(fuzzy) && !gtk_widget_is_sensitive(fuzzy))
                        << "Fuzzy shown and disabled";
                }
                GtkWidget* from = widgetAt(c.from);
                ASSERT_NE(from, nullptr) << "the row's first widget is shown";
                gtk_widget_grab_focus(from);
                ASSERT_TRUE(SpinUntil([&] { return focused(from); }));
                gtk_widget_child_focus(GTK_WIDGET(root), c.back ? GTK_DIR_TAB_BACKWARD : GTK_DIR_TAB_FORWARD);
                if (c.to != Out) {
                    GtkWidget* to = widgetAt(c.to);
                    ASSERT_NE(to, nullptr);
                    EXPECT_TRUE(focused(to)) << "in a " << G_OBJECT_TYPE_NAME(gtk_root_get_focus(root));
                } else {
                    GtkWidget* focus = gtk_root_get_focus(root);
                    ASSERT_NE(focus, nullptr);
                    EXPECT_FALSE(focused(GTK_WIDGET(bar)))
                        << "the walk left the bar, not for a " << G_OBJECT_TYPE_NAME(focus);
                    (c.back ? before : after) = focus;
                }
            }
            // Every row but the two of the other kind of bar (one that clips buttons or not);
            // the narrow one clips.
            EXPECT_EQ(walked, std::size(cases) - 2) << "every row walked";
            if (width < 1000) {
                EXPECT_EQ(pastClipped, 2u) << "the rows past the clipped buttons walked";
            }
        }
    }
    OVFindBar::SetFindFlags(flags);
}

// With the bar's "Search All Open Documents" on, its Replace All replaces in every tab of the
// window, and one undo in each tab takes that tab's replacements back.
TEST_F(DocumentReplaceTest, TheBarsReplaceAllWithAllDocumentsReplacesInEveryTab)
{
    const std::vector<uint64_t> ids = OpenTabs({"a a\n", "b\n", "a\n"});
    Focus(ids[0]);
    ASSERT_TRUE(Activate("focusFindBar"));
    OvFindBar* bar = OVFindBarOf(ids[0]);
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(OVFindBarPerformCommand(bar, "ID_FINDBAR_REPLACE_DLG"));
    g_signal_emit_by_name(OVFindBarButtonOf(bar, "ID_FINDBAR_OPEN_DOC"), "clicked");
    ASSERT_TRUE(OVFindBar::AllDocuments());
    gtk_editable_set_text(GTK_EDITABLE(OVFindBarFindField(bar)), "a");
    gtk_editable_set_text(GTK_EDITABLE(OVFindBarReplaceField(bar)), "z");
    g_signal_emit_by_name(OVFindBarButtonOf(bar, "ID_FINDBAR_REPLACE_ALL"), "clicked");
    EXPECT_EQ(Text(ids[0]), "z z\n");
    EXPECT_EQ(Text(ids[1]), "b\n");
    EXPECT_EQ(Text(ids[2]), "z\n");
    EXPECT_EQ(OVStatusMessage(ids[0]), "3 strings were replaced.");
    EXPECT_EQ(Undo(ids[2]), 1);
    EXPECT_EQ(Text(ids[2]), "a\n");
    EXPECT_EQ(Text(ids[0]), "z z\n") << "each tab has its own step";
}

// The selection-only option: without a selection Replace All and Replace say so and change
// nothing; with one, Replace All replaces inside it only; over several tabs the option is off,
// while a window of one tab keeps it. Undo of a selection-only Replace All gives the
// selection back.
TEST_F(DocumentReplaceTest, SelectionOnlyReplacesInsideTheSelectionAndIsOffOverSeveralTabs)
{
    constexpr int64_t NoSelectionStatus = int64_t(int32_t(0xA0000012u));
    const char* const noSelection = "To operate on a selection, select some text.";
    struct CCase {
        const char* name;
        size_t tabs;
        bool select;  // "b a" of the first line of the first tab
        bool allDocuments;
        bool next;  // Replace rather than Replace All
        int64_t status;
        std::vector<std::string> texts;
        const char* message;
    };
    const CCase cases[] = {
        {"no selection", 1, false, false, false, NoSelectionStatus, {"a b a\na b\n"}, noSelection},
        {"Replace without a selection", 1, false, false, true, NoSelectionStatus, {"a b a\na b\n"}, noSelection},
        {"inside the selection", 1, true, false, false, 1, {"a b X\na b\n"}, "1 string was replaced."},
        {"one tab with all documents keeps the option", 1, true, true, false, 1, {"a b X\na b\n"},
         "1 string was replaced."},
        {"several tabs drop the option", 2, true, true, false, 4, {"X b X\nX b\n", "X\n"}, "4 strings were replaced."},
        {"several tabs without a selection", 2, false, true, false, 4, {"X b X\nX b\n", "X\n"},
         "4 strings were replaced."},
    };
    const std::vector<std::string> texts = {"a b a\na b\n", "a\n"};
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint64_t> ids = OpenTabs(std::vector<std::string>(texts.begin(), texts.begin() + c.tabs));
        Focus(ids[0]);
        OVFindBar::SetFindString(u"a");
        OVFindBar::SetReplaceString(u"X");
        OVFindBar::SetFindFlags(ovFindReplaceCase | ovFindReplaceSelOnly);
        ov::CBasicView& view = *OVCoreViewOf(Pane(ids[0]));
        CViewData& d = view.m_ViewData;
        if (c.select) {
            d.m_bSel = 1;
            d.m_bBox = 0;
            d.m_ptSelStart = CPointU{2, 0};
            d.m_ptSelEnd = CPointU{5, 0};
            view.SetLogicalCaretData(CPointU{5, 0}, false);
        }
        const std::string selected = Selection(ids[0]);
        m_beeps = 0;
        const int64_t status = c.next ? int64_t(OVReplaceNext(ids[0], c.allDocuments))
                                      : OVReplaceAllMatches(ids[0], c.allDocuments);
        EXPECT_EQ(status, c.status);
        for (size_t k = 0; k < ids.size(); ++k)
            EXPECT_EQ(Text(ids[k]), c.texts[k]) << "tab " << k;
        EXPECT_EQ(OVStatusMessage(ids[0]), c.message);
        EXPECT_EQ(m_beeps, c.status < 0 ? 1 : 0);
        if (c.select && c.tabs == 1) {
            EXPECT_EQ(Undo(ids[0]), 1);
            EXPECT_EQ(Text(ids[0]), texts[0]);
            EXPECT_EQ(Selection(ids[0]), selected) << "undo gives the selection back";
        }
        for (const uint64_t id : ids) {
            OVMarkDocumentUnchanged(id);
            OVCloseDocument(id);
        }
        SpinUntil([] { return OVOpenDocuments().empty(); });
    }
}

// A document with no editor pane (closed meanwhile) is a failure in words for Replace, Replace
// All and the find-all operations, never "cannot be found" and never silent.
TEST_F(DocumentReplaceTest, ADocumentWithoutAPaneFailsInWords)
{
    const uint64_t gone = Open("gone.txt", "a\n");
    const uint64_t id = Open("here.txt", "a\n");
    OVCloseDocument(gone);
    ASSERT_TRUE(SpinUntil([&] { return OVDocumentOf(gone) == nullptr; }));
    Focus(id);
    OVFindBar::SetFindString(u"a");
    OVFindBar::SetReplaceString(u"b");
    constexpr int64_t Failed = int64_t(int32_t(0x80004005u));
    for (const auto& [name, run] : std::vector<std::pair<const char*, std::function<int64_t()>>>{
             {"Replace", [&] { return int64_t(OVReplaceNext(gone, false)); }},
             {"Replace All", [&] { return OVReplaceAllMatches(gone, false); }},
             {"Select All", [&] { return OVSelectAllMatches(gone) > 0 ? 1 : -1; }}}) {
        SCOPED_TRACE(name);
        m_beeps = 0;
        const int64_t status = run();
        if (std::string(name) != "Select All")
            EXPECT_EQ(status, Failed);
        else
            EXPECT_LT(status, 0);
        EXPECT_EQ(m_beeps, 1) << "the failure is told";
    }
    EXPECT_EQ(Text(id), "a\n") << "the other document is left alone";
    EXPECT_EQ(OVReplaceErrorText(int32_t(Failed)),
              "This document cannot be changed: it is read-only, busy or still being read.");
}

// Replace with the extract option "insert column" puts the matches as a new column beside the
// selected one, says how many it found, and one undo takes the column away again.
TEST_F(DocumentReplaceTest, ReplaceIntoANewColumnAddsTheMatchesAsAColumnInOneUndoStep)
{
    const std::string bytes = "ab,x\ny,xab\nz,w\n";
    const uint64_t id = Open("cols.csv", bytes);
    ASSERT_TRUE(SpinUntil([&] { return !OVDocumentOf(id)->Reading(); }));
    CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
    if (doc.m_nCsvMode == 0) {
        ASSERT_TRUE(OVSetDocumentCsvMode(id, 1));
    }
    ASSERT_TRUE(SpinUntil([&] { return doc.m_nCsvMode == 1 && doc.GetSepPosCount() >= 2; }))
        << "mode " << int(doc.m_nCsvMode) << ", " << doc.GetSepPosCount() << " columns";
    Focus(id);
    ov::CBasicView& view = *OVCoreViewOf(Pane(id));
    ASSERT_EQ(view.SelectColumns(1, 1, false), 0);
    const std::string before = Text(id);
    OVExtractOptions::SetReplaceInsertColumn(true);
    OVFindBar::SetFindString(u"ab");
    OVFindBar::SetReplaceString(u"ignored for a literal find");
    OVFindBar::SetFindFlags(ovFindReplaceCase);
    EXPECT_EQ(OVExtractMatches(id, false, true), 1);
    EXPECT_EQ(OVStatusMessage(id), "1 match was found.");
    EXPECT_EQ(Text(id), "ab,x,\ny,xab,ab\nz,w,\n");
    EXPECT_EQ(Undo(id), 1);
    EXPECT_EQ(Text(id), before) << "one undo takes the column away";
    EXPECT_EQ(Undo(id), 0);
}

// The pane's find-all entries, against references: Select All gives exactly the
// multi-selection of every match, Bookmark exactly the lines holding one (over the tabs), an
// extract of lines or of matched strings a new document of exactly those; nothing found shows
// no window.
TEST_F(DocumentReplaceTest, SelectAllBookmarkAndExtractGiveExactlyTheMatches)
{
    const std::vector<uint64_t> ids = OpenTabs({"ab xab\nno\nab\n", "x ab\n"});
    Focus(ids[0]);
    OVFindBar::SetFindString(u"ab");
    EXPECT_EQ(OVSelectAllMatches(ids[0]), 3);
    EXPECT_EQ(OVStatusMessage(ids[0]), "3 matches were found.");
    const CViewData& d = View(ids[0]);
    ASSERT_NE(d.m_pSelArray, nullptr);
    std::vector<std::string> sels;
    for (const CSel& sel : *d.m_pSelArray)
        sels.push_back(std::to_string(sel.m_nStartLine) + ":" + std::to_string(sel.m_nStartPos) + "-" +
                       std::to_string(sel.m_nEndPos));
    // The multi-selection holds the matches bottom-most first.
    EXPECT_EQ(sels, (std::vector<std::string>{"2:0-2", "0:4-6", "0:0-2"}));

    OVBookmarkAllMatches(ids[0], true);
    for (const auto& [id, lines] : {std::pair{ids[0], std::vector<bool>{true, false, true}},
                                    std::pair{ids[1], std::vector<bool>{true}}})
        for (size_t y = 0; y < lines.size(); ++y)
            EXPECT_EQ(OVDocumentOf(id)->CoreDocument()->IsBookmarkLine(int64_t(y)), lines[y]) << "line " << y;

    // Every display mode, and the context lines the extract options store for the modes of
    // whole lines (with the separator between blocks), over a document whose matches lie
    // apart.
    const uint64_t far = Open("far.txt", "ab 1\nc\nd\ne\nf\nab 2\n");
    Focus(far);
    struct CCase {
        int64_t mode;
        int64_t above, below;
        const char* text;
        bool first = false;  // over the first tab ("ab xab", two matches on one line) instead
    };
    // "@" stands for the document's path.
    const CCase cases[] = {
        {0, 0, 0, "@(1): ab 1\n@(6): ab 2\n"},
        {1, 0, 0, "@: \n"},
        {2, 0, 0, "ab 1\nab 2\n"},
        {3, 0, 0, "ab\nab\n"},
        {0, 2, 0, "--\n@(1): ab 1\n--\n@(4): e\n@(5): f\n@(6): ab 2\n"},
        {1, 2, 2, "@: \n"},
        {2, 2, 0, "--\nab 1\n--\ne\nf\nab 2\n"},
        {2, 0, 2, "--\nab 1\nc\nd\n--\nab 2\n"},
        {3, 2, 2, "ab\nab\n"},
        {2, 0, 0, "ab xab\nab\n", true},
        {3, 0, 0, "ab\nab\nab\n", true},
    };
    const std::string path = OVDocumentOf(far)->Path();
    OVUserDefaults::Standard().SetString("OVExtractSeparator", "--");
    for (const CCase& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + ", lines " + std::to_string(c.above) + " and " +
                     std::to_string(c.below));
        OVUserDefaults::Standard().SetInt("OVExtractOutputDisplay", c.mode);
        OVUserDefaults::Standard().SetInt("OVExtractLinesAbove", c.above);
        OVUserDefaults::Standard().SetInt("OVExtractLinesBelow", c.below);
        const size_t before = OVOpenDocuments().size();
        const uint64_t source = c.first ? ids[0] : far;
        Focus(source);
        // File names only counts no match: the name is what it writes, and its words count
        // the names written.
        const int64_t counted = OVExtractMatches(source, false, false);
        EXPECT_EQ(counted, c.mode == 1 ? 0 : c.first && c.mode == 3 ? 3 : 2);
        EXPECT_EQ(OVStatusMessage(source),
                  c.mode == 1 ? "1 file name was extracted." : std::to_string(counted) + " matches were found.");
        ASSERT_EQ(OVOpenDocuments().size(), before + 1) << "the extract is shown";
        const uint64_t shown = OVCurrentDocumentId();
        std::string want = c.text;
        for (size_t at = want.find('@'); at != std::string::npos; at = want.find('@', at + path.size()))
            want.replace(at, 1, path);
        EXPECT_EQ(Text(shown), want);
        const CBasicDoc& shownDoc = *OVDocumentOf(shown)->CoreDocument();
        EXPECT_EQ(shownDoc.GetViewLineCount(), shownDoc.GetLineCount()) << "every line is a row of the pane";
        EXPECT_TRUE(OVDocumentOf(shown)->IsEdited());
        EXPECT_EQ(Undo(shown), 0) << "no undo history";
    }
    for (const char* key : {"OVExtractOutputDisplay", "OVExtractLinesAbove", "OVExtractLinesBelow", "OVExtractSeparator"})
        OVUserDefaults::Standard().Remove(key);
    OVFindBar::SetFindString(u"zzz");
    const size_t before = OVOpenDocuments().size();
    EXPECT_EQ(OVExtractMatches(ids[0], false, false), 0);
    EXPECT_EQ(OVStatusMessage(ids[0]), "The string cannot be found.");
    EXPECT_EQ(OVOpenDocuments().size(), before) << "nothing found shows no window";
}

// The extracted document is shown whole: every line it holds is a row of its pane (a pane
// over rows that were never numbered showed nothing while the status counted the lines),
// for matches and replacements, plain and expressions, few lines and many.
TEST_F(DocumentReplaceTest, AnExtractedDocumentShowsEveryLineItHolds)
{
    std::string many;
    for (int i = 1; i <= 3000; ++i)
        many += "line " + std::to_string(i) + "\n";
    const uint64_t few = Open("few_lines.txt", "line 1\nline 2\nline 3\n");
    const uint64_t lots = Open("many_lines.txt", many);
    struct CCase {
        uint64_t source;
        const char16_t* find;
        const char16_t* with;
        uint64_t flags;
        bool replace;
        int64_t lines;
        const char* first;
    };
    const CCase cases[] = {
        {few, u"line (\\d+)$", u"\\1:L", ovFindReplaceRegExp, true, 4, "1:L"},
        {few, u"line", u"", 0, false, 4, "line"},
        {lots, u"line", u"", 0, false, 3001, "line"},
        {lots, u"line (\\d+)$", u"\\1:L", ovFindReplaceRegExp, true, 3001, "1:L"},
        // A plain find has no template: the replacement text is not repeated for every match
        // (and no bare failure); the matches are extracted, as for a new column.
        {lots, u"line", u"row", 0, true, 3001, "line"},
    };
    OVUserDefaults::Standard().SetInt("OVExtractOutputDisplay", 3);
    for (const CCase& c : cases) {
        SCOPED_TRACE(U16ToUtf8(c.find) + (c.source == few ? " over 3 lines" : " over 3,000 lines"));
        Focus(c.source);
        OVFindBar::SetFindString(c.find);
        OVFindBar::SetReplaceString(c.with);
        OVFindBar::SetFindFlags(c.flags);
        const size_t before = OVOpenDocuments().size();
        EXPECT_EQ(OVExtractMatches(c.source, false, c.replace), c.lines - 1);
        ASSERT_EQ(OVOpenDocuments().size(), before + 1) << "the extract is shown";
        const uint64_t shown = OVCurrentDocumentId();
        CBasicDoc& doc = *OVDocumentOf(shown)->CoreDocument();
        EXPECT_EQ(doc.GetLineCount(), c.lines);
        EXPECT_EQ(U16ToUtf8(doc.GetLineText(0)), c.first);
        EXPECT_EQ(doc.GetViewLineCount(), doc.GetLineCount()) << "every line is a row of the pane";
    }
    OVUserDefaults::Standard().Remove("OVExtractOutputDisplay");
}

// A split button: its title and the arrow icon after it; a key activation is a plain click;
// a button with an image of its own is left alone and never has an arrow.
TEST_F(DocumentReplaceTest, ASplitButtonShowsItsArrowAndAKeyActivationIsAPlainClick)
{
    GtkWidget* window = gtk_window_new();
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_window_set_child(GTK_WINDOW(window), box);
    GtkWidget* split = gtk_button_new_with_label("Extract");
    GtkWidget* icon = gtk_button_new_from_icon_name("edit-find-symbolic");
    gtk_box_append(GTK_BOX(box), split);
    gtk_box_append(GTK_BOX(box), icon);
    OVMakeSplitButton(GTK_BUTTON(split));
    OVMakeSplitButton(GTK_BUTTON(icon));
    GtkWidget* child = gtk_button_get_child(GTK_BUTTON(split));
    ASSERT_TRUE(GTK_IS_BOX(child));
    GtkWidget* title = gtk_widget_get_first_child(child);
    ASSERT_TRUE(GTK_IS_LABEL(title));
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(title)), "Extract");
    EXPECT_TRUE(GTK_IS_IMAGE(gtk_widget_get_next_sibling(title))) << "the arrow after the title";
    EXPECT_TRUE(GTK_IS_IMAGE(gtk_button_get_child(GTK_BUTTON(icon)))) << "an image of its own stays";
    EXPECT_EQ(TextLabelOf(split), GTK_LABEL(title)) << "the title is read through the split button's box";
    gtk_window_present(GTK_WINDOW(window));
    SpinUntil([&] { return gtk_widget_get_width(split) > 0; });
    struct CSeen {
        int clicks = 0;
        bool arrow = true;
    } seen;
    const auto clicked = +[](GtkWidget* button, gpointer data) {
        auto* s = static_cast<CSeen*>(data);
        ++s->clicks;
        s->arrow = OVIsSplitArrowClick(button);
    };
    g_signal_connect(split, "clicked", G_CALLBACK(clicked), &seen);
    gtk_widget_grab_focus(split);
    gtk_widget_activate(split);  // as Space or Return does
    EXPECT_TRUE(SpinUntil([&] { return seen.clicks == 1; }));
    EXPECT_FALSE(seen.arrow) << "a key activation has no press";
    EXPECT_FALSE(OVIsSplitArrowClick(icon));

    // A press on the arrow that ends without a release (the gesture stopped or cancelled)
    // made no click: a later key activation is still a plain click. A press that is followed
    // by its click is an arrow click.
    GtkGesture* press = nullptr;
    GListModel* controllers = gtk_widget_observe_controllers(split);
    for (guint k = 0; k < g_list_model_get_n_items(controllers) && !press; ++k) {
        GObject* each = G_OBJECT(g_list_model_get_item(controllers, k));
        if (GTK_IS_GESTURE_CLICK(each) &&
            gtk_event_controller_get_propagation_phase(GTK_EVENT_CONTROLLER(each)) == GTK_PHASE_CAPTURE)
            press = GTK_GESTURE(each);
        g_object_unref(each);
    }
    g_object_unref(controllers);
    ASSERT_NE(press, nullptr);
    const double nearEdge = gtk_widget_get_width(split) - 4;
    for (const auto& [end, arrow] : {std::pair{"stopped", false}, std::pair{"cancel", false}, std::pair{"", true}}) {
        SCOPED_TRACE(std::string("press then ") + (*end ? end : "the click"));
        g_signal_emit_by_name(press, "pressed", 1, nearEdge, 4.0);
        if (std::string(end) == "stopped")
            g_signal_emit_by_name(press, "stopped");
        else if (*end)
            g_signal_emit_by_name(press, "cancel", static_cast<GdkEventSequence*>(nullptr));
        seen = CSeen{};
        gtk_widget_activate(split);
        EXPECT_TRUE(SpinUntil([&] { return seen.clicks == 1; }));
        EXPECT_EQ(seen.arrow, arrow);
        g_signal_emit_by_name(press, "stopped");
    }

    // Only an image counts as the button's own: a box without one keeps its content and gets
    // the arrow after it; a box holding an image is left alone.
    GtkWidget* titled = gtk_button_new();
    GtkWidget* titleBox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_box_append(GTK_BOX(titleBox), gtk_label_new("Replace All"));
    gtk_button_set_child(GTK_BUTTON(titled), titleBox);
    GtkWidget* imaged = gtk_button_new();
    GtkWidget* imageBox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_box_append(GTK_BOX(imageBox), gtk_image_new_from_icon_name("edit-find-symbolic"));
    gtk_button_set_child(GTK_BUTTON(imaged), imageBox);
    gtk_box_append(GTK_BOX(box), titled);
    gtk_box_append(GTK_BOX(box), imaged);
    OVMakeSplitButton(GTK_BUTTON(titled));
    OVMakeSplitButton(GTK_BUTTON(imaged));
    ASSERT_EQ(gtk_button_get_child(GTK_BUTTON(titled)), titleBox);
    GtkWidget* kept = gtk_widget_get_first_child(titleBox);
    ASSERT_TRUE(GTK_IS_LABEL(kept));
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(kept)), "Replace All");
    EXPECT_TRUE(GTK_IS_IMAGE(gtk_widget_get_next_sibling(kept))) << "the arrow after the box's title";
    EXPECT_EQ(gtk_widget_get_next_sibling(gtk_widget_get_first_child(imageBox)), nullptr) << "no arrow added";
    gtk_window_destroy(GTK_WINDOW(window));
}

// The replace-all menu below its button chooses the destination (the output bar's item waits
// for the bar); the find-all menu's Extract Options opens the sheet, one at a time, with the
// frequency part hidden, and its OK stores the options.
TEST_F(DocumentReplaceTest, TheExtractMenusChooseTheDestinationAndOpenTheSheet)
{
    UseShippedDialogs();
    const uint64_t id = Open("m.txt", "text\n");
    Focus(id);
    OVShowFindBar(id, false);
    GtkWidget* button = OVFindBarButtonOf(OVFindBarOf(id), "ID_FINDBAR_FIND_NEXT");
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_mapped(button) && gtk_widget_get_height(button) > 0; }));

    struct CStep {
        const char* action;  // the item's action: 0 "9", 1 "10", 2 "11"
        const char* checked;
    };
    // The menu's own states: "9" checked, "10" disabled until the output bar exists.
    const OVMenu own = OVReplaceExtractMenu();
    ASSERT_TRUE(own);
    EXPECT_EQ(g_menu_model_get_n_items(G_MENU_MODEL(own.model.Get())), 1) << "one section";
    GActionGroup* group = G_ACTION_GROUP(own.actions.Get());
    for (const auto& [action, checked, enabled] : {std::tuple{"item0", true, true}, std::tuple{"item1", false, false},
                                                   std::tuple{"item2", false, true}}) {
        GVariant* state = g_action_group_get_action_state(group, action);
        ASSERT_NE(state, nullptr) << action;
        EXPECT_EQ(g_variant_get_boolean(state) != 0, checked) << action;
        g_variant_unref(state);
        EXPECT_EQ(g_action_group_get_action_enabled(group, action) != 0, enabled) << action;
    }
    const CStep steps[] = {{"ovlistmenu.item2", "11"}, {"ovlistmenu.item1", "11"}, {"ovlistmenu.item0", "9"}};
    for (const CStep& step : steps) {
        SCOPED_TRACE(step.action);
        GtkPopover* menu = OVPopUpReplaceExtractMenu(button);
        ASSERT_NE(menu, nullptr);
        GMenuModel* model = gtk_popover_menu_get_menu_model(GTK_POPOVER_MENU(menu));
        ASSERT_NE(model, nullptr);
        gtk_widget_activate_action(button, step.action, nullptr);
        EXPECT_EQ(OVReplaceExtractMenuChecked(), step.checked);
        gtk_popover_popdown(menu);
    }

    GtkPopover* menu = OVPopUpExtractMenu(button, false);
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(gtk_widget_activate_action(button, "ovlistmenu.item0", nullptr));
    ASSERT_TRUE(SpinUntil([] { return OVExtractOptionsWindow() != nullptr; }));
    const std::shared_ptr<OVExtractOptionsDialog> sheet = OVExtractOptions::OpenSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(sheet->Grep());
    EXPECT_FALSE(sheet->Visible("IDC_COUNT_FREQ")) << "the frequency part is hidden";
    // The reset button moved up into the hidden part's place.
    GtkWidget* reset = OVExtractOptionsControl("IDC_RESET");
    GtkWidget* separator = OVExtractOptionsControl("IDC_EXTRACT_SEPARATOR");
    ASSERT_TRUE(reset && separator);
    const graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0);
    graphene_point_t resetAt, separatorAt;
    GtkWidget* sheetWindow = GTK_WIDGET(OVExtractOptionsWindow());
    ASSERT_TRUE(SpinUntil([&] {
        return gtk_widget_get_height(reset) > 0 && gtk_widget_compute_point(reset, sheetWindow, &origin, &resetAt) &&
               gtk_widget_compute_point(separator, sheetWindow, &origin, &separatorAt);
    }));
    // In the template Reset lies 53 units below the separator, the hidden part 21 units.
    EXPECT_LT(resetAt.y - separatorAt.y, 60) << "Reset moved up into the hidden part's place";
    EXPECT_LE(resetAt.y + gtk_widget_get_height(reset), gtk_widget_get_height(sheetWindow)) << "and is inside the sheet";
    for (const auto& [control, index] : {std::pair{"IDC_OUTPUT_DISPLAY", 0u}, std::pair{"IDC_COMBO_LINES_ABOVE", 2u}}) {
        GtkWidget* popUp = OVExtractOptionsControl(control);
        ASSERT_TRUE(OV_IS_DIALOG_POP_UP(popUp)) << control;
        gtk_drop_down_set_selected(DropDownOf(OV_DIALOG_POP_UP(popUp)), index);
    }
    EXPECT_TRUE(gtk_widget_get_sensitive(separator)) << "file names and lines with 2 lines above";
    g_signal_emit_by_name(OVExtractOptionsControl("IDOK"), "clicked");
    ASSERT_TRUE(SpinUntil([] { return OVExtractOptions::OpenSheet() == nullptr; })) << "the slot is emptied";
    EXPECT_EQ(OVExtractOptions::OutputDisplayForGrep(false), 0);
    EXPECT_EQ(OVExtractOptions::LinesAboveForOutputDisplay(0), 2);
}

// The find bar's Replace All takes away lines above a collapsed fold whose head holds the
// caret: the caret, kept at its line number, would stand on a folded line (what is typed
// next would land unseen); it comes to the end of the fold's head, the line shown above.
TEST_F(DocumentReplaceTest, ReplaceAllThatTakesLinesAboveAFoldAwayLeavesTheCaretOnAShownLine)
{
    // (The outline setting comes back however the case ends.)
    struct COutlineShown {
        const bool saved = g_HostSettings.m_bShowOutline;
        COutlineShown() { g_HostSettings.m_bShowOutline = true; }
        ~COutlineShown() { g_HostSettings.m_bShowOutline = saved; }
    } outline;
    const std::vector<uint64_t> ids = OpenTabs({"top\nq\nq\nhead\nchild\nleaf\nnext\n"});
    Focus(ids[0]);
    CBasicDoc& doc = *OVDocumentOf(ids[0])->CoreDocument();
    const uint8_t levels[] = {0, 0, 0, 0, 1, 2, 0, 0};
    for (int64_t y = 0; y < doc.GetLineCount() && y < 8; ++y)
        doc.SetOutlineLevel(y, levels[y]);
    doc.ReCalcOutline();
    ov::CBasicView& view = *OVCoreViewOf(Pane(ids[0]));
    view.JumpLogical({0, 3}, false, true, -1);
    view.OutlineLine(-1);
    ASSERT_TRUE(doc.IsHiddenLine(4) && doc.IsHiddenLine(5)) << "the fold under head";
    view.JumpLogical({1, 3}, false, true, -1);
    ASSERT_TRUE(Activate("focusFindBar")) << "View > Find Bar (Ctrl+D)";
    OvFindBar* bar = OVFindBarOf(ids[0]);
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(OVFindBarPerformCommand(bar, "ID_FINDBAR_REPLACE_DLG"));
    gtk_editable_set_text(GTK_EDITABLE(OVFindBarFindField(bar)), "\\nq");
    gtk_editable_set_text(GTK_EDITABLE(OVFindBarReplaceField(bar)), "");
    OVFindBar::SetFindFlags(ovFindReplaceCase | ovFindReplaceEscSeq);
    g_signal_emit_by_name(OVFindBarButtonOf(bar, "ID_FINDBAR_REPLACE_ALL"), "clicked");
    EXPECT_EQ(Text(ids[0]), "top\nhead\nchild\nleaf\nnext\n");
    ASSERT_TRUE(doc.IsLineCollapsed(1) && doc.IsHiddenLine(2) && doc.IsHiddenLine(3)) << "the fold stays on head";
    const CPointU caret = View(ids[0]).m_ptLogicalCaret;
    EXPECT_FALSE(doc.IsHiddenLine(caret.y)) << "caret " << caret.x << "," << caret.y;
    EXPECT_TRUE(caret.y == 1 && caret.x == 4) << "at the end of head: " << caret.x << "," << caret.y;
}

}  // namespace
