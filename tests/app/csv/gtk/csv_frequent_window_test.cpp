// The Extract Frequent dialog in real windows under Xvfb, answered with xdotool clicks and
// keys: cells chosen by a click and a count typed give a new window with the counts, laid
// out in its mode, equal to the pane object's own answer, the source unchanged; with all
// documents the other tabs count and the new document is never among them; the ignore
// list's rows are added, typed, several selected and deleted; a cell still being edited
// reaches OK's list; a failed extraction leaves no document and says why in words; the
// maker's fixed choices; and the checks before the dialog.

#include "tests/app/csv/gtk/csv_dialogs_window_fixture.h"
#include "tests/app/documents/gtk/document_window_fixture.h"

#include "app/documents/document.h"
#include "core/document/frequency/collect_words.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace ov::gtk;
using ov::gtk::csvtest::CLargeFilePane;
using ov::gtk::csvtest::CsvDialogsWindowTest;
using ov::gtk::csvtest::MadeSince;
using ov::gtk::csvtest::OpenIds;

/// The pane object's answer for the same request on another document: the text it writes.
std::string DirectAnswer(uint64_t copy, uint64_t flags, uint8_t kind, int32_t lines, uint8_t mode,
                         const std::vector<CBasicDoc*>* documents = nullptr)
{
    const std::shared_ptr<COVDocument> into = OVNewExtractDocument(copy);
    if (!into)
        return "(no document)";
    const int32_t status = OVCoreViewOf(OVDocumentPanes(copy).front())->ExtractFrequent(*into->CoreDocument(), flags, kind, nullptr,
                                                                                       lines, mode, documents);
    const std::string text = status < 0 ? "(failed)" : U16ToUtf8(into->CoreDocument()->GetText());
    OVReleaseExtracted(into->Id());
    return text;
}

/// The real click into a character of a pane.
struct CFrequentPaneClicks : ov::gtk::test::CDocumentWindowTest {
    using ov::gtk::test::CDocumentWindowTest::ClickCharAt;
};

/// No selection in the pane: the caret alone at the top, out of cell mode.
void Unselect(uint64_t id)
{
    OvEditorView* pane = OVDocumentPanes(id).front();
    OVCoreViewOf(pane)->SetCellMode(false);
    OVSetCaretLogical(pane, 0, 0, false);
}

/// The fixture's real clicks and keys, for steps shared by the tests below.
struct CFrequentSheetSteps : CsvDialogsWindowTest {
    /// In the Extract Frequent sheet: Cells chosen (with Whole Lines seen off too when asked),
    /// the line limit typed as 10, then OK.
    static void CountCellsWithALimitOfTen(OVCsvSheet& sheet, OVExtractFrequentDialog& model, bool wholeLinesOff);
};

void CFrequentSheetSteps::CountCellsWithALimitOfTen(OVCsvSheet& sheet, OVExtractFrequentDialog& model,
                                                    bool wholeLinesOff)
{
    ASSERT_TRUE(Click(sheet.Control("IDC_CELLS")));
    ASSERT_TRUE(SpinUntil([&] {
        return model.Check("IDC_CELLS") == 1 && (!wholeLinesOff || model.Check("IDC_WHOLE_LINES") == 0);
    }));
    GtkWidget* lines = sheet.Control("IDC_LINES");
    ASSERT_TRUE(Click(lines));
    ASSERT_TRUE(Keys(lines, {"ctrl+a", "1", "0"}));
    ASSERT_TRUE(SpinUntil([&] { return model.Text("IDC_LINES") == "10"; }));
    ASSERT_TRUE(Click(sheet.Control("IDOK")));
}

TEST_F(CsvDialogsWindowTest, ExtractFrequentCellsThroughItsActionOpensTheCountsInANewWindow)
{
    OVUserDefaults::Standard().Remove("OVExtractFrequent");
    const std::string bytes = "a,b\na,c\nb,c\n";
    const uint64_t id = Open("frequent.csv", bytes);
    const uint64_t copy = Open("copy.csv", bytes);
    ASSERT_TRUE(id && copy);
    OVSelectDocument(id);
    Unselect(id);
    const std::set<uint64_t> before = OpenIds();
    std::shared_ptr<OVCsvSheet> sheet = Activate("extractFrequent");
    ASSERT_TRUE(sheet);
    auto* model = dynamic_cast<OVExtractFrequentDialog*>(sheet->CsvModel());
    ASSERT_TRUE(model);
    EXPECT_FALSE(gtk_widget_get_sensitive(sheet->Control("IDC_SEL_ONLY"))) << "no selection";
    ASSERT_NO_FATAL_FAILURE(CFrequentSheetSteps::CountCellsWithALimitOfTen(*sheet, *model, true));

    const uint64_t made = MadeSince(before);
    ASSERT_NE(made, 0u) << OVStatusMessage(id);
    EXPECT_EQ(model->Flags(), 0x2u);
    const std::string expected = DirectAnswer(copy, 0x2, 2, 10, 1);
    EXPECT_EQ(expected.rfind("a,2", 0), 0u) << expected;
    EXPECT_TRUE(SpinUntil([&] { return Text(made) == expected; })) << Text(made) << " | " << expected;
    CBasicDoc& result = *OVDocumentOf(made)->CoreDocument();
    EXPECT_EQ(result.m_nCsvMode, 1) << "in comma mode";
    EXPECT_GE(result.GetSepPosCount(), 2) << "laid out in columns";
    EXPECT_EQ(result.GetViewLineCount(), result.GetLineCount()) << "every line is a row of the pane";
    EXPECT_TRUE(OVDocumentOf(made)->IsEdited());
    EXPECT_TRUE(result.IsUndoEmpty());
    EXPECT_EQ(Text(id), bytes) << "the source is unchanged";
    EXPECT_EQ(m_beeps, 0);
}

