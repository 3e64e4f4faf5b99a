// The column dialogs in real windows under Xvfb, opened by clicking through the CSV and Sort
// menus or through their menu item's action, and answered with xdotool clicks and keys:
// Extract Columns writes the ticked columns in the chosen order into a new document and leaves
// the source as it was; Move Columns moves the selected column to the front; Combine Columns
// joins two columns with the typed text; Split Column splits at ";" into columns;
// Delete/Bookmark Duplicate Lines bookmarks or deletes by a ticked column, over one tab or the
// whole group. Every edit is undone by one Ctrl+Z, which gives the selected columns back too
// (and after Manage Columns wrote cells quoted, the columns' widths).
// A failed extraction opens no document and says why in words in the source's status bar; a
// failed split is told in words in the pane. The column list's context menu moves and copies
// the row a right click chose.

#include "tests/app/csv/gtk/csv_dialogs_window_fixture.h"
#include "tests/support/text/said_in_words.h"

#include "app/csv/csv_manage_dialogs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace ov::gtk;
using ov::gtk::csvtest::CLargeFilePane;
using ov::gtk::csvtest::CsvDialogsWindowTest;

TEST_F(CsvDialogsWindowTest, ExtractColumnsWritesTheChosenColumnsInOrderIntoANewDocument)
{
    const std::string bytes = "a,b,c\n1,2,3\n4,5,6\n";
    const uint64_t id = Open("extract.csv", bytes);
    ASSERT_NE(id, 0u);
    std::set<uint64_t> before;
    for (const COVQuitDocument& doc : OVOpenDocuments())
        before.insert(doc.id);
    std::shared_ptr<OVCsvSheet> sheet = Activate("extractColumns");
    ASSERT_TRUE(sheet);
    auto* model = dynamic_cast<OVExtractColumnsDialog*>(sheet->CsvModel());
    ASSERT_TRUE(model);
    // b's box unticked, c selected and put on top with Ctrl+T, OK.
    ASSERT_TRUE(Click(RowCheck(*sheet, "IDC_LIST", 1)));
    ASSERT_TRUE(SpinUntil([&] { return model->List("IDC_LIST")->checks == std::vector<int8_t>{1, 0, 1}; }));
    ASSERT_TRUE(Click(RowLabel(*sheet, "IDC_LIST", 2)));
    ASSERT_TRUE(SpinUntil([&] { return model->List("IDC_LIST")->selection == COVIndexSet{2}; }));
    ASSERT_TRUE(Keys(RowLabel(*sheet, "IDC_LIST", 2), {"ctrl+t"}));
    ASSERT_TRUE(SpinUntil([&] { return model->Cols() == std::vector<int32_t>{2, 0, 1}; }));
    ASSERT_TRUE(Click(sheet->Control("IDOK")));

    uint64_t made = 0;
    ASSERT_TRUE(SpinUntil([&] {
        for (const COVQuitDocument& doc : OVOpenDocuments())
            if (!before.count(doc.id))
                made = doc.id;
        return made != 0;
    }));
    EXPECT_TRUE(SpinUntil([&] { return Text(made) == "c,a\n3,1\n6,4\n"; })) << Text(made);
    EXPECT_TRUE(OVDocumentOf(made)->IsEdited()) << "shown edited";
    EXPECT_TRUE(OVDocumentOf(made)->CoreDocument()->IsUndoEmpty()) << "without undo history";
    EXPECT_EQ(Text(id), bytes) << "the source is unchanged";
    EXPECT_EQ(m_beeps, 0);
}

// Extract Columns' list reordered with the pointer: a's row dragged to the lower half of c's
// goes after it; then the first row (b's) clicked and a click on "IDC_BOTTOM" puts it last.
TEST_F(CsvDialogsWindowTest, ExtractColumnsRowsMoveByADragAndByTheBottomButton)
{
    const std::string bytes = "a,b,c\n1,2,3\n";
    const uint64_t id = Open("drag.csv", bytes);
    ASSERT_NE(id, 0u);
    std::shared_ptr<OVCsvSheet> sheet = Activate("extractColumns");
    ASSERT_TRUE(sheet);
    auto* model = dynamic_cast<OVExtractColumnsDialog*>(sheet->CsvModel());
    ASSERT_TRUE(model);
    // A first click on a's row, as a user starts: the dialog's window takes the pointer.
    ASSERT_TRUE(Click(RowLabel(*sheet, "IDC_LIST", 0)));
    ASSERT_TRUE(SpinUntil([&] { return model->List("IDC_LIST")->selection == COVIndexSet{0}; }));
    GtkWidget* target = RowLabel(*sheet, "IDC_LIST", 2);
    ASSERT_TRUE(target);
    ASSERT_TRUE(Drag(RowLabel(*sheet, "IDC_LIST", 0), 5, 4, target, 5, gtk_widget_get_height(target) - 2));
    EXPECT_TRUE(SpinUntil([&] { return model->Cols() == std::vector<int32_t>{1, 2, 0}; }));
    EXPECT_EQ(model->List("IDC_LIST")->selection, COVIndexSet{2}) << "the dropped row selected";

    // b's row (now the first) clicked, then the Bottom button.
    ASSERT_TRUE(Click(RowLabel(*sheet, "IDC_LIST", 0)));
    ASSERT_TRUE(SpinUntil([&] { return model->List("IDC_LIST")->selection == COVIndexSet{0}; }));
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_sensitive(sheet->Control("IDC_BOTTOM")); }));
    ASSERT_TRUE(Click(sheet->Control("IDC_BOTTOM")));
    EXPECT_TRUE(SpinUntil([&] { return model->Cols() == std::vector<int32_t>{2, 0, 1}; }));
    EXPECT_EQ(model->List("IDC_LIST")->selection, COVIndexSet{2});
    EXPECT_FALSE(gtk_widget_get_sensitive(sheet->Control("IDC_BOTTOM"))) << "the last row cannot go lower";
    ASSERT_TRUE(Click(sheet->Control("IDCANCEL")));
    ASSERT_TRUE(SpinUntil([&] { return !gtk_widget_get_mapped(GTK_WIDGET(sheet->Window())); }));
    EXPECT_EQ(Text(id), bytes);
    EXPECT_EQ(m_beeps, 0);
}

