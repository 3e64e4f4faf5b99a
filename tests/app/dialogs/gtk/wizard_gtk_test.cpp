// Wizards under Xvfb: Back, Next and Finish with the hooks in order, the button row laid out
// from the right, pages at the top left of the page area, typed values kept when going back,
// and the size of a resizable wizard kept under its first page's name; the keys back to the
// parent after a real click on Finish or Cancel. Every test ends the wizards it showed.

#include "app/dialogs/gtk/wizard.h"
#include "app/dialogs/gtk/dialog_toolkit.h"
#include "app/dialogs/gtk/modal.h"
#include "app/dialogs/model/dialog_model.h"
#include "app/settings/user_defaults.h"
#include "tests/app/shell/gtk/gtk_test_support.h"
#include "tests/app/shell/gtk/toolkit_warnings.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using namespace ov::gtk;

// Records the hooks the wizard calls and lets a test decide their answers. The log is shared with
// the completion callback, so one list shows the order of hooks and ending.
class CTestWizard : public OVWizard {
public:
    explicit CTestWizard(std::vector<std::string>* log) : m_log(log) {}
    void WizardCommand(const std::string& id, GtkWidget*) override { m_log->push_back("command " + id); }
    // The call is logged before the answer is given, so a refused page leaves its "leave" entry
    // although the wizard stays where it is.
    bool WizardLeavePage(int32_t page) override
    {
        m_log->push_back("leave " + std::to_string(page));
        return !m_refuse.contains(page);
    }
    // Answering false keeps the wizard open on its last page, and the completion callback is not
    // run.
    bool WizardFinish() override
    {
        m_log->push_back("finish");
        return m_bAllowFinish;
    }
    // Numbers of the pages, counted from 0, that refuse to be left.
    std::set<int32_t> m_refuse;
    bool m_bAllowFinish = true;

private:
    // Belongs to the fixture and must outlive the wizard.
    std::vector<std::string>* m_log;
};

// The position in this list is the page number, and the first id is also the name under which a
// size is kept.
const std::vector<std::string> ThreePages = {"IDD_WIZ_1", "IDD_WIZ_2", "IDD_WIZ_3"};

class WizardGtkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OV_REQUIRE_DISPLAY();
        OVInstallDialogToolkit();
        OVDialogTemplate::SetDialogsPath(std::string(OV_TEST_DATA_DIR) + "/app/dialogs/gtk/controller_dialogs.json");
        // User defaults outlive a single test, and a size kept by another one would change the
        // layout measured here.
        OVUserDefaults::Standard().Remove("OVDialogSizes");
        m_parent = GTK_WINDOW(gtk_window_new());
        gtk_window_set_default_size(m_parent, 500, 400);
        gtk_window_present(m_parent);
        ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(m_parent)) != FALSE; }));
    }
    void TearDown() override
    {
        // Cancel runs the completion callback, which writes to m_log, so wizards still open are
        // ended while the fixture is whole.
        for (const auto& wizard : m_wizards)
            if (gtk_widget_get_visible(GTK_WIDGET(wizard->Window())))
                wizard->Cancel();
        // The wizards point to m_log, which is declared after m_wizards and so would be destroyed
        // before it. They are let go here for that reason.
        m_wizards.clear();
        // Null when SetUp stopped early or when a test has destroyed the parent itself.
        if (m_parent)
            gtk_window_destroy(m_parent);
        EXPECT_TRUE(SpinUntil([] { return !OVModalDialogShown(); }));
        OVUserDefaults::Standard().Remove("OVDialogSizes");
        OVDialogTemplate::SetDialogsPath(std::nullopt);
    }

    // Makes a wizard, shows it over the parent and waits until it is mapped. It returns a value,
    // so it can only use EXPECT, and callers must check the result for null.
    std::shared_ptr<CTestWizard> Shown(const std::vector<std::string>& pages)
    {
        auto wizard = OVWizard::Make<CTestWizard>(pages, "&Test Wizard", &m_log);
        EXPECT_TRUE(wizard);
        if (!wizard)
            return nullptr;
        // Stored before it is shown, so TearDown can end it whatever happens next.
        m_wizards.push_back(wizard);
        wizard->BeginSheetForWindow(m_parent, [this](bool ok) { m_log.push_back(ok ? "done ok" : "done cancel"); });
        EXPECT_TRUE(SpinUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(wizard->Window())) != FALSE; }));
        return wizard;
    }
    // Emitting the signal runs its handlers before this returns, so callers need no wait. It also
    // works on an insensitive button, which lets the Back click on page 0 test the wizard's own
    // handling.
    static void Click(GtkWidget* button) { g_signal_emit_by_name(button, "clicked"); }
    // The bounds are measured from the top left of the widget "in" and come from the last layout,
    // so a new layout has to be finished before they are asked for.
    static graphene_rect_t Bounds(GtkWidget* widget, GtkWidget* in)
    {
        graphene_rect_t bounds;
        EXPECT_TRUE(gtk_widget_compute_bounds(widget, in, &bounds));
        return bounds;
    }

    GtkWindow* m_parent = nullptr;
    std::vector<std::shared_ptr<CTestWizard>> m_wizards;
    std::vector<std::string> m_log;
};

