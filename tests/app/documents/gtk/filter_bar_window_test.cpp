// The filter bar in a document window under Xvfb, driven by real keys and clicks (xdotool):
// Search > Filter > Filter Toolbar clicked in the menu bar shows the bar with the keys in its
// text box, typing "beta" shows only the lines holding it once the incremental wait has
// passed and leaves the text as it was, the negative button shows the others, one line above
// adds the context lines, Escape shows every line again and keeps the text and the flags,
// the item's key hides a shown bar and shows it again filtering by what it kept; Extract
// Matching Lines from the bar's extract menu opens a new document holding exactly those
// lines; in a comma-separated document the column chooser's second column filters by that
// column; Return pressed again while an incremental run may still go on ends in the last text;
// a window layout that does not keep the bar hides it and gives it back.

#include "app/commands/layouts/layouts.h"
#include "app/dialogs/gtk/dialog_controller.h"
#include "app/dialogs/gtk/dialog_view.h"
#include "app/documents/document_list.h"
#include "app/find/filter_bar_model.h"
#include "app/find/find_errors.h"
#include "app/find/gtk/bar_widgets.h"
#include "app/find/gtk/document_filter.h"
#include "app/find/gtk/document_find.h"
#include "app/find/gtk/filter_bar.h"
#include "app/settings/user_defaults.h"
#include "core/search/find_flags.h"
#include "tests/app/documents/gtk/document_window_fixture.h"
#include "tests/app/documents/gtk/filter_bar_clicks.h"
#include "tests/support/search/regex_window.h"
#include "tests/support/text/said_in_words.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace ov::gtk;
using ov::gtk::test::ClickFilterBarButton;
using ov::gtk::test::FilterBarButtonShownAt;
using ov::gtk::test::FilterBarNaturalWidth;
using ov::gtk::test::FilterBarScreenFitsWholeBar;
using ov::gtk::test::GtkTestLaidOut;
using ov::gtk::test::GtkTestNamedWithin;

class FilterBarWindowTest : public ov::gtk::test::CDocumentWindowTest {
protected:
    void SetUp() override
    {
        Start("FilterBar", "filterbar");
        ForgetTheBar();
    }
    void TearDown() override
    {
        // A layout a case applied goes before the next case.
        OVLayouts::Shared().Restore();
        OVUserDefaults::Standard().Remove("OVLayouts");
        CDocumentWindowTest::TearDown();
    }
    // Without the bar and with the bar's settings at their defaults.
    static void ForgetTheBar()
    {
        for (const char* key : {"OVShowFilterBar", "OVFilterFlags", "OVFilterHistory", "OVFilterIncremental"})
            OVUserDefaults::Standard().Remove(key);
    }

    // Waits until the document shows the lines of want and no incremental run waits.
    static bool ShowsLines(uint64_t id, const std::string& want)
    {
        return SpinUntil([&] { return Shown(id) == want && !OVFilterBarTimerPending(id); });
    }
    static bool Type(uint64_t id, const std::string& text)
    {
        GtkWindow* window = OVDocumentWindow(id);
        const std::string xid = std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window))));
        return GtkTestXDo(xid, {"windowfocus", "--sync", "WID", "type", "--window", "WID", "--delay", "60", text});
    }
    // A real click on the bar's button of id, on the bar or through its chevron.
    static bool ClickButton(OvFilterBar* bar, const char* id) { return ClickFilterBarButton(bar, id); }
    // A real click on the row showing text in the popover that root opened, once it stays.
    static bool ClickRow(GtkWidget* root, const std::string& text)
    {
        GtkWidget* popover = nullptr;
        GtkWidget* label = nullptr;
        const bool found = SpinUntil([&] {
            popover = GtkTestOpenPopover(root);
            return popover && (label = GtkTestLabelShowing(popover, text)) != nullptr;
        });
        EXPECT_TRUE(found) << (popover ? "no row " + text : std::string("no menu"));
        return found && WaitUntilStill(label) && GtkTestClickMiddle(label);
    }
    /// Search > Filter > Filter Toolbar by real clicks: the bar once shown with its text box
    /// holding the keys, or null.
    OvFilterBar* ShowBarByMenu(uint64_t id)
    {
        if (!ClickMenu(OVDocumentWindow(id), {"Search", "Filter", "Filter Toolbar"}))
            return nullptr;
        EXPECT_TRUE(SpinUntil([&] { return OVFilterBarShown(id); })) << "the bar is shown";
        OvFilterBar* bar = OVFilterBarOf(id);
        const bool focused = bar && SpinUntil([&] { return OVFilterBarHasFocus(bar); });
        EXPECT_TRUE(focused) << "its text box has the keys";
        return focused ? bar : nullptr;
    }
};

