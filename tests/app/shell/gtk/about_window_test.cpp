// The About window in the real application under Xvfb: Help opened by a click on its title
// and walked with real keys (xdotool) to "About Orvane" shows the window with its texts;
// Escape, Return and the keypad's Enter close it; the texts in their order, the caption, the
// licences link by language, and a long distribution text growing the field, the box and the
// window by the same amount.

#include "app/dialogs/gtk/modal.h"
#include "app/dialogs/model/dialog_template.h"
#include "app/documents/gtk/document_window.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/shell/about/about_model.h"
#include "app/shell/gtk/about_window.h"
#include "app/shell/gtk/ov_application.h"
#include "app/shell/help/help_pages.h"
#include "app/shell/strings.h"
#include "tests/app/shell/gtk/application_end.h"
#include "tests/app/shell/gtk/gtk_test_support.h"
#include "tests/app/shell/gtk/launch_recorder.h"
#include "tests/app/shell/gtk/menu_bar_app_start.h"

#include <gdk/x11/gdkx.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace {

using namespace ov::gtk;

std::string XidOf(GtkWidget* widget)
{
    return std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(gtk_widget_get_native(widget))));
}

class AboutWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OV_REQUIRE_DISPLAY();
        ASSERT_NO_FATAL_FAILURE(ov::gtk::test::StartWithMenuBarWindow("About", 1400, m_app, m_doc, m_window));
    }
    void TearDown() override
    {
        OVAboutWindowController::Shared().Close();
        OVAboutWindowController::SetDistribution(m_savedDistribution);
        if (!m_app)
            return;
        GtkTestQuitAndEnd(m_app);
    }
    GtkWidget* MenuBar()
    {
        for (GtkWidget* w = gtk_widget_get_first_child(gtk_window_get_child(m_window)); w; w = gtk_widget_get_next_sibling(w))
            if (GTK_IS_SCROLLED_WINDOW(w))
                for (GtkWidget* bar = gtk_scrolled_window_get_child(GTK_SCROLLED_WINDOW(w)); bar;)
                    return GTK_IS_VIEWPORT(bar) ? gtk_viewport_get_child(GTK_VIEWPORT(bar)) : bar;
        return nullptr;
    }
    bool Click(GtkWidget* widget) { return GtkTestClickMiddle(widget); }
    GtkWidget* Focus(GtkWidget* popover)
    {
        GtkRoot* root = gtk_widget_get_root(popover);
        GtkWidget* focus = root ? gtk_root_get_focus(root) : nullptr;
        return focus && (focus == popover || gtk_widget_is_ancestor(focus, popover)) ? focus : nullptr;
    }

    OvApplication* m_app = nullptr;
    GtkWindow* m_window = nullptr;
    uint64_t m_doc = 0;
    std::string m_savedDistribution = OVAboutWindowController::Distribution();
};