TEST_F(CsvDialogsWindowTest, MoveCombineAndSplitColumnsEachUndoneInOneStep)
{
    const std::string bytes = "a,b,c\n1,2,3\n4,5,6\n";
    const uint64_t id = Open("move.csv", bytes);
    ASSERT_NE(id, 0u);

    // c selected, "IDC_FIRST", OK.
    ASSERT_EQ(View(id).SelectColumns(2, 2, false), 0);
    std::shared_ptr<OVCsvSheet> sheet = Activate("moveColumnsDialog");
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(Click(sheet->Control("IDC_FIRST")));
    ASSERT_TRUE(SpinUntil([&] { return !gtk_widget_get_sensitive(GTK_WIDGET(sheet->ListOf("IDC_LIST")->ScrollView())); }));
    ASSERT_TRUE(Click(sheet->Control("IDOK")));
    EXPECT_TRUE(SpinUntil([&] { return Text(id) == "c,a,b\n3,1,2\n6,4,5\n"; })) << Text(id);
    UndoOnce(id, bytes, "2..2");

    // b and c selected, Combine Columns with "-" typed.
    ASSERT_EQ(View(id).SelectColumns(1, 2, false), 0);
    sheet = Activate("combineColumns");
    ASSERT_TRUE(sheet);
    GtkWidget* insert = sheet->Control("IDC_INSERT");
    ASSERT_TRUE(Click(insert));
    ASSERT_TRUE(Keys(insert, {"ctrl+a", "minus"}));
    ASSERT_TRUE(SpinUntil([&] { return sheet->CsvModel()->Text("IDC_INSERT") == "-"; }));
    ASSERT_TRUE(Click(sheet->Control("IDOK")));
    EXPECT_TRUE(SpinUntil([&] { return Text(id) == "a,b-c\n1,2-3\n4,5-6\n"; })) << Text(id);
    UndoOnce(id, bytes, "1..2");
    EXPECT_EQ(m_beeps, 0);

    // Split Column at ";" into columns.
    const std::string semi = "a,x;y\nb,z;w\n";
    const uint64_t split = Open("split.csv", semi);
    ASSERT_NE(split, 0u);
    ASSERT_EQ(View(split).SelectColumns(1, 1, false), 0);
    sheet = Activate("splitColumn");
    ASSERT_TRUE(sheet);
    EXPECT_EQ(dynamic_cast<OVSplitColumnDialog*>(sheet->CsvModel())->List("IDC_LIST")->checks, (std::vector<int8_t>{0, 1}));
    ASSERT_TRUE(Click(sheet->Control("IDOK")));
    EXPECT_TRUE(SpinUntil([&] { return Text(split) == "a,x,y\nb,z,w\n"; })) << Text(split);
    UndoOnce(split, semi, "1..1");
    EXPECT_EQ(m_beeps, 0);
}

// Manage Columns moves the last column first by the dialog's clicks: the open quote of its
// cell and the stray quote of the next one would read as one cell joined, so both are
// written quoted and column 0 widens; one Ctrl+Z gives the text and every column's width
// back.
TEST_F(CsvDialogsWindowTest, ManageColumnsWritingCellsQuotedIsUndoneWithItsWidths)
{
    const std::string bytes = "bbbbbbbbbbbb\",c,\"aaaaaaaaaaaa\n1,2,3\n";
    const uint64_t id = Open("manage.csv", bytes);
    ASSERT_NE(id, 0u);
    const std::vector<int32_t> widths = OVDocumentOf(id)->CoreDocument()->m_anSepPos;
    ASSERT_EQ(widths.size(), 3u);
    std::shared_ptr<OVCsvSheet> sheet = Activate("csvMenuCommand", 16);
    ASSERT_TRUE(sheet);
    auto* model = dynamic_cast<OVManageColumnsDialog*>(sheet->CsvModel());
    ASSERT_TRUE(model);
    ASSERT_TRUE(Click(RowLabel(*sheet, "IDC_LIST", 2)));
    ASSERT_TRUE(SpinUntil([&] { return model->List("IDC_LIST")->selection == COVIndexSet{2}; }));
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_sensitive(sheet->Control("IDC_TOP")); }));
    ASSERT_TRUE(Click(sheet->Control("IDC_TOP")));
    ASSERT_TRUE(SpinUntil([&] { return model->Cols() == std::vector<int32_t>{2, 0, 1}; }));
    ASSERT_TRUE(Click(sheet->Control("IDOK")));
    EXPECT_TRUE(SpinUntil([&] { return Text(id) == "\"\"\"aaaaaaaaaaaa\",\"bbbbbbbbbbbb\"\"\",c\n3,1,2\n"; }))
        << Text(id);
    EXPECT_NE(OVDocumentOf(id)->CoreDocument()->m_anSepPos, widths) << "the quoted cells widen their columns";
    UndoOnce(id, bytes);
    EXPECT_EQ(OVDocumentOf(id)->CoreDocument()->m_anSepPos, widths) << "the widths follow the text back";
    EXPECT_EQ(m_beeps, 0);
}

TEST_F(CsvDialogsWindowTest, DuplicatesByAColumnBookmarkedThenDeletedAndOverTheGroup)
{
    OVUserDefaults::Standard().SetInt("OVOpenIn", 1);  // the files open as tabs of one window
    const std::string bytes = "k,1\nk,1\nj,2\n";
    const uint64_t id = Open("dup.csv", bytes);
    ASSERT_NE(id, 0u);

    // Column 0 ticked alone, Bookmark: line 1 bookmarked, no text changed.
    auto columnZero = [&](OVCsvSheet& sheet) {
        ASSERT_TRUE(Click(sheet.Control("IDC_SPECIFIED_COLUMNS_ONLY")));
        ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_sensitive(GTK_WIDGET(sheet.ListOf("IDC_LIST")->ScrollView())); }));
        ASSERT_TRUE(Click(RowCheck(sheet, "IDC_LIST", 1)));
        ASSERT_TRUE(SpinUntil([&] { return sheet.CsvModel()->List("IDC_LIST")->checks == std::vector<int8_t>{1, 0}; }));
    };
    std::shared_ptr<OVCsvSheet> sheet = Activate("deleteDuplicatesAdvanced");
    ASSERT_TRUE(sheet);
    columnZero(*sheet);
    ASSERT_TRUE(Click(sheet->Control("IDC_BOOKMARK")));
    ASSERT_TRUE(SpinUntil([&] { return OVDocumentOf(id)->CoreDocument()->IsBookmarkLine(1); }));
    EXPECT_FALSE(OVDocumentOf(id)->CoreDocument()->IsBookmarkLine(0));
    EXPECT_EQ(Text(id), bytes);

    // OK deletes it; one Ctrl+Z gives it back.
    sheet = Activate("deleteDuplicatesAdvanced");
    ASSERT_TRUE(sheet);
    columnZero(*sheet);
    ASSERT_TRUE(Click(sheet->Control("IDOK")));
    EXPECT_TRUE(SpinUntil([&] { return Text(id) == "k,1\nj,2\n"; })) << Text(id);
    UndoOnce(id, bytes);

    // Entire group over two tabs: both lose their duplicates.
    const std::string other = "m,1\nm,1\nn,2\n";
    const uint64_t second = Open("dup2.csv", other);
    ASSERT_NE(second, 0u);
    ASSERT_EQ(OVDocumentWindow(second), OVDocumentWindow(id));
    OVSelectDocument(id);
    sheet = Activate("deleteDuplicatesAdvanced");
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(gtk_widget_get_sensitive(sheet->Control("IDC_ENTIRE_GROUP")));
    if (sheet->CsvModel()->Check("IDC_ENTIRE_GROUP") <= 0) {
        ASSERT_TRUE(Click(sheet->Control("IDC_ENTIRE_GROUP")));
    }
    ASSERT_TRUE(SpinUntil([&] { return sheet->CsvModel()->Check("IDC_ENTIRE_GROUP") > 0; }));
    ASSERT_TRUE(Click(sheet->Control("IDOK")));
    EXPECT_TRUE(SpinUntil([&] { return Text(id) == "k,1\nj,2\n" && Text(second) == "m,1\nn,2\n"; }))
        << Text(id) << "|" << Text(second);
    UndoOnce(id, bytes);
    EXPECT_EQ(m_beeps, 0);
}

