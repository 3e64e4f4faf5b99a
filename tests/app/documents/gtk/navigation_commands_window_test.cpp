// The navigation and line-range commands in a document window under Xvfb, the caret read
// back from the status bar's first field: Ctrl+G opens Go to Line prefilled with the caret's
// line and column, typed numbers and Return go there (a column between the halves of a pair
// to the pair's start, one past the line's end to its end), a line the document does not
// have is told in the status bar and moves nothing, a field that holds no number keeps the
// dialog open and Escape closes it; Ctrl+] (a real key) goes to the bracket that
// matches the one at the caret and back, and from inside a pair to its closer; Select to
// Matching Bracket selects up to it; Narrow to Selection and Widen through their items
// (Widen only while narrowed); Find Longest Line goes to that line and tells its length;
// Select to Beginnings of Lines puts a caret on each selected line; Remove Empty Lines takes
// them out and Ctrl+Z gives them back; none of the moves marks the document changed.

#include "app/commands/gtk/command_actions.h"
#include "app/dialogs/gtk/dialog_controller.h"
#include "app/documents/gtk/document_window.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "core/document/basic_doc.h"
#include "core/view/basic_view.h"
#include "tests/app/documents/gtk/document_window_fixture.h"
#include "tests/app/shell/gtk/gtk_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace ov::gtk;

class NavigationWindowTest : public ov::gtk::test::CDocumentWindowTest {
protected:
    void SetUp() override { Start("Navigation", "navigation"); }

    static std::string CaretField(uint64_t id)
    {
        const std::vector<std::string> fields = OVStatusFields(id);
        return fields.empty() ? std::string() : fields[0];
    }
    static ov::CBasicView& View(uint64_t id) { return *OVCoreViewOf(OVDocumentPanes(id).front()); }
    static CPointU Caret(uint64_t id) { return View(id).m_ViewData.m_ptLogicalCaret; }

    /// The Go to Line dialog shown now, or null.
    static std::shared_ptr<OVDialogController> JumpDialog()
    {
        for (const auto& dialog : OVShownDialogControllers())
            if (dialog->Control("IDC_LINE") && dialog->Control("IDC_COLUMN"))
                return dialog;
        return nullptr;
    }
    static std::string FieldText(const std::shared_ptr<OVDialogController>& dialog, const char* id)
    {
        GtkWidget* field = dialog ? dialog->Control(id) : nullptr;
        return field && GTK_IS_EDITABLE(field) ? gtk_editable_get_text(GTK_EDITABLE(field)) : "";
    }
    /// Real keys to the dialog's window.
    static bool DialogKeys(const std::shared_ptr<OVDialogController>& dialog, const std::vector<std::string>& keys)
    {
        GtkWindow* window = dialog ? dialog->Window() : nullptr;
        if (!window || !gtk_native_get_surface(GTK_NATIVE(window)))
            return false;
        const std::string xid = std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window))));
        std::vector<std::string> args = {"windowfocus", "--sync", "WID", "key", "--window", "WID", "--delay", "60"};
        args.insert(args.end(), keys.begin(), keys.end());
        return GtkTestXDo(xid, args);
    }
    /// Ctrl+G, then the line and column typed over the fields' text and Return.
    bool GoTo(uint64_t id, const std::vector<std::string>& line, const std::vector<std::string>& column)
    {
        if (!Keys(id, {"ctrl+g"}) || !SpinUntil([] { return JumpDialog() != nullptr; }))
            return false;
        const auto dialog = JumpDialog();
        if (!SpinUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(dialog->Window())); }))
            return false;
        gtk_widget_grab_focus(dialog->Control("IDC_LINE"));
        std::vector<std::string> keys = {"ctrl+a"};
        keys.insert(keys.end(), line.begin(), line.end());
        keys.insert(keys.end(), {"Tab", "ctrl+a"});
        keys.insert(keys.end(), column.begin(), column.end());
        keys.push_back("Return");
        return DialogKeys(dialog, keys);
    }
};