TEST_F(WizardGtkTest, AnUnknownPageMakesNoWizard)
{
    // One unknown id is enough: the known first page does not make a shorter wizard.
    EXPECT_EQ(OVWizard::Make({"IDD_WIZ_1", "IDD_NOT_THERE"}, "x"), nullptr);
    EXPECT_EQ(OVWizard::Make({}, "x"), nullptr);
    auto wizard = OVWizard::Make(ThreePages, "&Test Wizard");
    ASSERT_TRUE(wizard);
    // The "&" of the title is not shown.
    EXPECT_STREQ(gtk_window_get_title(wizard->Window()), "Test Wizard");
    EXPECT_EQ(wizard->SizeKey(), "IDD_WIZ_1");
    // The field is on the second page, so controls can be found before their page was ever shown.
    EXPECT_TRUE(GTK_IS_ENTRY(wizard->Control("IDC_W2_FIELD")));
    EXPECT_EQ(wizard->IdOf(wizard->Control("IDC_W1_TICK")), "IDC_W1_TICK");
    // The wizard's own buttons come from no template, so they answer with an empty id.
    EXPECT_EQ(wizard->IdOf(wizard->NextButton()), "");
    EXPECT_EQ(wizard->WizardHelpDialog("IDD_WIZ_2"), "IDD_WIZ_2");
}

TEST_F(WizardGtkTest, BackNextAndFinishRunTheHooksInOrder)
{
    // NextToFinish is the wizard's own call that goes through the remaining pages in one step; the
    // others are button clicks.
    enum class Step { Next, Back, Cancel, NextToFinish };
    // The first fields set up the run, while page, log and shown are what is expected after the
    // last step.
    struct CWizardCase {
        const char* name;
        std::set<int32_t> refuse;
        bool allowFinish;
        std::vector<Step> steps;
        int32_t page;
        std::vector<std::string> log;
        bool shown;
    };
    // In "a_refusal_keeps_the_page" the first Next leaves page 0, and the other two both ask page
    // 1, which refuses: "leave 0", "leave 1", "leave 1", still on page 1 and shown.
    const CWizardCase cases[] = {
        {"finish_on_the_last_page", {}, true, {Step::Next, Step::Next, Step::Next}, 2,
         {"leave 0", "leave 1", "leave 2", "finish", "done ok"}, false},
        {"a_refusal_keeps_the_page", {1}, true, {Step::Next, Step::Next, Step::Next}, 1, {"leave 0", "leave 1", "leave 1"}, true},
        {"back_runs_no_hook", {}, true, {Step::Next, Step::Next, Step::Back}, 1, {"leave 0", "leave 1"}, true},
        {"back_on_page_0_stays", {}, true, {Step::Back}, 0, {}, true},
        {"a_refused_finish_keeps_the_wizard", {}, false, {Step::Next, Step::Next, Step::Next}, 2,
         {"leave 0", "leave 1", "leave 2", "finish"}, true},
        {"cancel", {}, true, {Step::Next, Step::Cancel}, 1, {"leave 0", "done cancel"}, false},
        {"next_to_finish_walks_through", {}, true, {Step::NextToFinish}, 2, {"leave 0", "leave 1", "leave 2", "finish", "done ok"}, false},
        {"next_to_finish_stops_at_a_refusing_page", {1}, true, {Step::NextToFinish}, 1, {"leave 0", "leave 1"}, true},
    };
    for (const CWizardCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Ending the wizard of the case before may have added "done cancel".
        m_log.clear();
        auto wizard = Shown(ThreePages);
        ASSERT_TRUE(wizard);
        // The answers are set once the wizard is shown but before any step, and the hooks read
        // them at each call.
        wizard->m_refuse = c.refuse;
        wizard->m_bAllowFinish = c.allowFinish;
        for (Step step : c.steps) {
            // Checked before every step, so the button states are seen on each page passed
            // through, not just the last.
            EXPECT_EQ(gtk_widget_get_sensitive(wizard->BackButton()) != FALSE, wizard->Page() > 0) << "Back only after page 0";
            EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(wizard->NextButton())), wizard->Page() == 2 ? "Finish" : "Next >");
            if (step == Step::Next)
                Click(wizard->NextButton());
            else if (step == Step::Back)
                Click(wizard->BackButton());
            else if (step == Step::Cancel)
                Click(wizard->CancelButton());
            else
                EXPECT_EQ(wizard->NextToFinish(), !c.shown);
        }
        // A wizard that has ended is still held by m_wizards, so its last page can be read.
        EXPECT_EQ(wizard->Page(), c.page);
        EXPECT_EQ(m_log, c.log);
        EXPECT_EQ(gtk_widget_get_visible(GTK_WIDGET(wizard->Window())) != FALSE, c.shown);
        EXPECT_EQ(OVModalDialogShown(), c.shown);
        // The next case expects no modal dialog but its own.
        if (c.shown)
            wizard->Cancel();
    }
}

