// Template dialogs under Xvfb: Return runs the validation, every way out runs the completion
// exactly once, radio groups stay exclusive, a browse button fills its field, resizable
// dialogs come back at their kept size (never smaller than the template, never beyond the work
// area), and dialogs end as Cancel, innermost first, when their parent or an outer dialog
// closes. Every test ends the dialogs it showed.

#include "app/dialogs/gtk/dialog_controller.h"
#include "app/dialogs/gtk/dialog_toolkit.h"
#include "app/dialogs/gtk/modal.h"
#include "app/dialogs/model/dialog_model.h"
#include "app/settings/user_defaults.h"
#include "app/shell/gtk/window_frame.h"
#include "tests/app/shell/gtk/gtk_test_support.h"

#include <gdk/x11/gdkx.h>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace ov::gtk;

/// A dialog that records its hooks and may refuse OK.
class CTestDialog : public OVDialogController {
public:
    // The log is borrowed and shared: dialogs of one test write to the same vector, so their
    // entries show the order in which outer and inner dialogs were asked. The name is the prefix
    // that tells them apart.
    explicit CTestDialog(std::vector<std::string>* log, std::string name = "dialog") : m_log(log), m_name(std::move(name)) {}
    bool DialogOK() override
    {
        // The question is logged before the answer, so a refused OK leaves "ok?" alone and an
        // accepted one is followed by the completion's entry.
        m_log->push_back(m_name + " ok?");
        return m_bAllowOK;
    }
    // This entry appears when the dialog's own Cancel runs. A dialog ended from outside, by Finish
    // or by its parent being hidden, leaves just the completion's "done cancel".
    void DialogCancel() override { m_log->push_back(m_name + " cancel"); }
    // These overrides do not call the base class, so a model bound to a CTestDialog would not get
    // its hooks; the model test therefore uses the plain controller.
    void DialogCommand(const std::string& id, GtkWidget*) override { m_log->push_back(m_name + " " + id); }
    // Public so that a test can refuse the first OK and accept the next one on the same shown
    // dialog.
    bool m_bAllowOK = true;

private:
    std::vector<std::string>* m_log;
    std::string m_name;
};

// Shared setting of the tests: a mapped parent window, the test templates, and one log that the
// dialogs' hooks and the completions both append to. Tests compare the whole log, which proves the
// order of the calls and also that nothing else was called.
class DialogControllerGtkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OV_REQUIRE_DISPLAY();
        OVInstallDialogToolkit();
        OVDialogTemplate::SetDialogsPath(std::string(OV_TEST_DATA_DIR) + "/app/dialogs/gtk/controller_dialogs.json");
        // Sizes kept by an earlier run or test would change the size at which resizable dialogs
        // open, so they are dropped here and again in TearDown.
        OVUserDefaults::Standard().Remove("OVDialogSizes");
        m_parent = Window("parent", 500, 400);
    }
    void TearDown() override
    {
        // No dialog may stay modal past its test: later tests of this program would hang.
        for (const auto& shown : OVShownDialogControllers())
            shown->Finish(false);
        // The controllers are released after they have ended and before the windows under them go.
        // It must happen here: members are destroyed in reverse order, so in the fixture's
        // destructor the log would go before the dialogs that point to it.
        m_dialogs.clear();
        for (GtkWindow* window : m_windows)
            gtk_window_destroy(window);
        m_windows.clear();
        EXPECT_TRUE(SpinUntil([] { return !OVModalDialogShown(); }));
        EXPECT_TRUE(OVShownDialogControllers().empty());
        OVUserDefaults::Standard().Remove("OVDialogSizes");
        OVDialogTemplate::SetDialogsPath(std::nullopt);
    }

    GtkWindow* Window(const char* title, int width, int height)
    {
        GtkWindow* window = GTK_WINDOW(gtk_window_new());
        gtk_window_set_title(window, title);
        gtk_window_set_default_size(window, width, height);
        gtk_window_present(window);
        // Recorded before the wait, so that TearDown destroys the window even when it never gets
        // mapped. A test that destroys such a window itself must first take it out of m_windows,
        // or it would be destroyed twice.
        m_windows.push_back(window);
        EXPECT_TRUE(SpinUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)) != FALSE; }));
        return window;
    }
    // Makes a logging dialog and keeps a second reference until TearDown, so it outlives the
    // test's local pointer. An ASSERT cannot be used in a function that returns a value, so the
    // callers check for null themselves.
    std::shared_ptr<CTestDialog> Dialog(const char* name, std::string who = "dialog")
    {
        auto dialog = OVDialogController::Make<CTestDialog>(name, &m_log, std::move(who));
        EXPECT_TRUE(dialog) << name;
        if (dialog)
            m_dialogs.push_back(dialog);
        return dialog;
    }
    // Gives a completion that logs how the dialog ended: Completion("outer") called with false
    // adds "outer done cancel". It holds the fixture by plain pointer, which is why TearDown ends
    // the dialogs still shown while the fixture is alive.
    OVDialogCompletion Completion(std::string who)
    {
        return [this, who](bool ok) { m_log.push_back(who + (ok ? " done ok" : " done cancel")); };
    }
    // Being mapped is not enough: the view may not have its size yet, and several tests measure
    // it, so the wait also asks for a width above zero.
    static bool Mapped(const std::shared_ptr<OVDialogController>& dialog)
    {
        return SpinUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(dialog->DialogView())) && gtk_widget_get_width(GTK_WIDGET(dialog->DialogView())) > 0; });
    }
    // The X window id in decimal, as the key helper takes it. The window must be realized first,
    // since it has no surface before that.
    static std::string Xid(GtkWindow* window)
    {
        return std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window))));
    }
    // Emitting a signal is synchronous: the handlers have run when this returns, so tests may
    // check the log at once without spinning the main loop. It serves push buttons; check buttons
    // and radios have no "clicked" signal in GTK 4 and are switched through their active state.
    static void Click(GtkWidget* button) { g_signal_emit_by_name(button, "clicked"); }
    // Counts entries equal to the whole text, so "dialog ok?" does not match an entry of a dialog
    // with another name.
    size_t Count(const std::string& entry) const { return size_t(std::count(m_log.begin(), m_log.end(), entry)); }

