// Sort > Advanced Sort… in real windows under Xvfb, opened by clicks through the Sort menu and
// answered with xdotool clicks: the first key's column picked in its pop-up, a second key
// added with its column and "numbers descending" clicked in the how list, OK sorts the
// document by both keys and remembers them, one Ctrl+Z gives the text and the caret back;
// Cancel changes nothing; Opposite Order turns both keys round; over the tab group with
// Selection only the first tab's selection is sorted and a tab without a selection stops the
// run with the alert; a record whose quotes hold a line break stays whole, also when an edit
// split it (joined in the sort's undo step; a stopped join beeps and sorts nothing); Return in
// the key list presses OK, Return on a focused Cancel is Cancel's.

#include "tests/app/csv/gtk/csv_dialogs_window_fixture.h"

#include "core/runtime/host/progress_hooks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace ov::gtk;
using ov::gtk::csvtest::CStoppingProgressWindow;
using ov::gtk::csvtest::CsvDialogsWindowTest;

/// The remembered keys and options, forgotten before and after each case.
struct CForgetSortMulti {
    CForgetSortMulti() { Forget(); }
    ~CForgetSortMulti() { Forget(); }
    static void Forget()
    {
        for (const char* key : {"OVSortMultiKeys", "OVSortMultiEntireGroup", "OVSortMultiSelOnly"})
            OVUserDefaults::Standard().Remove(key);
    }
};

TEST_F(CsvDialogsWindowTest, AdvancedSortByTwoPickedKeysIsUndoneInOneStepWithTheCaret)
{
    CForgetSortMulti forget;
    const std::string bytes = "b,2\na,10\nc,1\na,3\n";
    const uint64_t id = Open("keys.csv", bytes);
    ASSERT_NE(id, 0u);
    ASSERT_EQ(OVDocumentOf(id)->CoreDocument()->m_nHeadingLines, 0);
    OvEditorView* pane = OVDocumentPanes(id).front();
    View(id).SetCellMode(false);
    OVSetCaretLogical(pane, 1, 2, false);
    const CPointU caret = View(id).m_ViewData.m_ptLogicalCaret;
    ASSERT_EQ(int64_t(caret.y), 2);

    std::shared_ptr<OVCsvSheet> sheet = Choose(id, "sortMulti");
    ASSERT_TRUE(sheet);
    auto* model = dynamic_cast<OVSortMultiDialog*>(sheet->CsvModel());
    ASSERT_TRUE(model);
    EXPECT_EQ(model->List("IDC_LIST")->rows, std::vector<std::string>{"Whole line"}) << "the first run's key";

    // Key 1: column 0. Key 2, added: column 1, numbers descending.
    Pick(*sheet, "IDC_COMBO_COL", 1);
    ASSERT_TRUE(SpinUntil([&] { return model->Cols() == std::vector<int32_t>{0}; }));
    ASSERT_TRUE(Click(sheet->Control("IDC_ADD")));
    ASSERT_TRUE(SpinUntil([&] { return model->Cols().size() == 2u && model->List("IDC_LIST")->selection == COVIndexSet{1}; }));
    Pick(*sheet, "IDC_COMBO_COL", 2);
    ASSERT_TRUE(SpinUntil([&] { return model->Cols() == (std::vector<int32_t>{0, 1}); }));
    ASSERT_TRUE(Click(RowLabel(*sheet, "IDC_LIST_HOW", 3)));
    ASSERT_TRUE(SpinUntil([&] { return model->Flags() == (std::vector<uint32_t>{0x80000000u, 0x40000000u}); }));
    ASSERT_TRUE(Click(sheet->Control("IDOK")));

    EXPECT_TRUE(SpinUntil([&] { return Text(id) == "a,10\na,3\nb,2\nc,1\n"; })) << Text(id);
    EXPECT_EQ(OVUserDefaults::Standard().Json("OVSortMultiKeys"), "[[0,2214592512],[1,1140850688]]");
    UndoOnce(id, bytes);
    EXPECT_EQ(View(id).m_ViewData.m_ptLogicalCaret.y, caret.y) << "the caret's line back";
    EXPECT_EQ(View(id).m_ViewData.m_ptLogicalCaret.x, caret.x) << "the caret's column back";

    // Cancel changes nothing; Opposite Order sorts by both keys turned round.
    sheet = Choose(id, "sortMulti");
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(Click(sheet->Control("IDCANCEL")));
    ASSERT_TRUE(SpinUntil([&] { return !gtk_widget_get_mapped(GTK_WIDGET(sheet->Window())); }));
    EXPECT_EQ(Text(id), bytes);
    sheet = Choose(id, "sortMulti");
    ASSERT_TRUE(sheet);
    EXPECT_EQ(dynamic_cast<OVSortMultiDialog*>(sheet->CsvModel())->Cols(), (std::vector<int32_t>{0, 1})) << "remembered";
    ASSERT_TRUE(Click(sheet->Control("IDC_SORT_OPPOSITE")));
    EXPECT_TRUE(SpinUntil([&] { return Text(id) == "c,1\nb,2\na,3\na,10\n"; })) << Text(id);
    EXPECT_EQ(m_beeps, 0);
}

