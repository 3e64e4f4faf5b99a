// The shared services of alerts under Xvfb with real keys: access keys of alert buttons (a
// letter alone or with Alt, never with Control, never while a text field has the focus), the
// colour panel that Escape closes before the dialog under it, and the question about old
// items (Return is No).

#include "app/dialogs/gtk/alerts.h"
#include "app/dialogs/gtk/dialog_controller.h"
#include "app/dialogs/gtk/dialog_toolkit.h"
#include "app/dialogs/gtk/modal.h"
#include "app/shell/gtk/error_bell.h"
#include "tests/app/shell/gtk/gtk_test_support.h"

#include <gdk/x11/gdkx.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace ov::gtk;

std::string Xid(GtkWindow* window)
{
    return std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window))));
}

bool Mapped(GtkWindow* window)
{
    return SpinUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)) != FALSE; }) && GtkTestSettle();
}

TEST(AlertLabels, AnAmpersandTitleBecomesTheToolkitsMnemonic)
{
    struct CLabelCase {
        const char* title;
        const char* label;
    };
    const CLabelCase cases[] = {{"&Save", "_Save"}, {"&Don't Save", "_Don't Save"}, {"Don&&t", "Don&t"}, {"Cancel", "Cancel"},
                                {"Ends&", "Ends"}, {"snake_case &x", "snake__case _x"}, {"&a &b", "_a b"}};
    for (const CLabelCase& c : cases)
        EXPECT_EQ(OVMnemonicLabel(c.title), c.label) << c.title;
}

class AlertsGtkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OV_REQUIRE_DISPLAY();
        OVInstallDialogToolkit();
    }
    void TearDown() override
    {
        OVHideFloatingPanels();
        for (GtkWindow* window : m_windows)
            gtk_window_destroy(window);
        EXPECT_TRUE(SpinUntil([] { return !OVModalDialogShown(); }));
    }
    /// The save question's form: &Save, &Don't Save, Cancel, a name field and the check box.
    GtkWindow* SaveAlert()
    {
        GtkWidget* alert = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "Save?");
        GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(alert));
        m_field = gtk_entry_new();
        gtk_box_append(GTK_BOX(area), m_field);
        m_box = gtk_check_button_new_with_label("Apply to all");
        gtk_box_append(GTK_BOX(area), m_box);
        GtkWidget* save = OVAddAlertButton(GTK_DIALOG(alert), "&Save", 1);
        GtkWidget* dontSave = OVAddAlertButton(GTK_DIALOG(alert), "&Don't Save", 2);
        GtkWidget* cancel = OVAddAlertButton(GTK_DIALOG(alert), "Cancel", 3);
        g_signal_connect(alert, "response", G_CALLBACK(+[](GtkDialog*, int response, gpointer data) {
                             static_cast<std::vector<int>*>(data)->push_back(response);
                         }),
                         &m_responses);
        m_token = OVInstallAlertAccessKeys(GTK_WINDOW(alert), {"&Save", "&Don't Save", "Cancel", "&Apply to all"},
                                           {save, dontSave, cancel}, m_box);
        m_windows.push_back(GTK_WINDOW(alert));
        gtk_window_present(GTK_WINDOW(alert));
        EXPECT_TRUE(Mapped(GTK_WINDOW(alert)));
        return GTK_WINDOW(alert);
    }
    bool Ticked() const { return gtk_check_button_get_active(GTK_CHECK_BUTTON(m_box)) != FALSE; }

    std::vector<GtkWindow*> m_windows;
    std::vector<int> m_responses;
    GtkWidget* m_field = nullptr;
    GtkWidget* m_box = nullptr;
    uint64_t m_token = 0;
};