public:
    // Public because the table of ways out reaches it through a reference to this base class,
    // which C++ does not allow a derived test for a protected member.
    GtkWindow* m_parent = nullptr;

protected:
    std::vector<GtkWindow*> m_windows;
    std::vector<std::shared_ptr<CTestDialog>> m_dialogs;
    std::vector<std::string> m_log;
};

TEST_F(DialogControllerGtkTest, AnUnknownTemplateMakesNoDialog)
{
    // Make is called directly, because the Dialog helper would report the null as a failure.
    EXPECT_EQ(OVDialogController::Make("IDD_NOT_THERE"), nullptr);
    auto dialog = Dialog("IDD_CTL_BASIC");
    ASSERT_TRUE(dialog);
    EXPECT_STREQ(gtk_window_get_title(dialog->Window()), "Basic");
    EXPECT_TRUE(OV_IS_DIALOG_PANEL(dialog->Window()));
    EXPECT_TRUE(dialog->WorksWhenModal());
    EXPECT_FALSE(gtk_window_get_resizable(dialog->Window()));
    // The mask is looked up by template name, so a dialog made from one template can answer for
    // another.
    EXPECT_EQ(dialog->StyleMaskOfTemplate("IDD_CTL_RESIZE"), uint32_t(OVWindowTitled | OVWindowClosable | OVWindowResizable));
    EXPECT_TRUE(GTK_IS_ENTRY(dialog->Control("IDC_PATH")));
    EXPECT_EQ(dialog->Control("IDC_NONE"), nullptr);
}

