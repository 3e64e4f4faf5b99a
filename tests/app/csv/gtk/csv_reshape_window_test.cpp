// The Pivot Table, Unpivot, Numbering and Auto Fill dialogs in real windows under Xvfb,
// opened through their commands' actions (Insert > Numbering… by clicks through the menu
// bar) and answered with xdotool clicks and keys: each result is the one the same request
// made directly on a copy of the document gives, and one Ctrl+Z gives the text back.

#include "tests/app/csv/gtk/csv_dialogs_window_fixture.h"
#include "tests/app/documents/gtk/document_window_fixture.h"

#include "app/dialogs/gtk/dialog_popup.h"
#include "app/pane/gtk/editor_pane.h"
#include "app/pane/gtk/pane_commands.h"
#include "core/document/csv/pivot.h"
#include "core/document/csv/unpivot.h"
#include "core/view/fill_command.h"
#include "tests/support/app/read_in_place.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

using namespace ov::gtk;
using ov::gtk::csvtest::CsvDialogsWindowTest;

/// The real click into a character of a pane.
struct CPaneClicks : ov::gtk::test::CDocumentWindowTest {
    using ov::gtk::test::CDocumentWindowTest::ClickCharAt;
};

/// The fixture's xdotool input for the helpers below.
struct CSheetInput : CsvDialogsWindowTest {
    using CsvDialogsWindowTest::Click;
    using CsvDialogsWindowTest::Keys;
    using CsvDialogsWindowTest::View;
    using CsvDialogsWindowTest::Xid;
};

/// The dialogs' remembered choices, forgotten before and after each case.
struct CForgetChoices {
    CForgetChoices() { Forget(); }
    ~CForgetChoices() { Forget(); }
    static void Forget()
    {
        for (const char* key : {"OVPivotTable", "OVUnpivot", "OVNumberingFirst", "OVNumberingIncrement", "OVNumberingLines",
                                "OVNumberingFlags"})
            OVUserDefaults::Standard().Remove(key);
    }
};

/// Types text into a field of the sheet over what it holds.
void TypeInto(OVCsvSheet& sheet, const char* id, const std::vector<std::string>& keys)
{
    GtkWidget* field = sheet.Control(id);
    ASSERT_TRUE(CSheetInput::Click(field)) << id;
    std::vector<std::string> all{"ctrl+a", "BackSpace"};
    all.insert(all.end(), keys.begin(), keys.end());
    ASSERT_TRUE(CSheetInput::Keys(field, all)) << id;
}

/// A click at the start of line first and a Shift click at line last's first character of
/// the document's pane, as a user selects them.
void SelectLines(uint64_t id, int64_t first, int64_t last)
{
    GtkWindow* window = OVDocumentWindow(id);
    GtkTestFocusWindow(window);
    COVPane* pane = OVPaneOf(OVDocumentPanes(id).front());
    ASSERT_TRUE(SpinUntil([&] { return pane->layout.Width() > 100 && pane->layout.RowHeight() > 0; }));
    ASSERT_TRUE(CPaneClicks::ClickCharAt(id, 0, first, 0.5));
    const std::string xid = CSheetInput::Xid(GTK_WIDGET(window));
    ASSERT_TRUE(GtkTestXDo(xid, {"keydown", "shift"}));
    const bool clicked = CPaneClicks::ClickCharAt(id, 0, last, 0.5);
    ASSERT_TRUE(GtkTestXDo(xid, {"keyup", "shift"}));
    ASSERT_TRUE(clicked);
    GtkTestSettle();
}


/// Cell selection mode, then cells "1" and "2" at the top of the first column by a click
/// and a Shift click.
void SelectFirstTwoCells(uint64_t id)
{
    ov::CBasicView& view = CSheetInput::View(id);
    ASSERT_TRUE(view.SetCellMode(true));
    SelectLines(id, 0, 1);
    CPointU a, b;
    ASSERT_TRUE(SpinUntil([&] { return view.GetCellSelection(a, b) && a.y == 0 && b.y == 1; }));
}

}  // namespace