TEST_F(NavigationWindowTest, GoToLineByItsKeyTypedNumbersAndReturn)
{
    const std::string original = "first\nx\xF0\x9F\x98\x80y\nthird line\nlast\n";
    const uint64_t id = OpenReady("goto.txt", original);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(Focus(OVDocumentWindow(id)));
    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(OVDocumentPanes(id).front())));

    // Prefilled with the caret's line and column.
    ASSERT_TRUE(Keys(id, {"ctrl+Home", "Down", "Down", "Right", "Right"}));
    ASSERT_TRUE(SpinUntil([&] { return CaretField(id) == "Ln 3, Col 3"; })) << CaretField(id);
    ASSERT_TRUE(Keys(id, {"ctrl+g"}));
    ASSERT_TRUE(SpinUntil([] { return JumpDialog() != nullptr; })) << "Ctrl+G shows the dialog";
    EXPECT_EQ(FieldText(JumpDialog(), "IDC_LINE"), "3");
    EXPECT_EQ(FieldText(JumpDialog(), "IDC_COLUMN"), "3");
    ASSERT_TRUE(DialogKeys(JumpDialog(), {"Escape"}));
    ASSERT_TRUE(SpinUntil([] { return JumpDialog() == nullptr; })) << "Escape closes it";
    EXPECT_EQ(CaretField(id), "Ln 3, Col 3") << "Cancel moves nothing";

    // Line 4, column 3.
    ASSERT_TRUE(GoTo(id, {"4"}, {"3"}));
    ASSERT_TRUE(SpinUntil([] { return JumpDialog() == nullptr; })) << "Return is OK";
    EXPECT_TRUE(SpinUntil([&] { return CaretField(id) == "Ln 4, Col 3"; })) << CaretField(id);
    // Line 2, column 3: between the halves of the pair, so before the pair.
    ASSERT_TRUE(GoTo(id, {"2"}, {"3"}));
    ASSERT_TRUE(SpinUntil([] { return JumpDialog() == nullptr; }));
    EXPECT_TRUE(SpinUntil([&] { return Caret(id).y == 1; }));
    EXPECT_EQ(Caret(id).x, 1) << "never inside a pair";
    // The command line's place (line 2, column 3) goes through the same road.
    OVGoToLine(OVDocumentPanes(id).front(), 4, 1);
    OVGoToLine(OVDocumentPanes(id).front(), 2, 3);
    EXPECT_EQ(Caret(id).y, 1);
    EXPECT_EQ(Caret(id).x, 1) << "the command line's column never inside a pair either";
    // A column past the line's end: its end.
    ASSERT_TRUE(GoTo(id, {"1"}, {"9", "9", "9", "9", "9", "9", "9", "9", "9", "9", "9", "9"}));
    ASSERT_TRUE(SpinUntil([] { return JumpDialog() == nullptr; }));
    EXPECT_TRUE(SpinUntil([&] { return Caret(id).y == 0 && Caret(id).x == 5; })) << CaretField(id);

    // A line past the end (and line 0): told, nothing moves.
    for (const std::vector<std::string>& line : {std::vector<std::string>{"9", "9"}, std::vector<std::string>{"0"}}) {
        ASSERT_TRUE(GoTo(id, line, {"1"}));
        ASSERT_TRUE(SpinUntil([] { return JumpDialog() == nullptr; }));
        const std::string typed = line.size() == 2 ? "99" : "0";
        EXPECT_TRUE(SpinUntil([&] { return OVStatusMessage(id) == "There is no line " + typed + " in this document."; }))
            << OVStatusMessage(id);
        EXPECT_EQ(Caret(id).y, 0);
        EXPECT_EQ(Caret(id).x, 5);
    }

    // No number: the dialog stays open with its text; Escape closes it.
    ASSERT_TRUE(GoTo(id, {"minus", "3"}, {"1"}));
    for (int i = 0; i < 20; ++i)
        g_main_context_iteration(nullptr, false);
    ASSERT_NE(JumpDialog(), nullptr) << "a field without a number keeps the dialog";
    EXPECT_EQ(FieldText(JumpDialog(), "IDC_LINE"), "-3");
    ASSERT_TRUE(DialogKeys(JumpDialog(), {"Escape"}));
    ASSERT_TRUE(SpinUntil([] { return JumpDialog() == nullptr; }));
    EXPECT_EQ(Caret(id).y, 0);
    EXPECT_FALSE(OVDocumentOf(id)->CoreDocument()->m_bModified);
}