TEST_F(DialogControllerGtkTest, ReturnWithARefusingOKKeepsTheDialogAndRunsNoCompletion)
{
    auto dialog = Dialog("IDD_CTL_BASIC");
    ASSERT_TRUE(dialog);
    dialog->m_bAllowOK = false;
    dialog->BeginSheetForWindow(m_parent, Completion("dialog"));
    ASSERT_TRUE(Mapped(dialog));
    EXPECT_TRUE(OVModalDialogShown());
    EXPECT_EQ(gtk_window_get_transient_for(dialog->Window()), m_parent);
    // Return is pressed from inside the text entry, so the key has to get from the field to the
    // dialog's OK.
    gtk_widget_grab_focus(dialog->Control("IDC_PATH"));
    const std::string xid = Xid(dialog->Window());
    ASSERT_TRUE(GtkTestXDo(xid, {"key", "--window", "WID", "Return"}));
    // A real key travels through the X server and arrives later, unlike an emitted click, so the
    // result has to be waited for.
    ASSERT_TRUE(SpinUntil([&] { return Count("dialog ok?") == 1; }));
    // Gives a completion run by mistake the time to show up in the log before it is compared.
    GtkTestSettle();
    EXPECT_EQ(m_log, (std::vector<std::string>{"dialog ok?"})) << "a refused OK runs no completion";
    EXPECT_TRUE(dialog->Shown());
    EXPECT_TRUE(OVModalDialogShown());
    // The same shown dialog now accepts, which shows that a refusal leaves it fully usable. The
    // log then holds two questions and a single completion.
    dialog->m_bAllowOK = true;
    ASSERT_TRUE(GtkTestXDo(xid, {"key", "--window", "WID", "Return"}));
    ASSERT_TRUE(SpinUntil([&] { return Count("dialog done ok") == 1; }));
    EXPECT_EQ(m_log, (std::vector<std::string>{"dialog ok?", "dialog ok?", "dialog done ok"}));
    EXPECT_FALSE(dialog->Shown());
    EXPECT_FALSE(OVModalDialogShown());
    EXPECT_TRUE(OVShownDialogControllers().empty());
}

TEST_F(DialogControllerGtkTest, TheCompletionRunsExactlyOnceForEveryWayOut)
{
    // One way of ending a dialog and the complete log it must leave. The action is a plain
    // function pointer, so its lambda can capture nothing and gets the fixture and the dialog as
    // arguments.
    struct CWayOut {
        const char* name;
        const char* templateName;
        void (*leave)(DialogControllerGtkTest&, CTestDialog&);
        std::vector<std::string> log;
    };
    // The rows differ in whether the dialog's hook runs before the completion. Closing the window
    // counts as Cancel and runs the hook in the basic template, but in the row without a Cancel
    // button just the completion runs, as it does when the parent is hidden.
    const CWayOut cases[] = {
        {"ok", "IDD_CTL_BASIC", [](DialogControllerGtkTest&, CTestDialog& d) { Click(d.Control("IDOK")); },
         {"dialog ok?", "dialog done ok"}},
        {"cancel", "IDD_CTL_BASIC", [](DialogControllerGtkTest&, CTestDialog& d) { Click(d.Control("IDCANCEL")); },
         {"dialog cancel", "dialog done cancel"}},
        {"escape", "IDD_CTL_BASIC",
         [](DialogControllerGtkTest&, CTestDialog& d) { EXPECT_TRUE(GtkTestXDo(Xid(d.Window()), {"key", "--window", "WID", "Escape"})); },
         {"dialog cancel", "dialog done cancel"}},
        {"close_button_with_cancel", "IDD_CTL_BASIC", [](DialogControllerGtkTest&, CTestDialog& d) { gtk_window_close(d.Window()); },
         {"dialog cancel", "dialog done cancel"}},
        {"close_button_without_cancel", "IDD_CTL_OKONLY", [](DialogControllerGtkTest&, CTestDialog& d) { gtk_window_close(d.Window()); },
         {"dialog done cancel"}},
        {"parent_hidden", "IDD_CTL_BASIC",
         [](DialogControllerGtkTest& t, CTestDialog&) { gtk_widget_set_visible(GTK_WIDGET(t.m_parent), FALSE); },
         {"dialog done cancel"}},
    };
    for (const CWayOut& c : cases) {
        SCOPED_TRACE(c.name);
        m_log.clear();
        // A row may have hidden the parent, so it is shown again and waited for before the next
        // dialog is put over it.
        gtk_window_present(m_parent);
        ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(m_parent)) != FALSE; }));
        auto dialog = Dialog(c.templateName);
        ASSERT_TRUE(dialog);
        dialog->BeginSheetForWindow(m_parent, Completion("dialog"));
        ASSERT_TRUE(Mapped(dialog));
        c.leave(*this, *dialog);
        // The test is "at least as many" rather than "exactly", so that a surplus entry ends the
        // wait and is then reported by the comparison of the logs instead of as a timeout.
        EXPECT_TRUE(SpinUntil([&] { return m_log.size() >= c.log.size() && !dialog->Shown(); }));
        // Anything after the end reaches no completion.
        dialog->Finish(true);
        // The window still exists here because the shared pointer keeps the controller. A second
        // completion from Finish(true) would show as "done ok", one from this close as "done
        // cancel".
        gtk_window_close(dialog->Window());
        // Late events get their chance to add an entry before the log is compared.
        GtkTestSettle();
        EXPECT_EQ(m_log, c.log);
        EXPECT_FALSE(OVModalDialogShown());
        EXPECT_TRUE(OVShownDialogControllers().empty());
    }
}