namespace ov::gtk::csvtest {

// Each case edits its document through the dialog first, then opens the copy (a tab of
// its own, which would otherwise be the current document) and makes the same request on it.

TEST_F(CsvDialogsWindowTest, PivotTableSumOfAmountByCityAsTheCoreMakesItUndoneInOneStep)
{
    CForgetChoices forget;
    const std::string bytes = "city,amount\nLyon,1\nUlm,2\nLyon,3\n";
    const uint64_t id = Open("pivot.csv", bytes);
    ASSERT_NE(id, 0u);
    std::shared_ptr<OVCsvSheet> sheet = Activate("csvMenuCommand", 17);
    ASSERT_TRUE(sheet);
    auto* model = dynamic_cast<OVPivotTableDialog*>(sheet->CsvModel());
    ASSERT_TRUE(model);
    EXPECT_EQ(model->PopUpItems("IDC_COMBO_ROW").size(), 2u);
    // One heading line, rows by city, no column field, the value amount summed.
    Pick(*sheet, "IDC_COMBO_HEADER", 1);
    Pick(*sheet, "IDC_COMBO_COL", 0);
    Pick(*sheet, "IDC_COMBO_VALUE", 2);
    Pick(*sheet, "IDC_COMBO_TYPE", 1);
    ASSERT_TRUE(SpinUntil([&] { return model->Selected("IDC_COMBO_TYPE") == 1 && model->Selected("IDC_COMBO_HEADER") == 1; }));
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_is_sensitive(sheet->Control("IDC_EDIT_DEC_PLACE")); })) << "a sum has decimals";
    ASSERT_TRUE(SpinUntil([&] { return !gtk_widget_is_sensitive(sheet->Control("IDC_SORT_ROW")); })) << "no column field";
    ASSERT_TRUE(Click(sheet->Control("IDOK")));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) != bytes; })) << Text(id) << " (" << m_beeps << " beeps)";
    const std::string made = Text(id);
    EXPECT_NE(model->Data().m_szLocale[0], 0) << "the sort locale filled in";
    UndoOnce(id, bytes);

    const uint64_t copy = Open("pivot-copy.csv", bytes);
    ASSERT_NE(copy, 0u);
    CPivotData direct = model->Data();
    ASSERT_EQ(OVDocumentOf(copy)->CoreDocument()->PivotTable(direct), 0);
    EXPECT_EQ(made, Text(copy));
    EXPECT_NE(made.find("Lyon"), std::string::npos) << made;
    EXPECT_EQ(m_beeps, 0);

    // A read-only document offers neither command.
    OvEditorView* editor = OVDocumentPanes(id).front();
    EXPECT_TRUE(OVQueryCsvCommand(editor, 17));
    OVDocumentOf(id)->CoreDocument()->m_bReadOnly = 1;
    EXPECT_FALSE(OVQueryCsvCommand(editor, 17));
    EXPECT_FALSE(OVQueryCsvCommand(editor, 18));
    OVDocumentOf(id)->CoreDocument()->m_bReadOnly = 0;
}