TEST_F(CsvDialogsWindowTest, AdvancedSortSelectionOnlyOverTheGroupSortsTheFirstAndAlerts)
{
    CForgetSortMulti forget;
    OVUserDefaults::Standard().SetInt("OVOpenIn", 1);  // the files open as tabs of one window
    const uint64_t id = Open("first.csv", "c,1\nb,2\na,3\nz,0\n");
    const std::string other = "y,1\nx,2\n";
    const uint64_t second = Open("second.csv", other);
    ASSERT_TRUE(id && second);
    ASSERT_EQ(OVDocumentWindow(second), OVDocumentWindow(id));
    View(second).SetCellMode(false);
    OVSetCaretLogical(OVDocumentPanes(second).front(), 0, 0, false);
    ASSERT_FALSE(OVHasSelection(OVDocumentPanes(second).front()));
    OVSelectDocument(id);
    // The first three lines selected as text.
    View(id).SetCellMode(false);
    OVSetCaretLogical(OVDocumentPanes(id).front(), 0, 0, false);
    OVSetCaretLogical(OVDocumentPanes(id).front(), 0, 3, true);
    ASSERT_EQ(OVSortSelectionKind(OVDocumentPanes(id).front()), 1);

    std::shared_ptr<OVCsvSheet> sheet = Choose(id, "sortMulti");
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(gtk_widget_get_sensitive(sheet->Control("IDC_ENTIRE_GROUP")));
    ASSERT_TRUE(gtk_widget_get_sensitive(sheet->Control("IDC_SEL_ONLY")));
    ASSERT_TRUE(Click(sheet->Control("IDC_ENTIRE_GROUP")));
    ASSERT_TRUE(Click(sheet->Control("IDC_SEL_ONLY")));
    ASSERT_TRUE(SpinUntil([&] {
        return sheet->CsvModel()->Check("IDC_ENTIRE_GROUP") > 0 && sheet->CsvModel()->Check("IDC_SEL_ONLY") > 0;
    }));
    ASSERT_TRUE(Click(sheet->Control("IDOK")));
    EXPECT_EQ(AnswerAlert(), std::vector<std::string>{"To operate on a selection, select some text."});
    EXPECT_EQ(Text(id), "a,3\nb,2\nc,1\nz,0\n") << "the selected lines sorted";
    EXPECT_EQ(Text(second), other) << "the tab without a selection is left";
}

