// The Find panel as a person uses it, in this process under Xvfb with real keys and clicks
// (xdotool): Ctrl+F opens the Find page with the word at the caret, Find Next and Find
// Previous select the matches, Count says how many, Close when finished hides the panel;
// Ctrl+H over lines opens the Replace page with selection only on, Replace All and Ctrl+Z;
// the count box on one page shows on all four; the CR question; Add to Batch and the batch
// page; the find bar's advanced button and the panel's Advanced title; typing finds
// incrementally and the find bar follows; a find string set elsewhere runs nothing here;
// Use editor font and Multiline from the find box's menu; the panel grown by its frame;
// Select All with its question and Bookmark All.

#include "app/commands/gtk/command_actions.h"
#include "app/dialogs/gtk/dialog_view.h"
#include "app/documents/gtk/document_window.h"
#include "app/find/batch_panel.h"
#include "app/find/find_errors.h"
#include "app/find/find_state.h"
#include "app/find/gtk/batch_list.h"
#include "app/find/gtk/document_find.h"
#include "app/find/gtk/find_bar.h"
#include "app/find/gtk/find_panel.h"
#include "app/settings/app_settings.h"
#include "app/settings/user_defaults.h"
#include "app/shell/gtk/gobject_ptr.h"
#include "app/shell/gtk/window_frame.h"
#include "app/shell/options.h"
#include "app/shell/strings.h"
#include "core/document/basic_doc.h"
#include "core/runtime/host/host_settings.h"
#include "core/search/find_flags.h"
#include "tests/app/find/gtk/document_find_fixture.h"
#include "tests/app/shell/gtk/gtk_test_support.h"
#include "tests/support/search/regex_window.h"
#include "tests/support/text/said_in_words.h"

#include <gtest/gtest.h>

// The X headers of the test support name a type Bool.
#ifdef Bool
#undef Bool
#endif

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using namespace ov::gtk;
using ov::gtk::OVFindPanel;
using ov::gtk::findtest::PopoverOf;
using ov::gtk::findtest::RowNamed;

class FindPanelWindowTest : public ov::gtk::findtest::CDocumentFindFixture {
protected:
    void SetUp() override
    {
        SetUpApplication("FindPanel", ovFindAround);
        for (const char* key : Keys())
            OVUserDefaults::Standard().Remove(key);
        OVBatchPanel::Shared().SetItems({});
    }
    void TearDown() override
    {
        if (!m_app)
            return;
        if (OVFindPanel* panel = OVFindPanel::IfMade()) {
            // Back to its first state for the next case: hidden, the Find page, no options.
            panel->Close();
            if (panel->Multiline())
                panel->SetMultiline(false);
            for (int i = 0; i < 4; ++i)
                for (const char* id : {"IDC_COUNT", "IDC_CLOSE_FINISHED", "IDC_INCREMENTAL", "IDC_OPEN_DOC"})
                    if (GtkWidget* box = Control(panel->PageView(i), id); box && gtk_check_button_get_active(GTK_CHECK_BUTTON(box)))
                        gtk_check_button_set_active(GTK_CHECK_BUTTON(box), FALSE);
        }
        for (const char* key : Keys())
            OVUserDefaults::Standard().Remove(key);
        OVFindBar::SetIncremental(false);
        OVBatchPanel::Shared().SetItems({});
        OVRemoveOption("PromptSeparateCRLF");
        TearDownApplication();
    }
    static std::vector<const char*> Keys()
    {
        return {"OVFindCountMatches", "OVFindCloseWhenFinished", "OVFindIncremental", "OVFindAllDocuments", "OVFindInit",
                "OVFindMultiline", "OVAutoFindHighlight", "OVFindEditorFont", "OVFindPanelGrowth"};
    }
    /// A real click on the panel's control of the current page, once it can take one.
    static bool Click(const char* id)
    {
        OVFindPanel& panel = OVFindPanel::Shared();
        GtkWidget* control = panel.CurrentControl(id);
        if (!control || !SpinUntil([&] { return gtk_widget_get_mapped(control) && gtk_widget_is_sensitive(control); }))
            return false;
        const bool ok = GtkTestClickMiddle(control);
        GtkTestSettle();
        return ok;
    }
    /// The panel made (the key that asks for it may still wait in the queue) and settled.
    static bool PanelShown()
    {
        OVFindPanel* panel = nullptr;
        return SpinUntil([&] { return (panel = OVFindPanel::IfMade()) != nullptr; }) && Settled(panel->Window());
    }
    /// The button (or check button) under root whose label reads text, else null.
    static GtkWidget* ButtonLabelled(GtkWidget* root, const std::string& text)
    {
        std::vector<GtkWidget*> stack = {root};
        while (!stack.empty()) {
            GtkWidget* w = stack.back();
            stack.pop_back();
            if (GTK_IS_BUTTON(w) && gtk_button_get_label(GTK_BUTTON(w)) && text == gtk_button_get_label(GTK_BUTTON(w)))
                return w;
            if (GtkLabel* label = (GTK_IS_CHECK_BUTTON(w) || GTK_IS_BUTTON(w)) ? TextLabelOf(w) : nullptr)
                if (text == gtk_label_get_text(label))
                    return w;
            for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c))
                stack.push_back(c);
        }
        return nullptr;
    }
    static bool On(const char* id, int page)
    {
        GtkWidget* box = Control(OVFindPanel::Shared().PageView(page), id);
        return box && gtk_check_button_get_active(GTK_CHECK_BUTTON(box));
    }
    GtkWidget* TextWidget(uint64_t id) { return GTK_WIDGET(OVTextViewOf(Pane(id))); }
    static bool IsFocusInside(GtkWidget* box)
    {
        GtkRoot* root = gtk_widget_get_root(box);
        GtkWidget* focus = root ? gtk_root_get_focus(root) : nullptr;
        return focus && (focus == box || gtk_widget_is_ancestor(focus, box));
    }
    /// A real click into box, then the wait until the keys are there (keys sent before
    /// then reach the widget that had them).
    static bool ClickInto(GtkWidget* box)
    {
        // The focus read once the click was handled (the box may have had it before).
        return GtkTestClickMiddle(box) && SpinUntil([&] { return IsFocusInside(box); });
    }
    /// A real click on the find box's "..." button, then one on its menu's row of tag once the
    /// row is shown and enabled; whether both were made.
    bool ChooseInTheFindMenu(const char* tag)
    {
        GtkWidget* menu = OVFindPanel::Shared().CurrentControl("IDC_BROWSE_REG_EXP");
        if (!menu || !Click("IDC_BROWSE_REG_EXP") || !SpinUntil([&] { return PopoverOf(menu) && gtk_widget_get_mapped(PopoverOf(menu)); }))
            return false;
        GtkWidget* row = RowNamed(menu, tag);
        return row && SpinUntil([&] { return gtk_widget_get_mapped(row) && gtk_widget_is_sensitive(row); }) && GtkTestClickMiddle(row);
    }
    /// Ctrl+F at the start of document id, a real click on Incremental and one in the find box.
    bool ShowWithIncrementalFind(uint64_t id)
    {
        Focus(id);
        if (!Press(TextWidget(id), {"ctrl+Home", "ctrl+f"}) || !PanelShown() || !Click("IDC_INCREMENTAL") ||
            !SpinUntil([] { return OVFindBar::Incremental(); }))
            return false;
        GtkWidget* find = OVFindPanel::Shared().FindBox();
        return ClickInto(find);
    }
    // The panel shown with its incremental find (ShowWithIncrementalFind), its Regular
    // Expression box ticked by a click, and pattern typed over the find box with real keys:
    // whether every step came.
    bool ShowAndTypeAnExpression(uint64_t id, const char* pattern)
    {
        if (!ShowWithIncrementalFind(id) || !Click("IDC_REG_EXP"))
            return false;
        if ((OVFindBar::FindFlags() & ovFindReplaceRegExp) != ovFindReplaceRegExp) {
            ADD_FAILURE() << "the click took no regular expressions";
            return false;
        }
        GtkWidget* find = OVFindPanel::Shared().FindBox();
        return ClickInto(find) && Press(find, {"ctrl+a"}) && Type(find, pattern);
    }
};

