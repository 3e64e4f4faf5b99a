// The cells of one line: separator counts under the three mode kinds, appending
// separators, moves and copies of runs, run texts within a buffer's capacity, the
// smallest cell replacement, cell checks with recorded ends, and headings.

#include "core/runtime/host/host_settings.h"
#include "tests/support/csv/csv_layout_double.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Answers 2 for a cell text holding a comma, 1 for one holding '!'.
class CCheckingDoc : public CCsvLayoutDoc {
public:
    // A comma outranks '!', so "a!,b" answers 2. Every text passed in is recorded before the
    // answer is worked out, so a test can see which cells were checked, in what order, and where
    // the walk stopped.
    int32_t CheckCellText(const char16_t* text, int32_t len) const override
    {
        // The length bounds the cell; no terminator is looked for.
        const std::u16string cell(text, size_t(len));
        m_checked.push_back(cell);
        return cell.find(u',') != std::u16string::npos ? 2 : cell.find(u'!') != std::u16string::npos ? 1 : 0;
    }
    // Mutable because the override is const. It grows across calls, so a test clears it before
    // each walk whose cells it compares.
    mutable std::vector<std::u16string> m_checked;
};

// Each test starts with an empty document in a comma mode without quotes or escapes, and may
// switch m_nCsvMode midway. m_modes is declared before m_doc, so it is destroyed after the
// document that uses its mode numbers.
class LineCellsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_nPlain = m_modes.Add(u",", false, false);
        m_doc.m_nCsvMode = m_nPlain;
    }
    CStrLine* Line(const std::u16string& text)
    {
        const int64_t y = m_doc.GetLineCount();
        m_doc.AppendLines({text});
        return m_doc.RecordAt(y);
    }
    CTestModes m_modes;
    uint8_t m_nPlain = 0;
    CCheckingDoc m_doc;
};

TEST_F(LineCellsTest, SeparatorCounts)
{
    EXPECT_EQ(Line(u"a,b,c")->CountDelimiters(&m_doc), 2);
    EXPECT_EQ(Line(u"")->CountDelimiters(&m_doc), 0);
    m_doc.m_nCsvMode = m_modes.Add(u"::", false, false);
    EXPECT_EQ(Line(u"a:")->CountDelimiters(&m_doc), 0);
    // A match consumes both units: the first two colons count as one separator and the third is
    // left alone, although a second, overlapping "::" starts there.
    EXPECT_EQ(Line(u"a:::b")->CountDelimiters(&m_doc), 1);
    m_doc.m_nCsvMode = m_modes.Add(u"|", false, true);
    EXPECT_EQ(Line(u"|a\\|b|")->CountDelimiters(&m_doc), 2) << "the escaped one does not count";
    EXPECT_EQ(Line(u"\\\\|")->CountDelimiters(&m_doc), 0) << "the backslash itself escaped is not examined";
    m_doc.m_nCsvMode = m_modes.Add(u",", true, false);
    EXPECT_EQ(Line(u"\"a,b\",c")->CountDelimiters(&m_doc), 1);
    m_doc.m_nCsvMode = 0;
    EXPECT_EQ(Line(u"a,b")->CountDelimiters(&m_doc), 0);
}

TEST_F(LineCellsTest, AppendingSeparators)
{
    const CSV& mode = *GetSVFromMode(m_nPlain);
    CStrLine* a = Line(u"a");
    // Asking for 3 on a line without separators appends three and returns 1.
    EXPECT_EQ(a->AppendDelimiters(&m_doc, mode, 3, 0, 0, nullptr), 1);
    EXPECT_EQ(m_doc.TextOf(0), u"a,,,");
    CStrLine* d = Line(u"a,b,c,d");
    int32_t count = 0;
    // The line already holds three separators, more than the 2 asked for: the result is 2, the
    // count found is 3 and the text stays as it was. Asking for exactly 3 returns 0 below.
    EXPECT_EQ(d->AppendDelimiters(&m_doc, mode, 2, 1, 0, &count), 2);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(m_doc.TextOf(1), u"a,b,c,d");
    EXPECT_EQ(d->AppendDelimiters(&m_doc, mode, 3, 1, 0, nullptr), 0);
}

