// Column operations of the document: refused and allowed moves, copies, a cancel that
// puts every line back, deleting and emptying cells, transposition (with a writer that
// fails part-way), empty columns and the searches by length.

#include "core/document/read/source_watch.h"
#include "core/runtime/host/progress_hooks.h"
#include "tests/support/csv/csv_layout_double.h"
#include "tests/support/document/test_files.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

std::vector<std::u16string> Lines(CTestDoc& doc)
{
    std::vector<std::u16string> out;
    for (int64_t i = 0; i < doc.GetLineCount(); ++i)
        out.push_back(doc.TextOf(i));
    return out;
}

// Answers "cancelled" on its third report.
class CCancelAtThird : public CDocProgress {
public:
    bool ReportPos(int64_t, int64_t, bool) override { return ++m_nReports < 3; }
    int m_nReports = 0;
};

int64_t g_clock = 0;
int64_t TickingClock()
{
    return g_clock += 1000;
}

class ColumnOpsTest : public ::testing::Test {
protected:
    void SetUp() override { m_nPlain = m_modes.Add(u",", false, false); }
    void Doc(const std::vector<std::u16string>& lines)
    {
        m_doc.AppendLines(lines);
        m_doc.m_nCsvMode = m_nPlain;
        m_doc.ValidateCsv(-1, 0, -1, 0);
    }
    CTestModes m_modes;
    uint8_t m_nPlain = 0;
    CCsvLayoutDoc m_doc;
};

TEST_F(ColumnOpsTest, RefusedAndAllowedMoves)
{
    Doc({u"a,b,c,d", u"e,f,g,h"});
    EXPECT_FALSE(m_doc.ReorderColumn(1, 2, 2, false)) << "into itself";
    EXPECT_FALSE(m_doc.ReorderColumn(1, 2, 3, false)) << "right behind itself";
    EXPECT_FALSE(m_doc.ReorderColumn(1, 2, 5, false)) << "past the column count";
    EXPECT_FALSE(m_doc.ReorderColumn(1, 2, -1, true));
    EXPECT_EQ(Lines(m_doc), (std::vector<std::u16string>{u"a,b,c,d", u"e,f,g,h"}));
    const size_t undo = m_doc.m_UndoList.Size();
    EXPECT_TRUE(m_doc.ReorderColumn(2, 1, 4, false));
    EXPECT_EQ(Lines(m_doc), (std::vector<std::u16string>{u"a,d,b,c", u"e,h,f,g"}));
    EXPECT_GT(m_doc.m_UndoList.Size(), undo);
    EXPECT_TRUE(m_doc.ReorderColumn(1, 1, 0, true));
    EXPECT_EQ(m_doc.TextOf(0), u"d,a,d,b,c");
    EXPECT_EQ(m_doc.m_anSepPos.size(), 5u) << "a copy adds the run's widths";
}

TEST_F(ColumnOpsTest, CopyAndNarrowedDocument)
{
    Doc({u"a,b,c,d", u"x", u""});
    EXPECT_TRUE(m_doc.ReorderColumn(1, 2, 2, true));
    EXPECT_EQ(Lines(m_doc), (std::vector<std::u16string>{u"a,b,b,c,c,d", u"x,,,,", u""}))
        << "short lines get the separators the run needs; the empty last line stays";
    m_doc.m_nRestrictTop = 1;
    m_doc.m_nRestrictBottom = 2;
    EXPECT_FALSE(m_doc.ReorderColumn(0, 0, 2, false));
    EXPECT_EQ(m_doc.TextOf(0), u"a,b,b,c,c,d");
}

