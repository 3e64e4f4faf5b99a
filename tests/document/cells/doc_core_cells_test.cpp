// The document's cells: addresses and positions, the bottom cell, separator positions,
// cells under edit and the caret inside them, mode detection and the re-layout options.

#include "core/runtime/config/config_core.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/lines/sel.h"
#include "tests/support/csv/csv_layout_double.h"

#include <gtest/gtest.h>

#include <array>

namespace {

class DocCellsTest : public ::testing::Test {
protected:
    // Add takes the separator, the quote flag and the escape flag and returns the mode's number,
    // which a test stores in the document to choose how lines are split.
    void SetUp() override { m_nPlain = m_modes.Add(u",", false, false); }
    CTestModes m_modes;
    uint8_t m_nPlain = 0;
    CCsvLayoutDoc m_doc;
};

TEST_F(DocCellsTest, CellAddressesAndPositions)
{
    m_doc.AppendLines({u"a,bb,c", u"dd,e"});
    m_doc.m_nCsvMode = m_nPlain;
    int32_t end = -1;
    EXPECT_EQ(m_doc.CellToLogical(CPointU{1, 0}, &end).x, 2);
    EXPECT_EQ(end, 4);
    // CellToLogical moves a missing line to the last one, where cell 1 of dd,e starts at 3;
    // LogicalToColumn below answers -1 for a missing line instead.
    const CPointU past = m_doc.CellToLogical(CPointU{1, 9}, &end);
    EXPECT_EQ(past.y, 1) << "a line past the end addresses the last line";
    EXPECT_EQ(past.x, 3);
    EXPECT_EQ(m_doc.CellToLogical(CPointU{-1, 0}, nullptr).x, 0);

    EXPECT_EQ(m_doc.LogicalToCell(CPointU{4, 0}, false, false), 1);
    EXPECT_EQ(m_doc.LogicalToCell(CPointU{2, 0}, false, false), 1);
    // Position 2 is right after the first comma and so touches two cells; the last flag gives it
    // to the one before. Position 0 has no cell before it and stays 0.
    EXPECT_EQ(m_doc.LogicalToCell(CPointU{2, 0}, false, true), 0) << "a cell's end counts for that cell";
    EXPECT_EQ(m_doc.LogicalToCell(CPointU{0, 0}, false, true), 0);
    EXPECT_EQ(m_doc.LogicalToColumn(CPointU{0, 7}), -1) << "a missing line";

    EXPECT_EQ(m_doc.GetCellTextString(CPointU{1, 0}, 0), u"bb");
    EXPECT_EQ(m_doc.GetCellTextString(CPointU{5, 0}, 0), u"");
    EXPECT_TRUE(m_doc.IsCellExist(CPointU{2, 0}));
    EXPECT_FALSE(m_doc.IsCellExist(CPointU{2, 1}));
    // A cell past the end of its line does not exist yet counts as empty, while a cell of a
    // missing line does not.
    EXPECT_TRUE(m_doc.IsCellEmpty(CPointU{2, 1}));
    EXPECT_FALSE(m_doc.IsCellEmpty(CPointU{0, 1}));
    EXPECT_FALSE(m_doc.IsCellEmpty(CPointU{0, 5})) << "a line outside the document";
    EXPECT_EQ(std::u16string(m_doc.GetDelimiter()), u",");
    EXPECT_EQ(m_doc.GetEscape(), 0);
}

TEST_F(DocCellsTest, QuotedAndEscapedCellTexts)
{
    const uint8_t quote = m_modes.Add(u",", true, false);
    const uint8_t escape = m_modes.Add(u"|", false, true);
    m_doc.AppendLines({u"\"a,\"\"b\"\"\",c", u"x\\|y|z"});
    m_doc.m_nCsvMode = quote;
    // The outer quotes go and each doubled quote inside becomes one.
    EXPECT_EQ(m_doc.GetCellTextString(CPointU{0, 0}, 0), u"a,\"b\"");
    EXPECT_EQ(m_doc.GetCellTextString(CPointU{1, 0}, 0), u"c");
    m_doc.m_nCsvMode = escape;
    EXPECT_EQ(m_doc.GetCellTextString(CPointU{0, 1}, 0), u"x|y");
    EXPECT_EQ(m_doc.GetEscape(), u'\\');
}

TEST_F(DocCellsTest, BottomCellAndSeparatorPositions)
{
    m_doc.AppendLines({u"a,b", u"c,d", u""});
    m_doc.m_nCsvMode = m_nPlain;
    m_doc.m_anSepPos = {5, 9};
    const CPointU bottom = m_doc.GetBottomCell();
    EXPECT_EQ(bottom.x, 1);
    EXPECT_EQ(bottom.y, 1) << "an empty last line does not count";

    m_doc.m_nDefaultWidth = 4;
    // Index 1 is the last stored, at 9, so index 3 is 9 + 2 * 4 = 17.
    EXPECT_EQ(m_doc.GetSepPos(3), 17) << "spaced by the default width past the array";
    EXPECT_EQ(m_doc.m_anSepPos.size(), 2u) << "reading never grows the array";
    // The argument is the last index to fill, not a count: 3 leaves four entries, the new ones
    // with the same values GetSepPos worked out.
    m_doc.ResizeSepPos(3);
    EXPECT_EQ(m_doc.m_anSepPos, (std::vector<int32_t>{5, 9, 13, 17}));
    EXPECT_EQ(m_doc.GetSepPos(1), 9);
    EXPECT_EQ(m_doc.GetSepPos(-1), 0);
    m_doc.ClearSepPosArray(false);
    EXPECT_TRUE(m_doc.m_anSepPos.empty());
}

TEST_F(DocCellsTest, CellsUnderEditConfineTheCaret)
{
    m_doc.AppendLines({u"aa,bbbb,c", u"x", u"y", u"z"});
    m_doc.m_nCsvMode = m_nPlain;
    m_doc.m_bCsvCellMode = 1;
    // Bottom-first, right to left: line 0 cells 2 and 1.
    m_doc.m_aCellEnd = {{2, 0, 8, -1}, {1, 0, 3, 7}};
    int32_t start = 0, end = 0;
    EXPECT_EQ(m_doc.FindEditCell(CPointU{5, 0}, &start, &end), 1);
    EXPECT_EQ(start, 3);
    EXPECT_EQ(end, 7);
    EXPECT_EQ(m_doc.FindEditCell(CPointU{8, 0}, &start, &end), -1) << "an open end holds no position";
    EXPECT_EQ(m_doc.FindEditCell(CPointU{1, 0}, nullptr, nullptr), -1);
    // Line comes first here, then column; the point in the next call holds the column in x and the
    // line in y.
    EXPECT_EQ(m_doc.GetCellPosRight(0, 1), 7);
    EXPECT_EQ(m_doc.GetCellPosRight(CPointU{1, 0}, m_doc.m_aCellEnd.data(), m_doc.m_aCellEnd.data() + 2), 7);

    CPointU caret{0, 2};
    m_doc.LimitCaretCsvCell(CPointU{4, 0}, caret);
    EXPECT_EQ(caret.x, 7) << "two lines below: the cell's end on its line";
    EXPECT_EQ(caret.y, 0);
    caret = {1, 0};
    m_doc.LimitCaretCsvCell(CPointU{4, 0}, caret);
    EXPECT_EQ(caret.x, 3);
    CSel sel{2, 0, 0, 0, 9, 5, 0};
    m_doc.LimitCaretCsvCell(CPointU{4, 0}, sel);
    EXPECT_EQ(sel.m_nStartLine, 0);
    EXPECT_EQ(sel.m_nStartPos, 7);
    EXPECT_EQ(sel.m_nEndPos, 7);
    EXPECT_EQ(sel.m_nCaretPos, 5);

    m_doc.m_bCsvCellMode = 0;
    EXPECT_EQ(m_doc.FindEditCell(CPointU{5, 0}, nullptr, nullptr), -1);
}

TEST_F(DocCellsTest, DetectionNeedsEnoughLinesAndColumns)
{
    // First detection line 0, at least 3 lines.
    m_doc.AppendLines({u"a,b", u"c,d", u""});
    // The rejected document leaves the option list empty, while the four-line one below leaves a
    // single entry.
    EXPECT_EQ(m_doc.DetectSep(m_nPlain), 0) << "3 lines with an empty last line are rejected";
    EXPECT_TRUE(m_doc.m_anValidateOptions.empty());
    CCsvLayoutDoc four;
    four.AppendLines({u"a,b", u"c,d", u"e,f", u""});
    EXPECT_EQ(four.DetectSep(m_nPlain), 1);
    EXPECT_EQ(four.m_anValidateOptions, (std::vector<uint32_t>{130}));
    EXPECT_EQ(four.m_nCsvMode, 0) << "the test leaves no mode behind";
    EXPECT_TRUE(four.m_anSepPos.empty());
    four.m_nValidateAnswer = 0x10;
    EXPECT_EQ(four.DetectSep(m_nPlain), 0) << "lines that do not fit";
    CCsvLayoutDoc single;
    single.AppendLines({u"a", u"b", u"c", u""});
    EXPECT_EQ(single.DetectSep(m_nPlain), 0) << "one column is not above the threshold";
    CCsvLayoutDoc open;
    open.AppendLines({u"a,b", u"c,d", u"e,f", u"g,h"}, LineEndNone);
    EXPECT_EQ(open.DetectSep(m_nPlain), 0) << "a tested line without a line end";
}

TEST_F(DocCellsTest, ReLayoutOptionsAndStorage)
{
    m_doc.AppendLines({u"a,b"});
    m_doc.m_nCsvMode = m_nPlain;
    const bool savedAuto = g_HostSettings.m_bAdjustColumnAuto;
    g_HostSettings.m_bAdjustColumnAuto = true;
    g_HostSettings.m_bAdjustColumnVisible = true;
    m_doc.AdjustColumnAuto();
    g_HostSettings.m_bAdjustColumnVisible = false;
    m_doc.AdjustColumnAuto();
    g_HostSettings.m_bAdjustColumnAuto = false;
    m_doc.AdjustColumnAuto();
    g_HostSettings.m_bAdjustColumnAuto = savedAuto;
    g_HostSettings.m_bAdjustColumnVisible = true;
    // Three calls leave two entries: with the automatic flag off the last call adds nothing, and
    // the visible flag accounts for the difference of 4 between 39 and 35.
    EXPECT_EQ(m_doc.m_anValidateOptions, (std::vector<uint32_t>{39, 35}));
    m_doc.m_anValidateOptions.clear();
    m_doc.m_nValidateAnswer = 2;
    EXPECT_EQ(m_doc.CheckSepCount(0, 0, nullptr, true, true), 1);
    EXPECT_EQ(m_doc.m_anValidateOptions, (std::vector<uint32_t>{74}));

    EXPECT_EQ(m_doc.GetStorageKind(), 5);
    EXPECT_EQ(m_doc.GetColAdjustedMinMTCount(10000), 10000);
    m_doc.m_nMaxLineLength = 100000;
    // A long line lowers the given count, from 10000 to 10 at a length of 100000 and to 2 at
    // 999937, while 50 stays 50 at 9937.
    EXPECT_EQ(m_doc.GetColAdjustedMinMTCount(10000), 10);
    m_doc.m_nMaxLineLength = 999937;
    EXPECT_EQ(m_doc.GetColAdjustedMinMTCount(10000), 2);
    m_doc.m_nMaxLineLength = 9937;
    EXPECT_EQ(m_doc.GetColAdjustedMinMTCount(50), 50);
}

}  // namespace