TEST_F(WizardGtkTest, TheButtonsStandFromTheRightAndKeepTheirSize)
{
    auto wizard = Shown(ThreePages);
    ASSERT_TRUE(wizard);
    GtkWidget* content = gtk_window_get_child(wizard->Window());
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_width(wizard->NextButton()) > 0; }));
    // The first page's template gives the size of the page area; the button row is added below it.
    const double width = OVDialogTemplate::TemplateNamed("IDD_WIZ_1")->Size().width;
    const double height = OVDialogTemplate::TemplateNamed("IDD_WIZ_1")->Size().height;
    EXPECT_EQ(gtk_widget_get_width(content), int(std::ceil(width)));
    // The 52 of the button row are 10 above the buttons, their height of 32 and 10 below, as the
    // checks on Next show.
    EXPECT_EQ(gtk_widget_get_height(content), int(std::ceil(height)) + 52);
    const graphene_rect_t next = Bounds(wizard->NextButton(), content), back = Bounds(wizard->BackButton(), content),
                          cancel = Bounds(wizard->CancelButton(), content);
    // Next ends 12 from the right edge: with a page 400 wide that would be at 388. Back and then
    // Cancel are placed leftwards from there.
    EXPECT_EQ(next.origin.x + next.size.width, std::ceil(width) - 12);
    EXPECT_EQ(back.origin.x + back.size.width, next.origin.x) << "Back and Next touch";
    EXPECT_EQ(cancel.origin.x + cancel.size.width + 12, back.origin.x);
    EXPECT_EQ(next.origin.y + next.size.height, std::ceil(height) + 52 - 10);
    EXPECT_EQ(next.size.height, 32);
    for (const graphene_rect_t& b : {next, back, cancel})
        EXPECT_GE(b.size.width, 96);
    // Next never changes size between its titles.
    Click(wizard->NextButton());
    Click(wizard->NextButton());
    ASSERT_STREQ(gtk_button_get_label(GTK_BUTTON(wizard->NextButton())), "Finish");
    // The label has changed, and its effect on the width would show only after a new layout.
    GtkTestSettle();
    EXPECT_EQ(Bounds(wizard->NextButton(), content).size.width, next.size.width);
    // The widget before the button row is the line above it, inset by 12 on either side, hence 24
    // less than the full width.
    const graphene_rect_t line = Bounds(gtk_widget_get_prev_sibling(gtk_widget_get_parent(wizard->NextButton())), content);
    EXPECT_EQ(line.origin.x, 12);
    EXPECT_EQ(line.size.width, std::ceil(width) - 24);
}

