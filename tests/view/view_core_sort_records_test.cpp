// Sorting and removing duplicate lines of a table whose quoted cells hold line breaks: the
// engine moves and deletes lines, so a command whose lines a record over several lines
// reaches is refused in words before anything changes (text, line ends, caret, selection,
// modified flag, what Undo and Redo offer), on every storage; where no such record reaches
// the lines, the command runs as before.

#include "core/document/basic_doc.h"
#include "core/document/sort/delete_duplicates.h"
#include "core/document/sort/key_pass.h"
#include "core/document/sort/sort_doc.h"
#include "core/document/sort/sort_records.h"
#include "core/runtime/host/locale/sort_flags.h"
#include "core/runtime/host/core_globals.h"
#include "tests/support/csv/test_modes.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/document/source_change_fixture.h"
#include "tests/support/document/sorted_lines_model.h"
#include "tests/support/document/test_doc.h"
#include "tests/support/document/test_filter.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <unistd.h>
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
// is a record of its own), and bookmarking duplicates in lines below the record.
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
        pane.Select({0, 3}, {0, 6});
        int64_t count = 0;
        const int32_t status =
            pane.pane->view.DeleteDuplicates(ov::dedup::ovBookmark, &count);
        EXPECT_GE(status, 0);
        EXPECT_EQ(count, 1);
        EXPECT_EQ(pane.doc.GetLineText(1), u"3,\"two");
        EXPECT_NE(pane.doc.RecordAt(5)->m_byFlags & 0x10, 0);
        EXPECT_TRUE(pane.prompt.m_asked.empty());
    }
}

// Bookmarking duplicate lines compares lines: over a record whose quoted cell holds a line
// break it would compare the record a line at a time (here two different rows whose first
// lines are alike, and a row's second line alike another line). It is refused in words
// before anything is bookmarked, over the whole table and over a selection the record
// reaches; nothing the user sees changes, bookmarks included.
TEST_P(SortRecordsOverLines, BookmarkingDuplicatesOverARecordOverSeveralLinesIsRefused)
{
    const std::u16string table = u"id,name\n1,\"x\ny\"\n1,\"x\nz\"\ny\"\n2,c\n2,c\n";
    struct CRange {
        const char* name;
        bool select;
        CPointU a, b;
    };
    const CRange Ranges[] = {
        {"the whole table", false, {}, {}},
        {"a selection from a record's second line", true, {0, 2}, {0, 6}},
        {"a selection up to a record's first line", true, {0, 0}, {2, 3}},
    };
    for (const CRange& r : Ranges) {
        SCOPED_TRACE(r.name);
        CRecordsPane pane(table, GetParam());
        ASSERT_TRUE(pane.ok);
        pane.doc.BookmarkToggle(6, 1);
        if (r.select)
            pane.Select(r.a, r.b);
        const std::string before = pane.Seen();
        pane.prompt.m_asked.clear();
        int64_t count = -1;
        const int32_t status = pane.pane->view.DeleteDuplicates(ov::dedup::ovBookmark, &count);
        EXPECT_EQ(uint32_t(status), 0xA00000C0u);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(pane.Seen(), before);
        ASSERT_EQ(pane.prompt.m_asked.size(), 1u);
        EXPECT_EQ(pane.prompt.m_asked[0], "ErrorCode " + std::to_string(int32_t(0xA00000C0u)));
    }
    // (A selection of the lines below the records bookmarks their duplicate without a
    // word: the selection case of the test above.)
}

// A file read in place that another program rewrote under the document: the sort (whose
// first look reads the records of the table) fails in words with the file-changed status and
// changes nothing; so does a duplicate removal.
TEST(SortRecordsSourceChanged, AFileChangedOnDiskFailsInWordsAndChangesNothing)
{
    for (const EDocStorage storage : {EDocStorage::Utf8File, EDocStorage::Utf16File}) {
        for (const bool duplicates : {false, true}) {
            SCOPED_TRACE(std::string(DocStorageName(storage)) + (duplicates ? " duplicates" : " sort"));
            const std::u16string text = u"id,name\nb,\"q\"\na,x\nb,\"q\"\n";
            CRecordsPane pane(text, storage);
            ASSERT_TRUE(pane.ok);
            ASSERT_TRUE(pane.file);
            const std::string path(pane.file->m_path.begin(), pane.file->m_path.end());
            const std::u16string other = u"id,name\nz,\"q\"\ny,x\nz,\"q\"\n";
            ov::test::RewriteInPlace(path, storage == EDocStorage::Utf8File ? ToUtf8Bytes(other) : ToUtf16LeBytes(other));
            const ov::test::CState before = ov::test::StateOf(pane.doc);
            const std::string seenUndo = FirstOffer(pane.doc, false);
            const int32_t status = duplicates ? pane.pane->view.DeleteDuplicates(0, nullptr)
                                              : SortBy(pane.pane->view, {{0, KindText | ov::SortAscendingBit}});
            EXPECT_EQ(uint32_t(status), 0x8007001Eu);
            EXPECT_TRUE(ov::test::StateOf(pane.doc) == before);
            EXPECT_EQ(FirstOffer(pane.doc, false), seenUndo);
            ASSERT_EQ(pane.prompt.m_asked.size(), 1u);
            EXPECT_EQ(pane.prompt.m_asked[0], "ErrorCode " + std::to_string(int32_t(0x8007001Eu)));
        }
    }
}