TEST_F(FilterBarWindowTest, TypingFiltersTheNegativeButtonContextLinesAndEscape)
{
    const std::string original = "alpha\nbeta one\ngamma\nbeta two\ndelta\n";
    const uint64_t id = OpenReady("f.txt", original);
    ASSERT_NE(id, 0u);
    OvFilterBar* bar = ShowBarByMenu(id);
    ASSERT_NE(bar, nullptr);
    GtkWindow* window = OVDocumentWindow(id);
    ASSERT_TRUE(SpinUntil([&] { return GtkTestOpenPopover(GtkTestMenuBar(window)) == nullptr; })) << "the menu closed";
    SpinFrames();
    ASSERT_TRUE(SpinUntil([&] { return OVFocusWithin(OVFilterBarField(bar)) && gtk_window_is_active(window); }))
        << "the closing menu left the keys in the bar's text box; they are in "
        << (gtk_window_get_focus(window) ? G_OBJECT_TYPE_NAME(gtk_window_get_focus(window)) : "nothing")
        << (gtk_window_is_active(window) ? "" : ", the window is not active");
    EXPECT_EQ(OVUserDefaults::Standard().Bool("OVShowFilterBar"), true);

    ASSERT_TRUE(Type(id, "beta"));
    EXPECT_TRUE(SpinUntil([&] { return OVFilterBarString(bar) == u"beta"; }))
        << "the keys went into the text box, not " << U16ToUtf8(OVFilterBarString(bar));
    EXPECT_EQ(Text(id), original) << "and not into the document";
    EXPECT_TRUE(ShowsLines(id, "010101")) << "the beta lines, and the last empty line: " << Shown(id);
    EXPECT_EQ(OVFilterBarMessage(bar), "2 lines match.");
    EXPECT_EQ(OVStatusMessage(id), "2 lines match.");

    ASSERT_TRUE(ClickButton(bar, "ID_FILTERBAR_NEGATIVE"));
    EXPECT_TRUE(ShowsLines(id, "101011")) << "the other lines: " << Shown(id);
    EXPECT_TRUE(OVFilterBarFlags(bar) & ovFindNegative);
    ASSERT_TRUE(ClickButton(bar, "ID_FILTERBAR_NEGATIVE"));
    EXPECT_TRUE(ShowsLines(id, "010101")) << Shown(id);

    // One line above each match: typed into the lines-above box. The chevron lists buttons
    // only: on a screen narrower than the whole bar the box has no room (the ctest group's
    // screen is wide enough). On a screen that fits it, a window as wide as the bar shows
    // every button and box on the bar and no chevron.
    GtkWidget* above = OVFilterBarLinesBox(bar, true);
    if (!FilterBarScreenFitsWholeBar(bar))
        GTEST_SKIP() << "the rest needs a screen as wide as the whole filter bar (" << FilterBarNaturalWidth(bar) << " px)";
    GtkWidget* chevron = OVFilterBarChevron(bar);
    ASSERT_TRUE(SpinUntil([&] {
        return GtkTestLaidOut(above) && OVFilterBarClippedButtons(bar).empty() && !GtkTestLaidOut(chevron) &&
               GtkTestWaitUntilStill(GTK_WIDGET(bar));
    })) << "a window " << gtk_widget_get_width(GTK_WIDGET(window)) << " px wide shows the whole bar ("
        << FilterBarNaturalWidth(bar) << " px); the bar is " << gtk_widget_get_width(GTK_WIDGET(bar)) << " px, "
        << OVFilterBarClippedButtons(bar).size() << " buttons behind the chevron";
    ASSERT_TRUE(WaitUntilStill(above) && GtkTestClickMiddle(above));
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_has_focus(above) || OVFilterBarHasFocus(bar); }));
    ASSERT_TRUE(Keys(id, {"ctrl+a", "1"}));
    EXPECT_TRUE(ShowsLines(id, "111101")) << "each match with the line above it: " << Shown(id);
    EXPECT_EQ(OVFilterBarLinesAbove(bar), 1);

    // Escape in the text box shows every line again; the text and the flags stay, and
    // nothing is stored.
    const std::optional<int64_t> storedFlags = OVUserDefaults::Standard().Int("OVFilterFlags");
    gtk_widget_grab_focus(OVFilterBarField(bar));
    const uint64_t flags = OVFilterBarFlags(bar);
    ASSERT_TRUE(Keys(id, {"Escape"}));
    EXPECT_TRUE(ShowsLines(id, "111111")) << Shown(id);
    EXPECT_FALSE(OVDocumentOf(id)->CoreDocument()->IsFilterApplied());
    EXPECT_EQ(OVFilterBarString(bar), u"beta");
    EXPECT_EQ(OVFilterBarFlags(bar), flags);
    EXPECT_EQ(OVFilterBarLinesAbove(bar), 1);
    EXPECT_EQ(OVUserDefaults::Standard().Int("OVFilterFlags"), storedFlags);
    EXPECT_TRUE(OVFilterBarShown(id)) << "the bar stays: Escape closes it only with its option on";

    // Filter Toolbar's key hides the shown bar, and shows it again filtering by what it kept.
    ASSERT_TRUE(SpinUntil([&] { return !OVFilterBarHasFocus(bar); })) << "Escape gave the keys to the text";
    ASSERT_TRUE(Keys(id, {"ctrl+shift+d"}));
    ASSERT_TRUE(SpinUntil([&] { return !OVFilterBarShown(id); })) << "hidden";
    EXPECT_EQ(OVUserDefaults::Standard().Bool("OVShowFilterBar"), false);
    ASSERT_TRUE(Keys(id, {"ctrl+shift+d"}));
    ASSERT_TRUE(SpinUntil([&] { return OVFilterBarShown(id) && OVFilterBarHasFocus(bar); })) << "shown again";
    EXPECT_TRUE(ShowsLines(id, "111101")) << Shown(id);
    EXPECT_EQ(Text(id), original);
}

