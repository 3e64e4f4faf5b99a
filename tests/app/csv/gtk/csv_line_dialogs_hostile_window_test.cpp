// The entries Sort Columns and Delete Duplicates end with, over documents that cannot take
// them now: each refusal is told in words in the pane's status line before anything changes
// (the text, the modified flag and Undo stay); a key line past the last is refused so, typed
// in the dialog by real keys too. A file read in place and cut on disk under the editor is
// told and left as it was by all three line dialogs' entries. Over a tab group, a tab shown
// as plain text is told why its lines stay, and the run goes on to the next tab.

#include "app/csv/gtk/csv_pane.h"
#include "app/pane/gtk/editor_pane.h"
#include "tests/app/csv/gtk/csv_dialogs_window_fixture.h"
#include "tests/support/app/read_in_place.h"
#include "tests/support/text/said_in_words.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace ov::gtk;
using ov::gtk::csvtest::CStatusCatcher;
using ov::gtk::csvtest::CsvDialogsWindowTest;

constexpr uint32_t SortAscending = 0x84000000u;
constexpr uint32_t RemoveDuplicateLines = 0x0C000000u;

TEST_F(CsvDialogsWindowTest, TheLineDialogsRefusalsAreToldInWordsBeforeAnythingChanges)
{
    // A record whose quoted cell a typed line break splits over two lines: a refused
    // duplicate removal must not join it into one line again first.
    const std::string bytes = "b,a\n\"12\",2\n1,2\n1,2\n";
    const std::string split = "b,a\n\"1\n2\",2\n1,2\n1,2\n";
    constexpr int32_t Refused = int32_t(0x80004005u);
    constexpr int32_t BadArgument = int32_t(0x80070057u);
    constexpr int32_t Narrowed = int32_t(0xA0000019u);
    constexpr int32_t NothingDone = 1;
    // What each entry returns in a state (0: not refused there, left out), and the words told.
    struct CWant {
        int32_t sortColumns, duplicateLines, duplicatesByColumn, sortSplitStrings;
    };
    const struct {
        const char* name;
        std::function<void(uint64_t)> set;
        int32_t told;
        CWant returned;
    } states[] = {
        {"read-only", [](uint64_t id) { OVDocumentOf(id)->CoreDocument()->m_bReadOnly |= 1; }, OVStatusReadOnly,
         {OVStatusReadOnly, Refused, Refused, Refused}},
        {"narrowed, the selection starting above the narrowed lines",
         [](uint64_t id) {
             CBasicDoc& core = *OVDocumentOf(id)->CoreDocument();
             core.m_nRestrictTop = 1;
             core.m_nRestrictBottom = core.GetLogicalLines();
         },
         Narrowed, {Narrowed, Narrowed, Narrowed, 0}},
        {"filtered",
         [](uint64_t id) {
             long count = 0;
             ASSERT_EQ(View(id).Filter(u"1", 0, 0, 0, &count), 0);
             ASSERT_TRUE(OVDocumentOf(id)->CoreDocument()->MayHideLines());
         },
         OVStatusLinesHidden, {OVStatusLinesHidden, NothingDone, NothingDone, 0}},
        {"shown as plain text",
         [](uint64_t id) {
             ASSERT_TRUE(OVSetDocumentCsvMode(id, 0));
             ASSERT_TRUE(SpinUntil([&] { return OVDocumentOf(id)->CoreDocument()->m_nCsvMode == 0; }));
         },
         OVStatusNotColumns, {OVStatusNotColumns, 0, BadArgument, 0}},
    };
    const struct {
        const char* name;
        int32_t CWant::*returned;
        std::function<int32_t(IOVCsvPane&)> run;
    } entries[] = {
        {"sort columns by line 1", &CWant::sortColumns,
         [](IOVCsvPane& p) { return p.SortColumnsByLineFlags(0, SortAscending); }},
        {"delete duplicate lines", &CWant::duplicateLines,
         [](IOVCsvPane& p) { return p.SortByKeys({{-1, RemoveDuplicateLines}}, false); }},
        {"delete duplicates by column 1", &CWant::duplicatesByColumn,
         [](IOVCsvPane& p) { return p.SortByKeys({{0, RemoveDuplicateLines}}, false); }},
        {"sort split strings", &CWant::sortSplitStrings,
         [](IOVCsvPane& p) { return p.SortSplitStringsAtFlags(u";", SortAscending); }},
    };
    int serial = 0;
    for (const auto& s : states) {
        for (const auto& e : entries) {
            const int32_t returned = s.returned.*e.returned;
            if (returned == 0)
                continue;
            SCOPED_TRACE(std::string(s.name) + ", " + e.name);
            const uint64_t id = Open("refused" + std::to_string(++serial) + ".csv", bytes);
            ASSERT_NE(id, 0u);
            OvEditorView* editor = OVDocumentPanes(id).front();
            CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
            View(id).SetCellMode(false);
            const int64_t lines = doc.GetLogicalLines();
            OVSetCaretLogical(editor, 2, 1, false);
            ASSERT_TRUE(OVInsertString(editor, u"\n", false, false));
            ASSERT_EQ(Text(id), split);
            ASSERT_EQ(doc.GetLogicalLines(), lines + 1) << "the typed line break splits the record";
            OVSetCaretLogical(editor, 0, 0, false);
            OVSetCaretLogical(editor, 0, 3, true);
            s.set(id);
            if (HasFatalFailure())
                return;
            const size_t steps = doc.m_UndoList.Size();
            CStatusCatcher catcher(editor);
            const std::shared_ptr<IOVCsvPane> pane = OVEditorCsvPane(id, editor);
            ASSERT_TRUE(pane);
            const int beeps = m_beeps;
            EXPECT_EQ(e.run(*pane), returned);
            EXPECT_EQ(catcher.told, OVErrorCodeText(s.told));
            EXPECT_FALSE(HoldsBareCode(catcher.told)) << "words, not a code: " << catcher.told;
            EXPECT_EQ(m_beeps, beeps) << "told once, in words";
            EXPECT_EQ(Text(id), split);
            EXPECT_EQ(doc.GetLogicalLines(), lines + 1) << "the record is not joined again";
            EXPECT_EQ(doc.m_UndoList.Size(), steps) << "no step is added";
        }
    }
}