TEST_F(DialogControllerGtkTest, RadioGroupsAreExclusiveAcrossTheGroupRule)
{
    auto dialog = Dialog("IDD_CTL_BASIC");
    ASSERT_TRUE(dialog);
    const auto active = [&](const char* id) { return gtk_check_button_get_active(GTK_CHECK_BUTTON(dialog->Control(id))) != FALSE; };
    // R1 and R2 form one group, R3 and R4 the next. Switching on R1 and then R3 must leave both
    // on, which would fail if the four were a single group.
    gtk_check_button_set_active(GTK_CHECK_BUTTON(dialog->Control("IDC_R1")), TRUE);
    gtk_check_button_set_active(GTK_CHECK_BUTTON(dialog->Control("IDC_R3")), TRUE);
    EXPECT_TRUE(active("IDC_R1")) << "a radio with \"group\" begins a group of its own";
    EXPECT_TRUE(active("IDC_R3"));
    gtk_check_button_set_active(GTK_CHECK_BUTTON(dialog->Control("IDC_R2")), TRUE);
    // Passes R2 to the click handler a second time, after switching it on above. That makes two
    // commands for R2 in the count below, and the repeated click must not disturb the choice.
    dialog->ControlClicked(dialog->Control("IDC_R2"));
    EXPECT_FALSE(active("IDC_R1"));
    EXPECT_TRUE(active("IDC_R2"));
    EXPECT_TRUE(active("IDC_R3")) << "the other group keeps its choice";
    EXPECT_FALSE(active("IDC_R4"));
    // Clicks of the radios, and of any other control, reach the command hook.
    EXPECT_EQ(Count("dialog IDC_R2"), size_t(1 + 1));
    Click(dialog->Control("IDC_APPLY"));
    EXPECT_EQ(Count("dialog IDC_APPLY"), 1u);
}

/// A dialog written as a model: OK needs a path, Apply fills one in.
class CPathModel : public COVDialogModel {
public:
    using COVDialogModel::COVDialogModel;
    bool DialogOK() override
    {
        // A refusal also changes the model, so that the test can see a change made during a failed
        // OK arrive in the widgets.
        if (Text("IDC_PATH").empty()) {
            SetEnabled("IDC_APPLY", true);
            return false;
        }
        // Set on acceptance alone, so an empty value means that no OK has gone through.
        m_taken = Text("IDC_PATH");
        return true;
    }
    // The model gets the control's id and no widget: it changes its own text, and the binding has
    // to carry that to the field.
    void DialogCommand(const std::string& id) override
    {
        if (id == "IDC_APPLY")
            SetText("IDC_PATH", "applied");
    }
    std::string m_taken;
};

