// The find bar's syntax menus as a user works them, in this process under Xvfb with real
// clicks and keys (xdotool): the replace box's menu swaps the two texts and leaves the focus
// in the box that had it, turns "Synchronize with Find" off and on, and puts a replacement
// entry into the replace box as typed, which Replace All then uses; the help entries of both
// boxes open their syntax's page on the help site the build names, and stay off without one;
// the find box's "Enter Number Range..." opens the number range sheet, whose Codes button
// pops up the date format menu that puts a code at the caret of the date field.

#include "app/dialogs/gtk/dialog_view.h"
#include "app/find/find_state.h"
#include "app/find/gtk/document_find.h"
#include "app/find/gtk/find_bar.h"
#include "app/find/gtk/range_sheets.h"
#include "app/find/number_range.h"
#include "app/find/syntax_menu.h"
#include "app/settings/user_defaults.h"
#include "app/shell/help/help_pages.h"
#include "core/search/find_flags.h"
#include "tests/app/find/gtk/document_find_fixture.h"
#include "tests/app/shell/gtk/gtk_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace ov::gtk;
using ov::gtk::findtest::PopoverOf;
using ov::gtk::findtest::RowNamed;

class SyntaxMenuWindowTest : public ov::gtk::findtest::CDocumentFindFixture {
protected:
    void SetUp() override { SetUpApplication("SyntaxMenu", ovFindAround); }
    void TearDown() override
    {
        if (!m_app)
            return;
        OVHelpSetOpenerForTests(nullptr);
        OVHelpSetBaseForTests(std::nullopt);
        for (const char* key : {"OVSyncFindReplace", "OVSkipNumRange"})
            OVUserDefaults::Standard().Remove(key);
        TearDownApplication();
    }
    /// The document's window wide enough for every button of the bar, its text focused, and
    /// the bar shown by a real Ctrl+D; the bar (null when it did not come).
    OvFindBar* ShowBar(uint64_t id)
    {
        Focus(id);
        GtkWidget* window = GTK_WIDGET(OVDocumentWindow(id));
        EXPECT_TRUE(GtkTestXDo(Xid(window), {"windowsize", "--sync", "WID", "1800", "700"}));
        EXPECT_TRUE(SpinUntil([&] { return gtk_widget_get_width(window) >= 1700; })) << gtk_widget_get_width(window);
        EXPECT_TRUE(Press(GTK_WIDGET(OVTextViewOf(Pane(id))), {"ctrl+d"}));
        OvFindBar* bar = nullptr;
        EXPECT_TRUE(SpinUntil([&] {
            bar = OVFindBarOf(id);
            return bar && gtk_widget_get_mapped(OVFindBarFindField(bar)) && OVFindBarHasFocus(bar);
        })) << "View > Find Bar";
        return bar;
    }
    /// A real click on a button of the bar once it is shown and can take one (the caller
    /// waits for what the click does).
    static bool ClickButton(OvFindBar* bar, const char* commandId)
    {
        GtkWidget* button = OVFindBarButtonOf(bar, commandId);
        if (!button || !SpinUntil([&] { return gtk_widget_get_mapped(button) && gtk_widget_is_sensitive(button); }) ||
            !GtkTestWaitUntilStill(button))
            return false;
        return GtkTestClickMiddle(button);
    }
    /// A real click into a box once it stays where it is over looks and two frames (a bar just
    /// shown is still being laid out: a click at its first place lands on another widget), its
    /// text then selected with Ctrl+A and typed over. The focus is read once the click was
    /// handled: the box may have had it before (Ctrl+D gives it), and a click that landed
    /// elsewhere takes it away.
    static bool TypeInto(GtkWidget* box, const std::string& text)
    {
        return GtkTestWaitUntilStill(box, 2) && GtkTestClickMiddle(box) &&
               SpinUntil([&] { return Focused(box); }) &&
               Press(box, {"ctrl+a"}) && Type(box, text) && SpinUntil([&] { return text == gtk_editable_get_text(GTK_EDITABLE(box)); });
    }
    static bool Focused(GtkWidget* box)
    {
        GtkRoot* root = gtk_widget_get_root(box);
        GtkWidget* focus = root ? gtk_root_get_focus(root) : nullptr;
        return focus && (focus == box || gtk_widget_is_ancestor(focus, box));
    }
    /// A real click on the menu button of a box, then one on the row named row of the menu it
    /// opens (an entry's insert text, "help" or an option's tag); the menu is closed after.
    static bool Choose(OvFindBar* bar, const char* menuButton, const std::string& row)
    {
        GtkWidget* button = OVFindBarButtonOf(bar, menuButton);
        GtkWidget* item = nullptr;
        if (!button || !GtkTestWaitUntilStill(button) || !GtkTestClickMiddle(button) ||
            !SpinUntil([&] { return (item = RowNamed(button, row)) && gtk_widget_get_mapped(item) && GtkTestWaitUntilStill(item); }))
            return false;
        if (!GtkTestScrollIntoView(item))
            return false;
        const bool ok = GtkTestClickMiddle(item);
        return ok && SpinUntil([&] { return !gtk_widget_get_visible(PopoverOf(button)); });
    }
    /// The menu of a box opened by a real click: whether its row named row is shown and can be
    /// chosen; the menu is closed again.
    static bool RowEnabled(OvFindBar* bar, const char* menuButton, const std::string& row)
    {
        GtkWidget* button = OVFindBarButtonOf(bar, menuButton);
        GtkWidget* item = nullptr;
        if (!button || !GtkTestWaitUntilStill(button) || !GtkTestClickMiddle(button) || !SpinUntil([&] { return (item = RowNamed(button, row)) && gtk_widget_get_mapped(item); }))
            return false;
        const bool enabled = gtk_widget_is_sensitive(item);
        gtk_popover_popdown(GTK_POPOVER(PopoverOf(button)));
        SpinUntil([&] { return !gtk_widget_get_visible(PopoverOf(button)); });
        return enabled;
    }
    /// The check mark the row named row shows in the menu of a box, opened by a real click and
    /// closed again ("?" when the row is not there).
    static std::string MarkOf(OvFindBar* bar, const char* menuButton, const std::string& row)
    {
        GtkWidget* button = OVFindBarButtonOf(bar, menuButton);
        GtkWidget* item = nullptr;
        if (!button || !GtkTestWaitUntilStill(button) || !GtkTestClickMiddle(button) || !SpinUntil([&] { return (item = RowNamed(button, row)) && gtk_widget_get_mapped(item); }))
            return "?";
        GtkWidget* line = gtk_button_get_child(GTK_BUTTON(item));
        GtkWidget* mark = line ? gtk_widget_get_first_child(line) : nullptr;
        const std::string shown = mark && GTK_IS_LABEL(mark) ? gtk_label_get_text(GTK_LABEL(mark)) : "?";
        gtk_popover_popdown(GTK_POPOVER(PopoverOf(button)));
        SpinUntil([&] { return !gtk_widget_get_visible(PopoverOf(button)); });
        return shown;
    }
    static std::string TextOf(GtkWidget* box) { return gtk_editable_get_text(GTK_EDITABLE(box)); }
};

