// Selections over a rectangle of lines: a range of separated-values cells in each of its
// shapes (cell mode, text of a line, whole lines, box, one selection per cell on one or
// many threads, over every line storage) and one caret per line.

#include "core/csv/scan.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/platform/no_memory.h"
#include "tests/support/csv/csv_layout_double.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/view/test_view_hooks.h"
#include "tests/view/view_test_util.h"
#include "tests/support/document/test_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace {

/// Puts g_nMaxThread back when it goes.
class CThreadLimit {
public:
    // The old value is saved in the initializer list, before the body overwrites the global. The
    // destructor then restores it on every way out of the scope, an exception included.
    explicit CThreadLimit(int threads) : m_nSaved(g_nMaxThread) { g_nMaxThread = threads; }
    ~CThreadLimit() { g_nMaxThread = m_nSaved; }

private:
    int m_nSaved;
};

// Atomic because parts of one selection are filled on several threads at once. Parts count from 0,
// so -1 means that none has been seen yet.
std::atomic<int> g_nHighestPart{-1};
// -1 matches no part, so nothing fails until a test sets a number here.
std::atomic<int> g_nFailingPart{-1};

/// The per-cell test seam: notes the part and fails the chosen one as an allocation would.
void OnCellPartFilled(int part)
{
    // Raises the highest part without a lock. A failed exchange loads the current value into seen
    // and the loop compares again: if part 7 read 3 while another thread stored 9, seen becomes 9
    // and the loop ends without lowering it.
    int seen = g_nHighestPart.load();
    while (part > seen && !g_nHighestPart.compare_exchange_weak(seen, part)) {
    }
    // Comes after the part has been noted, so a failing part still counts in g_nHighestPart.
    if (part == g_nFailingPart.load())
        ov::RaiseNoMemory();
}

/// The per-cell selection as a reader of the cells one by one would make it: bottom line
/// first, right cell first, each cell found by the range form on the whole line.
std::vector<CSel> ModelCells(const CSV& mode, const std::vector<std::u16string>& lines, int64_t top, int64_t bottom,
                             int32_t left, int32_t right)
{
    std::vector<CSel> out;
    // Signed counters let both loops end when top or left is 0; an unsigned one would wrap around
    // and never fall below it.
    for (int64_t y = bottom; y >= top; --y) {
        // The lines are indexed directly, so bottom must be a line that exists in the vector.
        // Callers clip the range themselves.
        const std::u16string& text = lines[size_t(y)];
        for (int32_t c = right; c >= left; --c) {
            int32_t length = 0;
            const int32_t start = CsvColumnRangeOf(&mode, text.data(), int32_t(text.size()), c, c, &length, false,
                                                   nullptr, nullptr, nullptr);
            // A negative start means the line has no such cell, as column 2 of "dd,e", and no
            // entry is made. The test is on start and not on length, so an empty cell keeps its
            // entry. Cell 1 of "a,bb,ccc" has start 2 and length 2 and gives the offsets 2, 4 and
            // 4.
            if (start >= 0)
                out.push_back(CSel{y, y, y, start, start + length, start + length, -1});
        }
    }
    return out;
}

// The unnamed namespace keeps this helper local, so it does not clash with the one of the same
// name in the other test.
void ExpectPos(CPointU got, CPointU want, const char* what)
{
    EXPECT_EQ(got.x, want.x) << what;
    EXPECT_EQ(got.y, want.y) << what;
}

// Lines and columns are ordered independently, so a corner can be a cell that is neither the
// anchor nor the current one: (2, 9) and (5, 3) give (2, 3) and (5, 9).
TEST(CellTopBottom, OrdersLinesThenColumns)
{
    struct CASE {
        const char* name;
        CPointU anchor, cell, topLeft, bottomRight;
    };
    const CASE cases[] = {
        {"anchor_below_right", {5, 9}, {2, 3}, {2, 3}, {5, 9}},
        {"anchor_below_left", {2, 9}, {5, 3}, {2, 3}, {5, 9}},
        {"already_ordered", {1, 1}, {4, 6}, {1, 1}, {4, 6}},
        {"one_line_right_to_left", {7, 4}, {3, 4}, {3, 4}, {7, 4}},
    };
    CViewDoc doc;
    CTestPane pane{doc};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        pane.data.m_ptCellAnchor = c.anchor;
        pane.data.m_ptCell = c.cell;
        CPointU topLeft, bottomRight;
        pane.core.GetCellTopBottom(topLeft, bottomRight);
        ExpectPos(topLeft, c.topLeft, "top left");
        ExpectPos(bottomRight, c.bottomRight, "bottom right");
    }
}