TEST_F(ColumnOpsTest, CancelPutsEveryLineBack)
{
    std::vector<std::u16string> lines;
    for (int i = 0; i < 10; ++i)
        lines.push_back(u"a" + std::u16string(1, char16_t(u'0' + i)) + u",b,c");
    Doc(lines);
    const std::vector<int32_t> sepPos = m_doc.m_anSepPos;
    const size_t undo = m_doc.m_UndoList.Size();
    CCancelAtThird progress;
    progress.m_nInterval = -1;
    m_doc.m_pEditProgress = &progress;
    m_doc.m_pfnCellProgressClock = TickingClock;
    EXPECT_FALSE(m_doc.ReorderColumn(0, 0, 2, false));
    m_doc.m_pEditProgress = nullptr;
    EXPECT_EQ(progress.m_nReports, 3) << "cancelled after the third line";
    EXPECT_EQ(Lines(m_doc), lines);
    EXPECT_EQ(m_doc.m_anSepPos, sepPos);
    EXPECT_EQ(m_doc.m_UndoList.Size(), undo) << "nothing recorded";
}

TEST_F(ColumnOpsTest, DeletingAndEmptyingCells)
{
    Doc({u"a,b,c,d", u"e,f", u"g,h,i,j"});
    EXPECT_EQ(m_doc.DeleteCell(2, 1, 0, 2, 2), 0);
    EXPECT_EQ(Lines(m_doc), (std::vector<std::u16string>{u"a,d", u"e", u"g,h,i,j"}));
    EXPECT_EQ(m_doc.DeleteCell(1, 2, 2, 3, 0), 0);
    EXPECT_EQ(m_doc.TextOf(2), u"g,,,j");
    m_doc.m_bLockedAccess = true;
    EXPECT_EQ(m_doc.DeleteCell(0, 0, 0, 3, 2), ov::HRESULT(0x80004005u));
}

ov::HRESULT FailAfterOne(CDocCore* doc, const std::vector<std::u16string>& lines)
{
    CStrLine* rec = reinterpret_cast<CStrLine*>(doc->m_aLines.InsertAt(doc->m_aLines.m_nCount));
    rec->m_pText = &EmptyStrStruct;
    int32_t pos = 0;
    rec->TryInsertString(doc, lines[0].data(), int32_t(lines[0].size()), pos, doc->GetLineCount() - 1, nullptr);
    return ov::HRESULT(0x8007000Eu);
}

TEST_F(ColumnOpsTest, Transpose)
{
    Doc({u"a,b,c", u"d,e,f"});
    EXPECT_EQ(m_doc.TransposeCore(), 0);
    EXPECT_EQ(Lines(m_doc), (std::vector<std::u16string>{u"a,d", u"b,e", u"c,f"}));

    CCsvLayoutDoc withEmpty;
    withEmpty.AppendLines({u"a,b,c", u"d,e", u""});
    withEmpty.m_nCsvMode = m_nPlain;
    EXPECT_EQ(withEmpty.TransposeCore(), 0);
    EXPECT_EQ(Lines(withEmpty), (std::vector<std::u16string>{u"a,d", u"b,e", u"c,", u""}))
        << "the empty last line is not a row";
    EXPECT_EQ(withEmpty.RecordAt(2)->GetLineEnd(), withEmpty.m_byDefReturnType);
}

TEST_F(ColumnOpsTest, FailedTransposeWriterKeepsTheDocument)
{
    Doc({u"a,b,c", u"d,e,f"});
    const size_t undo = m_doc.m_UndoList.Size();
    m_doc.m_pfnTransposeWriter = FailAfterOne;
    EXPECT_EQ(m_doc.TransposeCore(), ov::HRESULT(0x8007000Eu));
    EXPECT_EQ(Lines(m_doc), (std::vector<std::u16string>{u"a,b,c", u"d,e,f"}));
    EXPECT_EQ(m_doc.m_UndoList.Size(), undo);
    m_doc.m_nCsvMode = 0;
    EXPECT_EQ(m_doc.TransposeCore(), ov::HRESULT(0x80004005u));
}

TEST_F(ColumnOpsTest, EmptyColumns)
{
    Doc({u"a,,\"\",", u"b,,\"\",x"});
    m_doc.m_anSepPos = {10, 20, 30, 40};
    std::vector<uint8_t> flags = {1, 1, 1, 1};
    m_doc.ContainNonEmpty(flags, u'"');
    EXPECT_EQ(flags, (std::vector<uint8_t>{0, 1, 1, 0}));
}

