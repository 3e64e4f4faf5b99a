// Undo and redo through their real keys around Replace All in a selection and a save, in this
// process under Xvfb with xdotool: a letter typed, lines selected with Shift+Down, Ctrl+H and
// a click on Replace All, then Ctrl+Z, Ctrl+Y, Ctrl+S, Ctrl+Z and Ctrl+Y. After every key the
// text, the caret, the selection and the title's modified mark are read back: Undo gives the
// selection the user made back, Redo the one Replace All left, and the mark is off exactly
// while the text is the saved one.

#include "app/documents/gtk/document_window.h"
#include "app/find/gtk/document_find.h"
#include "app/find/gtk/find_bar.h"
#include "app/find/gtk/find_panel.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "core/document/basic_doc.h"
#include "core/search/find_flags.h"
#include "tests/app/find/gtk/document_find_fixture.h"
#include "tests/app/shell/gtk/gtk_test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

// The X headers of the test support name a type Bool.
#ifdef Bool
#undef Bool
#endif

namespace {

using namespace ov::gtk;
using ov::gtk::OVFindPanel;

class UndoKeysWindowTest : public ov::gtk::findtest::CDocumentFindFixture {
protected:
    void SetUp() override { SetUpApplication("UndoKeys", 0); }
    void TearDown() override
    {
        if (!m_app)
            return;
        if (OVFindPanel* panel = OVFindPanel::IfMade())
            panel->Close();
        TearDownApplication();
    }
    GtkWidget* TextWidget(uint64_t id) { return GTK_WIDGET(OVTextViewOf(Pane(id))); }
    /// A real click on the panel's control of the current page, once it can take one.
    static bool Click(const char* id)
    {
        GtkWidget* control = OVFindPanel::Shared().CurrentControl(id);
        if (!control || !SpinUntil([&] { return gtk_widget_get_mapped(control) && gtk_widget_is_sensitive(control); }))
            return false;
        const bool ok = GtkTestClickMiddle(control);
        GtkTestSettle();
        return ok;
    }
    static bool IsFocusInside(GtkWidget* box)
    {
        GtkRoot* root = gtk_widget_get_root(box);
        GtkWidget* focus = root ? gtk_root_get_focus(root) : nullptr;
        return focus && (focus == box || gtk_widget_is_ancestor(focus, box));
    }
    /// What the user sees: the text, the caret, the selection and the title's mark.
    static std::string Seen(uint64_t id)
    {
        const CViewData& d = View(id);
        std::ostringstream out;
        out << "caret " << d.m_ptLogicalCaret.x << "," << d.m_ptLogicalCaret.y << " sel " << Selections(id)
            << (Marked(id) ? " marked" : "") << " [" << Text(id) << "]";
        return out.str();
    }
    static bool Marked(uint64_t id)
    {
        return std::string(gtk_window_get_title(OVDocumentWindow(id))).find("\u2022") != std::string::npos;
    }
    std::string FileText(const std::string& name) const
    {
        std::ifstream in(m_folder / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(UndoKeysWindowTest, UndoAndRedoAroundReplaceAllInASelectionAndASaveGiveBackWhatTheUserSaw)
{
    const std::string file = "undo-keys.txt";
    const uint64_t id = Open(file, "cat one\ncat two\ncat three\n");
    ASSERT_TRUE(SpinUntil([&] { return !OVDocumentOf(id)->Reading() && !OVDocumentPanes(id).empty(); }));
    Focus(id);
    OVFindBar::SetFindString(u"cat");
    OVFindBar::SetReplaceString(u"");
    const std::string opened = Seen(id);
    EXPECT_FALSE(Marked(id)) << opened;

    // A letter typed at the start: the title is marked.
    ASSERT_TRUE(Press(TextWidget(id), {"ctrl+Home"}));
    ASSERT_TRUE(Type(TextWidget(id), "x"));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == "xcat one\ncat two\ncat three\n"; })) << Seen(id);
    EXPECT_TRUE(SpinUntil([&] { return Marked(id); })) << Seen(id);

