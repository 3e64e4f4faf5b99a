// A template built into real GTK content in a window under Xvfb: every control at its place
// with its identifier, radio groups with their own actions, access keys with Alt typed through
// xdotool, the resize rules as the window grows, and the view's minimum size.

#include "app/dialogs/gtk/build_content.h"
#include "app/dialogs/gtk/dialog_popup.h"
#include "app/dialogs/gtk/dialog_toolkit.h"
#include "app/dialogs/model/text_measure.h"
#include "tests/app/shell/gtk/gtk_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

// From GDK's X11 header, whose macros clash with GoogleTest's names.
extern "C" unsigned long gdk_x11_surface_get_xid(GdkSurface* surface);

namespace {

using namespace ov::gtk;

// Builds the template IDD_TEST_VIEW into a live window for each test and records every click the
// view reports in m_clicks, so that a test can act and then compare the whole list in order. Tests
// act either by calling GTK directly, where the result can be checked at once, or by sending real
// keys, where they must wait for an effect. Because keys arrive later, a key that should do
// nothing is followed by one with a visible effect. A second fixture and a plain test build their
// own windows for a pop-up list that changes its font and for a view taken out of its window.
class DialogViewGtkTest : public ::testing::Test {
protected:
    // The order matters: the dialogs path must be set before the template is looked up, and the
    // window must be on screen before its X id is read. A failed ASSERT leaves early with m_window
    // still null, which TearDown allows for.
    void SetUp() override
    {
        OV_REQUIRE_DISPLAY();
        OVInstallDialogToolkit();
        OVDialogTemplate::SetDialogsPath(std::string(OV_TEST_DATA_DIR) + "/app/dialogs/gtk/dialogs.json");
        const auto dialog = OVDialogTemplate::TemplateNamed("IDD_TEST_VIEW");
        ASSERT_TRUE(dialog);
        // The template is a local of SetUp, so its size is kept for the later check of the view's
        // minimum width.
        m_size = dialog->Size();
        // An entry is the control's identifier, a space and the action with its colon, for example
        // "IDOK controlClicked:".
        m_view = MakeViewWithTarget(*dialog, [this](const COVControlClick& click) { m_clicks.push_back(click.id + " " + click.action); });
        m_window = GTK_WINDOW(gtk_window_new());
        // Without decorations the view fills the window, so a test can add 50 to the view's own
        // width, set that as the window's size and expect the view to grow by exactly 50.
        gtk_window_set_decorated(m_window, FALSE);
        gtk_window_set_child(m_window, GTK_WIDGET(m_view));
        gtk_window_present(m_window);
        // A mapped widget can still lack an allocation, and the position checks need real sizes,
        // so both are awaited.
        ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(m_view)) && gtk_widget_get_width(GTK_WIDGET(m_view)) > 0; }));
        GtkTestSettle();
        m_xid = std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(m_window))));
        // Anything recorded while the window came up is dropped, so the click counts in the tests
        // start at zero.
        m_clicks.clear();
    }
    // Runs after a failed test too, and puts back the dialogs path, which is shared by the whole
    // process and would otherwise carry over into the next test.
    void TearDown() override
    {
        if (m_window)
            gtk_window_destroy(m_window);
        OVDialogTemplate::SetDialogsPath(std::nullopt);
        GtkTestSettle();
    }

    GtkWidget* C(const char* id) { return Control(m_view, id); }
    // Gives the allocated rectangle in the view's coordinates, the same ones FrameOf uses, so the
    // two can be compared. The check is an EXPECT because GoogleTest's ASSERT macros cannot be
    // used in a function that returns a value.
    graphene_rect_t Bounds(GtkWidget* w)
    {
        graphene_rect_t bounds;
        EXPECT_TRUE(gtk_widget_compute_bounds(w, GTK_WIDGET(m_view), &bounds));
        return bounds;
    }
    // All the keys go into one xdotool call, so they arrive in the order given. The call does not
    // show that the window has handled them, so callers wait for an effect. A failed ASSERT here
    // ends only this helper, not the test that called it.
    void Keys(std::vector<std::string> keys)
    {
        std::vector<std::string> args{"key", "--window", "WID"};
        args.insert(args.end(), keys.begin(), keys.end());
        ASSERT_TRUE(GtkTestXDo(m_xid, args));
    }
    /// Types keys and waits (on a busy machine as long as it takes) until clicks were recorded.
    void KeysUntilClicks(std::vector<std::string> keys, size_t clicks)
    {
        Keys(std::move(keys));
        // The count is the total since m_clicks was last cleared, not the number of new clicks.
        // Surplus clicks pass here and are caught by the caller's comparison of the full list.
        EXPECT_TRUE(SpinUntil([&] { return m_clicks.size() >= clicks; })) << m_clicks.size() << " clicks";
    }
    /// Types a key that should do nothing, then one that clicks the Tick box: once that click
    /// arrived, the first key has been handled too.
    void KeysThenTick(const char* key)
    {
        // If the first key did click something, the wait may end on that click, but its entry is
        // then in m_clicks and the caller's exact comparison fails.
        const size_t before = m_clicks.size();
        Keys({key, "alt+t"});
        EXPECT_TRUE(SpinUntil([&] { return m_clicks.size() > before; }));
    }

    OvDialogView* m_view = nullptr;
    GtkWindow* m_window = nullptr;
    COVSize m_size;
    std::string m_xid;
    std::vector<std::string> m_clicks;
};

