// Converting the selection in a document window under Xvfb, with real keys: Tab over three
// lines selected with Shift+Down indents them and Shift+Tab takes the indentation away,
// Ctrl+Z after Tab gives the text back in one step, Shift+Tab with the caret alone on an
// indented line unindents it with the caret in front of the same character, and Convert ▸
// Uppercase (its key, and the item's action) converts the selection with one undo step.

#include "app/commands/gtk/command_actions.h"
#include "app/documents/gtk/document_window.h"
#include "app/shell/gtk/ov_application.h"
#include "app/shell/strings.h"
#include "core/document/basic_doc.h"
#include "core/view/basic_view.h"
#include "tests/app/shell/gtk/gtk_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern "C" unsigned long gdk_x11_surface_get_xid(GdkSurface* surface);

namespace {

using namespace ov::gtk;

class ConvertWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OV_REQUIRE_DISPLAY();
        static int serial = 0;
        const std::string id = "org.orvane.Test.Convert" + std::to_string(++serial);
        m_app = OVNewApplication(id.c_str(), {});
        GError* error = nullptr;
        ASSERT_TRUE(g_application_register(G_APPLICATION(m_app), nullptr, &error)) << (error ? error->message : "");
        g_application_activate(G_APPLICATION(m_app));
        m_folder = GtkTestRoot() / ("convert" + std::to_string(serial));
        std::filesystem::create_directories(m_folder);
    }
    void TearDown() override
    {
        if (!m_app)
            return;
        for (const COVQuitDocument& doc : OVOpenDocuments())
            OVMarkDocumentUnchanged(doc.id);
        if (!OVQuitOf(m_app).Terminated())
            OVQuitCheck(m_app);
        SpinUntil([] { return OVOpenDocuments().empty(); });
        g_object_unref(m_app);
    }
    uint64_t Open(const std::string& name, const std::string& text)
    {
        const std::filesystem::path path = m_folder / name;
        std::ofstream(path, std::ios::binary) << text;
        std::string error;
        const uint64_t id = OVOpenDocument(GTK_APPLICATION(m_app), path.string(), error);
        EXPECT_NE(id, 0u) << error;
        if (id == 0)
            return 0;
        GtkWindow* window = OVDocumentWindow(id);
        gtk_window_present(window);
        SpinUntil([&] { return gtk_application_get_active_window(GTK_APPLICATION(m_app)) == window; }, 2);
        SpinUntil([&] { return !OVDocumentOf(id)->Reading(); }, 5);
        gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(OVDocumentPanes(id).front())));
        return id;
    }
    bool Enabled(const char* action)
    {
        OVUpdateCommandStates();
        return g_action_group_get_action_enabled(G_ACTION_GROUP(m_app), action);
    }
    bool Activate(const char* action, int64_t tag)
    {
        if (!Enabled(action))
            return false;
        g_action_group_activate_action(G_ACTION_GROUP(m_app), action, g_variant_new_int64(tag));
        return true;
    }
    static std::string Text(uint64_t id) { return U16ToUtf8(OVDocumentOf(id)->CoreDocument()->GetText()); }
    // Real keys to the document's window (it has the X focus first).
    static bool Keys(uint64_t id, const std::vector<std::string>& keys)
    {
        GtkWindow* window = OVDocumentWindow(id);
        const std::string xid = std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window))));
        std::vector<std::string> args = {"windowfocus", "--sync", "WID", "key", "--window", "WID", "--delay", "60"};
        args.insert(args.end(), keys.begin(), keys.end());
        return GtkTestXDo(xid, args);
    }

    OvApplication* m_app = nullptr;
    std::filesystem::path m_folder;
};