// A file read in place that another program cut to half after the open: CSV > Pivot Table
// by clicks through the menu bar, the dialog filled by clicks and accepted with OK, tells
// the changed file in the pane's words (not a bare beep) and leaves the document as it
// was: its lines, no edit, nothing to undo.
TEST_F(CsvDialogsWindowTest, PivotTableByTheMenuOverAFileCutOnDiskIsToldInWordsAndLeftAsItWas)
{
    CForgetChoices forget;
    const ov::test::CReadInPlaceOptions options;
    const std::string words = OVErrorCodeText(int32_t(0x8007001Eu));
    std::string bytes = "city,amount\n";
    for (int i = 0; bytes.size() < (size_t(1) << 20) + 100; ++i)
        bytes += "c" + std::to_string(i % 20) + "," + std::to_string(i % 10) + "\n";
    const uint64_t id = Open("changed.csv", bytes);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(OVDocumentOf(id)->DiskMode());
    ASSERT_TRUE(SpinUntil([&] { return !OVDocumentOf(id)->Reading() && !OVDocumentPanes(id).empty(); }));
    CBasicDoc* doc = OVDocumentOf(id)->CoreDocument();
    const int64_t lines = doc->GetLineCount();
    std::shared_ptr<OVCsvSheet> sheet = Choose(id, "csvMenuCommand", 17);
    ASSERT_TRUE(sheet);
    auto* model = dynamic_cast<OVPivotTableDialog*>(sheet->CsvModel());
    ASSERT_TRUE(model);
    Pick(*sheet, "IDC_COMBO_HEADER", 1);
    Pick(*sheet, "IDC_COMBO_COL", 0);
    Pick(*sheet, "IDC_COMBO_VALUE", 2);
    Pick(*sheet, "IDC_COMBO_TYPE", 1);
    ASSERT_TRUE(ov::test::CutFileUnderTheEditor(m_folder / "changed.csv", off_t(bytes.size() / 2)));
    COVPane* pane = OVPaneOf(OVDocumentPanes(id).front());
    ASSERT_TRUE(pane);
    pane->message.clear();
    const int beeps = m_beeps;
    ASSERT_TRUE(Click(sheet->Control("IDOK")));
    // The pane tells it in its message line.
    EXPECT_TRUE(SpinUntil([&] { return pane->message == words; }))
        << "told \"" << pane->message << "\" (" << m_beeps - beeps << " beeps)";
    EXPECT_EQ(doc->GetLineCount(), lines);
    EXPECT_FALSE(OVDocumentOf(id)->IsEdited());
    EXPECT_TRUE(doc->IsUndoEmpty());
    EXPECT_EQ(doc->m_nCsvMode, 1);
}

// A file whose quoted cell holds a line break (its record read as two lines): CSV > Pivot
// Table by clicks through the menu bar, filled by clicks and accepted with OK, makes the
// table on the first try (no beep, no refusal), the cell whole in it; one Ctrl+Z gives the
// text of before back.
TEST_F(CsvDialogsWindowTest, PivotTableByTheMenuOverAQuotedLineBreakMakesTheTableFirstTimeUndoneInOneStep)
{
    CForgetChoices forget;
    const std::string typed = "city,amount\n\"Ly\non\",1\nUlm,2\n\"Lyon\",3\n";
    const uint64_t id = Open("broken.csv", typed);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(SpinUntil([&] { return !OVDocumentPanes(id).empty(); }));
    std::shared_ptr<OVCsvSheet> sheet = Choose(id, "csvMenuCommand", 17);
    ASSERT_TRUE(sheet);
    auto* model = dynamic_cast<OVPivotTableDialog*>(sheet->CsvModel());
    ASSERT_TRUE(model);
    Pick(*sheet, "IDC_COMBO_HEADER", 1);
    Pick(*sheet, "IDC_COMBO_COL", 0);
    Pick(*sheet, "IDC_COMBO_VALUE", 2);
    Pick(*sheet, "IDC_COMBO_TYPE", 1);
    ASSERT_TRUE(SpinUntil([&] { return model->Selected("IDC_COMBO_TYPE") == 1 && model->Selected("IDC_COMBO_HEADER") == 1; }));
    const int beeps = m_beeps;
    ASSERT_TRUE(Click(sheet->Control("IDOK")));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) != typed; })) << Text(id) << " (" << m_beeps - beeps << " beeps)";
    const std::string made = Text(id);
    EXPECT_EQ(m_beeps, beeps);
    EXPECT_NE(made.find("\"Ly\non\""), std::string::npos) << made;
    EXPECT_NE(made.find("Ulm"), std::string::npos) << made;
    EXPECT_NE(made.find("Lyon"), std::string::npos) << made;
    UndoOnce(id, typed);
}