// The user widens the panel by its frame: the growth is stored, and the Replace page shown
// later keeps it.
TEST_F(FindPanelWindowTest, ThePanelKeepsTheWidthTheUserGaveIt)
{
    const uint64_t id = Open("grow.txt", "alpha\n");
    Focus(id);
    ASSERT_TRUE(Press(TextWidget(id), {"ctrl+f"}));
    ASSERT_TRUE(PanelShown());
    OVFindPanel& panel = OVFindPanel::Shared();
    GtkWidget* window = GTK_WIDGET(panel.Window());
    ASSERT_TRUE(gtk_window_get_resizable(panel.Window()));
    const int width = gtk_widget_get_width(window), height = gtk_widget_get_height(window);
    ASSERT_GT(width, 0);
    ASSERT_TRUE(GtkTestXDo(Xid(window), {"windowsize", "WID", std::to_string(width + 150), std::to_string(height)}));
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_width(window) >= width + 140; })) << gtk_widget_get_width(window);
    ASSERT_TRUE(SpinUntil([] { return OVUserDefaults::Standard().String("OVFindPanelGrowth").has_value(); }))
        << "the growth is stored";
    EXPECT_NE(OVUserDefaults::Standard().String("OVFindPanelGrowth")->find("150"), std::string::npos)
        << *OVUserDefaults::Standard().String("OVFindPanelGrowth");
    panel.Close();
    ASSERT_TRUE(SpinUntil([&] { return !gtk_widget_get_mapped(window); }));
    ASSERT_TRUE(Press(TextWidget(id), {"ctrl+h"}));
    ASSERT_TRUE(PanelShown());
    EXPECT_TRUE(panel.ShowsReplace());
    EXPECT_TRUE(SpinUntil([&] { return gtk_widget_get_width(window) >= width + 140; })) << gtk_widget_get_width(window);
}

// "Use editor font" in the find box's "..." menu gives the boxes the family of the document's
// pane; choosing it again gives them their own font back.
TEST_F(FindPanelWindowTest, UseEditorFontPutsThePanesFontInTheBoxes)
{
    const uint64_t id = Open("font.txt", "alpha\n");
    const COVPane* pane = OVPaneOf(Pane(id));
    ASSERT_TRUE(pane && pane->fontDesc);
    const std::string editor = pango_font_description_get_family(pane->fontDesc);
    Focus(id);
    ASSERT_TRUE(Press(TextWidget(id), {"ctrl+f"}));
    ASSERT_TRUE(PanelShown());
    OVFindPanel& panel = OVFindPanel::Shared();
    GtkWidget* find = panel.FindBox();
    const std::string own = FamilyOf(find);
    ASSERT_NE(own, editor) << "the test needs an editor font other than the boxes' own";
    for (const bool on : {true, false}) {
        ASSERT_TRUE(ChooseInTheFindMenu("1010")) << "Use editor font";
        ASSERT_TRUE(SpinUntil([&] { return OVUserDefaults::Standard().Bool("OVFindEditorFont").value_or(false) == on; }));
        EXPECT_TRUE(SpinUntil([&] { return FamilyOf(find) == (on ? editor : own); })) << FamilyOf(find) << (on ? " on" : " off");
    }
}

// Ctrl+F opens the Find page with the word at the caret; Find Next and Find Previous select
// the matches; with Count the status says how many; with Close when finished the panel hides.
TEST_F(FindPanelWindowTest, CtrlFOpensTheFindPageAndItsButtonsFind)
{
    const uint64_t id = Open("find.txt", "alpha beta\nbeta gamma beta\n");
    Focus(id);
    ASSERT_TRUE(Press(TextWidget(id), {"ctrl+Home", "Right", "Right", "Right", "Right", "Right", "Right", "Right", "ctrl+f"}));
    ASSERT_TRUE(PanelShown()) << "Search > Find… (Ctrl+F)";
    OVFindPanel& panel = OVFindPanel::Shared();
    EXPECT_FALSE(panel.ShowsReplace());
    EXPECT_FALSE(panel.ShowsBatch());
    EXPECT_STREQ(gtk_window_get_title(panel.Window()), "Find");
    EXPECT_EQ(panel.FindText(), u"beta") << "the word at the caret";
    EXPECT_EQ(OVFindBar::FindString(), u"beta");

    ASSERT_TRUE(Click("IDC_FIND_DOWN"));
    EXPECT_TRUE(SpinUntil([&] { return Selection(id) == "1:0-4"; })) << Selection(id) << " Find Next";
    ASSERT_TRUE(Click("IDC_FIND_DOWN"));
    EXPECT_TRUE(SpinUntil([&] { return Selection(id) == "1:11-15"; })) << Selection(id);
    ASSERT_TRUE(Click("IDC_FIND_UP"));
    EXPECT_TRUE(SpinUntil([&] { return Selection(id) == "1:0-4"; })) << Selection(id) << " Find Previous";

    ASSERT_TRUE(Click("IDC_COUNT"));
    EXPECT_TRUE(OVUserDefaults::Standard().Bool("OVFindCountMatches").value_or(false)) << "stored";
    ASSERT_TRUE(Click("IDC_FIND_DOWN"));
    EXPECT_TRUE(SpinUntil([&] { return OVStatusMessage(id) == "3 matches were found."; })) << OVStatusMessage(id) << " counted after the find";
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(panel.Window())));

    ASSERT_TRUE(Click("IDC_CLOSE_FINISHED"));
    ASSERT_TRUE(Click("IDC_FIND_DOWN"));
    EXPECT_TRUE(SpinUntil([&] { return !gtk_widget_get_visible(GTK_WIDGET(panel.Window())); })) << "closed when finished";
    EXPECT_TRUE(SpinUntil([&] { return Selection(id) == "0:6-10"; })) << Selection(id) << "wrapped round to the first";
}

// A panel shown and closed again in one turn of the main loop (as code may close it), the
// pointer over it, takes the keys when Ctrl+F shows it next; Escape closes it, the pointer
// over it, and the document's window is active again: what is typed next lands in its text.
// Ctrl+F again: the panel takes the keys, Escape gives them back.
TEST_F(FindPanelWindowTest, EscapeGivesTheKeysBackToTheDocumentAndTheNextCtrlFTakesThem)
{
    const uint64_t id = Open("keys.txt", "alpha\n");
    GtkWindow* window = OVDocumentWindow(id);
    OVFindPanel& panel = OVFindPanel::Shared();
    std::string text = "alpha\n";
    for (const bool closedAtOnce : {true, false}) {
        SCOPED_TRACE(closedAtOnce ? "after a panel closed as it showed" : "Ctrl+F again");
        if (closedAtOnce) {
            // No turn of the main loop from the showing to the close: the pointer moved over
            // the panel where it shows meanwhile.
            Focus(id);
            panel.ShowPage(false, false);
            const COVRect frame = OVWindowFrame(panel.Window());
            ASSERT_FALSE(frame.Empty());
            ASSERT_TRUE(GtkTestXDo("", {"mousemove", std::to_string(int(frame.x + frame.width / 2)),
                                        std::to_string(int(frame.y + frame.height / 2))}));
            panel.Close();
            ASSERT_FALSE(panel.Visible());
        }
        Focus(id);
        ASSERT_TRUE(Press(TextWidget(id), {"ctrl+Home", "ctrl+f"}));
        ASSERT_TRUE(PanelShown());
        EXPECT_TRUE(SpinUntil([&] { return gtk_window_is_active(panel.Window()); })) << "the panel took the keys";
        ASSERT_TRUE(ClickInto(panel.FindBox())) << "the pointer over the panel";
        ASSERT_TRUE(Press(panel.FindBox(), {"Escape"}));
        ASSERT_TRUE(SpinUntil([&] { return !panel.Visible(); }));
        EXPECT_TRUE(SpinUntil([&] { return gtk_window_is_active(window); })) << "the document's window took the keys back";
        // Typed to the window that holds the X focus, as a person types on.
        ASSERT_TRUE(GtkTestXDo("", {"type", "--delay", "40", "x"}));
        text = "x" + text;
        EXPECT_TRUE(SpinUntil([&] { return Text(id) == text; })) << Text(id);
    }
}