// A document whose cells are many (80,000: enough for the workers to write the collected
// cells straight into the list) counted through the dialog: the new window holds exactly the
// list a count by hand gives, most frequent first, ties in code-unit order and kept at the
// limit, and the pane object's own answer.
TEST_F(CsvDialogsWindowTest, ExtractFrequentOfManyCellsGivesTheCountsByHand)
{
    OVUserDefaults::Standard().Remove("OVExtractFrequent");
    std::string bytes;
    std::map<std::string, int> counts;
    for (int i = 0; i < 40000; ++i) {
        const std::string key = "k" + std::to_string(i % 97), value = "v" + std::to_string(i % 13);
        bytes += key + "," + value + "\n";
        ++counts[key];
        ++counts[value];
    }
    std::vector<std::pair<std::string, int>> pairs(counts.begin(), counts.end());
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<std::string> wanted;
    for (const auto& [cell, count] : pairs)
        if (int(wanted.size()) < 10 || count == pairs[wanted.size() - 1].second)
            wanted.push_back(cell + "," + std::to_string(count));
        else
            break;
    ASSERT_EQ(wanted.size(), 12u) << "twelve cells tie at the tenth place";
    const uint64_t id = Open("many.csv", bytes);
    const uint64_t copy = Open("many-copy.csv", bytes);
    ASSERT_TRUE(id && copy);
    OVSelectDocument(id);
    Unselect(id);
    const std::set<uint64_t> before = OpenIds();
    const int64_t directBefore = g_nDirectCollectRangesForTest.load();
    std::shared_ptr<OVCsvSheet> sheet = Activate("extractFrequent");
    ASSERT_TRUE(sheet);
    auto* model = dynamic_cast<OVExtractFrequentDialog*>(sheet->CsvModel());
    ASSERT_TRUE(model);
    ASSERT_NO_FATAL_FAILURE(CFrequentSheetSteps::CountCellsWithALimitOfTen(*sheet, *model, false));

    const uint64_t made = MadeSince(before);
    ASSERT_NE(made, 0u) << OVStatusMessage(id);
    // The workers wrote the cells straight into the list.
    EXPECT_GT(g_nDirectCollectRangesForTest.load(), directBefore);
    auto shown = [&] {
        std::vector<std::string> rows;
        std::string row;
        for (const char c : Text(made)) {
            if (c == '\n') {
                if (!row.empty())
                    rows.push_back(row);
                row.clear();
            } else if (c != '\r') {
                row += c;
            }
        }
        if (!row.empty())
            rows.push_back(row);
        return rows;
    };
    EXPECT_TRUE(SpinUntil([&] { return shown() == wanted; })) << Text(made);
    EXPECT_EQ(Text(made), DirectAnswer(copy, 0x2, 2, 10, 1));
    EXPECT_EQ(Text(id), bytes) << "the source is unchanged";
    EXPECT_EQ(m_beeps, 0);
}