TEST_F(CsvDialogsWindowTest, UnpivotTurnsTheTickedColumnsIntoLinesAsTheCoreDoesUndoneInOneStep)
{
    CForgetChoices forget;
    const std::string bytes = "id,a,b\n1,x,y\n";
    const uint64_t id = Open("unpivot.csv", bytes);
    ASSERT_NE(id, 0u);
    std::shared_ptr<OVCsvSheet> sheet = Activate("csvMenuCommand", 18);
    ASSERT_TRUE(sheet);
    auto* model = dynamic_cast<OVUnpivotDialog*>(sheet->CsvModel());
    ASSERT_TRUE(model);
    EXPECT_EQ(model->List("IDC_LIST")->checks, (std::vector<int8_t>{0, 1, 1}));
    TypeInto(*sheet, "IDC_EDIT_ATTR_LABEL", {"k"});
    ASSERT_TRUE(SpinUntil([&] { return model->Text("IDC_EDIT_ATTR_LABEL") == "k"; }));
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_is_sensitive(sheet->Control("IDOK")); }));
    ASSERT_TRUE(Click(sheet->Control("IDOK")));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) != bytes; })) << Text(id) << " (" << m_beeps << " beeps)";
    const std::string made = Text(id);
    EXPECT_EQ(made.rfind("id,k,", 0), 0u) << made;
    UndoOnce(id, bytes);

    const uint64_t copy = Open("unpivot-copy.csv", bytes);
    ASSERT_NE(copy, 0u);
    CUnpivotData direct = model->Data();
    direct.m_vValueColumns.clear();
    direct.m_vKeptColumns.clear();
    direct.m_vHeadings.clear();
    ASSERT_EQ(OVDocumentOf(copy)->CoreDocument()->Unpivot(&direct), 0);
    EXPECT_EQ(made, Text(copy));
    EXPECT_EQ(m_beeps, 0);
}

TEST_F(CsvDialogsWindowTest, InsertNumberingByTheMenuOverThreeSelectedLinesUndoneInOneStep)
{
    CForgetChoices forget;
    const std::string bytes = "a\nb\nc\nd\n";
    const uint64_t id = Open("numbering.txt", bytes, false);
    ASSERT_NE(id, 0u);
    // Lines 0 to 2 selected by a click and a Shift click.
    SelectLines(id, 0, 2);
    ASSERT_TRUE(View(id).HasSelection());
    std::shared_ptr<OVCsvSheet> sheet = Choose(id, "insertNumbering");
    ASSERT_TRUE(sheet);
    auto* model = dynamic_cast<OVNumberingDialog*>(sheet->CsvModel());
    ASSERT_TRUE(model);
    EXPECT_EQ(model->Text("IDC_LINES"), "3") << "the three selected lines fix the count";
    EXPECT_FALSE(gtk_widget_is_sensitive(sheet->Control("IDC_LINES")));
    TypeInto(*sheet, "IDC_EDIT1", {"1", "0"});
    TypeInto(*sheet, "IDC_EDIT2", {"period"});
    ASSERT_TRUE(SpinUntil([&] { return !gtk_widget_is_sensitive(sheet->Control("IDOK")); })) << "\".\" is no increment";
    TypeInto(*sheet, "IDC_EDIT2", {"5"});
    ASSERT_TRUE(SpinUntil([&] { return model->Text("IDC_EDIT1") == "10" && model->Text("IDC_EDIT2") == "5"; }));
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_is_sensitive(sheet->Control("IDOK")); }));
    ASSERT_TRUE(Click(sheet->Control("IDOK")));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) != bytes; })) << Text(id) << " (" << m_beeps << " beeps)";
    const std::string made = Text(id);
    EXPECT_NE(made.find("10"), std::string::npos) << made;
    EXPECT_NE(made.find("20"), std::string::npos) << made;
    UndoOnce(id, bytes);

    const uint64_t copy = Open("numbering-copy.txt", bytes, false);
    ASSERT_NE(copy, 0u);
    SelectLines(copy, 0, 2);
    ASSERT_GE(View(copy).InsertNumbering(u"10", u"5", model->Lines(), model->Flags()), 0);
    EXPECT_EQ(made, Text(copy));
    EXPECT_EQ(m_beeps, 0);
}