// Ctrl+H over a selection of several lines opens the Replace page with selection only on and
// the find string kept; Replace All replaces inside the selection; Ctrl+Z restores the text.
TEST_F(FindPanelWindowTest, CtrlHOverLinesReplacesInTheSelectionAndUndoRestores)
{
    const uint64_t id = Open("replace.txt", "cat one\ncat two\ncat three\n");
    Focus(id);
    OVFindBar::SetFindString(u"cat");
    OVFindBar::SetReplaceString(u"");
    ASSERT_TRUE(Press(TextWidget(id), {"ctrl+Home", "shift+Down", "shift+Down", "ctrl+h"}));
    ASSERT_TRUE(PanelShown()) << "Search > Replace… (Ctrl+H)";
    OVFindPanel& panel = OVFindPanel::Shared();
    EXPECT_TRUE(panel.ShowsReplace());
    EXPECT_STREQ(gtk_window_get_title(panel.Window()), "Replace");
    EXPECT_TRUE(On("IDC_SEL_ONLY", 1)) << "selection only, for the lines selected";
    EXPECT_TRUE(OVFindBar::FindFlags() & ovFindReplaceSelOnly);
    EXPECT_EQ(panel.FindText(), u"cat") << "the find string kept, no initial text";

    GtkWidget* replace = panel.ReplaceBox();
    ASSERT_TRUE(ClickInto(replace));
    ASSERT_TRUE(Press(replace, {"ctrl+a"}));  // a box the last case typed into keeps its text
    ASSERT_TRUE(Type(replace, "dog"));
    EXPECT_TRUE(SpinUntil([&] { return panel.ReplaceText() == u"dog"; }));
    ASSERT_TRUE(Click("IDC_REPLACE_ALL"));
    EXPECT_TRUE(SpinUntil([&] { return Text(id) == "dog one\ndog two\ncat three\n"; })) << Text(id) << "only the selected lines";
    EXPECT_TRUE(SpinUntil([&] { return OVStatusMessage(id) == "2 strings were replaced."; })) << OVStatusMessage(id);

    ASSERT_TRUE(Press(TextWidget(id), {"ctrl+z"}));
    EXPECT_TRUE(SpinUntil([&] { return Text(id) == "cat one\ncat two\ncat three\n"; })) << Text(id) << "one undo takes Replace All back";
}

// "IDC_COUNT" clicked on one page shows on all four; Add to Batch appends the item and the
// batch page lists it, its run buttons disabled.
TEST_F(FindPanelWindowTest, CountShowsOnAllPagesAndAddToBatchListsTheItem)
{
    const uint64_t id = Open("batch.txt", "one two\n");
    Focus(id);
    ASSERT_TRUE(Press(TextWidget(id), {"ctrl+Home", "ctrl+f"}));
    ASSERT_TRUE(PanelShown());
    OVFindPanel& panel = OVFindPanel::Shared();
    ASSERT_TRUE(Click("IDC_COUNT"));
    for (int page = 0; page < 4; ++page)
        EXPECT_TRUE(On("IDC_COUNT", page)) << "page " << page;
    ASSERT_TRUE(Click("IDC_COUNT"));
    for (int page = 0; page < 4; ++page)
        EXPECT_FALSE(On("IDC_COUNT", page)) << "page " << page;

    GtkWidget* find = panel.FindBox();
    ASSERT_TRUE(ClickInto(find));
    ASSERT_TRUE(Press(find, {"ctrl+a"})) << "the box's text selected, to type over";
    ASSERT_TRUE(Type(find, "two"));
    ASSERT_TRUE(Click("IDC_ADD_BATCH"));
    ASSERT_TRUE(SpinUntil([] { return OVBatchPanel::Shared().Count() == 1; })) << "Add to Batch";
    EXPECT_EQ(OVBatchPanel::Shared().Items()[0].find, u"two");
    EXPECT_TRUE(panel.ShowsBatch()) << "the batch page shows";
    EXPECT_STREQ(gtk_window_get_title(panel.Window()), "Batch Find");
    EXPECT_EQ(panel.Message(), "Add to Batch");
    ASSERT_NE(panel.BatchList(), nullptr);
    EXPECT_EQ(panel.BatchList()->Model().FindList().RowCount(), 1) << "the batch list shows it";
    EXPECT_NE(panel.BatchList()->FindList().Model().CueText().find("click 'Add'"), std::string::npos)
        << "the empty list's hint names the Add button: " << panel.BatchList()->FindList().Model().CueText();
    for (const char* run : {"IDC_MULTI_FIND_DOWN", "IDC_MULTI_FIND_UP", "IDC_BATCH_BOOKMARK", "IDC_FILTER_ALL"})
        EXPECT_TRUE(gtk_widget_get_sensitive(panel.CurrentControl(run))) << run << ": an item is enabled";
}

// With escape sequences, "\r" and Find Next ask whether to treat CR and LF separately: Cancel
// runs nothing; the suppression box stores the option off.
TEST_F(FindPanelWindowTest, ACarriageReturnPatternAsksFirst)
{
    const uint64_t id = Open("cr.txt", "a\r\nb\n");
    Focus(id);
    ASSERT_TRUE(Press(TextWidget(id), {"ctrl+End", "ctrl+f"}));
    ASSERT_TRUE(PanelShown());
    OVFindPanel& panel = OVFindPanel::Shared();
    ASSERT_TRUE(Click("IDC_ESCAPE"));
    EXPECT_TRUE(OVFindBar::FindFlags() & ovFindReplaceEscSeq);
    GtkWidget* find = panel.FindBox();
    ASSERT_TRUE(ClickInto(find));
    ASSERT_TRUE(Press(find, {"ctrl+a"})) << "the box's text selected, to type over";
    ASSERT_TRUE(Type(find, "\\r"));
    const std::string before = Selection(id);
    ASSERT_TRUE(Click("IDC_FIND_DOWN"));
    ASSERT_TRUE(SpinUntil([&] { return panel.Question() && gtk_widget_get_mapped(GTK_WIDGET(panel.Question())); }));
    // The question in place and still before its buttons are looked up and clicked.
    ASSERT_TRUE(Settled(panel.Question()));
    GtkWindow* question = panel.Question();
    // The suppression box is the one check button, held while it is clicked and read.
    ov::gtk::GObjectPtr<GtkWidget> check;
    std::vector<GtkWidget*> stack = {GTK_WIDGET(question)};
    while (!stack.empty() && !check) {
        GtkWidget* w = stack.back();
        stack.pop_back();
        if (GTK_IS_CHECK_BUTTON(w))
            check = ov::gtk::GObjectPtr<GtkWidget>::Ref(w);
        for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c))
            stack.push_back(c);
    }
    ASSERT_TRUE(check);
    ASSERT_TRUE(GtkTestClickMiddle(check.Get()));
    ASSERT_TRUE(SpinUntil([&] {
        return panel.Question() == question && GTK_IS_CHECK_BUTTON(check.Get()) &&
               gtk_check_button_get_active(GTK_CHECK_BUTTON(check.Get()));
    }));
    ASSERT_EQ(panel.Question(), question) << "the same question still asks";
    GtkWidget* cancel = ButtonLabelled(GTK_WIDGET(question), "Cancel");
    ASSERT_NE(cancel, nullptr);
    ASSERT_TRUE(GtkTestClickMiddle(cancel));
    ASSERT_TRUE(SpinUntil([&] { return panel.Question() == nullptr; }));
    EXPECT_EQ(Selection(id), before) << "Cancel runs nothing";
    EXPECT_FALSE(OVFindBar::FindFlags() & ovExFindSeparateCRLF);
    EXPECT_EQ(OVOptionInt("PromptSeparateCRLF"), 0) << "not asked again";

    // Not asked again: the find runs.
    ASSERT_TRUE(Click("IDC_FIND_DOWN"));
    EXPECT_EQ(panel.Question(), nullptr);
}