TEST_F(AboutWindowTest, HelpAboutOrvaneThroughTheMenuShowsTheWindowAndEscapeClosesIt)
{
    ASSERT_TRUE(g_action_group_has_action(G_ACTION_GROUP(m_app), "showAbout"));
    EXPECT_TRUE(g_action_group_get_action_enabled(G_ACTION_GROUP(m_app), "showAbout"));
    GtkWidget* help = GtkTestLabelShowing(MenuBar(), "Help");
    ASSERT_NE(help, nullptr);
    ASSERT_TRUE(Click(help));
    GtkWidget* popover = nullptr;
    ASSERT_TRUE(SpinUntil([&] { return (popover = GtkTestOpenPopover(MenuBar())) != nullptr; }));
    ASSERT_TRUE(SpinUntil([&] { return GtkTestLabelShowing(popover, "About Orvane") != nullptr; }));
    // Walked with the arrow key until "About Orvane" has the focus, then Return.
    bool reached = false;
    for (int step = 0; step < 20 && !reached; ++step) {
        GtkWidget* before = Focus(popover);
        ASSERT_TRUE(GtkTestXDo(XidOf(popover), {"key", "--window", "WID", "Down"}));
        // The next Down only once this one has moved the focus: sent earlier (a slow turn of
        // the loop), both would pass the item before it is looked at.
        SpinUntil([&] {
            GtkWidget* focus = Focus(popover);
            // The item itself, not a box of the whole menu.
            reached = focus && GtkTestLabelShowing(focus, "About Orvane") && !GtkTestLabelShowing(focus, "Orvane Help");
            return reached || focus != before;
        });
    }
    ASSERT_TRUE(reached) << "the arrow keys reach About Orvane";
    // The item the keys reached is chosen with a real click (a synthetic Return from xdotool
    // does not reach the toolkit's key handlers of these surfaces under Xvfb).
    ASSERT_TRUE(Click(Focus(popover)));
    OVAboutWindowController& about = OVAboutWindowController::Shared();
    GtkWindow* window = about.Window();
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
    EXPECT_TRUE(SpinUntil([&] { return GtkTestLabelShowing(GTK_WIDGET(window), "Orvane") != nullptr; }));
    EXPECT_STREQ(gtk_widget_get_name(GTK_WIDGET(window)), "OVAbout");
    EXPECT_STREQ(gtk_window_get_title(window), "About Orvane");
    EXPECT_TRUE(OVModalDialogShown());
    EXPECT_NE(GtkTestLabelShowing(GTK_WIDGET(window), "Orvane"), nullptr);
    EXPECT_NE(GtkTestLabelShowing(GTK_WIDGET(window), OVAboutVersionLine(OVAboutBuildVersionText())), nullptr);
    EXPECT_NE(GtkTestLabelShowing(GTK_WIDGET(window), OVAboutCopyright(OVAboutBuildYear())), nullptr);
    // The system-information box names this system's toolkit.
    const std::string distribution = OVAboutWindowController::Distribution();
    EXPECT_NE(distribution.find("GTK 4."), std::string::npos) << distribution;
    EXPECT_NE(GtkTestLabelShowing(GTK_WIDGET(window), distribution), nullptr);
    ASSERT_TRUE(SpinUntil([&] { return gtk_window_is_active(window); }));
    ASSERT_TRUE(GtkTestXDo(XidOf(GTK_WIDGET(window)), {"key", "--window", "WID", "Escape"}));
    EXPECT_TRUE(SpinUntil([&] { return !gtk_widget_get_visible(GTK_WIDGET(window)); }));
    EXPECT_FALSE(OVModalDialogShown());
    // Return and the keypad's Enter close it, as real keys.
    for (const char* key : {"Return", "KP_Enter"}) {
        about.ShowAbout();
        ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)) && gtk_window_is_active(window); }))
            << key;
        // The window keeps its active state while hidden: the key waits for the X server's focus.
        ASSERT_TRUE(GtkTestXDo(XidOf(GTK_WIDGET(window)), {"windowfocus", "--sync", "WID", "key", "--window", "WID", key}));
        EXPECT_TRUE(SpinUntil([&] { return !gtk_widget_get_visible(GTK_WIDGET(window)); })) << key;
        EXPECT_FALSE(OVModalDialogShown()) << key;
    }
    // OK closes it too.
    about.ShowAbout();
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
    about.ControlClicked("IDOK", nullptr);
    EXPECT_TRUE(SpinUntil([&] { return !gtk_widget_get_visible(GTK_WIDGET(window)); }));
}

TEST_F(AboutWindowTest, TheTextsInOrderAndTheLinks)
{
    OVAboutWindowController& about = OVAboutWindowController::Shared();
    OVAboutWindowController::SetDistribution("");
    OVHelpSetBaseForTests("https://help.example");
    OVAboutSetHomeURLsForTests(std::map<std::string, std::string> {{"", "https://home.example/"}});
    OVSetStringLanguage("zh-Hant", nullptr);
    const std::vector<std::string> texts = about.TextsForTests();
    ASSERT_EQ(texts.size(), 8u);
    EXPECT_EQ(texts[0], "Orvane");
    EXPECT_EQ(texts[1], OVAboutVersionLine(OVAboutBuildVersionText()));
    EXPECT_EQ(texts[2], OVAboutCopyright(OVAboutBuildYear()));
    EXPECT_EQ(texts[3], "https://home.example/");
    EXPECT_EQ(texts[4].rfind("ICU (Version ", 0), 0u) << texts[4];
    EXPECT_NE(texts[4].find("\n\nOniguruma (Version "), std::string::npos);
    EXPECT_EQ(texts[5], "Third-party licenses");
    EXPECT_EQ(texts[6], "System information");
    EXPECT_EQ(texts[7], "");  // an empty distribution still joins the list
    // The links keep their addresses: the licences page in the interface language.
    std::vector<std::string> opened;
    OVAboutWindowController::SetLinkOpenerForTests([&](const std::string& url) { opened.push_back(url); });
    about.ControlClicked("IDC_THIRDPARTYLICENSES", Control(about.DialogView(), "IDC_THIRDPARTYLICENSES"));
    about.ControlClicked("IDC_SYSLINK_URL", Control(about.DialogView(), "IDC_SYSLINK_URL"));
    about.OpenLink(nullptr);
    EXPECT_EQ(opened, (std::vector<std::string> {"https://help.example/zh-tw/about/thirdPartyLicenses.html", "https://home.example/"}));
    // Without a help site the licences link has no address: it is off and opens nothing.
    OVHelpSetBaseForTests(std::nullopt);
    OVAboutSetHomeURLsForTests(std::nullopt);
    OVSetStringLanguage(nullptr, nullptr);
    about.Rebuild();
    GtkWidget* licences = Control(about.DialogView(), "IDC_THIRDPARTYLICENSES");
    ASSERT_NE(licences, nullptr);
    EXPECT_FALSE(gtk_widget_get_sensitive(licences));
    about.OpenLink(licences);
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_FALSE(gtk_widget_get_visible(Control(about.DialogView(), "IDC_SYSLINK_URL")));
    OVAboutWindowController::SetLinkOpenerForTests(nullptr);
}

