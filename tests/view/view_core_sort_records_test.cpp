// Sorting and removing duplicate lines of a table whose quoted cells hold line breaks: the
// engine moves and deletes lines, so a command whose lines a record over several lines
// reaches is refused in words before anything changes (text, line ends, caret, selection,
// modified flag, what Undo and Redo offer), on every storage; where no such record reaches
// the lines, the command runs as before.

#include "core/document/basic_doc.h"
#include "core/document/sort/delete_duplicates.h"
#include "core/document/sort/sort_doc.h"
#include "core/document/sort/sort_records.h"
#include "core/runtime/host/locale/sort_flags.h"
#include "tests/support/csv/test_modes.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/document/sorted_lines_model.h"
#include "tests/support/document/test_doc.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace ov::sortdoc;

/// A pane over a document of one storage in a comma mode whose quotes hold separators and
/// line breaks, unmodified, with a prompt that records what it was asked.
struct CRecordsPane {
    CRecordsPane(const std::u16string& text, EDocStorage storage, bool breaks = true)
    {
        ok = FillDocument(doc, storage, text, file);
        doc.m_nCsvMode = modes.AddMode(TestMode(u",", true, breaks, false, u'"', 16));
        doc.m_anSepPos = {10, 20, 30};
        doc.ClearStrLineModifiedFlag();
        doc.m_bUntitled = 0;
        doc.m_bModified = 0;
        doc.m_pPrompt = &prompt;
        pane = std::make_unique<CTestPaneView>(doc);
    }
    ~CRecordsPane() { doc.m_pPrompt = nullptr; }
    CViewData& Data() { return pane->data(); }
    void Select(CPointU a, CPointU b)
    {
        CViewData& d = Data();
        d.m_bSel = 1;
        d.m_bBox = 0;
        d.m_ptSelStart = a;
        d.m_ptSelEnd = d.m_ptLogicalCaret = b;
    }
    /// Everything the user sees: the text with its line ends, caret, selection, bookmarks,
    /// modified flag and what Undo and Redo offer.
    std::string Seen()
    {
        const CViewData& d = Data();
        std::string s;
        for (int64_t y = 0; y < doc.GetLineCount(); ++y) {
            const CStrLine* rec = doc.RecordAt(y);
            s += "[" + PrintableUnits(rec->GetCString(&doc)) + "|" + std::to_string(int(rec->GetLineEnd())) +
                 (rec->m_byFlags & 0x10 ? "|mark" : "") + "] ";
        }
        s += "caret " + PosText(d.m_ptLogicalCaret) + " sel " + std::to_string(d.m_bSel);
        if (d.m_bSel)
            s += " " + PosText(d.m_ptSelStart) + "-" + PosText(d.m_ptSelEnd);
        s += doc.m_bModified ? " modified" : "";
        s += " undo " + FirstOffer(doc, false) + " redo " + FirstOffer(doc, true);
        return s;
    }

    CModeScope modes;
    CPaneDoc doc;
    std::unique_ptr<CTempTestFile> file;
    std::unique_ptr<CTestPaneView> pane;
    CScriptedPrompt prompt;
    bool ok = false;
};

/// A table whose second row runs over two lines (its quoted cell holds a line break).
const std::u16string RecordTable = u"id,name\n3,\"two\nlines\"\n1,b\n2,c\n1,b\n";

struct CCommand {
    const char* name;
    std::function<int32_t(ov::CBasicView&)> run;
};

int32_t SortBy(ov::CBasicView& view, std::vector<CSortInfo> keys) { return view.Sort(keys, u"en-US"); }

const CCommand Commands[] = {
    {"sort by a column, ascending", [](ov::CBasicView& v) { return SortBy(v, {{0, KindText | ov::SortAscendingBit}}); }},
    {"sort by a column, unquoted", [](ov::CBasicView& v) { return SortBy(v, {{1, KindText | ov::ovSortUnquoteCells}}); }},
    {"sort by two keys", [](ov::CBasicView& v) { return SortBy(v, {{1, KindText}, {0, KindNumber}}); }},
    {"sort by whole lines", [](ov::CBasicView& v) { return SortBy(v, {{-1, KindText}}); }},
    {"sort by length", [](ov::CBasicView& v) { return SortBy(v, {{-1, KindLength}}); }},
    {"reverse order", [](ov::CBasicView& v) { return SortBy(v, {{-1, KindReverse}}); }},
    {"random order", [](ov::CBasicView& v) { return SortBy(v, {{-1, KindRandom}}); }},
    {"delete duplicate lines", [](ov::CBasicView& v) { return v.DeleteDuplicates(0, nullptr); }},
    {"delete duplicates by a column",
     [](ov::CBasicView& v) { return SortBy(v, {{0, ovRemoveDuplicates | ovSortInspectSelOnly}}); }},
};

