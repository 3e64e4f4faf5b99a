// The navigation and line-range commands in a document window under Xvfb, by real keys and
// menu clicks, the caret read back from the status bar's first field: Ctrl+G opens Go to Line
// prefilled with the caret's line and column with the Line field taking the keys, typed
// numbers and Return go there (a column between the halves of a pair to the pair's start, one
// past the line's end to its end), a line the document does not have is told in the status
// bar and moves nothing, a field that holds no number keeps the dialog open (with a beep) and
// Escape closes it; Ctrl+] goes to the bracket that matches the one at the caret and back,
// and from inside a pair to its closer; Ctrl+Shift+] selects up to it; Matching Tag, Select
// to Matching Tag and Ctrl+. go to the corresponding tag and select an element's content
// (nothing found told in the status bar); Narrow to Selection,
// the Narrowing toggle and Widen through their items (Widen only while narrowed); Find
// Longest, Shortest and Empty or Shortest Line go to that line and tell its length in the
// status bar's character-count words; F9 and Shift+F9 select the next and previous warning
// character (none found is told without a beep) and Alt+F9 erases the highlight; Select to
// Beginnings and Ends of Lines put a caret on each selected line; Remove Empty Lines over a
// selection takes them out, Ctrl+Z gives them back with the caret and selection as before,
// Ctrl+Y takes them out again; none of the moves marks the document changed. Go to Line by the
// Edit menu over a file read in place that another program cut is told in words and moves
// nothing.

#include "app/commands/gtk/command_actions.h"
#include "app/dialogs/gtk/dialog_controller.h"
#include "app/documents/gtk/document_window.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/pane/gtk/pane_commands.h"
#include "app/shell/beep.h"
#include "app/shell/gtk/error_bell.h"
#include "core/document/basic_doc.h"
#include "core/view/basic_view.h"
#include "tests/app/documents/gtk/document_window_fixture.h"
#include "tests/app/shell/gtk/gtk_test_support.h"
#include "tests/support/app/read_in_place.h"
#include "tests/support/text/said_in_words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace ov::gtk;

class NavigationWindowTest : public ov::gtk::test::CDocumentWindowTest {
protected:
    void SetUp() override
    {
        Start("Navigation", "navigation");
        OVSetBeepSound([this] {
            ++m_beeps;
            OVErrorBell(nullptr);
        });
    }
    void TearDown() override
    {
        OVSetBeepSound([] { OVErrorBell(nullptr); });
        CDocumentWindowTest::TearDown();
    }
    /// Edit > Narrowing > Narrowing: the submenu's item has its title's words (and so has the
    /// submenu's back button), so it is found as the item just above Narrow to Selection.
    static bool ClickNarrowingToggle(GtkWindow* window)
    {
        if (!ClickMenu(window, {"Edit", "Narrowing"}))
            return false;
        GtkWidget* bar = GtkTestMenuBar(window);
        GtkWidget* below = nullptr;
        if (!SpinUntil([&] { return (below = GtkTestLabelShowing(bar, "Narrow to Selection")) != nullptr; }) ||
            !GtkTestWaitUntilStill(below))
            return false;
        for (GtkWidget* item = below; item; item = gtk_widget_get_parent(item))
            for (GtkWidget* before = gtk_widget_get_prev_sibling(item); before;
                 before = gtk_widget_get_prev_sibling(before))
                if (GtkWidget* label = GtkTestLabelShowing(before, "Narrowing"))
                    return gtk_widget_is_sensitive(label) && GtkTestClickMiddle(label);
        return false;
    }
    /// The levelled beeps (a dialog's refusal) so far.
    uint64_t Beeps() const { return m_beeps; }
    uint64_t m_beeps = 0;