TEST_F(DialogControllerGtkTest, AModelIsBoundToTheWidgetsBothWays)
{
    // The base's hooks run the model's.
    auto dialog = OVDialogController::Make("IDD_CTL_BASIC");
    ASSERT_TRUE(dialog);
    // The model is built from the template the dialog was made from, so the ids of both agree.
    // Dereferencing the lookup is fine here because Make returns null for an unknown template, and
    // the dialog has just been checked.
    auto model = std::make_shared<CPathModel>(*OVDialogTemplate::TemplateNamed("IDD_CTL_BASIC"));
    model->SetCheck("IDC_R3", 1);
    model->SetEnabled("IDC_APPLY", false);
    // Bound after the model was given its state and before the dialog is shown, so the checks that
    // follow see what binding alone copies into the widgets.
    dialog->BindModel(model);
    const auto active = [&](const char* id) { return gtk_check_button_get_active(GTK_CHECK_BUTTON(dialog->Control(id))) != FALSE; };
    // The model into the widgets.
    EXPECT_TRUE(active("IDC_R3"));
    EXPECT_FALSE(gtk_widget_get_sensitive(dialog->Control("IDC_APPLY")));
    dialog->BeginSheetForWindow(m_parent, Completion("dialog"));
    ASSERT_TRUE(Mapped(dialog));
    // OK refused by the model: the dialog stays, the model's change shows.
    Click(dialog->Control("IDOK"));
    EXPECT_TRUE(dialog->Shown());
    EXPECT_TRUE(gtk_widget_get_sensitive(dialog->Control("IDC_APPLY")));
    // The widgets into the model: typing, a radio of the first group.
    gtk_editable_set_text(GTK_EDITABLE(dialog->Control("IDC_PATH")), "typed");
    // Read without spinning the loop: the binding updates the model while the field's change is
    // being signalled.
    EXPECT_EQ(model->Text("IDC_PATH"), "typed");
    gtk_check_button_set_active(GTK_CHECK_BUTTON(dialog->Control("IDC_R2")), TRUE);
    EXPECT_EQ(model->Check("IDC_R2"), 1);
    EXPECT_EQ(model->Check("IDC_R1"), 0);
    EXPECT_EQ(model->Check("IDC_R3"), 1) << "the other group keeps its choice";
    // A command of the model changes a field.
    Click(dialog->Control("IDC_APPLY"));
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(dialog->Control("IDC_PATH"))), "applied");
    // The second OK is accepted because Apply has filled the path; the first was refused with the
    // path empty.
    Click(dialog->Control("IDOK"));
    EXPECT_EQ(model->m_taken, "applied");
    EXPECT_EQ(model->Outcome(), std::optional<bool>(true));
    // Just one entry is expected, from the completion: this dialog is the plain controller and
    // does not log its hooks.
    EXPECT_EQ(m_log, (std::vector<std::string>{"dialog done ok"}));
}

TEST_F(DialogControllerGtkTest, ABrowseButtonFillsItsFieldWithThePathChosen)
{
    auto dialog = Dialog("IDD_CTL_BASIC");
    ASSERT_TRUE(dialog);
    dialog->BindBrowseInto("IDC_BROWSE", "IDC_PATH");
    dialog->BeginSheetForWindow(m_parent, Completion("dialog"));
    ASSERT_TRUE(Mapped(dialog));
    // The file has to exist on disk, since the chooser is asked to select it in its folder.
    const std::filesystem::path file = GtkTestRoot() / "chosen.txt";
    std::ofstream(file) << "x";
    Click(dialog->Control("IDC_BROWSE"));
    GtkNativeDialog* panel = dialog->BrowsePanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(m_log.empty()) << "a browse button is no command";
    EXPECT_EQ(gtk_native_dialog_get_transient_for(panel), dialog->Window());
    GFile* chosen = g_file_new_for_path(file.c_str());
    EXPECT_TRUE(gtk_file_chooser_set_file(GTK_FILE_CHOOSER(panel), chosen, nullptr));
    g_object_unref(chosen);
    // The chooser selects the file once its folder has been read.
    EXPECT_TRUE(SpinUntil([&] {
        GFile* selected = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(panel));
        // The chooser hands out a new reference at each call, so every poll must release it.
        // Afterwards the pointer is compared with null and not used.
        if (selected)
            g_object_unref(selected);
        return selected != nullptr;
    }));
    // Stands for the user accepting the panel. The handler runs inside this call, so the field is
    // filled when it returns; the test does not touch the panel's pointer after that.
    g_signal_emit_by_name(panel, "response", int(GTK_RESPONSE_ACCEPT));
    EXPECT_EQ(gtk_editable_get_text(GTK_EDITABLE(dialog->Control("IDC_PATH"))), file.string());
    EXPECT_EQ(dialog->BrowsePanel(), nullptr);
    EXPECT_TRUE(dialog->Shown()) << "the dialog goes on";
    std::filesystem::remove(file);
}