// Numbering from the end of a one-line document adds the lines below it: the pane shows them
// (before, it kept its one row and Ctrl+End left the caret drawn on the first line while the
// status said line 11).
TEST_F(CsvDialogsWindowTest, InsertNumberingAtTheEndOfTheLastLineShowsTheLinesItAdds)
{
    CForgetChoices forget;
    const uint64_t id = Open("numbering-end.txt", "x", false);
    ASSERT_NE(id, 0u);
    OvEditorView* pane = OVDocumentPanes(id).front();
    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(pane)));
    GtkWidget* window = GTK_WIDGET(OVDocumentWindow(id));
    const CViewData& d = View(id).m_ViewData;
    ASSERT_TRUE(Keys(window, {"End"}));
    ASSERT_TRUE(SpinUntil([&] { return d.m_ptLogicalCaret.x == 1; }));
    std::shared_ptr<OVCsvSheet> sheet = Choose(id, "insertNumbering");
    ASSERT_TRUE(sheet);
    auto* model = dynamic_cast<OVNumberingDialog*>(sheet->CsvModel());
    ASSERT_TRUE(model);
    ASSERT_EQ(model->Text("IDC_LINES"), "10");
    ASSERT_TRUE(Click(sheet->Control("IDOK")));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) != "x"; })) << Text(id) << " (" << m_beeps << " beeps)";
    EXPECT_EQ(Text(id), "x1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n");
    const CBasicDoc& doc = *View(id).m_pDoc;
    EXPECT_EQ(doc.GetViewLineCount(), doc.GetLineCount()) << "every line is a row of the pane";
    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(pane)));
    ASSERT_TRUE(Keys(window, {"ctrl+Home", "ctrl+End"}));
    EXPECT_TRUE(SpinUntil([&] { return d.m_ptLogicalCaret.y == 10 && d.m_ptViewCaret.y == 10; }))
        << "caret line " << d.m_ptLogicalCaret.y << ", row " << d.m_ptViewCaret.y;
    UndoOnce(id, "x");
    EXPECT_EQ(doc.GetViewLineCount(), 1);
    EXPECT_EQ(m_beeps, 0);
}

// A run of characters whose last value is 0x110000: the dialog lets it through (its bound
// takes 0x110000 in), the numbering refuses the run that leaves Unicode and the user reads
// why in the status bar; nothing is written.
TEST_F(CsvDialogsWindowTest, InsertNumberingOfCharactersPastUnicodeIsToldInWordsAndWritesNothing)
{
    CForgetChoices forget;
    const std::string bytes = "x\n";
    const uint64_t id = Open("numbering-past.txt", bytes, false);
    ASSERT_NE(id, 0u);
    std::shared_ptr<OVCsvSheet> sheet = Choose(id, "insertNumbering");
    ASSERT_TRUE(sheet);
    auto* model = dynamic_cast<OVNumberingDialog*>(sheet->CsvModel());
    ASSERT_TRUE(model);
    ASSERT_TRUE(Click(sheet->Control("IDC_OTHER")));
    ASSERT_TRUE(SpinUntil([&] { return model->Check("IDC_OTHER") == 1; }));
    // "A" is 65: the 1,114,048th character would be 0x110000.
    TypeInto(*sheet, "IDC_EDIT1", {"A"});
    TypeInto(*sheet, "IDC_EDIT2", {"1"});
    TypeInto(*sheet, "IDC_LINES", {"1", "1", "1", "4", "0", "4", "8"});
    ASSERT_TRUE(SpinUntil([&] {
        return model->Text("IDC_EDIT1") == "A" && model->Text("IDC_EDIT2") == "1" && model->Text("IDC_LINES") == "1114048";
    })) << "'" << model->Text("IDC_EDIT1") << "' '" << model->Text("IDC_EDIT2") << "' '" << model->Text("IDC_LINES") << "'";
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_is_sensitive(sheet->Control("IDOK")); }));
    OVShowStatusMessage(id, "", 0);
    ASSERT_TRUE(Click(sheet->Control("IDOK")));
    EXPECT_TRUE(SpinUntil([&] {
        return OVStatusMessage(id) == "A value given to the command is out of range. Nothing was changed.";
    })) << "'" << OVStatusMessage(id) << "'";
    EXPECT_FALSE(OVOpenAlert()) << "told in the status bar";
    EXPECT_EQ(Text(id), bytes);
    EXPECT_FALSE(View(id).m_pDoc->m_bModified);
}