TEST_F(DialogViewGtkTest, EveryControlStandsAtItsFrameWithItsIdentifier)
{
    EXPECT_TRUE(GTK_IS_ENTRY(C("IDC_NAME")));
    EXPECT_TRUE(GTK_IS_PASSWORD_ENTRY(C("IDC_SECRET")));
    EXPECT_TRUE(GTK_IS_FRAME(C("IDC_GROUP")));
    EXPECT_EQ(IdOfControl(m_view, C("IDC_TICK")), "IDC_TICK");
    EXPECT_EQ(Control(m_view, "IDC_NONE"), nullptr);
    // The unknown kind keeps its place and identifier, hidden.
    ASSERT_NE(C("IDC_ODD"), nullptr);
    EXPECT_FALSE(gtk_widget_get_visible(C("IDC_ODD")));
    EXPECT_FALSE(gtk_widget_get_visible(C("IDC_HIDDEN_FIELD")));
    EXPECT_FALSE(gtk_widget_get_sensitive(C("IDC_DELETE")));
    // The group box is drawn under the controls inside it.
    EXPECT_EQ(gtk_widget_get_first_child(GTK_WIDGET(m_view)), C("IDC_GROUP"));

    const COVRect name = FrameOf(m_view, C("IDC_NAME"));
    const graphene_rect_t bounds = Bounds(C("IDC_NAME"));
    // Frames may fall between pixels (a field is centred on its template line); the
    // allocation rounds them.
    EXPECT_EQ(bounds.origin.x, float(std::lround(name.x)));
    EXPECT_EQ(bounds.origin.y, float(std::lround(name.y)));
    EXPECT_EQ(bounds.size.width, float(std::lround(name.width)));
    // The stepper sits 2 points right of its field, at the field's top; typing moves it.
    const COVRect spin = FrameOf(m_view, C("IDC_SPIN"));
    EXPECT_EQ(spin.x, name.Right() + 2);
    EXPECT_EQ(spin.y, name.y);
    // Setting the text from code is enough to move the stepper; no key press or focus change is
    // needed.
    gtk_editable_set_text(GTK_EDITABLE(C("IDC_NAME")), "41");
    EXPECT_EQ(StepperValue(C("IDC_SPIN")), 41);

    // OK ends at the right of the button row, and the view never takes less than its base size.
    EXPECT_GT(FrameOf(m_view, C("IDOK")).x, FrameOf(m_view, C("IDCANCEL")).x);
    EXPECT_EQ(DefaultButtonOf(m_view), C("IDOK"));
    EXPECT_EQ(CancelButtonOf(m_view), C("IDCANCEL"));
    int minimum = 0, natural = 0;
    gtk_widget_measure(GTK_WIDGET(m_view), GTK_ORIENTATION_HORIZONTAL, -1, &minimum, &natural, nullptr, nullptr);
    // GTK measures in whole pixels, so a fractional template width is rounded up: 300.25 would
    // need 301.
    EXPECT_EQ(minimum, int(std::ceil(m_size.width)));
}