TEST_F(ColumnOpsTest, SearchesAndJumps)
{
    Doc({u"x,1", u"x,22", u"x,", u"x,4444", u"x,55"});
    int64_t line = 0;
    EXPECT_EQ(m_doc.FindLongest(1, 7, line, -1, nullptr), 0);
    EXPECT_EQ(line, 1) << "filled, filled, empty: the jump stops on the second";
    EXPECT_EQ(m_doc.FindLongest(1, 7, line, -1, nullptr), 0);
    EXPECT_EQ(line, 3) << "from the second it jumps over the empty cell";
    EXPECT_EQ(m_doc.FindLongest(1, 7, line, -1, nullptr), 0);
    EXPECT_EQ(line, 4) << "no empty cell below: the last line";
    EXPECT_EQ(m_doc.FindLongest(1, 8, line, -1, nullptr), 0);
    EXPECT_EQ(line, 3);
    EXPECT_EQ(m_doc.FindLongest(1, 8, line, -1, nullptr), 0);
    EXPECT_EQ(line, 1);

    int32_t length = 0;
    line = 0;
    EXPECT_EQ(m_doc.FindLongest(1, 0, line, -1, &length), 0);
    EXPECT_EQ(line, 3);
    EXPECT_EQ(length, 4);
    EXPECT_EQ(m_doc.FindLongest(1, 1, line, -1, &length), 0);
    EXPECT_EQ(line, 0);
    EXPECT_EQ(m_doc.FindLongest(1, 2, line, -1, &length), 0);
    EXPECT_EQ(line, 2);
    line = 0;
    EXPECT_EQ(m_doc.FindLongest(1, 5, line, -1, nullptr), 0);
    EXPECT_EQ(line, 2);
    line = 4;
    EXPECT_EQ(m_doc.FindLongest(1, 6, line, -1, nullptr), 0);
    EXPECT_EQ(line, 2);
    EXPECT_EQ(m_doc.FindLongest(1, 3, line = 4, -1, nullptr), 1) << "nothing after the last line";
}

}  // namespace

namespace {

// A column move over lines read in place from a file that lost its end after opening:
// the move takes every line it needs before it moves one, so it refuses having changed
// nothing (the lines loaded before, the undo list) and the document's check says the
// file changed. The first two lines were loaded (shown) before the file changed; no line
// of a changed file loads afterwards.
TEST(ColumnOpsLoadFailure, AMoveOverAFileThatLostLinesRefusesBeforeMovingALine)
{
    CTestModes modes;
    const uint8_t mode = modes.Add(u",", false, false);
    CCsvLayoutDoc doc;
    const std::string bytes = "a,b\nc,d\ne,f\ng,h\ni,j";
    CTempTestFile file(bytes);
    ASSERT_EQ(LoadLinesInPlace(doc, file.Path(), 65001), 0);
    doc.m_nCsvMode = mode;
    doc.m_anSepPos = {10, 20};
    ASSERT_NE(doc.GetStrLine(0), nullptr);
    ASSERT_NE(doc.GetStrLine(1), nullptr);
    WriteAll(ov::posix::PathToUtf8(file.Path()), bytes.substr(0, 8));  // lines 2 to 4 are gone
    CCancelAtThird progress;
    progress.m_nInterval = -1;
    doc.m_pEditProgress = &progress;
    doc.m_pfnCellProgressClock = TickingClock;
    EXPECT_FALSE(doc.ReorderColumn(0, 0, 2, false));
    doc.m_pEditProgress = nullptr;
    EXPECT_EQ(progress.m_nReports, 0) << "refused before the walk over the lines";
    EXPECT_EQ(uint32_t(CheckSourceUnchanged(doc)), 0x8007001Eu);
    EXPECT_EQ(doc.TextOf(0), u"a,b");
    EXPECT_EQ(doc.TextOf(1), u"c,d");
    EXPECT_TRUE(doc.m_UndoList.Empty());
    EXPECT_FALSE(doc.m_bModified);
    EXPECT_EQ(doc.m_anSepPos, (std::vector<int32_t>{10, 20}));
}

}  // namespace