// The home page through Help > Go to Orvane Home Page and the window's home page link go to
// the desktop; when it fails to open them the document window's status bar says why.
TEST_F(AboutWindowTest, TheHomePageGoesToTheDesktopAndAFailureIsToldInWords)
{
    const ov::gtk::test::CLaunchRecorder launches("home.example", "no application shows web pages");
    OVAboutSetHomeURLsForTests(std::map<std::string, std::string> {{"", "https://home.example/"}});
    struct CHomeBack {
        ~CHomeBack() { OVAboutSetHomeURLsForTests(std::nullopt); }
    } back;
    ASSERT_TRUE(GtkTestClickMenu(m_window, {"Help", "Go to Orvane Home Page"}));
    ASSERT_TRUE(SpinUntil([&] { return launches.Opened().size() == 1; }));
    EXPECT_EQ(launches.Opened()[0], "https://home.example/");
    const std::string failed = "The home page could not be opened: no application shows web pages";
    EXPECT_TRUE(SpinUntil([&] { return OVStatusMessage(m_doc) == failed; })) << OVStatusMessage(m_doc);

    OVAboutWindowController& about = OVAboutWindowController::Shared();
    about.ShowAbout();
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(about.Window())); }));
    about.ControlClicked("IDC_SYSLINK_URL", Control(about.DialogView(), "IDC_SYSLINK_URL"));
    ASSERT_EQ(launches.Opened().size(), 2u);
    EXPECT_EQ(launches.Opened()[1], "https://home.example/");
    const std::string link = "The link could not be opened: no application shows web pages";
    EXPECT_TRUE(SpinUntil([&] { return OVStatusMessage(m_doc) == link; })) << OVStatusMessage(m_doc);
}

TEST_F(AboutWindowTest, ALongDistributionGrowsTheFieldTheBoxAndTheWindowAlike)
{
    OVAboutWindowController& about = OVAboutWindowController::Shared();
    OVAboutWindowController::SetDistribution("Short");
    about.Rebuild();
    OvDialogView* view = about.DialogView();
    GtkWidget* field = Control(view, "IDC_STATIC_REGISTRY");
    GtkWidget* box = Control(view, "IDC_STATIC_SYSTEM");
    GtkWidget* ok = Control(view, "IDOK");
    ASSERT_TRUE(field && box && ok);
    const COVRect field0 = FrameOf(view, field), box0 = FrameOf(view, box), ok0 = FrameOf(view, ok);
    const COVSize base0 = BaseSize(view);
    std::string longText;
    for (int i = 0; i < 40; ++i)
        longText += "Distribution" + std::to_string(i) + "/";
    OVAboutWindowController::SetDistribution(longText);
    about.Rebuild();
    view = about.DialogView();
    field = Control(view, "IDC_STATIC_REGISTRY");
    box = Control(view, "IDC_STATIC_SYSTEM");
    ok = Control(view, "IDOK");
    const COVRect field1 = FrameOf(view, field), box1 = FrameOf(view, box), ok1 = FrameOf(view, ok);
    const double grown = field1.height - field0.height;
    EXPECT_GT(grown, 20);
    EXPECT_EQ(field1.y, field0.y);
    EXPECT_EQ(box1.y, box0.y);
    EXPECT_DOUBLE_EQ(box1.height - box0.height, grown);
    EXPECT_DOUBLE_EQ(BaseSize(view).height - base0.height, grown);
    EXPECT_DOUBLE_EQ(ok1.y - ok0.y, grown);  // the button below the box moves with it
    EXPECT_DOUBLE_EQ(BaseSize(view).width, base0.width);
}

TEST_F(AboutWindowTest, AnEmptyCaptionGivesTheLocalizedTitleAndAMissingTemplateAnEmptyWindow)
{
    const std::filesystem::path file = GtkTestRoot() / "about-dialogs.json";
    std::ofstream(file) << R"({"en-US": {"IDD_ABOUTBOX": {"caption": "", "size": [100, 60], "controls": [
        {"t": "label", "s": "", "id": "IDC_STATIC_VERSION", "r": [7, 7, 86, 9]}]}}})";
    OVDialogTemplate::SetDialogsPath(file.string());
    OVAboutWindowController& about = OVAboutWindowController::Shared();
    const std::vector<std::string> texts = about.TextsForTests();
    EXPECT_STREQ(gtk_window_get_title(about.Window()), "About Orvane");
    EXPECT_EQ(texts, (std::vector<std::string> {"Orvane", OVAboutVersionLine(OVAboutBuildVersionText())}));
    std::ofstream(file) << R"({"en-US": {}})";
    OVDialogTemplate::SetDialogsPath(file.string());
    about.Rebuild();
    EXPECT_EQ(BaseSize(about.DialogView()).width, 400);
    EXPECT_STREQ(gtk_window_get_title(about.Window()), "About Orvane");
    OVDialogTemplate::SetDialogsPath(std::nullopt);
}

}  // namespace
