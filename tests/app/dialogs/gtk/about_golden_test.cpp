// A golden picture of the About window built from the application's own template and strings,
// shown in a real window under Xvfb with the private fontconfig of the widget tests (DejaVu
// only). The build's version and year, the libraries' run-time versions and the distribution
// text are fixed, so the picture stays the same whatever the year and the point releases.
// OV_UPDATE_GOLDEN=1 writes the picture anew (only on purpose, after looking at it).

#include "app/dialogs/gtk/dialog_toolkit.h"
#include "app/dialogs/gtk/modal.h"
#include "app/dialogs/model/dialog_template.h"
#include "app/shell/about/about_model.h"
#include "app/shell/gtk/about_window.h"
#include "app/shell/strings.h"
#include "tests/app/shell/gtk/gtk_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

namespace {

using ov::gtk::OVAboutWindowController;
using ov::gtk::OVModalDialogShown;

TEST(AboutGoldenTest, TheWindowWithFixedVersionsAndDistribution)
{
    OV_REQUIRE_DISPLAY();
    g_object_set(gtk_settings_get_default(), "gtk-cursor-blink", FALSE, "gtk-font-name", "DejaVu Sans 10", nullptr);
    OVSetResourceFolders({std::string(OV_SHARE_DIR) + "/"});
    OVDialogTemplate::SetDialogsPath(std::nullopt);
    OVLoadStringTable();
    OVInstallDialogToolkit();
    // Every library of the credits, those the build found as well as those asked at run time.
    std::map<std::string, std::string> versions;
    for (const COVCredit& credit : OVAboutCredits({}))
        versions[credit.key] = "1.2.3";
    OVAboutSetFactsForTests(COVAboutFacts{"26.1 (2601)", 2026, versions});
    OVAboutSetHomeURLsForTests(std::map<std::string, std::string>{{"", "https://orvane.example/"}});
    const std::string savedDistribution = OVAboutWindowController::Distribution();
    OVAboutWindowController::SetDistribution("Debian GNU/Linux 12 (bookworm)\nGTK 4.8.3, GLib 2.74.6\nX11");

    OVAboutWindowController& about = OVAboutWindowController::Shared();
    about.ShowAbout();
    GtkWindow* window = about.Window();
    GtkWidget* root = gtk_window_get_child(window);
    ASSERT_TRUE(SpinUntil([&] { return root && gtk_widget_get_mapped(root); }));
    gtk_root_set_focus(GTK_ROOT(window), nullptr);
    // Let the layout settle: the field and the box grow after the first measure.
    GtkTestSettle();
    GBytes* png = GtkTestRenderPNG(root);
    ASSERT_NE(png, nullptr);
    GtkTestExpectGolden(png, std::filesystem::path(OV_TEST_DATA_DIR) / "app/dialogs/gtk/about_window.png");
    g_bytes_unref(png);

    about.Close();
    EXPECT_TRUE(SpinUntil([] { return !OVModalDialogShown(); }));
    OVAboutWindowController::SetDistribution(savedDistribution);
    OVAboutSetHomeURLsForTests(std::nullopt);
    OVAboutSetFactsForTests(std::nullopt);
}

}  // namespace