// Numbering over a box whose rows already hold their numbers changes nothing: the dialog's
// OK shows no failure (no alert, no words in the status bar; the command that did nothing
// only beeps), the title gets no modified mark and Undo stays disabled.
TEST_F(CsvDialogsWindowTest, InsertNumberingOverABoxOfTheSameDigitsChangesNothingAndTellsNoFailure)
{
    CForgetChoices forget;
    const std::string bytes = "1a\n2b\n3c\n";
    const uint64_t id = Open("numbering-same.txt", bytes, false);
    ASSERT_NE(id, 0u);
    OvEditorView* pane = OVDocumentPanes(id).front();
    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(pane)));
    GtkWindow* window = OVDocumentWindow(id);
    const std::string title = gtk_window_get_title(window);
    // A box over the first character of the three lines.
    ASSERT_TRUE(Keys(GTK_WIDGET(window), {"ctrl+Home", "ctrl+alt+Right", "ctrl+alt+Down", "ctrl+alt+Down"}));
    const CViewData& d = View(id).m_ViewData;
    ASSERT_TRUE(SpinUntil([&] { return d.m_bSel && d.m_bBox && d.m_ptLogicalCaret.y == 2; }));
    std::shared_ptr<OVCsvSheet> sheet = Choose(id, "insertNumbering");
    ASSERT_TRUE(sheet);
    auto* model = dynamic_cast<OVNumberingDialog*>(sheet->CsvModel());
    ASSERT_TRUE(model);
    EXPECT_EQ(model->Text("IDC_LINES"), "3") << "the box's three rows fix the count";
    TypeInto(*sheet, "IDC_EDIT1", {"1"});
    TypeInto(*sheet, "IDC_EDIT2", {"1"});
    ASSERT_TRUE(SpinUntil([&] { return model->Text("IDC_EDIT1") == "1" && model->Text("IDC_EDIT2") == "1"; }));
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_is_sensitive(sheet->Control("IDOK")); }));
    OVShowStatusMessage(id, "", 0);
    ASSERT_TRUE(Click(sheet->Control("IDOK")));
    EXPECT_TRUE(SpinUntil([&] { return m_beeps == 1; })) << m_beeps << " beeps";
    GtkTestSettle();
    EXPECT_EQ(OVStatusMessage(id), "") << "no words of a failure";
    EXPECT_FALSE(OVOpenAlert());
    EXPECT_EQ(Text(id), bytes);
    EXPECT_FALSE(OVDocumentOf(id)->IsEdited());
    EXPECT_EQ(gtk_window_get_title(window), title) << "no modified mark";
    OVUpdateCommandStates();
    EXPECT_FALSE(g_action_group_get_action_enabled(G_ACTION_GROUP(m_app), "undo"));
    EXPECT_TRUE(d.m_bSel && d.m_bBox) << "the box stays";
}

TEST_F(CsvDialogsWindowTest, AutoFillOfTwoSelectedCellsContinuesTheSeriesUndoneInOneStep)
{
    CForgetChoices forget;
    const std::string bytes = "1\n2\n\n\n\n\n";
    const uint64_t id = Open("fill.csv", bytes);
    ASSERT_NE(id, 0u);
    SelectFirstTwoCells(id);

    std::shared_ptr<OVCsvSheet> sheet = Activate("autoFill");
    ASSERT_TRUE(sheet);
    auto* model = dynamic_cast<OVAutoFillDialog*>(sheet->CsvModel());
    ASSERT_TRUE(model);
    EXPECT_EQ(model->Check("IDC_RADIO_DOWN"), 1);
    EXPECT_EQ(model->Text("IDC_STATIC_LINES"), "Cells:");
    const std::string proposed = model->Text("IDC_LINES");
    TypeInto(*sheet, "IDC_LINES", {"1", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0"});
    ASSERT_TRUE(SpinUntil([&] { return !gtk_widget_is_sensitive(sheet->Control("IDOK")); })) << "10^15 lines are refused";
    TypeInto(*sheet, "IDC_LINES", {"3"});
    ASSERT_TRUE(SpinUntil([&] { return model->Text("IDC_LINES") == "3" && gtk_widget_is_sensitive(sheet->Control("IDOK")); }));
    ASSERT_TRUE(Click(sheet->Control("IDOK")));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) != bytes; })) << Text(id) << " (" << m_beeps << " beeps)";
    const std::string made = Text(id);
    // The count is of new cells: 3 below the two examples.
    EXPECT_EQ(made, "1\n2\n3\n4\n5\n\n");
    UndoOnce(id, bytes);

    const uint64_t copy = Open("fill-copy.csv", bytes);
    ASSERT_NE(copy, 0u);
    SelectFirstTwoCells(copy);
    CAutoFillDialog direct;
    ASSERT_TRUE(View(copy).AutoFillDialogBegin(direct));
    EXPECT_EQ(proposed, std::to_string(direct.lines - direct.count)) << "the cells to the end, the examples left out";
    direct.diff = model->Diff();
    direct.lines = model->Lines() + direct.count;
    direct.dir = model->Dir();
    direct.type = model->Type();
    View(copy).AutoFillDialogEnd(direct);
    EXPECT_EQ(made, Text(copy));
    EXPECT_EQ(m_beeps, 0);
}