class CellRange : public ::testing::Test {
protected:
    void SetUp() override
    {
        doc.Fill({u"a,bb,ccc", u"dd,e", u"f,gg,h", u"iii,j,kk"}, modes.Add(u",", false, false), 3);
    }
    CTestModes modes;
    CCsvViewDoc doc;
    CTestPane pane{doc};
};

// Lines 0-3: "a,bb,ccc", "dd,e", "f,gg,h", "iii,j,kk"; three columns.
TEST_F(CellRange, ShapesOfARange)
{
    struct CASE {
        const char* name;
        int32_t c1, c2;
        int64_t l1, l2;
        // In the cases below, 0 selects the text of the cells, 2 also takes the separator behind
        // them and makes a box over several lines, and 3 takes whole lines as the lines flag does.
        // With 0, several lines give one selection per cell instead, which EveryCellOnSeveralLines
        // covers.
        unsigned mode;
        bool lines, box;
        CPointU start, end;
        uint8_t sel, box_, line;
    };
    const CASE cases[] = {
        {"one_cell", 1, 1, 0, 0, 0, false, false, {2, 0}, {4, 0}, 1, 0, 0},
        {"one_cell_mode2_takes_separator", 1, 1, 0, 0, 2, false, false, {2, 0}, {5, 0}, 1, 0, 0},
        {"run_right_to_left", 2, 1, 2, 2, 0, false, false, {2, 2}, {6, 2}, 1, 0, 0},
        {"missing_cell_is_line_end", 2, 2, 1, 1, 0, false, false, {4, 1}, {4, 1}, 0, 0, 0},
        {"every_column_is_whole_line", 0, 2, 1, 1, 0, false, false, {0, 1}, {0, 2}, 1, 0, 0},
        {"every_column_last_line_ends_document", 0, 2, 3, 3, 0, false, false, {0, 3}, {8, 3}, 1, 0, 0},
        {"lines_flag_one_line", 1, 1, 2, 2, 0, true, false, {0, 2}, {0, 3}, 1, 0, 1},
        {"mode3_one_line", 1, 1, 0, 0, 3, false, false, {0, 0}, {0, 1}, 1, 0, 1},
        {"mode2_all_columns_whole_lines", 0, 2, 0, 1, 2, false, false, {0, 0}, {0, 2}, 1, 0, 0},
        {"mode2_all_columns_lines_flag", 0, 2, 0, 1, 2, true, false, {0, 0}, {0, 2}, 1, 0, 1},
        {"mode2_all_columns_to_last_line", 0, 2, 1, 3, 2, false, false, {0, 1}, {8, 3}, 1, 0, 0},
        {"mode2_box_over_columns", 1, 1, 0, 2, 2, false, false, {2, 0}, {5, 2}, 1, 1, 0},
        {"mode2_all_columns_box_flag", 0, 2, 0, 1, 2, false, true, {0, 0}, {4, 1}, 1, 1, 0},
        {"mode2_box_past_columns_reaches_line_ends", 1, 5, 0, 1, 2, false, true, {2, 0}, {4, 1}, 1, 1, 0},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without a selection. The calls are cleared only after this, because
        // deselecting goes through the hooks too and would otherwise be the first call on the
        // list.
        pane.hooks.EditDeselect();
        pane.hooks.m_calls.clear();
        EXPECT_EQ(pane.core.SelectCellRangeCore(pane.hooks, c.c1, c.c2, c.l1, c.l2, false, c.mode, c.lines, c.box), 0);
        ExpectPos(pane.data.m_ptSelStart, c.start, "anchor");
        ExpectPos(pane.data.m_ptSelEnd, c.end, "end");
        EXPECT_EQ(pane.data.m_bSel, c.sel);
        EXPECT_EQ(pane.data.m_bBox, c.box_);
        EXPECT_EQ(pane.data.m_bLine, c.line);
        // All these shapes fit into one start and end, so no array of selections may be made.
        EXPECT_EQ(pane.data.m_pSelArray, nullptr);
        ExpectPos(pane.data.m_ptLogicalCaret, c.end, "caret at the end");
        EXPECT_EQ(pane.hooks.m_calls.front(), "SearchDeselect");
        EXPECT_EQ(pane.hooks.m_calls.back(), "TextEdited 4");
    }
}