TEST_F(WizardGtkTest, PagesStandAtTheTopLeftAndKeepTheirValues)
{
    auto wizard = Shown(ThreePages);
    ASSERT_TRUE(wizard);
    // The wizard as a whole has a fixed size here, unlike the one that starts with IDD_WIZ_GROW_1.
    EXPECT_FALSE(wizard->Resizable());
    EXPECT_FALSE(gtk_window_get_resizable(wizard->Window()));
    Click(wizard->NextButton());
    OvDialogView* page = wizard->PageView(1);
    // A page has no size until it is mapped and laid out, and its bounds would be measured too
    // early.
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(page)) && gtk_widget_get_width(GTK_WIDGET(page)) > 0; }));
    const COVSize base = BaseSize(page);
    const graphene_rect_t bounds = Bounds(GTK_WIDGET(page), gtk_window_get_child(wizard->Window()));
    EXPECT_EQ(bounds.origin.x, 0);
    EXPECT_EQ(bounds.origin.y, 0);
    EXPECT_EQ(bounds.size.width, std::ceil(base.width)) << "a smaller page keeps its own size";
    EXPECT_EQ(bounds.size.height, std::ceil(base.height));
    // Typing reaches the command hook; going back and forth keeps the text.
    gtk_editable_set_text(GTK_EDITABLE(wizard->Control("IDC_W2_FIELD")), "kept");
    // Setting the text from code counts like typing: the field reports the change at once, with a
    // single entry.
    EXPECT_EQ(m_log, (std::vector<std::string>{"leave 0", "command IDC_W2_FIELD"}));
    Click(wizard->BackButton());
    Click(wizard->NextButton());
    EXPECT_EQ(wizard->Page(), 1);
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(wizard->Control("IDC_W2_FIELD"))), "kept");
    // A click on a page's control reaches the command hook too.
    wizard->ShowPage(0);
    gtk_check_button_set_active(GTK_CHECK_BUTTON(wizard->Control("IDC_W1_TICK")), TRUE);
    // Only the last entry is compared, as the moves between the pages have added entries of their
    // own.
    EXPECT_EQ(m_log.back(), "command IDC_W1_TICK");
}

TEST_F(WizardGtkTest, AResizedWizardComesBackAtItsSizeUnderItsFirstPage)
{
    auto first = Shown({"IDD_WIZ_GROW_1", "IDD_WIZ_2"});
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->Resizable());
    EXPECT_TRUE(gtk_window_get_resizable(first->Window()));
    GtkWidget* content = gtk_window_get_child(first->Window());
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_width(content) > 0; }));
    // The start size is measured, not assumed, so the growth of 80 and 30 can be checked as a
    // difference.
    const int width = gtk_widget_get_width(content), height = gtk_widget_get_height(content);
    gtk_window_set_default_size(first->Window(), width + 80, height + 30);
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_width(content) == width + 80; }));
    // The page grows with the page area.
    OvDialogView* page = first->PageView(0);
    // The page gains the same 80 as the window's content, counted from its template size rounded
    // up.
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_width(GTK_WIDGET(page)) == int(std::ceil(BaseSize(page).width)) + 80; }));
    // The size is kept on Cancel as well, so it does not depend on finishing.
    Click(first->CancelButton());
    EXPECT_EQ(m_log, (std::vector<std::string>{"done cancel"}));
    const std::optional<std::string> sizes = OVUserDefaults::Standard().Json("OVDialogSizes");
    ASSERT_TRUE(sizes);
    EXPECT_EQ(OVDialogSizeIn(*sizes, "IDD_WIZ_GROW_1"), (COVSize {double(width + 80), double(height + 30)}));
    // Another wizard whose first page has the same name comes back at that size.
    auto second = Shown({"IDD_WIZ_GROW_1", "IDD_WIZ_3"});
    ASSERT_TRUE(second);
    GtkWidget* again = gtk_window_get_child(second->Window());
    EXPECT_TRUE(SpinUntil([&] { return gtk_widget_get_width(again) == width + 80; })) << gtk_widget_get_width(again);
    EXPECT_EQ(gtk_widget_get_height(again), height + 30);
}