// An expression put into the bar over a line longer than the engine's window (lowered to 128
// units in this process, where the filter runs): the line whose match lies across the window's
// edge is shown; an expression without a bound on its matches is refused in words, the lines
// shown before staying as they were.
TEST_F(FilterBarWindowTest, AnExpressionOverALineLongerThanTheEnginesWindowFiltersAndAnUnboundedOneIsRefused)
{
    // 128 units: the bar ignores case, which lets "b{2}c" read up to 22 units around a start.
    const ov::test::CRegexWindowGuard window(128);
    const std::string line = ov::test::LineOfX(400, {{126, "abbc"}});
    const std::string original = "abbc one\n" + line + "\nnothing\n";
    const uint64_t id = OpenReady("long.txt", original);
    ASSERT_NE(id, 0u);
    OvFilterBar* bar = ShowBarByMenu(id);
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(ClickButton(bar, "ID_FILTERBAR_REG_EXP"));
    ASSERT_TRUE(SpinUntil([&] { return (OVFilterBarFlags(bar) & ovFindReplaceRegExp) != 0; }));
    ASSERT_TRUE(SpinUntil([&] { return OVFocusWithin(OVFilterBarField(bar)); }));
    // The text put in the box, the run by a real Return in it.
    auto filter = [&](const char16_t* text) {
        OVFilterBarSetString(bar, text);
        return Keys(id, {"Return"}) && SpinUntil([&] { return !OVFilterBarTimerPending(id); });
    };
    ASSERT_TRUE(filter(u"b{2}c"));
    ASSERT_TRUE(ShowsLines(id, "1101")) << "the match across the window's edge: " << Shown(id) << " "
                                         << OVFilterBarMessage(bar);
    EXPECT_TRUE(SpinUntil([&] { return OVFilterBarMessage(bar) == "2 lines match."; })) << OVFilterBarMessage(bar);

    const std::string words = OVFindErrorText(int32_t(0xA0000035u));
    ASSERT_TRUE(filter(u"b{2}c+"));
    ASSERT_TRUE(SpinUntil([&] {
        return OVFilterBarMessage(bar) == words && OVStatusMessage(id) == words;
    })) << OVFilterBarMessage(bar) << " / " << OVStatusMessage(id);
    EXPECT_FALSE(HoldsBareCode(OVFilterBarMessage(bar))) << "words, no hexadecimal code";
    EXPECT_EQ(Shown(id), "1101") << "the lines shown before stay";
    EXPECT_EQ(Text(id), original);
}

// An expression that matches the empty text, typed into the bar with its expression button
// on: ^$ shows the empty lines (the last one stays shown and is not counted), and x* every
// line.
TEST_F(FilterBarWindowTest, AnExpressionMatchingTheEmptyTextShowsTheEmptyLines)
{
    const std::string original = "alpha\n\nbeta\n\ngamma\n";
    const uint64_t id = OpenReady("empty.txt", original);
    ASSERT_NE(id, 0u);
    OvFilterBar* bar = ShowBarByMenu(id);
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(ClickButton(bar, "ID_FILTERBAR_REG_EXP"));
    ASSERT_TRUE(SpinUntil([&] { return (OVFilterBarFlags(bar) & ovFindReplaceRegExp) != 0; }));
    ASSERT_TRUE(SpinUntil([&] { return OVFocusWithin(OVFilterBarField(bar)); }));
    ASSERT_TRUE(Type(id, "^$"));
    ASSERT_TRUE(SpinUntil([&] { return OVFilterBarString(bar) == u"^$"; })) << U16ToUtf8(OVFilterBarString(bar));
    ASSERT_TRUE(Keys(id, {"Return"}));
    EXPECT_TRUE(ShowsLines(id, "010101")) << "the empty lines: " << Shown(id) << " " << OVFilterBarMessage(bar);
    EXPECT_TRUE(SpinUntil([&] { return OVFilterBarMessage(bar) == "2 lines match."; })) << OVFilterBarMessage(bar);
    ASSERT_TRUE(Keys(id, {"ctrl+a", "x", "asterisk", "Return"}));
    EXPECT_TRUE(ShowsLines(id, "111111")) << "x* holds on every line: " << Shown(id);
    EXPECT_EQ(Text(id), original);
}