// A box's ends are the view columns of the separators: cells sit 10 columns apart.
TEST_F(CellRange, BoxEndsAreViewColumnsOfTheSeparators)
{
    pane.core.SelectCellRangeCore(pane.hooks, 1, 1, 0, 2, false, 2, false, false);
    EXPECT_TRUE(pane.data.m_bBox);
    EXPECT_EQ(doc.LogicalToView(pane.data.m_ptSelStart, false, false).x, 10);
    EXPECT_EQ(doc.LogicalToView(pane.data.m_ptSelEnd, false, false).x, 20);
}

TEST_F(CellRange, CellModeSetsTheCellsAndTheCaret)
{
    doc.m_bCsvCellMode = 1;
    // A text selection is set up beforehand to show that selecting cells in cell mode leaves it
    // alone.
    pane.data.m_ptSelStart = {1, 1};
    pane.data.m_ptSelEnd = {3, 1};
    pane.data.m_bSel = 1;
    pane.core.SelectCellRangeCore(pane.hooks, 2, 0, 1, 3, true, 0, false, false);
    ExpectPos(pane.data.m_ptCell, {0, 1}, "current cell");
    ExpectPos(pane.data.m_ptCellAnchor, {2, 3}, "anchor cell");
    EXPECT_EQ(pane.data.m_nSelColFirst, 0);
    EXPECT_EQ(pane.data.m_nSelColLast, 2);
    EXPECT_EQ(pane.data.m_nRememberedCellX, 0);
    ExpectPos(pane.data.m_ptLogicalCaret, {6, 3}, "caret at the start of the anchor cell");
    EXPECT_FALSE(pane.hooks.Called("EditDeselect")) << "the character selection stays";
    EXPECT_TRUE(pane.data.m_bSel);
    doc.m_bCsvCellMode = 0;
}

TEST_F(CellRange, EveryCellOnSeveralLines)
{
    pane.core.SelectCellRangeCore(pane.hooks, 2, 1, 0, 3, false, 0, false, false);
    ASSERT_NE(pane.data.m_pSelArray, nullptr);
    // The expected array comes from reading each line on its own with the range form, so it shares
    // the cell scanner with the tested code but not the way the cells are gathered.
    const std::vector<CSel> want = ModelCells(*GetSVFromMode(doc.m_nCsvMode), {u"a,bb,ccc", u"dd,e", u"f,gg,h", u"iii,j,kk"},
                                              0, 3, 1, 2);
    EXPECT_EQ(Describe(*pane.data.m_pSelArray), Describe(want));
    EXPECT_EQ(pane.data.m_pSelArray->size(), 7u) << "line 1 has no third cell";
    ExpectPos(pane.data.m_ptSelStart, {2, 0}, "anchor: the top-most cell's start");
    ExpectPos(pane.data.m_ptSelEnd, {8, 3}, "end: the bottom-most cell's end");
    EXPECT_TRUE(pane.data.m_bBox);
    EXPECT_TRUE(pane.data.m_bSel);
    EXPECT_EQ(pane.data.m_iCurSel, -1);
}

// Lines asked for past the document's end have no cells (and need no room).
TEST_F(CellRange, LinesPastTheEndHaveNoCells)
{
    pane.core.SelectCellRangeCore(pane.hooks, 0, 1, 2, 100000000, false, 0, false, false);
    ASSERT_NE(pane.data.m_pSelArray, nullptr);
    const std::vector<CSel> want = ModelCells(*GetSVFromMode(doc.m_nCsvMode), {u"a,bb,ccc", u"dd,e", u"f,gg,h", u"iii,j,kk"},
                                              2, 3, 0, 1);
    EXPECT_EQ(Describe(*pane.data.m_pSelArray), Describe(want));
    EXPECT_FALSE(pane.hooks.Called("NoMemory"));
}