class SortRecordsOverLines : public ::testing::TestWithParam<EDocStorage> {};

// Every command that moves or deletes lines refuses a table with a record over several
// lines, in words, and changes nothing the user can see; Undo still offers what it did.
TEST_P(SortRecordsOverLines, ACommandThatWouldCutARecordIsRefusedAndChangesNothing)
{
    for (const CCommand& c : Commands) {
        SCOPED_TRACE(c.name);
        CRecordsPane pane(RecordTable, GetParam());
        ASSERT_TRUE(pane.ok);
        // Something to undo beforehand: a sort of the lines below the record, which no
        // record reaches.
        pane.Select({0, 3}, {0, 6});
        ASSERT_EQ(SortBy(pane.pane->view, {{1, KindText}}), 0);
        pane.Data().m_bSel = 0;
        pane.Data().m_ptLogicalCaret = {1, 1};
        const std::string before = pane.Seen();
        pane.prompt.m_asked.clear();
        const int32_t status = c.run(pane.pane->view);
        EXPECT_EQ(status, E_SORT_CUTS_RECORD);
        EXPECT_EQ(pane.Seen(), before);
        ASSERT_EQ(pane.prompt.m_asked.size(), 1u);
        EXPECT_EQ(pane.prompt.m_asked[0], "ErrorCode " + std::to_string(E_SORT_CUTS_RECORD));
    }
}

// A range that a record over several lines reaches at either edge is refused too: a
// selection from the record's second line, and one ending on the record's first line.
TEST_P(SortRecordsOverLines, ARangeReachingARecordAtItsEdgeIsRefused)
{
    struct CRange {
        const char* name;
        CPointU a, b;
    };
    const CRange Ranges[] = {
        {"from the record's second line", {0, 2}, {3, 4}},
        {"up to the record's first line", {0, 0}, {2, 1}},
        {"the record alone", {0, 1}, {0, 3}},
    };
    for (const CRange& r : Ranges) {
        SCOPED_TRACE(r.name);
        CRecordsPane pane(RecordTable, GetParam());
        ASSERT_TRUE(pane.ok);
        pane.Select(r.a, r.b);
        const std::string before = pane.Seen();
        EXPECT_EQ(SortBy(pane.pane->view, {{-1, KindReverse}}), E_SORT_CUTS_RECORD);
        EXPECT_EQ(pane.Seen(), before);
    }
}

// Where no record over several lines reaches the lines, the commands run: a selection
// below the record, the same table in a mode whose quotes hold no line breaks (each line
// is a record of its own), and bookmarking duplicates, which changes no text.
TEST_P(SortRecordsOverLines, LinesNoRecordOverSeveralLinesReachesAreSorted)
{
    {
        CRecordsPane pane(RecordTable, GetParam());
        ASSERT_TRUE(pane.ok);
        pane.Select({0, 3}, {0, 5});
        EXPECT_EQ(SortBy(pane.pane->view, {{-1, KindReverse}}), 0);
        EXPECT_EQ(pane.doc.GetLineText(3), u"2,c");
        EXPECT_EQ(pane.doc.GetLineText(4), u"1,b");
        EXPECT_EQ(pane.pane->view.UndoRedo(false), 1);
        EXPECT_EQ(pane.doc.GetLineText(3), u"1,b");
    }
    {
        CRecordsPane pane(RecordTable, GetParam(), false);
        ASSERT_TRUE(pane.ok);
        EXPECT_EQ(SortBy(pane.pane->view, {{-1, KindText | ov::SortAscendingBit}}), 0);
        EXPECT_EQ(pane.doc.GetLineText(0), u"1,b");
        EXPECT_TRUE(pane.prompt.m_asked.empty());
    }
    {
        CRecordsPane pane(RecordTable, GetParam());
        ASSERT_TRUE(pane.ok);
        int64_t count = 0;
        const int32_t status =
            pane.pane->view.DeleteDuplicates(ov::dedup::ovBookmark, &count);
        EXPECT_GE(status, 0);
        EXPECT_EQ(count, 1);
        EXPECT_EQ(pane.doc.GetLineText(1), u"3,\"two");
        EXPECT_NE(pane.doc.RecordAt(5)->m_byFlags & 0x10, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Storages, SortRecordsOverLines, ::testing::ValuesIn(AllDocStorages),
                         [](const ::testing::TestParamInfo<EDocStorage>& info) { return DocStorageId(info.param); });

}  // namespace
