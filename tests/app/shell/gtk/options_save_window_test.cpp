// A save of options.json that fails while the editor runs: the user is told once in an alert
// that names the file, and the changed option stays in effect for the session.

#include "app/documents/gtk/document_window.h"
#include "app/shell/gtk/ov_application.h"
#include "app/shell/options.h"
#include "core/runtime/host/host_settings.h"
#include "tests/app/shell/gtk/gtk_test_support.h"
#include "tests/app/shell/gtk/application_end.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace ov::gtk;

// Every label's text in the widget's tree, one per line.
std::string LabelTexts(GtkWidget* widget)
{
    std::string texts;
    if (GTK_IS_LABEL(widget))
        texts += std::string(gtk_label_get_text(GTK_LABEL(widget))) + "\n";
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        texts += LabelTexts(child);
    return texts;
}

// Answers every alert the editor shows (the alerts run their own main loop, so a test waits
// for them from a timer) and keeps what each said.
class CAlertWatch {
public:
    CAlertWatch() { m_source = g_timeout_add(20, &CAlertWatch::Look, this); }
    ~CAlertWatch() { g_source_remove(m_source); }
    const std::vector<std::string>& Seen() const { return m_seen; }

private:
    static gboolean Look(gpointer data)
    {
        auto* self = static_cast<CAlertWatch*>(data);
        if (GtkWidget* alert = OVOpenAlert(); alert && gtk_widget_get_visible(alert)) {
            self->m_seen.push_back(LabelTexts(alert));
            gtk_dialog_response(GTK_DIALOG(alert), GTK_RESPONSE_OK);
        }
        return G_SOURCE_CONTINUE;
    }
    guint m_source = 0;
    std::vector<std::string> m_seen;
};

TEST(OptionsSaveWindowTest, AFailedSaveIsToldOnceAndTheOptionStays)
{
    OV_REQUIRE_DISPLAY();
    CCaseApplication made;
    ASSERT_TRUE(GtkTestStartApplication(made.app, "OptionsSave"));

    // A second hard link makes the settings writer refuse to replace options.json.
    const std::filesystem::path file = OVOptionsFilePath();
    const std::filesystem::path link = GtkTestRoot() / "options-second-link.json";
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "{}\n";
    std::filesystem::create_hard_link(file, link);
    OVForgetOptions();
    const bool overwrite = g_HostSettings.m_bOverwrite;
    {
        CAlertWatch watch;
        OVToggleOverwrite();  // the Insert key's command stores the option "Overwrite"
        ASSERT_TRUE(SpinUntil([&] { return !watch.Seen().empty(); }));
        EXPECT_NE(watch.Seen()[0].find("The options could not be saved to " + file.string() + "."), std::string::npos)
            << watch.Seen()[0];
        EXPECT_NE(watch.Seen()[0].find("stay in effect until Orvane quits"), std::string::npos) << watch.Seen()[0];
        EXPECT_EQ(OVOptionInt("Overwrite"), overwrite ? 0 : 1);
        OVToggleOverwrite();
        GtkTestSettle();
        EXPECT_EQ(watch.Seen().size(), 1u) << "told once";
        EXPECT_EQ(OVOptionInt("Overwrite"), overwrite ? 1 : 0);
    }
    std::ifstream in(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "{}\n") << "the file is as it was";
    std::filesystem::remove(link);
}

}  // namespace