// Sort Columns reorders the cells of every line by the key line: over a row running over
// several lines it would move cells between the row's lines, so it is refused (the pane's
// column command tells the status in words) and changes nothing; a table whose rows are
// lines of their own has its columns sorted.
TEST_P(SortRecordsOverLines, SortColumnsOverARowOverSeveralLinesIsRefused)
{
    {
        CRecordsPane pane(u"c,b,a\n3,2,\"x\ny\",1,0\n", GetParam());
        ASSERT_TRUE(pane.ok);
        const std::string before = pane.Seen();
        EXPECT_EQ(pane.pane->view.SortColumns(0, ov::SortAscendingBit, u"en-US"), E_SORT_COLUMNS_CUTS_RECORD);
        EXPECT_EQ(pane.Seen(), before);
    }
    {
        CRecordsPane pane(u"c,b,a\n3,\"two\",1\n", GetParam());
        ASSERT_TRUE(pane.ok);
        EXPECT_EQ(pane.pane->view.SortColumns(0, ov::SortAscendingBit, u"en-US"), 0);
        EXPECT_EQ(pane.doc.GetLineText(0), u"a,b,c");
        EXPECT_EQ(pane.doc.GetLineText(1), u"1,\"two\",3");
    }
}

/// A progress object that runs onCheck at each poll of Stop and answers Stop when stop is set.
struct CPollProgress : CDocProgress {
    bool CheckCancel() override
    {
        ++polls;
        if (onCheck)
            onCheck();
        if (stop)
            m_bCancel = true;
        return !m_bCancel;
    }
    std::function<void()> onCheck;
    bool stop = false;
    int polls = 0;
};

// The look for rows over several lines runs inside the command's progress: a Stop there
// ends the sort, the duplicate removal and Sort Columns with nothing changed and nothing
// told, as the sort's own Stop does.
TEST_P(SortRecordsOverLines, AStopDuringTheLookChangesNothingAndTellsNothing)
{
    for (int which = 0; which < 3; ++which) {
        SCOPED_TRACE(which == 0 ? "sort" : which == 1 ? "delete duplicates" : "sort columns");
        CRecordsPane pane(which == 2 ? u"c,b,a\n3,2,\"x\ny\",1,0\n" : RecordTable, GetParam());
        ASSERT_TRUE(pane.ok);
        CPollProgress progress;
        progress.stop = true;
        CSortDocSeams sortSeams;
        sortSeams.pProgress = &progress;
        CDuplicateSeams dupSeams;
        dupSeams.pProgress = &progress;
        pane.doc.m_pSortSeams = &sortSeams;
        pane.doc.m_pDuplicateSeams = &dupSeams;
        pane.doc.m_pEditProgress = &progress;
        const std::string before = pane.Seen();
        const int32_t status = which == 0   ? SortBy(pane.pane->view, {{0, KindText | ov::SortAscendingBit}})
                               : which == 1 ? pane.pane->view.DeleteDuplicates(0, nullptr)
                                            : pane.pane->view.SortColumns(0, ov::SortAscendingBit, u"en-US");
        pane.doc.m_pSortSeams = nullptr;
        pane.doc.m_pDuplicateSeams = nullptr;
        pane.doc.m_pEditProgress = nullptr;
        EXPECT_EQ(uint32_t(status), 0x80004004u);
        EXPECT_GE(progress.polls, 1);
        EXPECT_EQ(pane.Seen(), before);
        for (const std::string& asked : pane.prompt.m_asked)
            EXPECT_EQ(asked, "ErrorCode " + std::to_string(int32_t(0x80004004u)));  // a quiet code
    }
}