// One press of a stepper's Up button after a text typed into its field: the stepper counts in
// 64 bits up to its maximum (1,000,000 unless set) and never lowers a value at it.
TEST_F(DialogViewGtkTest, StepperUpStopsAtItsMaximum)
{
    // The expected number is checked twice, as the stepper's value and as the text written back
    // into the field. With the maximum 2147483647, the largest signed 32-bit number, 5000000
    // becomes 5000001, while the maximum itself and 99999999999 both end at the maximum. The text
    // -3 gives 1, not -2, so a negative text is not simply raised by one.
    struct CCase {
        int64_t max;  // 0: the default maximum
        const char* text;
        int64_t after;
    };
    const CCase cases[] = {
        {0, "41", 42},
        {0, "5000000", 1000000},
        {2147483647, "2147483647", 2147483647},
        {2147483647, "5000000", 5000001},
        {2147483647, "99999999999", 2147483647},
        {2147483647, "-3", 1},
    };
    GtkWidget* spin = C("IDC_SPIN");
    // The Up button is found by position as the stepper's first child. The next check proves only
    // that it is a button; that it counts upwards shows in the results.
    GtkWidget* up = gtk_widget_get_first_child(spin);
    ASSERT_TRUE(GTK_IS_BUTTON(up));
    for (const CCase& c : cases) {
        // All cases share one stepper, so the maximum is set each time; otherwise a case would
        // inherit the one before it. The table's 0 is replaced here and never reaches the stepper.
        OVSetStepperMaximum(spin, c.max ? c.max : 1000000);
        gtk_editable_set_text(GTK_EDITABLE(C("IDC_NAME")), c.text);
        // Emitting the signal runs its handlers before the call returns, so the checks below need
        // no wait.
        g_signal_emit_by_name(up, "clicked");
        EXPECT_EQ(StepperValue(spin), c.after) << c.max << " " << c.text;
        EXPECT_EQ(gtk_editable_get_text(GTK_EDITABLE(C("IDC_NAME"))), std::to_string(c.after)) << c.max << " " << c.text;
    }
}

TEST_F(DialogViewGtkTest, RadioGroupsAreExclusiveEachWithItsOwnAction)
{
    // One group is asked for through its first member and the other through its last: both give
    // the full group in the same order.
    EXPECT_EQ(RadioGroupOf(C("IDC_R1")), (std::vector<GtkWidget*>{C("IDC_R1"), C("IDC_R2")}));
    EXPECT_EQ(RadioGroupOf(C("IDC_R4")), (std::vector<GtkWidget*>{C("IDC_R3"), C("IDC_R4")}));
    gtk_check_button_set_active(GTK_CHECK_BUTTON(C("IDC_R1")), TRUE);
    gtk_check_button_set_active(GTK_CHECK_BUTTON(C("IDC_R4")), TRUE);
    // Turning R3 on turns R4 off, yet only R3 is recorded: three activations make three entries,
    // and losing the mark is not a click. R1 stays on because it belongs to the other group.
    gtk_check_button_set_active(GTK_CHECK_BUTTON(C("IDC_R3")), TRUE);
    EXPECT_TRUE(gtk_check_button_get_active(GTK_CHECK_BUTTON(C("IDC_R1"))));
    EXPECT_FALSE(gtk_check_button_get_active(GTK_CHECK_BUTTON(C("IDC_R4"))));
    EXPECT_EQ(m_clicks, (std::vector<std::string>{"IDC_R1 controlClicked:", "IDC_R4 controlClickedOVRadioGroup2:",
                                                  "IDC_R3 controlClickedOVRadioGroup2:"}));
}