TEST_F(CsvDialogsWindowTest, AutoFillUpwardFromTheFirstLineSaysNothingWasFilled)
{
    CForgetChoices forget;
    const std::string bytes = "1\n2\n\n";
    const uint64_t id = Open("fill-up.csv", bytes);
    ASSERT_NE(id, 0u);
    SelectFirstTwoCells(id);
    std::shared_ptr<OVCsvSheet> sheet = Activate("autoFill");
    ASSERT_TRUE(sheet);
    auto* model = dynamic_cast<OVAutoFillDialog*>(sheet->CsvModel());
    ASSERT_TRUE(model);
    ASSERT_TRUE(Click(sheet->Control("IDC_RADIO_UP")));
    ASSERT_TRUE(SpinUntil([&] { return model->SelectedDir() == 3 && gtk_widget_is_sensitive(sheet->Control("IDOK")); }));
    COVPane* pane = OVPaneOf(OVDocumentPanes(id).front());
    ASSERT_TRUE(Click(sheet->Control("IDOK")));
    ASSERT_TRUE(SpinUntil([&] { return pane->message == "Nothing was filled."; })) << pane->message;
    EXPECT_EQ(Text(id), bytes);
}

// A document narrowed to its first three lines: the dialog proposes the cells down to the
// narrowed bottom, and that fill runs; a count typed past it is refused in the status bar's
// words, which say why (not a bare "the operation failed"), and nothing changes.
TEST_F(CsvDialogsWindowTest, AutoFillPastTheNarrowedLinesIsToldInWordsAndFillsNothing)
{
    CForgetChoices forget;
    const std::string bytes = "1\n2\n\n\n\n\n";
    const uint64_t id = Open("fill-narrowed.csv", bytes);
    ASSERT_NE(id, 0u);
    SelectFirstTwoCells(id);
    CBasicDoc& doc = *View(id).m_pDoc;
    doc.m_nRestrictTop = 0;
    doc.m_nRestrictBottom = 3;

    std::shared_ptr<OVCsvSheet> sheet = Activate("autoFill");
    ASSERT_TRUE(sheet);
    auto* model = dynamic_cast<OVAutoFillDialog*>(sheet->CsvModel());
    ASSERT_TRUE(model);
    EXPECT_EQ(model->Text("IDC_LINES"), "1") << "the cells to the narrowed bottom, the examples left out";
    TypeInto(*sheet, "IDC_LINES", {"3"});
    ASSERT_TRUE(SpinUntil(
        [&] { return model->Text("IDC_LINES") == "3" && gtk_widget_is_sensitive(sheet->Control("IDOK")); }));
    ASSERT_TRUE(Click(sheet->Control("IDOK")));
    const std::string words = "The command cannot be used while the document is narrowed to some of its lines.";
    ASSERT_TRUE(SpinUntil([&] { return OVStatusMessage(id) == words; })) << "'" << OVStatusMessage(id) << "'";
    EXPECT_EQ(Text(id), bytes);
    EXPECT_FALSE(doc.m_bModified);
    EXPECT_TRUE(doc.IsUndoEmpty()) << "no step is left of the refused fill";

    // The count the dialog proposes fills the narrowed lines.
    sheet = Activate("autoFill");
    ASSERT_TRUE(sheet);
    model = dynamic_cast<OVAutoFillDialog*>(sheet->CsvModel());
    ASSERT_TRUE(model);
    ASSERT_TRUE(Click(sheet->Control("IDOK")));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == "1\n2\n3\n\n\n\n"; })) << Text(id);
}