namespace {

// The move over records checks every argument against the document before it reads a line:
// the document's own mode with line breaks in quoted cells, a run of existing columns, a
// place the run may go, every line but an empty last one. A refusal changes nothing (text,
// layout, history, modified flag) and says why; the same call with sound arguments moves.
TEST(ColumnOpsRecords, TheMoveOverRecordsRefusesArgumentsTheDocumentDoesNotHave)
{
    CTestModes modes;
    const uint8_t breaks = modes.AddMode(TestMode(u",", true, true, false, u'"', 10000));
    const uint8_t oneLine = modes.AddMode(TestMode(u",", true, false, false, u'"', 10000));
    const std::vector<std::u16string> lines = {u"a,\"p", u"q\",b", u"c,d,e", u""};
    CCsvLayoutDoc doc;
    doc.AppendLines(lines);
    doc.m_nCsvMode = breaks;
    doc.m_anSepPos = {4, 8, 12};
    const CSV& mode = *GetSVFromMode(breaks);
    const CSV copyOfMode = mode;
    const int64_t rows = 3;  // every line but the empty last one
    struct CCase {
        const char* name;
        const CSV* mode;
        int32_t lo, hi, c;
        bool copy;
        int64_t lines;
        std::vector<int32_t> layout = {4, 8, 12};
    };
    const CCase cases[] = {
        {"another mode record", &copyOfMode, 0, 0, 2, false, rows},
        {"a mode without line breaks in quotes", GetSVFromMode(oneLine), 0, 0, 2, false, rows},
        {"a negative first column", &mode, -1, 0, 2, false, rows},
        {"a run backwards", &mode, 1, 0, 3, false, rows},
        {"a run past the last column", &mode, 1, 3, 0, false, rows},
        {"a negative place", &mode, 1, 1, -1, true, rows},
        {"a place past the one after the last column", &mode, 0, 0, 4, false, rows},
        {"a move into itself", &mode, 0, 1, 1, false, rows},
        {"a move right behind itself", &mode, 0, 1, 2, false, rows},
        {"more lines than the document has", &mode, 0, 0, 2, false, rows + 2},
        {"the empty last line counted", &mode, 0, 0, 2, false, rows + 1},
        {"fewer lines", &mode, 0, 0, 2, false, rows - 1},
        {"negative lines", &mode, 0, 0, 2, false, -1},
        // Without columns any run is taken: one up to the greatest column moved to 0 is a
        // move into itself (the place after the run lies past 32 bits).
        {"a run up to the greatest column into itself, no columns", &mode, 0, INT32_MAX, 0, false, rows, {}},
        {"a run from 1 up to the greatest column moved to 1, no columns", &mode, 1, INT32_MAX, 1, false, rows, {}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t undo = doc.m_UndoList.Size();
        doc.m_anSepPos = c.layout;
        EXPECT_FALSE(doc.ReorderColumnOverRecords(*c.mode, c.lo, c.hi, c.c, c.copy, c.lines));
        EXPECT_EQ(uint32_t(doc.m_nReorderStatus), 0x80070057u);
        EXPECT_EQ(Lines(doc), lines);
        EXPECT_EQ(doc.m_anSepPos, c.layout);
        EXPECT_EQ(doc.m_UndoList.Size(), undo);
        EXPECT_FALSE(doc.m_bModified);
        EXPECT_FALSE(doc.m_bReorderByRecords);
    }
    doc.m_anSepPos = {4, 8, 12};
    // Narrowed: refused silently, as the move is.
    doc.m_nRestrictTop = 0;
    doc.m_nRestrictBottom = 2;
    EXPECT_FALSE(doc.ReorderColumnOverRecords(mode, 0, 0, 2, false, rows));
    EXPECT_EQ(doc.m_nReorderStatus, 0);
    EXPECT_EQ(Lines(doc), lines);
    doc.m_nRestrictTop = doc.m_nRestrictBottom = -1;
    EXPECT_TRUE(doc.ReorderColumnOverRecords(mode, 0, 0, 2, false, rows));
    EXPECT_EQ(Lines(doc), (std::vector<std::u16string>{u"\"p", u"q\",a,b", u"d,c,e", u""}));
    EXPECT_TRUE(doc.m_bModified);
}

}  // namespace