// The panel's Advanced... button opens the advanced sheet, whose Cancel changes nothing. In a
// window too narrow for the find bar's advanced button, the bar's chevron lists it: its row
// opens the sheet, a click on "Dot matches newline" and OK change the flags, and the panel's
// Advanced title and the bar's button show it.
TEST_F(FindPanelWindowTest, TheAdvancedSheetOpensFromThePanelAndTheBarsChevron)
{
    const uint64_t id = Open("adv.txt", "x\n");
    Focus(id);
    ASSERT_TRUE(Press(TextWidget(id), {"ctrl+f"}));
    ASSERT_TRUE(PanelShown());
    OVFindPanel& panel = OVFindPanel::Shared();
    GtkLabel* title = TextLabelOf(panel.CurrentControl("IDC_ADVANCED"));
    ASSERT_NE(title, nullptr);
    EXPECT_STREQ(gtk_label_get_text(title), "Advanced...");
    const uint64_t flags = OVFindBar::FindFlags();
    ASSERT_TRUE(Click("IDC_ADVANCED"));
    ASSERT_TRUE(SpinUntil([] { return OVFindPanel::AdvancedWindow() != nullptr; }));
    ASSERT_TRUE(Settled(OVFindPanel::AdvancedWindow()));
    GtkWidget* cancel = ButtonLabelled(GTK_WIDGET(OVFindPanel::AdvancedWindow()), "Cancel");
    ASSERT_NE(cancel, nullptr);
    ASSERT_TRUE(GtkTestClickMiddle(cancel));
    ASSERT_TRUE(SpinUntil([] { return OVFindPanel::AdvancedWindow() == nullptr; }));
    EXPECT_EQ(OVFindBar::FindFlags(), flags) << "Cancel changes nothing";
    EXPECT_STREQ(gtk_label_get_text(title), "Advanced...");
    panel.Close();

    ASSERT_TRUE(Press(TextWidget(id), {"ctrl+d"})) << "View > Find Bar";
    OvFindBar* bar = OVFindBarOf(id);
    ASSERT_NE(bar, nullptr);
    GtkWidget* advanced = OVFindBarButtonOf(bar, "ID_FINDBAR_ADVANCED");
    ASSERT_NE(advanced, nullptr);
    EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(advanced)));
    // The user narrows the window: the advanced button goes behind the chevron.
    GtkWidget* window = GTK_WIDGET(OVDocumentWindow(id));
    ASSERT_TRUE(GtkTestXDo(Xid(window), {"windowsize", "WID", "450", std::to_string(gtk_widget_get_height(window))}));
    auto clipped = [&] {
        const std::vector<std::string> ids = OVFindBarClippedButtons(bar);
        return std::find(ids.begin(), ids.end(), "ID_FINDBAR_ADVANCED") != ids.end();
    };
    ASSERT_TRUE(SpinUntil(clipped)) << "the advanced button is behind the chevron";
    GtkWidget* chevron = OVFindBarChevron(bar);
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_mapped(chevron) && gtk_widget_get_child_visible(chevron); }));
    // The click once the narrowed window and the bar's layout stay where they are.
    ASSERT_TRUE(Settled(GTK_WINDOW(window)));
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_width(window) <= 460 && gtk_widget_get_width(chevron) > 0; }))
        << gtk_widget_get_width(window);
    GtkTestSettle();
    ASSERT_TRUE(GtkTestClickMiddle(chevron));
    GtkWidget* popover = nullptr;
    ASSERT_TRUE(SpinUntil([&] {
        popover = GTK_WIDGET(g_object_get_data(G_OBJECT(chevron), "ov-chevron-popover"));
        return popover && gtk_widget_get_mapped(popover);
    }));
    GtkWidget* row = nullptr;
    for (GtkWidget* r = gtk_widget_get_first_child(gtk_popover_get_child(GTK_POPOVER(popover))); r; r = gtk_widget_get_next_sibling(r))
        if (std::string(gtk_widget_get_name(r)) == "ID_FINDBAR_ADVANCED")
            row = r;
    ASSERT_NE(row, nullptr);
    // The popover placed: the row keeps its place in it over looks and frames.
    ASSERT_TRUE(GtkTestWaitUntilStill(row, 3));
    ASSERT_TRUE(GtkTestClickMiddle(row));
    ASSERT_TRUE(SpinUntil([] { return OVFindPanel::AdvancedWindow() != nullptr; }));
    GtkWindow* sheet = OVFindPanel::AdvancedWindow();
    ASSERT_TRUE(Settled(sheet));
    EXPECT_EQ(gtk_window_get_transient_for(sheet), OVDocumentWindow(id));
    GtkWidget* dot = ButtonLabelled(GTK_WIDGET(sheet), "Dot matches newline");
    GtkWidget* ok = ButtonLabelled(GTK_WIDGET(sheet), "OK");
    ASSERT_NE(dot, nullptr);
    ASSERT_NE(ok, nullptr);
    ASSERT_TRUE(GTK_IS_CHECK_BUTTON(dot));
    ASSERT_TRUE(GtkTestClickMiddle(dot));
    ASSERT_TRUE(SpinUntil([&] { return gtk_check_button_get_active(GTK_CHECK_BUTTON(dot)); })) << "the click set it";
    ASSERT_TRUE(GtkTestClickMiddle(ok));
    ASSERT_TRUE(SpinUntil([] { return OVFindPanel::AdvancedWindow() == nullptr; }));
    EXPECT_TRUE(OVFindBar::FindFlags() & ovFindMatchDotNL) << "OK stored the flags";
    EXPECT_TRUE(SpinUntil([&] { return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(advanced)); })) << "the bar's button shows it";
    EXPECT_STREQ(gtk_label_get_text(title), "Advanced... *") << "the panel's title shows it";
    OVFindBar::SetFindFlags(OVFindBar::FindFlags() & ~ovFindMatchDotNL);
    EXPECT_STREQ(gtk_label_get_text(title), "Advanced...");
}