namespace {

TEST(CellEndMatch, EntriesFollowTheSelections)
{
    CTestDoc doc;
    std::vector<CSel> sels;
    EXPECT_FALSE(doc.CellEndArrayMatchesSelArray(sels)) << "no cell ends";
    const int savedThreads = g_nMaxThread;
    g_nMaxThread = 4;  // the large array runs on the loop team
    for (size_t n : {size_t(3), size_t(20), size_t(300000)}) {
        SCOPED_TRACE(n);
        doc.m_aCellEnd.clear();
        sels.clear();
        // Lines run downwards from n to 1, bottom first, and each selection covers the same line
        // and positions 0 to 1 as its entry.
        for (size_t i = 0; i < n; ++i) {
            const int64_t line = int64_t(n - i);
            doc.m_aCellEnd.push_back({1, line, 0, 1});
            sels.push_back({line, line, line, 0, 1, 1, 0});
        }
        EXPECT_TRUE(doc.CellEndArrayMatchesSelArray(sels));
        // One selection just before the last moves down a line, so the comparison has to reach the
        // far end of the array to find it.
        sels[n - 2].m_nStartLine += 1;
        sels[n - 2].m_nEndLine += 1;
        EXPECT_FALSE(doc.CellEndArrayMatchesSelArray(sels));
        sels.pop_back();
        EXPECT_FALSE(doc.CellEndArrayMatchesSelArray(sels)) << "counts differ";
    }
    g_nMaxThread = savedThreads;
}

}  // namespace