// Sort Columns with a typed key line the document does not have (line 4 of three, and a
// number too large for any document) by real keys: OK is pressed, the pane says why in words
// and nothing changes; line 2 then sorts, and one Ctrl+Z gives the text back.
TEST_F(CsvDialogsWindowTest, SortColumnsByAKeyLinePastTheLastIsToldInWords)
{
    const std::string bytes = "b,a\n2,1\n";
    const uint64_t id = Open("keyline.csv", bytes);
    ASSERT_NE(id, 0u);
    OvEditorView* editor = OVDocumentPanes(id).front();
    CStatusCatcher catcher(editor);
    for (const char* typed : {"4", "99999999999999999999"}) {
        SCOPED_TRACE(typed);
        std::shared_ptr<OVCsvSheet> sheet = Choose(id, "sortColumns");
        ASSERT_TRUE(sheet);
        auto* model = dynamic_cast<OVSortColumnsDialog*>(sheet->CsvModel());
        ASSERT_TRUE(model);
        ASSERT_TRUE(Click(sheet->Control("IDC_RADIO_SPECIFIED_LINE")));
        GtkWidget* line = sheet->Control("IDC_LINE");
        ASSERT_TRUE(Click(line));
        std::vector<std::string> keys = {"ctrl+a"};
        for (const char* c = typed; *c; ++c)
            keys.push_back(std::string(1, *c));
        ASSERT_TRUE(Keys(line, keys));
        ASSERT_TRUE(SpinUntil(
            [&] { return model->Text("IDC_LINE") == typed && gtk_widget_get_sensitive(sheet->Control("IDOK")); }));
        catcher.told.clear();
        ASSERT_TRUE(Click(sheet->Control("IDOK")));
        EXPECT_TRUE(SpinUntil([&] { return !catcher.told.empty(); }));
        EXPECT_EQ(catcher.told, OVErrorCodeText(OVStatusNoKeyLine));
        EXPECT_EQ(Text(id), bytes);
        EXPECT_TRUE(OVDocumentOf(id)->CoreDocument()->IsUndoEmpty());
    }
    View(id).SetCellMode(false);
    OVSetCaretLogical(editor, 1, 1, false);
    std::shared_ptr<OVCsvSheet> sheet = Choose(id, "sortColumns");
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(Click(sheet->Control("IDC_RADIO_SPECIFIED_LINE")));
    GtkWidget* line = sheet->Control("IDC_LINE");
    ASSERT_TRUE(Click(line));
    ASSERT_TRUE(Keys(line, {"ctrl+a", "2"}));
    ASSERT_TRUE(SpinUntil([&] { return sheet->CsvModel()->Text("IDC_LINE") == "2"; }));
    ASSERT_TRUE(Click(sheet->Control("IDOK")));
    EXPECT_TRUE(SpinUntil([&] { return Text(id) == "a,b\n1,2\n"; })) << Text(id);
    EXPECT_TRUE(OVDocumentOf(id)->IsEdited());
    UndoOnce(id, bytes);
    const CViewData& d = View(id).m_ViewData;
    EXPECT_EQ(d.m_ptLogicalCaret.x, 1);
    EXPECT_EQ(d.m_ptLogicalCaret.y, 1);
    EXPECT_FALSE(d.m_bSel);
    EXPECT_FALSE(OVDocumentOf(id)->IsEdited()) << "back to the text as opened";
    EXPECT_EQ(m_beeps, 0);
}