// Sort > Delete/Bookmark Duplicate Lines (Advanced) clicked through the menu bar, Ignore Case
// ticked by a click: OK removes the line that differs from an earlier one only in case and
// stores the box; one Ctrl+Z gives the text, the caret and the unmodified document back, and
// Ctrl+Y removes the line again.
TEST_F(CsvDialogsWindowTest, DuplicatesIgnoringCaseByTheMenuBarAreUndoneAndRedoneWithTheCaret)
{
    const std::string bytes = "k,1\nK,1\nj,2\n";
    const uint64_t id = Open("case.csv", bytes);
    ASSERT_NE(id, 0u);
    OvEditorView* pane = OVDocumentPanes(id).front();
    View(id).SetCellMode(false);
    OVSetCaretLogical(pane, 1, 2, false);
    std::shared_ptr<OVCsvSheet> sheet = Choose(id, "deleteDuplicatesAdvanced");
    ASSERT_TRUE(sheet);
    auto* model = dynamic_cast<OVDeleteDuplicatesDialog*>(sheet->CsvModel());
    ASSERT_TRUE(model);
    ASSERT_EQ(model->Check("IDC_IGNORE_CASE"), 0) << "off when nothing is stored";
    ASSERT_TRUE(Click(sheet->Control("IDC_IGNORE_CASE")));
    ASSERT_TRUE(SpinUntil([&] { return model->Check("IDC_IGNORE_CASE") > 0; }));
    ASSERT_TRUE(Click(sheet->Control("IDOK")));
    EXPECT_TRUE(SpinUntil([&] { return Text(id) == "k,1\nj,2\n"; })) << Text(id);
    EXPECT_EQ(OVUserDefaults::Standard().Bool("OVDeleteDuplicateIgnoreCase"), true);
    EXPECT_TRUE(OVDocumentOf(id)->IsEdited());
    UndoOnce(id, bytes);
    const CViewData& d = View(id).m_ViewData;
    EXPECT_EQ(d.m_ptLogicalCaret.x, 1);
    EXPECT_EQ(d.m_ptLogicalCaret.y, 2);
    EXPECT_FALSE(d.m_bSel);
    EXPECT_FALSE(OVDocumentOf(id)->IsEdited()) << "back to the text as opened";
    ASSERT_TRUE(Keys(GTK_WIDGET(OVDocumentWindow(id)), {"ctrl+y"}));
    EXPECT_TRUE(SpinUntil([&] { return Text(id) == "k,1\nj,2\n"; })) << Text(id);
    EXPECT_EQ(m_beeps, 0);
}

TEST_F(CsvDialogsWindowTest, SelectionOnlyOverTheGroupStopsWithTheAlertAtATabWithoutSelection)
{
    OVUserDefaults::Standard().SetInt("OVOpenIn", 1);
    const std::string bytes = "k,1\nk,1\nj,2\nk,1\n";
    const uint64_t id = Open("sel1.csv", bytes);
    const uint64_t second = Open("sel2.csv", "m,1\nm,1\n");
    ASSERT_TRUE(id && second);
    ASSERT_EQ(OVDocumentWindow(second), OVDocumentWindow(id));
    View(second).SetCellMode(false);  // its active cell would count as a selection
    OVSetCaretLogical(OVDocumentPanes(second).front(), 0, 0, false);
    ASSERT_FALSE(OVHasSelection(OVDocumentPanes(second).front()));
    OVSelectDocument(id);
    // The first three lines selected as text.
    ov::CBasicView& view = View(id);
    view.SetCellMode(false);
    OVSetCaretLogical(OVDocumentPanes(id).front(), 0, 0, false);
    OVSetCaretLogical(OVDocumentPanes(id).front(), 0, 3, true);
    ASSERT_EQ(OVSortSelectionKind(OVDocumentPanes(id).front()), 1);
    std::shared_ptr<OVCsvSheet> sheet = Activate("deleteDuplicatesAdvanced");
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->CsvModel()->Check("IDC_SEL_ONLY"), 1) << "a selection starts it on";
    if (sheet->CsvModel()->Check("IDC_ENTIRE_GROUP") <= 0) {
        ASSERT_TRUE(Click(sheet->Control("IDC_ENTIRE_GROUP")));
    }
    ASSERT_TRUE(Click(sheet->Control("IDOK")));
    GtkWidget* alert = nullptr;
    ASSERT_TRUE(SpinUntil([&] { return (alert = OVOpenAlert()) && gtk_widget_get_mapped(alert); }))
        << Text(id) << "|" << Text(second) << "|" << dynamic_cast<OVDeleteDuplicatesDialog*>(sheet->CsvModel())->EntireGroup()
        << "|" << dynamic_cast<OVDeleteDuplicatesDialog*>(sheet->CsvModel())->SelectionOnly() << "|" << m_beeps;
    std::string message;
    GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(alert));
    for (GtkWidget* child = gtk_widget_get_first_child(area); child; child = gtk_widget_get_next_sibling(child))
        if (GTK_IS_LABEL(child) && message.empty())
            message = gtk_label_get_text(GTK_LABEL(child));
    EXPECT_EQ(message, "To operate on a selection, select some text.");
    gtk_dialog_response(GTK_DIALOG(alert), GTK_RESPONSE_OK);
    EXPECT_EQ(Text(id), "k,1\nj,2\nk,1\n") << "the selection's duplicate went";
    EXPECT_EQ(Text(second), "m,1\nm,1\n") << "the tab without a selection is left";
}