// Cells chosen by a click at the lower right and a Shift click at the upper left, then
// "Selection only": only the cells of the range are counted, as the pane object counts them.
TEST_F(CsvDialogsWindowTest, ExtractFrequentOfACellRangeChosenByClicksCountsOnlyItsCells)
{
    OVUserDefaults::Standard().Remove("OVExtractFrequent");
    std::string bytes;
    for (int i = 0; i < 10; ++i)
        bytes += "k" + std::to_string(i) + ",\"q," + std::to_string(i % 3) + "\",c" + std::to_string(i % 2) + ",t\n";
    const uint64_t id = Open("range.csv", bytes);
    const uint64_t copy = Open("rangecopy.csv", bytes);
    ASSERT_TRUE(id && copy);
    OVSelectDocument(id);
    GtkWindow* window = OVDocumentWindow(id);
    GtkTestFocusWindow(window);
    ov::CBasicView& view = View(id);
    ASSERT_TRUE(view.SetCellMode(true));
    COVPane* pane = OVPaneOf(OVDocumentPanes(id).front());
    ASSERT_TRUE(SpinUntil([&] { return pane->layout.Width() > 100 && pane->layout.RowHeight() > 0; }));
    // "k8,"q,2",c0,t": unit 9 is in column 2 of line 8, unit 4 in column 1 of line 2.
    ASSERT_TRUE(CFrequentPaneClicks::ClickCharAt(id, 9, 8, 0.5));
    const std::string xid = Xid(GTK_WIDGET(window));
    ASSERT_TRUE(GtkTestXDo(xid, {"keydown", "shift"}));
    const bool clicked = CFrequentPaneClicks::ClickCharAt(id, 4, 2, 0.5);
    ASSERT_TRUE(GtkTestXDo(xid, {"keyup", "shift"}));
    ASSERT_TRUE(clicked);
    CPointU a, b;
    ASSERT_TRUE(SpinUntil([&] { return view.GetCellSelection(a, b) && std::min(a.y, b.y) == 2 && std::max(a.y, b.y) == 8; }));

    const std::set<uint64_t> before = OpenIds();
    std::shared_ptr<OVCsvSheet> sheet = Activate("extractFrequent");
    ASSERT_TRUE(sheet);
    auto* model = dynamic_cast<OVExtractFrequentDialog*>(sheet->CsvModel());
    ASSERT_TRUE(model);
    ASSERT_TRUE(gtk_widget_get_sensitive(sheet->Control("IDC_SEL_ONLY"))) << "a cell range is a selection";
    if (model->Check("IDC_SEL_ONLY") != 1) {
        ASSERT_TRUE(Click(sheet->Control("IDC_SEL_ONLY")));
    }
    ASSERT_TRUE(Click(sheet->Control("IDC_CELLS")));
    ASSERT_TRUE(SpinUntil([&] { return model->Check("IDC_CELLS") == 1 && model->Check("IDC_SEL_ONLY") == 1; }));
    ASSERT_TRUE(Click(sheet->Control("IDOK")));
    const uint64_t made = MadeSince(before);
    ASSERT_NE(made, 0u) << OVStatusMessage(id);

    // The same range on the copy, through the pane object.
    ov::CBasicView& other = View(copy);
    ASSERT_TRUE(other.SetCellMode(true));
    other.ClickCell({9, 8}, false);
    other.ClickCell({4, 2}, true);
    const std::string expected = DirectAnswer(copy, model->Flags(), 2, 100, 1);
    // Lines 2 to 8: c0 four times, c1 and "q,2" three times, "q,0" and "q,1" twice.
    EXPECT_EQ(expected.rfind("c0,4", 0), 0u) << expected;
    for (const char* line : {"\"q,2\",3", "c1,3", "\"q,0\",2", "\"q,1\",2"})
        EXPECT_NE(expected.find(line), std::string::npos) << line << " in " << expected;
    EXPECT_EQ(expected.find_first_of("kt"), std::string::npos) << "only the range's columns: " << expected;
    EXPECT_TRUE(SpinUntil([&] { return Text(made) == expected; })) << Text(made) << " | " << expected;
    EXPECT_EQ(Text(id), bytes) << "the source is unchanged";
}