// A record split by a typed Return inside its quotes is two lines; the sort first makes it one
// line again, in the sort's own undo step (one Ctrl+Z gives back the split text, not a joined
// one). A Stop of that pass beeps once and sorts nothing.
TEST_F(CsvDialogsWindowTest, AdvancedSortJoinsARecordSplitByAnEditInTheSortsUndoStep)
{
    CForgetSortMulti forget;
    OVUserDefaults::Standard().SetJson("OVSortMultiKeys", "[[0, 2214592512]]");
    const uint64_t id = Open("split.csv", "b,1\n\"az\",2\nc,3\n");
    ASSERT_NE(id, 0u);
    CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
    const int64_t lines = doc.GetLogicalLines();
    OvEditorView* pane = OVDocumentPanes(id).front();
    View(id).SetCellMode(false);
    OVSetCaretLogical(pane, 2, 1, false);  // between a and z
    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(pane)));
    ASSERT_TRUE(Keys(GTK_WIDGET(OVDocumentWindow(id)), {"Return"}));
    const std::string split = "b,1\n\"a\nz\",2\nc,3\n";
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == split; })) << Text(id);
    ASSERT_EQ(doc.GetLogicalLines(), lines + 1) << "the typed line break splits the record";

    {
        CStoppingProgressWindow stop;
        std::shared_ptr<OVCsvSheet> sheet = Choose(id, "sortMulti");
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(Click(sheet->Control("IDOK")));
        EXPECT_TRUE(SpinUntil([&] { return m_beeps == 1; })) << m_beeps;
        EXPECT_GE(stop.begins, 1);
    }
    EXPECT_EQ(m_beeps, 1) << "one beep for the stopped pass";
    EXPECT_EQ(Text(id), split) << "nothing sorted";
    EXPECT_EQ(doc.GetLogicalLines(), lines + 1);

    std::shared_ptr<OVCsvSheet> sheet = Choose(id, "sortMulti");
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(Click(sheet->Control("IDOK")));
    EXPECT_TRUE(SpinUntil([&] { return Text(id) == "\"a\nz\",2\nb,1\nc,3\n"; })) << Text(id);
    EXPECT_EQ(doc.GetLogicalLines(), lines) << "the record is one line again";
    UndoOnce(id, split);
    EXPECT_EQ(doc.GetLogicalLines(), lines + 1) << "one Ctrl+Z gives back the split record";
    EXPECT_EQ(m_beeps, 1);
}

// Return on a focused button is that button's: Cancel closes the dialog and sorts nothing.
TEST_F(CsvDialogsWindowTest, AdvancedSortReturnOnAFocusedCancelSortsNothing)
{
    CForgetSortMulti forget;
    OVUserDefaults::Standard().SetJson("OVSortMultiKeys", "[[0, 2214592512]]");
    const std::string bytes = "b,1\na,2\nc,3\n";
    const uint64_t id = Open("cancel.csv", bytes);
    ASSERT_NE(id, 0u);
    std::shared_ptr<OVCsvSheet> sheet = Choose(id, "sortMulti");
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(sheet->Control("IDCANCEL"));
    // Tab moves the focus on until Cancel has it, as a user does.
    ASSERT_TRUE(Click(RowLabel(*sheet, "IDC_LIST", 0)));
    ASSERT_TRUE(TabTo(*sheet, "IDCANCEL")) << "Tab reaches Cancel";
    ASSERT_TRUE(Keys(GTK_WIDGET(sheet->Window()), {"Return"}));
    ASSERT_TRUE(SpinUntil([&] { return !gtk_widget_get_mapped(GTK_WIDGET(sheet->Window())); }));
    GtkTestSettle();
    EXPECT_EQ(Text(id), bytes);
    EXPECT_EQ(m_beeps, 0);
}