constexpr const char* FindMenu = "ID_FINDBAR_BROWSE_EXP_F";
constexpr const char* ReplaceMenu = "ID_FINDBAR_BROWSE_EXP_R";

// The replace box's "..." menu: Swap Find and Replace exchanges both texts and the shared
// strings, the focus staying in the box it was in (the replace box, then the find box);
// Synchronize with Find turns off and on with its check mark; with expressions on the group
// entry goes in at the caret of the replace box as typed, the entries the replacement menu
// keeps off are shown off, and Replace All replaces with it; one Ctrl+Z gives the text back.
TEST_F(SyntaxMenuWindowTest, TheReplaceBoxsMenuSwapsSynchronizesAndInsertsAsTyped)
{
    const std::string text = "cat dog cat\n";
    const uint64_t id = Open("swap.txt", text);
    OvFindBar* bar = ShowBar(id);
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(ClickButton(bar, "ID_FINDBAR_REPLACE_DLG")) << "the bar's replace mode";
    GtkWidget* find = OVFindBarFindField(bar);
    GtkWidget* replace = OVFindBarReplaceField(bar);
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_mapped(replace); })) << "the replace row shows";
    ASSERT_TRUE(TypeInto(find, "cat"));
    ASSERT_TRUE(TypeInto(replace, "dog"));

    ASSERT_TRUE(Choose(bar, ReplaceMenu, std::to_string(OVSyntaxTagSwap)));
    EXPECT_TRUE(SpinUntil([&] { return TextOf(find) == "dog" && TextOf(replace) == "cat"; }))
        << TextOf(find) << " / " << TextOf(replace);
    EXPECT_EQ(U16ToUtf8(OVFindBar::FindString()), "dog");
    EXPECT_EQ(U16ToUtf8(OVFindBar::ReplaceString()), "cat");
    EXPECT_TRUE(SpinUntil([&] { return Focused(replace); })) << "the replace box was being edited";

    ASSERT_TRUE(GtkTestClickMiddle(find));
    ASSERT_TRUE(SpinUntil([&] { return Focused(find); }));
    ASSERT_TRUE(Choose(bar, ReplaceMenu, std::to_string(OVSyntaxTagSwap)));
    EXPECT_TRUE(SpinUntil([&] { return TextOf(find) == "cat" && TextOf(replace) == "dog"; }))
        << TextOf(find) << " / " << TextOf(replace);
    EXPECT_TRUE(SpinUntil([&] { return Focused(find); })) << "the find box was being edited";
    EXPECT_EQ(Text(id), text) << "swapping changes no text";

    // Synchronize with Find: on by default, off once chosen, its check mark following.
    const std::string sync = std::to_string(OVSyntaxTagSyncWithFind);
    ASSERT_TRUE(OVFindBar::SyncFindReplace());
    ASSERT_TRUE(Choose(bar, ReplaceMenu, sync));
    EXPECT_FALSE(OVFindBar::SyncFindReplace());
    EXPECT_EQ(MarkOf(bar, ReplaceMenu, sync), "") << "its check mark is gone";
    ASSERT_TRUE(Choose(bar, ReplaceMenu, sync));
    EXPECT_TRUE(OVFindBar::SyncFindReplace());
    EXPECT_EQ(MarkOf(bar, ReplaceMenu, sync), "\u2713");

    // Expressions on: the group entry inserted at the replace box's caret, as typed.
    ASSERT_TRUE(ClickButton(bar, "ID_FINDBAR_REG_EXP"));
    ASSERT_TRUE(SpinUntil([] { return (OVFindBar::FindFlags() & ovFindReplaceRegExp) != 0; }));
    ASSERT_TRUE(TypeInto(find, "c(at)"));
    ASSERT_TRUE(TypeInto(replace, "x"));
    EXPECT_FALSE(RowEnabled(bar, ReplaceMenu, "\\J")) << "code 19 is off in the replacement menu";
    EXPECT_TRUE(RowEnabled(bar, ReplaceMenu, "\\1"));
    ASSERT_TRUE(Choose(bar, ReplaceMenu, "\\1"));
    EXPECT_TRUE(SpinUntil([&] { return TextOf(replace) == "x\\1"; })) << TextOf(replace);
    EXPECT_EQ(U16ToUtf8(OVFindBar::ReplaceString()), "x\\1") << "the box's edit is the replace string";
    EXPECT_TRUE(Focused(replace));
    EXPECT_EQ(TextOf(find), "c(at)") << "the find box is left";

    ASSERT_TRUE(ClickButton(bar, "ID_FINDBAR_REPLACE_ALL"));
    EXPECT_TRUE(SpinUntil([&] { return Text(id) == "xat dog xat\n"; })) << Text(id);
    EXPECT_EQ(OVStatusMessage(id), "2 strings were replaced.");
    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(Pane(id))));
    ASSERT_TRUE(Press(GTK_WIDGET(OVTextViewOf(Pane(id))), {"ctrl+z"}));
    EXPECT_TRUE(SpinUntil([&] { return Text(id) == text; })) << "one Ctrl+Z: " << Text(id);
    EXPECT_EQ(m_beeps, 0);
}