TEST_F(FilterBarWindowTest, ANarrowWindowShrinksTheBarAndItsChevronOffersTheHiddenButtons)
{
    // A separated-values document with long column titles, the find bar shown above.
    const std::string title(300, 'w');
    const uint64_t id = OpenReady("n.csv", title + "," + title + "x\nalpha,1\nbeta,2\n");
    ASSERT_NE(id, 0u);
    GtkWindow* window = OVDocumentWindow(id);
    ASSERT_TRUE(Keys(id, {"ctrl+shift+d"}));
    ASSERT_TRUE(SpinUntil([&] { return OVFilterBarShown(id); }));
    OvFilterBar* bar = OVFilterBarOf(id);
    OVShowFindBar(id, false);
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_width(GTK_WIDGET(bar)) > 0; })) << "the bar is placed";
    const std::string xid = std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window))));
    // The window gets its size back at the end: later windows open at the size it had.
    struct CSizeBack {
        std::string xid;
        int width, height;
        ~CSizeBack() { GtkTestXDo(xid, {"windowsize", "WID", std::to_string(width), std::to_string(height)}); }
    } back{xid, gtk_widget_get_width(GTK_WIDGET(window)), gtk_widget_get_height(GTK_WIDGET(window))};
    ASSERT_TRUE(GtkTestXDo(xid, {"windowsize", "WID", "700", "500"}));
    GtkWidget* chevron = OVFilterBarChevron(bar);
    // The chevron's popover is closed at the end on every way out: left open, its grab of the
    // keyboard outlives the window and the later cases' keys never reach their windows.
    struct CPopdown {
        GtkWidget* chevron;
        ~CPopdown()
        {
            if (GtkWidget* popover = GtkTestOpenPopover(chevron)) {
                gtk_popover_popdown(GTK_POPOVER(popover));
                SpinUntil([&] { return !gtk_widget_get_mapped(popover); });
            }
        }
    } popdown{chevron};
    EXPECT_TRUE(SpinUntil([&] {
        const int windowWidth = gtk_widget_get_width(GTK_WIDGET(window)), barWidth = gtk_widget_get_width(GTK_WIDGET(bar));
        return windowWidth > 0 && windowWidth <= 700 && barWidth > 0 && barWidth <= 700 &&
               gtk_widget_get_mapped(chevron) && gtk_widget_get_child_visible(chevron);
    })) << "the window is " << gtk_widget_get_width(GTK_WIDGET(window)) << " wide, the bar "
        << gtk_widget_get_width(GTK_WIDGET(bar));
    int minimum = 0;
    gtk_widget_measure(GTK_WIDGET(window), GTK_ORIENTATION_HORIZONTAL, -1, &minimum, nullptr, nullptr, nullptr);
    EXPECT_LE(minimum, 700) << "the window's content asks for a wider window";
    const std::vector<std::string> clipped = OVFilterBarClippedButtons(bar);
    ASSERT_FALSE(clipped.empty()) << "buttons without room go behind the chevron";

    // The chevron's popover lists the hidden buttons: an option behind it has its row.
    GtkWidget* button = nullptr;
    for (const char* option : {"ID_FILTERBAR_NEGATIVE", "ID_FILTERBAR_WHOLE_STRING", "ID_FILTERBAR_ONLY_WORD",
                               "ID_FILTERBAR_CASE"})
        if (GtkWidget* candidate = OVFilterBarButtonOf(bar, option);
            !button && candidate && std::find(clipped.begin(), clipped.end(), option) != clipped.end())
            button = candidate;
    ASSERT_NE(button, nullptr) << "an option among the " << clipped.size() << " hidden buttons";
    EXPECT_FALSE(gtk_widget_get_child_visible(button));
    ASSERT_TRUE(WaitUntilStill(chevron) && GtkTestClickMiddle(chevron));
    // The row of the option in the chevron's open popover, once it is laid out.
    GtkWidget* row = nullptr;
    const auto rowShown = [&] {
        GtkWidget* popover = GtkTestOpenPopover(chevron);
        row = GtkTestNamedWithin(popover, gtk_widget_get_name(button));
        return row && gtk_widget_get_mapped(row) && gtk_widget_get_width(row) > 0;
    };
    EXPECT_TRUE(SpinUntil(rowShown)) << "the popover lists " << gtk_widget_get_name(button);

    // A click on its row turns the hidden option as its own button would and closes the
    // popover; opened again, the popover shows the row checked, and a second click turns it
    // back.
    ASSERT_TRUE(GTK_IS_TOGGLE_BUTTON(button));
    const bool before = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(button));
    for (const bool want : {!before, before}) {
        SCOPED_TRACE(want ? "turned on" : "turned off");
        ASSERT_TRUE(row && WaitUntilStill(row) && GtkTestClickMiddle(row));
        EXPECT_TRUE(SpinUntil([&] {
            return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(button)) == want && !GtkTestOpenPopover(chevron);
        })) << "the row's click turned the option and closed the popover";
        ASSERT_TRUE(WaitUntilStill(chevron) && GtkTestClickMiddle(chevron));
        ASSERT_TRUE(SpinUntil(rowShown)) << "the popover opens again";
        GtkWidget* label = gtk_button_get_child(GTK_BUTTON(row));
        const std::string title = GTK_IS_LABEL(label) ? gtk_label_get_text(GTK_LABEL(label)) : "";
        EXPECT_EQ(title.rfind("\u2713 ", 0) == 0, want) << title;
    }
}

TEST_F(FilterBarWindowTest, ExtractMatchingLinesOpensADocumentOfExactlyThoseLines)
{
    const uint64_t id = OpenReady("e.txt", "alpha\nbeta one\ngamma\nbeta two\ndelta\n");
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(Keys(id, {"ctrl+shift+d"})) << "Filter Toolbar's key";
    ASSERT_TRUE(SpinUntil([&] { return OVFilterBarShown(id) && OVFilterBarHasFocus(OVFilterBarOf(id)); }));
    OvFilterBar* bar = OVFilterBarOf(id);
    ASSERT_TRUE(Type(id, "beta"));
    ASSERT_TRUE(Keys(id, {"Return"})) << "Return applies at once";
    ASSERT_TRUE(ShowsLines(id, "010101")) << Shown(id);

    std::set<uint64_t> before;
    for (const COVQuitDocument& d : OVOpenDocuments())
        before.insert(d.id);
    GtkWidget* extract = OVFilterBarButtonOf(bar, "ID_FILTERBAR_EXTRACT");
    ASSERT_TRUE(ClickButton(bar, "ID_FILTERBAR_EXTRACT"));
    ASSERT_TRUE(ClickRow(FilterBarButtonShownAt(bar, extract), "Extract Matching Lines"));
    uint64_t made = 0;
    ASSERT_TRUE(SpinUntil([&] {
        for (const COVQuitDocument& d : OVOpenDocuments())
            if (!before.count(d.id) && OVDocumentOf(d.id) && !OVDocumentOf(d.id)->Reading())
                made = d.id;
        return made != 0;
    })) << "a new document";
    EXPECT_EQ(Text(made), "beta one\nbeta two\n");
    EXPECT_EQ(Text(id), "alpha\nbeta one\ngamma\nbeta two\ndelta\n") << "the source is as it was";
}