    static std::string CaretField(uint64_t id)
    {
        const std::vector<std::string> fields = OVStatusFields(id);
        return fields.empty() ? std::string() : fields[0];
    }
    static ov::CBasicView& View(uint64_t id) { return *OVCoreViewOf(OVDocumentPanes(id).front()); }
    /// A document opened from its file text, its window focused and its text view taking the
    /// keys (id 0 when it did not open).
    struct COpened {
        uint64_t id = 0;
        GtkWindow* window = nullptr;
        GtkWidget* text = nullptr;
    };
    COpened OpenFocused(const std::string& name, const std::string& original)
    {
        COpened o;
        o.id = OpenReady(name, original);
        if (!o.id)
            return o;
        o.window = OVDocumentWindow(o.id);
        EXPECT_TRUE(Focus(o.window));
        o.text = GTK_WIDGET(OVTextViewOf(OVDocumentPanes(o.id).front()));
        gtk_widget_grab_focus(o.text);
        return o;
    }
    static CPointU Caret(uint64_t id) { return View(id).m_ViewData.m_ptLogicalCaret; }
    static std::string PosText(CPointU p) { return "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")"; }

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
    /// Ctrl+G (or Edit > Go to Line with `byMenu`), then the line and column typed over the
    /// fields' text and Return. With `focusLine` false the keys go where the dialog put the
    /// focus itself.
    bool GoTo(uint64_t id, const std::vector<std::string>& line, const std::vector<std::string>& column,
              bool focusLine = true, bool byMenu = false)
    {
        const bool opened = byMenu ? ClickMenu(OVDocumentWindow(id), {"Edit", "Go to Line"}) : Keys(id, {"ctrl+g"});
        if (!opened || !SpinUntil([] { return JumpDialog() != nullptr; }))
            return false;
        const auto dialog = JumpDialog();
        if (!SpinUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(dialog->Window())); }))
            return false;
        if (focusLine)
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

    // Line 4, column 3, typed where the dialog put the focus: the Line field.
    ASSERT_TRUE(GoTo(id, {"4"}, {"3"}, false));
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

    // No number: the dialog beeps and stays open with its text; Escape closes it.
    const uint64_t beeps = Beeps();
    ASSERT_TRUE(GoTo(id, {"minus", "3"}, {"1"}));
    ASSERT_TRUE(SpinUntil([&] { return Beeps() > beeps; })) << "Return over no number is refused";
    ASSERT_NE(JumpDialog(), nullptr) << "a field without a number keeps the dialog";
    EXPECT_EQ(FieldText(JumpDialog(), "IDC_LINE"), "-3");
    ASSERT_TRUE(DialogKeys(JumpDialog(), {"Escape"}));
    ASSERT_TRUE(SpinUntil([] { return JumpDialog() == nullptr; }));
    EXPECT_EQ(Caret(id).y, 0);
    EXPECT_FALSE(OVDocumentOf(id)->CoreDocument()->m_bModified);
}

// Edit > Go to Line over a file read in place that another program cut: a line of the lost
// part cannot be measured, so the jump is told in the file-changed words and the caret stays
// (it went to a column counted from the line's bytes, past the line's end); a line the
// document still holds is gone to as before.
TEST_F(NavigationWindowTest, GoToLineByTheEditMenuOverAFileCutOnDiskIsToldAndMovesNothing)
{
    const ov::test::CReadInPlaceOptions options;
    const uint64_t id = Open("inplace.txt", ov::test::ReadInPlaceText());
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(OVDocumentOf(id)->DiskMode());
    ASSERT_TRUE(Focus(OVDocumentWindow(id)));
    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(OVDocumentPanes(id).front())));
    // Before the cut the menu's road goes to line 30000, column 5.
    ASSERT_TRUE(GoTo(id, {"3", "0", "0", "0", "0"}, {"5"}, true, true));
    ASSERT_TRUE(SpinUntil([] { return JumpDialog() == nullptr; }));
    ASSERT_TRUE(SpinUntil([&] { return Caret(id).y == 29999 && Caret(id).x == 4; })) << PosText(Caret(id));

    ASSERT_TRUE(ov::test::CutFileUnderTheEditor(m_folder / "inplace.txt", 100));
    OVShowStatusMessage(id, "", 0);
    // Line 20000, column 5: its text lay in the part cut away, never loaded.
    ASSERT_TRUE(GoTo(id, {"2", "0", "0", "0", "0"}, {"5"}, true, true));
    ASSERT_TRUE(SpinUntil([] { return JumpDialog() == nullptr; }));
    ASSERT_TRUE(SpinUntil([&] {
        return OVStatusMessage(id).find("The file changed on disk after it was opened") != std::string::npos;
    })) << OVStatusMessage(id);
    EXPECT_FALSE(HoldsBareCode(OVStatusMessage(id))) << OVStatusMessage(id);
    EXPECT_EQ(PosText(Caret(id)), "(4,29999)") << "the caret stays";
    EXPECT_FALSE(OVDocumentOf(id)->CoreDocument()->m_bModified);
    OVCloseDocument(id);
}