TEST_F(CsvDialogsWindowTest, AdvancedSortKeepsARecordWhoseQuotesHoldALineBreakWhole)
{
    CForgetSortMulti forget;
    OVUserDefaults::Standard().SetJson("OVSortMultiKeys", "[[0, 2214592512]]");
    const std::string bytes = "b,1\n\"a\nz\",2\nc,3\n";
    const uint64_t id = Open("quoted.csv", bytes);
    ASSERT_NE(id, 0u);
    std::shared_ptr<OVCsvSheet> sheet = Choose(id, "sortMulti");
    ASSERT_TRUE(sheet);
    // Return with the focus in the key list presses OK.
    ASSERT_TRUE(Click(RowLabel(*sheet, "IDC_LIST", 0)));
    ASSERT_TRUE(Keys(RowLabel(*sheet, "IDC_LIST", 0), {"Return"}));
    EXPECT_TRUE(SpinUntil([&] { return Text(id) == "\"a\nz\",2\nb,1\nc,3\n"; })) << Text(id);
    EXPECT_EQ(m_beeps, 0);
}

// The key list reordered with the pointer: the stored keys (column 1 numbers descending, then
// column 0 text ascending, both ticked, and a third on column 1 unticked) shown in their
// order; the first row dragged to the lower half of the second goes after it with its how
// and its tick; OK sorts by column 0 first, the unticked key left out, and remembers the new
// order; one Ctrl+Z gives the text back.
TEST_F(CsvDialogsWindowTest, AdvancedSortKeysReorderedByADragSortInTheirNewOrder)
{
    CForgetSortMulti forget;
    // 0x44000000: numbers descending, ticked; 0x84000000: text ascending, ticked; 0x80000000:
    // text ascending, not ticked.
    OVUserDefaults::Standard().SetJson("OVSortMultiKeys", "[[1, 1140850688], [0, 2214592512], [1, 2147483648]]");
    const std::string bytes = "b,2\na,1\nc,3\na,3\n";
    const uint64_t id = Open("dragkeys.csv", bytes);
    ASSERT_NE(id, 0u);
    std::shared_ptr<OVCsvSheet> sheet = Choose(id, "sortMulti");
    ASSERT_TRUE(sheet);
    auto* model = dynamic_cast<OVSortMultiDialog*>(sheet->CsvModel());
    ASSERT_TRUE(model);
    ASSERT_EQ(model->Cols(), (std::vector<int32_t>{1, 0, 1}));
    ASSERT_EQ(model->List("IDC_LIST")->checks, (std::vector<int8_t>{1, 1, 0}));
    ASSERT_TRUE(Click(RowLabel(*sheet, "IDC_LIST", 0)));
    ASSERT_TRUE(SpinUntil([&] { return model->List("IDC_LIST")->selection == COVIndexSet{0}; }));
    GtkWidget* target = RowLabel(*sheet, "IDC_LIST", 1);
    ASSERT_TRUE(target);
    ASSERT_TRUE(Drag(RowLabel(*sheet, "IDC_LIST", 0), 5, 4, target, 5, gtk_widget_get_height(target) - 2));
    EXPECT_TRUE(SpinUntil([&] { return model->Cols() == std::vector<int32_t>{0, 1, 1}; }));
    EXPECT_EQ(model->Flags(), (std::vector<uint32_t>{0x80000000u, 0x40000000u, 0x80000000u})) << "each how went with its key";
    EXPECT_EQ(model->List("IDC_LIST")->checks, (std::vector<int8_t>{1, 1, 0})) << "and each tick";
    EXPECT_EQ(model->List("IDC_LIST")->selection, COVIndexSet{1}) << "the dropped key selected";
    EXPECT_EQ(model->List("IDC_LIST")->moreCells[1], std::vector<std::string>{model->HowTitles()[3]}) << "its how shown";
    ASSERT_TRUE(Click(sheet->Control("IDOK")));
    EXPECT_TRUE(SpinUntil([&] { return Text(id) == "a,3\na,1\nb,2\nc,3\n"; })) << Text(id);
    EXPECT_EQ(OVUserDefaults::Standard().Json("OVSortMultiKeys"), "[[0,2214592512],[1,1140850688],[1,2147483648]]");
    UndoOnce(id, bytes);
    EXPECT_EQ(m_beeps, 0);
}

}  // namespace