TEST_F(DialogViewGtkTest, AltAndALetterClicksAButtonOrFocusesTheFieldALabelNames)
{
    KeysUntilClicks({"alt+s"}, 1);
    EXPECT_EQ(m_clicks, (std::vector<std::string>{"IDOK controlClicked:"}));
    Keys({"alt+n"});
    const auto nameFocused = [&] {
        GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(m_window));
        // The focus inside a GTK entry usually rests on an inner text widget, so a focused
        // descendant counts as the field having the focus.
        return focus && (focus == C("IDC_NAME") || gtk_widget_is_ancestor(focus, C("IDC_NAME")));
    };
    EXPECT_TRUE(SpinUntil(nameFocused));
    m_clicks.clear();
    KeysThenTick("alt+d");  // a disabled button's key passes on
    EXPECT_EQ(m_clicks, (std::vector<std::string>{"IDC_TICK controlClicked:"}));
    EXPECT_TRUE(gtk_check_button_get_active(GTK_CHECK_BUTTON(C("IDC_TICK"))));
    // Keys are off while the dialog turns them off: Alt+S does nothing (the letter typed after
    // it arrives, so it was handled).
    SetAccessKeysDisabled(m_view, [] { return true; });
    m_clicks.clear();
    // The field is emptied and focused first, so that a text of exactly "x" proves the second key
    // arrived and Alt+S left no letter behind.
    gtk_editable_set_text(GTK_EDITABLE(C("IDC_NAME")), "");
    gtk_widget_grab_focus(C("IDC_NAME"));
    Keys({"alt+s", "x"});
    EXPECT_TRUE(SpinUntil([&] { return std::string(gtk_editable_get_text(GTK_EDITABLE(C("IDC_NAME")))) == "x"; }));
    EXPECT_TRUE(m_clicks.empty());
}

TEST_F(DialogViewGtkTest, ReturnInAFieldClicksTheDefaultButtonAndEscapeTheCancelButton)
{
    EXPECT_EQ(gtk_window_get_default_widget(m_window), C("IDOK"));
    gtk_widget_grab_focus(C("IDC_NAME"));
    GtkTestSettle();
    KeysUntilClicks({"Return"}, 1);
    // The list still holds the click from Return, so the wait is for two entries.
    KeysUntilClicks({"Escape"}, 2);
    EXPECT_EQ(m_clicks, (std::vector<std::string>{"IDOK controlClicked:", "IDCANCEL controlClicked:"}));
    m_clicks.clear();
    gtk_widget_set_sensitive(C("IDCANCEL"), FALSE);
    KeysThenTick("Escape");
    EXPECT_EQ(m_clicks, (std::vector<std::string>{"IDC_TICK controlClicked:"})) << "a disabled Escape button is not clicked";
}

TEST_F(DialogViewGtkTest, HoldingAltUnderlinesTheKeyedLetters)
{
    gtk_widget_grab_focus(C("IDC_NAME"));
    // This holds Alt down on the X server until the keyup below. The checks in between are
    // EXPECTs, which do not end the test, so a failure there still lets the key be released.
    ASSERT_TRUE(GtkTestXDo(m_xid, {"keydown", "--window", "WID", "alt"}));
    EXPECT_TRUE(SpinUntil([&] { return Underlined(m_view); }));
    PangoAttrList* attributes = gtk_label_get_attributes(TextLabelOf(C("IDOK")));
    EXPECT_NE(attributes, nullptr);
    ASSERT_TRUE(GtkTestXDo(m_xid, {"keyup", "--window", "WID", "alt"}));
    EXPECT_TRUE(SpinUntil([&] { return !Underlined(m_view); }));
    // The underline is carried by the label's attribute list, and releasing Alt removes the list
    // altogether instead of leaving an empty one.
    EXPECT_EQ(gtk_label_get_attributes(TextLabelOf(C("IDOK"))), nullptr);
}

TEST_F(DialogViewGtkTest, TheResizeRulesMoveAndStretchAsTheWindowGrows)
{
    EXPECT_TRUE(HasResizeLayout(m_view));
    EXPECT_FALSE(ResizesHorizontallyOnly(m_view));
    const COVRect ok0 = FrameOf(m_view, C("IDOK")), name0 = FrameOf(m_view, C("IDC_NAME")), tick0 = FrameOf(m_view, C("IDC_TICK"));
    // The starting frames are taken before the layout begins and before the window grows, so the
    // differences below come from the resize rules alone.
    BeginResizeLayout(m_view);
    ASSERT_TRUE(ResizeLayoutActive(m_view));
    const int width = gtk_widget_get_width(GTK_WIDGET(m_view)), height = gtk_widget_get_height(GTK_WIDGET(m_view));
    gtk_window_set_default_size(m_window, width + 50, height + 40);
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_width(GTK_WIDGET(m_view)) == width + 50; }));
    GtkTestSettle();
    const COVRect ok = FrameOf(m_view, C("IDOK")), name = FrameOf(m_view, C("IDC_NAME"));
    EXPECT_EQ(ok.x, ok0.x + 50);
    EXPECT_EQ(ok.y, ok0.y + 40);
    EXPECT_EQ(name.width, name0.width + 50);
    EXPECT_EQ(name.x, name0.x);
    EXPECT_EQ(FrameOf(m_view, C("IDC_TICK")), tick0) << "a rule of category 2 does not apply in category 0";
    // FrameOf gives the position the rules worked out; this checks that the widget was really
    // placed there, rounded to whole pixels.
    EXPECT_EQ(Bounds(C("IDOK")).origin.x, float(std::lround(ok.x)));
    EndResizeLayout(m_view);
    EXPECT_FALSE(ResizeLayoutActive(m_view));
}