TEST_F(NavigationWindowTest, BracketKeysNarrowingLengthsWarningsAndCaretsByTheirKeysAndItems)
{
    const std::string original = "f(a, [bc])\n\nlongest line {x}\n\nend\x01.\n";
    const uint64_t id = OpenReady("nav.txt", original);
    ASSERT_NE(id, 0u);
    GtkWindow* window = OVDocumentWindow(id);
    ASSERT_TRUE(Focus(window));
    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(OVDocumentPanes(id).front())));
    CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
    const auto keysInText = [&](const std::vector<std::string>& keys) {
        gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(OVDocumentPanes(id).front())));
        return Keys(id, keys);
    };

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

    // Ctrl+Shift+] from the brace on line 3: the pair is selected.
    ASSERT_TRUE(Keys(id, {"Down", "Down", "End", "Left", "Left", "Left"}));
    ASSERT_TRUE(SpinUntil([&] { return CaretField(id) == "Ln 3, Col 14"; })) << CaretField(id);
    ASSERT_TRUE(Keys(id, {"ctrl+shift+bracketright"}));
    EXPECT_TRUE(SpinUntil([&] { return CaretField(id) == "Ln 3, Col 17"; })) << CaretField(id);
    EXPECT_EQ(U16ToUtf8(OVSelectedTextOrWord(OVDocumentPanes(id).front())), "{x}");

    // Narrow to Selection: the document shows line 3 alone; Widen shows it all again; the
    // Narrowing item narrows (to the selected line) and, narrowed, widens.
    ASSERT_TRUE(ClickMenu(window, {"Edit", "Narrowing", "Narrow to Selection"}));
    EXPECT_TRUE(SpinUntil([&] { return doc.m_nRestrictTop == 2 && doc.m_nRestrictBottom == 3; }))
        << doc.m_nRestrictTop << ".." << doc.m_nRestrictBottom;
    ASSERT_TRUE(ClickMenu(window, {"Edit", "Narrowing", "Widen"}));
    EXPECT_TRUE(SpinUntil([&] { return doc.m_nRestrictTop == -1 && doc.m_nRestrictBottom == -1; }));
    ASSERT_TRUE(ClickNarrowingToggle(window));
    EXPECT_TRUE(SpinUntil([&] { return doc.m_nRestrictTop == 2 && doc.m_nRestrictBottom == 3; }))
        << doc.m_nRestrictTop << ".." << doc.m_nRestrictBottom;
    ASSERT_TRUE(ClickNarrowingToggle(window));
    EXPECT_TRUE(SpinUntil([&] { return doc.m_nRestrictTop == -1 && doc.m_nRestrictBottom == -1; }));

    // Find Longest, Shortest and Empty or Shortest Line from the end: the start of the line,
    // its length in the status bar's character-count words.
    struct CLength {
        const char* item;
        const char* caret;
        const char* words;
    } lengths[] = {
        {"Find Longest Line", "Ln 3, Col 1", "Characters: 16"},
        {"Find Shortest Line", "Ln 5, Col 1", "Characters: 5"},
        {"Find Empty or Shortest Line", "Ln 2, Col 1", "Characters: 0"},
    };
    for (const CLength& l : lengths) {
        SCOPED_TRACE(l.item);
        ASSERT_TRUE(keysInText({"ctrl+End"}));
        ASSERT_TRUE(SpinUntil([&] { return CaretField(id) == "Ln 6, Col 1"; })) << CaretField(id);
        ASSERT_TRUE(ClickMenu(window, {"Search", l.item}));
        EXPECT_TRUE(SpinUntil([&] { return CaretField(id) == l.caret; })) << CaretField(id);
        EXPECT_TRUE(SpinUntil([&] { return OVStatusMessage(id) == l.words; })) << OVStatusMessage(id);
    }
    EXPECT_FALSE(doc.m_bModified) << "no move changes the text";

    // F9 selects the control character of line 5 and lights the warnings; Shift+F9 finds none
    // before it, says so without a beep and keeps the selection; Alt+F9 puts the light out.
    ASSERT_TRUE(keysInText({"ctrl+Home"}));
    ASSERT_TRUE(SpinUntil([&] { return CaretField(id) == "Ln 1, Col 1"; })) << CaretField(id);
    ASSERT_TRUE(Keys(id, {"F9"}));
    EXPECT_TRUE(SpinUntil([&] { return CaretField(id) == "Ln 5, Col 5"; })) << CaretField(id);
    EXPECT_EQ(U16ToUtf8(OVSelectedTextOrWord(OVDocumentPanes(id).front())), "\x01");
    EXPECT_EQ(doc.m_bCheckEncoding, 1);
    OVSetBellTrace(true);
    testing::internal::CaptureStdout();
    const bool pressed = Keys(id, {"shift+F9"});
    const bool told = SpinUntil([&] { return OVStatusMessage(id) == "No warning character was found."; });
    const std::string trace = testing::internal::GetCapturedStdout();
    OVSetBellTrace(false);
    ASSERT_TRUE(pressed);
    EXPECT_TRUE(told) << OVStatusMessage(id);
    EXPECT_EQ(trace.find("bell"), std::string::npos) << "no beep: " << trace;
    EXPECT_EQ(CaretField(id), "Ln 5, Col 5");
    EXPECT_EQ(U16ToUtf8(OVSelectedTextOrWord(OVDocumentPanes(id).front())), "\x01");
    ASSERT_TRUE(Keys(id, {"alt+F9"}));
    EXPECT_TRUE(SpinUntil([&] { return doc.m_bCheckEncoding == 0; }));
    EXPECT_EQ(CaretField(id), "Ln 5, Col 5") << "the highlight off moves nothing";

    // Select to Beginnings of Lines over lines 1 to 3: a caret at the start of each; Select to
    // Ends of Lines: at the end of each.
    struct CEnds {
        const char* item;
        int64_t x[3];
    } ends[] = {
        {"Select to Beginnings of Lines", {0, 0, 0}},
        {"Select to Ends of Lines", {10, 0, 16}},
    };
    for (const CEnds& e : ends) {
        SCOPED_TRACE(e.item);
        ASSERT_TRUE(keysInText({"Escape", "ctrl+Home", "shift+Down", "shift+Down", "shift+End"}));
        ASSERT_TRUE(SpinUntil([&] { return CaretField(id) == "Ln 3, Col 17"; })) << CaretField(id);
        ASSERT_TRUE(ClickMenu(window, {"Edit", e.item}));
        const CViewData& d = View(id).m_ViewData;
        ASSERT_TRUE(SpinUntil([&] { return d.m_pSelArray != nullptr; }));
        ASSERT_EQ(d.m_pSelArray->size(), 3u);
        bool onLine[3] = {false, false, false};
        for (const CSel& s : *d.m_pSelArray) {
            ASSERT_TRUE(s.m_nStartLine >= 0 && s.m_nStartLine < 3) << s.m_nStartLine;
            onLine[s.m_nStartLine] = true;
            EXPECT_EQ(s.m_nEndLine, s.m_nStartLine);
            EXPECT_EQ(s.m_nStartPos, e.x[s.m_nStartLine]) << s.m_nStartLine;
            EXPECT_EQ(s.m_nEndPos, e.x[s.m_nStartLine]) << s.m_nStartLine;
        }
        EXPECT_TRUE(onLine[0] && onLine[1] && onLine[2]) << "a caret on each line";
    }
    EXPECT_EQ(Text(id), original);
    EXPECT_FALSE(doc.m_bModified);
}