// A line of the temporary line file that the file no longer gives back: the look fails with
// the words of that file's loss, not a bare failure, and changes nothing.
TEST(SortRecordsUnreadable, ALostLineOfTheTemporaryFileIsToldInItsWords)
{
    // The row over two lines comes last: the look reads the lines above it first.
    CRecordsPane pane(u"id,name\n1,b\n2,c\n1,b\n4,d\n5,e\n3,\"two\nlines\"\n", EDocStorage::TempFile);
    ASSERT_TRUE(pane.ok);
    ASSERT_TRUE(pane.doc.UsesTempFile());
    CStrLineFile& store = pane.doc.m_TempLineFile;
    store.Flush(true);
    ASSERT_EQ(::ftruncate(ov::FileDescriptor(store.m_hFile), 0), 0);
    bool stored = false;
    for (int64_t y = 0; y < 6; ++y)
        stored = stored || !pane.doc.RecordAt(y)->InMemory();
    ASSERT_TRUE(stored) << "every line above the row is held in memory";
    const int32_t status = SortBy(pane.pane->view, {{0, KindText | ov::SortAscendingBit}});
    EXPECT_EQ(status, ov::E_LINE_FILE_UNREADABLE);
    ASSERT_EQ(pane.prompt.m_asked.size(), 1u);
    EXPECT_EQ(pane.prompt.m_asked[0], "ErrorCode " + std::to_string(ov::E_LINE_FILE_UNREADABLE));
    EXPECT_EQ(pane.doc.m_UndoList.Size(), 0u);
}

// A file read in place that another program rewrites while the look reads it (after the
// command's first check of the file): the look's answer is not trusted, the command fails
// with the file-changed status and changes nothing, though the new bytes hold a row over
// several lines.
TEST(SortRecordsSourceChanged, AFileChangedDuringTheLookFailsInWords)
{
    for (const EDocStorage storage : {EDocStorage::Utf8File, EDocStorage::Utf16File}) {
        SCOPED_TRACE(DocStorageName(storage));
        const std::u16string text = u"id,name\na,x\nb,y\n";
        CRecordsPane pane(text, storage);
        ASSERT_TRUE(pane.ok);
        ASSERT_TRUE(pane.file);
        const std::string path(pane.file->m_path.begin(), pane.file->m_path.end());
        // The same line lengths; line 0 opens a quote that line 2 closes.
        const std::u16string other = u"\"d,name\n\",\"\nb,\"\n";
        CPollProgress progress;
        progress.onCheck = [&] {
            if (progress.polls == 1)
                ov::test::RewriteInPlace(path, storage == EDocStorage::Utf8File ? ToUtf8Bytes(other)
                                                                                : ToUtf16LeBytes(other));
        };
        CSortDocSeams seams;
        seams.pProgress = &progress;
        pane.doc.m_pSortSeams = &seams;
        const ov::test::CState before = ov::test::StateOf(pane.doc);
        const int32_t status = SortBy(pane.pane->view, {{0, KindText | ov::SortAscendingBit}});
        pane.doc.m_pSortSeams = nullptr;
        EXPECT_GE(progress.polls, 1);
        EXPECT_EQ(uint32_t(status), 0x8007001Eu);
        EXPECT_TRUE(ov::test::StateOf(pane.doc) == before);
        ASSERT_EQ(pane.prompt.m_asked.size(), 1u);
        EXPECT_EQ(pane.prompt.m_asked[0], "ErrorCode " + std::to_string(int32_t(0x8007001Eu)));
    }
}

// Arguments are checked before the look: a start past the document is refused as a bad
// argument, and an end far past the document (INT64_MAX inside a line) is taken as the
// document's end, with no overflow, and the row over several lines refuses the sort.
TEST(SortRecordsArguments, ARangeIsCheckedBeforeTheLook)
{
    CRecordsPane pane(RecordTable, EDocStorage::Memory);
    ASSERT_TRUE(pane.ok);
    const std::vector<CSortInfo> keys{{0, KindText | ov::SortAscendingBit}};
    const std::string before = pane.Seen();
    for (const bool duplicates : {false, true}) {
        SCOPED_TRACE(duplicates ? "duplicates" : "sort");
        std::vector<CSortInfo> k = keys;
        if (duplicates)
            k[0].m_dwFlags = ovRemoveDuplicates;
        CPointU start{0, 100}, end{0, 200};
        EXPECT_EQ(pane.doc.OnSortColumn(&k, start, end, nullptr, u"", nullptr, nullptr, nullptr, 0, nullptr),
                  E_SORT_BAD_ARG);
        start = {0, -1};
        end = {0, 3};
        EXPECT_EQ(pane.doc.OnSortColumn(&k, start, end, nullptr, u"", nullptr, nullptr, nullptr, 0, nullptr),
                  E_SORT_BAD_ARG);
        start = {0, 0};
        end = {1, INT64_MAX};
        EXPECT_EQ(pane.doc.OnSortColumn(&k, start, end, nullptr, u"", nullptr, nullptr, nullptr, 0, nullptr),
                  E_SORT_CUTS_RECORD);
        EXPECT_EQ(pane.Seen(), before);
    }
}