// Typing in the panel's find box with incremental find on selects the match once no input
// waits, and the find bar's box shows the same text; a find string set elsewhere (the bar)
// runs no incremental find of the panel and leaves the batch list unmodified.
TEST_F(FindPanelWindowTest, TypingFindsIncrementallyAndTheBarFollows)
{
    const uint64_t id = Open("inc.txt", "one two three\nfour five\n");
    Focus(id);
    ASSERT_TRUE(Press(TextWidget(id), {"ctrl+d"}));
    OvFindBar* bar = OVFindBarOf(id);
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(Press(TextWidget(id), {"ctrl+Home", "ctrl+f"}));
    ASSERT_TRUE(PanelShown());
    OVFindPanel& panel = OVFindPanel::Shared();
    ASSERT_TRUE(Click("IDC_INCREMENTAL"));
    EXPECT_TRUE(OVFindBar::Incremental());
    GtkWidget* find = panel.FindBox();
    ASSERT_TRUE(ClickInto(find));
    ASSERT_TRUE(Press(find, {"ctrl+a"})) << "the box's text selected, to type over";
    ASSERT_TRUE(Type(find, "five"));
    EXPECT_TRUE(SpinUntil([&] { return Selection(id) == "1:5-9"; })) << Selection(id);
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(OVFindBarFindField(bar))), "five") << "the bar shows the same text";

    // The string set through the bar comes into the boxes not being edited without a find of
    // the panel's own.
    panel.BatchList()->SetModified(false);
    OVFindBar::SetFindString(u"three");
    GtkTestSettle();  // time for a wrong change of the box being edited
    GtkWidget* other = Control(panel.PageView(1), "IDC_FIND");
    EXPECT_TRUE(SpinUntil([&] { return std::string(gtk_editable_get_text(GTK_EDITABLE(other))) == "three"; }))
        << gtk_editable_get_text(GTK_EDITABLE(other));
    EXPECT_EQ(panel.FindText(), u"five") << "the box being edited keeps its text";
    EXPECT_EQ(Selection(id), "1:5-9") << "no incremental find ran";
    EXPECT_FALSE(panel.BatchList()->Model().Modified()) << "programmatic text is not typing";

    // A text found nowhere says so.
    ASSERT_TRUE(Type(find, "x"));
    EXPECT_TRUE(SpinUntil([&] { return OVStatusMessage(id) == "Cannot find \u201Cfivex\u201D anywhere in the document."; }))
        << OVStatusMessage(id);
}

// Input that arrives while the panel's incremental find is due comes first: the find runs
// once, for the final text. The input (a probe) sees no find of "x" yet (no "cannot find"
// message) and writes "two"; the one find that runs selects it.
TEST_F(FindPanelWindowTest, TheIncrementalFindRunsOnceAfterPendingInput)
{
    const uint64_t id = Open("pending.txt", "one two three\n");
    ASSERT_TRUE(ShowWithIncrementalFind(id));
    OVFindPanel& panel = OVFindPanel::Shared();
    GtkWidget* find = panel.FindBox();
    const std::string before = Selection(id);
    struct CProbe {
        GtkWidget* find;
        uint64_t id;
        std::string seen;
        bool ran = false;
    } probe {find, id, {}};
    // Queued before the write, so it runs just before the find's idle in the same round: it
    // makes input arrive (a source of the input's priority) that the find then finds waiting.
    g_idle_add(
        [](gpointer data) -> gboolean {
            g_idle_add_full(
                G_PRIORITY_DEFAULT,
                [](gpointer data) -> gboolean {
                    auto* p = static_cast<CProbe*>(data);
                    p->seen = OVStatusMessage(p->id);
                    p->ran = true;
                    gtk_editable_set_text(GTK_EDITABLE(p->find), "two");
                    return G_SOURCE_REMOVE;
                },
                data, nullptr);
            return G_SOURCE_REMOVE;
        },
        &probe);
    gtk_editable_set_text(GTK_EDITABLE(find), "x");
    ASSERT_TRUE(SpinUntil([&] { return probe.ran; }));
    EXPECT_EQ(probe.seen.find("Cannot find"), std::string::npos) << probe.seen << ": a find ran for the text the input replaced";
    EXPECT_TRUE(SpinUntil([&] { return Selection(id) == "0:4-7"; })) << Selection(id) << " from " << before;
    EXPECT_EQ(OVStatusMessage(id).find("Cannot find"), std::string::npos) << OVStatusMessage(id);
}

// A find string set elsewhere while the panel shows with incremental find on and the focus
// off its find box (Tab) comes into the current find box without a find of the panel's own:
// the selection stays and the batch list is not modified.
TEST_F(FindPanelWindowTest, AFindStringSetElsewhereRunsNoFindOfThePanel)
{
    const uint64_t id = Open("elsewhere.txt", "one two three\n");
    ASSERT_TRUE(ShowWithIncrementalFind(id));
    OVFindPanel& panel = OVFindPanel::Shared();
    GtkWidget* find = panel.FindBox();
    ASSERT_TRUE(Press(find, {"Tab"}));
    ASSERT_TRUE(SpinUntil([&] { return !IsFocusInside(find); })) << "the focus left the find box";
    GtkTestSettle();
    const std::string before = Selection(id);
    panel.BatchList()->SetModified(false);
    OVFindBar::SetFindString(u"three");
    ASSERT_TRUE(SpinUntil([&] { return panel.FindText() == u"three"; })) << "the current find box shows it";
    // Any find the write started would run at the next idle.
    GtkTestSettle();
    EXPECT_EQ(Selection(id), before) << "no incremental find ran";
    EXPECT_FALSE(panel.BatchList()->Model().Modified()) << "programmatic text is not typing";
}

// Select All with multiple selections off asks first: a real click on "Yes" turns them on,
// and Select All then selects every match. Bookmark All marks the lines of the matches.
TEST_F(FindPanelWindowTest, SelectAllAsksForMultipleSelectionsAndBookmarkAllMarksTheLines)
{
    // The setting and its stored copy as they were, however the case ends.
    struct CRestore {
        bool multi = g_HostSettings.m_bEnableMultiSel;
        ~CRestore()
        {
            g_HostSettings.m_bEnableMultiSel = multi;
            (void)OVSaveHostSettings();
        }
    } restore;
    g_HostSettings.m_bEnableMultiSel = false;
    const uint64_t id = Open("all.txt", "cat one\ndog two\ncat three\n");
    Focus(id);
    ASSERT_TRUE(Press(TextWidget(id), {"ctrl+End", "ctrl+f"}));
    ASSERT_TRUE(PanelShown());
    OVFindPanel& panel = OVFindPanel::Shared();
    ASSERT_TRUE(ClickInto(panel.FindBox()));
    ASSERT_TRUE(Press(panel.FindBox(), {"ctrl+a"}));
    ASSERT_TRUE(Type(panel.FindBox(), "cat"));
    ASSERT_TRUE(SpinUntil([&] { return panel.FindText() == u"cat"; }));
    ASSERT_TRUE(Click("IDC_FIND_ALL"));
    ASSERT_TRUE(SpinUntil([&] { return panel.Question() != nullptr; })) << "asked first";
    ASSERT_TRUE(Settled(panel.Question()));
    GtkWidget* yes = ButtonLabelled(GTK_WIDGET(panel.Question()), "Yes");
    ASSERT_NE(yes, nullptr);
    ASSERT_TRUE(GtkTestClickMiddle(yes));
    ASSERT_TRUE(SpinUntil([&] { return panel.Question() == nullptr; }));
    EXPECT_TRUE(g_HostSettings.m_bEnableMultiSel) << "Yes turned multiple selections on";
    ASSERT_TRUE(Click("IDC_FIND_ALL"));
    const CViewData& d = View(id);
    EXPECT_TRUE(SpinUntil([&] { return d.m_pSelArray && d.m_pSelArray->size() == 2; })) << "every match selected";
    EXPECT_EQ(panel.Question(), nullptr) << "not asked again";

    ASSERT_TRUE(Click("IDC_BOOKMARK_ALL"));
    CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
    EXPECT_TRUE(SpinUntil([&] { return doc.IsBookmarkLine(0) && doc.IsBookmarkLine(2); })) << "the lines of the matches";
    EXPECT_FALSE(doc.IsBookmarkLine(1));
}