// Remove Empty Lines over lines 2 to 5 by its menu item: the selection then runs from the
// top to the new bottom; Ctrl+Z gives the lines back with the caret and selection as before;
// Ctrl+Y (the applied map's Redo) takes them out again, the caret, selection, modified flag
// and what Undo offers as after the command.
TEST_F(NavigationWindowTest, RemoveEmptyLinesOverASelectionByItsItemThenUndoAndRedoByTheirKeys)
{
    const std::string original = "top\nab\n\ncd\n\nef\nend\n";
    const std::string removed = "top\nab\ncd\nef\nend\n";
    const auto [id, window, text] = OpenFocused("empty.txt", original);
    ASSERT_NE(id, 0u);
    CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
    const CViewData& d = View(id).m_ViewData;
    const auto state = [&] {
        return "caret " + PosText(d.m_ptLogicalCaret) + (d.m_bSel ? " sel " + PosText(d.m_ptSelStart) + "-" +
                                                                     PosText(d.m_ptSelEnd)
                                                               : std::string(" no sel"));
    };

    // Lines 2 to 5 (rows 1 to 4), from the start of line 2 to the end of line 6.
    ASSERT_TRUE(Keys(id, {"ctrl+Home", "Down", "shift+Down", "shift+Down", "shift+Down", "shift+Down", "shift+End"}));
    ASSERT_TRUE(SpinUntil([&] { return CaretField(id) == "Ln 6, Col 3"; })) << CaretField(id);
    const std::string before = state();
    EXPECT_EQ(before, "caret (2,5) sel (0,1)-(2,5)");
    const int64_t undo = doc.GetUndoGroupCount(false, -1);

    ASSERT_TRUE(ClickMenu(window, {"Edit", "Delete", "Remove Empty Lines"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == removed; })) << Text(id);
    EXPECT_TRUE(doc.m_bModified);
    const std::string after = state();
    EXPECT_EQ(after, "caret (2,3) sel (0,1)-(2,3)") << "the selection keeps its top, its bottom moves up";
    EXPECT_EQ(doc.GetUndoGroupCount(false, -1), undo + 1);

    gtk_widget_grab_focus(text);
    ASSERT_TRUE(Keys(id, {"ctrl+z"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == original; })) << Text(id);
    EXPECT_EQ(state(), before) << "Undo puts the caret and selection back";
    EXPECT_FALSE(doc.m_bModified);
    EXPECT_EQ(doc.GetUndoGroupCount(false, -1), undo);
    EXPECT_EQ(doc.GetUndoGroupCount(true, -1), 1);

    ASSERT_TRUE(Keys(id, {"ctrl+y"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == removed; })) << Text(id);
    EXPECT_EQ(state(), after) << "Redo as after the command";
    EXPECT_TRUE(doc.m_bModified);
    EXPECT_EQ(doc.GetUndoGroupCount(false, -1), undo + 1) << "Undo offers the removal again";
    EXPECT_EQ(doc.GetUndoGroupCount(true, -1), 0);
}