TEST_F(AlertsGtkTest, LettersAloneOrWithAltClickTheAlertsButtons)
{
    GtkWindow* alert = SaveAlert();
    const std::string xid = Xid(alert);
    struct CKeyCase {
        const char* name;
        const char* key;
        bool fieldFocused;
        std::vector<int> responses;
        bool ticked;
        const char* typed;
    };
    const CKeyCase cases[] = {
        {"a_ticks_the_check_box", "a", false, {}, true, ""},
        {"s_saves", "s", false, {1}, false, ""},
        {"d_does_not_save", "d", false, {2}, false, ""},
        {"shift_s_saves_too", "S", false, {1}, false, ""},
        {"alt_s_saves", "alt+s", false, {1}, false, ""},
        {"c_has_no_key", "c", false, {}, false, ""},
        {"ctrl_s_passes_on", "ctrl+s", false, {}, false, ""},
        {"a_letter_reaches_a_focused_field", "s", true, {}, false, "s"},
        {"alt_s_saves_from_a_focused_field", "alt+s", true, {1}, false, ""},
    };
    for (const CKeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_responses.clear();
        gtk_check_button_set_active(GTK_CHECK_BUTTON(m_box), FALSE);
        gtk_editable_set_text(GTK_EDITABLE(m_field), "");
        if (c.fieldFocused)
            gtk_widget_grab_focus(m_field);
        else
            gtk_window_set_focus(alert, nullptr);
        GtkTestSettle();
        ASSERT_TRUE(GtkTestXDo(xid, {"key", "--window", "WID", c.key}));
        // A key that acts ends the wait; one that passes on is followed by Alt+A, which ticks
        // the box once the first key has been handled.
        if (c.responses.empty() && !c.ticked) {
            ASSERT_TRUE(GtkTestXDo(xid, {"key", "--window", "WID", "alt+a"}));
            EXPECT_TRUE(SpinUntil([&] { return Ticked(); }));
            gtk_check_button_set_active(GTK_CHECK_BUTTON(m_box), FALSE);
        } else {
            EXPECT_TRUE(SpinUntil([&] { return m_responses.size() == c.responses.size() && Ticked() == c.ticked; }));
        }
        EXPECT_EQ(m_responses, c.responses);
        EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(m_field)), c.typed);
    }
    // Once the keys are removed, letters do what they do anywhere: nothing here.
    OVRemoveAlertAccessKeys(m_token);
    OVRemoveAlertAccessKeys(m_token);
    m_responses.clear();
    EXPECT_FALSE(OVAlertAccessKeyPressed(m_token, GDK_KEY_s, GdkModifierType(0)));
    gtk_widget_grab_focus(m_field);
    ASSERT_TRUE(GtkTestXDo(xid, {"key", "--window", "WID", "s"}));
    EXPECT_TRUE(SpinUntil([&] { return std::string(gtk_editable_get_text(GTK_EDITABLE(m_field))) == "s"; }));
    EXPECT_TRUE(m_responses.empty());
}

TEST_F(AlertsGtkTest, TheKeysGoWithTheirAlert)
{
    GtkWindow* alert = SaveAlert();
    const uint64_t token = m_token;
    EXPECT_TRUE(OVAlertAccessKeyPressed(token, GDK_KEY_d, GDK_ALT_MASK));
    EXPECT_EQ(m_responses, (std::vector<int> {2}));
    EXPECT_FALSE(OVAlertAccessKeyPressed(token, GDK_KEY_s, GDK_SUPER_MASK));
    m_windows.clear();
    gtk_window_destroy(alert);
    GtkTestSettle();
    EXPECT_FALSE(OVAlertAccessKeyPressed(token, GDK_KEY_s, GdkModifierType(0))) << "the alert is held weakly";
    OVRemoveAlertAccessKeys(token);
}

// Under the launch trace an alert puts a key controller of its own on the window it is shown
// over (to say when a key reaches that window instead). That window may go before the alert:
// freed first, disposed while another holder keeps it, or taking the alert along; the alert's
// end then touches no controller the window already dropped (a critical from the toolkit
// fails the case).
TEST_F(AlertsGtkTest, UnderTheTraceTheWindowUnderAnAlertMayGoFirst)
{
    struct CGoCase {
        const char* name;
        bool underHeld;  // another holder keeps the window under after it is disposed
        bool alertGoesWithIt;  // the alert is destroyed with the window under it
    };
    const CGoCase cases[] = {
        {"the window under is freed first", false, false},
        {"the window under is disposed but held until after the alert", true, false},
        {"the alert goes with the window under it", false, true},
        {"the alert goes with the window under it, which is held", true, true},
    };
    const GLogLevelFlags fatal = g_log_set_always_fatal(GLogLevelFlags(G_LOG_FATAL_MASK | G_LOG_LEVEL_CRITICAL));
    OVSetBellTrace(true);
    for (const CGoCase& c : cases) {
        SCOPED_TRACE(c.name);
        GtkWindow* under = GTK_WINDOW(gtk_window_new());
        gtk_window_present(under);
        ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(under)) != FALSE; }));
        GtkWidget* alert = gtk_message_dialog_new(under, c.alertGoesWithIt ? GTK_DIALOG_DESTROY_WITH_PARENT : GtkDialogFlags(0),
                                                  GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "Save?");
        GtkWidget* ok = OVAddAlertButton(GTK_DIALOG(alert), "&OK", 1);
        GListModel* controllers = gtk_widget_observe_controllers(GTK_WIDGET(under));
        const guint before = g_list_model_get_n_items(controllers);
        const uint64_t token = OVInstallAlertAccessKeys(GTK_WINDOW(alert), {"&OK"}, {ok}, nullptr);
        EXPECT_EQ(g_list_model_get_n_items(controllers), before + 1) << "traced, the window under has a key controller";
        g_object_unref(controllers);
        gtk_window_present(GTK_WINDOW(alert));
        ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_mapped(alert) != FALSE; }));
        GtkWidget* alertGone = alert;
        g_object_add_weak_pointer(G_OBJECT(alert), reinterpret_cast<gpointer*>(&alertGone));
        GtkWidget* underGone = GTK_WIDGET(under);
        g_object_add_weak_pointer(G_OBJECT(under), reinterpret_cast<gpointer*>(&underGone));
        if (c.underHeld)
            g_object_ref(under);
        gtk_window_destroy(under);
        // Held, the window is disposed as a holder that destroys it outright does.
        if (c.underHeld)
            g_object_run_dispose(G_OBJECT(under));
        if (!c.underHeld) {
            EXPECT_TRUE(SpinUntil([&] { return underGone == nullptr; })) << "the window under is freed";
        }
        if (!c.alertGoesWithIt)
            gtk_window_destroy(GTK_WINDOW(alert));
        EXPECT_TRUE(SpinUntil([&] { return alertGone == nullptr; })) << "the alert is freed";
        EXPECT_FALSE(OVAlertAccessKeyPressed(token, GDK_KEY_o, GdkModifierType(0))) << "its keys went with it";
        if (c.underHeld)
            g_object_unref(under);
        EXPECT_TRUE(SpinUntil([&] { return underGone == nullptr; })) << "the window under is freed at last";
        if (alertGone)
            g_object_remove_weak_pointer(G_OBJECT(alertGone), reinterpret_cast<gpointer*>(&alertGone));
        if (underGone)
            g_object_remove_weak_pointer(G_OBJECT(underGone), reinterpret_cast<gpointer*>(&underGone));
    }
    OVSetBellTrace(false);
    g_log_set_always_fatal(fatal);
}