namespace {

TEST(SelArrayCsv, BlockOfCellsBecomesOneSelectionPerCellBottomFirst)
{
    CTestModes modes;
    const uint8_t plain = modes.Add(u",", false, false);
    CCsvLayoutDoc doc;
    doc.AppendLines({u"a,bb,c", u"d", u"ee,f,gg", u"h,i,j"});
    doc.m_nCsvMode = plain;
    doc.m_bCsvCellMode = 1;
    std::vector<CSel> sels;
    EXPECT_EQ(doc.SetSelArrayCsv1(sels, CPointU{1, 0}, CPointU{2, 2}, 0, -1, -1), 0);
    // Line 1 has no cell 1 and gives nothing; the others give their cells right first.
    const std::vector<std::array<int64_t, 4>> expected = {{2, 2, 5, 7}, {2, 1, 3, 4}, {0, 2, 5, 6}, {0, 1, 2, 4}};
    // Both arrays must have this length before the loop indexes them, so a wrong count ends the
    // test. Rows hold line, column, start and end: in ee,f,gg cell 2 covers 5 to 7.
    ASSERT_EQ(sels.size(), expected.size());
    ASSERT_EQ(doc.m_aCellEnd.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(sels[k].m_nStartLine, expected[k][0]);
        EXPECT_EQ(sels[k].m_nStartPos, expected[k][2]);
        EXPECT_EQ(sels[k].m_nEndPos, expected[k][3]);
        EXPECT_EQ(doc.m_aCellEnd[k].m_nColumn, expected[k][1]);
        EXPECT_EQ(doc.m_aCellEnd[k].m_nEnd, expected[k][3]);
    }
    EXPECT_TRUE(doc.CellEndArrayMatchesSelArray(sels));
    EXPECT_EQ(doc.GetCellPosRight(2, 2), 7);

    // With this answer the call returns the E_ABORT code, and the four selections of the first
    // call are cleared rather than left behind.
    doc.m_nParallelStartAnswer = -1;
    EXPECT_EQ(doc.SetSelArrayCsv1(sels, CPointU{1, 0}, CPointU{2, 2}, 0, -1, -1), ov::HRESULT(0x80004004u));
    EXPECT_TRUE(sels.empty());
}

}  // namespace