// Extract Matches with every match joined by a stored delimiter that holds U+0000: refused
// in the bar's words, no document made (the delimiter is never cut at the U+0000); with the
// delimiter "\\x00" (an escape that gives U+0000) every match is joined by that character.
TEST_F(FilterBarWindowTest, ExtractMatchesRefusesADelimiterHoldingU0000AndKeepsAnEscapedOneWhole)
{
    OVUserDefaults::Standard().SetInt("OVFilterExtractFlags", 1);
    OVUserDefaults::Standard().SetString("OVFilterExtractDelimiter", std::string_view("<\0>", 3));
    ASSERT_EQ(OVFilterExtractOptions::Delimiter(), std::u16string(u"<\0>", 3));
    const uint64_t id = OpenReady("n.txt", "alpha\nbeta x beta\ngamma\n");
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(Keys(id, {"ctrl+shift+d"}));
    ASSERT_TRUE(SpinUntil([&] { return OVFilterBarShown(id) && OVFilterBarHasFocus(OVFilterBarOf(id)); }));
    OvFilterBar* bar = OVFilterBarOf(id);
    ASSERT_TRUE(Type(id, "beta"));
    ASSERT_TRUE(Keys(id, {"Return"}));
    ASSERT_TRUE(ShowsLines(id, "0101")) << Shown(id);
    const auto documents = [] {
        std::set<uint64_t> ids;
        for (const COVQuitDocument& d : OVOpenDocuments())
            ids.insert(d.id);
        return ids;
    };
    const std::set<uint64_t> before = documents();
    GtkWidget* extract = OVFilterBarButtonOf(bar, "ID_FILTERBAR_EXTRACT");
    ASSERT_TRUE(ClickButton(bar, "ID_FILTERBAR_EXTRACT"));
    ASSERT_TRUE(ClickRow(FilterBarButtonShownAt(bar, extract), "Extract Matches"));
    const std::string refused = OVFindErrorText(OVSeparatorHoldsNul);
    EXPECT_EQ(refused, "The separator holds the character U+0000 itself, which cannot be used there; to join "
                       "by U+0000, write it as the escape \\x00. Nothing was extracted.");
    EXPECT_TRUE(SpinUntil([&] { return OVFilterBarMessage(bar) == refused; })) << OVFilterBarMessage(bar);
    SpinFrames();
    EXPECT_EQ(documents(), before) << "no document is made";

    OVUserDefaults::Standard().SetString("OVFilterExtractDelimiter", "\\x00");
    ASSERT_TRUE(ClickButton(bar, "ID_FILTERBAR_EXTRACT"));
    ASSERT_TRUE(ClickRow(FilterBarButtonShownAt(bar, extract), "Extract Matches"));
    uint64_t made = 0;
    ASSERT_TRUE(SpinUntil([&] {
        for (const COVQuitDocument& d : OVOpenDocuments())
            if (!before.count(d.id) && OVDocumentOf(d.id) && !OVDocumentOf(d.id)->Reading())
                made = d.id;
        return made != 0;
    })) << "a new document";
    EXPECT_EQ(OVDocumentOf(made)->CoreDocument()->GetText(), std::u16string(u"beta\0beta\n", 10));
    OVUserDefaults::Standard().Remove("OVFilterExtractFlags");
    OVUserDefaults::Standard().Remove("OVFilterExtractDelimiter");
}

TEST_F(FilterBarWindowTest, TheColumnChoosersSecondColumnFiltersByThatColumn)
{
    const uint64_t id = OpenReady("c.csv", "name,colour\nbeta,red\nred,beta\napple,red\n");
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(Activate("setCsvMode", 1)) << "CSV > CSV";
    ASSERT_TRUE(Keys(id, {"ctrl+shift+d"}));
    ASSERT_TRUE(SpinUntil([&] { return OVFilterBarShown(id); }));
    OvFilterBar* bar = OVFilterBarOf(id);
    GtkWidget* chooser = OVFilterBarColumnChooser(bar);
    CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
    const std::string second = doc.m_nHeadingLines > 0 ? "colour" : "Column 2";
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_mapped(chooser) && gtk_widget_is_sensitive(chooser); }))
        << "the chooser is enabled for a separated-values document";
    ASSERT_TRUE(SpinUntil([&] { return gtk_window_is_active(OVDocumentWindow(id)); })) << "the window takes clicks";
    ASSERT_TRUE(WaitUntilStill(chooser, 3) && GtkTestClickMiddle(chooser));
    ASSERT_TRUE(ClickRow(chooser, second)) << "the heading's title, or the column's number";
    ASSERT_TRUE(SpinUntil([&] { return OVFilterBarColumn(bar) == 1; }));
    gtk_widget_grab_focus(OVFilterBarField(bar));
    ASSERT_TRUE(Type(id, "red"));
    EXPECT_TRUE(ShowsLines(id, "01011")) << "the rows whose second cell holds red: " << Shown(id);
}

TEST_F(FilterBarWindowTest, ReturnPressedAgainWhileARunMayStillGoOnEndsInTheLastText)
{
    // A long document. The progress window consumes keys while a run goes on, so keys land
    // between runs; requests made during a run come from timers and automation, which the
    // run queue's own tests cover.
    std::string text;
    for (int i = 0; i < 400000; ++i)
        text += (i % 7 == 0 ? "line beta " : "line alpha ") + std::to_string(i) + " padding padding padding\n";
    const uint64_t id = OpenReady("long.txt", text);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(Keys(id, {"ctrl+shift+d"}));
    ASSERT_TRUE(SpinUntil([&] { return OVFilterBarShown(id) && OVFilterBarHasFocus(OVFilterBarOf(id)); }));
    // "alpha", then at once (its incremental run may be due) Return; the more keys go once the
    // run Return started has ended (sent with it, they waited in the queue and a slow run's
    // progress pump took them), and their Return comes while the run of "beta" is due.
    ASSERT_TRUE(Type(id, "alpha"));
    ASSERT_TRUE(Keys(id, {"Return"}));
    ASSERT_TRUE(SpinUntil([&] {
        CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
        return !OVFilterBarTimerPending(id) && doc.IsFilterApplied() && doc.m_Filter.m_aFilter.size() == 1 &&
               doc.m_Filter.m_aFilter[0].m_strFind == u"alpha";
    })) << "filtered by alpha";
    ASSERT_TRUE(Keys(id, {"ctrl+a", "b", "e", "t", "a", "Return"}));
    ASSERT_TRUE(SpinUntil([&] {
        CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
        return !OVFilterBarTimerPending(id) && doc.IsFilterApplied() && doc.m_Filter.m_aFilter.size() == 1 &&
               doc.m_Filter.m_aFilter[0].m_strFind == u"beta";
    })) << "filtered by the last text";
    CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
    int64_t shown = 0;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        shown += doc.IsHiddenLine(y) ? 0 : 1;
    EXPECT_EQ(shown, (400000 + 6) / 7 + 1) << "the beta lines and the last empty line";
}