// Extract with a line above each match and a stored separator line holding U+0000: refused
// in words, no document made (the separator is never cut at the U+0000); a separator without
// one is written whole between the groups of lines.
TEST_F(FindPanelWindowTest, ExtractRefusesASeparatorHoldingU0000AndWritesAnotherWhole)
{
    struct CRestore {
        ~CRestore()
        {
            for (const char* key : {"OVExtractLinesAbove", "OVExtractSeparator", "OVExtractOutputDisplay"})
                OVUserDefaults::Standard().Remove(key);
        }
    } restore;
    OVUserDefaults::Standard().SetInt("OVExtractOutputDisplay", 2);
    OVUserDefaults::Standard().SetInt("OVExtractLinesAbove", 1);
    OVUserDefaults::Standard().SetString("OVExtractSeparator", std::string_view("<\0>", 3));
    const uint64_t id = Open("sep.txt", "cat one\ndog two\nbird\ncat three\n");
    Focus(id);
    const auto documents = [] {
        std::set<uint64_t> ids;
        for (const COVQuitDocument& d : OVOpenDocuments())
            ids.insert(d.id);
        return ids;
    };
    const std::set<uint64_t> before = documents();
    ASSERT_TRUE(Press(TextWidget(id), {"ctrl+Home", "ctrl+f"}));
    ASSERT_TRUE(PanelShown());
    OVFindPanel& panel = OVFindPanel::Shared();
    ASSERT_TRUE(ClickInto(panel.FindBox()));
    ASSERT_TRUE(Press(panel.FindBox(), {"ctrl+a"}));
    ASSERT_TRUE(Type(panel.FindBox(), "cat"));
    ASSERT_TRUE(SpinUntil([&] { return panel.FindText() == u"cat"; }));
    m_beeps = 0;
    ASSERT_TRUE(Click("IDC_EXTRACT_ALL"));
    const std::string refused = "The separator holds the character U+0000 itself, which cannot be used there; to "
                                "join by U+0000, write it as the escape \\x00. Nothing was extracted.";
    EXPECT_TRUE(SpinUntil([&] { return OVStatusMessage(id) == refused; })) << OVStatusMessage(id);
    EXPECT_EQ(documents(), before) << "no document is made";
    EXPECT_EQ(m_beeps, 1);

    OVUserDefaults::Standard().SetString("OVExtractSeparator", "<->");
    ASSERT_TRUE(Click("IDC_EXTRACT_ALL"));
    uint64_t made = 0;
    ASSERT_TRUE(SpinUntil([&] {
        for (const COVQuitDocument& d : OVOpenDocuments())
            if (!before.count(d.id) && OVDocumentOf(d.id) && !OVDocumentOf(d.id)->Reading())
                made = d.id;
        return made != 0;
    })) << "a new document";
    EXPECT_NE(Text(made).find("\n<->\nbird\ncat three\n"), std::string::npos) << Text(made);
}

// "Multiline" in the find box's "..." menu turns the boxes into multi-line ones: Return typed
// there is a line break, Find Next finds across lines; chosen again it turns them back.
TEST_F(FindPanelWindowTest, MultilineBoxesFindAcrossLines)
{
    const uint64_t id = Open("multi.txt", "xa\nb y\n");
    Focus(id);
    ASSERT_TRUE(Press(TextWidget(id), {"ctrl+Home", "ctrl+f"}));
    ASSERT_TRUE(PanelShown());
    OVFindPanel& panel = OVFindPanel::Shared();
    ASSERT_TRUE(ChooseInTheFindMenu("1000")) << "Multiline";
    ASSERT_TRUE(SpinUntil([&] { return GTK_IS_TEXT_VIEW(panel.FindBox()) && gtk_widget_get_mapped(panel.FindBox()); }));
    EXPECT_TRUE(OVUserDefaults::Standard().Bool("OVFindMultiline").value_or(false)) << "stored";
    GtkWidget* find = panel.FindBox();
    ASSERT_TRUE(ClickInto(find));
    ASSERT_TRUE(Press(find, {"ctrl+a"}));
    ASSERT_TRUE(Press(find, {"a", "Return", "b"}));
    ASSERT_TRUE(SpinUntil([&] { return panel.FindText() == u"a\nb"; })) << U16ToUtf8(panel.FindText());
    ASSERT_TRUE(Click("IDC_FIND_DOWN"));
    const CViewData& d = View(id);
    EXPECT_TRUE(SpinUntil([&] { return d.m_bSel && d.m_ptSelStart.y == 0 && d.m_ptSelStart.x == 1 && d.m_ptSelEnd.y == 1 && d.m_ptSelEnd.x == 1; }))
        << "the match spans the two lines";
    ASSERT_TRUE(ChooseInTheFindMenu("1000")) << "Multiline off";
    EXPECT_TRUE(SpinUntil([&] { return GTK_IS_ENTRY(panel.FindBox()) && gtk_widget_get_mapped(panel.FindBox()); }));
}

// Multiline turned off while the find text holds a line break stays off when an option
// changes elsewhere (Match case on the find bar, the panel closed with Escape): the boxes
// stay one-line and the stored setting says off.
TEST_F(FindPanelWindowTest, MultilineOffStaysOffWhenAnOptionChanges)
{
    const uint64_t id = Open("multi-off.txt", "xa\nb y\n");
    Focus(id);
    ASSERT_TRUE(Press(TextWidget(id), {"ctrl+d"})) << "View > Find Bar";
    OvFindBar* bar = OVFindBarOf(id);
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(Press(TextWidget(id), {"ctrl+Home", "ctrl+f"}));
    ASSERT_TRUE(PanelShown());
    OVFindPanel& panel = OVFindPanel::Shared();
    ASSERT_TRUE(ChooseInTheFindMenu("1000")) << "Multiline";
    ASSERT_TRUE(SpinUntil([&] { return GTK_IS_TEXT_VIEW(panel.FindBox()) && gtk_widget_get_mapped(panel.FindBox()); }));
    GtkWidget* find = panel.FindBox();
    ASSERT_TRUE(ClickInto(find));
    ASSERT_TRUE(Press(find, {"ctrl+a"}));
    ASSERT_TRUE(Press(find, {"a", "Return", "b"}));
    ASSERT_TRUE(SpinUntil([&] { return panel.FindText() == u"a\nb"; })) << U16ToUtf8(panel.FindText());
    ASSERT_TRUE(ChooseInTheFindMenu("1000")) << "Multiline off";
    ASSERT_TRUE(SpinUntil([&] { return GTK_IS_ENTRY(panel.FindBox()) && gtk_widget_get_mapped(panel.FindBox()); }));
    ASSERT_EQ(OVFindBar::FindString(), u"a\nb") << "the find string keeps its line break";
    ASSERT_FALSE(OVUserDefaults::Standard().Bool("OVFindMultiline").value_or(false));
    // Escape closes the panel (it could cover the find bar's buttons); it keeps its state.
    ASSERT_TRUE(ClickInto(panel.FindBox()));
    ASSERT_TRUE(Press(panel.FindBox(), {"Escape"}));
    ASSERT_TRUE(SpinUntil([&] { return !panel.Visible(); }));

    // A click on Match case in the find bar.
    GtkWidget* matchCase = OVFindBarButtonOf(bar, "ID_FINDBAR_CASE");
    ASSERT_NE(matchCase, nullptr);
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_mapped(matchCase) && gtk_widget_is_sensitive(matchCase); }));
    const uint64_t flags = OVFindBar::FindFlags();
    ASSERT_TRUE(GtkTestClickMiddle(matchCase));
    ASSERT_TRUE(SpinUntil([&] { return (OVFindBar::FindFlags() & ovFindReplaceCase) != (flags & ovFindReplaceCase); }))
        << "Match case changed";
    GtkTestSettle();
    EXPECT_FALSE(panel.Multiline()) << "the user's choice stays";
    ASSERT_EQ(OVFindBar::FindString(), u"a\nb") << "only the option changed";
    EXPECT_TRUE(GTK_IS_ENTRY(panel.FindBox())) << "the find box stays one-line";
    EXPECT_FALSE(OVUserDefaults::Standard().Bool("OVFindMultiline").value_or(false)) << "the stored setting says off";
}