    // Two lines selected with keys from the document's start.
    ASSERT_TRUE(Press(TextWidget(id), {"ctrl+Home", "shift+Down", "shift+Down"}));
    ASSERT_TRUE(SpinUntil([&] { return Selections(id) == "0:0-2:0"; })) << Seen(id);
    const std::string selected = Seen(id);
    EXPECT_EQ(selected, "caret 0,2 sel 0:0-2:0 marked [xcat one\ncat two\ncat three\n]");

    // Ctrl+H opens Replace with selection only; "dog" typed; Replace All.
    ASSERT_TRUE(Press(TextWidget(id), {"ctrl+h"}));
    OVFindPanel* panel = nullptr;
    ASSERT_TRUE(SpinUntil([&] { return (panel = OVFindPanel::IfMade()) && Settled(panel->Window()); }));
    ASSERT_TRUE(panel->ShowsReplace());
    ASSERT_TRUE(OVFindBar::FindFlags() & ovFindReplaceSelOnly) << "selection only, for the lines selected";
    GtkWidget* replace = panel->ReplaceBox();
    ASSERT_TRUE(GtkTestClickMiddle(replace) && SpinUntil([&] { return IsFocusInside(replace); }));
    ASSERT_TRUE(Press(replace, {"ctrl+a"}));
    ASSERT_TRUE(Type(replace, "dog"));
    ASSERT_TRUE(SpinUntil([&] { return panel->ReplaceText() == u"dog"; }));
    ASSERT_TRUE(Click("IDC_REPLACE_ALL"));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == "xdog one\ndog two\ncat three\n"; })) << Seen(id);
    const std::string replaced = Seen(id);
    EXPECT_TRUE(Marked(id)) << replaced;
    EXPECT_NE(replaced.find(" sel 0:0-2:0"), std::string::npos) << "the selection stays over the lines: " << replaced;

    // Ctrl+Z: the text, caret and selection as the user made them before Replace All.
    ASSERT_TRUE(Press(TextWidget(id), {"ctrl+z"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == "xcat one\ncat two\ncat three\n"; })) << Seen(id);
    EXPECT_EQ(Seen(id), selected);
    // Ctrl+Y: as Replace All left them.
    ASSERT_TRUE(Press(TextWidget(id), {"ctrl+y"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == "xdog one\ndog two\ncat three\n"; })) << Seen(id);
    EXPECT_EQ(Seen(id), replaced);

    // Ctrl+S: written, the mark goes; caret and selection stay.
    ASSERT_TRUE(Press(TextWidget(id), {"ctrl+s"}));
    ASSERT_TRUE(SpinUntil([&] { return !Marked(id); })) << Seen(id) << " " << OVStatusMessage(id);
    EXPECT_EQ(FileText(file), "xdog one\ndog two\ncat three\n");
    const std::string saved = Seen(id);
    EXPECT_EQ(saved, replaced.substr(0, replaced.find(" marked")) + replaced.substr(replaced.find(" marked") + 7));

    // Ctrl+Z after the save: the text before Replace All, modified against the file.
    ASSERT_TRUE(Press(TextWidget(id), {"ctrl+z"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == "xcat one\ncat two\ncat three\n"; })) << Seen(id);
    EXPECT_TRUE(SpinUntil([&] { return Marked(id); })) << Seen(id);
    EXPECT_EQ(Seen(id), selected);
    // Ctrl+Y: back at the saved text, the mark off again.
    ASSERT_TRUE(Press(TextWidget(id), {"ctrl+y"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == "xdog one\ndog two\ncat three\n"; })) << Seen(id);
    EXPECT_TRUE(SpinUntil([&] { return !Marked(id); })) << Seen(id);
    EXPECT_EQ(Seen(id), saved);
    EXPECT_EQ(FileText(file), "xdog one\ndog two\ncat three\n") << "nothing written by the keys after the save";
}

}  // namespace