// Edit > Matching Tag and Select to Matching Tag by menu clicks, and Ctrl+. by the key, over
// tags across lines, a tag with a ">" in a quoted value and a self-closing tag:
// from an opening tag to the "<" of its closing tag and back; from the self-closing tag's
// name to its "/"; inside an element's text the element's content is selected, and found
// again when asked again over that selection; on text with
// no element around it nothing moves and the status bar says so; none of it marks the
// document changed.
TEST_F(NavigationWindowTest, MatchingTagAndSelectToMatchingTagByTheirItemsAndKey)
{
    const std::string original = "<ul>\n<li title=\"a>b\">one</li><br/>\n</ul> tail\n";
    const auto [id, window, text] = OpenFocused("tags.html", original);
    ASSERT_NE(id, 0u);
    CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
    const CViewData& d = View(id).m_ViewData;
    const auto item = [&](const char* title) {
        gtk_widget_grab_focus(text);
        return ClickMenu(window, {"Edit", title});
    };

    // On the "u" of <ul>: to the "<" of </ul> on line 3, and back to the "<" of <ul>.
    ASSERT_TRUE(Keys(id, {"ctrl+Home", "Right"}));
    ASSERT_TRUE(SpinUntil([&] { return CaretField(id) == "Ln 1, Col 2"; })) << CaretField(id);
    ASSERT_TRUE(item("Matching Tag"));
    EXPECT_TRUE(SpinUntil([&] { return CaretField(id) == "Ln 3, Col 1"; })) << CaretField(id);
    ASSERT_TRUE(item("Matching Tag"));
    EXPECT_TRUE(SpinUntil([&] { return CaretField(id) == "Ln 1, Col 1"; })) << CaretField(id);

    // Ctrl+. on the "l" of <li ...> (whose quoted value holds a ">"): to the "<" of </li>.
    gtk_widget_grab_focus(text);
    ASSERT_TRUE(Keys(id, {"Down", "Right"}));
    ASSERT_TRUE(SpinUntil([&] { return CaretField(id) == "Ln 2, Col 2"; })) << CaretField(id);
    ASSERT_TRUE(Keys(id, {"ctrl+period"}));
    EXPECT_TRUE(SpinUntil([&] { return CaretField(id) == "Ln 2, Col 20"; })) << CaretField(id);

    // On the name of <br/>: its "/".
    ASSERT_TRUE(Keys(id, {"End", "Left", "Left", "Left"}));
    ASSERT_TRUE(SpinUntil([&] { return CaretField(id) == "Ln 2, Col 27"; })) << CaretField(id);
    ASSERT_TRUE(item("Matching Tag"));
    EXPECT_TRUE(SpinUntil([&] { return CaretField(id) == "Ln 2, Col 28"; })) << CaretField(id);

    // On the "n" of "one": the element's content is selected.
    gtk_widget_grab_focus(text);
    ASSERT_TRUE(Keys(id, {"Home"}));
    for (int i = 0; i < 17; ++i)
        ASSERT_TRUE(Keys(id, {"Right"}));
    ASSERT_TRUE(SpinUntil([&] { return CaretField(id) == "Ln 2, Col 18"; })) << CaretField(id);
    ASSERT_TRUE(item("Select to Matching Tag"));
    EXPECT_TRUE(SpinUntil([&] { return d.m_bSel != 0; }));
    EXPECT_EQ(U16ToUtf8(OVSelectedTextOrWord(OVDocumentPanes(id).front())), "one");
    // Again: the element found is the one already selected, which is found, not "no element".
    ASSERT_NE(OVStatusMessage(id), "No element was found around the caret.");
    ASSERT_TRUE(item("Select to Matching Tag"));
    ASSERT_TRUE(Keys(id, {"Left"}));  // taken after the command: the command has run when it is seen
    ASSERT_TRUE(SpinUntil([&] { return !d.m_bSel; }));
    EXPECT_NE(OVStatusMessage(id), "No element was found around the caret.");

    // In the text after the last element: nothing moves, and the status bar tells it.
    gtk_widget_grab_focus(text);
    ASSERT_TRUE(Keys(id, {"ctrl+End", "Up", "End"}));
    ASSERT_TRUE(SpinUntil([&] { return CaretField(id) == "Ln 3, Col 11" && !d.m_bSel; })) << CaretField(id);
    ASSERT_TRUE(item("Select to Matching Tag"));
    EXPECT_TRUE(SpinUntil([&] { return OVStatusMessage(id) == "No element was found around the caret."; }))
        << OVStatusMessage(id);
    EXPECT_EQ(CaretField(id), "Ln 3, Col 11");
    EXPECT_FALSE(d.m_bSel);
    ASSERT_TRUE(item("Matching Tag"));
    EXPECT_TRUE(SpinUntil([&] { return OVStatusMessage(id) == "No matching tag was found."; }))
        << OVStatusMessage(id);
    EXPECT_EQ(CaretField(id), "Ln 3, Col 11");
    EXPECT_EQ(Text(id), original);
    EXPECT_FALSE(doc.m_bModified);
}