// A hiding filter leaves its lines out of the cells.
TEST_F(CellRange, HiddenLinesGiveNoCells)
{
    SetFilterInForce(doc, true);
    doc.m_bFilterOff = 0;
    doc.GetStrLine(2)->m_byFlags |= LINE_HIDDEN;
    // Makes sure the line really counts as hidden. Without that the checks below would test
    // nothing.
    ASSERT_TRUE(doc.IsHiddenLine(2));
    pane.core.SelectCellRangeCore(pane.hooks, 0, 0, 0, 3, false, 0, false, false);
    ASSERT_NE(pane.data.m_pSelArray, nullptr);
    for (const CSel& s : *pane.data.m_pSelArray)
        EXPECT_NE(s.m_nStartLine, 2);
    // The loop above would also pass on an empty array. The count shows that the other three lines
    // kept their cell.
    EXPECT_EQ(pane.data.m_pSelArray->size(), 3u);
    SetFilterInForce(doc, false);
}

class CellRangeStorage : public ::testing::TestWithParam<EDocStorage> {
protected:
    void SetUp() override
    {
        for (int i = 0; i < 30000; ++i) {
            // The first cell is quoted and contains a separator, so a scan that splits at every
            // comma would find wrong cells.
            std::u16string line = u"\"q" + ToU16(i) + u",x\"" + u",v" + ToU16(i % 97);
            if (i % 7 != 3)
                line += u",\"w\"\"" + ToU16(i % 13) + u"\"";
            if (i % 11 == 0)
                line += u",";
            m_lines.push_back(line);
        }
        std::u16string text;
        for (const std::u16string& line : m_lines)
            text += line + u"\r\n";
        // A fatal failure in SetUp keeps the test body from running, so no test works on a
        // document that was not filled.
        ASSERT_TRUE(FillDocument(doc, GetParam(), text, m_file));
        doc.Lay(modes.Add(u",", true, false), 3);
        // Every line ends with a line break, the last one too, which adds an empty line after the
        // 30000.
        ASSERT_EQ(doc.GetLineCount(), 30001);
        // Both are globals and keep their values from one test to the next, so each test starts by
        // resetting them.
        g_nHighestPart = -1;
        g_nFailingPart = -1;
    }
    static std::u16string ToU16(int n)
    {
        const std::string s = std::to_string(n);
        return std::u16string(s.begin(), s.end());
    }
    /// The per-cell selection of every line and columns 0-2 on this many threads.
    std::vector<CSel> Select(int threads, ov::HRESULT* status = nullptr)
    {
        // Lives until the function returns, so the limit covers the selection and is lifted again
        // before the caller goes on.
        CThreadLimit limit(threads);
        // A new pane for each call, so nothing of an earlier selection can show up in the result.
        CTestPane pane{doc};
        // At 1000 lines for a thread, 30000 lines would be enough for 30, so the thread limit of
        // 15 decides how many parts there are.
        pane.core.m_tuning.m_nLinesPerThread = 1000;
        pane.core.m_tuning.m_pfnCellPartFilled = &OnCellPartFilled;
        const ov::HRESULT hr = pane.core.SelectCellRangeCore(pane.hooks, 0, 2, 0, 29999, false, 1, false, false);
        if (status)
            *status = hr;
        // Copied into the fixture because the pane and its hooks are gone after the return.
        m_calls = pane.hooks.m_calls;
        m_bSel = pane.data.m_bSel;
        // A null array comes back as an empty vector, so a caller cannot tell the two apart from
        // the result alone.
        return pane.data.m_pSelArray ? *pane.data.m_pSelArray : std::vector<CSel>{};
    }
    CTestModes modes;
    CCsvViewDoc doc;
    std::unique_ptr<CTempTestFile> m_file;
    std::vector<std::u16string> m_lines;
    std::vector<std::string> m_calls;
    uint8_t m_bSel = 0;
};