// Bookmark, the newline menu, Extract Matches after the extract options sheet, and Search >
// Filter > Close Filter Bar, each by real clicks.
TEST_F(FilterBarWindowTest, BookmarkNewlineMenuExtractOptionsMatchesAndClose)
{
    OVUserDefaults::Standard().Remove("OVFilterExtractFlags");
    OVUserDefaults::Standard().Remove("OVFilterExtractDelimiter");
    const uint64_t id = OpenReady("b.txt", "alpha\nbeta x beta\ngamma\nbeta y\n");
    ASSERT_NE(id, 0u);
    GtkWindow* window = OVDocumentWindow(id);
    ASSERT_TRUE(Keys(id, {"ctrl+shift+d"}));
    ASSERT_TRUE(SpinUntil([&] { return OVFilterBarShown(id) && OVFilterBarHasFocus(OVFilterBarOf(id)); }));
    OvFilterBar* bar = OVFilterBarOf(id);
    ASSERT_TRUE(Type(id, "beta"));
    ASSERT_TRUE(Keys(id, {"Return"}));
    ASSERT_TRUE(ShowsLines(id, "01011")) << Shown(id);

    // Bookmark: the lines shown are bookmarked.
    ASSERT_TRUE(ClickButton(bar, "ID_FILTERBAR_BOOKMARK"));
    CDocCore& core = *OVDocumentOf(id)->CoreDocument();
    EXPECT_TRUE(SpinUntil([&] { return core.IsBookmarkLine(1) && core.IsBookmarkLine(3); }));
    EXPECT_FALSE(core.IsBookmarkLine(0));
    EXPECT_FALSE(core.IsBookmarkLine(2));

    // The newline menu: the option, then one kind turned off.
    GtkWidget* newline = OVFilterBarButtonOf(bar, "ID_FILTERBAR_MATCH_NL");
    // Its menu, open under the button, or under the chevron where the button has no room.
    const auto newlineMenu = [&] { return GtkTestOpenPopover(FilterBarButtonShownAt(bar, newline)); };
    // Closed: the button (or the chevron) on screen without an open menu.
    const auto newlineMenuClosed = [&] {
        GtkWidget* at = FilterBarButtonShownAt(bar, newline);
        return at && GtkTestOpenPopover(at) == nullptr;
    };
    ASSERT_TRUE(ClickButton(bar, "ID_FILTERBAR_MATCH_NL"));
    GtkWidget* item = nullptr;
    ASSERT_TRUE(SpinUntil([&] { return (item = GtkTestNamedWithin(newlineMenu(), "ID_FILTERBAR_MATCH_NL")) != nullptr; }));
    ASSERT_TRUE(WaitUntilStill(item, 3) && GtkTestClickMiddle(gtk_widget_get_last_child(item)));
    const uint64_t kinds = ovExFindCrOnly | ovExFindLfOnly | ovExFindCrLf | ovExFindNLOthers;
    ASSERT_TRUE(SpinUntil([&] { return (OVFilterBarFlags(bar) & (ovExFindMatchNL | kinds)) == (ovExFindMatchNL | kinds); }))
        << "the option chooses all four kinds: " << std::hex << OVFilterBarFlags(bar) << " item active "
        << gtk_check_button_get_active(GTK_CHECK_BUTTON(item));
    ASSERT_TRUE(SpinUntil(newlineMenuClosed));
    // A kind's row of the newline menu clicked, once it is enabled.
    auto clickKind = [&](const char* row) {
        if (!ClickButton(bar, "ID_FILTERBAR_MATCH_NL") || !SpinUntil([&] {
                item = GtkTestNamedWithin(newlineMenu(), row);
                return item && gtk_widget_is_sensitive(item);
            }))
            return false;
        return WaitUntilStill(item, 3) && GtkTestClickMiddle(gtk_widget_get_last_child(item));
    };
    ASSERT_TRUE(clickKind("ID_FILTERBAR_CR_ONLY"));
    EXPECT_TRUE(SpinUntil([&] { return (OVFilterBarFlags(bar) & kinds) == (kinds & ~ovExFindCrOnly); }));
    EXPECT_EQ(OVFilterBarSettings::Flags() & kinds, kinds & ~ovExFindCrOnly) << "stored";
    ASSERT_TRUE(SpinUntil(newlineMenuClosed));
    // Every line ends in LF: without CR only the same lines show; without LF only too, none
    // of them does.
    OVApplyFilterBar(id);
    ASSERT_TRUE(ShowsLines(id, "01011")) << Shown(id);
    ASSERT_TRUE(clickKind("ID_FILTERBAR_LF_ONLY"));
    ASSERT_TRUE(SpinUntil([&] { return (OVFilterBarFlags(bar) & kinds) == (ovExFindCrLf | ovExFindNLOthers); }));
    ASSERT_TRUE(SpinUntil(newlineMenuClosed));
    OVApplyFilterBar(id);
    EXPECT_TRUE(ShowsLines(id, "00001")) << "no line ending in CR LF or another newline holds beta: " << Shown(id);
    // The option off again: the text alone filters.
    OVFilterBarSetFlags(bar, OVFilterBarFlags(bar) & ~(ovExFindMatchNL | kinds));
    OVFilterBarSettings::SetFlags(OVFilterBarFlags(bar));
    OVApplyFilterBar(id);
    ASSERT_TRUE(ShowsLines(id, "01011")) << Shown(id);

    // Extract Options: every match, "|" between them; then Extract Matches.
    GtkWidget* extract = OVFilterBarButtonOf(bar, "ID_FILTERBAR_EXTRACT");
    ASSERT_TRUE(ClickButton(bar, "ID_FILTERBAR_EXTRACT"));
    ASSERT_TRUE(ClickRow(FilterBarButtonShownAt(bar, extract), "Extract Options..."));
    std::shared_ptr<OVDialogController> options;
    ASSERT_TRUE(SpinUntil([&] {
        for (const std::shared_ptr<OVDialogController>& d : OVShownDialogControllers())
            if (TemplateName(d->DialogView()) == "IDD_FILTER_EXTRACT_OPTIONS" && gtk_widget_get_mapped(GTK_WIDGET(d->Window())))
                options = d;
        return options != nullptr;
    })) << "the extract options sheet";
    GtkWidget* all = options->Control("IDC_RADIO_ALL");
    ASSERT_TRUE(all && WaitUntilStill(all, 3) && GtkTestClickMiddle(all));
    GtkWidget* delimiter = options->Control("IDC_DELIMITER");
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_is_sensitive(delimiter); })) << "the delimiter goes with every match";
    ASSERT_TRUE(GtkTestClickMiddle(delimiter));
    const std::string sheet = std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(options->Window()))));
    ASSERT_TRUE(GtkTestXDo(sheet, {"windowfocus", "--sync", "WID", "key", "--window", "WID", "--delay", "60", "ctrl+a", "bar"}));
    ASSERT_TRUE(SpinUntil([&] { return std::string(gtk_editable_get_text(GTK_EDITABLE(delimiter))) == "|"; }));
    GtkWidget* ok = options->Control("IDOK");
    ASSERT_TRUE(WaitUntilStill(ok) && GtkTestClickMiddle(ok));
    ASSERT_TRUE(SpinUntil([&] { return !options->Shown(); }));
    EXPECT_TRUE(OVFilterExtractOptions::AllMatches());
    EXPECT_EQ(OVFilterExtractOptions::Delimiter(), u"|");

    std::set<uint64_t> before;
    for (const COVQuitDocument& d : OVOpenDocuments())
        before.insert(d.id);
    gtk_window_present(window);
    ASSERT_TRUE(GtkTestXDo(std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window)))),
                           {"windowfocus", "--sync", "WID"}));
    ASSERT_TRUE(ClickButton(bar, "ID_FILTERBAR_EXTRACT"));
    ASSERT_TRUE(ClickRow(FilterBarButtonShownAt(bar, extract), "Extract Matches"));
    uint64_t made = 0;
    ASSERT_TRUE(SpinUntil([&] {
        for (const COVQuitDocument& d : OVOpenDocuments())
            if (!before.count(d.id) && OVDocumentOf(d.id) && !OVDocumentOf(d.id)->Reading())
                made = d.id;
        return made != 0;
    })) << "a new document";
    EXPECT_EQ(Text(made), "beta|beta\nbeta\n") << "every match of each line, joined by the delimiter";

    // Search > Filter > Close Filter Bar, the filtered document current again.
    OVMarkDocumentUnchanged(made);
    OVCloseDocument(made);
    ASSERT_TRUE(SpinUntil([&] { return !OVDocumentOf(made) && OVCurrentDocumentId() == id; }));
    ASSERT_TRUE(Focus(window));
    ASSERT_TRUE(ClickMenu(window, {"Search", "Filter", "Close Filter Bar"}));
    EXPECT_TRUE(SpinUntil([&] { return !OVFilterBarShown(id); }));
    EXPECT_EQ(OVUserDefaults::Standard().Bool("OVShowFilterBar"), false);
}