// Cancel calls nothing on the pane; OK once the pane has gone calls nothing on it either,
// and both close the dialog.
TEST_F(CsvDialogsWindowTest, PivotAndUnpivotCancelAndAGonePaneCallNothing)
{
    CForgetChoices forget;
    const uint64_t id = Open("runner.csv", "k,v\n1,2\n");
    ASSERT_NE(id, 0u);
    for (const bool unpivot : {false, true}) {
        for (const char* button : {"IDCANCEL", "IDOK"}) {
            const auto pane = std::make_shared<CLargeFilePane>(OVDocumentWindow(id), id);
            OVCsvDialogs::PivotOfUnpivot(pane, unpivot);
            std::shared_ptr<OVCsvSheet> sheet;
            ASSERT_TRUE(SpinUntil([&] { return (sheet = OVShownCsvSheet()) && gtk_widget_get_mapped(GTK_WIDGET(sheet->Window())); }))
                << unpivot << button;
            ASSERT_TRUE(SpinUntil([&] { return gtk_widget_is_sensitive(sheet->Control(button)); })) << unpivot << button;
            pane->gone = std::string(button) == "IDOK";
            ASSERT_TRUE(Click(sheet->Control(button))) << unpivot << button;
            ASSERT_TRUE(SpinUntil([&] { return !gtk_widget_get_mapped(GTK_WIDGET(sheet->Window())); })) << unpivot << button;
            EXPECT_EQ(pane->pivots, 0) << unpivot << button;
            EXPECT_EQ(pane->unpivots, 0) << unpivot << button;
            if (std::string(button) == "IDCANCEL") {
                EXPECT_FALSE(OVUserDefaults::Standard().Json(unpivot ? "OVUnpivot" : "OVPivotTable")) << "Cancel stores nothing";
            }
        }
    }
    EXPECT_EQ(m_beeps, 0);
}

TEST_F(CsvDialogsWindowTest, TheReshapeMakersGiveTheirFixedChoices)
{
    CForgetChoices forget;
    const auto pivot = std::dynamic_pointer_cast<OVPivotTableDialog>(OVCsvDialogs::PivotDialogWithHeadingsUnpivot({"a", "b", "c"}, false));
    ASSERT_TRUE(pivot);
    EXPECT_EQ(pivot->Selected("IDC_COMBO_HEADER"), 1) << "header 1";
    const auto unpivot = std::dynamic_pointer_cast<OVUnpivotDialog>(OVCsvDialogs::PivotDialogWithHeadingsUnpivot({"a", "b", "c"}, true));
    ASSERT_TRUE(unpivot);
    EXPECT_EQ(unpivot->Selected("IDC_COMBO_HEADER"), 0) << "header 1 is the first item";
    EXPECT_EQ(unpivot->List("IDC_LIST")->checks, (std::vector<int8_t>{0, 1, 1}));
    const auto numbering = OVCsvDialogs::NumberingDialog();
    ASSERT_TRUE(numbering);
    EXPECT_EQ(numbering->Text("IDC_LINES"), "10");
    EXPECT_TRUE(numbering->Enabled("IDC_LINES")) << "flags 0: the count is not fixed";
    EXPECT_EQ(numbering->UpperLimit(), INT64_MAX) << "no upper limit";
    const auto fill = OVCsvDialogs::AutoFillDialog();
    ASSERT_TRUE(fill);
    EXPECT_EQ(fill->Text("IDC_EDIT2"), "1");
    EXPECT_EQ(fill->Text("IDC_LINES"), "10");
    EXPECT_EQ(fill->SelectedDir(), 1);
    EXPECT_EQ(fill->Check("IDC_RADIO_COPY"), 1) << "type 2: copy, a series possible";
    EXPECT_TRUE(fill->Enabled("IDC_RADIO_SERIES"));
    EXPECT_EQ(fill->Text("IDC_STATIC_LINES"), "Cells:");
    EXPECT_EQ(m_beeps, 0);
}

}  // namespace ov::gtk::csvtest