TEST_F(DialogControllerGtkTest, AResizableDialogComesBackAtItsKeptSize)
{
    // The work area depends on the screen of the test, so the limits in the table are computed
    // from it instead of being written as numbers.
    const COVRect area = OVVisibleFrameOf(m_parent);
    ASSERT_FALSE(area.Empty());
    const auto base = [](const char* name) { return OVDialogTemplate::TemplateNamed(name)->Size(); };
    const COVSize resize = base("IDD_CTL_RESIZE"), wide = base("IDD_CTL_WIDE");
    struct CSizeCase {
        const char* name;
        const char* templateName;
        std::optional<COVSize> stored;
        int width, height;  // the window's default size (0: none, the template's)
    };
    const int rw = int(resize.width), rh = int(resize.height);
    // A kept size below the template in either direction is dropped as a whole: with a width 10
    // too small, the extra height of 60 is not used either. A template that resizes horizontally
    // takes the kept width alone. A height above the work area is cut to it, here with the width
    // of +10 still applied. The "enlarged" row therefore needs a work area at least 60 higher than
    // the template.
    const CSizeCase cases[] = {
        {"nothing_kept", "IDD_CTL_RESIZE", std::nullopt, 0, 0},
        {"enlarged", "IDD_CTL_RESIZE", COVSize {resize.width + 100, resize.height + 60}, rw + 100, rh + 60},
        {"narrower_ignored", "IDD_CTL_RESIZE", COVSize {resize.width - 10, resize.height + 60}, 0, 0},
        {"lower_ignored", "IDD_CTL_RESIZE", COVSize {resize.width + 10, resize.height - 1}, 0, 0},
        {"horizontal_keeps_its_height", "IDD_CTL_WIDE", COVSize {wide.width + 80, wide.height + 50}, int(wide.width) + 80,
         int(wide.height)},
        {"taller_than_the_work_area", "IDD_CTL_RESIZE", COVSize {resize.width + 10, area.height + 500}, rw + 10, int(area.height)},
    };
    for (const CSizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        OVUserDefaults& defaults = OVUserDefaults::Standard();
        defaults.Remove("OVDialogSizes");
        // The size must be stored before the dialog asks for it. It is written into an empty
        // object, so no other template has an entry, and without a stored size the key stays
        // absent.
        if (c.stored)
            defaults.SetJson("OVDialogSizes", OVDialogSizesWith("{}", c.templateName, *c.stored));
        auto dialog = Dialog(c.templateName);
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(gtk_window_get_resizable(dialog->Window()));
        // Before the window is shown, its default size is the one restored (once shown, the
        // toolkit keeps the size it has there).
        dialog->BeginResizeLayout(m_parent);
        int width = 0, height = 0;
        gtk_window_get_default_size(dialog->Window(), &width, &height);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
    }
}

TEST_F(DialogControllerGtkTest, AnEnlargedDialogReopensEnlarged)
{
    auto first = Dialog("IDD_CTL_RESIZE");
    ASSERT_TRUE(first);
    first->BeginSheetForWindow(m_parent, nullptr);
    ASSERT_TRUE(Mapped(first));
    // The template's size is taken from the view, and the expected sizes below are offsets from
    // it: 90 wider and 40 higher.
    const COVSize base = ResizeBaseSize(first->DialogView());
    gtk_window_set_default_size(first->Window(), int(base.width) + 90, int(base.height) + 40);
    // The toolkit applies a new size in a later layout pass, so the frame of OK may be read only
    // after this wait.
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_width(GTK_WIDGET(first->DialogView())) == int(base.width) + 90; }));
    // The rules move OK with the window's right and bottom edges.
    const COVRect ok = FrameOf(first->DialogView(), first->Control("IDOK"));
    Click(first->Control("IDOK"));
    const std::optional<std::string> sizes = OVUserDefaults::Standard().Json("OVDialogSizes");
    ASSERT_TRUE(sizes);
    EXPECT_EQ(OVDialogSizeIn(*sizes, "IDD_CTL_RESIZE"), (COVSize {base.width + 90, base.height + 40}));
    // A new controller, so the larger size can reach it only through the stored defaults.
    auto again = Dialog("IDD_CTL_RESIZE");
    ASSERT_TRUE(again);
    again->BeginSheetForWindow(m_parent, nullptr);
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_width(GTK_WIDGET(again->DialogView())) == int(base.width) + 90; }));
    EXPECT_EQ(gtk_widget_get_height(GTK_WIDGET(again->DialogView())), int(base.height) + 40);
    // The same x for OK shows that the layout rules were applied to the restored size, not merely
    // that the window is larger.
    EXPECT_EQ(FrameOf(again->DialogView(), again->Control("IDOK")).x, ok.x);
}