TEST_F(CsvDialogsWindowTest, TheCsvAndSortMenusOpenTheDialogsByClicks)
{
    const std::string bytes = "a,b,c\n1,2,3\n4,5,6\n";
    const uint64_t id = Open("menus.csv", bytes);
    ASSERT_NE(id, 0u);
    // CSV > Columns > Combine Columns with b and c selected: "-" typed, OK.
    ASSERT_EQ(View(id).SelectColumns(1, 2, false), 0);
    std::shared_ptr<OVCsvSheet> sheet = Choose(id, "combineColumns");
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(dynamic_cast<OVCombineColumnsDialog*>(sheet->CsvModel()));
    GtkWidget* insert = sheet->Control("IDC_INSERT");
    ASSERT_TRUE(Click(insert));
    ASSERT_TRUE(Keys(insert, {"ctrl+a", "minus"}));
    ASSERT_TRUE(SpinUntil([&] { return sheet->CsvModel()->Text("IDC_INSERT") == "-"; }));
    ASSERT_TRUE(Click(sheet->Control("IDOK")));
    EXPECT_TRUE(SpinUntil([&] { return Text(id) == "a,b-c\n1,2-3\n4,5-6\n"; })) << Text(id);
    UndoOnce(id, bytes, "1..2");

    // CSV > Columns > Split Column, CSV > Advanced > Extract Columns, CSV > Move Columns and
    // Sort > Delete/Bookmark Duplicate Lines (Advanced), column c selected: each opens its
    // dialog; Cancel leaves the text.
    ASSERT_EQ(View(id).SelectColumns(2, 2, false), 0);
    const struct {
        const char* action;
        std::function<bool(COVCsvDialog*)> is;
    } dialogs[] = {
        {"splitColumn", [](COVCsvDialog* d) { return dynamic_cast<OVSplitColumnDialog*>(d) != nullptr; }},
        {"extractColumns", [](COVCsvDialog* d) { return dynamic_cast<OVExtractColumnsDialog*>(d) != nullptr; }},
        {"moveColumnsDialog", [](COVCsvDialog* d) { return dynamic_cast<OVMoveColumnsDialog*>(d) != nullptr; }},
        {"deleteDuplicatesAdvanced", [](COVCsvDialog* d) { return dynamic_cast<OVDeleteDuplicatesDialog*>(d) != nullptr; }},
    };
    for (const auto& d : dialogs) {
        SCOPED_TRACE(d.action);
        sheet = Choose(id, d.action);
        ASSERT_TRUE(sheet);
        EXPECT_TRUE(d.is(sheet->CsvModel()));
        ASSERT_TRUE(Click(sheet->Control("IDCANCEL")));
        ASSERT_TRUE(SpinUntil([&] { return !gtk_widget_get_mapped(GTK_WIDGET(sheet->Window())); }));
        EXPECT_EQ(Text(id), bytes);
    }
    EXPECT_EQ(m_beeps, 0);
}

// Each column dialog opened by its menu item, the focus moved onto one of its controls by real
// Tab presses, then a real Return. On a check box, a radio button or a closed pop-up list the
// default button is pressed (the dialog closes and does its work) and the control keeps its
// state: Return toggled the check box that had the focus once (the toolkit's own key of a check
// box), and opened the pop-up list. A button takes Return itself (Cancel closes and changes
// nothing). With the default button disabled, Return on a check box does nothing: the dialog
// stays open and the check box as it was.
TEST_F(CsvDialogsWindowTest, ReturnOnACheckBoxPressesTheDefaultButtonOfEachColumnDialog)
{
    const std::string bytes = "a,b,c\n1,2,3\n1,2,3\n";
    const uint64_t id = Open("returns.csv", bytes);
    ASSERT_NE(id, 0u);
    const struct {
        const char* action;
        const char* control;  // what holds the keys when Return is pressed
        std::optional<std::string> after;  // the text once Return did its work (none: not read)
        bool closes = true;
        bool okDisabled = false;
    } dialogs[] = {
        {"deleteDuplicatesAdvanced", "IDC_ADJACENT_ONLY", "a,b,c\n1,2,3\n"},
        {"splitColumn", "IDC_REMOVE_DUPILCATES", bytes},
        {"splitColumn", "IDC_RADIO_COL", bytes},
        {"extractColumns", "IDC_ENABLE_ALL", bytes},
        {"sortMulti", "IDC_COMBO_COL", std::nullopt},
        {"deleteDuplicatesAdvanced", "IDCANCEL", bytes},
        {"deleteDuplicatesAdvanced", "IDC_ADJACENT_ONLY", bytes, false, true},
    };
    for (const auto& d : dialogs) {
        SCOPED_TRACE(std::string(d.action) + " " + d.control);
        ASSERT_EQ(View(id).SelectColumns(2, 2, false), 0);
        std::shared_ptr<OVCsvSheet> sheet = Choose(id, d.action);
        ASSERT_TRUE(sheet);
        GtkWidget* window = GTK_WIDGET(sheet->Window());
        if (d.okDisabled)
            gtk_widget_set_sensitive(sheet->Control("IDOK"), FALSE);
        ASSERT_TRUE(gtk_widget_get_sensitive(sheet->Control(d.control)));
        ASSERT_TRUE(TabTo(*sheet, d.control)) << "the control holds the keys";
        const int64_t checked = sheet->CsvModel()->Check(d.control);
        const int32_t chosen = sheet->CsvModel()->Selected(d.control);
        const size_t documents = OVOpenDocuments().size();
        ASSERT_TRUE(Keys(window, {"Return"}));
        if (d.closes) {
            EXPECT_TRUE(SpinUntil([&] { return !gtk_widget_get_mapped(window); })) << "Return closed the dialog";
        } else {
            GtkTestSettle();
            EXPECT_TRUE(gtk_widget_get_mapped(window)) << "the dialog stays open";
        }
        EXPECT_EQ(sheet->CsvModel()->Check(d.control), checked) << "Return left the check box as it was";
        EXPECT_EQ(sheet->CsvModel()->Selected(d.control), chosen) << "Return left the pop-up's choice";
        if (d.after) {
            EXPECT_TRUE(SpinUntil([&] { return Text(id) == *d.after; })) << Text(id);
        }
        if (Text(id) != bytes)
            UndoOnce(id, bytes);
        if (std::string(d.action) == "extractColumns") {
            EXPECT_TRUE(SpinUntil([&] { return OVOpenDocuments().size() == documents + 1; }))
                << "the extraction's document";
        }
        if (!d.closes) {
            ASSERT_TRUE(Click(sheet->Control("IDCANCEL")));
            ASSERT_TRUE(SpinUntil([&] { return !gtk_widget_get_mapped(window); }));
        }
        OVSelectDocument(id);
    }
    EXPECT_EQ(m_beeps, 0);
}