TEST_F(DialogViewGtkTest, RulesSetByCodeHiddenControlsAndTheBaseSize)
{
    EXPECT_EQ(TemplateName(m_view), "IDD_TEST_VIEW");
    // IDC_NONE names no control in this view; such a name is passed over and the rest of the list
    // still applies.
    HideControls(m_view, {"IDC_TICK", "IDC_NONE"});
    EXPECT_FALSE(gtk_widget_get_visible(C("IDC_TICK")));
    EXPECT_TRUE(gtk_widget_get_visible(C("IDC_NAME")));
    // Rules set by code replace the template's; a category picks its rules.
    SetResizeRules(m_view, std::vector<COVResizeRule>{{"IDC_TICK", 0x1, 2}});
    EXPECT_TRUE(HasResizeLayout(m_view));
    BeginResizeLayout(m_view);
    EXPECT_FALSE(ResizeLayoutActive(m_view)) << "category 0 takes no rule of category 2";
    SetResizeCategory(m_view, 2);
    EXPECT_EQ(ResizeCategory(m_view), 2u);
    // The layout is begun again after the category changed, since the earlier call found no rule
    // to apply and left it inactive.
    BeginResizeLayout(m_view);
    EXPECT_TRUE(ResizeLayoutActive(m_view));
    EXPECT_EQ(ResizeBaseSize(m_view), (COVSize{double(gtk_widget_get_width(GTK_WIDGET(m_view))), double(gtk_widget_get_height(GTK_WIDGET(m_view)))}));
    // An empty list and no list differ: the empty one replaces the template's rules with none, so
    // there is no resize layout, while nullopt below drops the override and the template's rules
    // count again.
    SetResizeRules(m_view, std::vector<COVResizeRule>{});
    EXPECT_FALSE(HasResizeLayout(m_view));
    SetResizeRules(m_view, std::nullopt);
    EXPECT_TRUE(HasResizeLayout(m_view)) << "back to the template's rules";
    EXPECT_FALSE(ResizesHorizontallyOnly(m_view));
    EXPECT_TRUE(::ResizesHorizontallyOnly("IDD_WIDE_ONLY"));
}

TEST_F(DialogViewGtkTest, APopUpListShrinksItsFontForLongTitlesAndTipsACutTitle)
{
    OvDialogPopUp* popUp = OVNewDialogPopUp();
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_set_size_request(GTK_WIDGET(popUp), 120, -1);
    gtk_box_append(GTK_BOX(box), GTK_WIDGET(popUp));
    GtkWindow* window = GTK_WINDOW(gtk_window_new());
    gtk_window_set_child(window, box);
    gtk_window_present(window);
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_width(GTK_WIDGET(popUp)) > 0; }));
    const double base = OVDialogTextMeasure().FontSize();
    SetItems(popUp, {"One", "Two"});
    EXPECT_EQ(FontSizeOf(popUp), base);
    EXPECT_EQ(CutTitle(popUp), "");
    const std::string longTitle = "A title far too long for a list of this width, at any size";
    SetItems(popUp, {"One", longTitle});
    gtk_drop_down_set_selected(DropDownOf(popUp), 1);
    EXPECT_EQ(FontSizeOf(popUp), base) << "no size fits: the dialog font";
    // CutTitle gives the full text of the selected title when it does not fit, and an empty string
    // when nothing is cut, as with the short titles above.
    EXPECT_EQ(CutTitle(popUp), longTitle);
    EXPECT_TRUE(SpinUntil([&] { return gtk_widget_get_tooltip_text(GTK_WIDGET(popUp)) != nullptr; }));
    EXPECT_STREQ(gtk_widget_get_tooltip_text(GTK_WIDGET(popUp)), longTitle.c_str());
    gtk_window_destroy(window);
}