// The keys go back to the window the wizard was shown over when a real click on Finish (after
// Next to the last page) or on Cancel ends it while it holds them: a letter typed next lands in
// the parent's box, whose window is active again.
TEST_F(WizardGtkTest, FinishOrCancelClickedGivesTheKeysBackToTheParent)
{
    GtkWidget* box = gtk_entry_new();
    gtk_window_set_child(m_parent, box);
    struct CCase {
        const char* name;
        bool finish;
        const char* log;
    } const cases[] = {{"Finish", true, "done ok"}, {"Cancel", false, "done cancel"}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(GtkTestFocusWindow(m_parent));
        gtk_widget_grab_focus(box);
        // Emptied for each case, or the second "x" would make "xx".
        gtk_editable_set_text(GTK_EDITABLE(box), "");
        m_log.clear();
        auto wizard = Shown(ThreePages);
        ASSERT_TRUE(wizard);
        // A real click goes to a point on the screen, so the window must have stopped moving and
        // resizing.
        ASSERT_TRUE(GtkTestWaitUntilStill(gtk_window_get_child(wizard->Window())));
        // The wizard has to hold the keys before it ends, otherwise the parent getting them would
        // prove nothing.
        ASSERT_TRUE(GtkTestFocusWindow(wizard->Window()));
        if (c.finish)
            for (int page = 0; page < 2; ++page) {
                ASSERT_TRUE(GtkTestClickMiddle(wizard->NextButton()));
                // Waiting for each page keeps the second click from coming before the first was
                // handled.
                ASSERT_TRUE(SpinUntil([&] { return wizard->Page() == page + 1; }));
            }
        ASSERT_STREQ(gtk_button_get_label(GTK_BUTTON(wizard->NextButton())), c.finish ? "Finish" : "Next >");
        ASSERT_TRUE(GtkTestClickMiddle(c.finish ? wizard->NextButton() : wizard->CancelButton()));
        ASSERT_TRUE(SpinUntil([&] { return !gtk_widget_get_visible(GTK_WIDGET(wizard->Window())); }));
        EXPECT_EQ(m_log.back(), c.log);
        EXPECT_TRUE(SpinUntil([&] { return gtk_window_is_active(m_parent); })) << "the parent took the keys back";
        // No window is named, so the letter goes to whichever window has the X focus, and that is
        // what is being tested.
        ASSERT_TRUE(GtkTestXDo("", {"type", "--delay", "40", "x"}));
        EXPECT_TRUE(SpinUntil([&] { return std::string(gtk_editable_get_text(GTK_EDITABLE(box))) == "x"; }))
            << gtk_editable_get_text(GTK_EDITABLE(box));
    }
}

// Nothing reaches a window that ended (the toolkit's warnings say so), the wizard's own
// included once it is destroyed.
TEST_F(WizardGtkTest, ClosingTheParentCancelsTheWizard)
{
    // Made before the wizard, so warnings from its whole life are collected.
    CToolkitWarnings warnings;
    auto wizard = Shown(ThreePages);
    ASSERT_TRUE(wizard);
    gtk_window_destroy(m_parent);
    // The window is gone, and TearDown must not destroy it again.
    m_parent = nullptr;
    // The wizard ends inside the destroy call, so the log is complete without waiting.
    EXPECT_EQ(m_log, (std::vector<std::string>{"done cancel"}));
    EXPECT_FALSE(OVModalDialogShown());
    // The title bar's close of a wizard shown again is Cancel too.
    m_log.clear();
    // A cancelled wizard can be shown again, this time over no parent.
    wizard->BeginSheetForWindow(nullptr, [this](bool ok) { m_log.push_back(ok ? "done ok" : "done cancel"); });
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(wizard->Window())) != FALSE; }));
    gtk_window_close(wizard->Window());
    EXPECT_EQ(m_log, (std::vector<std::string>{"done cancel"}));
    // The list and the local pointer both hold the wizard. Both are dropped, so the check for
    // warnings covers its destruction too.
    m_wizards.clear();
    wizard.reset();
    // Every X event the server still had for the windows that ended is read and handled.
    gdk_display_sync(gdk_display_get_default());
    // Runs without blocking until nothing is left to do, so late events are handled before the
    // warnings are read.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    EXPECT_EQ(warnings.Texts(), std::vector<std::string> {});
}

}  // namespace