// A pane whose extraction fails: the document made for it is let go, and the source's status
// bar says why in words (the extraction's own, else that the columns could not be extracted
// and the status's words), with a beep; the source is left as it was.
TEST_F(CsvDialogsWindowTest, AFailedExtractionOpensNoDocumentAndSaysWhyInWords)
{
    const std::string bytes = "k,v\n1,2\n";
    const uint64_t id = Open("source.csv", bytes);
    ASSERT_NE(id, 0u);
    const struct {
        uint32_t status;
        std::string told;
    } cases[] = {
        {0x8007000Eu, "There is not enough memory to extract the columns."},
        {0x8007001Eu, "The file changed on disk while its columns were extracted. Nothing was extracted."},
        {0xA0000018u, "Columns cannot be extracted from a document showing the lines of a filter. Clear the filter, then "
                      "extract again."},
        {0x80004001u, "Columns cannot be extracted from a document opened as a large file yet."},
        {0x80004005u, "The columns could not be extracted. The operation failed."},
        {0x80070057u, "The columns could not be extracted. A value given to the command is out of range. Nothing was "
                      "changed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.told);
        ASSERT_FALSE(c.told.empty());
        EXPECT_FALSE(HoldsBareCode(c.told)) << "no bare number";
        const std::set<uint64_t> before = csvtest::OpenIds();
        OVShowStatusMessage(id, "", 0);
        auto failing = std::make_shared<CLargeFilePane>(OVDocumentWindow(id), id);
        failing->extractStatus = int32_t(c.status);
        OVCsvDialogs::ExtractColumnsOf(failing);
        std::shared_ptr<OVCsvSheet> sheet;
        ASSERT_TRUE(SpinUntil([&] { return (sheet = OVShownCsvSheet()) && gtk_widget_get_mapped(GTK_WIDGET(sheet->Window())); }));
        m_beeps = 0;
        ASSERT_TRUE(Click(sheet->Control("IDOK")));
        EXPECT_TRUE(SpinUntil([&] { return OVStatusMessage(id) == c.told; })) << OVStatusMessage(id);
        EXPECT_EQ(m_beeps, 1);
        EXPECT_FALSE(OVOpenAlert()) << "told in the status bar";
        EXPECT_EQ(csvtest::OpenIds(), before) << "no document is left of the failed extraction";
        EXPECT_EQ(Text(id), bytes);
    }
}

// The column list's context menu in Extract Columns: a right click on c's row selects it
// alone and opens the menu with what can run now enabled; Move to Top puts c first; Copy puts
// the clicked row on the clipboard with its tick; Ctrl+U on the top row only beeps.
TEST_F(CsvDialogsWindowTest, TheColumnListsMenuMovesAndCopiesTheClickedRow)
{
    const uint64_t id = Open("menu.csv", "a,b,c\n1,2,3\n");
    ASSERT_NE(id, 0u);
    std::shared_ptr<OVCsvSheet> sheet = Activate("extractColumns");
    ASSERT_TRUE(sheet);
    auto* model = dynamic_cast<OVExtractColumnsDialog*>(sheet->CsvModel());
    ASSERT_TRUE(model);
    GtkWidget* table = GTK_WIDGET(sheet->ListOf("IDC_LIST")->Table());
    const std::vector<std::string> rows = model->List("IDC_LIST")->rows;
    ASSERT_EQ(rows.size(), 3u);
    // A first click on a's row, as a user starts: the dialog's window takes the pointer.
    ASSERT_TRUE(Click(RowLabel(*sheet, "IDC_LIST", 0)));
    ASSERT_TRUE(SpinUntil([&] { return model->List("IDC_LIST")->selection == COVIndexSet{0}; }));
    // Right-clicks the row's label, then clicks the item of the menu it opened.
    const auto choose = [&](int64_t row, const char* item, const char* disabled) {
        GtkWidget* cell = RowLabel(*sheet, "IDC_LIST", row);
        ASSERT_TRUE(cell);
        ASSERT_TRUE(GtkTestWaitUntilStill(cell)) << "the row stays where it is";
        ASSERT_TRUE(GtkTestClickMiddle(cell, {"click", "3"}));
        ASSERT_TRUE(SpinUntil([&] { return model->List("IDC_LIST")->selection == COVIndexSet{row}; })) << "the row alone";
        GtkWidget* found = nullptr;
        GtkWidget* off = nullptr;
        ASSERT_TRUE(SpinUntil([&] {
            GtkWidget* menu = GtkTestOpenPopover(table);
            found = menu ? GtkTestLabelShowing(menu, item) : nullptr;
            off = menu ? GtkTestLabelShowing(menu, disabled) : nullptr;
            return found && gtk_widget_is_sensitive(found) && off;
        })) << item << " enabled in the list's menu";
        EXPECT_FALSE(gtk_widget_is_sensitive(off)) << disabled;
        GtkTestSettle();
        ASSERT_TRUE(GtkTestClickMiddle(found));
        ASSERT_TRUE(SpinUntil([&] { return !GtkTestOpenPopover(table); })) << "the menu closed";
    };
    choose(2, "Move to Top", "Move to Bottom");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(SpinUntil([&] { return model->Cols() == std::vector<int32_t>{2, 0, 1}; }));
    EXPECT_EQ(model->List("IDC_LIST")->rows, (std::vector<std::string>{rows[2], rows[0], rows[1]}));
    EXPECT_EQ(model->List("IDC_LIST")->selection, COVIndexSet{0});
    EXPECT_FALSE(gtk_widget_get_sensitive(sheet->Control("IDC_UP"))) << "the buttons follow";

    // b's box unticked, then Copy from b's row: "off" and its heading.
    ASSERT_TRUE(Click(RowCheck(*sheet, "IDC_LIST", 2)));
    ASSERT_TRUE(SpinUntil([&] { return model->List("IDC_LIST")->checks == std::vector<int8_t>{1, 1, 0}; }));
    choose(2, "Copy", "Move Down");
    ASSERT_FALSE(HasFatalFailure());
    GdkClipboard* clipboard = gdk_display_get_clipboard(gdk_display_get_default());
    EXPECT_TRUE(SpinUntil([&] { return GtkTestClipboardText(clipboard) == "off\t" + rows[1] + "\n"; }))
        << GtkTestClipboardText(clipboard);

    // Ctrl+U on the top row: a beep, nothing moves.
    ASSERT_TRUE(Click(RowLabel(*sheet, "IDC_LIST", 0)));
    ASSERT_TRUE(SpinUntil([&] { return model->List("IDC_LIST")->selection == COVIndexSet{0}; }));
    m_beeps = 0;
    ASSERT_TRUE(Keys(RowLabel(*sheet, "IDC_LIST", 0), {"ctrl+u"}));
    EXPECT_TRUE(SpinUntil([&] { return m_beeps == 1; }));
    EXPECT_EQ(model->Cols(), (std::vector<int32_t>{2, 0, 1}));
}

// A split into columns of a document narrowed to some of its lines fails; the pane says why
// in words (not a bare beep) and the text is left.
TEST_F(CsvDialogsWindowTest, AFailedSplitIsToldInWords)
{
    const std::string bytes = "a,x;y\nb,z;w\nc,q;r\n";
    const uint64_t id = Open("narrowed.csv", bytes);
    ASSERT_NE(id, 0u);
    ASSERT_EQ(View(id).SelectColumns(1, 1, false), 0);
    std::string told;
    OvEditorView* pane = OVDocumentPanes(id).front();
    const gulong handler = g_signal_connect(pane, "status-message", G_CALLBACK(+[](OvEditorView*, const char* text, gpointer data) {
                                                *static_cast<std::string*>(data) = text ? text : "";
                                            }),
                                            &told);
    CBasicDoc& core = *OVDocumentOf(id)->CoreDocument();
    core.m_nRestrictTop = 1;
    core.m_nRestrictBottom = core.GetLogicalLines();
    ASSERT_TRUE(core.AnyRestrict());
    std::shared_ptr<OVCsvSheet> sheet = Activate("splitColumn");
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(Click(sheet->Control("IDOK")));
    EXPECT_TRUE(SpinUntil([&] { return !told.empty(); }));
    EXPECT_EQ(told, OVErrorCodeText(int32_t(0xA0000019u)));
    EXPECT_EQ(Text(id), bytes);
    g_signal_handler_disconnect(pane, handler);
    core.m_nRestrictTop = core.m_nRestrictBottom = -1;
}

// Combine Columns and Split Column record their macro steps before the core runs, also when
// the core then refuses (a document narrowed to some of its lines); the sort locale goes
// with a combine only when its flags ask for a sort; a split without a separator or without
// columns records nothing.
TEST_F(CsvDialogsWindowTest, CombineAndSplitRecordTheirStepsBeforeTheCoreRuns)
{
    const std::string bytes = "a,x;y,c\nb,z;w,d\n";
    struct CCase {
        const char* name;
        bool split;
        std::u16string text;           // the insert text or the separator
        std::vector<int32_t> columns;  // of the split
        uint32_t flags;
        bool narrowed;
        bool recorded;
        bool changes;
    };
    const CCase cases[] = {
        {"combine", false, u"-", {}, 0, false, true, true},
        {"combine sorted by the locale", false, u"-", {}, 0x04000000u, false, true, true},
        {"combine refused by the core", false, u"-", {}, 0, true, true, false},
        {"split", true, u";", {1}, 0, false, true, true},
        {"split refused by the core", true, u";", {1}, 0, true, true, false},
        {"split without a separator", true, u"", {1}, 0, false, false, false},
        {"split without columns", true, u";", {}, 0, false, false, false},
    };
    const uint64_t id = Open("steps.csv", bytes);
    ASSERT_NE(id, 0u);
    OvEditorView* pane = OVDocumentPanes(id).front();
    CBasicDoc& core = *OVDocumentOf(id)->CoreDocument();
    std::vector<OVMacroColumnStep> steps;
    std::vector<std::string> textsAtStep;
    OVMacroSetColumnStepListener([&](const OVMacroColumnStep& step) {
        steps.push_back(step);
        textsAtStep.push_back(Text(id));
    });
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        steps.clear();
        textsAtStep.clear();
        ASSERT_EQ(View(id).SelectColumns(1, 2, false), 0);
        if (c.narrowed) {
            core.m_nRestrictTop = 1;
            core.m_nRestrictBottom = core.GetLogicalLines();
        }
        const int32_t status = c.split ? OVSplitColumns(pane, c.columns, c.text, 4, 0, c.flags)
                                       : OVCombineColumnsWith(pane, c.text, 2, c.flags);
        core.m_nRestrictTop = core.m_nRestrictBottom = -1;
        EXPECT_EQ(status >= 0, c.changes) << status;
        EXPECT_EQ(Text(id) != bytes, c.changes) << Text(id);
        ASSERT_EQ(steps.size(), c.recorded ? 1u : 0u);
        if (c.recorded) {
            const OVMacroColumnStep& step = steps.front();
            EXPECT_EQ(textsAtStep.front(), bytes) << "recorded before the core ran";
            EXPECT_EQ(step.member, c.split ? "SplitColumns" : "CombineColumns");
            EXPECT_EQ(step.columns, c.split ? c.columns : std::vector<int32_t>({1, 2}));
            EXPECT_EQ(step.type, c.split ? 4u : 2u);
            EXPECT_TRUE(step.text == c.text);
            EXPECT_EQ(step.flags, c.flags);
            EXPECT_TRUE(step.locale == ((c.flags & 0x04000000u) ? OVSortLocale() : std::u16string()));
            EXPECT_FALSE(step.locale.empty() && (c.flags & 0x04000000u)) << "a locale to sort by";
        }
        if (Text(id) != bytes)
            UndoOnce(id, bytes);
    }
    OVMacroSetColumnStepListener(nullptr);
}

