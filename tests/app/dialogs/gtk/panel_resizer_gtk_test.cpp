// The panel resizer on a test panel under Xvfb: the stored growth comes back with a negative
// side raised to 0, every content gets the one growth (a content that is not vertical keeps
// its height), sizing the panel from code leaves the growth while the user's resize changes and
// writes it, and an unregistered content answers its own size.

#include "app/dialogs/gtk/build_content.h"
#include "app/dialogs/gtk/dialog_toolkit.h"
#include "app/dialogs/gtk/panel_resizer.h"
#include "app/dialogs/model/dialog_template.h"
#include "app/dialogs/model/find_resize_rules.h"
#include "app/settings/user_defaults.h"
#include "tests/app/shell/gtk/gtk_test_support.h"

#include <gdk/x11/gdkx.h>
#include <gtest/gtest.h>

#include <string>

namespace {

using namespace ov::gtk;

constexpr const char* Key = "OVTestPanelGrowth";

class PanelResizerGtkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OV_REQUIRE_DISPLAY();
        OVInstallDialogToolkit();
        OVDialogTemplate::SetDialogsPath(std::string(OV_TEST_DATA_DIR) + "/app/dialogs/gtk/controller_dialogs.json");
        OVUserDefaults::Standard().SetString(Key, "{120, -5}");
        m_window = GTK_WINDOW(gtk_window_new());
    }
    void TearDown() override
    {
        if (m_window)
            gtk_window_destroy(m_window);
        OVUserDefaults::Standard().Remove(Key);
        OVDialogTemplate::SetDialogsPath(std::nullopt);
    }
    /// A content box holding the dialog view of a template.
    GtkWidget* Content(const char* name, OvDialogView*& view)
    {
        const std::optional<OVDialogTemplate> dialog = OVDialogTemplate::TemplateNamed(name);
        EXPECT_TRUE(dialog);
        view = MakeViewWithTarget(*dialog, [](const COVControlClick&) {});
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        gtk_box_append(GTK_BOX(box), GTK_WIDGET(view));
        g_object_ref_sink(box);
        return box;
    }

    static COVSize Natural(GtkWidget* widget)
    {
        int width = 0, height = 0;
        gtk_widget_measure(widget, GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &width, nullptr, nullptr);
        gtk_widget_measure(widget, GTK_ORIENTATION_VERTICAL, width, nullptr, &height, nullptr, nullptr);
        return {double(width), double(height)};
    }

    GtkWindow* m_window = nullptr;
};

TEST_F(PanelResizerGtkTest, ContentsShareTheGrowthAndCodeSizesLeaveIt)
{
    std::shared_ptr<OVPanelResizer> resizer = OVPanelResizer::InitWithWindowKey(m_window, Key);
    EXPECT_EQ(resizer->Growth(), (COVSize {120, 0}));
    EXPECT_TRUE(gtk_window_get_resizable(m_window));

    OvDialogView* replaceView = nullptr;
    OvDialogView* findView = nullptr;
    GtkWidget* replace = Content("IDD_CTL_BASIC", replaceView);
    GtkWidget* find = Content("IDD_CTL_OKONLY", findView);
    resizer->SetBaseOfContentViewRulesCategoryVertical(replace, replaceView, OVFindResizeRules(false, true, false), 2, true);
    resizer->SetBaseOfContentViewRulesCategoryVertical(find, findView, OVFindResizeRules(false, false, false), 2, false);
    EXPECT_TRUE(ResizeLayoutActive(replaceView));
    EXPECT_EQ(ResizeCategory(findView), 2u);

    // Each content is its base (its natural size when registered) plus the one growth.
    for (GtkWidget* content : {replace, find}) {
        const COVSize size = resizer->SizeOfContent(content);
        const COVSize natural = Natural(content);
        EXPECT_EQ(size, (COVSize {natural.width + 120, natural.height}));
    }

    // Shown and sized from code: the growth stays as it was.
    gtk_window_set_child(m_window, replace);
    resizer->ShowContent(replace);
    resizer->SizeWindowToContent(replace);
    gtk_window_present(m_window);
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(m_window)) != FALSE; }));
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_width(replace) > 0; }));
    gtk_window_set_child(m_window, find);
    resizer->ShowContent(find);
    resizer->SizeWindowToContent(find);
    GtkTestSettle();
    EXPECT_EQ(resizer->Growth(), (COVSize {120, 0}));
    EXPECT_EQ(OVUserDefaults::Standard().String(Key).value_or(""), "{120, -5}");

    // The user's resize (the X server's, as a window manager gives it): the growth follows
    // the content's new size and is written; the content that is not vertical keeps its height.
    const int width = gtk_widget_get_width(find), height = gtk_widget_get_height(find);
    ASSERT_GT(width, 0);
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(m_window));
    ASSERT_TRUE(GDK_IS_X11_SURFACE(surface));
    ASSERT_TRUE(GtkTestXDo(std::to_string(gdk_x11_surface_get_xid(surface)),
                           {"windowsize", "WID", std::to_string(width + 40), std::to_string(height + 30)}));
    ASSERT_TRUE(SpinUntil([&] { return resizer->Growth() != COVSize {120, 0}; })) << "the resize reached the panel";
    EXPECT_EQ(resizer->Growth(), (COVSize {160, 0}));
    EXPECT_TRUE(SpinUntil([&] { return OVUserDefaults::Standard().String(Key).value_or("") == "{160, 0}"; }))
        << OVUserDefaults::Standard().String(Key).value_or("");

    // A box nobody registered answers its own size.
    GtkWidget* stray = gtk_label_new("stray");
    g_object_ref_sink(stray);
    const COVSize own = resizer->SizeOfContent(stray);
    EXPECT_GT(own.width, 0);
    resizer->ShowContent(stray);  // changes nothing
    resizer->EndLayouts();
    EXPECT_FALSE(ResizeLayoutActive(replaceView));
    EXPECT_FALSE(ResizeLayoutActive(findView));
    g_object_unref(stray);
    gtk_window_destroy(m_window);
    m_window = nullptr;
    g_object_unref(replace);
    g_object_unref(find);
}

}  // namespace
