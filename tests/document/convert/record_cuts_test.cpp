// Deleting and clearing cells in a mode whose quoted cells hold line breaks: a record over
// several lines is read whole, as the layout reads it, so that the cells of its later lines
// are the record's columns; the selected cells go (the line breaks inside them too) as one
// undo step, and the record's other cells and quotes stay byte for byte; in every storage.

#include "core/document/convert/record_cuts.h"
#include "core/document/replace/replace_records.h"
#include "core/runtime/host/progress_hooks.h"
#include "tests/document/convert/convert_doc.h"
#include "tests/support/csv/test_modes.h"
#include "tests/support/document/edit_driver.h"
#include "tests/support/document/source_change_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace convert_test;

using Lines = std::vector<std::u16string>;

CSV QuotedBreaks() { return TestMode(u",", true, true, false, u'"', 10000); }
CSV TabQuotedBreaks() { return TestMode(u"\t", true, true, false, u'"', 10000); }

constexpr int Clear = 1, Delete = 2;

struct CRecordCase {
    const char* name;
    CSV mode;
    Lines lines;
    int mode2;  // Clear or Delete
    int32_t lo, hi;
    int64_t y1, y2;
    Lines after;
};

std::vector<CRecordCase> RecordCases()
{
    const CSV q = QuotedBreaks(), t = TabQuotedBreaks();
    return {
        {"clear the cell over two lines", q, {u"a,\"p", u"q,r\",b"}, Clear, 1, 1, 0, 2, {u"a,,b"}},
        {"clear the cell after it", q, {u"a,\"p", u"q,r\",b"}, Clear, 2, 2, 0, 2, {u"a,\"p", u"q,r\","}},
        {"clear the cell before it", q, {u"a,\"p", u"q,r\",b"}, Clear, 0, 0, 0, 2, {u",\"p", u"q,r\",b"}},
        {"clear every cell", q, {u"a,\"p", u"q,r\",b"}, Clear, 0, 2, 0, 2, {u",,"}},
        {"clear past the record's cells", q, {u"a,\"p", u"q,r\",b"}, Clear, 3, 5, 0, 2, {u"a,\"p", u"q,r\",b"}},
        {"the next record keeps its columns", q, {u"a,\"p", u"q\",b", u"c,d"}, Clear, 1, 1, 0, 3, {u"a,,b", u"c,"}},
        {"doubled quotes and separators inside", q, {u"a,\"p\"\"", u"q\"\",r\",b"}, Clear, 1, 1, 0, 2, {u"a,,b"}},
        {"a cell over three lines", q, {u"a,\"p", u"", u"q\",b"}, Clear, 1, 1, 0, 3, {u"a,,b"}},
        {"two records over lines", q, {u"\"p", u"q\",x", u"\"r", u"s\",y"}, Clear, 1, 1, 0, 4,
         {u"\"p", u"q\",", u"\"r", u"s\","}},
        {"a range starting inside a record takes it whole", q, {u"x,\"a,b", u"c\",d"}, Clear, 2, 2, 1, 2,
         {u"x,\"a,b", u"c\","}},
        {"a range ending inside a record takes it whole", q, {u"x,\"a,b", u"c\",d"}, Clear, 1, 1, 0, 1, {u"x,,d"}},
        {"a line above the record's start", q, {u"a,b", u"c,\"p", u"q\",d"}, Clear, 1, 1, 0, 2, {u"a,", u"c,,d"}},
        {"a tab-separated record", t, {u"a\t\"p", u"q\tr\"\tb"}, Clear, 1, 2, 0, 2, {u"a\t\t"}},
        {"delete the cell over two lines", q, {u"a,\"p", u"q,r\",b"}, Delete, 1, 1, 0, 2, {u"a,b"}},
        {"delete the first cell", q, {u"a,\"p", u"q,r\",b"}, Delete, 0, 0, 0, 2, {u"\"p", u"q,r\",b"}},
        {"delete the last cell", q, {u"a,\"p", u"q,r\",b"}, Delete, 2, 2, 0, 2, {u"a,\"p", u"q,r\""}},
        {"delete every cell", q, {u"a,\"p", u"q,r\",b"}, Delete, 0, 2, 0, 2, {u""}},
        {"delete a first cell over two lines", q, {u"\"p", u"q\",b", u"c,d"}, Delete, 0, 0, 0, 3, {u"b", u"d"}},
        {"delete to past the last cell", q, {u"a,\"p", u"q\",b", u"c,d,e"}, Delete, 1, 9, 0, 3, {u"a", u"c"}},
    };
}