TEST_F(CsvDialogsWindowTest, TheMakersGiveTheirFixedChoices)
{
    const std::vector<std::string> headings = {"a", "b", "c"};
    auto extract = OVCsvDialogs::ExtractColumnsDialogWithHeadings(headings);
    ASSERT_TRUE(extract);
    EXPECT_EQ(extract->List("IDC_LIST")->checks, (std::vector<int8_t>{1, 1, 1}));
    EXPECT_EQ(extract->List("IDC_LIST")->selection, COVIndexSet{0});
    auto move = OVCsvDialogs::MoveColumnsDialogWithHeadings(headings);
    ASSERT_TRUE(move);
    EXPECT_EQ(move->List("IDC_LIST")->selection, COVIndexSet{0});
    EXPECT_EQ(move->Check("IDC_ITEM"), 1);
    auto combine = OVCsvDialogs::CombineColumnsDialog();
    ASSERT_TRUE(combine);
    EXPECT_EQ(combine->Text("IDC_INSERT"), ";");
    auto split = OVCsvDialogs::SplitColumnsDialogWithHeadings(headings);
    ASSERT_TRUE(split);
    EXPECT_EQ(split->List("IDC_LIST")->checks, (std::vector<int8_t>{1, 0, 0})) << "first 0, last 0";
    auto remove = OVCsvDialogs::DeleteDuplicatesDialogWithHeadings(headings);
    ASSERT_TRUE(remove);
    EXPECT_TRUE(remove->Enabled("IDC_ENTIRE_GROUP")) << "group YES";
    EXPECT_TRUE(remove->Enabled("IDC_INSPECT_SEL_ONLY")) << "selection 2";
    EXPECT_EQ(remove->Check("IDC_SEL_ONLY"), 1);
    EXPECT_TRUE(remove->Enabled("IDOK"));
    auto bookmark = OVCsvDialogs::BookmarkDuplicatesDialogWithHeadings(headings);
    ASSERT_TRUE(bookmark);
    EXPECT_FALSE(bookmark->Enabled("IDC_ENTIRE_GROUP")) << "group NO";
    EXPECT_EQ(bookmark->Check("IDC_SEL_ONLY"), 0) << "selection 0";
    EXPECT_FALSE(bookmark->Enabled("IDOK")) << "bookmark-only";
    EXPECT_TRUE(bookmark->Value("IDC_BOOKMARK")->isDefault);
}