TEST_F(NavigationWindowTest, BracketKeysNarrowingLengthsCaretsAndEmptyLinesByTheirKeysAndItems)
{
    const std::string original = "f(a, [bc])\n\nlongest line {x}\n\nend\n";
    const uint64_t id = OpenReady("nav.txt", original);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(Focus(OVDocumentWindow(id)));
    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(OVDocumentPanes(id).front())));
    CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();

    // Ctrl+] on the opening parenthesis goes to its closer, and back.
    ASSERT_TRUE(Keys(id, {"ctrl+Home", "Right"}));
    ASSERT_TRUE(SpinUntil([&] { return CaretField(id) == "Ln 1, Col 2"; })) << CaretField(id);
    ASSERT_TRUE(Keys(id, {"ctrl+bracketright"}));
    EXPECT_TRUE(SpinUntil([&] { return CaretField(id) == "Ln 1, Col 10"; })) << CaretField(id);
    ASSERT_TRUE(Keys(id, {"ctrl+bracketright"}));
    EXPECT_TRUE(SpinUntil([&] { return CaretField(id) == "Ln 1, Col 2"; })) << CaretField(id);
    // Inside the square brackets, on 'c' (no bracket at or just before the caret): to the
    // closer of the pair around it.
    ASSERT_TRUE(Keys(id, {"Right", "Right", "Right", "Right", "Right", "Right"}));
    ASSERT_TRUE(SpinUntil([&] { return CaretField(id) == "Ln 1, Col 8"; })) << CaretField(id);
    ASSERT_TRUE(Keys(id, {"ctrl+bracketright"}));
    EXPECT_TRUE(SpinUntil([&] { return CaretField(id) == "Ln 1, Col 9"; })) << CaretField(id);

    // Select to Matching Bracket from the brace on line 3: the pair is selected.
    OVGoToLine(OVDocumentPanes(id).front(), 3, 14);
    ASSERT_TRUE(ActivateItem("selectToMatchingBracket", 0)) << "the item is enabled";
    EXPECT_TRUE(SpinUntil([&] { return CaretField(id) == "Ln 3, Col 17"; })) << CaretField(id);
    EXPECT_EQ(U16ToUtf8(OVSelectedTextOrWord(OVDocumentPanes(id).front())), "{x}");

    // Narrow to Selection: the document shows line 3 alone; Widen shows it all again.
    ASSERT_TRUE(ActivateItem("narrowing", 1));
    EXPECT_EQ(doc.m_nRestrictTop, 2);
    EXPECT_EQ(doc.m_nRestrictBottom, 3);
    ASSERT_TRUE(ActivateItem("narrowing", 2));
    EXPECT_EQ(doc.m_nRestrictTop, -1);
    EXPECT_EQ(doc.m_nRestrictBottom, -1);
    OVUpdateCommandStates();

    // Find Longest Line: the start of line 3, its length in the status bar.
    ASSERT_TRUE(Keys(id, {"ctrl+End"}));
    ASSERT_TRUE(SpinUntil([&] { return CaretField(id) == "Ln 6, Col 1"; })) << CaretField(id);
    ASSERT_TRUE(ActivateItem("findLongest", 0));
    EXPECT_TRUE(SpinUntil([&] { return CaretField(id) == "Ln 3, Col 1"; })) << CaretField(id);
    EXPECT_EQ(OVStatusMessage(id), "The line is 16 characters long.");
    EXPECT_FALSE(doc.m_bModified) << "no move changes the text";

    // Select to Beginnings of Lines over lines 1 to 3: a caret at the start of each.
    ASSERT_TRUE(Keys(id, {"ctrl+Home", "shift+Down", "shift+Down", "shift+End"}));
    ASSERT_TRUE(SpinUntil([&] { return CaretField(id) == "Ln 3, Col 17"; })) << CaretField(id);
    ASSERT_TRUE(ActivateItem("selectBeginEndLines", 1));
    const CViewData& d = View(id).m_ViewData;
    ASSERT_NE(d.m_pSelArray, nullptr);
    ASSERT_EQ(d.m_pSelArray->size(), 3u);
    for (const CSel& s : *d.m_pSelArray) {
        EXPECT_EQ(s.m_nStartPos, 0);
        EXPECT_EQ(s.m_nEndPos, 0);
    }
    ASSERT_TRUE(Keys(id, {"Escape", "ctrl+Home"}));

    // Remove Empty Lines over the whole document, then Ctrl+Z.
    ASSERT_TRUE(SpinUntil([&] { return CaretField(id) == "Ln 1, Col 1"; })) << CaretField(id);
    ASSERT_TRUE(ActivateItem("removeEmptyLines", 0));
    EXPECT_EQ(Text(id), "f(a, [bc])\nlongest line {x}\nend\n");
    EXPECT_EQ(OVStatusMessage(id), "2 empty lines were removed.");
    ASSERT_TRUE(Keys(id, {"ctrl+z"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == original; })) << Text(id);
    EXPECT_FALSE(doc.m_bModified);
}

}  // namespace