TEST_F(CsvDialogsWindowTest, ExtractFrequentOfAllDocumentsCountsTheOtherTabsNeverTheNewDocument)
{
    OVUserDefaults::Standard().SetInt("OVOpenIn", 1);  // the files open as tabs of one window
    OVUserDefaults::Standard().Remove("OVExtractFrequent");
    const uint64_t first = Open("one.csv", "x\ny\n");
    const uint64_t second = Open("two.csv", "x\nz\n");
    const uint64_t third = Open("three.csv", "x\n");
    ASSERT_TRUE(first && second && third);
    ASSERT_EQ(OVDocumentWindow(second), OVDocumentWindow(first));
    ASSERT_EQ(OVDocumentWindow(third), OVDocumentWindow(first));
    OVSelectDocument(second);

    // The documents the runner hands over: the tabs from the pane's on, wrapping.
    auto recording = std::make_shared<CLargeFilePane>(OVDocumentWindow(second), second);
    recording->frequentStatus = 0;
    const std::set<uint64_t> before = OpenIds();
    OVCsvDialogs::ExtractFrequentOf(recording);
    std::shared_ptr<OVCsvSheet> sheet;
    ASSERT_TRUE(SpinUntil([&] { return (sheet = OVShownCsvSheet()) && gtk_widget_get_mapped(GTK_WIDGET(sheet->Window())); }));
    ASSERT_TRUE(Click(sheet->Control("IDC_OPEN_DOC")));
    ASSERT_TRUE(SpinUntil([&] { return sheet->CsvModel()->Check("IDC_OPEN_DOC") == 1; }));
    ASSERT_TRUE(Click(sheet->Control("IDOK")));
    ASSERT_TRUE(SpinUntil([&] { return recording->frequentInto != nullptr; }));
    std::vector<uint64_t> handed;
    for (const auto& doc : recording->frequentDocuments)
        handed.push_back(doc->Id());
    EXPECT_EQ(handed, (std::vector<uint64_t>{second, third, first}));
    EXPECT_EQ(recording->frequentFlags, 0x8002u);
    const uint64_t made = MadeSince(before);
    ASSERT_NE(made, 0u);
    EXPECT_EQ(recording->frequentInto, OVDocumentOf(made).get()) << "the shown document is the one written";
    EXPECT_EQ(std::count(handed.begin(), handed.end(), made), 0) << "the new document is not counted";
    EXPECT_EQ(recording->cellEditEnds, 1) << "an open cell edit is ended first";
    // What was written is laid out in its mode before it is shown.
    EXPECT_TRUE(SpinUntil([&] { return Text(made) == "x,2\ny,1\n"; })) << Text(made);
    CBasicDoc& written = *OVDocumentOf(made)->CoreDocument();
    EXPECT_EQ(written.m_nCsvMode, 1);
    EXPECT_GE(written.GetSepPosCount(), 2) << "laid out in columns";
    // Closed again: the next count runs over the window's tabs, and this one is not a source.
    OVMarkDocumentUnchanged(made);
    OVCloseDocument(made);
    ASSERT_TRUE(SpinUntil([&] { return !OpenIds().count(made); }));

    // Through its action on the real pane: every tab's lines counted.
    OVSelectDocument(first);
    const std::set<uint64_t> again = OpenIds();
    sheet = Activate("extractFrequent");
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->CsvModel()->Check("IDC_OPEN_DOC"), 1) << "remembered";
    ASSERT_TRUE(Click(sheet->Control("IDOK")));
    const uint64_t counted = MadeSince(again);
    ASSERT_NE(counted, 0u) << OVStatusMessage(first);
    std::vector<CBasicDoc*> all;
    for (uint64_t id : {first, second, third})
        all.push_back(OVDocumentOf(id)->CoreDocument());
    const std::string expected = DirectAnswer(third, 0x8002, 0, 100, 1, &all);
    EXPECT_EQ(expected.rfind("x,3", 0), 0u) << expected;
    EXPECT_TRUE(SpinUntil([&] { return Text(counted) == expected; })) << Text(counted) << " | " << expected;
}

TEST_F(CsvDialogsWindowTest, ExtractFrequentIgnoreRowsAddedTypedSelectedAndDeletedByHand)
{
    ASSERT_TRUE(OVUserDefaults::Standard().SetJson("OVExtractFrequent", R"({"ignore": ["a", "b", "c"]})"));
    const uint64_t id = Open("ignore.csv", "k,v\n");
    ASSERT_NE(id, 0u);
    auto recording = std::make_shared<CLargeFilePane>(OVDocumentWindow(id), id);
    OVCsvDialogs::ExtractFrequentOf(recording);
    std::shared_ptr<OVCsvSheet> sheet;
    ASSERT_TRUE(SpinUntil([&] { return (sheet = OVShownCsvSheet()) && gtk_widget_get_mapped(GTK_WIDGET(sheet->Window())); }));
    auto* model = dynamic_cast<OVExtractFrequentDialog*>(sheet->CsvModel());
    ASSERT_TRUE(model);
    EXPECT_FALSE(gtk_widget_get_sensitive(sheet->Control("IDC_DELETE")));

    // "a" clicked, "c" added with Ctrl: both selected; Delete leaves "b".
    ASSERT_TRUE(Click(RowLabel(*sheet, "IDC_LIST", 0)));
    GtkWidget* third = RowLabel(*sheet, "IDC_LIST", 2);
    ASSERT_TRUE(GtkTestXDo(Xid(third), {"keydown", "ctrl"}));
    ASSERT_TRUE(Click(third));
    ASSERT_TRUE(GtkTestXDo(Xid(third), {"keyup", "ctrl"}));
    ASSERT_TRUE(SpinUntil([&] { return model->List("IDC_LIST")->selection == (COVIndexSet{0, 2}); }))
        << model->List("IDC_LIST")->selection.Count();
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_sensitive(sheet->Control("IDC_DELETE")); }));
    ASSERT_TRUE(Click(sheet->Control("IDC_DELETE")));
    ASSERT_TRUE(SpinUntil([&] { return model->IgnoreRows() == std::vector<std::string>{"b"}; }));

    // Add twice: the new last row is edited each time; the first is left empty, "the" typed
    // into the second and Return ends its edit.
    ASSERT_TRUE(Click(sheet->Control("IDC_ADD")));
    ASSERT_TRUE(SpinUntil([&] { return sheet->ListOf("IDC_LIST")->Model().EditingCell().row == 1; }));
    ASSERT_TRUE(Click(sheet->Control("IDC_ADD")));
    ASSERT_TRUE(SpinUntil([&] { return sheet->ListOf("IDC_LIST")->Model().EditingCell().row == 2; }));
    GtkWidget* edited = RowLabel(*sheet, "IDC_LIST", 2);
    ASSERT_TRUE(Keys(edited, {"t", "h", "e", "Return"}));
    ASSERT_TRUE(SpinUntil([&] { return model->IgnoreRows() == std::vector<std::string>{"b", "", "the"}; }));

    // "of" typed into a fourth row and Add pressed while it is edited: the text stays and the
    // fifth row is edited.
    ASSERT_TRUE(Click(sheet->Control("IDC_ADD")));
    ASSERT_TRUE(SpinUntil([&] { return sheet->ListOf("IDC_LIST")->Model().EditingCell().row == 3; }));
    ASSERT_TRUE(Keys(RowLabel(*sheet, "IDC_LIST", 3), {"o", "f"}));
    ASSERT_TRUE(Click(sheet->Control("IDC_ADD")));
    ASSERT_TRUE(SpinUntil([&] { return sheet->ListOf("IDC_LIST")->Model().EditingCell().row == 4; }));
    EXPECT_EQ(model->IgnoreRows(), (std::vector<std::string>{"b", "", "the", "of", ""}));

    // "us" typed into the fifth, still being edited when OK is pressed: OK ends the edit first,
    // so its text counts.
    ASSERT_TRUE(Keys(RowLabel(*sheet, "IDC_LIST", 4), {"u", "s"}));
    GtkTestSettle();
    ASSERT_EQ(sheet->ListOf("IDC_LIST")->Model().EditingCell().row, 4) << "still editing";
    // OK is pressed through the sheet, not with the pointer: a real click could end the edit
    // by taking the focus first, and then ending it on OK would go untested.
    sheet->ControlClicked(sheet->Control("IDOK"));
    ASSERT_TRUE(SpinUntil([&] { return recording->frequentInto != nullptr; }));
    EXPECT_EQ(model->Ignore(), (std::vector<std::string>{"b", "the", "of", "us"}));
    const std::string stored = OVUserDefaults::Standard().Json("OVExtractFrequent").value_or("");
    EXPECT_NE(stored.find(R"("ignore":["b","the","of","us"])"), std::string::npos) << stored;
}