// Delete Duplicates (Advanced) by the menu bar in a document narrowed to its first lines,
// two of whose records a typed line break split over two lines, one inside the narrowed lines
// and one below them: the record inside is made one line and the duplicate inside goes; the
// record below keeps its two lines, and the narrowed lines shrink by the lines that went.
TEST_F(CsvDialogsWindowTest, DuplicatesInANarrowedDocumentJoinOnlyTheRecordsOfTheNarrowedLines)
{
    const std::string bytes = "k,1\n\"ab\",2\nk,1\n\"cd\",3\n";
    const std::string split = "k,1\n\"a\nb\",2\nk,1\n\"c\nd\",3\n";
    const uint64_t id = Open("narrowed-records.csv", bytes);
    ASSERT_NE(id, 0u);
    OvEditorView* editor = OVDocumentPanes(id).front();
    CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
    View(id).SetCellMode(false);
    const int64_t lines = doc.GetLogicalLines();
    for (const int64_t y : {1, 3}) {
        OVSetCaretLogical(editor, 2, y + (y == 3 ? 1 : 0), false);
        ASSERT_TRUE(OVInsertString(editor, u"\n", false, false));
    }
    ASSERT_EQ(Text(id), split);
    ASSERT_EQ(doc.GetLogicalLines(), lines + 2) << "each typed line break splits its record";
    // The first four lines selected (the selection ends at the start of line 4), narrowed to.
    OVSetCaretLogical(editor, 0, 0, false);
    OVSetCaretLogical(editor, 0, 4, true);
    View(id).NarrowingOn();
    ASSERT_EQ(doc.GetRestrictTop(0), 0);
    ASSERT_EQ(doc.GetRestrictBottom(), 4);
    OVSetCaretLogical(editor, 0, 0, false);

    std::shared_ptr<OVCsvSheet> sheet = Choose(id, "deleteDuplicatesAdvanced");
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(Click(sheet->Control("IDOK")));
    const std::string removed = "k,1\n\"a\nb\",2\n\"c\nd\",3\n";
    EXPECT_TRUE(SpinUntil([&] { return Text(id) == removed; })) << Text(id);
    EXPECT_EQ(doc.GetLogicalLines(), lines) << "one record joined, one line removed";
    EXPECT_EQ(doc.GetLineText(1), u"\"a\nb\",2") << "the record inside is one line (its break inside it)";
    EXPECT_EQ(doc.GetLineText(2), u"\"c") << "the record below keeps its lines";
    EXPECT_EQ(doc.GetLineText(3), u"d\",3");
    EXPECT_EQ(doc.GetRestrictTop(0), 0);
    EXPECT_EQ(doc.GetRestrictBottom(), 2);
    EXPECT_EQ(m_beeps, 0);
}