TEST_F(DialogControllerGtkTest, ADialogOverADialogEndsFirst)
{
    auto outer = Dialog("IDD_CTL_BASIC", "outer");
    auto inner = Dialog("IDD_CTL_OKONLY", "inner");
    ASSERT_TRUE(outer && inner);
    outer->BeginSheetForWindow(m_parent, Completion("outer"));
    ASSERT_TRUE(Mapped(outer));
    // The inner dialog's parent is the outer dialog's window, and this chain decides which one
    // must end first.
    inner->BeginSheetForWindow(outer->Window(), Completion("inner"));
    ASSERT_TRUE(Mapped(inner));
    EXPECT_EQ(gtk_window_get_transient_for(inner->Window()), outer->Window());
    // Closing the inner one returns to the outer one, still modal.
    gtk_window_close(inner->Window());
    // Checked at once, because the close request is handled inside the call. The inner template
    // has no Cancel button, so no "inner cancel" comes before the completion.
    EXPECT_EQ(m_log, (std::vector<std::string>{"inner done cancel"}));
    EXPECT_EQ(OVModalDialogWindows(), (std::vector<GtkWindow*>{outer->Window()}));
    EXPECT_TRUE(outer->Shown());
    // Again, then the outer one closes with the inner one up: two completions, inner first.
    m_log.clear();
    // A controller that has ended can be shown again, and its new completion runs once more.
    inner->BeginSheetForWindow(outer->Window(), Completion("inner"));
    ASSERT_TRUE(Mapped(inner));
    Click(outer->Control("IDOK"));
    // The outer dialog is asked first, while the inner one is still up. After it accepts, the
    // inner one ends as Cancel, and then the outer completion runs with its own result.
    EXPECT_EQ(m_log, (std::vector<std::string>{"outer ok?", "inner done cancel", "outer done ok"}));
    EXPECT_FALSE(OVModalDialogShown());
}

TEST_F(DialogControllerGtkTest, ClosingTheDocumentWindowUnderADialogGivesTheCancelCompletion)
{
    GtkWindow* document = Window("document", 400, 300);
    auto outer = Dialog("IDD_CTL_BASIC", "outer");
    auto inner = Dialog("IDD_CTL_OKONLY", "inner");
    ASSERT_TRUE(outer && inner);
    // The completion holds the document weakly: it may be gone when Cancel arrives.
    auto weak = std::make_shared<GWeakRef>();
    // A GWeakRef is registered by its address and must not be moved or copied, so it lives on the
    // heap and the completion shares the pointer to it.
    g_weak_ref_init(weak.get(), document);
    outer->BeginSheetForWindow(document, [this, weak](bool ok) {
        // Returns a strong reference or null. A reference that was obtained has to be released, or
        // the document would never be freed.
        GObject* still = static_cast<GObject*>(g_weak_ref_get(weak.get()));
        m_log.push_back(std::string("outer done ") + (ok ? "ok" : "cancel"));
        if (still)
            g_object_unref(still);
    });
    ASSERT_TRUE(Mapped(outer));
    inner->BeginSheetForWindow(outer->Window(), Completion("inner"));
    ASSERT_TRUE(Mapped(inner));
    // The test destroys this window itself, so TearDown must no longer find it in the list.
    std::erase(m_windows, document);
    gtk_window_destroy(document);
    // Both dialogs have ended by the time the destroy call returns, innermost first, so no wait is
    // needed.
    EXPECT_EQ(m_log, (std::vector<std::string>{"inner done cancel", "outer done cancel"}));
    EXPECT_FALSE(OVModalDialogShown());
    EXPECT_TRUE(OVShownDialogControllers().empty()) << "no controller stays in the shown set";
    // Cleared last, since the completion reads the weak reference while the document is being
    // destroyed.
    g_weak_ref_clear(weak.get());
}