// With a help site given to the build, the help entry of the find box's menu opens the page of
// the expression syntax and the replace box's the page of the replacement syntax, each at the
// site's address in the user's language; without a site both entries are off and a click on
// one opens nothing.
TEST_F(SyntaxMenuWindowTest, TheHelpEntriesOpenTheSyntaxPagesOfTheHelpSite)
{
    std::vector<std::string> opened;
    OVHelpSetOpenerForTests([&](const std::string& url) { opened.push_back(url); });
    OVHelpSetBaseForTests("https://help.example/manual");
    const uint64_t id = Open("help.txt", "a1\n");
    OvFindBar* bar = ShowBar(id);
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(ClickButton(bar, "ID_FINDBAR_REG_EXP"));
    ASSERT_TRUE(SpinUntil([] { return (OVFindBar::FindFlags() & ovFindReplaceRegExp) != 0; }));
    ASSERT_TRUE(ClickButton(bar, "ID_FINDBAR_REPLACE_DLG"));
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_mapped(OVFindBarReplaceField(bar)); }));

    ASSERT_TRUE(Choose(bar, FindMenu, "help"));
    ASSERT_TRUE(SpinUntil([&] { return opened.size() == 1; }));
    EXPECT_EQ(opened.back(), "https://help.example/manual/en/howto/search/search_regexp_syntax.html");
    ASSERT_TRUE(Choose(bar, ReplaceMenu, "help"));
    ASSERT_TRUE(SpinUntil([&] { return opened.size() == 2; }));
    EXPECT_EQ(opened.back(), "https://help.example/manual/en/howto/search/replacement_expression_syntax.html");

    OVHelpSetBaseForTests(std::string());
    EXPECT_FALSE(RowEnabled(bar, FindMenu, "help")) << "no help site: the entry is off";
    EXPECT_FALSE(RowEnabled(bar, ReplaceMenu, "help"));
    GtkWidget* button = OVFindBarButtonOf(bar, FindMenu);
    ASSERT_TRUE(GtkTestClickMiddle(button));
    GtkWidget* help = nullptr;
    ASSERT_TRUE(SpinUntil([&] { return (help = RowNamed(button, "help")) && gtk_widget_get_mapped(help); }));
    ASSERT_TRUE(GtkTestScrollIntoView(help));
    ASSERT_TRUE(GtkTestClickMiddle(help));
    // A click on an entry that is on, in the same menu, comes after it: the menu was left up,
    // and once that entry is in the box the click on the help entry is known to be handled.
    GtkWidget* digit = RowNamed(button, "\\d");
    ASSERT_TRUE(digit && gtk_widget_get_mapped(digit) && gtk_widget_is_sensitive(digit)) << "a click on an entry that is off leaves the menu up";
    ASSERT_TRUE(GtkTestScrollIntoView(digit));
    ASSERT_TRUE(GtkTestClickMiddle(digit));
    EXPECT_TRUE(SpinUntil([&] { return !gtk_widget_get_visible(PopoverOf(button)); }));
    EXPECT_TRUE(SpinUntil([&] { return TextOf(OVFindBarFindField(bar)).ends_with("\\d"); })) << TextOf(OVFindBarFindField(bar));
    EXPECT_EQ(opened.size(), 2u) << "an entry that is off opens nothing";
}