// A run the run's pump interrupts: an automation call asks for another filter and the
// document closes. The request is counted, nothing filters or touches the closed pane
// after, and the document's entry goes once no run is under way.
TEST_F(FilterBarWindowTest, ARunInterruptedByAnAutomationRequestAndTheClosingOfItsDocument)
{
    const uint64_t id = OpenReady("r.txt", "alpha\nbeta one\ngamma\n");
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(Keys(id, {"ctrl+shift+d"}));
    ASSERT_TRUE(SpinUntil([&] { return OVFilterBarShown(id); }));
    OvFilterBar* bar = OVFilterBarOf(id);
    OVFilterBarSetString(bar, u"beta");
    int runs = 0;
    uint64_t duringRun = 0;
    OVSetFilterRunObserver([&](uint64_t doc) {
        if (++runs > 1)
            return;
        OvFilterBar* b = OVFilterBarOf(doc);
        OVFilterBarSetString(b, u"gamma");
        OVApplyFilterBar(doc);  // an automation call dispatched by the pump
        duringRun = OVFilterBarRequestsDuringRun(doc);
        OVCloseDocument(doc);
    });
    OVApplyFilterBar(id);
    OVSetFilterRunObserver({});
    EXPECT_EQ(duringRun, 1u) << "the request that came during the run is counted";
    EXPECT_EQ(runs, 1) << "the request asked meanwhile finds no pane to filter";
    EXPECT_FALSE(OVDocumentOf(id));
    EXPECT_TRUE(SpinUntil([&] { return !OVFilterBarKnown(id); })) << "the closed bar's entry is gone";
}