// Search > Extract Frequent Items... clicked in the menu bar over a plain text whose lines
// hold quotes, OK with whole lines counted in the first mode (comma, quoted cells): a line
// that holds the quote or the separator is written quoted with its quotes doubled, one
// enclosed in quotes too, so the list reads back as each line and its count.
TEST_F(CsvDialogsWindowTest, ExtractFrequentFromItsMenuQuotesALineThatHoldsQuotes)
{
    OVUserDefaults::Standard().Remove("OVExtractFrequent");
    const std::string bytes = "\"a\",\"b\"\n\"a\",\"b\"\n\"ok\"\n";
    const uint64_t id = Open("quoted.txt", bytes, false);
    ASSERT_NE(id, 0u);
    OVSelectDocument(id);
    Unselect(id);
    const std::set<uint64_t> before = OpenIds();
    std::shared_ptr<OVCsvSheet> sheet = Choose(id, "extractFrequent");
    ASSERT_TRUE(sheet);
    auto* model = dynamic_cast<OVExtractFrequentDialog*>(sheet->CsvModel());
    ASSERT_TRUE(model);
    EXPECT_EQ(model->Check("IDC_WHOLE_LINES"), 1);
    ASSERT_TRUE(Click(sheet->Control("IDOK")));
    uint64_t made = 0;
    ASSERT_TRUE(SpinUntil([&] { return (made = MadeSince(before)) != 0; })) << OVStatusMessage(id);
    std::string text;
    ASSERT_TRUE(SpinUntil([&] { return !(text = Text(made)).empty(); }));
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    EXPECT_EQ(text, "\"\"\"a\"\",\"\"b\"\"\",2\n\"\"\"ok\"\"\",1\n");
    EXPECT_EQ(OVDocumentOf(made)->CoreDocument()->m_nCsvMode, 1);
    EXPECT_EQ(Text(id), bytes) << "the source is unchanged";
    EXPECT_EQ(m_beeps, 0);
}