// A filter in force: the view refuses the menu's sorts and duplicate removal before the look
// (as it does over any table), and a sort by keys does nothing (1), changing nothing either
// way. A narrowed document: the sort runs over the narrowed lines; a row that starts above
// the narrowed part and runs into it refuses the sort in words, and narrowed lines no such
// row reaches are sorted.
TEST_P(SortRecordsOverLines, AFilterOrANarrowedPartIsWhatTheViewSays)
{
    {
        CRecordsPane pane(RecordTable, GetParam());
        ASSERT_TRUE(pane.ok);
        SetFilterInForce(pane.doc, true);
        const std::string before = pane.Seen();
        EXPECT_EQ(uint32_t(pane.pane->view.Sort(KindText | ov::SortAscendingBit, u"en-US", 0)), 0x80004005u);
        EXPECT_EQ(uint32_t(pane.pane->view.DeleteDuplicates(0, nullptr)), 0x80004005u);
        EXPECT_EQ(SortBy(pane.pane->view, {{0, KindText | ov::SortAscendingBit}}), 1);
        EXPECT_TRUE(pane.prompt.m_asked.empty());
        EXPECT_EQ(pane.Seen(), before);
        SetFilterInForce(pane.doc, false);
    }
    {
        // Lines 2..3: line 2 is the second line of the row that starts on line 1.
        CRecordsPane pane(RecordTable, GetParam());
        ASSERT_TRUE(pane.ok);
        pane.doc.m_nRestrictTop = 2;
        pane.doc.m_nRestrictBottom = 4;
        pane.Data().m_ptLogicalCaret = {0, 3};
        const std::string before = pane.Seen();
        EXPECT_EQ(SortBy(pane.pane->view, {{-1, KindReverse}}), E_SORT_CUTS_RECORD);
        EXPECT_EQ(pane.Seen(), before);
    }
    {
        // Lines 3..4 hold rows of their own.
        CRecordsPane pane(RecordTable, GetParam());
        ASSERT_TRUE(pane.ok);
        pane.doc.m_nRestrictTop = 3;
        pane.doc.m_nRestrictBottom = 5;
        pane.Data().m_ptLogicalCaret = {0, 3};
        EXPECT_EQ(SortBy(pane.pane->view, {{-1, KindReverse}}), 0);
        EXPECT_EQ(pane.doc.GetLineText(1), u"3,\"two");
        EXPECT_EQ(pane.doc.GetLineText(2), u"lines\"");
        EXPECT_EQ(pane.doc.GetLineText(3), u"2,c");
        EXPECT_EQ(pane.doc.GetLineText(4), u"1,b");
        EXPECT_EQ(pane.doc.GetLineText(5), u"1,b");
    }
}

// ---- The model check ---------------------------------------------------------------------

/// A line of the model: its text, its bookmark and the row it belongs to.
struct CRecLine {
    std::u16string text;
    bool mark = false;
    int row = 0;
};

/// A raw cell of the comma mode: plain, empty, or quoted with doubled quotes, separators,
/// U+0000, a lone surrogate, a pair, case and width variants; quoted cells may hold a line
/// break when breaks is set.
std::u16string HostileCell(std::mt19937& rng, bool breaks)
{
    static const char16_t* const Pieces[] = {u"a", u"A", u"b", u"10", u"9", u"-1", u"1e3", u"\u00e9", u"\uFF21",
                                             u"\U0001F600", u"x y", u"", u"007"};
    const auto pick = [&](uint32_t n) { return rng() % n; };
    std::u16string text;
    for (uint32_t i = 0, n = pick(3); i < n; ++i)
        text += Pieces[pick(std::size(Pieces))];
    for (char16_t& c : text)
        if (c == u'\\')
            c = u'z';
    if (pick(4) != 0)
        return text;
    // Quoted: hostile units inside.
    std::u16string quoted = u"\"" + text;
    switch (pick(6)) {
    case 0: quoted += u"\"\""; break;
    case 1: quoted += u","; break;
    case 2: quoted += char16_t(0); break;
    case 3: quoted += char16_t(0xD800); break;
    case 4: quoted += u"\U0001F600"; break;
    default: break;
    }
    if (breaks && pick(3) == 0)
        quoted += u"\n" + text;
    return quoted + u"\"";
}

/// The kinds of a typed first column: its plain cells, each a well-formed value of the kind.
enum class ETyped { None, Number, IPv4, Date, Case };
constexpr ETyped TypedKinds[] = {ETyped::None, ETyped::Number, ETyped::IPv4, ETyped::Date, ETyped::Case};