TEST_F(DialogViewGtkTest, APasswordReachesNeitherThePrimarySelectionNorAnotherField)
{
    gtk_widget_grab_focus(C("IDC_SECRET"));
    GtkTestSettle();
    ASSERT_TRUE(GtkTestXDo(m_xid, {"type", "--window", "WID", "hunter2"}));
    ASSERT_TRUE(SpinUntil([&] { return std::string(gtk_editable_get_text(GTK_EDITABLE(C("IDC_SECRET")))) == "hunter2"; }));
    // Selecting text in an ordinary entry on X11 offers it as the primary selection, for any
    // program to paste with the middle button. Selecting all here is what would expose the
    // password.
    Keys({"ctrl+a"});
    GtkTestSettle();
    GdkClipboard* primary = gdk_display_get_primary_clipboard(gtk_widget_get_display(GTK_WIDGET(m_view)));
    // The callback writes into this local through a pointer, so the test has to stay in this scope
    // until done is set.
    struct CRead {
        bool done = false;
        std::string text;
    } read;
    gdk_clipboard_read_text_async(primary, nullptr, [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* r = static_cast<CRead*>(data);
        // A null result means the selection held no text to read. The string then stays empty and
        // the check passes, which is the wanted outcome; a text that does come back belongs to the
        // caller and is freed.
        if (char* text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, nullptr)) {
            r->text = text;
            g_free(text);
        }
        r->done = true;
    }, &read);
    ASSERT_TRUE(SpinUntil([&] { return read.done; }));
    EXPECT_EQ(read.text.find("hunter2"), std::string::npos);
}

TEST_F(DialogViewGtkTest, AScreenReaderHearsTheControlsByTheirTextsAndTheFieldByItsLabel)
{
    const std::string script = std::string(OV_DIALOGS_GTK_TEST_SOURCE) + "/atspi_dialog_names.py";
    // The script runs as a separate process and gets the names to look for as arguments. The list
    // must end with a null pointer, and script must outlive it because argv points into its
    // characters.
    const char* argv[] = {"/usr/bin/python3", script.c_str(), "Name:", "Save", "Tick", "First", nullptr};
    GError* error = nullptr;
    GSubprocess* child = g_subprocess_newv(argv, G_SUBPROCESS_FLAGS_NONE, &error);
    ASSERT_NE(child, nullptr) << (error ? error->message : "");
    EXPECT_TRUE(GtkTestWaitSubprocess(child, "the AT-SPI script " + script));
    g_object_unref(child);
}

// There is no SetUp: the test makes the window itself and stores it in the member, so that it is
// closed even when an ASSERT ends the test halfway.
class DialogPopUpFitTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (m_window)
            gtk_window_destroy(m_window);
        OVDialogTemplate::SetDialogsPath(std::nullopt);
        GtkTestSettle();
    }
    GtkWindow* m_window = nullptr;
};

