// A file whose name is not UTF-8 (Latin-1 bytes, which the system allows) in a document
// window under Xvfb: opened, typed into with real keys and saved with Ctrl+S under its own
// bytes, while the window title, the tab and the close question show a readable name.

#include "app/commands/gtk/tab_bar.h"
#include "app/documents/gtk/document_window.h"
#include "app/pane/gtk/editor_pane.h"
#include "app/shell/gtk/ov_application.h"
#include "app/shell/strings.h"
#include "tests/app/shell/gtk/application_end.h"
#include "tests/app/shell/gtk/gtk_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// From GDK's X11 header, whose macros clash with GoogleTest's names.
extern "C" unsigned long gdk_x11_surface_get_xid(GdkSurface* surface);

namespace {

using namespace ov::gtk;

const std::string Shown = "caf\xEF\xBF\xBD.txt";  // "caf\xE9.txt" as the user sees it

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool IsValidUtf8(const std::string& text)
{
    return g_utf8_validate(text.data(), gssize(text.size()), nullptr);
}

// Every label's text under widget, one after another.
void CollectLabels(GtkWidget* widget, std::string& out)
{
    if (GTK_IS_LABEL(widget)) {
        out += gtk_label_get_text(GTK_LABEL(widget));
        out += '\n';
    }
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        CollectLabels(child, out);
}

class FileNamesWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OV_REQUIRE_DISPLAY();
        m_app = OVNewApplication("org.orvane.Test.FileNames", {});
        GError* error = nullptr;
        ASSERT_TRUE(g_application_register(G_APPLICATION(m_app), nullptr, &error)) << (error ? error->message : "");
        g_application_activate(G_APPLICATION(m_app));
        m_folder = GtkTestRoot() / "file-names";
        std::filesystem::create_directories(m_folder);
    }
    void TearDown() override
    {
        if (!m_app)
            return;
        if (GtkWidget* question = OVOpenQuestion())
            gtk_dialog_response(GTK_DIALOG(question), GTK_RESPONSE_REJECT);
        GtkTestQuitAndEnd(m_app);
    }

    OvApplication* m_app = nullptr;
    std::filesystem::path m_folder;
};

TEST_F(FileNamesWindowTest, AFileNamedInLatin1BytesIsEditedSavedUnderItsBytesAndShownReadable)
{
    const std::string path = (m_folder / "caf\xE9.txt").string();
    std::ofstream(path, std::ios::binary) << "old\n";
    std::string error;
    const uint64_t id = OVOpenDocument(GTK_APPLICATION(m_app), path, error);
    ASSERT_NE(id, 0u) << error;
    ASSERT_TRUE(SpinUntil([&] { return !OVDocumentPanes(id).empty() && !OVDocumentOf(id)->Reading(); }));
    EXPECT_EQ(OVDocumentOf(id)->Path(), path);

    GtkWindow* window = OVDocumentWindow(id);
    gtk_window_present(window);
    ASSERT_TRUE(SpinUntil([&] { return gtk_window_is_active(window); }));
    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(OVDocumentPanes(id).front())));
    const std::string xid = std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window))));
    const auto title = [&] { return std::string(gtk_window_get_title(window)); };
    EXPECT_EQ(title().rfind(Shown, 0), 0u) << title();

    // Typing marks the document edited in the title, which stays valid UTF-8.
    ASSERT_TRUE(GtkTestXDo(xid, {"type", "--window", "WID", "new "}));
    ASSERT_TRUE(SpinUntil([&] { return OVDocumentOf(id)->IsEdited(); }));
    ASSERT_TRUE(SpinUntil([&] { return title().find("\u2022") != std::string::npos; })) << title();
    EXPECT_TRUE(IsValidUtf8(title())) << title();
    EXPECT_EQ(title().rfind(Shown, 0), 0u) << title();
    if (OvTabBar* bar = OVTabBarOf(window)) {
        for (const COVTabInfo& tab : OVTabBarModel(bar).Tabs()) {
            EXPECT_TRUE(IsValidUtf8(tab.title)) << tab.title;
            if (tab.id == id) {
                EXPECT_NE(tab.title.find(Shown), std::string::npos) << tab.title;
            }
        }
    }

    // Ctrl+S writes the file under its own bytes; no file appears under the shown name.
    ASSERT_TRUE(GtkTestXDo(xid, {"key", "--window", "WID", "ctrl+s"}));
    ASSERT_TRUE(SpinUntil([&] { return !OVDocumentOf(id)->IsEdited(); })) << OVStatusMessage(id);
    EXPECT_EQ(ReadFile(path), "new old\n");
    EXPECT_FALSE(std::filesystem::exists(m_folder / Shown));
    EXPECT_TRUE(IsValidUtf8(OVStatusMessage(id))) << OVStatusMessage(id);

    // Closing after another edit asks about the unsaved changes by the readable name.
    ASSERT_TRUE(GtkTestXDo(xid, {"type", "--window", "WID", "x"}));
    ASSERT_TRUE(SpinUntil([&] { return OVDocumentOf(id)->IsEdited(); }));
    int closed = -1;
    OVCloseDocuments({id}, [&](bool ok) { closed = ok; });
    ASSERT_TRUE(SpinUntil([] { return OVOpenQuestion() != nullptr; }));
    std::string asked;
    CollectLabels(OVOpenQuestion(), asked);
    EXPECT_TRUE(IsValidUtf8(asked)) << asked;
    EXPECT_NE(asked.find(Shown), std::string::npos) << asked;
    gtk_dialog_response(GTK_DIALOG(OVOpenQuestion()), GTK_RESPONSE_REJECT);
    ASSERT_TRUE(SpinUntil([&] { return closed != -1; }));
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(ReadFile(path), "new old\n") << "the unsaved edit was let go as asked";
}

}  // namespace