namespace {

TEST(SelBox, ColumnsOfOneLine)
{
    CTestDoc doc;
    CCharsetInfo& info = doc.m_CharsetInfo;
    // With each unit one column wide, columns equal text positions. The counter is wider than
    // char16_t, which would wrap to 0 after 65535 and never end the loop.
    for (uint32_t c = 0; c < 65536; ++c)
        info.SetUnitWidth(char16_t(c), 1);
    // The explicit length of 5 is needed, since a string built from the bare literal would stop at
    // the U+0000 unit after ab.
    doc.AppendLines({u"abcdef", u"ab", std::u16string(u"ab\0cd", 5)});
    doc.SetViewLines(0, doc.GetLineCount(), 0, true);
    int32_t start = -1, end = -1;
    doc.GetSelBoxSub(0, 2, 4, &start, &end, false);
    EXPECT_EQ(start, 2);
    EXPECT_EQ(end, 4);
    doc.GetSelBoxSub(1, 4, 6, &start, &end, false);
    EXPECT_EQ(start, 2) << "never past the row's end";
    EXPECT_EQ(end, 2);
    doc.GetSelBoxSub(1, 4, 6, &start, &end, true);
    EXPECT_EQ(start, 4) << "virtual columns past the end";
    EXPECT_EQ(end, 6);
    doc.GetSelBoxSub(1, 3, 3, &start, &end, true);
    EXPECT_EQ(end, start);
    doc.GetSelBoxSub(2, 3, 5, &start, &end, false);
    EXPECT_EQ(start, 3) << "a U+0000 unit is one column; the row goes on after it";
    EXPECT_EQ(end, 5);
    start = end = -7;
    doc.GetSelBoxSub(5, 0, 3, &start, &end, true);
    EXPECT_EQ(start, -7) << "nothing stored for a line outside";
}

// A box over a line wrapped at four columns, with virtual space on: columns past the first
// row's text stop at that row's end (where the second row begins), never in the text of the
// rows below and never in virtual space; a short line that does not wrap still reaches
// virtual columns.
TEST(SelBox, ColumnsPastAWrappedRowStopAtItsEndWithVirtualSpace)
{
    CConfigCore config;
    ov::MakeDefaultCustomizeInfo(-1, config.m_CustomizeInfo);
    config.m_CustomizeInfo.m_bVirtualSpace = true;
    config.m_CustomizeInfo.m_bWordWrap = false;
    config.m_CustomizeInfo.m_bKinsokuWrap = false;
    config.m_CustomizeInfo.m_bWrapIndent = 0;
    // With word wrap, kinsoku and indent off, rows break by width alone: abcd, efgh, ij.
    config.m_CustomizeInfo.m_nMarginNormal = 4;
    // Declared after the config it points to, so it is destroyed first, even when an ASSERT below
    // returns early.
    CTestDoc doc;
    doc.m_pConfig = &config;
    doc.m_byWrapMode = 1;
    doc.m_bCheckChars = true;
    doc.AppendLines({u"abcdefghij", u"ab"});
    for (int64_t y = 0; y < doc.GetLineCount(); ++y) {
        doc.RecordAt(y)->m_pText->m_byCharFlags = 2;
        doc.RecordAt(y)->CalcRetPos(&doc, 0, 0);
    }
    doc.SetViewLines(0, doc.GetLineCount(), 0, true);
    ASSERT_EQ(doc.RecordAt(0)->GetLines2(&doc), 3);
    ASSERT_EQ(doc.RecordAt(0)->GetRetPos(&doc, 1), 4);
    struct CCase {
        const char* name;
        int64_t line;
        int32_t left, right;
        bool virtualSpace;
        int32_t start, end;
    };
    // Columns count from the first row. For 2 to 6 the end stops at 4, where the second row
    // begins; for 5 to 7 both stop there, an empty range, though positions 5 and 7 exist in the
    // text.
    const CCase cases[] = {
        {"into_the_columns_past_the_first_row", 0, 2, 6, true, 2, 4},
        {"wholly_past_the_first_row", 0, 5, 7, true, 4, 4},
        // Past the width of the whole line's text: no virtual columns after the last row.
        {"past_the_line_s_text", 0, 11, 13, true, 4, 4},
        {"at_the_wrap_column", 0, 4, 4, true, 4, 4},
        {"without_virtual_space", 0, 2, 6, false, 2, 4},
        {"short_line_takes_virtual_columns", 1, 3, 5, true, 3, 5},
        {"short_line_without_virtual_space", 1, 3, 5, false, 2, 2},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t start = -1, end = -1;
        doc.GetSelBoxSub(c.line, c.left, c.right, &start, &end, c.virtualSpace);
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(end, c.end);
    }
    doc.m_pConfig = nullptr;
}

}  // namespace