TEST_F(DialogPopUpFitTest, ATitleThatNeedsAPointLessGetsItAndWideningGivesTheDialogFontBack)
{
    OV_REQUIRE_DISPLAY();
    OVInstallDialogToolkit();
    OVDialogTemplate::SetDialogsPath(std::string(OV_TEST_DATA_DIR) + "/app/dialogs/gtk/dialogs.json");
    const auto dialog = OVDialogTemplate::TemplateNamed("IDD_POPUP_FIT");
    ASSERT_TRUE(dialog);
    OvDialogView* view = MakeViewWithTarget(*dialog, nullptr);
    OvDialogPopUp* popUp = OV_DIALOG_POP_UP(Control(view, "IDC_MODE"));
    m_window = GTK_WINDOW(gtk_window_new());
    gtk_window_set_decorated(m_window, FALSE);
    gtk_window_set_child(m_window, GTK_WIDGET(view));
    gtk_window_present(m_window);
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_width(GTK_WIDGET(popUp)) > 0; }));
    // A title as long as fits one point under the dialog font but not at it.
    const IOVTextMeasure& measure = OVDialogTextMeasure();
    const double base = measure.FontSize(), width = gtk_widget_get_width(GTK_WIDGET(popUp));
    std::string title = "m";
    // The title grows by one letter until it is too wide at the dialog font but fits one point
    // smaller. For a list 120 wide the limit is 121, so the text must measure more than 91 at the
    // base size and at most 91 at the size below. If a letter jumps past that range, the length
    // check ends the loop.
    while (!(measure.TextWidth(title, base) + 30 > width + 1 && measure.TextWidth(title, base - 1) + 30 <= width + 1)) {
        title += "m";
        ASSERT_LT(title.size(), 200u) << "no title between the two sizes";
    }
    SetItems(popUp, {"One", title});
    EXPECT_EQ(FontSizeOf(popUp), base - 1);
    // Without an active resize layout the list would not be stretched by the view's rules when the
    // window widens.
    BeginResizeLayout(view);
    const int viewWidth = gtk_widget_get_width(GTK_WIDGET(view));
    gtk_window_set_default_size(m_window, viewWidth + 80, -1);
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_width(GTK_WIDGET(popUp)) >= int(width) + 80; }));
    // The font may be chosen again only after the new width is in place, so the size is awaited
    // and not read once.
    EXPECT_TRUE(SpinUntil([&] { return FontSizeOf(popUp) == base; })) << FontSizeOf(popUp) << " " << gtk_widget_get_width(GTK_WIDGET(popUp)) << " " << width << " " << measure.TextWidth(title, base);
}

// A view docked in a window that lives on without it: its default button is the window's
// default widget while it is there, and nothing is once it is removed; the window then
// closes with no critical message.
TEST(DialogViewDockTest, ARemovedViewLeavesItsWindowNoDefaultWidget)
{
    OV_REQUIRE_DISPLAY();
    OVInstallDialogToolkit();
    OVDialogTemplate::SetDialogsPath(std::string(OV_TEST_DATA_DIR) + "/app/dialogs/gtk/dialogs.json");
    const auto dialog = OVDialogTemplate::TemplateNamed("IDD_TEST_VIEW");
    ASSERT_TRUE(dialog);
    // From here a critical message from GLib or GTK aborts the process, so a dangling default
    // widget cannot go unnoticed. The usual fatal levels stay in the mask, and the old mask is
    // kept to be put back at the end.
    const GLogLevelFlags fatal = g_log_set_always_fatal(GLogLevelFlags(G_LOG_FATAL_MASK | G_LOG_LEVEL_CRITICAL));
    GtkWindow* window = GTK_WINDOW(gtk_window_new());
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_window_set_child(window, box);
    gtk_box_append(GTK_BOX(box), gtk_label_new("stays"));
    OvDialogView* view = MakeViewWithTarget(*dialog, [](const COVControlClick&) {});
    gtk_box_append(GTK_BOX(box), GTK_WIDGET(view));
    gtk_window_present(window);
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(view)); }));
    GtkWidget* button = DefaultButtonOf(view);
    ASSERT_TRUE(button);
    EXPECT_EQ(gtk_window_get_default_widget(window), button);
    // Removal drops the box's reference and may free the view with its button, so neither pointer
    // is used after this; docking again builds a new view.
    gtk_box_remove(GTK_BOX(box), GTK_WIDGET(view));
    GtkTestSettle();
    EXPECT_EQ(gtk_window_get_default_widget(window), nullptr);
    // Docked again, the button is the default once more.
    OvDialogView* again = MakeViewWithTarget(*dialog, [](const COVControlClick&) {});
    gtk_box_append(GTK_BOX(box), GTK_WIDGET(again));
    // There is no wait here or after the removal below: the default widget changes within the
    // append and remove calls themselves.
    EXPECT_EQ(gtk_window_get_default_widget(window), DefaultButtonOf(again));
    gtk_box_remove(GTK_BOX(box), GTK_WIDGET(again));
    EXPECT_EQ(gtk_window_get_default_widget(window), nullptr);
    gtk_window_destroy(window);
    GtkTestSettle();
    g_log_set_always_fatal(fatal);
    // This test has no fixture, so it resets the shared path itself.
    OVDialogTemplate::SetDialogsPath(std::nullopt);
}

}  // namespace