std::u16string TypedCell(std::mt19937& rng, ETyped typed)
{
    static const char16_t* const Numbers[] = {u"-5", u"3", u"10", u"007", u"0", u"-0", u"-12", u"99999999999", u"3"};
    static const char16_t* const Ipv4[] = {u"10.0.0.2",   u"9.255.0.1", u"192.168.1.1", u"0.0.0.0",
                                           u"255.255.255.255", u"10.0.0.10", u"10.0.0.2"};
    static const char16_t* const Dates[] = {u"2024-01-31", u"1999-12-01", u"2024-02-01", u"2000-01-01",
                                            u"1970-01-01", u"2024-01-31"};
    static const char16_t* const Cases[] = {u"a", u"A", u"b", u"B", u"ab", u"Ab", u"aB"};
    switch (typed) {
    case ETyped::Number: return Numbers[rng() % std::size(Numbers)];
    case ETyped::IPv4: return Ipv4[rng() % std::size(Ipv4)];
    case ETyped::Date: return Dates[rng() % std::size(Dates)];
    case ETyped::Case: return Cases[rng() % std::size(Cases)];
    default: return {};
    }
}

/// A table of rows (some short, some empty) as text ending with a line feed, and the row
/// of each of its lines. A typed table starts every row with a plain cell of its kind.
std::u16string HostileTable(std::mt19937& rng, bool breaks, ETyped typed, std::vector<int>& rowOfLine)
{
    std::u16string text;
    rowOfLine.clear();
    const int rows = 3 + int(rng() % 7);
    for (int r = 0; r < rows; ++r) {
        std::u16string row = TypedCell(rng, typed);
        for (uint32_t c = 0, n = rng() % 4; c < n; ++c)
            row += (c || typed != ETyped::None ? u"," : u"") + HostileCell(rng, breaks);
        for (char16_t ch : row)
            if (ch == u'\n')
                rowOfLine.push_back(r);
        rowOfLine.push_back(r);
        text += row + u"\n";
    }
    rowOfLine.push_back(rows);  // the empty last line
    return text;
}

/// The raw cell of a column, or unquoted (up to its first U+0000, as the key's text ends
/// there); a missing cell is empty.
std::u16string CellKey(const std::u16string& t, int32_t column, bool unquote)
{
    if (column < 0)
        return t;
    std::u16string raw, cell;
    int32_t at = 0;
    bool quoted = false;
    for (size_t i = 0; i <= t.size(); ++i) {
        const char16_t c = i < t.size() ? t[i] : u',';
        if (i == t.size() || (c == u',' && !quoted)) {
            if (at == column) {
                if (!unquote)
                    return raw;
                return cell.substr(0, cell.find(u'\0'));
            }
            ++at;
            raw.clear();
            cell.clear();
            continue;
        }
        raw += c;
        if (c == u'"' && quoted && i + 1 < t.size() && t[i + 1] == u'"') {
            cell += c;
            raw += c;
            ++i;
        } else if (c == u'"') {
            quoted = !quoted;
        } else {
            cell += c;
        }
    }
    return {};
}

/// Code points in order, an unpaired surrogate as U+FFFD (a binary comparison's order).
std::u32string CodePointsOf(const std::u16string& s)
{
    std::u32string out;
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
        else if (c >= 0xD800 && c <= 0xDFFF)
            c = 0xFFFD;
        out += c;
    }
    return out;
}

struct CModelCommand {
    const char* name;
    int32_t column;  ///< -2: the column is picked per step
    uint32_t flags;
    ETyped typed = ETyped::None;  ///< a sort of the typed first column (its tables only)
};
constexpr uint32_t Asc = ov::SortAscendingBit;
constexpr uint32_t Bin = ov::ovSortBinaryComparison;
const CModelCommand ModelCommands[] = {
    {"binary by a column", -2, KindText | Asc | Bin},
    {"binary by a column, descending", -2, KindText | Bin},
    {"binary by an unquoted column", -2, KindText | Asc | Bin | ov::ovSortUnquoteCells},
    {"binary by the line, descending", -1, KindText | Bin},
    {"reverse", -1, KindReverse},
    {"delete duplicate lines", -1, ovRemoveDuplicates},
    {"numbers ascending", 0, KindNumber | Asc, ETyped::Number},
    {"numbers descending", 0, KindNumber, ETyped::Number},
    {"IPv4 ascending", 0, KindIPv4 | Asc, ETyped::IPv4},
    {"IPv4 descending", 0, KindIPv4, ETyped::IPv4},
    {"dates ascending", 0, KindDate | Asc, ETyped::Date},
    {"dates descending", 0, KindDate, ETyped::Date},
    {"binary, case ignored", 0, KindText | Asc | Bin | ov::ovSortIgnoreCase, ETyped::Case},
    {"binary, case ignored, descending", 0, KindText | Bin | ov::ovSortIgnoreCase, ETyped::Case},
};