TEST_F(CsvDialogsWindowTest, AFailedFrequentExtractionLeavesNoDocumentAndSaysWhyInWords)
{
    OVUserDefaults::Standard().Remove("OVExtractFrequent");
    const std::string bytes = "k,v\n1,2\n";
    const uint64_t id = Open("failing.csv", bytes);
    ASSERT_NE(id, 0u);
    const std::set<uint64_t> before = OpenIds();
    auto failing = std::make_shared<CLargeFilePane>(OVDocumentWindow(id), id);
    failing->frequentStatus = int32_t(0x8007000Eu);
    OVCsvDialogs::ExtractFrequentOf(failing);
    std::shared_ptr<OVCsvSheet> sheet;
    ASSERT_TRUE(SpinUntil([&] { return (sheet = OVShownCsvSheet()) && gtk_widget_get_mapped(GTK_WIDGET(sheet->Window())); }));
    ASSERT_TRUE(Click(sheet->Control("IDOK")));
    ASSERT_TRUE(SpinUntil([&] { return failing->frequentInto != nullptr; }));
    GtkTestSettle();
    EXPECT_EQ(OpenIds(), before) << "no document is left of the failed extraction";
    EXPECT_EQ(OVStatusMessage(id), "There is not enough memory to finish the find.");
    EXPECT_EQ(Text(id), bytes);

    // A cell edit that cannot end: nothing is made, nothing is counted, and the words say why.
    auto editing = std::make_shared<CLargeFilePane>(OVDocumentWindow(id), id);
    editing->frequentStatus = 0;
    editing->cellEditEnded = false;
    const int beeps = m_beeps;
    OVCsvDialogs::ExtractFrequentOf(editing);
    ASSERT_TRUE(SpinUntil([&] { return (sheet = OVShownCsvSheet()) && gtk_widget_get_mapped(GTK_WIDGET(sheet->Window())); }));
    ASSERT_TRUE(Click(sheet->Control("IDOK")));
    ASSERT_TRUE(SpinUntil([&] { return editing->cellEditEnds == 1; }));
    GtkTestSettle();
    EXPECT_EQ(editing->frequentInto, nullptr) << "not counted";
    EXPECT_EQ(OpenIds(), before) << "no document is made";
    EXPECT_EQ(OVStatusMessage(id), "The count did not start: the cell being edited could not be finished.");
    EXPECT_GT(m_beeps, beeps);

}

// Strings to ignore remembered with a U+0000 in one of them (the settings file can hold
// one; the core would take the strings only up to it, so that one and every one after it
// would be counted after all): OK through the dialog is refused in words that name the
// string by its shown part, before anything else: a cell being edited stays open and
// unchanged, no document is made, the settings are not stored and the source is unchanged;
// without that string the list leaves out the others.
TEST_F(CsvDialogsWindowTest, AStringToIgnoreHoldingANulIsRefusedInWordsAndMakesNoDocument)
{
    const std::string stored = R"({"flags":2,"type":0,"lines":10,"csv":0,"ignore":["q","a\u0000b","x"]})";
    OVUserDefaults::Standard().SetJson("OVExtractFrequent", stored);
    const std::optional<std::string> storedRead = OVUserDefaults::Standard().Json("OVExtractFrequent");
    const std::string bytes = "x\nx\nx\ny\nq\n";
    const uint64_t id = Open("nul-ignore.csv", bytes);
    ASSERT_NE(id, 0u);
    OvEditorView* pane = OVDocumentPanes(id).front();
    // The cell of line 2 edited with real keys: Ctrl+Home and Down select it, Return edits
    // it, then z is typed.
    View(id).SetCellMode(true);
    ASSERT_TRUE(SpinUntil([&] { return OVCellMode(pane); }));
    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(pane)));
    ASSERT_TRUE(Keys(GTK_WIDGET(OVDocumentWindow(id)), {"ctrl+Home", "Down", "Return"}));
    ASSERT_TRUE(SpinUntil([&] { return View(id).m_ViewData.m_bCellEdit != 0; })) << "Return edits the cell";
    ASSERT_TRUE(Keys(GTK_WIDGET(OVDocumentWindow(id)), {"End", "z"}));
    const std::string editing = "x\nxz\nx\ny\nq\n";
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == editing; })) << Text(id);
    CBasicDoc& doc = *View(id).m_pDoc;
    const bool undoEmpty = doc.IsUndoEmpty();

    const std::set<uint64_t> before = OpenIds();
    std::shared_ptr<OVCsvSheet> sheet = Activate("extractFrequent");
    ASSERT_TRUE(sheet);
    auto* model = dynamic_cast<OVExtractFrequentDialog*>(sheet->CsvModel());
    ASSERT_TRUE(model);
    ASSERT_EQ(model->IgnoreRows().size(), 3u);
    EXPECT_EQ(model->IgnoreRows()[1], std::string("a\0b", 3));
    const int beeps = m_beeps;
    ASSERT_TRUE(Click(sheet->Control("IDOK")));
    const std::string words = "The string to ignore \u201Ca\u201D holds a NUL character (U+0000) after the text "
                              "shown, which Extract Frequent cannot use. Remove it from the strings to ignore. "
                              "Nothing was counted.";
    ASSERT_TRUE(SpinUntil([&] { return OVStatusMessage(id) == words; })) << OVStatusMessage(id);
    GtkTestSettle();
    EXPECT_EQ(OpenIds(), before) << "no document is left of the refused count";
    EXPECT_NE(View(id).m_ViewData.m_bCellEdit, 0) << "the cell edit stays open";
    EXPECT_EQ(Text(id), editing);
    EXPECT_EQ(doc.IsUndoEmpty(), undoEmpty) << "the edit was not ended into a step";
    EXPECT_EQ(OVUserDefaults::Standard().Json("OVExtractFrequent"), storedRead) << "nothing is stored";
    EXPECT_GT(m_beeps, beeps);

    // The pane's entry refuses it before anything is counted; the other strings are left
    // out once it is gone.
    ASSERT_TRUE(Keys(GTK_WIDGET(OVDocumentWindow(id)), {"Escape"}));
    ASSERT_TRUE(SpinUntil([&] { return View(id).m_ViewData.m_bCellEdit == 0; }));
    const std::shared_ptr<COVDocument> into = OVNewExtractDocument(id);
    ASSERT_TRUE(into);
    EXPECT_EQ(OVExtractFrequentInto(pane, into.get(), 0x2, 0, {"q", std::string("a\0b", 3), "x"}, 10, 1, {}),
              int32_t(0xA00000ACu));
    EXPECT_EQ(U16ToUtf8(into->CoreDocument()->GetText()), "") << "the output is not touched";
    ASSERT_EQ(OVExtractFrequentInto(pane, into.get(), 0x2, 0, {"q", "x"}, 10, 1, {}), 0);
    const std::string listed = U16ToUtf8(into->CoreDocument()->GetText());
    EXPECT_NE(listed.find("y,1\n"), std::string::npos) << listed;
    EXPECT_EQ(listed.rfind("x,", 0), std::string::npos) << listed;
    EXPECT_EQ(listed.find("\nx,"), std::string::npos) << listed;
    EXPECT_EQ(listed.find("q,"), std::string::npos) << listed;
    OVReleaseExtracted(into->Id());
    OVUserDefaults::Standard().Remove("OVExtractFrequent");
}