// Edit > Matching Tag from a tag typed into a file read in place that another program then
// cut: the search forward meets a line it cannot have, and that is told in words in the
// status bar (not covered by "No matching tag was found."); the caret stays.
TEST_F(NavigationWindowTest, MatchingTagOverAFileCutOnDiskIsToldAndMovesNothing)
{
    const ov::test::CReadInPlaceOptions options;
    const uint64_t id = Open("inplace.txt", ov::test::ReadInPlaceText());
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(OVDocumentOf(id)->DiskMode());
    GtkWindow* window = OVDocumentWindow(id);
    ASSERT_TRUE(Focus(window));
    GtkWidget* text = GTK_WIDGET(OVTextViewOf(OVDocumentPanes(id).front()));
    gtk_widget_grab_focus(text);
    ASSERT_TRUE(Keys(id, {"ctrl+Home", "less", "a", "greater", "Home", "Right"}));
    ASSERT_TRUE(SpinUntil([&] { return CaretField(id) == "Ln 1, Col 2"; })) << CaretField(id);

    ASSERT_TRUE(ov::test::CutFileUnderTheEditor(m_folder / "inplace.txt", 100));
    OVShowStatusMessage(id, "", 0);
    ASSERT_TRUE(ClickMenu(window, {"Edit", "Matching Tag"}));
    ASSERT_TRUE(SpinUntil([&] {
        return OVStatusMessage(id).find("The file changed on disk after it was opened") != std::string::npos;
    })) << OVStatusMessage(id);
    EXPECT_FALSE(HoldsBareCode(OVStatusMessage(id))) << OVStatusMessage(id);
    EXPECT_EQ(PosText(Caret(id)), "(1,0)") << "the caret stays";
}