// The automatic highlight of the panel's text, typed with real keys, over a line longer than
// the engine's window (lowered to 160 units in this process): an expression without a bound
// shows no match on that line, and the status bar says so once in words (the incremental
// find itself found the match on the first line); a bounded one (its reach ignoring case, 34
// units, four times over fits the window) highlights the line, and the words go.
TEST_F(FindPanelWindowTest, AnAutomaticHighlightOverALineTooLongForItsExpressionSaysWhy)
{
    const ov::test::CRegexWindowGuard window(160);
    const std::string line = ov::test::LineOfX(400, {{158, "abbc"}});
    const uint64_t id = Open("long.txt", "abbc one\n" + line + "\n");
    OVUserDefaults::Standard().SetBool("OVAutoFindHighlight", true);
    ASSERT_TRUE(ShowAndTypeAnExpression(id, "ab+c"));
    GtkWidget* find = OVFindPanel::Shared().FindBox();
    EXPECT_TRUE(SpinUntil([&] { return OVStatusMessage(id) == OVHighlightTooLongText(); })) << OVStatusMessage(id);
    EXPECT_EQ(Selection(id), "0:0-4") << "the incremental find found the first line's match";
    EXPECT_FALSE(HoldsBareCode(OVStatusMessage(id))) << "words, no hexadecimal code";

    ASSERT_TRUE(Press(find, {"ctrl+a"}));
    ASSERT_TRUE(Type(find, "ab{1,3}c"));
    EXPECT_TRUE(SpinUntil([&] { return OVCoreViewOf(Pane(id))->m_pDoc->m_aFindHilite.front().m_strFind == u"ab{1,3}c"; }));
    EXPECT_TRUE(SpinUntil([&] { return OVStatusMessage(id) != OVHighlightTooLongText(); })) << OVStatusMessage(id);
    EXPECT_TRUE(Click("IDC_REG_EXP")) << "the option off again for the cases after";
}

// The panel's incremental find, typed with real keys and the automatic highlight off, with a
// line longer than the engine's window (lowered to 160 units) first: "ab+c", whose matches
// have no bound, is refused there, and the status bar keeps the refusal's words (the find
// does not clear them); an expression that does not compile keeps its words too.
TEST_F(FindPanelWindowTest, AnIncrementalFindRefusedByALineTooLongKeepsItsWords)
{
    const ov::test::CRegexWindowGuard window(160);
    const std::string line = ov::test::LineOfX(400, {{158, "abbc"}});
    const uint64_t id = Open("longfirst.txt", line + "\nabbc one\n");
    OVUserDefaults::Standard().SetBool("OVAutoFindHighlight", false);
    ASSERT_TRUE(ShowAndTypeAnExpression(id, "ab+c"));
    GtkWidget* find = OVFindPanel::Shared().FindBox();
    const std::string refused = OVFindErrorText(int32_t(0xA0000035u));
    EXPECT_TRUE(SpinUntil([&] { return OVStatusMessage(id) == refused; })) << OVStatusMessage(id);
    EXPECT_FALSE(HoldsBareCode(OVStatusMessage(id))) << "words, no hexadecimal code";

    ASSERT_TRUE(Press(find, {"ctrl+a"}));
    ASSERT_TRUE(Type(find, "ab("));
    const std::string invalid = OVFindErrorText(int32_t(0xA0000040u));
    EXPECT_TRUE(SpinUntil([&] { return OVStatusMessage(id) == invalid; })) << OVStatusMessage(id);
    EXPECT_TRUE(Click("IDC_REG_EXP")) << "the option off again for the cases after";
}

// The panel's own Find Next and Find Previous, clicked, over a document whose last line is
// longer than the engine's window (lowered to 160 units): a find of "ab+c", whose matches
// have no bound, that finds its match on a line above says in the status bar that its
// highlight shows no match on the long line, as the find bar and F3 do; a bounded expression
// (its reach ignoring case, 34 units, four times over fits the window) found clears the words
// an earlier find left, a failed find's included.
TEST_F(FindPanelWindowTest, FindNextAndPreviousWhoseHighlightCannotShowALineTooLongSayWhy)
{
    const ov::test::CRegexWindowGuard window(160);
    const std::string line = ov::test::LineOfX(400, {{158, "abbc"}});
    const uint64_t id = Open("longnext.txt", "abbc one\nabbc two\n" + line + "\n");
    OVUserDefaults::Standard().SetBool("OVAutoFindHighlight", false);
    Focus(id);
    ASSERT_TRUE(Press(TextWidget(id), {"ctrl+Home", "ctrl+f"}));
    ASSERT_TRUE(PanelShown());
    ASSERT_TRUE(Click("IDC_REG_EXP"));
    ASSERT_EQ(OVFindBar::FindFlags() & ovFindReplaceRegExp, ovFindReplaceRegExp);
    OVFindPanel& panel = OVFindPanel::Shared();
    GtkWidget* find = panel.FindBox();
    const std::string words = OVHighlightTooLongText();
    struct CStep {
        const char* find;
        const char* button;
        const char* selection;  // null: not looked at
        std::string message;
    };
    const CStep steps[] = {
        {"z{3}", "IDC_FIND_DOWN", nullptr, OVFindErrorText(1)},
        {"ab+c", "IDC_FIND_DOWN", "0:0-4", words},
        {"ab+c", "IDC_FIND_DOWN", "1:0-4", words},
        {"ab+c", "IDC_FIND_UP", "0:0-4", words},
        {"ab{1,3}c", "IDC_FIND_DOWN", "1:0-4", ""},
        {"ab{1,3}c", "IDC_FIND_DOWN", "2:158-162", ""},
    };
    for (const CStep& step : steps) {
        SCOPED_TRACE(std::string(step.find) + " " + step.button);
        const std::u16string text = Utf8ToU16(step.find);
        if (panel.FindText() != text) {
            ASSERT_TRUE(ClickInto(find));
            ASSERT_TRUE(Press(find, {"ctrl+a"}));
            ASSERT_TRUE(Type(find, step.find));
            ASSERT_TRUE(SpinUntil([&] { return panel.FindText() == text; })) << U16ToUtf8(panel.FindText());
        }
        ASSERT_TRUE(Click(step.button));
        if (step.selection) {
            EXPECT_TRUE(SpinUntil([&] { return Selection(id) == step.selection; })) << Selection(id);
        }
        EXPECT_TRUE(SpinUntil([&] { return OVStatusMessage(id) == step.message; })) << OVStatusMessage(id);
        EXPECT_FALSE(HoldsBareCode(OVStatusMessage(id))) << "words, no hexadecimal code";
    }
    EXPECT_TRUE(Click("IDC_REG_EXP")) << "the option off again for the cases after";
}