/// The typed reference keys: numbers by value, IPv4 as a 32-bit number, ISO dates by their
/// text (which is their order), case-ignored text by its upper-case code points.
std::u32string TypedKey(ETyped typed, const std::u16string& cell)
{
    std::u32string key;
    switch (typed) {
    case ETyped::Number: {
        const double v = std::stod(std::string(cell.begin(), cell.end()));
        // An order-keeping code of the value: a sign bit flip over the bits of the double.
        uint64_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        bits = (bits >> 63) ? ~bits : bits | (uint64_t(1) << 63);
        if (v == 0)
            bits = uint64_t(1) << 63;  // -0 equals 0
        for (int i = 3; i >= 0; --i)
            key += char32_t((bits >> (16 * i)) & 0xFFFF);
        return key;
    }
    case ETyped::IPv4: {
        uint32_t value = 0, part = 0;
        for (const char16_t c : cell + u".") {
            if (c == u'.') {
                value = value << 8 | part;
                part = 0;
            } else {
                part = part * 10 + uint32_t(c - u'0');
            }
        }
        key += char32_t(value >> 16);
        key += char32_t(value & 0xFFFF);
        return key;
    }
    case ETyped::Case:
        for (const char16_t c : cell)
            key += char32_t(c >= u'a' && c <= u'z' ? c - 32 : c);
        return key;
    default: return CodePointsOf(cell);
    }
}

/// The first (typed) cell of a model line.
std::u16string FirstCell(const std::u16string& t) { return t.substr(0, t.find(u',')); }

/// Sets the seams that make the sort and duplicate passes split even a small table among
/// threads workers, and the thread setting, for as long as it lives.
struct CWorkerScope {
    CWorkerScope(CDocCore& doc, int threads) : saved(g_nMaxThread), doc(doc)
    {
        g_nMaxThread = threads;
        if (threads < 2)
            return;
        keys.nForceSlots = threads;
        keys.nMinItems = 1;
        sort.pKeySeams = &keys;
        sort.tuning.nParallelFrom = 1;
        sort.tuning.nThreads = threads;
        duplicates.nForceSlots = threads;
        duplicates.nMinItems = 1;
        duplicates.pKeySeams = &keys;
        doc.m_pSortSeams = &sort;
        doc.m_pDuplicateSeams = &duplicates;
    }
    ~CWorkerScope()
    {
        g_nMaxThread = saved;
        doc.m_pSortSeams = nullptr;
        doc.m_pDuplicateSeams = nullptr;
    }
    CWorkerScope(const CWorkerScope&) = delete;
    CWorkerScope& operator=(const CWorkerScope&) = delete;
    int saved;
    CDocCore& doc;
    CSortKeySeams keys;
    CSortDocSeams sort;
    CDuplicateSeams duplicates;
};

// The seams of the model's several-worker runs really split a table of a few lines: a sort
// reports the workers it used.
TEST(SortRecordsWorkers, TheModelSeamsSplitASmallTable)
{
    CRecordsPane pane(u"b\na\nd\nc\nf\ne\nh\ng\n", EDocStorage::Memory);
    ASSERT_TRUE(pane.ok);
    const CWorkerScope workers(pane.doc, 4);
    int32_t threads = 0;
    int64_t caret = 0;
    ASSERT_EQ(pane.doc.SortDoc(nullptr, -1, KindText | Asc | Bin, u"", 0, 8, nullptr, nullptr, &threads, &caret), 0);
    EXPECT_EQ(threads, 4);
    EXPECT_EQ(pane.doc.GetLineText(0), u"a");
    EXPECT_EQ(pane.doc.GetLineText(7), u"h");
}

/// What the user sees besides what Undo and Redo offer.
std::string SeenCore(CRecordsPane& pane)
{
    const std::string all = pane.Seen();
    return all.substr(0, all.find(" undo "));
}

struct CStepRecord {
    std::string beforeCore, beforeUndo, afterCore, afterUndo;
    std::vector<CRecLine> modelBefore, modelAfter;
};

/// The model's text, bookmarks, caret and selection in the words of CRecordsPane::Seen.
std::string ModelCore(const std::vector<CRecLine>& lines, CPointU caret, bool sel, CPointU a, CPointU b, bool modified)
{
    std::string s;
    for (size_t y = 0; y < lines.size(); ++y)
        s += "[" + PrintableUnits(lines[y].text) + "|" + std::to_string(y + 1 < lines.size() ? 2 : 3) +
             (lines[y].mark ? "|mark" : "") + "] ";
    s += "caret " + PosText(caret) + " sel " + std::to_string(sel ? 1 : 0);
    if (sel)
        s += " " + PosText(a) + "-" + PosText(b);
    s += modified ? " modified" : "";
    return s;
}

class SortRecordsModel : public ::testing::TestWithParam<std::tuple<uint32_t, EDocStorage, int>> {};