// With number range on, the find box's "..." menu offers "Enter Number Range...", which opens
// the number range sheet over the document's window on the find text. There Dates only ticked
// and the default date unticked by clicks turn the date field on; with its caret at the end,
// the Codes button pops up the date format menu, and its "dd" goes in at the caret. Cancel
// ends the sheet and leaves number range on.
TEST_F(SyntaxMenuWindowTest, TheNumberRangeSheetsCodesButtonPutsADateCodeAtTheCaret)
{
    OVNumberRange::SetShowsDialog(true);
    const uint64_t id = Open("dates.txt", "a 2 b 7\n");
    OVFindBar::SetFindFlags(ovFindAround | ovExFindNumberRange);
    OvFindBar* bar = ShowBar(id);
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(TypeInto(OVFindBarFindField(bar), "[5 , 9]"));
    ASSERT_TRUE(Choose(bar, FindMenu, std::to_string(OVSyntaxTagNumberRange))) << "Enter Number Range...";
    GtkWindow* sheet = nullptr;
    ASSERT_TRUE(SpinUntil([&] { return (sheet = OVNumberRangeWindow()) != nullptr; }));
    ASSERT_TRUE(Settled(sheet));
    EXPECT_EQ(gtk_window_get_transient_for(sheet), OVDocumentWindow(id));
    OvDialogView* view = OV_DIALOG_VIEW(gtk_window_get_child(sheet));
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(Control(view, "IDC_EDIT_MIN"))), "5");
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(Control(view, "IDC_EDIT_MAX"))), "9");
    GtkWidget* date = Control(view, "IDC_COMBO_DATE");
    ASSERT_NE(date, nullptr);
    EXPECT_FALSE(gtk_widget_is_sensitive(date)) << "integers: no date format";

    GtkWidget* datesOnly = Control(view, "IDC_DATES_ONLY");
    GtkWidget* defaultDate = Control(view, "IDC_USE_DEF_DATE");
    ASSERT_TRUE(datesOnly && defaultDate);
    ASSERT_TRUE(GtkTestClickMiddle(datesOnly));
    ASSERT_TRUE(SpinUntil([&] { return gtk_check_button_get_active(GTK_CHECK_BUTTON(datesOnly)) && gtk_widget_is_sensitive(defaultDate); }));
    if (gtk_check_button_get_active(GTK_CHECK_BUTTON(defaultDate))) {
        ASSERT_TRUE(GtkTestClickMiddle(defaultDate));
    }
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_is_sensitive(date); })) << "dates with a format of their own";
    ASSERT_TRUE(TypeInto(date, "yyyy-MM-dd"));
    ASSERT_TRUE(Press(date, {"End"}));
    ASSERT_TRUE(SpinUntil([&] { return gtk_editable_get_position(GTK_EDITABLE(date)) == 10; }));

    GtkWidget* codes = Control(view, "IDC_BROWSE_DATE");
    ASSERT_TRUE(codes && gtk_widget_is_sensitive(codes));
    ASSERT_TRUE(GtkTestClickMiddle(codes));
    GtkWidget* dd = nullptr;
    ASSERT_TRUE(SpinUntil([&] { return (dd = RowNamed(codes, "dd")) && gtk_widget_get_mapped(dd) && GtkTestWaitUntilStill(dd); }))
        << "the date format menu";
    ASSERT_TRUE(GtkTestScrollIntoView(dd));
    ASSERT_TRUE(GtkTestClickMiddle(dd));
    EXPECT_TRUE(SpinUntil([&] { return TextOf(date) == "yyyy-MM-dddd"; })) << "the code goes at the caret: " << TextOf(date);
    EXPECT_TRUE(SpinUntil([&] { return !gtk_widget_get_visible(PopoverOf(codes)); }));

    GtkWidget* cancel = Control(view, "IDCANCEL");
    ASSERT_NE(cancel, nullptr);
    ASSERT_TRUE(GtkTestClickMiddle(cancel));
    EXPECT_TRUE(SpinUntil([] { return OVNumberRangeWindow() == nullptr; })) << "Cancel ends the sheet";
    EXPECT_TRUE(OVFindBar::FindFlags() & ovExFindNumberRange) << "the menu's sheet leaves number range on";
    EXPECT_EQ(Text(id), "a 2 b 7\n");
    EXPECT_EQ(m_beeps, 0);
}

}  // namespace