TEST_F(CsvDialogsWindowTest, ABookmarkOnlyPaneTakesReturnAsBookmarkAndChecksFailWithABeep)
{
    const uint64_t id = Open("plain.csv", "k,v\nk,v\n");
    ASSERT_NE(id, 0u);
    auto large = std::make_shared<CLargeFilePane>(OVDocumentWindow(id));
    OVCsvDialogs::DeleteDuplicatesOf(large);
    std::shared_ptr<OVCsvSheet> sheet;
    ASSERT_TRUE(SpinUntil([&] { return (sheet = OVShownCsvSheet()) && gtk_widget_get_mapped(GTK_WIDGET(sheet->Window())); }));
    EXPECT_FALSE(gtk_widget_get_sensitive(sheet->Control("IDOK")));
    EXPECT_EQ(gtk_window_get_default_widget(sheet->Window()), sheet->Control("IDC_BOOKMARK"));
    ASSERT_TRUE(Keys(GTK_WIDGET(sheet->Window()), {"Return"}));
    ASSERT_TRUE(SpinUntil([&] { return !large->given.empty(); }));
    EXPECT_EQ(large->given, (std::vector<std::pair<int32_t, uint32_t>>{{-1, 0x0C200000u}}));
    EXPECT_FALSE(large->givenSelectionOnly);

    // Split and Move with no selected column, Extract without headings: a beep, no dialog.
    EXPECT_EQ(m_beeps, 0);
    OVCsvDialogs::SplitColumnsOf(large);
    OVCsvDialogs::MoveColumnsOf(large);
    EXPECT_EQ(m_beeps, 2);
    EXPECT_FALSE(OVShownCsvSheet());
    const uint64_t text = Open("plain.txt", "no columns here\n");
    ASSERT_TRUE(OVSetDocumentCsvMode(text, 0));
    OVUpdateCommandStates();
    g_action_group_activate_action(G_ACTION_GROUP(m_app), "extractColumns", g_variant_new_int64(0));
    EXPECT_EQ(m_beeps, 3) << "no separated-values mode";
    EXPECT_FALSE(OVShownCsvSheet());
}

// Split Column by the CSV menu's clicks with a separator typed as "a\0b": it holds U+0000,
// which the split would read as its end (splitting at "a" alone), so OK beeps and the dialog
// stays with the text as it was; ";" typed instead splits, and one Ctrl+Z gives the text and
// the selected column back.
TEST_F(CsvDialogsWindowTest, SplitColumnRefusesASeparatorHoldingANulByItsKeys)
{
    const std::string bytes = "a,xa;y\nb,z;wab\n";
    const uint64_t id = Open("nul.csv", bytes);
    ASSERT_NE(id, 0u);
    ASSERT_EQ(View(id).SelectColumns(1, 1, false), 0);
    std::shared_ptr<OVCsvSheet> sheet = Choose(id, "splitColumn");
    ASSERT_TRUE(sheet);
    GtkWidget* separator = sheet->Control("IDC_SEP");
    ASSERT_TRUE(Click(separator));
    ASSERT_TRUE(Keys(separator, {"ctrl+a", "a", "backslash", "0", "b"}));
    ASSERT_TRUE(SpinUntil([&] { return sheet->CsvModel()->Text("IDC_SEP") == "a\\0b"; }))
        << sheet->CsvModel()->Text("IDC_SEP");
    ASSERT_TRUE(Click(sheet->Control("IDOK")));
    EXPECT_TRUE(SpinUntil([&] { return m_beeps == 1; })) << m_beeps;
    EXPECT_TRUE(gtk_widget_get_mapped(GTK_WIDGET(sheet->Window()))) << "the dialog stays";
    EXPECT_EQ(Text(id), bytes);

    ASSERT_TRUE(Click(separator));
    ASSERT_TRUE(Keys(separator, {"ctrl+a", "semicolon"}));
    ASSERT_TRUE(SpinUntil([&] { return sheet->CsvModel()->Text("IDC_SEP") == ";"; }));
    ASSERT_TRUE(Click(sheet->Control("IDOK")));
    EXPECT_TRUE(SpinUntil([&] { return Text(id) == "a,xa,y\nb,z,wab\n"; })) << Text(id);
    UndoOnce(id, bytes, "1..1");
    EXPECT_EQ(m_beeps, 1);
}

// Split Column into lines by the CSV menu's clicks, where the row's lone quote goes onto
// both new lines and the second closes the first: the two lines are one record, held as one
// line; Ctrl+Z gives the line before the split back whole (it lost ":b" and the history),
// Ctrl+Y the split again.
TEST_F(CsvDialogsWindowTest, SplitIntoLinesThatMakesARecordComesBackWithCtrlZ)
{
    const std::string bytes = "\",a:b\nc,d\n";
    const uint64_t id = Open("record.csv", bytes);
    ASSERT_NE(id, 0u);
    CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
    ASSERT_EQ(doc.GetLogicalLines(), 3);
    ASSERT_EQ(View(id).SelectColumns(1, 1, false), 0);
    std::shared_ptr<OVCsvSheet> sheet = Choose(id, "splitColumn");
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(Click(sheet->Control("IDC_RADIO_LINES")));
    GtkWidget* separator = sheet->Control("IDC_SEP");
    ASSERT_TRUE(Click(separator));
    ASSERT_TRUE(Keys(separator, {"ctrl+a", "colon"}));
    ASSERT_TRUE(SpinUntil([&] { return sheet->CsvModel()->Text("IDC_SEP") == ":"; }));
    ASSERT_TRUE(Click(sheet->Control("IDOK")));
    const std::string split = "\",a\n\",b\nc,d\n";
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == split; })) << Text(id);
    EXPECT_EQ(doc.GetLogicalLines(), 3) << "the two new lines are one record";
    OvEditorView* pane = OVDocumentPanes(id).front();
    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(pane)));
    ASSERT_TRUE(Keys(GTK_WIDGET(OVDocumentWindow(id)), {"ctrl+z"}));
    EXPECT_TRUE(SpinUntil([&] { return Text(id) == bytes; })) << Text(id);
    EXPECT_EQ(doc.GetLogicalLines(), 3);
    ASSERT_TRUE(Keys(GTK_WIDGET(OVDocumentWindow(id)), {"ctrl+y"}));
    EXPECT_TRUE(SpinUntil([&] { return Text(id) == split; })) << Text(id);
    EXPECT_EQ(m_beeps, 0);
}