TEST(RecordCuts, ACellOverSeveralLinesIsTheRecordsAndGoesWhole)
{
    for (EStore store : {EStore::Memory, EStore::TempFile, EStore::Utf8, EStore::Utf16Le}) {
        for (const CRecordCase& c : RecordCases()) {
            SCOPED_TRACE(std::string(StoreName(store)) + ": " + c.name);
            CModeScope modes;
            CConvertDoc d;
            ASSERT_TRUE(d.Fill(store, c.lines));
            d.doc.m_nCsvMode = modes.AddMode(c.mode);
            const size_t undo = d.doc.m_UndoList.Size();
            EXPECT_EQ(d.doc.DeleteCell(c.lo, c.hi, c.y1, c.y2, c.mode2), 0);
            EXPECT_EQ(d.Lines(), c.after);
            if (c.after == c.lines) {
                EXPECT_EQ(d.doc.m_UndoList.Size(), undo) << "no step for an edit that never was";
                EXPECT_FALSE(d.doc.m_bModified);
                continue;
            }
            EXPECT_TRUE(d.doc.m_bModified);
            ASSERT_TRUE(UndoOnce(d.doc, false));
            EXPECT_EQ(d.Lines(), c.lines);
            EXPECT_EQ(d.doc.m_UndoList.Size(), undo) << "one step";
            ASSERT_TRUE(UndoOnce(d.doc, true));
            EXPECT_EQ(d.Lines(), c.after);
        }
    }
}

// Where no record over several lines reaches the block, the line-by-line road answers as it
// did; and a mode whose quotes hold no line break reads each line on its own.
TEST(RecordCuts, LinesOfTheirOwnGoLineByLine)
{
    const CRecordCase cases[] = {
        {"a record below the block", QuotedBreaks(), {u"a,b", u"c,\"p", u"q\",d"}, Clear, 1, 1, 0, 1,
         {u"a,", u"c,\"p", u"q\",d"}},
        {"no line breaks in quotes", TestMode(u",", true, false, false), {u"a,\"p", u"q,r\",b"}, Delete, 0, 0, 0, 2,
         {u"\"p", u"r\",b"}},
    };
    for (const CRecordCase& c : cases) {
        SCOPED_TRACE(c.name);
        CModeScope modes;
        CConvertDoc d;
        ASSERT_TRUE(d.Fill(EStore::Memory, c.lines));
        d.doc.m_nCsvMode = modes.AddMode(c.mode);
        EXPECT_EQ(d.doc.DeleteCell(c.lo, c.hi, c.y1, c.y2, c.mode2), 0);
        EXPECT_EQ(d.Lines(), c.after);
    }
}

// The whole records a block reaches are its own, but never past the narrowed part of the
// document: a record that runs out of it and would lose units refuses the deletion in words
// before any line changes (never a silent skip); one that would lose nothing is no reason.
TEST(RecordCuts, ARecordRunningOutOfTheNarrowedPartRefusesTheDeletionInWords)
{
    CModeScope modes;
    CConvertDoc d;
    ASSERT_TRUE(d.Fill(EStore::Memory, {u"a,\"p", u"q\",b", u"c,d", u"e,\"r", u"s\",f"}));
    d.doc.m_nCsvMode = modes.AddMode(QuotedBreaks());
    d.doc.m_nRestrictTop = 1;
    d.doc.m_nRestrictBottom = 4;
    int64_t top = 0, bottom = 0;
    ASSERT_TRUE(d.doc.GetRestrictRange(top, bottom, 0));
    ASSERT_EQ(top, 1);
    const Lines before = d.Lines();
    EXPECT_EQ(uint32_t(d.doc.DeleteCell(1, 1, 1, 4, Clear)), 0xA00000A5u);
    EXPECT_EQ(d.Lines(), before);
    EXPECT_FALSE(d.doc.m_bModified);
    EXPECT_TRUE(d.doc.IsUndoEmpty());
    // Column 5: no record has it, so none would lose a unit.
    EXPECT_EQ(d.doc.DeleteCell(5, 5, 1, 4, Clear), 0);
    EXPECT_EQ(d.Lines(), before);
    // Line 2 alone reaches no record: it is cleared.
    EXPECT_EQ(d.doc.DeleteCell(1, 1, 2, 3, Clear), 0);
    EXPECT_EQ(d.Lines(), (Lines{u"a,\"p", u"q\",b", u"c,", u"e,\"r", u"s\",f"}));
}