// Delete Duplicates (Advanced) by the menu bar in a narrowed document, one of whose records
// a typed line break split over two lines inside the narrowed lines while another crosses the
// narrowed bottom or top: refused in words before any record is joined (the join would cut the
// crossing record), the text, the narrowed lines and the steps Undo offers as they were.
TEST_F(CsvDialogsWindowTest, DuplicatesInANarrowedDocumentWithARecordCrossingItsEdgeAreRefusedInWords)
{
    struct SCase {
        const char* name;
        int64_t top, bottom;  // the narrowed lines [top, bottom) of the split text
    };
    // Lines of the split text: 0 k,1 | 1 "a | 2 b",2 | 3 k,1 | 4 "c | 5 d",3 | 6 (empty).
    const SCase cases[] = {
        {"the record on lines 4 and 5 crosses the narrowed bottom", 0, 5},
        {"the record on lines 1 and 2 crosses the narrowed top", 2, 6},
    };
    const std::string bytes = "k,1\n\"ab\",2\nk,1\n\"cd\",3\n";
    const std::string split = "k,1\n\"a\nb\",2\nk,1\n\"c\nd\",3\n";
    int n = 0;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t id = Open("crossing-" + std::to_string(n++) + ".csv", bytes);
        ASSERT_NE(id, 0u);
        OvEditorView* editor = OVDocumentPanes(id).front();
        CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
        View(id).SetCellMode(false);
        for (const int64_t y : {1, 4}) {
            OVSetCaretLogical(editor, 2, y, false);
            ASSERT_TRUE(OVInsertString(editor, u"\n", false, false));
        }
        ASSERT_EQ(Text(id), split);
        OVSetCaretLogical(editor, 0, c.top, false);
        OVSetCaretLogical(editor, 0, c.bottom, true);
        View(id).NarrowingOn();
        ASSERT_EQ(doc.GetRestrictTop(0), c.top);
        ASSERT_EQ(doc.GetRestrictBottom(), c.bottom);
        OVSetCaretLogical(editor, 0, c.top, false);
        const int64_t steps = doc.IsUndoEmpty() ? 0 : doc.GetUndoGroupCount(false, -1);
        CStatusCatcher catcher(editor);

        std::shared_ptr<OVCsvSheet> sheet = Choose(id, "deleteDuplicatesAdvanced");
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(Click(sheet->Control("IDOK")));
        EXPECT_TRUE(SpinUntil([&] { return !catcher.told.empty(); }));
        EXPECT_EQ(catcher.told, OVErrorCodeText(int32_t(0xA00000A5u)));
        EXPECT_FALSE(HoldsBareCode(catcher.told)) << catcher.told;
        EXPECT_EQ(Text(id), split) << "no record joined, no line removed";
        EXPECT_EQ(doc.IsUndoEmpty() ? 0 : doc.GetUndoGroupCount(false, -1), steps);
        EXPECT_EQ(doc.GetRestrictTop(0), c.top);
        EXPECT_EQ(doc.GetRestrictBottom(), c.bottom);
    }
}

// Delete Duplicates over the tab group led by a filtered tab: that tab is told why its lines
// stay, it answers that nothing was done, and the run goes on: the second tab loses its
// duplicate.
TEST_F(CsvDialogsWindowTest, DuplicatesOverTheGroupLedByAFilteredTabGoOnToTheOtherTabs)
{
    OVUserDefaults::Standard().SetInt("OVOpenIn", 1);
    const std::string filteredBytes = "k,1\nk,1\nj,2\n";
    const uint64_t first = Open("filtered1.csv", filteredBytes);
    const uint64_t second = Open("filtered2.csv", "n,1\nn,1\n");
    ASSERT_TRUE(first && second);
    ASSERT_EQ(OVDocumentWindow(second), OVDocumentWindow(first));
    long count = 0;
    ASSERT_EQ(View(first).Filter(u"k", 0, 0, 0, &count), 0);
    ASSERT_TRUE(OVDocumentOf(first)->CoreDocument()->MayHideLines());
    OVSelectDocument(first);
    CStatusCatcher catcher(OVDocumentPanes(first).front());
    const std::shared_ptr<IOVCsvPane> pane = OVEditorCsvPane(first);
    ASSERT_TRUE(pane);
    EXPECT_EQ(pane->SortByKeys({{-1, RemoveDuplicateLines}}, false), 1) << "nothing done, not a failure";
    EXPECT_EQ(catcher.told, OVErrorCodeText(OVStatusLinesHidden));
    catcher.told.clear();
    OVCsvDialogs::SortByKeysOverPanes(OVCsvDialogs::PaneList(pane, true), {{-1, RemoveDuplicateLines}}, false);
    EXPECT_EQ(catcher.told, OVErrorCodeText(OVStatusLinesHidden));
    EXPECT_EQ(Text(first), filteredBytes);
    EXPECT_TRUE(OVDocumentOf(first)->CoreDocument()->IsUndoEmpty());
    EXPECT_EQ(Text(second), "n,1\n");
    EXPECT_EQ(m_beeps, 0);
}