// F11 (layout 1) with a layout that does not keep the filter bar hides it and leaves the
// document filtered; F11 again undoes the layout and gives the bar back with its text,
// filtering by it.
TEST_F(FilterBarWindowTest, AWindowLayoutWithoutTheFilterBarHidesItAndGivesItBack)
{
    ASSERT_TRUE(OVUserDefaults::Standard().SetJson("OVLayouts", R"([{"title": "Bare", "checked": ["StatusBar"]}])"));
    const uint64_t id = OpenReady("l.txt", "alpha\nbeta one\ngamma\nbeta two\n");
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(Keys(id, {"ctrl+shift+d"}));
    ASSERT_TRUE(SpinUntil([&] { return OVFilterBarShown(id) && OVFilterBarHasFocus(OVFilterBarOf(id)); }));
    ASSERT_TRUE(Type(id, "beta"));
    ASSERT_TRUE(Keys(id, {"Return"}));
    ASSERT_TRUE(ShowsLines(id, "01011")) << Shown(id);

    // The keys go to the text: a click in it.
    GtkWidget* text = GTK_WIDGET(OVTextViewOf(OVDocumentPanes(id).front()));
    ASSERT_TRUE(WaitUntilStill(text) && GtkTestClickMiddle(text));
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_has_focus(text); }));
    ASSERT_TRUE(Keys(id, {"F11"}));
    ASSERT_TRUE(SpinUntil([&] { return OVLayouts::Shared().Current() == 1; })) << "the layout applied";
    EXPECT_TRUE(SpinUntil([&] { return !OVFilterBarShown(id); })) << "the layout does not keep the filter bar";
    EXPECT_TRUE(ShowsLines(id, "01011")) << "hiding the bar leaves the filter: " << Shown(id);

    ASSERT_TRUE(Keys(id, {"F11"}));
    ASSERT_TRUE(SpinUntil([&] { return OVLayouts::Shared().Current() == 0; })) << "the layout undone";
    ASSERT_TRUE(SpinUntil([&] { return OVFilterBarShown(id); })) << "the bar comes back";
    EXPECT_EQ(OVFilterBarString(OVFilterBarOf(id)), u"beta");
    EXPECT_TRUE(ShowsLines(id, "01011")) << Shown(id);
}

}  // namespace

namespace {

// Search > Filter > Filter Toolbar gives the bar's box the keys, taking them back from the
// menu as it closes; a click into the text after that keeps them in the text, even while
// other work keeps the editor busy until after the click (the bar's late take-back waits for
// an idle moment, and must not come after the user put the keys elsewhere).
// Work that stays ready below the toolkit's events and frames, as a long reading of a
// document is, from its making until Stop or the end of its scope (an assert that fails
// first still ends it, so no later case runs beside it).
class CBusyWork {
public:
    CBusyWork()
        : m_id(g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, [](gpointer) {
              g_usleep(200);
              return gboolean(G_SOURCE_CONTINUE);
          }, nullptr, nullptr))
    {
    }
    CBusyWork(const CBusyWork&) = delete;
    CBusyWork& operator=(const CBusyWork&) = delete;
    ~CBusyWork() { Stop(); }
    void Stop()
    {
        if (m_id != 0 && g_main_context_find_source_by_id(nullptr, m_id) != nullptr)
            g_source_remove(m_id);
        m_id = 0;
    }

private:
    guint m_id;
};

TEST_F(FilterBarWindowTest, TheKeysStayInTheTextClickedAfterTheMenuShowedTheBar)
{
    const uint64_t id = OpenReady("late.txt", "apple one\npear two\n");
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(Focus(OVDocumentWindow(id)));
    CBusyWork work;
    OvFilterBar* bar = ShowBarByMenu(id);
    ASSERT_NE(bar, nullptr);
    GtkWidget* text = GTK_WIDGET(OVTextViewOf(OVDocumentPanes(id).front()));
    ASSERT_TRUE(WaitUntilStill(text) && ClickCharAt(id, 2, 1, 0.25));
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_has_focus(text); })) << "the click put the keys into the text";
    work.Stop();
    SpinFrames();
    EXPECT_TRUE(gtk_widget_has_focus(text)) << "the keys stay in the text";
    EXPECT_FALSE(OVFilterBarHasFocus(bar));
}

// Keys typed at once after Search > Filter > Filter Toolbar, while other work keeps the
// editor busy, go into the bar's box: none reach the text the closing menu gave the focus
// back to.
TEST_F(FilterBarWindowTest, KeysTypedRightAfterTheMenuShowedTheBarGoIntoTheBoxWhileTheEditorIsBusy)
{
    const std::string original = "apple one\npear two\n";
    const uint64_t id = OpenReady("busy.txt", original);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(Focus(OVDocumentWindow(id)));
    CBusyWork work;
    ASSERT_TRUE(ClickMenu(OVDocumentWindow(id), {"Search", "Filter", "Filter Toolbar"}));
    ASSERT_TRUE(Type(id, "ab"));
    ASSERT_TRUE(SpinUntil([&] { return OVFilterBarShown(id); }));
    OvFilterBar* bar = OVFilterBarOf(id);
    EXPECT_TRUE(SpinUntil([&] { return OVFilterBarString(bar) == u"ab"; }))
        << "the keys went into the box, not " << U16ToUtf8(OVFilterBarString(bar));
    EXPECT_EQ(Text(id), original) << "and not into the document";
    work.Stop();
    SpinFrames();
    EXPECT_TRUE(OVFilterBarHasFocus(bar)) << "the box keeps the keys";
    EXPECT_EQ(OVFilterBarString(bar), u"ab");
    EXPECT_EQ(Text(id), original);
}

}  // namespace