TEST_P(CellRangeStorage, OneAndManyThreadsGiveTheModelsArray)
{
    const std::vector<CSel> want = ModelCells(*GetSVFromMode(doc.m_nCsvMode), m_lines, 0, 29999, 0, 2);
    const std::vector<CSel> one = Select(1);
    // Has to be read before the next selection: the mark only ever rises, and 15 threads would
    // hide the value that one thread left. One thread means a single part, number 0.
    EXPECT_EQ(g_nHighestPart.load(), 0);
    const std::vector<CSel> many = Select(15);
    EXPECT_EQ(g_nHighestPart.load(), 14) << "the range went to 15 parts";
    // The sizes are checked first and fatally, since the loop below uses the same index in all
    // three arrays.
    ASSERT_EQ(one.size(), want.size());
    ASSERT_EQ(many.size(), want.size());
    // Entries are compared one at a time, so a failure names the first wrong entry instead of
    // printing tens of thousands.
    for (size_t i = 0; i < want.size(); ++i) {
        ASSERT_EQ(Describe({one[i]}), Describe({want[i]})) << "one thread, entry " << i;
        ASSERT_EQ(Describe({many[i]}), Describe({want[i]})) << "15 threads, entry " << i;
    }
}

// Out of memory in any one part (the calling thread's or a worker's), or on one thread,
// leaves no multi-selection at all rather than some of the cells.
TEST_P(CellRangeStorage, AFailingPartLeavesNoArray)
{
    struct CASE {
        const char* name;
        int threads;
        int failing;
    };
    // With 15 threads the parts are 0 to 14. The workers take 0 to 13 and the calling thread the
    // last one, so both sides of the split get a failure, and a single thread gets one in part 0.
    const CASE cases[] = {{"one_thread", 1, 0}, {"first_worker", 15, 0}, {"middle_worker", 15, 7},
                          {"calling_thread", 15, 14}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        g_nFailingPart = c.failing;
        ov::HRESULT status = 0;
        const std::vector<CSel> got = Select(c.threads, &status);
        // The status is the out-of-memory HRESULT. It is cast to unsigned so that it can be
        // compared with the hexadecimal form.
        EXPECT_EQ(uint32_t(status), 0x8007000Eu);
        EXPECT_TRUE(got.empty());
        EXPECT_FALSE(m_bSel);
        EXPECT_TRUE(std::find(m_calls.begin(), m_calls.end(), "NoMemory") != m_calls.end());
    }
    // The number is global and would go on failing parts in any later selection that uses the same
    // callback.
    g_nFailingPart = -1;
}

// Runs both parameterized tests once for each storage. The last argument names the runs, so a
// failure shows which storage it came from.
INSTANTIATE_TEST_SUITE_P(Storages, CellRangeStorage, ::testing::ValuesIn(AllDocStorages),
                         [](const ::testing::TestParamInfo<EDocStorage>& info) { return DocStorageId(info.param); });

// A box over columns turned into a multi-selection fills per cell, and a failure there
// stops the conversion without a second report.
TEST_F(CellRange, BoxOverColumnsBecomesCells)
{
    pane.core.SelectCellRangeCore(pane.hooks, 1, 1, 0, 2, false, 2, false, false);
    pane.data.m_nSelColFirst = 1;
    pane.data.m_nSelColLast = 1;
    EXPECT_EQ(pane.core.SetSelArrayCore(pane.hooks, false), 0);
    ASSERT_NE(pane.data.m_pSelArray, nullptr);
    EXPECT_EQ(Describe(*pane.data.m_pSelArray), Describe({Sel(2, 2, 4, 2), Sel(3, 1, 4, 1), Sel(2, 0, 4, 0)}));

    pane.hooks.EditDeselect();
    pane.core.SelectCellRangeCore(pane.hooks, 1, 1, 0, 2, false, 2, false, false);
    pane.data.m_nSelColFirst = pane.data.m_nSelColLast = 1;
    // Set only now, after the conversion that has to succeed. Part 0 is certain to exist, however
    // few lines there are.
    pane.core.m_tuning.m_pfnCellPartFilled = &OnCellPartFilled;
    g_nFailingPart = 0;
    pane.hooks.m_calls.clear();
    // The conversion returns the abort status and not the out-of-memory one, since the shortage
    // has already been reported by the time it gives up. The single NoMemory call counted below
    // checks that.
    EXPECT_EQ(uint32_t(pane.core.SetSelArrayCore(pane.hooks, false)), 0x80004004u);
    EXPECT_EQ(pane.data.m_pSelArray, nullptr);
    EXPECT_EQ(std::count(pane.hooks.m_calls.begin(), pane.hooks.m_calls.end(), "NoMemory"), 1);
    g_nFailingPart = -1;
}