/// What the user sees of a pane for an undo check: text, caret, selection, the anchor and
/// active cells, the selected columns as a pair in their order, the modified mark, and what
/// Undo and Redo offer (whether each has a step).
struct CSeen {
    std::string text;
    int64_t caretX = 0, caretY = 0;
    bool selection = false;
    int64_t anchorX = 0, anchorY = 0, cellX = 0, cellY = 0;
    int32_t colFirst = -1, colLast = -1;
    bool modified = false;
    bool undo = false, redo = false;
    bool operator==(const CSeen&) const = default;
};

void PrintTo(const CSeen& s, std::ostream* out)
{
    *out << "\"" << s.text << "\" caret " << s.caretX << "," << s.caretY << (s.selection ? " selection" : "")
         << " anchor " << s.anchorX << "," << s.anchorY << " cell " << s.cellX << "," << s.cellY << " columns "
         << s.colFirst << "," << s.colLast << (s.modified ? " modified" : "") << (s.undo ? " undo offered" : "")
         << (s.redo ? " redo offered" : "");
}

CSeen SeenOf(uint64_t id)
{
    const ov::CBasicView& view = *OVCoreViewOf(OVDocumentPanes(id).front());
    const auto& d = view.m_ViewData;
    CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
    return {U16ToUtf8(doc.GetText()),
            int64_t(d.m_ptLogicalCaret.x),
            int64_t(d.m_ptLogicalCaret.y),
            bool(d.m_bSel),
            int64_t(d.m_ptCellAnchor.x),
            int64_t(d.m_ptCellAnchor.y),
            int64_t(d.m_ptCell.x),
            int64_t(d.m_ptCell.y),
            d.m_nSelColFirst,
            d.m_nSelColLast,
            bool(doc.m_bModified),
            doc.m_UndoList.Size() > 0,
            doc.m_RedoList.Size() > 0};
}

// Move Columns (moved and copied), Combine Columns (coalesced) and Split Column, each chosen
// by clicks through the CSV menu with the cell cursor in a cell or columns selected, its controls
// clicked, OK: then Ctrl+Z gives back everything the user saw before (text, caret, selection,
// selected columns, no modified mark), Ctrl+Y the edited text with its mark, and Ctrl+Z again
// the first state.
TEST_F(CsvDialogsWindowTest, EachColumnDialogsEditIsUndoneToWhatTheUserSawAndRedone)
{
    struct CCase {
        const char* name;
        const char* action;
        std::string bytes;
        int32_t first, last;  // columns selected; -1: the cell cursor at (cellX, cellY)
        uint32_t cellX, cellY;
        std::vector<const char*> clicks;
        std::string after;
    };
    const CCase cases[] = {
        {"move.csv", "moveColumnsDialog", "a,b,c\n1,2,3\n4,5,6\n", -1, -1, 2, 1, {"IDC_MOVE", "IDC_FIRST"},
         "c,a,b\n3,1,2\n6,4,5\n"},
        {"copy.csv", "moveColumnsDialog", "a,b,c\n1,2,3\n", 0, 0, 0, 0, {"IDC_COPY", "IDC_LAST"}, "a,b,c,a\n1,2,3,1\n"},
        {"coalesce.csv", "combineColumns", "a,,c\n1,2,\n", 1, 2, 0, 0, {"IDC_COALESCE"}, "a,c\n1,2\n"},
        {"split.csv", "splitColumn", "a,x;y\nb,z;w\n", -1, -1, 1, 1, {"IDC_RADIO_COL"}, "a,x,y\nb,z,w\n"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t id = Open(c.name, c.bytes);
        ASSERT_NE(id, 0u);
        OvEditorView* pane = OVDocumentPanes(id).front();
        if (c.first >= 0) {
            ASSERT_EQ(View(id).SelectColumns(c.first, c.last, false), 0);
        } else {
            View(id).JumpToCell(CPointU{c.cellX, c.cellY}, true, true);
        }
        const CSeen before = SeenOf(id);
        ASSERT_FALSE(before.modified);
        std::shared_ptr<OVCsvSheet> sheet = Choose(id, c.action);
        ASSERT_TRUE(sheet);
        for (const char* control : c.clicks) {
            ASSERT_TRUE(Click(sheet->Control(control))) << control;
            ASSERT_TRUE(SpinUntil([&] { return sheet->CsvModel()->Check(control) > 0; })) << control;
        }
        ASSERT_TRUE(Click(sheet->Control("IDOK")));
        ASSERT_TRUE(SpinUntil([&] { return Text(id) == c.after; })) << Text(id);
        const CSeen edited = SeenOf(id);
        EXPECT_TRUE(edited.modified);

        gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(pane)));
        ASSERT_TRUE(Keys(GTK_WIDGET(OVDocumentWindow(id)), {"ctrl+z"}));
        EXPECT_TRUE(SpinUntil([&] { return Text(id) == c.bytes; })) << Text(id);
        const CSeen undone = SeenOf(id);
        // Redo offers the edit now; the rest is what the user saw before it.
        EXPECT_TRUE(undone.redo);
        CSeen wanted = before;
        wanted.redo = true;
        EXPECT_EQ(undone, wanted) << "Undo gives back what the user saw";
        ASSERT_TRUE(Keys(GTK_WIDGET(OVDocumentWindow(id)), {"ctrl+y"}));
        EXPECT_TRUE(SpinUntil([&] { return Text(id) == c.after; })) << Text(id);
        EXPECT_EQ(SeenOf(id), edited) << "Redo gives back the edit as it was shown";
        ASSERT_TRUE(Keys(GTK_WIDGET(OVDocumentWindow(id)), {"ctrl+z"}));
        EXPECT_TRUE(SpinUntil([&] { return Text(id) == c.bytes; })) << Text(id);
        EXPECT_EQ(SeenOf(id), undone) << "and again after Redo";
    }
    EXPECT_EQ(m_beeps, 0);
}

}  // namespace