/// The cuts of one record's text, as begin-end pairs.
std::vector<std::pair<int32_t, int32_t>> CutsOf(const std::u16string& text, int32_t lo, int32_t hi, bool del)
{
    std::vector<CBeginEnd> cells, cuts;
    ov::conv1::RecordCellCuts(QuotedBreaks(), text.data(), int32_t(text.size()), lo, hi, del, cells, cuts);
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const CBeginEnd& c : cuts)
        out.emplace_back(c.m_nBegin, c.m_nEnd);
    return out;
}

TEST(RecordCuts, TheCutsOfOneRecord)
{
    using P = std::vector<std::pair<int32_t, int32_t>>;
    EXPECT_EQ(CutsOf(u"a,b,c,d", 1, 2, false), (P{{2, 3}, {4, 5}}));
    EXPECT_EQ(CutsOf(u"a,,,d", 1, 2, false), P{});
    EXPECT_EQ(CutsOf(u"a,b,c,d", 1, 2, true), (P{{1, 5}}));
    EXPECT_EQ(CutsOf(u"a,b,c,d", 0, 1, true), (P{{0, 4}}));
    EXPECT_EQ(CutsOf(u"a,b,c,d", 2, 5, true), (P{{3, 7}}));
    EXPECT_EQ(CutsOf(u"a,b,c,d", 5, 5, true), P{});
    EXPECT_EQ(CutsOf(u",x", 0, 0, true), (P{{0, 1}}));
    EXPECT_EQ(CutsOf(u"\"x\ny\",z", 0, 0, false), (P{{0, 5}}));
    EXPECT_EQ(CutsOf(u"", 0, 0, true), P{});
}

// A file read in place that changed on disk is never read as the document's: the deletion
// fails with the file's words, changes nothing and records nothing.
TEST(RecordCuts, AFileChangedUnderTheDocumentFailsChangingNothing)
{
    for (EStore store : {EStore::Utf8, EStore::Utf16Le}) {
        SCOPED_TRACE(StoreName(store));
        CModeScope modes;
        CConvertDoc d;
        ASSERT_TRUE(d.Fill(store, {u"a,\"p", u"q,r\",b", u"c,d"}));
        d.doc.m_nCsvMode = modes.AddMode(QuotedBreaks());
        const std::string path(d.file->m_path.begin(), d.file->m_path.end());
        const std::string others(size_t(std::filesystem::file_size(path)), 'Q');
        ASSERT_NO_FATAL_FAILURE(ov::test::RewriteInPlace(path, others));
        const size_t undo = d.doc.m_UndoList.Size();
        const ov::HRESULT status = d.doc.DeleteCell(1, 1, 0, 3, Clear);
        EXPECT_LT(status, 0);
        EXPECT_EQ(d.doc.m_UndoList.Size(), undo);
        EXPECT_FALSE(d.doc.m_bModified);
        EXPECT_EQ(d.doc.GetLineCount(), 3);
        // A later deletion over a document in memory still records its step.
        CConvertDoc m;
        ASSERT_TRUE(m.Fill(EStore::Memory, {u"a,\"p", u"q,r\",b"}));
        m.doc.m_nCsvMode = d.doc.m_nCsvMode;
        EXPECT_EQ(m.doc.DeleteCell(1, 1, 0, 2, Clear), 0);
        EXPECT_EQ(m.Lines(), Lines{u"a,,b"});
        EXPECT_TRUE(UndoOnce(m.doc, false));
    }
}

