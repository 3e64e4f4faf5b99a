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

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace ov::gtk;
using ov::gtk::csvtest::CsvDialogsWindowTest;

/// The text the pane put in its status line as a failure, caught while the catcher lives.
class CToldCatcher {
public:
    explicit CToldCatcher(OvEditorView* pane) : m_pane(pane)
    {
        m_handler = g_signal_connect(pane, "status-message", G_CALLBACK(+[](OvEditorView*, const char* text, gpointer data) {
                                         *static_cast<std::string*>(data) = text ? text : "";
                                     }),
                                     &told);
    }
    ~CToldCatcher() { g_signal_handler_disconnect(m_pane, m_handler); }
    CToldCatcher(const CToldCatcher&) = delete;
    CToldCatcher& operator=(const CToldCatcher&) = delete;
    std::string told;

private:
    OvEditorView* m_pane;
    gulong m_handler = 0;
};

constexpr uint32_t SortAscending = 0x84000000u;
constexpr uint32_t RemoveDuplicateLines = 0x0C000000u;

TEST_F(CsvDialogsWindowTest, TheLineDialogsRefusalsAreToldInWordsBeforeAnythingChanges)
{
    const std::string bytes = "b,a\n1,2\n1,2\n";
    const struct {
        const char* name;
        std::function<void(uint64_t)> set;
        int32_t status;
    } states[] = {
        {"read-only", [](uint64_t id) { OVDocumentOf(id)->CoreDocument()->m_bReadOnly |= 1; }, OVStatusReadOnly},
        {"narrowed below the selection",
         [](uint64_t id) {
             CBasicDoc& core = *OVDocumentOf(id)->CoreDocument();
             core.m_nRestrictTop = 1;
             core.m_nRestrictBottom = core.GetLogicalLines();
         },
         int32_t(0xA0000019u)},
        {"filtered",
         [](uint64_t id) {
             long count = 0;
             ASSERT_EQ(View(id).Filter(u"1", 0, 0, 0, &count), 0);
             ASSERT_EQ(count, 2);
         },
         OVStatusLinesHidden},
    };
    const struct {
        const char* name;
        std::function<int32_t(IOVCsvPane&)> run;
    } entries[] = {
        {"sort columns by line 1", [](IOVCsvPane& p) { return p.SortColumnsByLineFlags(0, SortAscending); }},
        {"delete duplicate lines", [](IOVCsvPane& p) { return p.SortByKeys({{-1, RemoveDuplicateLines}}, false); }},
        {"delete duplicates by column 1", [](IOVCsvPane& p) { return p.SortByKeys({{0, RemoveDuplicateLines}}, false); }},
    };
    int serial = 0;
    for (const auto& s : states) {
        for (const auto& e : entries) {
            SCOPED_TRACE(std::string(s.name) + ", " + e.name);
            const uint64_t id = Open("refused" + std::to_string(++serial) + ".csv", bytes);
            ASSERT_NE(id, 0u);
            OvEditorView* editor = OVDocumentPanes(id).front();
            View(id).SetCellMode(false);
            OVSetCaretLogical(editor, 0, 0, false);
            OVSetCaretLogical(editor, 0, 3, true);
            s.set(id);
            if (HasFatalFailure())
                return;
            CToldCatcher catcher(editor);
            const std::shared_ptr<IOVCsvPane> pane = OVEditorCsvPane(id, editor);
            ASSERT_TRUE(pane);
            const int beeps = m_beeps;
            EXPECT_EQ(e.run(*pane), s.status);
            EXPECT_EQ(catcher.told, OVErrorCodeText(s.status));
            EXPECT_EQ(catcher.told.find("0x"), std::string::npos) << "words, not a code: " << catcher.told;
            EXPECT_EQ(m_beeps, beeps) << "told once, in words";
            EXPECT_EQ(Text(id), bytes);
            EXPECT_FALSE(OVDocumentOf(id)->IsEdited());
            EXPECT_TRUE(OVDocumentOf(id)->CoreDocument()->IsUndoEmpty());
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
    CToldCatcher catcher(editor);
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
        ASSERT_TRUE(SpinUntil([&] { return model->Text("IDC_LINE") == typed && gtk_widget_get_sensitive(sheet->Control("IDOK")); }));
        catcher.told.clear();
        ASSERT_TRUE(Click(sheet->Control("IDOK")));
        EXPECT_TRUE(SpinUntil([&] { return !catcher.told.empty(); }));
        EXPECT_EQ(catcher.told, OVErrorCodeText(OVStatusNoKeyLine));
        EXPECT_EQ(Text(id), bytes);
        EXPECT_TRUE(OVDocumentOf(id)->CoreDocument()->IsUndoEmpty());
    }
    std::shared_ptr<OVCsvSheet> sheet = Choose(id, "sortColumns");
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(Click(sheet->Control("IDC_RADIO_SPECIFIED_LINE")));
    GtkWidget* line = sheet->Control("IDC_LINE");
    ASSERT_TRUE(Click(line));
    ASSERT_TRUE(Keys(line, {"ctrl+a", "2"}));
    ASSERT_TRUE(SpinUntil([&] { return sheet->CsvModel()->Text("IDC_LINE") == "2"; }));
    ASSERT_TRUE(Click(sheet->Control("IDOK")));
    EXPECT_TRUE(SpinUntil([&] { return Text(id) == "a,b\n1,2\n"; })) << Text(id);
    UndoOnce(id, bytes);
    EXPECT_EQ(m_beeps, 0);
}

// Delete Duplicates by a column over the tab group, the second tab shown as plain text: that
// tab is told why its lines stay (a column is named), and the third tab still loses its
// duplicate.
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
    CToldCatcher catcher(OVDocumentPanes(plain).front());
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