TEST_F(DialogControllerGtkTest, CompletionsMayShowADialogOrCloseTheParent)
{
    GtkWindow* document = Window("document", 400, 300);
    auto first = Dialog("IDD_CTL_BASIC", "first");
    ASSERT_TRUE(first);
    // Declared outside the completion so that the test can go on with the dialog that the
    // completion makes.
    std::shared_ptr<CTestDialog> second;
    first->BeginSheetForWindow(document, [&](bool) {
        m_log.push_back("first done");
        second = Dialog("IDD_CTL_OKONLY", "second");
        second->BeginSheetForWindow(document, [&, document](bool) {
            m_log.push_back("second done");
            // The second completion destroys the window its own dialog was shown over. The
            // controller must bear losing its parent at that moment and must not count it as
            // another way out.
            std::erase(m_windows, document);
            gtk_window_destroy(document);
        });
    });
    ASSERT_TRUE(Mapped(first));
    Click(first->Control("IDOK"));
    ASSERT_TRUE(second);
    ASSERT_TRUE(Mapped(second));
    // The first dialog has already left the modal list although the second was shown from within
    // its completion.
    EXPECT_EQ(OVModalDialogWindows(), (std::vector<GtkWindow*>{second->Window()}));
    Click(second->Control("IDOK"));
    EXPECT_EQ(m_log, (std::vector<std::string>{"first ok?", "first done", "second ok?", "second done"}));
    EXPECT_FALSE(OVModalDialogShown());
}

TEST_F(DialogControllerGtkTest, AFreeDialogEndsAsCancelWhenClosed)
{
    auto dialog = Dialog("IDD_CTL_OKONLY");
    ASSERT_TRUE(dialog);
    dialog->ShowDialogWithCompletion(Completion("dialog"));
    ASSERT_TRUE(Mapped(dialog));
    EXPECT_FALSE(OVModalDialogShown()) << "a free dialog is not modal";
    // A free dialog is not modal but is still in the shown set, and that is how TearDown finds it
    // if a test stops early.
    EXPECT_EQ(OVShownDialogControllers().size(), 1u);
    gtk_window_close(dialog->Window());
    EXPECT_EQ(m_log, (std::vector<std::string>{"dialog done cancel"}));
    EXPECT_TRUE(OVShownDialogControllers().empty());
    EXPECT_FALSE(dialog->Shown());
}

TEST_F(DialogControllerGtkTest, ADialogStandsOverItsParent)
{
    GtkWindow* document = Window("document", 600, 500);
    const COVRect area = OVVisibleFrameOf(document);
    // Placed at an offset from the work area's corner, so that a dialog put at the corner or in
    // the middle of the screen would not pass by chance.
    ASSERT_TRUE(OVPlaceWindow(document, {area.x + 40, area.y + 30, 600, 500}));
    // The window manager moves the window later, so the test waits until the new position is
    // reported.
    ASSERT_TRUE(SpinUntil([&] { return OVWindowFrame(document).x == area.x + 40; }));
    auto dialog = Dialog("IDD_CTL_BASIC");
    ASSERT_TRUE(dialog);
    dialog->BeginSheetForWindow(document, nullptr);
    ASSERT_TRUE(Mapped(dialog));
    // The expected place is computed from the frame the parent really has, not from the size that
    // was asked for.
    const COVRect parent = OVWindowFrame(document);
    ASSERT_TRUE(SpinUntil([&] {
        const COVRect own = OVWindowFrame(dialog->Window());
        // The dialog is centred across the parent and stands 60 below its top, or less when there
        // is little room. In a parent 500 high, a dialog 200 high has half of 300, so 150, and
        // gets 60; one 420 high has half of 80 and gets 40. One pixel of difference is allowed for
        // halves. An empty frame means the position is not known yet, so the wait goes on.
        return !own.Empty() && std::abs(own.x - (parent.x + (parent.width - own.width) / 2)) <= 1 &&
               std::abs(own.y - (parent.y + std::min(60.0, (parent.height - own.height) / 2))) <= 1;
    })) << OVWindowFrame(dialog->Window()).x << "," << OVWindowFrame(dialog->Window()).y;
}

}  // namespace