// The target c is an insertion point counted in the cells of the original line: the run lands
// before cell c, and c equal to the cell count means the end. Moving cell 0 of A,B,C to 2
// therefore gives B,A,C, not B,C,A. A copy may land inside its own run, and the run's ends may
// come in either order.
TEST_F(LineCellsTest, MovesAndCopiesOfRuns)
{
    const CSV& mode = *GetSVFromMode(m_nPlain);
    struct CCase {
        const char* name;
        std::u16string line;
        int32_t a, b, c;
        bool copy;
        std::u16string result;
    };
    const CCase cases[] = {
        {"move_0_to_2", u"A,B,C", 0, 0, 2, false, u"B,A,C"},
        {"move_1_past_the_end", u"A,B,C", 1, 1, 3, false, u"A,C,B"},
        {"move_2_to_0", u"A,B,C", 2, 2, 0, false, u"C,A,B"},
        {"copy_2_to_0", u"A,B,C", 2, 2, 0, true, u"C,A,B,C"},
        {"copy_2_to_3", u"A,B,C", 2, 2, 3, true, u"A,B,C,C"},
        {"copy_0_to_3", u"A,B,C", 0, 0, 3, true, u"A,B,C,A"},
        {"copy_run_1_2_to_2", u"a,b,c,d", 1, 2, 2, true, u"a,b,b,c,c,d"},
        {"move_run_1_2_to_4", u"a,b,c,d", 2, 1, 4, false, u"a,d,b,c"},
        {"move_before_trailing_empty_cell", u"A,B,", 1, 1, 0, false, u"B,A,"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken before Line appends, so it is the index of this case's own line.
        const int64_t y = m_doc.GetLineCount();
        Line(c.line)->ReorderColumn(&m_doc, mode, c.a, c.b, c.c, c.copy);
        EXPECT_EQ(m_doc.TextOf(y), c.result);
    }
}

// A line with no cell to move keeps its text and is neither rewritten nor marked edited.
TEST_F(LineCellsTest, ALineWithNoCellToMoveIsLeftAlone)
{
    const CSV& mode = *GetSVFromMode(m_nPlain);
    const int64_t y = m_doc.GetLineCount();
    CStrLine* line = Line(u"A,B");
    const uint16_t flags = line->m_wFlags;
    const uint8_t byFlags = line->m_byFlags;
    const uint32_t revision = m_doc.GetLineRevision(y);
    // Having nothing to move counts as success, so only the unchanged text, flags and revision
    // show that the line was not rewritten.
    EXPECT_TRUE(line->ReorderColumn(&m_doc, mode, 3, 4, 0, false));
    EXPECT_EQ(m_doc.TextOf(y), u"A,B");
    EXPECT_EQ(m_doc.RecordAt(y)->m_wFlags, flags);
    EXPECT_EQ(m_doc.RecordAt(y)->m_byFlags, byFlags);
    EXPECT_EQ(m_doc.GetLineRevision(y), revision);
    std::u16string out = u"kept";
    // The text form reports the same case as 0 and leaves the output string alone, so a caller
    // must not read it as the result.
    EXPECT_EQ(CStrLine::ReorderCellsOfText(&m_doc, mode, u"A,B", 3, 3, 4, 0, false, out), 0);
    EXPECT_EQ(out, u"kept");
}

TEST_F(LineCellsTest, RunTextNeverPassesTheCapacity)
{
    CStrLine* rec = Line(u"ab,cde,f");
    EXPECT_EQ(rec->GetColumnText(&m_doc, 1, 1, nullptr, 0, 0), 3);
    // The 2 adds the separator after the run where there is one: "ab," is 3 units, but "cde,f"
    // stays 5 because the last cell has none.
    EXPECT_EQ(rec->GetColumnText(&m_doc, 1, 2, nullptr, 0, 2), 5);
    EXPECT_EQ(rec->GetColumnText(&m_doc, 0, 0, nullptr, 0, 2), 3);
    char16_t buf[8];
    std::fill(std::begin(buf), std::end(buf), u'#');
    // The capacity includes the terminator: 3 leaves room for "cd" and a zero, while the result is
    // still the full length 3.
    EXPECT_EQ(rec->GetColumnText(&m_doc, 1, 1, buf, 3, 0), 3) << "the whole length for sizing a buffer";
    EXPECT_EQ(std::u16string(buf), u"cd");
    EXPECT_EQ(buf[3], u'#') << "nothing past the capacity";
    EXPECT_EQ(rec->GetColumnText(&m_doc, 1, 1, buf, 8, 0), 3);
    EXPECT_EQ(std::u16string(buf), u"cde");
    // Refilled so that a zero in buf[0] proves the call wrote an empty string for the missing run.
    std::fill(std::begin(buf), std::end(buf), u'#');
    EXPECT_EQ(rec->GetColumnText(&m_doc, 5, 6, buf, 8, 0), 0) << "a run the line does not have";
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(rec->GetColumnText(&m_doc, 1, 1, buf, 1, 0), 3);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(rec->GetColumnText(&m_doc, 1, 1, buf, 0, 0), 3);

    // The column is passed by reference and may come back changed, so it is set again before each
    // call. Column 1 of "ab,cde,f" starts at 3; column -1 stands for the whole line, from 0 with
    // length 8.
    int32_t column = 1, length = 0;
    EXPECT_EQ(rec->GetColumnPos(&m_doc, m_nPlain, 0, column, length, false), 3);
    EXPECT_EQ(length, 3);
    column = 7;
    EXPECT_EQ(rec->GetColumnPos(&m_doc, m_nPlain, 0, column, length, true), -1);
    EXPECT_EQ(column, 2) << "the column the line reaches";
    column = -1;
    EXPECT_EQ(rec->GetColumnPos(&m_doc, m_nPlain, 0, column, length, false), 0);
    EXPECT_EQ(length, 8);
    EXPECT_EQ(rec->GetColumnPos(&m_doc, 0, 0, column = 1, length, false), -1);
    int32_t runLen = 0;
    EXPECT_EQ(GetColumnRangeFast(u"ab,cde,f", 8, m_nPlain, 1, 1, runLen, false), 3);
    // Four units, not three: this length takes in the separator after "cde".
    EXPECT_EQ(runLen, 4);
    EXPECT_EQ(GetColumnRangeFast(u"ab,cde,f", 8, 0, 1, 1, runLen, false), 0);
    EXPECT_EQ(runLen, 0);
}

TEST_F(LineCellsTest, ReplacingACellChangesTheLeast)
{
    CStrLine* rec = Line(u"ab,cde,f");
    m_doc.m_bCsvCellMode = 1;
    m_doc.m_aCellEnd = {{2, 0, 7, 8}};
    const size_t before = m_doc.m_UndoList.Size();
    // "cde" and "cxe" share their first and last units, so the undo step holds just "d" at 4 to 5,
    // given that the cell starts at 3.
    EXPECT_TRUE(rec->ReplaceCellText(&m_doc, CPointU{1, 0}, u"cxe", false, true));
    EXPECT_EQ(m_doc.TextOf(0), u"ab,cxe,f");
    ASSERT_EQ(m_doc.m_UndoList.Size(), before + 1);
    const CHistoryRecord& step = m_doc.m_UndoList[m_doc.m_UndoList.Size() - 1];
    EXPECT_EQ(std::u16string(step.string), u"d") << "only the middle unit is replaced";
    EXPECT_EQ(step.topX, 4u);
    EXPECT_EQ(step.bottomX, 5u);
    EXPECT_EQ(m_doc.m_aCellEnd[0].m_nEnd, 8);
    EXPECT_TRUE(rec->ReplaceCellText(&m_doc, CPointU{1, 0}, u"cxe", false, true));
    EXPECT_EQ(m_doc.m_UndoList.Size(), before + 1) << "the same text changes nothing";
    // One unit shorter, so the recorded end behind it goes from 8 to 7.
    EXPECT_TRUE(rec->ReplaceCellText(&m_doc, CPointU{1, 0}, u"ce", false, false));
    EXPECT_EQ(m_doc.TextOf(0), u"ab,ce,f");
    EXPECT_EQ(m_doc.m_aCellEnd[0].m_nEnd, 7) << "recorded ends behind the change move";
    m_doc.m_bCsvCellMode = 0;

    CStrLine* ab = Line(u"a,b");
    // Column 4 needs four separators and the line has one, so three are added before "z" is
    // written.
    EXPECT_TRUE(ab->ReplaceCellText(&m_doc, CPointU{4, 1}, u"z", false, false));
    EXPECT_EQ(m_doc.TextOf(1), u"a,b,,,z");
    m_doc.m_nCsvMode = 0;
    EXPECT_FALSE(ab->ReplaceCellText(&m_doc, CPointU{0, 1}, u"q", false, false));
}

TEST_F(LineCellsTest, CellChecksHonourRecordedEnds)
{
    CStrLine* rec = Line(u"a,b,c");
    EXPECT_EQ(rec->VerifyCells(&m_doc, 0, 0, 99), -1);
    EXPECT_EQ(m_doc.m_checked, (std::vector<std::u16string>{u"a", u"b", u"c"}));
    m_doc.m_bCsvCellMode = 1;
    // Records that cell 0 runs from 0 to 3, so "a,b" is one cell despite its comma. The checker
    // answers 2 for it, and the walk stops there with 0, before "c".
    m_doc.m_aCellEnd = {{0, 0, 0, 3}};
    m_doc.m_checked.clear();
    EXPECT_EQ(rec->VerifyCells(&m_doc, 0, 0, 99), 0) << "the comma typed into the edited cell is text";
    EXPECT_EQ(m_doc.m_checked, (std::vector<std::u16string>{u"a,b"}));
    m_doc.m_checked.clear();
    EXPECT_EQ(rec->VerifyCells(&m_doc, 0, 1, 99), -1) << "cells before the first checked one pass";
    m_doc.m_bCsvCellMode = 0;
    // The checker's answer 1 for "y!" gives -2, apart from the -1 of a line that passes.
    EXPECT_EQ(Line(u"x,y!,z")->VerifyCells(&m_doc, 1, 0, 99), -2);
    EXPECT_EQ(Line(u"x,y!,z")->VerifyCells(&m_doc, 2, 0, 0), -1) << "the walk ends at the last column";
}

TEST_F(LineCellsTest, Headings)
{
    struct CCase {
        int32_t i;
        uint8_t type;
        const char16_t* heading;
    };
    // Type 1 counts in letters with no zero digit: 26 one-letter and 676 two-letter headings make
    // 701 the last, "ZZ", and 702 "AAA". Type 0 counts from 1 and type 2 from 0.
    const CCase cases[] = {{0, 1, u"A"}, {25, 1, u"Z"}, {26, 1, u"AA"}, {701, 1, u"ZZ"}, {702, 1, u"AAA"},
                           {0, 0, u"1"}, {9, 0, u"10"}, {0, 2, u"0"}, {9, 2, u"9"}};
    for (const auto& c : cases)
        EXPECT_EQ(ColumnHeading(c.i, c.type), c.heading) << c.i << " " << int(c.type);

    // The header type is global to the process, so it is put back before the results are compared.
    const uint8_t saved = g_HostSettings.m_byteHeaderType;
    g_HostSettings.m_byteHeaderType = 1;
    // Four positions give four entries, so "D: " appears although the line has three cells. The
    // limit of 8 covers the heading too: "C: lo..." is exactly 8 units.
    m_doc.m_anSepPos = {10, 20, 30, 40};
    std::vector<std::u16string> out;
    EXPECT_EQ(Line(u"x,\"q\",longer text")->GetColumnTextArray(&m_doc, 0, out, 8), 0);
    g_HostSettings.m_byteHeaderType = saved;
    EXPECT_EQ(out, (std::vector<std::u16string>{u"A: x", u"B: q", u"C: lo...", u"D: "}));
    m_doc.m_nCsvMode = 0;
    EXPECT_EQ(m_doc.RecordAt(0)->GetColumnTextArray(&m_doc, 0, out, 8), ov::HRESULT(0x8000FFFFu));
}

}  // namespace