// A Stop in the progress window while the items are counted (OK clicked in the dialog; the
// Stop is simulated by a progress window that answers "stop"): no document is made, the
// status bar says the count was stopped, without a beep, and the source is unchanged; OK
// again without the Stop makes the list. Both times the window is ended as often as begun.
TEST_F(CsvDialogsWindowTest, ExtractFrequentStoppedInItsProgressWindowMakesNoDocument)
{
    OVUserDefaults::Standard().Remove("OVExtractFrequent");
    const std::string bytes = "a,b\na,c\nb,c\n";
    const uint64_t id = Open("stopped.csv", bytes);
    ASSERT_NE(id, 0u);
    OVSelectDocument(id);
    Unselect(id);
    const std::set<uint64_t> before = OpenIds();
    ov::gtk::csvtest::CStoppingProgressWindow stop;
    {
        std::shared_ptr<OVCsvSheet> sheet = Activate("extractFrequent");
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(Click(sheet->Control("IDOK")));
        ASSERT_TRUE(SpinUntil([&] { return OVStatusMessage(id) == "The count was stopped. No list was made."; }))
            << OVStatusMessage(id);
        EXPECT_GE(stop.begins, 1);
        EXPECT_EQ(stop.ends, stop.begins) << "the progress window is closed";
        // The count is the command's second stage and reports at its start; on a busy
        // machine the collection may report first and take the Stop itself.
        EXPECT_LE(stop.nextStages, 1);
        if (stop.nextStages == 1)
            EXPECT_GE(stop.setPosStaged, 1) << "the count reported";
        else
            EXPECT_GE(stop.setPos, 1) << "the collection reported";
    }
    GtkTestSettle();
    EXPECT_EQ(OpenIds(), before) << "no document is left of the stopped count";
    EXPECT_EQ(Text(id), bytes);
    EXPECT_EQ(m_beeps, 0);

    stop.stopping = false;
    const int begins = stop.begins;
    std::shared_ptr<OVCsvSheet> sheet = Activate("extractFrequent");
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(Click(sheet->Control("IDOK")));
    const uint64_t made = MadeSince(before);
    ASSERT_NE(made, 0u) << OVStatusMessage(id);
    // The dialog's default items: whole lines, each once.
    EXPECT_TRUE(SpinUntil([&] { return Text(made) == "\"a,b\",1\n\"a,c\",1\n\"b,c\",1\n"; })) << Text(made);
    EXPECT_EQ(Text(id), bytes);
    EXPECT_GT(stop.begins, begins);
    EXPECT_EQ(stop.ends, stop.begins) << "the progress window is closed";
}