// Delete Duplicates by a column over the tab group, the second tab shown as plain text: that
// tab is told why its lines stay (a column is named: it answers a bad argument), and the
// third tab still loses its duplicate.
TEST_F(CsvDialogsWindowTest, DuplicatesByAColumnOverTheGroupTellTheTabShownAsText)
{
    OVUserDefaults::Standard().SetInt("OVOpenIn", 1);
    const uint64_t first = Open("group1.csv", "k,1\nk,2\n");
    const uint64_t plain = Open("group2.txt", "m\nm\n", false);
    const uint64_t third = Open("group3.csv", "n,1\nn,2\n");
    ASSERT_TRUE(first && plain && third);
    ASSERT_EQ(OVDocumentOf(plain)->CoreDocument()->m_nCsvMode, 0);
    ASSERT_EQ(OVDocumentWindow(plain), OVDocumentWindow(first));
    ASSERT_EQ(OVDocumentWindow(third), OVDocumentWindow(first));
    CStatusCatcher catcher(OVDocumentPanes(plain).front());
    OVSelectDocument(first);
    const std::shared_ptr<IOVCsvPane> pane = OVEditorCsvPane(first);
    ASSERT_TRUE(pane);
    OVCsvDialogs::SortByKeysOverPanes(OVCsvDialogs::PaneList(pane, true), {{0, RemoveDuplicateLines}}, false);
    EXPECT_EQ(Text(first), "k,1\n");
    EXPECT_EQ(Text(plain), "m\nm\n");
    EXPECT_EQ(catcher.told, OVErrorCodeText(OVStatusNotColumns));
    EXPECT_TRUE(OVDocumentOf(plain)->CoreDocument()->IsUndoEmpty());
    EXPECT_EQ(Text(third), "n,1\n");
}

// A file read in place and cut on disk while its document is open: Sort Columns, Sort Split
// Strings and Delete Duplicates each tell it in words (in the status line or an alert) and
// leave the document as it was.
TEST_F(CsvDialogsWindowTest, TheLineDialogsOverAFileCutOnDiskTellItAndChangeNothing)
{
    std::vector<std::string> alerts;
    OVSetAlertRunner([&](const COVAlert& a) {
        alerts.push_back(a.message);
        return 1;
    });
    const std::string words = OVErrorCodeText(int32_t(0x8007001Eu));
    const struct {
        const char* name;
        std::function<int32_t(IOVCsvPane&)> run;
    } entries[] = {
        {"sort columns", [](IOVCsvPane& p) { return p.SortColumnsByLineFlags(0, SortAscending); }},
        {"sort split strings", [](IOVCsvPane& p) { return p.SortSplitStringsAtFlags(u";", SortAscending); }},
        {"delete duplicates", [](IOVCsvPane& p) { return p.SortByKeys({{-1, RemoveDuplicateLines}}, false); }},
    };
    int serial = 0;
    for (const auto& e : entries) {
        SCOPED_TRACE(e.name);
        alerts.clear();
        const ov::test::CReadInPlaceOptions options;
        std::string bytes = "v,k\n";
        for (int i = 0; bytes.size() < (size_t(1) << 20) + 100; ++i)
            bytes += "b;a" + std::to_string(i % 20) + "," + std::to_string(i % 10) + "\n";
        const std::string name = "cut" + std::to_string(++serial) + ".csv";
        const uint64_t id = Open(name, bytes);
        ASSERT_NE(id, 0u);
        ASSERT_TRUE(OVDocumentOf(id)->DiskMode());
        ASSERT_TRUE(SpinUntil([&] { return !OVDocumentOf(id)->Reading() && !OVDocumentPanes(id).empty(); }));
        CBasicDoc* doc = OVDocumentOf(id)->CoreDocument();
        const int64_t lines = doc->GetLineCount();
        OvEditorView* editor = OVDocumentPanes(id).front();
        View(id).SetCellMode(false);
        OVSetCaretLogical(editor, 0, 1, false);
        OVSetCaretLogical(editor, 0, 30, true);
        ASSERT_TRUE(ov::test::CutFileUnderTheEditor(m_folder / name, off_t(bytes.size() / 2)));
        COVPane* pane = OVPaneOf(editor);
        ASSERT_TRUE(pane);
        pane->message.clear();
        const std::shared_ptr<IOVCsvPane> csvPane = OVEditorCsvPane(id, editor);
        EXPECT_EQ(e.run(*csvPane), int32_t(0x8007001Eu));
        EXPECT_TRUE(pane->message == words || alerts == std::vector<std::string>{words})
            << "told \"" << pane->message << "\", " << alerts.size() << " alerts";
        EXPECT_EQ(doc->GetLineCount(), lines);
        EXPECT_FALSE(OVDocumentOf(id)->IsEdited());
        EXPECT_TRUE(doc->IsUndoEmpty());
    }
    OVSetAlertRunner(nullptr);
}

}  // namespace