class VerticalSel : public ::testing::Test {
protected:
    void SetUp() override { doc.Fill({3, 0, 8, 5, 2, 9, 4, 6}); }
    CViewDoc doc;
    CTestPane pane{doc};
};

TEST_F(VerticalSel, OneCaretPerLine)
{
    struct CASE {
        const char* name;
        int32_t column;
        std::vector<int32_t> xs;  ///< carets of lines 6 down to 3
    };
    const CASE cases[] = {
        {"line_ends", -1, {4, 9, 2, 5}},
        {"line_starts", 0, {0, 0, 0, 0}},
        {"view_column_3", 3, {3, 3, 2, 3}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        pane.hooks.m_calls.clear();
        pane.core.VerticalSelectionCore(pane.hooks, c.column, 3, 7);
        ASSERT_NE(pane.data.m_pSelArray, nullptr);
        std::vector<CSel> want;
        for (int64_t line = 6; line >= 3; --line) {
            const int32_t x = c.xs[size_t(6 - line)];
            want.push_back(MakeSel({x, line}, {x, line}, {x, line}));
        }
        EXPECT_EQ(Describe(*pane.data.m_pSelArray), Describe(want));
        ExpectPos(pane.data.m_ptSelStart, {c.xs.back(), 3}, "anchor on the first line");
        ExpectPos(pane.data.m_ptSelEnd, {c.xs.front(), 6}, "end on the last line");
        ExpectPos(pane.data.m_ptLogicalCaret, {c.xs.front(), 6}, "caret");
        EXPECT_TRUE(pane.data.m_bBox);
        EXPECT_TRUE(pane.data.m_bSel);
        EXPECT_TRUE(pane.data.m_bKeepColumnTyping);
        EXPECT_EQ(pane.hooks.m_calls.front(), "EditDeselect");
    }
}

TEST_F(VerticalSel, EmptyRangeOrMultiSelectionOffChangesNothing)
{
    pane.data.m_ptSelStart = {1, 0};
    pane.data.m_ptSelEnd = {2, 0};
    pane.data.m_bSel = 1;
    pane.core.VerticalSelectionCore(pane.hooks, -1, 4, 4);
    pane.core.VerticalSelectionCore(pane.hooks, -1, 5, 2);
    const bool saved = g_HostSettings.m_bEnableMultiSel;
    g_HostSettings.m_bEnableMultiSel = false;
    // This range would be valid, so only the switched-off setting can stop it. The setting is
    // global and is put back before the checks.
    pane.core.VerticalSelectionCore(pane.hooks, -1, 0, 4);
    g_HostSettings.m_bEnableMultiSel = saved;
    // The message is evaluated only when the check fails, and then the list has at least one call,
    // so front() is never used on an empty list.
    EXPECT_TRUE(pane.hooks.m_calls.empty()) << pane.hooks.m_calls.front();
    EXPECT_EQ(pane.data.m_pSelArray, nullptr);
    EXPECT_TRUE(pane.data.m_bSel);
}

// Lines a filter hides get no caret; the anchor and the end stay on the range's lines.
TEST_F(VerticalSel, HiddenLinesGetNoCaret)
{
    SetFilterInForce(doc, true);
    doc.m_bFilterOff = 0;
    doc.GetStrLine(4)->m_byFlags |= LINE_HIDDEN;
    doc.GetStrLine(6)->m_byFlags |= LINE_HIDDEN;
    ASSERT_TRUE(doc.IsHiddenLine(6));
    doc.ReCalcPos(true, 0, -1, false);
    pane.core.VerticalSelectionCore(pane.hooks, -1, 3, 7);
    ASSERT_NE(pane.data.m_pSelArray, nullptr);
    EXPECT_EQ(Describe(*pane.data.m_pSelArray), Describe({Sel(9, 5, 9, 5), Sel(5, 3, 5, 3)}));
    ExpectPos(pane.data.m_ptSelStart, {5, 3}, "anchor");
    ExpectPos(pane.data.m_ptSelEnd, {9, 6}, "end: the bottom-most caret's index on the range's last line");
    SetFilterInForce(doc, false);
}

}  // namespace