// Convert > Remove Trailing Spaces in Document with the caret on the first line, then the
// document narrowed by the Narrowing item to the one line the step changed: Ctrl+Z takes the
// step back whole without a beep (its caret, recorded above the narrowed line, lands on it) and
// the document is as opened; Ctrl+Y trims the line again; widened, Ctrl+Z and Ctrl+Y still
// offer the step, the caret back on the first line.
TEST_F(NavigationWindowTest, UndoWhileNarrowedOfAStepBegunAboveTheNarrowedLineByTheKeys)
{
    const std::string original = "ab\ncd\nef  \ngh\n";
    const std::string trimmed = "ab\ncd\nef\ngh\n";
    const auto [id, window, text] = OpenFocused("trim.txt", original);
    ASSERT_NE(id, 0u);
    CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
    ASSERT_TRUE(Keys(id, {"ctrl+Home", "Right"}));
    ASSERT_TRUE(SpinUntil([&] { return CaretField(id) == "Ln 1, Col 2"; })) << CaretField(id);

    ASSERT_TRUE(ClickMenu(window, {"Convert", "Remove Trailing Spaces in Document"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == trimmed; })) << Text(id);
    gtk_widget_grab_focus(text);
    ASSERT_TRUE(Keys(id, {"Down", "Down"}));
    ASSERT_TRUE(SpinUntil([&] { return Caret(id).y == 2; })) << CaretField(id);
    ASSERT_TRUE(ClickNarrowingToggle(window));
    ASSERT_TRUE(SpinUntil([&] { return doc.m_nRestrictTop == 2 && doc.m_nRestrictBottom == 3; }))
        << doc.m_nRestrictTop << ".." << doc.m_nRestrictBottom;

    const uint64_t beeps = Beeps();
    gtk_widget_grab_focus(text);
    ASSERT_TRUE(Keys(id, {"ctrl+z"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == original; })) << Text(id);
    EXPECT_EQ(Caret(id).y, 2) << "the caret lands on the narrowed line";
    EXPECT_TRUE(SpinUntil([&] { return CaretField(id) == "Ln 3, Col 1"; }))
        << "a caret recorded above lands at the start of the narrowed line: " << CaretField(id);
    EXPECT_FALSE(doc.m_bModified) << "the text as opened";
    EXPECT_EQ(doc.GetUndoGroupCount(false, -1), 0) << "the step went back whole";
    EXPECT_EQ(doc.GetUndoGroupCount(true, -1), 1);
    EXPECT_EQ(doc.m_nRestrictTop, 2);
    EXPECT_EQ(doc.m_nRestrictBottom, 3);

    ASSERT_TRUE(Keys(id, {"ctrl+y"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == trimmed; })) << Text(id);
    EXPECT_EQ(Caret(id).y, 2);
    EXPECT_TRUE(doc.m_bModified);
    EXPECT_EQ(doc.GetUndoGroupCount(false, -1), 1);
    EXPECT_EQ(doc.GetUndoGroupCount(true, -1), 0);
    EXPECT_EQ(Beeps(), beeps) << "neither key is refused";

    ASSERT_TRUE(ClickMenu(window, {"Edit", "Narrowing", "Widen"}));
    ASSERT_TRUE(SpinUntil([&] { return doc.m_nRestrictTop == -1 && doc.m_nRestrictBottom == -1; }));
    gtk_widget_grab_focus(text);
    ASSERT_TRUE(Keys(id, {"ctrl+z"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == original; })) << Text(id);
    EXPECT_TRUE(SpinUntil([&] { return CaretField(id) == "Ln 1, Col 2"; })) << "the recorded caret, widened";
    ASSERT_TRUE(Keys(id, {"ctrl+y"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == trimmed; })) << Text(id);
    EXPECT_EQ(Beeps(), beeps);
}