// Emptiness of columns judged by records over several lines: a file changed on disk under
// a document read in place judges no column empty and tells so.
TEST(RecordCuts, EmptyColumnsAreJudgedByRecordsAndNeverOverAChangedFile)
{
    for (EStore store : {EStore::Memory, EStore::Utf8, EStore::Utf16Le}) {
        SCOPED_TRACE(StoreName(store));
        CModeScope modes;
        CConvertDoc d;
        ASSERT_TRUE(d.Fill(store, {u"a,,\"p", u"q\",x", u"b,,c,"}));
        d.doc.m_nCsvMode = modes.AddMode(QuotedBreaks());
        d.doc.m_anSepPos = {10, 20, 30, 40};
        std::vector<uint8_t> flags(4, 1);
        EXPECT_EQ(d.doc.ContainNonEmpty(flags, u'"'), 0);
        EXPECT_EQ(flags, (std::vector<uint8_t>{0, 1, 0, 0})) << "x is the record's fourth cell";
        if (store == EStore::Memory)
            continue;
        const std::string path(d.file->m_path.begin(), d.file->m_path.end());
        const std::string others(size_t(std::filesystem::file_size(path)), 'Q');
        ASSERT_NO_FATAL_FAILURE(ov::test::RewriteInPlace(path, others));
        flags.assign(4, 1);
        EXPECT_LT(d.doc.ContainNonEmpty(flags, u'"'), 0);
    }
}

/// Progress that cancels on its nth question.
class CCancelAt : public CDocProgress {
public:
    explicit CCancelAt(int at) : m_nAt(at) {}
    bool CheckCancel() override { return ++m_nAsked < m_nAt; }
    int m_nAt, m_nAsked = 0;
};

// A long deletion shows its progress while it reads the records and may be cancelled before
// anything changes: the text, the modified flag and the history stay; the next deletion
// records its step as ever.
TEST(RecordCuts, ACancelWhileTheRecordsAreReadChangesNothing)
{
    std::vector<std::u16string> lines;
    for (int i = 0; i < 6000; ++i) {
        lines.push_back(u"a,\"p");
        lines.push_back(u"q,r\",b");
    }
    for (EStore store : {EStore::Memory, EStore::Utf8}) {
        for (const int at : {1, 2, 4}) {
            SCOPED_TRACE(std::string(StoreName(store)) + " cancel at question " + std::to_string(at));
            CModeScope modes;
            CConvertDoc d;
            ASSERT_TRUE(d.Fill(store, lines));
            d.doc.m_nCsvMode = modes.AddMode(QuotedBreaks());
            CCancelAt cancel(at);
            d.doc.m_pEditProgress = &cancel;
            const size_t undo = d.doc.m_UndoList.Size();
            EXPECT_EQ(d.doc.DeleteCell(1, 1, 0, int64_t(lines.size()), Clear), ov::HRESULT(0x80004004u));
            d.doc.m_pEditProgress = nullptr;
            EXPECT_EQ(d.Lines(), lines);
            EXPECT_EQ(d.doc.m_UndoList.Size(), undo);
            EXPECT_FALSE(d.doc.m_bModified);
            EXPECT_EQ(d.doc.DeleteCell(1, 1, 0, 2, Clear), 0);
            EXPECT_EQ(d.doc.TextOf(0), u"a,,b");
            EXPECT_GT(d.doc.m_UndoList.Size(), undo);
        }
    }
}

/// Progress that cancels at its kth question, asked or reported.
class CStopAt : public CDocProgress {
public:
    explicit CStopAt(int at) : m_nAt(at) {}
    bool CheckCancel() override { return ++m_nAsked != m_nAt; }
    bool ReportPos(int64_t pos, int64_t total, bool part) override
    {
        CDocProgress::ReportPos(pos, total, part);
        return ++m_nAsked != m_nAt;
    }
    int m_nAt, m_nAsked = 0;
};