// Replace, clicked in the panel, whose find string "ab+c" has no bound on its matches, over a
// document whose last line is longer than the engine's window (lowered to 160 units): it
// selects and replaces matches above the long line and says that the highlight it set shows
// no match there, as the finds do. Replace All in the lines selected (Ctrl+H over them) sets
// no highlight and says only how many strings it replaced.
TEST_F(FindPanelWindowTest, ReplaceWhoseHighlightCannotShowALineTooLongSaysWhy)
{
    const ov::test::CRegexWindowGuard window(160);
    const std::string line = ov::test::LineOfX(400, {{158, "abbc"}});
    // The selection of the first two lines ends at the start of the third, short one.
    const std::string text = "abbc one\nabbc two\nshort\n" + line + "\n";
    const uint64_t id = Open("longreplace.txt", text);
    OVUserDefaults::Standard().SetBool("OVAutoFindHighlight", false);
    OVFindBar::SetFindString(u"ab+c");
    OVFindBar::SetReplaceString(u"");
    // The find options as the find bar left them (the panel's boxes follow them): a regular
    // expression, matching case.
    const auto setFlags = [](uint64_t on, uint64_t off) {
        OVFindBar::SetFindFlags((OVFindBar::FindFlags() | on) & ~off);
    };
    setFlags(ovFindReplaceRegExp | ovFindReplaceCase, 0);
    Focus(id);
    ASSERT_TRUE(Press(TextWidget(id), {"ctrl+Home", "shift+Down", "shift+Down", "ctrl+h"}));
    ASSERT_TRUE(PanelShown());
    OVFindPanel& panel = OVFindPanel::Shared();
    ASSERT_TRUE(panel.ShowsReplace());
    ASSERT_TRUE(On("IDC_SEL_ONLY", 1));
    ASSERT_TRUE(SpinUntil([] { return On("IDC_REG_EXP", 1); }));
    GtkWidget* replace = panel.ReplaceBox();
    ASSERT_TRUE(ClickInto(replace));
    ASSERT_TRUE(Press(replace, {"ctrl+a"}));
    ASSERT_TRUE(Type(replace, "Q"));
    ASSERT_TRUE(SpinUntil([&] { return panel.ReplaceText() == u"Q"; }));
    const std::string words = OVHighlightTooLongText();

    ASSERT_TRUE(Click("IDC_REPLACE_ALL"));
    EXPECT_TRUE(SpinUntil([&] { return Text(id) == "Q one\nQ two\nshort\n" + line + "\n"; })) << "the selected lines";
    EXPECT_TRUE(SpinUntil([&] { return OVStatusMessage(id) == "2 strings were replaced."; })) << OVStatusMessage(id);
    ASSERT_TRUE(Press(TextWidget(id), {"ctrl+z"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == text; })) << "one undo takes Replace All back";

    setFlags(0, ovFindReplaceSelOnly);
    ASSERT_TRUE(SpinUntil([] { return !On("IDC_SEL_ONLY", 1); }));
    ASSERT_TRUE(Press(TextWidget(id), {"ctrl+Home"}));
    OVShowStatusMessage(id, "", 0);
    ASSERT_TRUE(Click("IDC_REPLACE_NEXT"));
    EXPECT_TRUE(SpinUntil([&] { return Selection(id) == "0:0-4"; })) << Selection(id) << " the first match selected";
    EXPECT_TRUE(SpinUntil([&] { return OVStatusMessage(id) == words; })) << OVStatusMessage(id);
    ASSERT_TRUE(Click("IDC_REPLACE_NEXT"));
    EXPECT_TRUE(SpinUntil([&] { return Text(id) == "Q one\nabbc two\nshort\n" + line + "\n"; })) << "the selected match replaced";
    EXPECT_TRUE(SpinUntil([&] { return Selection(id) == "1:0-4"; })) << Selection(id) << " the next selected";
    EXPECT_TRUE(SpinUntil([&] { return OVStatusMessage(id) == words; })) << OVStatusMessage(id);
    ASSERT_TRUE(Press(TextWidget(id), {"ctrl+z"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == text; }));

    setFlags(0, ovFindReplaceRegExp | ovFindReplaceCase | ovFindReplaceSelOnly);
    EXPECT_TRUE(SpinUntil([] { return !On("IDC_SEL_ONLY", 1) && !On("IDC_REG_EXP", 1); })) << "off for the cases after";
    // The replacement typed goes too: the boxes follow the shared strings once no key is in them.
    ASSERT_TRUE(Press(TextWidget(id), {"ctrl+Home"}));
    OVFindBar::SetReplaceString(u"");
    EXPECT_TRUE(SpinUntil([&] { return panel.ReplaceText().empty(); })) << U16ToUtf8(panel.ReplaceText());
    OVMarkDocumentUnchanged(id);
}

// Find Next on the panel's Find page with Count on, in lines selected with real keys down to
// column 0 of a line longer than the engine's window (lowered to 160 units), "ab+c" having no
// bound on its matches: the lines hold none of the long line's text, so the find and its count
// search them, and the status says the count, then that the highlight the find set shows no
// match on the long line (the count does not take the find's words away).
TEST_F(FindPanelWindowTest, FindNextWithCountInLinesAboveALineTooLongSaysTheCountAndWhy)
{
    const ov::test::CRegexWindowGuard window(160);
    std::string line(400, 'x');
    line.replace(158, 4, "abbc");
    const uint64_t id = Open("longcount.txt", "abbc one\nabbc two\n" + line + "\n");
    OVUserDefaults::Standard().SetBool("OVAutoFindHighlight", false);
    const auto setFlags = [](uint64_t on, uint64_t off) {
        OVFindBar::SetFindFlags((OVFindBar::FindFlags() | on) & ~off);
    };
    const uint64_t options = ovFindReplaceRegExp | ovFindReplaceCase | ovFindReplaceSelOnly;
    setFlags(options, 0);
    Focus(id);
    ASSERT_TRUE(Press(TextWidget(id), {"ctrl+Home", "shift+Down", "shift+Down", "ctrl+f"}));
    ASSERT_TRUE(PanelShown());
    OVFindPanel& panel = OVFindPanel::Shared();
    ASSERT_FALSE(panel.ShowsReplace());
    ASSERT_TRUE(SpinUntil([] { return On("IDC_SEL_ONLY", 0) && On("IDC_REG_EXP", 0); }));
    // Ctrl+F took the selected lines for the find text: the expression typed over them.
    GtkWidget* find = panel.FindBox();
    ASSERT_TRUE(ClickInto(find));
    ASSERT_TRUE(Press(find, {"ctrl+a"}));
    ASSERT_TRUE(Type(find, "ab+c"));
    ASSERT_TRUE(SpinUntil([&] { return panel.FindText() == u"ab+c"; })) << U16ToUtf8(panel.FindText());
    ASSERT_TRUE(Click("IDC_COUNT"));
    ASSERT_TRUE(On("IDC_COUNT", 0));
    ASSERT_TRUE(Click("IDC_FIND_DOWN"));
    EXPECT_TRUE(SpinUntil([&] { return Selection(id) == "0:0-4"; })) << Selection(id);
    const std::string want = "2 matches were found. " + OVHighlightTooLongText();
    EXPECT_TRUE(SpinUntil([&] { return OVStatusMessage(id) == want; })) << OVStatusMessage(id);
    EXPECT_FALSE(HoldsBareCode(OVStatusMessage(id))) << "words, no hexadecimal code";
    setFlags(0, options);
    EXPECT_TRUE(SpinUntil([] { return !On("IDC_SEL_ONLY", 0) && !On("IDC_REG_EXP", 0); })) << "off for the cases after";
}

}  // namespace
