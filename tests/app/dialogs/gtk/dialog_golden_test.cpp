// Golden pictures of built dialogs, rendered offscreen with the cairo renderer from the widgets
// of a real window under Xvfb, with the private fontconfig of the widget tests (DejaVu only):
// every kind of control, a German template whose labels widen and shrink, the OK/Cancel/Help
// row mirrored, and the first template widened through its rules.

#include "app/dialogs/gtk/build_content.h"
#include "app/dialogs/gtk/dialog_toolkit.h"
#include "tests/app/shell/gtk/gtk_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using namespace ov::gtk;

/// Runs the main loop until the window has painted one more frame.
void WaitForAFrame(GtkWidget* widget)
{
    bool painted = false;
    GdkFrameClock* clock = gtk_widget_get_frame_clock(widget);
    ASSERT_NE(clock, nullptr);
    const gulong handler = g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
                                                *static_cast<bool*>(data) = true;
                                            }),
                                            &painted);
    gtk_widget_queue_draw(widget);
    EXPECT_TRUE(SpinUntil([&] { return painted; }));
    g_signal_handler_disconnect(clock, handler);
}

class DialogGoldenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OV_REQUIRE_DISPLAY();
        g_object_set(gtk_settings_get_default(), "gtk-cursor-blink", FALSE, "gtk-font-name", "DejaVu Sans 10", nullptr);
        OVInstallDialogToolkit();
        OVDialogTemplate::SetDialogsPath(std::string(OV_TEST_DATA_DIR) + "/app/dialogs/gtk/dialogs.json");
    }
    void TearDown() override
    {
        if (m_window)
            gtk_window_destroy(m_window);
        OVSetStringLanguage(nullptr, nullptr);
        OVDialogTemplate::SetDialogsPath(std::nullopt);
        GtkTestSettle();
    }

    void Show(const char* name)
    {
        const auto dialog = OVDialogTemplate::TemplateNamed(name);
        ASSERT_TRUE(dialog) << name;
        m_view = MakeViewWithTarget(*dialog, nullptr);
        m_window = GTK_WINDOW(gtk_window_new());
        gtk_window_set_decorated(m_window, FALSE);
        gtk_window_set_child(m_window, GTK_WIDGET(m_view));
        gtk_window_present(m_window);
        ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(m_view)) && gtk_widget_get_width(GTK_WIDGET(m_view)) > 0; }));
        gtk_root_set_focus(GTK_ROOT(m_window), nullptr);
        WaitForAFrame(GTK_WIDGET(m_view));
    }

    void ExpectGolden(const char* name)
    {
        GBytes* png = GtkTestRenderPNG(GTK_WIDGET(m_view));
        ASSERT_NE(png, nullptr);
        GtkTestExpectGolden(png, std::filesystem::path(OV_TEST_DATA_DIR) / "app/dialogs/gtk" / (std::string(name) + ".png"));
        g_bytes_unref(png);
    }

    GtkWindow* m_window = nullptr;
    OvDialogView* m_view = nullptr;
};

TEST_F(DialogGoldenTest, EveryKindOfControl)
{
    Show("IDD_GOLDEN_KINDS");
    gtk_check_button_set_inconsistent(GTK_CHECK_BUTTON(Control(m_view, "IDC_MIXED")), TRUE);
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(Control(m_view, "IDC_PROGRESS")), 0.4);
    WaitForAFrame(GTK_WIDGET(m_view));
    ExpectGolden("every_kind");
}

TEST_F(DialogGoldenTest, TheFirstTemplateWidenedThroughItsRules)
{
    Show("IDD_GOLDEN_KINDS");
    BeginResizeLayout(m_view);
    const int width = gtk_widget_get_width(GTK_WIDGET(m_view)), height = gtk_widget_get_height(GTK_WIDGET(m_view));
    gtk_window_set_default_size(m_window, width + 50, height);
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_width(GTK_WIDGET(m_view)) == width + 50; }));
    gtk_root_set_focus(GTK_ROOT(m_window), nullptr);
    WaitForAFrame(GTK_WIDGET(m_view));
    ExpectGolden("every_kind_widened");
}

TEST_F(DialogGoldenTest, TheOkCancelHelpRowMirrored)
{
    Show("IDD_GOLDEN_ROW");
    ExpectGolden("row_mirrored");
}

TEST_F(DialogGoldenTest, GermanLabelsWidenAndShrink)
{
    OVSetStringLanguage("de-DE", nullptr);
    Show("IDD_GOLDEN_FIT");
    // The first label meets its field and shrinks its font; the second widens into free space.
    EXPECT_LT(FrameOf(m_view, Control(m_view, "IDC_A")).Right(), FrameOf(m_view, Control(m_view, "IDC_A_FIELD")).x);
    EXPECT_TRUE(gtk_widget_has_css_class(Control(m_view, "IDC_A"), "ov-dialog-font-smaller-3"));
    EXPECT_GT(FrameOf(m_view, Control(m_view, "IDC_B")).width, 100);
    ExpectGolden("german_fit");
}

}  // namespace