// A deletion cancelled at any report while its cuts are applied puts the text back through
// its own records: the text, the modified flag and the history are as they were, and no
// changed text is left without its record. A deletion that runs to its end is one step.
TEST(RecordCuts, ACancelWhileTheCutsAreAppliedPutsTheTextBack)
{
    std::vector<std::u16string> lines, cleared;
    for (int i = 0; i < 40; ++i) {
        lines.push_back(u"a,\"p");
        lines.push_back(u"q,r\",b");
        cleared.push_back(u"a,,b");
    }
    for (EStore store : {EStore::Memory, EStore::TempFile, EStore::Utf8}) {
        int stopsWhileApplied = 0;
        for (int k = 1; k <= 40; ++k) {
            SCOPED_TRACE(std::string(StoreName(store)) + " cancel at question " + std::to_string(k));
            CModeScope modes;
            CConvertDoc d;
            ASSERT_TRUE(d.Fill(store, lines));
            d.doc.m_nCsvMode = modes.AddMode(QuotedBreaks());
            CReplaceTuning tuning;
            tuning.m_nProgressInterval = 1;
            tuning.m_nProgressMs = 0;
            d.doc.m_pReplaceTuning = &tuning;
            CStopAt cancel(k);
            d.doc.m_pEditProgress = &cancel;
            const size_t undo = d.doc.m_UndoList.Size();
            const ov::HRESULT status = d.doc.DeleteCell(1, 1, 0, int64_t(lines.size()), Clear);
            d.doc.m_pEditProgress = nullptr;
            d.doc.m_pReplaceTuning = nullptr;
            if (status == 0) {
                EXPECT_EQ(d.Lines(), cleared);
                EXPECT_TRUE(d.doc.m_bModified);
                ASSERT_TRUE(UndoOnce(d.doc, false));
                EXPECT_EQ(d.Lines(), lines);
                EXPECT_EQ(d.doc.m_UndoList.Size(), undo);
                continue;
            }
            EXPECT_EQ(status, ov::HRESULT(0x80004004u));
            EXPECT_EQ(d.Lines(), lines);
            EXPECT_EQ(d.doc.m_UndoList.Size(), undo);
            EXPECT_FALSE(d.doc.m_bModified);
            // The records are read under the first two questions.
            stopsWhileApplied += k > 2 ? 1 : 0;
        }
        EXPECT_GT(stopsWhileApplied, 0) << "some stops came while the cuts were applied";
    }
}

// A line of its own is cut by the same rule whether or not a record over several lines is
// in the block: hostile single lines (stray and open quotes, text after a closing quote,
// doubled quotes, empty cells, U+0000) alone, and then above such a record.
TEST(RecordCuts, ALineOfItsOwnIsCutAlikeBesideARecordOverLines)
{
    const std::u16string hostile[] = {
        u"a,b,c,d", u",,,", u"a\"b,c\"d,e", u"\"a\"x,b,c", u"\"a\"\"b\",c,d", u"a,\"\",c",
        u"a, \"b\" ,c", u"\"\",\"\",\"\"", u"a,b\"", std::u16string(u"a,\0,c", 5), u"\"a,b\"\"\"c\",d",
        u"x", u"a,,b,,c",
    };
    const Lines record = {u"r,\"p", u"q\",s,t,u"};
    for (const std::u16string& line : hostile) {
        for (const int kind : {Clear, Delete}) {
            for (int32_t lo = 0; lo < 4; ++lo) {
                for (int32_t hi = lo; hi < lo + 3; ++hi) {
                    SCOPED_TRACE(std::string(kind == Clear ? "clear " : "delete ") + std::to_string(lo) + ".." +
                                 std::to_string(hi) + " of line " + std::to_string(&line - hostile));
                    CModeScope modes;
                    const uint8_t mode = modes.AddMode(QuotedBreaks());
                    CConvertDoc alone, beside;
                    ASSERT_TRUE(alone.Fill(EStore::Memory, {line, u"z"}));
                    ASSERT_TRUE(beside.Fill(EStore::Memory, {line, record[0], record[1]}));
                    alone.doc.m_nCsvMode = beside.doc.m_nCsvMode = mode;
                    EXPECT_EQ(alone.doc.DeleteCell(lo, hi, 0, 1, kind), 0);
                    EXPECT_EQ(beside.doc.DeleteCell(lo, hi, 0, 3, kind), 0);
                    EXPECT_EQ(alone.Lines().front(), beside.Lines().front());
                }
            }
        }
    }
}

}  // namespace