// Ctrl+G then Escape, and F9 over a document without a warning character, leave the view
// where the user scrolled it: neither moved the caret, so nothing brings it back into view.
TEST_F(NavigationWindowTest, TheDialogOpenerAndASearchThatFindsNothingLeaveTheViewWhereItWas)
{
    std::string original;
    for (int y = 0; y < 300; ++y)
        original += "line " + std::to_string(y) + "\n";
    const uint64_t id = OpenReady("scroll.txt", original);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(Focus(OVDocumentWindow(id)));
    OvEditorView* editor = OVDocumentPanes(id).front();
    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(editor)));
    ASSERT_TRUE(Keys(id, {"ctrl+Home"}));
    ASSERT_TRUE(SpinUntil([&] { return CaretField(id) == "Ln 1, Col 1"; })) << CaretField(id);
    // The caret's own scroll settles, then the view is scrolled away from the caret.
    ASSERT_TRUE(SpinUntil([&] { return OVTopViewLine(editor) == 0; })) << OVTopViewLine(editor);
    SpinFrames();
    OVScrollToViewLine(editor, 200);
    ASSERT_TRUE(SpinUntil([&] { return OVTopViewLine(editor) >= 150; })) << OVTopViewLine(editor);
    SpinFrames();
    ASSERT_GE(OVTopViewLine(editor), 150);
    const int64_t scrolled = OVTopViewLine(editor);

    ASSERT_TRUE(Keys(id, {"ctrl+g"}));
    ASSERT_TRUE(SpinUntil([] { return JumpDialog() != nullptr; }));
    ASSERT_TRUE(DialogKeys(JumpDialog(), {"Escape"}));
    ASSERT_TRUE(SpinUntil([] { return JumpDialog() == nullptr; }));
    EXPECT_EQ(OVTopViewLine(editor), scrolled) << "the dialog's opening scrolled the view";

    ASSERT_TRUE(Focus(OVDocumentWindow(id)));
    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(editor)));
    ASSERT_TRUE(Keys(id, {"F9"}));
    ASSERT_TRUE(SpinUntil([&] { return OVStatusMessage(id) == "No warning character was found."; }))
        << OVStatusMessage(id);
    EXPECT_EQ(OVTopViewLine(editor), scrolled) << "a search that found nothing scrolled the view";
    EXPECT_EQ(CaretField(id), "Ln 1, Col 1");
}

// The code page whose missing characters the warning search looks for: none for the
// encodings that hold every character and for numbers no converter takes, else the page.
TEST(WarningCodePage, TheEncodingsThatHoldEveryCharacterCheckNone)
{
    struct CCase {
        uint32_t page, checked;
    } cases[] = {
        {65001, 0}, {65000, 0}, {1200, 0}, {1201, 0}, {65537, 0}, {65538, 0},
        {54936, 0}, {1252, 1252}, {932, 932}, {0xFFFF0, 0},
    };
    for (const CCase& c : cases)
        EXPECT_EQ(OVWarningCodePage(c.page), c.checked) << c.page;
}

}  // namespace