TEST_F(ConvertWindowTest, TabAndShiftTabIndentAndUnindentTheSelectedLines)
{
    const std::string original = "one\ntwo\nthree\nfour\n";
    const uint64_t id = Open("lines.txt", original);
    ASSERT_NE(id, 0u);
    OvEditorView* pane = OVDocumentPanes(id).front();
    const CViewData& d = OVCoreViewOf(pane)->m_ViewData;

    // Three lines: from inside the first, two lines down.
    OVSetCaretLogical(pane, 2, 0, false);
    ASSERT_TRUE(Keys(id, {"shift+Down", "shift+Down"}));
    ASSERT_TRUE(SpinUntil([&] { return d.m_bSel && d.m_ptSelEnd.y == 2; })) << "both keys arrived";
    ASSERT_TRUE(Keys(id, {"Tab"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == "\tone\n\ttwo\n\tthree\nfour\n"; })) << Text(id);
    EXPECT_TRUE(d.m_bSel) << "the lines stay selected";
    EXPECT_EQ(d.m_ptSelStart.x, 3) << "the selection covers the same text";
    EXPECT_EQ(d.m_ptSelEnd.x, 3);
    ASSERT_TRUE(Keys(id, {"shift+Tab"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == original; })) << Text(id);

    // Tab again, then one Ctrl+Z gives the text back.
    ASSERT_TRUE(Keys(id, {"Tab"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == "\tone\n\ttwo\n\tthree\nfour\n"; })) << Text(id);
    ASSERT_TRUE(Keys(id, {"ctrl+z"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == original; })) << Text(id);
    // Each key was one step: the next Ctrl+Z takes back the Shift+Tab.
    ASSERT_TRUE(Keys(id, {"ctrl+z"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == "\tone\n\ttwo\n\tthree\nfour\n"; })) << Text(id);
}

TEST_F(ConvertWindowTest, ShiftTabWithTheCaretAloneUnindentsItsLine)
{
    const uint64_t id = Open("indented.txt", "top\n\t\tbody\nend\n");
    ASSERT_NE(id, 0u);
    OvEditorView* pane = OVDocumentPanes(id).front();
    const CViewData& d = OVCoreViewOf(pane)->m_ViewData;
    // The caret in front of the 'o' of "body".
    OVSetCaretLogical(pane, 3, 1, false);
    ASSERT_TRUE(SpinUntil([&] { return d.m_ptLogicalCaret.y == 1 && d.m_ptLogicalCaret.x == 3; }))
        << d.m_ptLogicalCaret.x;
    ASSERT_FALSE(d.m_bSel);
    ASSERT_TRUE(Keys(id, {"shift+Tab"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == "top\n\tbody\nend\n"; })) << Text(id);
    EXPECT_EQ(d.m_ptLogicalCaret.y, 1);
    EXPECT_EQ(d.m_ptLogicalCaret.x, 2) << "still in front of the 'o'";
    ASSERT_TRUE(Keys(id, {"ctrl+z"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == "top\n\t\tbody\nend\n"; })) << Text(id);
}

TEST_F(ConvertWindowTest, UppercaseConvertsTheSelectionWithOneUndoStep)
{
    const std::string original = "abc def\nghi\n";
    const uint64_t id = Open("case.txt", original);
    ASSERT_NE(id, 0u);
    OvEditorView* pane = OVDocumentPanes(id).front();
    const CViewData& d = OVCoreViewOf(pane)->m_ViewData;
    // "def" selected with the keys, then Convert ▸ Uppercase by its key.
    OVSetCaretLogical(pane, 4, 0, false);
    ASSERT_TRUE(Keys(id, {"shift+End"}));
    ASSERT_TRUE(SpinUntil([&] { return d.m_bSel && d.m_ptSelEnd.x == 7; }));
    ASSERT_TRUE(Keys(id, {"shift+ctrl+u"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == "abc DEF\nghi\n"; })) << Text(id);
    ASSERT_TRUE(Keys(id, {"ctrl+z"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == original; })) << Text(id);
    // The menu item's action over the same selection.
    ASSERT_TRUE(d.m_bSel);
    ASSERT_TRUE(Activate("convertText", 1)) << "Convert > Uppercase";
    EXPECT_EQ(Text(id), "abc DEF\nghi\n");
    ASSERT_TRUE(Keys(id, {"ctrl+z"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == original; })) << Text(id);
    // A read-only document offers no conversion.
    OVDocumentOf(id)->CoreDocument()->m_bReadOnly |= 1;
    EXPECT_FALSE(Enabled("convertText"));
    OVDocumentOf(id)->CoreDocument()->m_bReadOnly &= ~1;
}

}  // namespace