// Seeded steps over tables whose quoted cells may hold line breaks, on one pane: sorts by a
// column (raw or unquoted, both directions, stable), by the line, reverse order and duplicate
// removal over the whole document or a selection of whole lines, then Undo and Redo. After
// every step the text, line ends, bookmarks, caret, selection, modified flag and what Undo and
// Redo offer equal the reference's: a command whose lines a row over several lines reaches is
// refused and changes nothing; one over lines of rows of their own orders them as a stable
// sort of the same keys.
TEST_P(SortRecordsModel, EveryStepMatchesTheReference)
{
    const auto [seed, storage, threads] = GetParam();
    std::mt19937 rng(seed);
    for (int round = 0; round < 20; ++round) {
        std::vector<int> rowOfLine;
        const ETyped typed = TypedKinds[size_t(round) % std::size(TypedKinds)];
        const std::u16string text = HostileTable(rng, round % 3 != 0, typed, rowOfLine);
        CRecordsPane pane(text, storage);
        ASSERT_TRUE(pane.ok);
        const CWorkerScope workers(pane.doc, threads);
        std::vector<CRecLine> model;
        for (int64_t y = 0; y < pane.doc.GetLineCount(); ++y)
            model.push_back({pane.doc.RecordAt(y)->GetCString(&pane.doc), false, rowOfLine[size_t(y)]});
        ASSERT_EQ(model.size(), rowOfLine.size());
        for (size_t y = 0; y + 1 < model.size(); ++y)
            if (rng() % 3 == 0) {
                pane.doc.BookmarkToggle(int64_t(y), 1);
                model[y].mark = true;
            }
        std::vector<CStepRecord> done, undone;
        std::ostringstream log;
        log << "round " << round << " text " << PrintableUnits(text) << "\n";
        CPointU caret{0, 0}, selA{0, 0}, selB{0, 0};
        bool sel = false;
        // A step's caret and selection after it are those the user had when the next
        // command began (what Redo gives back): noted at that command's start.
        bool noteBehind = false;
        for (int step = 0; step < 8; ++step) {
            const std::string undoBefore = FirstOffer(pane.doc, false);
            const uint32_t what = rng() % 9;
            if (what >= 7) {
                // Undo or Redo of the sorts this round made.
                const bool redo = what == 8;
                std::vector<CStepRecord>& from = redo ? undone : done;
                if (from.empty())
                    continue;
                const CStepRecord r = from.back();
                from.pop_back();
                (redo ? done : undone).push_back(r);
                log << "step " << step << (redo ? " redo" : " undo") << "\n";
                noteBehind = false;
                ASSERT_EQ(pane.pane->view.UndoRedo(redo), 1) << log.str();
                const std::string wantCore = redo ? r.afterCore : r.beforeCore;
                const std::string wantUndo = redo ? r.afterUndo : r.beforeUndo;
                const std::string wantRedo = redo ? (undone.empty() ? "nothing" : undone.back().afterUndo) : r.afterUndo;
                EXPECT_EQ(SeenCore(pane), wantCore) << log.str();
                EXPECT_EQ(FirstOffer(pane.doc, false), wantUndo) << log.str();
                EXPECT_EQ(FirstOffer(pane.doc, true), wantRedo) << log.str();
                model = redo ? r.modelAfter : r.modelBefore;
                caret = pane.Data().m_ptLogicalCaret;
                continue;
            }
            const CModelCommand* pick = &ModelCommands[rng() % std::size(ModelCommands)];
            if (typed != ETyped::None && rng() % 2 == 0) {
                // A typed table mostly sorts by its typed column.
                std::vector<const CModelCommand*> own;
                for (const CModelCommand& m : ModelCommands)
                    if (m.typed == typed)
                        own.push_back(&m);
                pick = own[rng() % own.size()];
            }
            if (pick->typed != ETyped::None && pick->typed != typed)
                pick = &ModelCommands[0];
            const CModelCommand& c = *pick;
            const bool duplicates = (c.flags & ovRemoveDuplicates) != 0;
            const int32_t column = c.column == -2 ? int32_t(rng() % 3) : c.column;
            const int64_t n = int64_t(model.size());
            // The whole document (the caret only), or whole lines a..b-1 selected.
            int64_t first = 0, end = n - 1;
            sel = !duplicates && n >= 4 && rng() % 2 == 0;
            if (sel) {
                first = int64_t(rng() % uint64_t(n - 2));
                end = first + 2 + int64_t(rng() % uint64_t(n - 1 - first - 1));
                selA = {0, first};
                selB = {0, end};
                pane.Select(selA, selB);
                caret = selB;
            } else {
                const int64_t y = int64_t(rng() % uint64_t(n));
                caret = {int64_t(rng() % (model[size_t(y)].text.size() + 1)), y};
                CViewData& d = pane.Data();
                d.m_bSel = 0;
                d.m_ptSelStart = d.m_ptSelEnd = d.m_ptLogicalCaret = caret;
            }
            const std::string start = SeenCore(pane);
            if (noteBehind && !done.empty())
                done.back().afterCore = start;
            noteBehind = false;
            log << "step " << step << " " << c.name << " column " << column << " lines " << first << ".." << end
                << "\n";
            // The reference.
            bool cuts = false;
            for (int64_t y = first; y < end && end - first >= 2; ++y)
                for (int64_t z = 0; z < n; ++z)
                    cuts = cuts || (z != y && model[size_t(z)].row == model[size_t(y)].row);
            std::vector<CRecLine> want = model;
            if (!cuts) {
                std::vector<CRecLine> items(model.begin() + first, model.begin() + end);
                std::vector<size_t> order(items.size());
                std::iota(order.begin(), order.end(), size_t(0));
                if ((c.flags & KindMask) == KindReverse) {
                    std::reverse(order.begin(), order.end());
                } else if (duplicates) {
                    order.clear();
                    for (size_t i = 0; i < items.size(); ++i) {
                        bool seen = false;
                        for (size_t j : order)
                            seen = seen || items[j].text == items[i].text;
                        if (!seen)
                            order.push_back(i);
                    }
                } else {
                    std::vector<std::u32string> keys;
                    for (const CRecLine& l : items)
                        keys.push_back(c.typed != ETyped::None && l.row != model[size_t(n - 1)].row
                                           ? TypedKey(c.typed, FirstCell(l.text))
                                           : c.typed != ETyped::None
                                           ? std::u32string()
                                           : CodePointsOf(CellKey(l.text, column, (c.flags & ov::ovSortUnquoteCells) != 0)));
                    const bool asc = (c.flags & Asc) != 0;
                    std::stable_sort(order.begin(), order.end(),
                                     [&](size_t a, size_t b) { return asc ? keys[a] < keys[b] : keys[b] < keys[a]; });
                }
                want.erase(want.begin() + first, want.begin() + end);
                std::vector<CRecLine> sorted;
                for (size_t i : order)
                    sorted.push_back(items[i]);
                want.insert(want.begin() + first, sorted.begin(), sorted.end());
            }
            bool changes = want.size() != model.size();
            for (size_t y = 0; y < want.size() && !changes; ++y)
                changes = want[y].text != model[y].text || want[y].mark != model[y].mark;
            const int32_t status = duplicates ? pane.pane->view.DeleteDuplicates(0, nullptr)
                                              : SortBy(pane.pane->view, {{column, c.flags}});
            log << "  status " << status << (cuts ? " (cuts a row)" : "") << "\n";
            if (cuts) {
                EXPECT_EQ(status, E_SORT_CUTS_RECORD) << log.str();
            } else {
                EXPECT_GE(status, 0) << log.str();
            }
            if (!changes) {
                // Nothing done: everything as it was, nothing recorded.
                EXPECT_EQ(SeenCore(pane), start) << log.str();
                EXPECT_EQ(FirstOffer(pane.doc, false), undoBefore) << log.str();
                continue;
            }
            const std::vector<CRecLine> modelBefore = model;
            model = want;
            const int64_t lastLine = int64_t(model.size()) - 1;
            CPointU caretAfter = caret;
            if (sel) {
                selB = {int64_t(model[size_t(end - 1)].text.size()), end - 1};
                caretAfter = selB;
            } else {
                caretAfter.y = std::min(caretAfter.y, lastLine);
                caretAfter.x = std::min<int64_t>(caretAfter.x, int64_t(model[size_t(caretAfter.y)].text.size()));
            }
            EXPECT_EQ(SeenCore(pane), ModelCore(model, caretAfter, sel, selA, selB, true)) << log.str();
            caret = caretAfter;
            const std::string name = FirstOffer(pane.doc, false);
            EXPECT_NE(name, "nothing") << log.str();
            EXPECT_EQ(FirstOffer(pane.doc, true), "nothing") << log.str();
            done.push_back({start, undoBefore, SeenCore(pane), name, modelBefore, model});
            undone.clear();
            noteBehind = true;
        }
        if (HasFailure())
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, SortRecordsModel,
                         ::testing::Combine(::testing::Values(1u, 2u, 3u), ::testing::ValuesIn(AllDocStorages),
                                            ::testing::Values(1, 4)),
                         [](const ::testing::TestParamInfo<std::tuple<uint32_t, EDocStorage, int>>& info) {
                             return "seed" + std::to_string(std::get<0>(info.param)) + "_" +
                                    DocStorageId(std::get<1>(info.param)) + "_threads" +
                                    std::to_string(std::get<2>(info.param));
                         });

INSTANTIATE_TEST_SUITE_P(Storages, SortRecordsOverLines, ::testing::ValuesIn(AllDocStorages),
                         [](const ::testing::TestParamInfo<EDocStorage>& info) { return DocStorageId(info.param); });

}  // namespace