TEST_F(AlertsGtkTest, EscapeClosesTheColourPanelBeforeTheDialog)
{
    EXPECT_FALSE(OVEscapeClosesFloatingPanel(nullptr)) << "no event, no panel";
    EXPECT_FALSE(OVHideFloatingPanels());
    OVDialogTemplate::SetDialogsPath(std::string(OV_TEST_DATA_DIR) + "/app/dialogs/gtk/controller_dialogs.json");
    auto dialog = OVDialogController::Make("IDD_CTL_BASIC");
    ASSERT_TRUE(dialog);
    std::vector<bool> outcomes;
    dialog->ShowDialogWithCompletion([&](bool ok) { outcomes.push_back(ok); });
    ASSERT_TRUE(Mapped(dialog->Window()));
    GtkWindow* panel = OVShowColorPanelOver(dialog->Window());
    ASSERT_TRUE(Mapped(panel));
    EXPECT_EQ(gtk_window_get_transient_for(panel), dialog->Window());
    EXPECT_FALSE(gtk_window_get_modal(panel)) << "over a free dialog the panel is free";
    // The user comes back to the dialog (the panel took the focus) and presses Escape.
    const std::string xid = Xid(dialog->Window());
    ASSERT_TRUE(GtkTestXDo(xid, {"windowfocus", "--sync", "WID", "key", "--window", "WID", "Escape"}));
    EXPECT_TRUE(SpinUntil([&] { return !gtk_widget_get_visible(GTK_WIDGET(panel)); }));
    GtkTestSettle();
    EXPECT_TRUE(outcomes.empty()) << "the first Escape only closes the panel";
    EXPECT_TRUE(dialog->Shown());
    ASSERT_TRUE(GtkTestXDo(xid, {"key", "--window", "WID", "Escape"}));
    EXPECT_TRUE(SpinUntil([&] { return !outcomes.empty(); }));
    EXPECT_EQ(outcomes, (std::vector<bool> {false}));
    // Over a modal dialog the panel is modal too, so that it takes input.
    dialog->BeginSheetForWindow(nullptr, nullptr);
    GtkWindow* font = OVShowFontPanelOver(dialog->Window());
    EXPECT_TRUE(gtk_window_get_modal(font));
    EXPECT_EQ(gtk_window_get_transient_for(font), dialog->Window());
    EXPECT_TRUE(OVHideFloatingPanels());
    dialog->Finish(false);
    dialog.reset();
    OVDialogTemplate::SetDialogsPath(std::nullopt);
}

TEST_F(AlertsGtkTest, TheOldItemsQuestionAnswersNoOnReturn)
{
    struct CAnswerCase {
        const char* name;
        void (*answer)(GtkWindow*);
        int result;
    };
    const CAnswerCase cases[] = {
        {"return_is_no", [](GtkWindow* a) { EXPECT_TRUE(GtkTestXDo(Xid(a), {"key", "--window", "WID", "Return"})); }, 0},
        {"the_second_button_is_yes", [](GtkWindow* a) { gtk_dialog_response(GTK_DIALOG(a), 2); }, 1},
        {"escape_cancels", [](GtkWindow* a) { EXPECT_TRUE(GtkTestXDo(Xid(a), {"key", "--window", "WID", "Escape"})); }, -1},
        {"closing_cancels", [](GtkWindow* a) { gtk_window_close(a); }, -1},
    };
    for (const CAnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> results;
        GtkWindow* alert = OVAskRemoveOldItems(nullptr, [&](int result) { results.push_back(result); });
        ASSERT_TRUE(Mapped(alert));
        c.answer(alert);
        EXPECT_TRUE(SpinUntil([&] { return !results.empty(); }));
        EXPECT_EQ(results, (std::vector<int> {c.result}));
    }
}

}  // namespace