// The editor pane's entry: the requests it refuses before anything is counted, and (with the
// pane object's command) the ignore strings left out and the other documents counted only
// with the all-documents flag.
TEST_F(CsvDialogsWindowTest, TheEditorPanesFrequentEntryRefusesBadRequestsAndPassesTheRest)
{
    const uint64_t id = Open("entry.csv", "x\nx\ny\n");
    const uint64_t other = Open("other.csv", "y\ny\ny\n");
    ASSERT_TRUE(id && other);
    OvEditorView* pane = OVDocumentPanes(id).front();
    const std::shared_ptr<COVDocument> into = OVNewExtractDocument(id);
    ASSERT_TRUE(into);
    const std::vector<std::shared_ptr<COVDocument>> both = {OVDocumentOf(id), OVDocumentOf(other), into};
    struct CCase {
        const char* name;
        COVDocument* into;
        int32_t type, lines, mode;
        int32_t status;
    };
    const int32_t refused = int32_t(0x80004005u), bad = int32_t(0x80070057u);
    const CCase cases[] = {
        {"no output document", nullptr, 0, 10, 1, refused},
        {"the pane's own document", OVDocumentOf(id).get(), 0, 10, 1, refused},
        {"a type past e-mail addresses", into.get(), 7, 10, 1, bad},
        {"a negative type", into.get(), -1, 10, 1, bad},
        {"no lines", into.get(), 0, 0, 1, bad},
        {"mode 0", into.get(), 0, 10, 0, bad},
        {"a mode past 8 bits, which would wrap to mode 1", into.get(), 0, 10, 257, bad},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OVExtractFrequentInto(pane, c.into, 0x2, c.type, {}, c.lines, c.mode, both), c.status);
    }
    EXPECT_EQ(OVExtractFrequentInto(nullptr, into.get(), 0x2, 0, {}, 10, 1, both), refused) << "no pane";
    EXPECT_EQ(Text(id), "x\nx\ny\n");

    ASSERT_EQ(OVExtractFrequentInto(pane, into.get(), 0x2, 0, {"x"}, 10, 1, both), 0);
    EXPECT_EQ(U16ToUtf8(into->CoreDocument()->GetText()).rfind("y,1", 0), 0u) << "x ignored, the other tab not counted";
    ASSERT_EQ(OVExtractFrequentInto(pane, into.get(), 0x8002, 0, {"z", "x"}, 10, 1, both), 0);
    EXPECT_EQ(U16ToUtf8(into->CoreDocument()->GetText()).rfind("y,4", 0), 0u) << "both tabs, the output left out";
    // An ignore string holding U+0000 is refused in words (before, the list was cut there and
    // the strings after it counted), and nothing is counted.
    const std::u16string counted = into->CoreDocument()->GetText();
    EXPECT_EQ(OVExtractFrequentInto(pane, into.get(), 0x2, 0, {"z", std::string("q\0r", 3), "x"}, 10, 1, both),
              int32_t(0xA00000ACu));
    EXPECT_EQ(into->CoreDocument()->GetText(), counted);
    EXPECT_NE(OVErrorCodeText(int32_t(0xA00000ACu)).find("NUL"), std::string::npos);
    OVReleaseExtracted(into->Id());
}

TEST_F(CsvDialogsWindowTest, TheExtractFrequentMakerAndTheChecksBeforeIt)
{
    OVUserDefaults::Standard().Remove("OVExtractFrequent");
    for (const auto& [selection, index] : {std::pair{true, 1}, std::pair{false, -1}}) {
        SCOPED_TRACE(index);
        const std::shared_ptr<OVExtractFrequentDialog> dialog = OVCsvDialogs::ExtractFrequentDialogWithSelectionCsvIndex(selection, index);
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->Check("IDC_SEL_ONLY"), selection ? 1 : 0);
        EXPECT_EQ(dialog->Enabled("IDC_CELLS"), index >= 0);
        EXPECT_EQ(dialog->Selected("IDC_COMBO_CSV"), std::max(index, 0));
        EXPECT_EQ(dialog->Text("IDC_LINES"), "100");
    }
    // The template holds every control the dialog names.
    const std::shared_ptr<OVExtractFrequentDialog> made = OVExtractFrequentDialog::Make(false, 0);
    ASSERT_TRUE(made);
    for (const char* id : OVExtractFrequentDialog::TypeButtons())
        EXPECT_EQ(made->Value(id)->radioGroup, made->Value("IDC_WHOLE_LINES")->radioGroup) << id;

    // A pane without a document, or without a window: a beep and no dialog.
    const uint64_t id = Open("checks.csv", "k\n");
    ASSERT_NE(id, 0u);
    m_beeps = 0;
    OVCsvDialogs::ExtractFrequentOf(std::make_shared<CLargeFilePane>(OVDocumentWindow(id), 0));
    OVCsvDialogs::ExtractFrequentOf(std::make_shared<CLargeFilePane>(nullptr, id));
    EXPECT_EQ(m_beeps, 2);
    EXPECT_FALSE(OVShownCsvSheet());
    // A plain text document opens the dialog too, its cells greyed.
    const uint64_t text = Open("plain.txt", "no columns here\n");
    ASSERT_TRUE(OVSetDocumentCsvMode(text, 0));
    std::shared_ptr<OVCsvSheet> sheet = Activate("extractFrequent");
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(gtk_widget_get_sensitive(sheet->Control("IDC_CELLS")));
    ASSERT_TRUE(Click(sheet->Control("IDCANCEL")));
    EXPECT_EQ(m_beeps, 2);
}

}  // namespace
