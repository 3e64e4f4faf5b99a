// The fill command, flash fill and the fill dialog's view side on real documents: the
// edge cases of each as tables, the refusals that change nothing, failures part-way that
// leave text, lines, layout and history as before, and a seeded model check of fills in
// every layout, mode and direction, each one undo step restoring text, caret and selection.

#include "core/document/basic_doc.h"
#include "core/document/cells/cell_scan.h"
#include "core/document/csv/auto_fill.h"
#include "core/document/csv/flash_fill.h"
#include "core/document/range_rewrite.h"
#include "core/document/str_line.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/kernels/kernel_types.h"
#include "core/runtime/psort/team.h"
#include "core/runtime/platform/files.h"
#include "core/runtime/platform/no_memory.h"
#include "core/view/fill_command.h"
#include "core/view/fill_series.h"
#include "tests/support/alloc/fixed_memory_load.h"
#include "tests/support/csv/csv_layout_double.h"
#include "tests/support/csv/test_modes.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/document/edit_driver.h"
#include "tests/support/document/source_change_fixture.h"
#include "tests/support/document/test_doc.h"
#include "tests/support/document/test_filter.h"
#include "tests/support/view/test_view_hooks.h"
#include "tests/view/alloc_failure.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::u16string>;
constexpr int BadArgument = int(0x80070057u);
constexpr int Refused = int(0x80004005u);
// A fill that would reach past the narrowed lines; a flash fill of a narrowed document.
constexpr int Narrowed = int(0xA0000019u);

std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

std::string Show(const Lines& lines)
{
    std::string out;
    for (const auto& l : lines)
        out += "[" + Narrow(l) + "]";
    return out;
}

std::u16string JoinLines(const Lines& lines)
{
    std::u16string text;
    for (size_t i = 0; i < lines.size(); ++i)
        text += (i ? u"\n" : u"") + lines[i];
    return text;
}

/// A pane over a document object of lines, plain or comma-separated, unmodified.
struct CPane {
    /// maxSingle > 0 caps the line array's first block (records), so that its records lie in
    /// chunks.
    CPane(const Lines& lines, bool csv, uint64_t maxSingle = 0, EDocStorage storage = EDocStorage::Memory)
        : hooks(core)
    {
        if (maxSingle)
            doc.m_aLines.m_nMaxSingle = maxSingle;
        ok = FillDocument(doc, storage, JoinLines(lines), file);
        if (csv) {
            doc.m_nCsvMode = modes.Add(u",", true, false);
            doc.m_anSepPos = {10, 20, 30, 40};
            doc.m_bCsvCellMode = 1;
        }
        doc.ClearStrLineModifiedFlag();
        doc.m_bModified = 0;
        core.m_pDoc = &doc;
        core.m_pData = &data;
    }
    ~CPane()
    {
        delete data.m_pSelArray;
        delete data.m_pSearchSelArray;
    }
    void Cells(CPointU anchor, CPointU cell)
    {
        data.m_ptCellAnchor = anchor;
        data.m_ptCell = cell;
    }
    void Select(CPointU anchor, CPointU end, bool box)
    {
        data.m_bSel = 1;
        data.m_bBox = box;
        data.m_ptSelStart = anchor;
        data.m_ptSelEnd = end;
        data.m_ptLogicalCaret = end;
    }
    /// One selection a line over columns [from, to) of the lines given top down.
    void Multi(const std::vector<int64_t>& topDown, int32_t from, int32_t to)
    {
        auto* sels = new std::vector<CSel>;
        for (auto it = topDown.rbegin(); it != topDown.rend(); ++it)
            sels->push_back(MakeSel({from, *it}, {to, *it}, {to, *it}));
        delete data.m_pSelArray;
        data.m_pSelArray = sels;
        data.m_bSel = 1;
        data.m_ptSelStart = SelStart(sels->back());
        data.m_ptSelEnd = SelEnd(sels->front());
        data.m_ptLogicalCaret = SelCaret(sels->front());
    }
    Lines Text()
    {
        Lines out;
        for (int64_t y = 0; y < doc.GetLineCount(); ++y)
            out.push_back(doc.RecordAt(y)->GetCString(&doc));
        return out;
    }
    int Fill(CPointU srcA, CPointU srcB, CPointU dstA, CPointU dstB, uint32_t flags, int64_t value = 0,
             uint8_t* option = nullptr)
    {
        int32_t message = 1;
        return core.AutoFillCore(hooks, srcA, srcB, dstA, dstB, flags, value, option, &message, std::nullopt);
    }

    CTestModes modes;
    CBasicDoc doc{nullptr, nullptr};
    std::unique_ptr<CTempTestFile> file;
    CViewData data;
    CViewCore core;
    CTestViewHooks hooks{core};
    bool ok = false;
};

/// Host settings of a test, restored afterwards.
struct CHostScope {
    CHostScope() : saved(g_HostSettings)
    {
        g_HostSettings.m_bEnableMultiSel = false;
        g_HostSettings.m_bCsvKeepNumOfColSame = false;
    }
    ~CHostScope() { g_HostSettings = saved; }
    decltype(g_HostSettings) saved;
};

/// Everything a failed fill must leave as it was.
struct CDocState {
    Lines text;
    int64_t lines;
    size_t undo, redo;
    std::vector<int32_t> sepPos;
    bool modified;
    bool operator==(const CDocState&) const = default;
};

CDocState StateOf(CPane& p)
{
    return {p.Text(), p.doc.GetLineCount(), p.doc.m_UndoList.Size(), p.doc.m_RedoList.Size(), p.doc.m_anSepPos,
            p.doc.m_bModified != 0};
}

/// What the user sees of the pane's caret, selection and cells.
struct CViewSeen {
    uint8_t sel, box;
    CPointU selStart, selEnd, caret, cellAnchor, cell;
    std::vector<CSel> sels;
};

CViewSeen SeenOf(CPane& p)
{
    const CViewData& d = p.data;
    return {d.m_bSel, d.m_bBox, d.m_ptSelStart, d.m_ptSelEnd, d.m_ptLogicalCaret, d.m_ptCellAnchor, d.m_ptCell,
            d.m_pSelArray ? *d.m_pSelArray : std::vector<CSel>{}};
}

std::string Describe(const CViewSeen& s)
{
    const auto at = [](CPointU p) { return "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")"; };
    std::string out = "sel " + std::to_string(s.sel) + " box " + std::to_string(s.box) + " " + at(s.selStart) + "-" +
                      at(s.selEnd) + " caret " + at(s.caret) + " cells " + at(s.cellAnchor) + "-" + at(s.cell);
    for (const CSel& sel : s.sels)
        out += " [" + at(SelStart(sel)) + "-" + at(SelEnd(sel)) + "]";
    return out;
}

// ---- The fill command's edge cases ------------------------------------------------------

struct CFillCase {
    const char* name;
    bool csv;
    Lines lines;
    std::function<void(CPane&)> setup;
    std::function<int(CPane&)> fill;
    Lines expected;
    int status;
};

TEST(FillCommand, EdgeCases)
{
    CHostScope host;
    // The commands' roads do not follow the machine's memory load.
    const ov::test::CFixedMemoryLoad fixedLoad;
    const std::vector<CFillCase> cases = {
        {"pulling the handle back clears the uncovered cells", true, {u"a", u"b", u"c", u"d"}, nullptr,
         [](CPane& p) { return p.Fill({0, 0}, {0, 3}, {0, 0}, {0, 1}, ovFillDefault); },
         {u"a", u"b", u"", u""}, 1},
        {"pulling the handle back clears the uncovered box rows", false, {u"ab", u"cd", u"ef"},
         [](CPane& p) { p.Select({0, 0}, {2, 2}, true); },
         [](CPane& p) { return p.Fill({0, 0}, {2, 2}, {0, 0}, {2, 0}, ovFillDefault); }, {u"ab", u"", u""}, 1},
        {"pulling the handle back within a line deletes the uncovered text", false, {u"abcd"},
         [](CPane& p) { p.Select({0, 0}, {4, 0}, false); },
         [](CPane& p) { return p.Fill({0, 0}, {4, 0}, {0, 0}, {2, 0}, ovFillDefault); }, {u"ab"}, 1},
        {"a destination equal to the source returns the mode", true, {u"1", u"2"}, nullptr,
         [](CPane& p) { return p.Fill({0, 0}, {0, 1}, {0, 1}, {0, 0}, ovFillSeries); }, {u"1", u"2"}, 2},
        {"ovFillRepeat fills every run of empty cells from the cell before it", true, {u"a", u"", u"", u"b", u""},
         nullptr, [](CPane& p) { return p.Fill({0, 0}, {0, 0}, {0, 0}, {0, 4}, ovFillCopy | ovFillRepeat); },
         {u"a", u"a", u"a", u"b", u"b"}, 1},
        {"ovFillDontOverwrite stops before the first full cell", true, {u"1", u"", u"", u"x", u""}, nullptr,
         [](CPane& p) { return p.Fill({0, 0}, {0, 0}, {0, 0}, {0, 4}, ovFillSeries | ovFillDontOverwrite); },
         {u"1", u"2", u"3", u"x", u""}, 2},
        {"three columns fill from their own examples", true, {u"1,a,x1", u"3,b,x2", u",,", u",,"}, nullptr,
         [](CPane& p) { return p.Fill({0, 0}, {2, 1}, {0, 0}, {2, 3}, ovFillDefault); },
         {u"1,a,x1", u"3,b,x2", u"5,a,x3", u"7,b,x4"}, 3},
        {"a single-example series going up passes its step to the next column", true, {u",", u",", u"5,20"},
         nullptr, [](CPane& p) { return p.Fill({0, 2}, {1, 2}, {0, 0}, {1, 2}, ovFillSeries); },
         {u"3,18", u"4,19", u"5,20"}, 2},
        {"a given step reaches every column", true, {u"1,10", u",", u","}, nullptr,
         [](CPane& p) { return p.Fill({0, 0}, {1, 0}, {0, 0}, {1, 2}, ovFillSeries, 5); },
         {u"1,10", u"6,15", u"11,20"}, 2},
        {"a fill below the last line adds the lines first", true, {u"7"}, nullptr,
         [](CPane& p) { return p.Fill({0, 0}, {0, 0}, {0, 0}, {0, 3}, ovFillSeries); },
         {u"7", u"8", u"9", u"10"}, 2},
        {"a fill right along a row", true, {u"Q1 2020,Q2 2020"}, nullptr,
         [](CPane& p) { return p.Fill({0, 0}, {1, 0}, {0, 0}, {3, 0}, ovFillDefault); },
         {u"Q1 2020,Q2 2020,Q3 2020,Q4 2020"}, 2},
        {"a box filled down below the end of a plain document", false, {u"x1"},
         [](CPane& p) { p.Select({0, 0}, {2, 0}, true); },
         [](CPane& p) { return p.Fill({0, 0}, {2, 0}, {0, 0}, {2, 2}, ovFillSeries); }, {u"x1", u"x2", u"x3"}, 2},
        {"a box of three lines filled up", false, {u"", u"", u"1", u"2", u"3"},
         [](CPane& p) { p.Select({0, 2}, {1, 4}, true); },
         [](CPane& p) { return p.Fill({0, 2}, {1, 4}, {0, 0}, {1, 4}, ovFillDefault); },
         {u"-1", u"0", u"1", u"2", u"3"}, 2},
        {"every selection's text filled rightward on its own line", false, {u"ab--", u"cd--"},
         [](CPane& p) { p.Multi({0, 1}, 0, 2); },
         [](CPane& p) { return p.Fill({0, 0}, {2, 1}, {0, 0}, {4, 1}, ovFillDefault); }, {u"abab", u"cdcd"}, 1},
        {"a multi-selection filled down", false, {u"x7", u"..", u".."}, [](CPane& p) { p.Multi({0}, 1, 2); },
         [](CPane& p) { return p.Fill({1, 0}, {2, 0}, {1, 0}, {2, 2}, ovFillSeries); }, {u"x7", u".8", u".9"}, 2},
        {"a line's text copied rightward", false, {u"ab"}, [](CPane& p) { p.Select({0, 0}, {2, 0}, false); },
         [](CPane& p) { return p.Fill({0, 0}, {2, 0}, {0, 0}, {7, 0}, ovFillDefault); }, {u"abababa"}, 1},
        // The examples are the cells as stored: a quoted cell is copied or continued with
        // its quotes (unquoted, its separator would split it into two cells).
        {"a quoted cell copied down keeps its quotes", true, {u"\"a,b\"", u"", u""}, nullptr,
         [](CPane& p) { return p.Fill({0, 0}, {0, 0}, {0, 0}, {0, 2}, ovFillCopy); },
         {u"\"a,b\"", u"\"a,b\"", u"\"a,b\""}, 1},
        {"a quoted cell with a number continues quoted", true, {u"\"a,1\"", u"", u""}, nullptr,
         [](CPane& p) { return p.Fill({0, 0}, {0, 0}, {0, 0}, {0, 2}, ovFillSeries); },
         {u"\"a,1\"", u"\"a,2\"", u"\"a,3\""}, 2},
        {"a quoted cell with a doubled quote copied right keeps it", true, {u"\"x \"\"q\"\"\""}, nullptr,
         [](CPane& p) { return p.Fill({0, 0}, {0, 0}, {0, 0}, {1, 0}, ovFillCopy); },
         {u"\"x \"\"q\"\"\",\"x \"\"q\"\"\""}, 1},
        {"a pulled-back fill with repeat takes the last full cell as stored", true, {u"\"a,1\"", u"", u"x", u""},
         nullptr, [](CPane& p) { return p.Fill({0, 0}, {0, 0}, {0, 0}, {0, 3}, ovFillCopy | ovFillRepeat); },
         {u"\"a,1\"", u"\"a,1\"", u"x", u"x"}, 1},
    };
    for (const CFillCase& c : cases) {
        CPane pane(c.lines, c.csv);
        ASSERT_TRUE(pane.ok) << c.name;
        if (c.setup)
            c.setup(pane);
        const CDocState before = StateOf(pane);
        EXPECT_EQ(c.fill(pane), c.status) << c.name;
        EXPECT_EQ(Show(pane.Text()), Show(c.expected)) << c.name;
        if (pane.Text() != before.text) {
            // One Undo puts the text (and the line count) back.
            ASSERT_TRUE(UndoOnce(pane.doc, false)) << c.name;
            EXPECT_EQ(Show(pane.Text()), Show(before.text)) << "one Undo restores: " << c.name;
            EXPECT_EQ(pane.doc.GetLineCount(), before.lines) << c.name;
            ASSERT_TRUE(UndoOnce(pane.doc, true)) << c.name;
            EXPECT_EQ(Show(pane.Text()), Show(c.expected)) << "Redo fills again: " << c.name;
        } else {
            EXPECT_TRUE(StateOf(pane) == before) << "nothing changed: " << c.name;
        }
    }
}

// A row fill that shortens the cells before the active cell keeps the caret at that cell
// (it stood past the shortened line's end); one Undo gives the old place back.
TEST(FillCommand, ARowFillKeepsTheCaretAtTheActiveCell)
{
    CHostScope host;
    CPane pane({u"abcdef,ghijkl,y"}, true);
    pane.Cells({2, 0}, {2, 0});
    pane.data.m_ptLogicalCaret = pane.doc.CellToLogical({2, 0}, nullptr);
    ASSERT_EQ(pane.data.m_ptLogicalCaret.x, 14);
    EXPECT_EQ(pane.Fill({2, 0}, {2, 0}, {0, 0}, {2, 0}, ovFillCopy), 1);
    EXPECT_EQ(Show(pane.Text()), "[y,y,y]");
    EXPECT_TRUE(PosEqual(pane.data.m_ptLogicalCaret, {4, 0})) << pane.data.m_ptLogicalCaret.x;
    CPointU caret{-1, -1};
    ASSERT_TRUE(UndoOnce(pane.doc, false, &caret));
    EXPECT_EQ(Show(pane.Text()), "[abcdef,ghijkl,y]");
}

TEST(FillCommand, ADoubleClickFillsDownToBeforeTheFirstFullCellAndSelectsTheRange)
{
    CHostScope host;
    CPane pane({u"1,a", u",", u",", u"x,", u","}, true);
    pane.Cells({0, 0}, {0, 0});
    uint8_t option = 9;
    const int status = pane.core.AutoFillDragCore(pane.hooks, {0, 0}, {0, 0}, ovFillExpandSelection, true, false, true,
                                                  false, false, &option, std::nullopt);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(Show(pane.Text()), "[1,a][1,][1,][x,][,]");
    EXPECT_EQ(option, 3) << "the example held a number";
    // The filled range is the cell selection.
    EXPECT_TRUE(pane.hooks.Called("JumpToCell (0,0) 1 0"));
    EXPECT_TRUE(pane.hooks.Called("JumpToCell (0,2) 0 0"));
    EXPECT_EQ(pane.data.m_ptCell.y, 2);
    EXPECT_EQ(pane.data.m_ptCellAnchor.y, 0);
}

// The range a double-click fill selects ends on the last line it filled that the filter
// shows (the far line it reached may be hidden: a selection ending there would stand on a
// line the user cannot see), in cells and in text, downward and upward.
TEST(FillCommand, TheRangeAFillSelectsEndsOnALineTheFilterShows)
{
    CHostScope host;
    struct CCase {
        const char* name;
        bool csv;
        Lines lines;
        std::vector<int64_t> hidden;
        std::function<int(CPane&)> fill;
        const char* called;  // csv: the second JumpToCell; text: the selection end's line
        int64_t endLine;
    };
    const std::vector<CCase> cases = {
        {"a double-click down cells", true, {u"1,a", u",", u",", u",", u","}, {3, 4},
         [](CPane& p) {
             p.Cells({0, 0}, {0, 0});
             uint8_t option = 0;
             return p.core.AutoFillDragCore(p.hooks, {0, 0}, {0, 0}, ovFillExpandSelection, true, false, true, false,
                                            false, &option, std::nullopt);
         },
         "JumpToCell (0,2) 0 0", 2},
        {"cells up", true, {u",", u",", u",", u"1,a"}, {0},
         [](CPane& p) {
             p.Cells({0, 3}, {0, 3});
             return p.Fill({0, 3}, {0, 3}, {0, 0}, {0, 3}, ovFillCopy | ovFillExpandSelection);
         },
         "JumpToCell (0,1) 1 0", 3},
        {"a box down", false, {u"1", u"", u"", u"", u""}, {4},
         [](CPane& p) {
             p.Select({0, 0}, {1, 0}, true);
             return p.Fill({0, 0}, {1, 0}, {0, 0}, {1, 4}, ovFillCopy | ovFillExpandSelection);
         },
         nullptr, 3},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPane pane(c.lines, c.csv);
        SetFilterInForce(pane.doc, true);
        for (const int64_t y : c.hidden)
            pane.doc.RecordAt(y)->m_byFlags |= LINE_HIDDEN;
        EXPECT_GT(c.fill(pane), 0);
        if (c.csv) {
            EXPECT_TRUE(pane.hooks.Called(c.called)) << Show(pane.Text());
            EXPECT_FALSE(pane.doc.IsHiddenLine(pane.data.m_ptCell.y));
            EXPECT_FALSE(pane.doc.IsHiddenLine(pane.data.m_ptCellAnchor.y));
        } else {
            EXPECT_EQ(pane.data.m_ptSelEnd.y, c.endLine);
            EXPECT_EQ(pane.data.m_ptLogicalCaret.y, c.endLine);
        }
    }
}

TEST(FillCommand, TheSearchForAFullCellOnThePoolStopsWhereTheSerialOneDoes)
{
    CHostScope host;
    const int64_t saved = FillSearchParallelLines;
    std::mt19937 rng(20261230u);
    for (int round = 0; round < 40; ++round) {
        Lines lines(size_t(30 + rng() % 30), u",");
        lines[0] = u"1,5";
        // Full cells here and there below the source, in either column.
        for (int k = int(rng() % 3); k > 0; --k) {
            // A quoted empty cell holds its quotes: both searches count it as full.
            static const char16_t* const full[] = {u"x,", u",y", u"\"\",", u",\"\""};
            lines[1 + rng() % (lines.size() - 1)] = full[rng() % 4];
        }
        const int64_t far = int64_t(lines.size()) + int64_t(rng() % 5);
        Lines results[2];
        for (int parallel = 0; parallel < 2; ++parallel) {
            FillSearchParallelLines = parallel ? 4 : int64_t(1) << 40;
            CPane pane(lines, true);
            ASSERT_GE(pane.Fill({0, 0}, {1, 0}, {0, 0}, {1, far}, ovFillSeries | ovFillDontOverwrite), 0);
            results[parallel] = pane.Text();
        }
        EXPECT_EQ(Show(results[1]), Show(results[0])) << "round " << round;
    }
    FillSearchParallelLines = saved;
}

TEST(FillCommand, TheSearchForAFullCellOnThePoolCrossesChunksOfTheLineArray)
{
    // Records in chunks (the line array's first block capped), four workers: a full cell
    // just before, at and after a chunk's end, in a later chunk, or none; the fill below a
    // source line near a chunk's end must stop where the serial search stops, with the same
    // range selected, whether the run goes to the pool in blocks of 2, 3 or 100 lines or is
    // too short for it (16 chunks of lines).
    CHostScope host;
    const int64_t saved = FillSearchParallelLines;
    const int previousThreads = ParallelSortDetail::SetTeamThreadsForTest(4);
    Lines lines(4 * 4096 + 50, u",");
    lines[0] = u"1,5";
    int64_t per = 0;
    {
        CPane probe(lines, true, 4096);
        ASSERT_TRUE(probe.ok);
        per = probe.doc.m_aLines.m_nLinesPerChunk;
    }
    ASSERT_GT(per, 0) << "the records lie in chunks";
    struct CSelState {
        int64_t cellX, cellY, anchorX, anchorY;
        bool operator==(const CSelState&) const = default;
    };
    for (const int64_t source : {int64_t(0), per - 2}) {
        for (const int64_t full : {per - 1, per, per + 1, 2 * per - 1, 2 * per, 3 * per + 7, int64_t(-1)}) {
            if (full >= 0 && full <= source)
                continue;
            Lines input(lines.size(), u",");
            input[size_t(source)] = u"1,5";
            if (full >= 0)
                input[size_t(full)] = u"x,";
            const int64_t last = int64_t(input.size()) - 1;
            const auto run = [&](int64_t parallelLines, Lines& text, CSelState& sel) {
                FillSearchParallelLines = parallelLines;
                CPane pane(input, true, 4096);
                ASSERT_TRUE(pane.ok);
                ASSERT_EQ(pane.doc.m_aLines.m_nLinesPerChunk, per);
                ASSERT_GE(pane.Fill({0, source}, {0, source}, {0, source}, {0, last},
                                    ovFillSeries | ovFillDontOverwrite),
                          0);
                text = pane.Text();
                sel = {pane.data.m_ptCell.x, pane.data.m_ptCell.y, pane.data.m_ptCellAnchor.x,
                       pane.data.m_ptCellAnchor.y};
            };
            Lines serialText;
            CSelState serialSel{};
            run(int64_t(1) << 40, serialText, serialSel);
            // The expected end: the line before the full cell (or the last line) is filled, the
            // full cell and what follows it are not.
            const int64_t stop = full >= 0 ? full - 1 : last;
            EXPECT_NE(serialText[size_t(stop)], u",") << "source " << source << " full " << full;
            if (full >= 0) {
                EXPECT_EQ(serialText[size_t(full)], u"x,") << "source " << source << " full " << full;
                if (full < last) {
                    EXPECT_EQ(serialText[size_t(full + 1)], u",") << "source " << source << " full " << full;
                }
            }
            for (const int64_t parallelLines : {int64_t(32), int64_t(48), int64_t(1600), 16 * per}) {
                Lines text;
                CSelState sel{};
                run(parallelLines, text, sel);
                EXPECT_TRUE(text == serialText)
                    << "source " << source << " full " << full << " parallel lines " << parallelLines;
                EXPECT_TRUE(sel == serialSel)
                    << "source " << source << " full " << full << " parallel lines " << parallelLines;
            }
        }
    }
    ParallelSortDetail::SetTeamThreadsForTest(previousThreads);
    FillSearchParallelLines = saved;
}

TEST(FillCommand, TheFullCellTestOfTheSearchAgreesWithTheModesScanner)
{
    // Quoted cells (two quote characters), plain cells, escaped cells and a two-unit
    // separator; lines of up to 150 units (one, two and three windows of the match masks)
    // of letters, spaces, separators, quotes, backslashes and CR units, half of them
    // without a quote.
    const CSV modes[] = {TestMode(u",", true, false, false), TestMode(u",", true, true, false, u'\''),
                         TestMode(u"\t", false, false, false), TestMode(u",", false, false, true),
                         TestMode(u";;", true, false, false)};
    const std::u16string withQuotes = u"ab ,,,\t;\"'\\\r", withoutQuotes = u"ab ,,,,\t;\\\r";
    std::mt19937 rng(20261230u);
    for (const CSV& mode : modes) {
        for (int round = 0; round < 3000; ++round) {
            const std::u16string& units = rng() % 2 ? withQuotes : withoutQuotes;
            std::u16string line(size_t(rng() % 151), u'a');
            for (char16_t& u : line)
                u = units[rng() % units.size()];
            for (int32_t column : {0, 1, 2, 3, 5, 8, 30, 63, 64, 65, int32_t(rng() % 150)}) {
                int32_t length = 0;
                const bool expected = ScanCellSpan(mode, line.c_str(), int32_t(line.size()), column, column, length,
                                                   false, nullptr, nullptr) >= 0 &&
                                      length > 0;
                ASSERT_EQ(FillCellFull(mode, line.c_str(), int32_t(line.size()), column), expected)
                    << "mode " << Narrow(mode.m_szDelimiter) << " quote " << char(mode.m_chQ) << " column " << column
                    << " line [" << Narrow(line) << "]";
            }
        }
    }
}

TEST(FillCommand, TheDragTakesItsModeFromTheKeys)
{
    CHostScope host;
    struct CKeys {
        bool series, copy;
        const char* expected;
    };
    for (const CKeys k : {CKeys{true, false, "[5][6][7]"}, CKeys{false, true, "[5][5][5]"},
                          CKeys{false, false, "[5][5][5]"}}) {
        CPane pane({u"5", u"", u""}, true);
        pane.Cells({0, 0}, {0, 2});
        EXPECT_GT(pane.core.AutoFillDragCore(pane.hooks, {0, 0}, {0, 0}, 0, false, false, true, k.series, k.copy,
                                             nullptr, std::nullopt),
                  0);
        EXPECT_EQ(Show(pane.Text()), k.expected);
    }
}

TEST(FillCommand, GetFillDragPosGivesTheSelectionWithViewColumns)
{
    CHostScope host;
    CPane pane({u"abc", u"defgh"}, false);
    pane.Select({1, 0}, {4, 1}, true);
    CPointU top, bottom;
    pane.core.GetFillDragPos(top, bottom);
    EXPECT_EQ(top.y, 0);
    EXPECT_EQ(bottom.y, 1);
    EXPECT_EQ(top.x, 1);
    EXPECT_EQ(bottom.x, 4);
}

TEST(FillCommand, FindNonEmptyColumnUsesTheModesScanner)
{
    CTestModes modes;
    const CSV* mode = GetSVFromMode(modes.Add(u",", true, false));
    ASSERT_NE(mode, nullptr);
    const std::u16string line = u"a,\"\",\"x,y\",,b";
    const auto find = [&](int32_t first, int32_t last, bool forward) {
        return FindNonEmptyColumn(*mode, line.c_str(), int32_t(line.size()), first, last, forward);
    };
    EXPECT_EQ(find(1, 4, true), 1) << "a quoted empty cell holds its quotes";
    EXPECT_EQ(find(3, 9, true), 4);
    EXPECT_EQ(find(3, 3, true), -1);
    EXPECT_EQ(find(5, 9, true), -1) << "columns beyond the line's last cell are empty";
    EXPECT_EQ(find(3, 0, false), 2) << "the quoted separator does not split";
    EXPECT_EQ(find(2, 3, false), -1) << "first beyond last in the direction";
}

// ---- Refusals and failures part-way -----------------------------------------------------

TEST(FillCommand, RefusalsChangeNothing)
{
    CHostScope host;
    constexpr int64_t Far = int64_t(1) << 62;
    struct CRefusal {
        const char* name;
        bool csv;
        std::function<int(CPane&)> fill;
        int status;
    };
    const std::vector<CRefusal> cases = {
        {"a flag outside the known ones", true,
         [](CPane& p) { return p.Fill({0, 0}, {0, 0}, {0, 0}, {0, 2}, 0x800); }, BadArgument},
        {"a negative corner", true, [](CPane& p) { return p.Fill({0, 0}, {0, 0}, {0, -1}, {0, 2}, 0); }, BadArgument},
        {"a far corner at line 2^62", true, [](CPane& p) { return p.Fill({0, 0}, {0, 0}, {0, 0}, {0, Far}, 0); },
         BadArgument},
        {"a far corner at line 2^62 of a plain box", false,
         [](CPane& p) {
             p.Select({0, 0}, {1, 0}, true);
             return p.Fill({0, 0}, {1, 0}, {0, 0}, {1, Far}, 0);
         },
         BadArgument},
        {"a far column at 2^62 within a line", false,
         [](CPane& p) {
             p.Select({0, 0}, {1, 0}, false);
             return p.Fill({0, 0}, {1, 0}, {0, 0}, {Far, 0}, 0);
         },
         BadArgument},
        {"a vertical fill with another left column", true,
         [](CPane& p) { return p.Fill({0, 0}, {0, 0}, {1, 0}, {1, 2}, 0); }, BadArgument},
        {"flash fill of plain text", false, [](CPane& p) { return p.Fill({0, 0}, {0, 0}, {0, 0}, {0, 2}, 4); },
         BadArgument},
        {"a plain fill without a selection", false, [](CPane& p) { return p.Fill({0, 0}, {1, 0}, {0, 0}, {1, 2}, 0); },
         Refused},
        {"a cell edit that cannot end", true,
         [](CPane& p) {
             p.hooks.m_bCellFailsVerification = true;
             return p.Fill({0, 0}, {0, 0}, {0, 0}, {0, 2}, 0);
         },
         int(0x80004004u)},
    };
    for (const CRefusal& c : cases) {
        CPane pane({u"1", u"", u""}, c.csv);
        ASSERT_TRUE(pane.ok) << c.name;
        const CDocState before = StateOf(pane);
        EXPECT_EQ(c.fill(pane), c.status) << c.name;
        EXPECT_TRUE(StateOf(pane) == before) << c.name;
    }
}

// No fill makes a line longer than the longest line a document holds (a longer one would be
// read back as several lines): a column, a row, the text of one line, a flash fill and a
// plain-text box (copied or numbered, down and up, padded to the box) reach it exactly, and
// one unit more is refused with every line, the history and the modified flag as before.
TEST(FillCommand, NoFillMakesALineLongerThanTheLongestLine)
{
    CHostScope host;
    // The longest line is lowered for the table: its lines are small.
    constexpr int64_t Longest = 40;
    const CFillLongestLineForTest small(Longest);
    const auto xs = [](int64_t n) { return std::u16string(size_t(n), u'x'); };
    struct CCase {
        const char* name;
        bool csv;
        Lines lines;
        std::function<int(CPane&)> fill;
        int status;
        int64_t line = 0, length = 0;  // the length of a line after a fill that ran
    };
    const auto column = [](CPane& p) { return p.Fill({1, 0}, {1, 0}, {1, 0}, {1, 1}, ovFillSeries); };
    const auto row = [](int64_t far) {
        return [far](CPane& p) { return p.Fill({1, 0}, {1, 0}, {1, 0}, {far, 0}, ovFillSeries); };
    };
    const auto inLine = [](int64_t right) {
        return [right](CPane& p) {
            p.Select({Longest - 4, 0}, {Longest - 2, 0}, false);
            return p.Fill({Longest - 4, 0}, {Longest - 2, 0}, {Longest - 4, 0}, {right, 0}, ovFillCopy);
        };
    };
    const auto flash = [](CPane& p) {
        p.Cells({1, 0}, {1, 0});
        return p.core.FlashFillColumnCore(p.hooks, std::nullopt);
    };
    // A plain-text box of columns [left, right) on line `source`, filled to line `far`.
    const auto box = [](int64_t left, int64_t right, int64_t source, int64_t far, uint32_t how) {
        return [=](CPane& p) {
            p.Select({left, source}, {right, source}, true);
            return p.Fill({left, source}, {right, source}, {left, std::min(source, far)},
                          {right, std::max(source, far)}, how);
        };
    };
    const std::vector<CCase> cases = {
        {"a column up to the longest line", true, {u"a,1", xs(Longest - 2) + u","}, column, 2, 1, Longest},
        {"a column one unit past it", true, {u"a,1", xs(Longest - 1) + u","}, column, FillLineTooLong},
        {"a row up to the longest line", true, {xs(Longest - 4) + u",1"}, row(2), 2, 0, Longest},
        {"a row one cell past it", true, {xs(Longest - 4) + u",1"}, row(3), FillLineTooLong},
        {"the text of a line up to the longest line", false, {xs(Longest - 4) + u"ab"}, inLine(Longest), 1, 0,
         Longest},
        {"the text of a line one unit past it", false, {xs(Longest - 4) + u"ab"}, inLine(Longest + 1),
         FillLineTooLong},
        {"a flash fill one unit past it", true, {u"ab,ab", xs(Longest / 2) + u","}, flash, FillLineTooLong},
        // Box rows: what stays of the line, the spaces up to the box and the text.
        {"a box series down up to the longest line", false, {u"9" + xs(Longest - 1), u"." + xs(Longest - 2)},
         box(0, 1, 0, 1, ovFillSeries), 2, 1, Longest},
        {"a box series down one unit past it", false, {u"9" + xs(Longest - 1), u"." + xs(Longest - 1)},
         box(0, 1, 0, 1, ovFillSeries), FillLineTooLong},
        {"a box series down onto a short line, padded up to it", false, {xs(Longest - 2) + u"9", u""},
         box(Longest - 2, Longest - 1, 0, 1, ovFillSeries), 2, 1, Longest},
        {"a box series down onto a short line, padded past it", false, {xs(Longest - 1) + u"9", u""},
         box(Longest - 1, Longest, 0, 1, ovFillSeries), FillLineTooLong},
        {"a box series up one unit past it", false, {u"." + xs(Longest - 1), u"." + xs(Longest - 1), u"1"},
         box(0, 1, 2, 0, ovFillSeries), FillLineTooLong},
        {"a box series up to the longest line", false, {u"." + xs(Longest - 2), u"." + xs(Longest - 1), u"1"},
         box(0, 1, 2, 0, ovFillSeries), 2, 0, Longest},
        {"a box copied down onto a short line, padded up to it", false, {xs(Longest - 2) + u"ab", u""},
         box(Longest - 2, Longest, 0, 1, ovFillCopy), 1, 1, Longest},
        {"a box copied down over a tab, past it", false, {u"ab", u"\t" + xs(Longest - 1)},
         box(0, 2, 0, 1, ovFillCopy), FillLineTooLong},
        {"a box copied up over a tab, past it", false, {u"\t" + xs(Longest - 1), u"ab"}, box(0, 2, 1, 0, ovFillCopy),
         FillLineTooLong},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPane pane(c.lines, c.csv);
        ASSERT_TRUE(pane.ok);
        const CDocState before = StateOf(pane);
        EXPECT_EQ(c.fill(pane), c.status);
        if (c.status < 0) {
            EXPECT_TRUE(StateOf(pane) == before) << "nothing changed";
            // Told here or, when the writer did not, by the command from the status.
            EXPECT_LE(pane.hooks.CallsOf("ReportError").size(), 1u) << "never told twice";
        } else {
            EXPECT_EQ(pane.doc.GetLineLength(c.line, true), c.length);
        }
    }
}

// The fills are held to the longest line a document really holds (MaxLineUnits units): one
// unit past it is refused.
TEST(FillCommand, TheLongestLineIsTheLongestADocumentHolds)
{
    CHostScope host;
    EXPECT_EQ(FillLongestLine(), int64_t(MaxLineUnits));
    {
        const CFillLongestLineForTest small(10);
        EXPECT_EQ(FillLongestLine(), 10);
    }
    EXPECT_EQ(FillLongestLine(), int64_t(MaxLineUnits)) << "put back when the scope ends";
    CPane pane({u"a,1", std::u16string(size_t(MaxLineUnits) - 1, u'x') + u","}, true);
    ASSERT_TRUE(pane.ok);
    const std::u16string before = pane.doc.RecordAt(1)->GetCString(&pane.doc);
    EXPECT_EQ(pane.Fill({1, 0}, {1, 0}, {1, 0}, {1, 1}, ovFillSeries), FillLineTooLong);
    EXPECT_TRUE(pane.doc.RecordAt(1)->GetCString(&pane.doc) == before);
}

// The cell writers work on each line by itself: in a mode whose quotes may hold a line
// break, a fill of cells or a flash fill whose lines a record running over several lines
// reaches would cut the record, and is refused in words before anything changes. Flash fill
// reads its examples and writes the lines below them: a record above the examples refuses
// nothing. A mode whose quotes hold no line break reads every line as a row of its own: the
// same lines are filled line by line.
TEST(FillCommand, AFillOfCellsThatWouldCutARecordOverSeveralLinesIsRefused)
{
    CHostScope host;
    constexpr int OverLines = int(0xA00000A4u);
    const Lines record{u"1,\"a", u"b\",x", u","};
    const Lines names{u"Ann,Ann", u"1,\"a", u"b\",", u"Bob,Bob", u"Cy,"};
    struct CCase {
        const char* name;
        const Lines& lines;
        bool breaksInQuotes;
        std::function<int(CPane&)> fill;
        int status;
        const char* text = "";  // after a fill that ran
    };
    const auto flash = [](CPointU example, int64_t last) {
        return [=](CPane& p) { return p.Fill(example, example, example, {example.x, last}, ovFlashFill); };
    };
    const auto column = [](CPane& p) { return p.Fill({0, 0}, {0, 0}, {0, 0}, {0, 2}, ovFillSeries); };
    const std::vector<CCase> cases = {
        {"a column down over the record", record, true, column, OverLines},
        {"a row on the record's second line", record, true,
         [](CPane& p) { return p.Fill({1, 1}, {1, 1}, {1, 1}, {3, 1}, ovFillCopy); }, OverLines},
        {"a column up into the record", record, true,
         [](CPane& p) { return p.Fill({0, 2}, {0, 2}, {0, 1}, {0, 2}, ovFillCopy); }, OverLines},
        {"a flash fill over the record", names, true, flash({1, 0}, 4), OverLines},
        {"a flash fill below it", names, true, flash({1, 3}, 4), 4, "[Ann,Ann][1,\"a][b\",][Bob,Bob][Cy,Cy]"},
        {"a column where quotes hold no line break", record, false, column, 2, "[1,\"a][2,x][3,]"},
        {"a flash fill where quotes hold no line break", names, false, flash({1, 0}, 4), 4,
         "[Ann,Ann][1,1][b\",\"b\"\"\"][Bob,Bob][Cy,Cy]"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPane pane(c.lines, true);
        ASSERT_TRUE(pane.ok);
        if (c.breaksInQuotes)
            pane.doc.m_nCsvMode = pane.modes.AddMode(TestMode(u",", true, true, false));
        const CDocState before = StateOf(pane);
        EXPECT_EQ(c.fill(pane), c.status);
        if (c.status < 0) {
            EXPECT_TRUE(StateOf(pane) == before) << Show(pane.Text());
        } else {
            EXPECT_EQ(Show(pane.Text()), c.text);
        }
    }
}

// The check for records over several lines shows the document's edit progress over a large
// block; its Stop ends the fill with everything as it was and nothing told.
TEST(FillCommand, StopDuringTheCheckForRecordsOverLinesChangesNothing)
{
    CHostScope host;
    const int64_t saved = FillRecordCheckProgressLines;
    FillRecordCheckProgressLines = 3;
    // The user's Stop, as the progress window answers a poll after it was pressed.
    struct CStopped : CDocProgress {
        bool stop = false;
        bool CheckCancel() override { return !stop; }
    } progress;
    // The block of four lines, and a row on the last line where a cell may run over three
    // lines: one line, but the check reads the three above it too (a record that starts
    // among them may reach it), so it shows the progress as well. Either way the progress
    // counts four lines.
    struct CCase {
        const char* name;
        int linesCell;
        CPointU srcA, srcB, dstA, dstB;
        const char* text;
    };
    const CCase cases[] = {
        {"a column", 1, {0, 0}, {0, 0}, {0, 0}, {0, 3}, "[1,a][1,b][1,\"c\"][1,d]"},
        {"a row on the last line", 3, {1, 3}, {1, 3}, {1, 3}, {2, 3}, "[1,a][,b][,\"c\"][,d,d]"},
    };
    for (const CCase& c : cases) {
        for (const bool stop : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (stop ? ", stopped" : ", run"));
            CPane pane({u"1,a", u",b", u",\"c\"", u",d"}, true);
            pane.doc.m_nCsvMode = pane.modes.AddMode(TestMode(u",", true, true, false, u'"', c.linesCell));
            pane.doc.m_pEditProgress = &progress;
            progress.stop = stop;
            progress.m_wTitle = 0;
            progress.m_nTotal = 0;
            const CDocState before = StateOf(pane);
            const int status = pane.Fill(c.srcA, c.srcB, c.dstA, c.dstB, ovFillCopy);
            pane.doc.m_pEditProgress = nullptr;
            EXPECT_EQ(progress.m_wTitle, 541) << "the progress was begun with the fill's title";
            if (stop) {
                EXPECT_EQ(progress.m_nTotal, 4) << "the lines the check reads";
                EXPECT_EQ(status, int(0x80004004u));
                EXPECT_TRUE(StateOf(pane) == before) << Show(pane.Text());
                EXPECT_TRUE(std::none_of(pane.hooks.m_calls.begin(), pane.hooks.m_calls.end(),
                                         [](const std::string& call) { return call.rfind("ReportError", 0) == 0; }))
                    << "a Stop is not told";
            } else {
                EXPECT_GT(status, 0);
                EXPECT_EQ(Show(pane.Text()), c.text);
            }
        }
    }
    FillRecordCheckProgressLines = saved;
}

// The check for records over several lines reads lines of a file read in place: another
// program that cuts the file while the check walks it (here at the walk's first poll of the
// progress, before it reads a line) leaves its reads of the lost pages untrustworthy. The
// fill is refused with the file-changed status, told once, with nothing changed; a fill of
// the same lines over the unchanged file runs.
TEST(FillCommand, AFileChangedOnDiskDuringTheCheckForRecordsOverLinesIsRefusedWithNothingChanged)
{
    CHostScope host;
    const int64_t saved = FillRecordCheckProgressLines;
    FillRecordCheckProgressLines = 3;
    constexpr int64_t Count = 5000;
    Lines lines{u"1,a"};
    lines.resize(size_t(Count), u",b");
    struct CCutting : CDocProgress {
        std::string path;
        bool cut = false;
        bool CheckCancel() override
        {
            if (cut) {
                cut = false;
                EXPECT_EQ(::truncate(path.c_str(), 100), 0);
            }
            return true;
        }
    } progress;
    for (const bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "cut" : "unchanged");
        CPane pane(lines, true, 0, EDocStorage::Utf8File);
        ASSERT_TRUE(pane.ok);
        ASSERT_TRUE(pane.doc.ReadsLinesInPlace());
        pane.doc.m_nCsvMode = pane.modes.AddMode(TestMode(u",", true, true, false));
        progress.path = Narrow(pane.file->m_path);
        progress.cut = cut;
        pane.doc.m_pEditProgress = &progress;
        pane.Cells({0, 0}, {0, 0});
        const CDocState before = StateOf(pane);
        const int status = pane.Fill({0, 0}, {0, 0}, {0, 0}, {0, Count - 1}, ovFillCopy);
        pane.doc.m_pEditProgress = nullptr;
        if (cut) {
            EXPECT_EQ(status, int(0x8007001Eu));
            EXPECT_TRUE(StateOf(pane) == before);
            EXPECT_EQ(pane.hooks.CallsOf("ReportError"), std::vector<std::string>{"ReportError 2147942430"});
        } else {
            EXPECT_EQ(status, 1);
            EXPECT_EQ(Narrow(pane.doc.RecordAt(Count - 1)->GetCString(&pane.doc)), "1,b");
        }
    }
    FillRecordCheckProgressLines = saved;
}

// A line of the temporary line file that the file no longer gives back, met by the check
// for records over several lines: the fill is refused in the words of that file's loss (not
// a bare failure), told once, with nothing changed.
TEST(FillCommand, ALostLineOfTheTemporaryFileInTheCheckForRecordsOverLinesIsToldInItsWords)
{
    CHostScope host;
    CPane pane({u"1,a", u",b", u",\"c\"", u",d"}, true, 0, EDocStorage::TempFile);
    ASSERT_TRUE(pane.ok);
    ASSERT_TRUE(pane.doc.UsesTempFile());
    pane.doc.m_nCsvMode = pane.modes.AddMode(TestMode(u",", true, true, false));
    CStrLineFile& store = pane.doc.m_TempLineFile;
    store.Flush(true);
    ASSERT_EQ(::ftruncate(ov::FileDescriptor(store.m_hFile), 0), 0);
    bool stored = false;
    for (int64_t y = 0; y < 4; ++y)
        stored = stored || !pane.doc.RecordAt(y)->InMemory();
    ASSERT_TRUE(stored) << "every line is held in memory";
    pane.Cells({0, 0}, {0, 0});
    const size_t undo = pane.doc.m_UndoList.Size();
    EXPECT_EQ(pane.Fill({0, 0}, {0, 0}, {0, 0}, {0, 3}, ovFillCopy), int(ov::E_LINE_FILE_UNREADABLE));
    EXPECT_EQ(pane.hooks.CallsOf("ReportError"),
              std::vector<std::string>{"ReportError " + std::to_string(uint32_t(ov::E_LINE_FILE_UNREADABLE))});
    EXPECT_EQ(pane.doc.m_UndoList.Size(), undo);
    EXPECT_FALSE(pane.doc.m_bModified);
}

// Memory running out at each allocation in turn of a fill that the check for records over
// several lines refuses (the record lies on the filled lines): every run ends before any
// change, and a run that ran out of memory says so once.
TEST(FillCommand, OutOfMemoryDuringTheCheckForRecordsOverLinesChangesNothingAndIsToldOnce)
{
    CHostScope host;
    const int64_t saved = FillRecordCheckProgressLines;
    FillRecordCheckProgressLines = 3;
    CDocProgress progress;
    int failed = 0, refused = 0;
    for (int64_t at = 1; at < 2000; ++at) {
        CPane pane({u"1,a", u",b", u",\"c", u"d\"", u","}, true);
        pane.doc.m_nCsvMode = pane.modes.AddMode(TestMode(u",", true, true, false));
        pane.doc.m_pEditProgress = &progress;
        pane.Cells({0, 0}, {0, 0});
        const CDocState before = StateOf(pane);
        int status = 0;
        bool spent = false;
        {
            CFailOneAllocation fail(at);
            // Memory running out outside the fill's own scopes is the caller's to tell.
            auto run = [&] { status = pane.Fill({0, 0}, {0, 0}, {0, 0}, {0, 4}, ovFillCopy); };
            if (!ov::CallCatchNoMemory(run))
                status = FillNoMemory - 1;
            spent = CFailOneAllocation::Spent();
        }
        pane.doc.m_pEditProgress = nullptr;
        EXPECT_TRUE(StateOf(pane) == before) << "allocation " << at << ": " << Show(pane.Text());
        if (!spent) {
            EXPECT_EQ(status, int(0xA00000A4u)) << "the record over lines is found";
            break;
        }
        if (status == int(0xA00000A4u))
            ++refused;
        if (status != FillNoMemory)
            continue;
        ++failed;
        EXPECT_EQ(pane.hooks.CallsOf("ReportError"), std::vector<std::string>{"ReportError 2147942414"})
            << "allocation " << at;
    }
    EXPECT_GT(failed, 0);
    FillRecordCheckProgressLines = saved;
}

TEST(FillCommand, AFailureInTheSecondColumnLeavesEverythingAsBefore)
{
    CHostScope host;
    // Column 0 repeats around its full cell at line 2 and writes lines 1 and 3; column 1
    // then meets the fault at line 2.
    CPane pane({u"a,b", u",", u"X,", u","}, true);
    const CDocState before = StateOf(pane);
    pane.doc.m_nAutoFillFaultForTest = uint8_t(EAutoFillFault::Store);
    pane.doc.m_nColumnFaultLine = 2;
    pane.doc.m_nColumnFaultStatus = Refused;
    EXPECT_EQ(pane.Fill({0, 0}, {1, 0}, {0, 0}, {1, 3}, ovFillCopy | ovFillRepeat), Refused);
    EXPECT_TRUE(StateOf(pane) == before) << Show(pane.Text());
    EXPECT_TRUE(pane.hooks.Called("ReportError " + std::to_string(uint32_t(Refused))));
    // The same fill without the fault writes both columns in one step.
    pane.doc.m_nAutoFillFaultForTest = 0;
    EXPECT_EQ(pane.Fill({0, 0}, {1, 0}, {0, 0}, {1, 3}, ovFillCopy | ovFillRepeat), 1);
    EXPECT_EQ(Show(pane.Text()), "[a,b][a,b][X,b][X,b]");
    ASSERT_TRUE(UndoOnce(pane.doc, false));
    EXPECT_EQ(Show(pane.Text()), Show(before.text));
    EXPECT_FALSE(UndoOnce(pane.doc, false)) << "the fill was one step";
}

TEST(FillCommand, RefusalsComeBeforeAnOpenCellEditEnds)
{
    CHostScope host;
    constexpr int64_t Far = int64_t(1) << 62;
    struct CCase {
        const char* name;
        std::function<void(CPane&)> setup;
        CPointU srcA, srcB, dstA, dstB;
        int status;
    };
    const std::vector<CCase> cases = {
        {"a far corner at line 2^62", nullptr, {0, 0}, {0, 0}, {0, 0}, {0, Far}, BadArgument},
        {"a far column at 2^62", nullptr, {0, 0}, {0, 0}, {0, 0}, {Far, 0}, BadArgument},
        {"a destination above the narrowed range", [](CPane& p) { p.doc.m_nRestrictTop = 1; }, {0, 1}, {0, 1},
         {0, 0}, {0, 1}, Narrowed},
        {"a destination below the narrowed range", [](CPane& p) { p.doc.m_nRestrictBottom = 2; }, {0, 0}, {0, 0},
         {0, 0}, {0, 2}, Narrowed},
        {"no lines added below a narrowed range", [](CPane& p) { p.doc.m_nRestrictBottom = 3; }, {0, 0}, {0, 0},
         {0, 0}, {0, 5}, Narrowed},
        {"no lines added below a last line the filter hides",
         [](CPane& p) {
             g_HostSettings.m_bFilterLimit = false;
             SetFilterInForce(p.doc, true);
             p.doc.RecordAt(2)->m_byFlags |= LINE_HIDDEN;
             p.doc.SetViewLines(0, p.doc.GetLineCount(), -1, false);
         },
         {0, 0}, {0, 0}, {0, 0}, {0, 5}, FillBelowHiddenLastLine},
    };
    for (const CCase& c : cases) {
        CPane pane({u"1", u"", u""}, true);
        if (c.setup)
            c.setup(pane);
        pane.Cells({0, 0}, {0, 0});
        pane.data.m_bCellEdit = 1;
        const CDocState before = StateOf(pane);
        EXPECT_EQ(pane.Fill(c.srcA, c.srcB, c.dstA, c.dstB, ovFillSeries), c.status) << c.name;
        EXPECT_TRUE(StateOf(pane) == before) << c.name;
        EXPECT_FALSE(pane.hooks.Called("DoCsvEdit 0")) << c.name;
        EXPECT_EQ(pane.data.m_bCellEdit, 1) << "the cell edit stays open: " << c.name;
    }
    // Inside the narrowed range the fill runs; a range open below may add lines.
    CPane pane({u"0", u"1", u""}, true);
    pane.doc.m_nRestrictTop = 1;
    pane.Cells({0, 1}, {0, 1});
    EXPECT_EQ(pane.Fill({0, 1}, {0, 1}, {0, 1}, {0, 3}, ovFillSeries), 2);
    EXPECT_EQ(Show(pane.Text()), "[0][1][2][3]");
}

TEST(FillCommand, AFailureAfterAWriteWithoutOldTextLeavesTheDocumentModified)
{
    struct CCase {
        const char* name;
        bool historyOff;
        unsigned maxUndoLines;
        size_t prompts;
    };
    const CCase cases[] = {
        {"history off", true, 0x7FFFFFFE, 0},
        {"a block too large to undo, the user going on", false, 2, 1},
    };
    for (const CCase& c : cases) {
        CHostScope host;
        g_HostSettings.m_nMaxUndoLines = c.maxUndoLines;
        CScriptedPrompt prompt;
        // Column 0 writes lines 1 and 3; column 1 then meets the fault at line 2.
        CPane pane({u"a,b", u",", u"X,", u","}, true);
        pane.doc.m_pPrompt = &prompt;
        pane.doc.GetEditState().m_bHistoryOff = c.historyOff;
        const Lines before = pane.Text();
        pane.doc.m_nAutoFillFaultForTest = uint8_t(EAutoFillFault::Store);
        pane.doc.m_nColumnFaultLine = 2;
        pane.doc.m_nColumnFaultStatus = Refused;
        // Answered in words that say the written lines stay, not in the refusal's own.
        EXPECT_EQ(pane.Fill({0, 0}, {1, 0}, {0, 0}, {1, 3}, ovFillCopy | ovFillRepeat), S_REWRITE_KEPT_CHANGED)
            << c.name;
        // What the window shows: the kept words alone, never the refusal's, which say
        // nothing changed.
        EXPECT_EQ(pane.hooks.CallsOf("ReportError"),
                  std::vector<std::string>{"ReportError " + std::to_string(uint32_t(S_REWRITE_KEPT_CHANGED))})
            << c.name;
        const Lines after = pane.Text();
        EXPECT_NE(Show(after), Show(before)) << "column 0 was written: " << c.name;
        EXPECT_TRUE(pane.doc.m_bModified) << "changed text is never reported unchanged: " << c.name;
        for (size_t y = 0; y < after.size(); ++y)
            if (y >= before.size() || after[y] != before[y]) {
                EXPECT_TRUE((pane.doc.RecordAt(int64_t(y))->m_wFlags & LineFlag::Changed) != 0)
                    << "line " << y << " is marked changed: " << c.name;
            }
        EXPECT_EQ(prompt.m_asked.size(), c.prompts) << "one question at most: " << c.name;
        pane.doc.m_pPrompt = nullptr;
    }
}

TEST(FillCommand, OutOfMemoryIsToldOnce)
{
    CHostScope host;
    const auto told = [](CPane& p) {
        return p.hooks.CallsOf("ReportError").size() + p.hooks.CallsOf("NoMemory").size();
    };
    {
        // The column road: the column writer's worker runs out of memory at line 2.
        CPane pane({u"1,b", u",", u",", u","}, true);
        const Lines before = pane.Text();
        pane.doc.m_nAutoFillFaultForTest = uint8_t(EAutoFillFault::OutOfMemory);
        pane.doc.m_nColumnFaultLine = 2;
        EXPECT_EQ(pane.Fill({0, 0}, {0, 0}, {0, 0}, {0, 3}, ovFillSeries), FillNoMemory);
        EXPECT_EQ(told(pane), 1u) << "one message, one bell";
        EXPECT_EQ(Show(pane.Text()), Show(before));
    }
    // The strip roads (a box series and a line's series outside cell mode): memory runs out
    // at each allocation in turn.
    struct CRoad {
        const char* name;
        bool box;
    };
    for (const CRoad road : {CRoad{"a box series", true}, CRoad{"a series along a line", false}}) {
        int failed = 0;
        for (int64_t at = 1; at < 400; ++at) {
            CPane pane({u"1", u"", u""}, false);
            pane.Select({0, 0}, {1, 0}, road.box);
            int status = 0;
            bool spent = false;
            {
                CFailOneAllocation fail(at);
                // Memory running out outside the fill's own scopes is the caller's to tell.
                auto run = [&] {
                    status = road.box ? pane.Fill({0, 0}, {0, 0}, {0, 0}, {0, 2}, ovFillSeries)
                                      : pane.Fill({0, 0}, {0, 0}, {0, 0}, {3, 0}, ovFillSeries);
                };
                if (!ov::CallCatchNoMemory(run))
                    status = 0;
                spent = CFailOneAllocation::Spent();
            }
            if (!spent)
                break;
            if (status != FillNoMemory)
                continue;
            ++failed;
            EXPECT_EQ(told(pane), 1u) << road.name << ", allocation " << at;
        }
        EXPECT_GT(failed, 0) << road.name;
    }
}

TEST(FillCommand, OutOfMemoryWhileClearingOrInAFlashFillIsToldOnce)
{
    // The handle pulled back into the source clears cells or text, and flash fill runs the
    // column operations: memory running out at each allocation in turn is told once (the
    // hooks' reports and the document's messages together), and the text stays.
    struct CRoad {
        const char* name;
        bool csv;
        Lines lines;
        std::function<void(CPane&)> select;
        std::function<int(CPane&)> fill;
    };
    const std::vector<CRoad> roads = {
        {"cells cleared up a column", true, {u"a,1", u"b,2", u"c,3", u"d,4"},
         [](CPane& p) { p.Cells({1, 0}, {1, 3}); },
         [](CPane& p) { return p.Fill({1, 0}, {1, 3}, {1, 0}, {1, 1}, ovFillDefault); }},
        {"cells cleared along a row", true, {u"a,b,c,d"}, [](CPane& p) { p.Cells({0, 0}, {3, 0}); },
         [](CPane& p) { return p.Fill({0, 0}, {3, 0}, {0, 0}, {1, 0}, ovFillDefault); }},
        {"text cleared along a line", false, {u"abcdef"}, [](CPane& p) { p.Select({0, 0}, {6, 0}, false); },
         [](CPane& p) { return p.Fill({0, 0}, {6, 0}, {0, 0}, {2, 0}, ovFillDefault); }},
        {"box rows cleared", false, {u"ab", u"cd", u"ef"}, [](CPane& p) { p.Select({0, 0}, {2, 2}, true); },
         [](CPane& p) { return p.Fill({0, 0}, {2, 2}, {0, 0}, {2, 0}, ovFillDefault); }},
        {"a flash fill copy", true, {u"x,y,x", u"p,q,", u"r,s,"}, [](CPane& p) { p.Cells({2, 0}, {2, 0}); },
         [](CPane& p) { return p.Fill({2, 0}, {2, 0}, {2, 0}, {2, 2}, ovFlashFill); }},
        {"a flash fill join", true, {u"x,y,x-y", u"p,q,", u"r,s,"}, [](CPane& p) { p.Cells({2, 0}, {2, 0}); },
         [](CPane& p) { return p.Fill({2, 0}, {2, 0}, {2, 0}, {2, 2}, ovFlashFill); }},
    };
    for (const CRoad& road : roads) {
        int failed = 0;
        for (int64_t at = 1; at < 600; ++at) {
            CHostScope host;
            CPane pane(road.lines, road.csv);
            CScriptedPrompt prompt;
            pane.doc.m_pPrompt = &prompt;
            road.select(pane);
            const Lines before = pane.Text();
            int status = 0;
            bool spent = false;
            {
                CFailOneAllocation fail(at);
                // Memory running out outside the fill's own scopes is the caller's to tell.
                auto run = [&] { status = road.fill(pane); };
                if (!ov::CallCatchNoMemory(run))
                    status = 0;
                spent = CFailOneAllocation::Spent();
            }
            pane.doc.m_pPrompt = nullptr;
            if (!spent)
                break;
            if (status != FillNoMemory)
                continue;
            ++failed;
            size_t messages = 0;
            for (const std::string& asked : prompt.m_asked)
                messages += asked.rfind("ErrorCode", 0) == 0 ? 1 : 0;
            EXPECT_EQ(pane.hooks.CallsOf("ReportError").size() + pane.hooks.CallsOf("NoMemory").size() + messages, 1u)
                << road.name << ", allocation " << at;
            EXPECT_EQ(Show(pane.Text()), Show(before)) << road.name << ", allocation " << at;
        }
        EXPECT_GT(failed, 0) << road.name;
    }
}

TEST(FillCommand, AFillThatWritesNothingLeavesTheLinesAlone)
{
    CHostScope host;
    CPane pane({u"a,b,zzz", u"c,d,", u"e,f,"}, true);
    std::vector<const void*> texts;
    for (int64_t y = 0; y < pane.doc.GetLineCount(); ++y)
        texts.push_back(pane.doc.RecordAt(y)->m_pText);
    const CDocState before = StateOf(pane);
    EXPECT_EQ(pane.Fill({2, 0}, {2, 0}, {2, 0}, {2, 2}, ovFlashFill), 0);
    EXPECT_TRUE(StateOf(pane) == before);
    for (int64_t y = 0; y < pane.doc.GetLineCount(); ++y)
        EXPECT_EQ(pane.doc.RecordAt(y)->m_pText, texts[size_t(y)]) << "line " << y << " was not rewritten";
}

TEST(FillCommand, AFillThatWritesWhatEveryCellHoldsIsNothingDone)
{
    // Each fill writes its destination with the text already there: nothing changed, so
    // nothing is done (result 0): the document stays unmarked, no undo step is recorded,
    // the redo offered before stays and no line is marked changed.
    struct CCase {
        const char* name;
        bool csv;
        Lines lines;
        std::function<void(CPane&)> select;
        std::function<int(CPane&)> fill;
    };
    const std::vector<CCase> cases = {
        {"a column copied over cells that hold the copy", true, {u"a,x", u"b,x", u"c,x", u"a,x", u"b,x"},
         [](CPane& p) { p.Cells({1, 0}, {1, 2}); },
         [](CPane& p) { return p.Fill({1, 0}, {1, 2}, {1, 0}, {1, 4}, ovFillCopy | ovFillSeries, -2); }},
        {"a series down over its own next values", true, {u"1", u"2", u"3", u"4"},
         [](CPane& p) { p.Cells({0, 0}, {0, 1}); },
         [](CPane& p) { return p.Fill({0, 0}, {0, 1}, {0, 0}, {0, 3}, ovFillDefault); }},
        {"a row copied over cells that hold the copy", true, {u"q,q,q"},
         [](CPane& p) { p.Cells({0, 0}, {0, 0}); },
         [](CPane& p) { return p.Fill({0, 0}, {0, 0}, {0, 0}, {2, 0}, ovFillCopy); }},
        {"a box copied down over lines that hold it", false, {u"ab", u"ab", u"ab"},
         [](CPane& p) { p.Select({0, 0}, {2, 0}, true); },
         [](CPane& p) { return p.Fill({0, 0}, {2, 0}, {0, 0}, {2, 2}, ovFillCopy); }},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CHostScope host;
        CPane pane(c.lines, c.csv);
        ASSERT_TRUE(pane.ok);
        // A step to redo, which a fill that changed nothing must leave offered.
        CPointU at{0, 0};
        TypeText(pane.doc, at, u"z");
        ASSERT_TRUE(UndoOnce(pane.doc, false));
        pane.doc.ClearStrLineModifiedFlag();
        pane.doc.m_bModified = 0;
        c.select(pane);
        const CDocState before = StateOf(pane);
        const CViewSeen seen = SeenOf(pane);
        std::vector<uint16_t> marks;
        std::vector<uint8_t> ends;
        for (int64_t y = 0; y < pane.doc.GetLineCount(); ++y) {
            marks.push_back(pane.doc.RecordAt(y)->m_wFlags & LineFlag::Changed);
            ends.push_back(pane.doc.RecordAt(y)->GetLineEnd());
        }
        EXPECT_EQ(c.fill(pane), 0);
        EXPECT_EQ(Show(pane.Text()), Show(before.text));
        EXPECT_FALSE(pane.doc.m_bModified) << "a fill that changed nothing marks nothing";
        EXPECT_EQ(pane.doc.m_UndoList.Size(), before.undo) << "no undo step";
        EXPECT_EQ(pane.doc.m_RedoList.Size(), before.redo) << "the redo offered before stays";
        EXPECT_EQ(Describe(SeenOf(pane)), Describe(seen)) << "caret, selection and cells as before";
        for (int64_t y = 0; y < pane.doc.GetLineCount(); ++y) {
            EXPECT_EQ(pane.doc.RecordAt(y)->m_wFlags & LineFlag::Changed, marks[size_t(y)]) << "line " << y;
            EXPECT_EQ(pane.doc.RecordAt(y)->GetLineEnd(), ends[size_t(y)]) << "line end " << y;
        }
    }
}

TEST(FillCommand, PaddingTheKeptColumnCountIsAChangeEvenWhenTheCellsHeldTheirValues)
{
    // With "host.csvKeepNumOfColSame" the column fill evens every line: a short line below
    // the block gets its missing separator although every filled cell held its value. That
    // is a change: answered, marked modified, one undo step.
    CHostScope host;
    g_HostSettings.m_bCsvKeepNumOfColSame = true;
    CPane pane({u"a,x", u"b,x", u"a,x", u"b,x", u"c"}, true);
    ASSERT_TRUE(pane.ok);
    pane.Cells({1, 0}, {1, 1});
    const size_t undo = pane.doc.m_UndoList.Size();
    EXPECT_GT(pane.Fill({1, 0}, {1, 1}, {1, 0}, {1, 3}, ovFillCopy), 0);
    EXPECT_EQ(Show(pane.Text()), Show({u"a,x", u"b,x", u"a,x", u"b,x", u"c,"}));
    EXPECT_TRUE(pane.doc.m_bModified) << "the padded line is a change";
    EXPECT_GT(pane.doc.m_UndoList.Size(), undo) << "the fill is an undo step";
}

TEST(FillCommand, AFillThatChangesNothingReadsNoLineItSkips)
{
    // Over a file read in place, a column fill whose shown cells hold their values already
    // is nothing done, and the lines the filter hides (which it skips) are never read to
    // find that out: they stay in the file.
    CHostScope host;
    Lines lines;
    for (int y = 0; y < 40; ++y)
        lines.push_back(y % 2 ? u"b,x" : u"a,x");
    CPane pane(lines, true, 0, EDocStorage::Utf8File);
    ASSERT_TRUE(pane.ok);
    ASSERT_TRUE(pane.doc.ReadsLinesInPlace());
    SetFilterInForce(pane.doc, true);
    for (int64_t y = 4; y < 36; ++y)
        pane.doc.RecordAt(y)->m_byFlags |= LINE_HIDDEN;
    pane.doc.SetViewLines(0, pane.doc.GetLineCount(), -1, false);
    for (int64_t y = 4; y < 36; ++y)
        ASSERT_FALSE(pane.doc.RecordAt(y)->InMemory()) << "line " << y << " unread before the fill";
    pane.Cells({1, 0}, {1, 1});
    EXPECT_EQ(pane.Fill({1, 0}, {1, 1}, {1, 0}, {1, 39}, ovFillCopy), 0);
    EXPECT_FALSE(pane.doc.m_bModified);
    for (int64_t y = 4; y < 36; ++y)
        EXPECT_FALSE(pane.doc.RecordAt(y)->InMemory()) << "hidden line " << y << " was read";
}

TEST(FillCommand, AFillKeepsEveryLineEnd)
{
    // Lines ending in CR LF, CR and LF: a fill that writes what they hold is nothing done
    // and a fill that changes their cells keeps each line's end.
    CHostScope host;
    CPane pane({u"1\r\n2\r3", u"4\r\n5"}, true);
    ASSERT_TRUE(pane.ok);
    ASSERT_EQ(pane.doc.GetLineCount(), 5);
    std::vector<uint8_t> ends;
    for (int64_t y = 0; y < 5; ++y)
        ends.push_back(pane.doc.RecordAt(y)->GetLineEnd());
    pane.Cells({0, 0}, {0, 1});
    EXPECT_EQ(pane.Fill({0, 0}, {0, 1}, {0, 0}, {0, 4}, ovFillDefault), 0) << "the series is there already";
    EXPECT_FALSE(pane.doc.m_bModified);
    pane.Cells({0, 0}, {0, 1});
    EXPECT_GT(pane.Fill({0, 0}, {0, 1}, {0, 0}, {0, 4}, ovFillCopy), 0);
    EXPECT_EQ(Show(pane.Text()), Show({u"1", u"2", u"1", u"2", u"1"}));
    for (int64_t y = 0; y < 5; ++y)
        EXPECT_EQ(pane.doc.RecordAt(y)->GetLineEnd(), ends[size_t(y)]) << "line end " << y;
}

TEST(FillCommand, SelectionsOnOneLineThatOverlapAfterTheFillAreMerged)
{
    CHostScope host;
    CPane pane({u"ab--"}, false);
    auto* sels = new std::vector<CSel>{MakeSel({1, 0}, {2, 0}, {2, 0}), MakeSel({0, 0}, {1, 0}, {1, 0})};
    pane.data.m_pSelArray = sels;
    pane.data.m_bSel = 1;
    pane.data.m_ptSelStart = {0, 0};
    pane.data.m_ptSelEnd = {2, 0};
    pane.data.m_ptLogicalCaret = {2, 0};
    EXPECT_GT(pane.Fill({0, 0}, {2, 0}, {0, 0}, {4, 0}, ovFillCopy), 0);
    ASSERT_NE(pane.data.m_pSelArray, nullptr);
    const std::vector<CSel>& after = *pane.data.m_pSelArray;
    for (size_t i = 0; i < after.size(); ++i)
        for (size_t j = i + 1; j < after.size(); ++j)
            EXPECT_FALSE(PosLess(SelStart(after[i]), SelEnd(after[j])) && PosLess(SelStart(after[j]), SelEnd(after[i])))
                << "selections " << i << " and " << j << " overlap";
    EXPECT_EQ(after.size(), 1u);
}

TEST(FillCommand, AFlashFillThatFitsNothingBelowTheLastLineRemovesTheAddedLines)
{
    CHostScope host;
    CPane pane({u"a,b,zzz", u"c,d,"}, true);
    const CDocState before = StateOf(pane);
    EXPECT_EQ(pane.Fill({2, 0}, {2, 0}, {2, 0}, {2, 4}, ovFlashFill), 0);
    EXPECT_TRUE(StateOf(pane) == before) << Show(pane.Text());
}

TEST(FillCommand, AFailedFlashFillLeavesEverythingAsBefore)
{
    CHostScope host;
    CPane pane({u"Smith,John,John Smith", u"Doe,Jane,", u"Roe,Rick,"}, true);
    const CDocState before = StateOf(pane);
    pane.doc.m_nFlashFillFaultForTest = uint8_t(EFlashFillFault::Store);
    pane.doc.m_nColumnFaultLine = 2;
    pane.doc.m_nColumnFaultStatus = Refused;
    pane.Cells({2, 0}, {2, 0});
    EXPECT_EQ(pane.core.FlashFillColumnCore(pane.hooks, std::nullopt), Refused);
    EXPECT_TRUE(StateOf(pane) == before) << Show(pane.Text());
}

// ---- Flash fill ---------------------------------------------------------------------------

TEST(FlashFill, EdgeCases)
{
    CHostScope host;
    struct CFlashCase {
        const char* name;
        Lines lines;
        int32_t column;
        Lines expected;
        int status;
    };
    const std::vector<CFlashCase> cases = {
        {"two columns joined by a space", {u"Smith,John,John Smith", u"Doe,Jane,", u"Roe,Rick,"}, 2,
         {u"Smith,John,John Smith", u"Doe,Jane,Jane Doe", u"Roe,Rick,Rick Roe"}, 4},
        {"the start of a cell up to its first '/'", {u"smith/42,smith", u"jones/7,", u"lee/1/2,"}, 1,
         {u"smith/42,smith", u"jones/7,jones", u"lee/1/2,lee"}, 4},
        {"a column copied capitalised", {u"ALPHA,Alpha", u"BETA,", u"gamma,"}, 1,
         {u"ALPHA,Alpha", u"BETA,Beta", u"gamma,Gamma"}, 4},
        {"the piece between the first '-' and the next", {u"x-123-y,123", u"a-45-b-c,", u"q-9-,"}, 1,
         {u"x-123-y,123", u"a-45-b-c,45", u"q-9-,9"}, 4},
        {"the end of a cell by position", {u"abc123,123", u"xyz789,", u"pqr0,"}, 1,
         {u"abc123,123", u"xyz789,789", u"pqr0,0"}, 4},
        {"a copy of a column", {u"k1,v,v", u"k2,w,"}, 2, {u"k1,v,v", u"k2,w,w"}, 4},
        {"an example no column explains", {u"a,b,zzz", u"c,d,"}, 2, {u"a,b,zzz", u"c,d,"}, 0},
        // An example stored quoted gives quoted cells.
        {"a quoted example gives quoted targets", {u"Ann,\"Ann\"", u"Bob,", u"Cy,"}, 1,
         {u"Ann,\"Ann\"", u"Bob,\"Bob\"", u"Cy,\"Cy\""}, 4},
    };
    for (const CFlashCase& c : cases) {
        CPane pane(c.lines, true);
        ASSERT_TRUE(pane.ok) << c.name;
        pane.Cells({c.column, 0}, {c.column, 0});
        const CDocState before = StateOf(pane);
        EXPECT_EQ(pane.core.FlashFillColumnCore(pane.hooks, std::nullopt), c.status) << c.name;
        EXPECT_EQ(Show(pane.Text()), Show(c.expected)) << c.name;
        if (c.status == 4) {
            ASSERT_TRUE(UndoOnce(pane.doc, false)) << c.name;
            EXPECT_EQ(Show(pane.Text()), Show(before.text)) << "one Undo restores: " << c.name;
            EXPECT_FALSE(UndoOnce(pane.doc, false)) << "one step: " << c.name;
        } else {
            EXPECT_TRUE(StateOf(pane) == before) << c.name;
        }
    }
}

// Flash fill in a document a filter limits writes every line after the examples, a hidden
// one too: it keeps its hidden mark, and one Undo gives its old cell back, still hidden.
TEST(FlashFill, ALineTheFilterHidesIsWrittenAndStaysHidden)
{
    CHostScope host;
    g_HostSettings.m_bFilterLimit = false;
    CPane pane({u"Smith,John,John Smith", u"Doe,Jane,", u"Roe,Rick,"}, true);
    ASSERT_TRUE(pane.ok);
    SetFilterInForce(pane.doc, true);
    pane.doc.RecordAt(1)->m_byFlags |= LINE_HIDDEN;
    pane.doc.SetViewLines(0, pane.doc.GetLineCount(), -1, false);
    pane.Cells({2, 0}, {2, 0});
    const std::string before = Show(pane.Text());
    EXPECT_EQ(pane.core.FlashFillColumnCore(pane.hooks, std::nullopt), 4);
    EXPECT_EQ(Show(pane.Text()), "[Smith,John,John Smith][Doe,Jane,Jane Doe][Roe,Rick,Rick Roe]");
    EXPECT_TRUE(pane.doc.RecordAt(1)->m_byFlags & LINE_HIDDEN) << "written, still hidden";
    EXPECT_FALSE(pane.doc.RecordAt(2)->m_byFlags & LINE_HIDDEN);
    ASSERT_TRUE(UndoOnce(pane.doc, false));
    EXPECT_EQ(Show(pane.Text()), before);
    EXPECT_TRUE(pane.doc.RecordAt(1)->m_byFlags & LINE_HIDDEN) << "given back, still hidden";
}

TEST(FlashFill, RefusesADocumentThatRefusesEdits)
{
    CHostScope host;
    struct CCase {
        const char* name;
        std::function<void(CPane&)> setup;
        int status;
    };
    const std::vector<CCase> cases = {
        {"an example above the narrowed lines", [](CPane& p) { p.doc.m_nRestrictTop = 1; }, Narrowed},
        {"rows below the narrowed lines", [](CPane& p) { p.doc.m_nRestrictBottom = 2; }, Narrowed},
        {"shown as a large file", [](CPane& p) { p.doc.m_bFastView = true; }, Refused},
        {"read-only", [](CPane& p) { p.doc.m_bReadOnly = 1; }, Refused},
        {"an empty example", [](CPane& p) { p.Cells({2, 1}, {2, 1}); }, Refused},
    };
    for (const CCase& c : cases) {
        CPane pane({u"Smith,John,John Smith", u"Doe,Jane,", u"Roe,Rick,"}, true);
        pane.Cells({2, 0}, {2, 0});
        c.setup(pane);
        const CDocState before = StateOf(pane);
        int32_t message = 1;
        EXPECT_EQ(pane.core.FlashFillCore(pane.hooks, pane.data.m_ptCellAnchor, pane.data.m_ptCell, {2, 0}, {2, 2}, 0,
                                          &message),
                  c.status)
            << c.name;
        EXPECT_TRUE(StateOf(pane) == before) << c.name;
        EXPECT_FALSE(pane.hooks.Called("SelTypeChanged")) << "refused before the example is read: " << c.name;
    }
}

TEST(FlashFill, FindColumnTakesTheLeftmostPositionThenTheLowestColumn)
{
    const Lines row = {u"Smith", u"", u"John", u"ohn"};
    int64_t position = 0, length = 0;
    uint8_t caseKind = 9;
    EXPECT_EQ(FlashFillFindColumn(row, u"JOHN SMITH", position, length, caseKind), 2);
    EXPECT_EQ(position, 0);
    EXPECT_EQ(length, 4);
    EXPECT_EQ(caseKind, 2);
    position = 4;
    EXPECT_EQ(FlashFillFindColumn(row, u"JOHN smith", position, length, caseKind), 0);
    EXPECT_EQ(position, 5);
    EXPECT_EQ(caseKind, 1);
    position = 0;
    EXPECT_EQ(FlashFillFindColumn(row, u"xyz", position, length, caseKind), -1);
    EXPECT_EQ(FlashFillCaseOf(u"John Smith"), 3);
    EXPECT_EQ(FlashFillCaseOf(u"JoHn"), 0);
    EXPECT_EQ(FlashFillCaseOf(u"42"), 0);
}

// ---- The fill dialog ----------------------------------------------------------------------

TEST(FillDialog, BeginReadsTheSelection)
{
    CHostScope host;
    struct CCase {
        const char* name;
        bool csv;
        Lines lines;
        std::function<void(CPane&)> setup;
        bool opens;
        int64_t lines_, diff, next, count;
        int dir, type;
        uint8_t multiple;
    };
    Lines hundred(100, u"a");
    hundred[0] = u"1";
    const std::vector<CCase> cases = {
        {"a cell '1' in the first of 100 rows", true, hundred, [](CPane& p) { p.Cells({0, 0}, {0, 0}); }, true, 100,
         1, 2, 1, 1, 2, 0},
        {"three lines '1' '2' '4'", false, {u"1", u"2", u"4"}, [](CPane& p) { p.Select({0, 0}, {1, 2}, false); },
         true, 10, 0, 0, 3, 1, 0, 1},
        {"a row of two cells", true, {u"a,b,,"}, [](CPane& p) { p.Cells({0, 0}, {1, 0}); }, true, -1, 0, 0, 2, 0, 0,
         1},
        {"cells over columns and lines", true, {u"1,2", u"3,4"}, [](CPane& p) { p.Cells({0, 0}, {1, 1}); }, false,
         0, 0, 0, 0, 0, 0, 0},
        {"plain text without a selection", false, {u"1"}, nullptr, false, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const CCase& c : cases) {
        CPane pane(c.lines, c.csv);
        if (c.setup)
            c.setup(pane);
        CAutoFillDialog dialog;
        ASSERT_EQ(pane.core.AutoFillDialogBeginCore(pane.hooks, dialog, false, {0, 0}, {0, 0}), c.opens) << c.name;
        if (!c.opens)
            continue;
        if (c.lines_ >= 0) {
            EXPECT_EQ(dialog.lines, c.lines_) << c.name;
        }
        EXPECT_EQ(dialog.dir, c.dir) << c.name;
        EXPECT_EQ(dialog.type, c.type) << c.name;
        if (c.type >= 1) {
            EXPECT_EQ(dialog.diff, c.diff) << c.name;
            EXPECT_EQ(dialog.next, c.next) << c.name;
        }
        EXPECT_EQ(dialog.count, c.count) << c.name;
        EXPECT_EQ(dialog.multiple, c.multiple) << c.name;
        EXPECT_EQ(dialog.cells, c.csv ? 1 : 0) << c.name;
    }
}

TEST(FillDialog, EndAppliesTheChoices)
{
    CHostScope host;
    struct CCase {
        const char* name;
        bool csv;
        Lines lines;
        std::function<void(CPane&)> setup;
        std::function<void(CAutoFillDialog&)> choose;
        Lines expected;
        int status;
    };
    const std::vector<CCase> cases = {
        {"lines equal to the count change nothing", false, {u"1", u"2", u"4"},
         [](CPane& p) { p.Select({0, 0}, {1, 2}, false); }, [](CAutoFillDialog& d) { d.lines = 3; },
         {u"1", u"2", u"4"}, 1},
        {"three lines up with lines 5 add two lines above", false, {u"", u"", u"1", u"2", u"3"},
         [](CPane& p) { p.Select({0, 2}, {1, 4}, false); },
         [](CAutoFillDialog& d) {
             d.lines = 5;
             d.dir = 3;
         },
         {u"-1", u"0", u"1", u"2", u"3"}, 2},
        {"'ab' right with lines 4 fills six columns", false, {u"ab"},
         [](CPane& p) { p.Select({0, 0}, {2, 0}, false); },
         [](CAutoFillDialog& d) {
             d.lines = 4;
             d.dir = 0;
         },
         {u"abababab"}, 1},
        {"a cell down as a series with the user's step", true, {u"1", u"", u""},
         [](CPane& p) { p.Cells({0, 0}, {0, 0}); },
         [](CAutoFillDialog& d) {
             d.lines = 3;
             d.type = 1;
             d.diff = 10;
         },
         {u"1", u"11", u"21"}, 2},
        {"a cell up with lines reaching past the first line", true, {u"", u"5"},
         [](CPane& p) { p.Cells({0, 1}, {0, 1}); },
         [](CAutoFillDialog& d) {
             d.lines = 4;
             d.dir = 3;
             d.type = 1;
             d.diff = 1;
         },
         {u"4", u"5"}, 2},
        {"lines of 2^62 are refused at once", true, {u"1", u""}, [](CPane& p) { p.Cells({0, 0}, {0, 0}); },
         [](CAutoFillDialog& d) { d.lines = int64_t(1) << 62; }, {u"1", u""}, BadArgument},
        {"a width of 2^62 within a line is refused", false, {u"ab"},
         [](CPane& p) { p.Select({0, 0}, {2, 0}, false); },
         [](CAutoFillDialog& d) {
             d.lines = int64_t(1) << 62;
             d.dir = 0;
         },
         {u"ab"}, BadArgument},
        // A step whose first value leaves the 64-bit range is refused (told as a value out
        // of range), not written as copies of the example.
        {"a cell's step past 2^63 - 1 is refused", true, {u"5", u"", u""}, [](CPane& p) { p.Cells({0, 0}, {0, 0}); },
         [](CAutoFillDialog& d) {
             d.lines = 3;
             d.type = 1;
             d.diff = INT64_MAX;
         },
         {u"5", u"", u""}, BadArgument},
        {"a cell's step of -2^63 up is refused", true, {u"", u"", u"-5"},
         [](CPane& p) { p.Cells({0, 2}, {0, 2}); },
         [](CAutoFillDialog& d) {
             d.lines = 3;
             d.dir = 3;
             d.type = 1;
             d.diff = INT64_MIN;
         },
         {u"", u"", u"-5"}, BadArgument},
        {"a line's step past 2^63 - 1 is refused", false, {u"x5", u""},
         [](CPane& p) { p.Select({0, 0}, {2, 0}, false); },
         [](CAutoFillDialog& d) {
             d.lines = 2;
             d.type = 1;
             d.diff = INT64_MAX - 2;
         },
         {u"x5", u""}, BadArgument},
    };
    for (const CCase& c : cases) {
        CPane pane(c.lines, c.csv);
        c.setup(pane);
        CAutoFillDialog dialog;
        ASSERT_TRUE(pane.core.AutoFillDialogBeginCore(pane.hooks, dialog, false, {0, 0}, {0, 0})) << c.name;
        c.choose(dialog);
        const CDocState before = StateOf(pane);
        EXPECT_EQ(pane.core.AutoFillDialogEndCore(pane.hooks, dialog, std::nullopt), c.status) << c.name;
        EXPECT_EQ(Show(pane.Text()), Show(c.expected)) << c.name;
        if (c.status <= 1 && pane.Text() == before.text) {
            EXPECT_TRUE(StateOf(pane) == before) << c.name;
        }
    }
}

// Outside cell selection mode a comma-separated document's dialog reads and fills the
// selected text as in plain text (the selection is not made of cells).
TEST(FillDialog, OutsideCellSelectionModeTheSelectedTextIsFilled)
{
    CHostScope host;
    CPane pane({u"a,1", u"b,", u"c,"}, true);
    pane.doc.m_bCsvCellMode = 0;
    pane.Select({2, 0}, {3, 0}, true);
    CAutoFillDialog dialog;
    ASSERT_TRUE(pane.core.AutoFillDialogBeginCore(pane.hooks, dialog, false, {0, 0}, {0, 0}));
    EXPECT_EQ(dialog.cells, 0);
    ASSERT_EQ(dialog.examples.size(), 1u);
    EXPECT_EQ(Narrow(dialog.examples[0]), "1");
    EXPECT_EQ(dialog.type, 2);
    dialog.lines = 3;
    dialog.type = 1;
    dialog.diff = 1;
    EXPECT_EQ(pane.core.AutoFillDialogEndCore(pane.hooks, dialog, std::nullopt), 2);
    EXPECT_EQ(Show(pane.Text()), "[a,1][b,2][c,3]");
    EXPECT_TRUE(pane.doc.m_bModified);
    ASSERT_TRUE(UndoOnce(pane.doc, false));
    EXPECT_EQ(Show(pane.Text()), "[a,1][b,][c,]");
}

TEST(FillDialog, ALongFillKeepsTheHistoryAndAFillThatChangesNothingKeepsRedo)
{
    CHostScope host;
    // More lines than the undo list holds records: the fill is still one step.
    constexpr int64_t Lines_ = 0x9000000;
    struct CCase {
        const char* name;
        std::function<void(CPane&)> setup;
        int dir;
        int status;
        bool changes;
    };
    const std::vector<CCase> cases = {
        {"up to the first line", nullptr, 3, 2, true},
        {"refused below a narrowed range", [](CPane& p) { p.doc.m_nRestrictBottom = 3; }, 1, Narrowed, false},
        {"refused above a narrowed range", [](CPane& p) { p.doc.m_nRestrictTop = 1; }, 3, Narrowed, false},
    };
    for (const CCase& c : cases) {
        CPane pane({u"", u"5", u"", u"x"}, true);
        // One step to undo and one to redo.
        CPointU at{0, 3};
        TypeText(pane.doc, at, u"y");
        CPointU at2{0, 2};
        TypeText(pane.doc, at2, u"z");
        ASSERT_TRUE(UndoOnce(pane.doc, false)) << c.name;
        ASSERT_FALSE(pane.doc.IsRedoEmpty()) << c.name;
        const size_t undo = pane.doc.m_UndoList.Size();
        if (c.setup)
            c.setup(pane);
        pane.Cells({0, 1}, {0, 1});
        CAutoFillDialog dialog;
        ASSERT_TRUE(pane.core.AutoFillDialogBeginCore(pane.hooks, dialog, false, {0, 0}, {0, 0})) << c.name;
        dialog.lines = Lines_;
        dialog.dir = c.dir;
        dialog.type = 1;
        dialog.diff = 1;
        const Lines text = pane.Text();
        pane.hooks.m_calls.clear();
        EXPECT_EQ(pane.core.AutoFillDialogEndCore(pane.hooks, dialog, std::nullopt), c.status) << c.name;
        EXPECT_EQ(pane.Text() != text, c.changes) << c.name;
        EXPECT_FALSE(pane.doc.GetEditState().m_bHistoryLost) << "no question, no history dropped: " << c.name;
        if (c.changes) {
            EXPECT_GT(pane.doc.m_UndoList.Size(), undo) << c.name;
            ASSERT_TRUE(UndoOnce(pane.doc, false)) << c.name;
            EXPECT_EQ(Show(pane.Text()), Show(text)) << c.name;
            EXPECT_TRUE(UndoOnce(pane.doc, false)) << "the step before the fill is still offered: " << c.name;
        } else {
            EXPECT_EQ(pane.doc.m_UndoList.Size(), undo) << c.name;
            EXPECT_FALSE(pane.doc.IsRedoEmpty()) << "redo kept: " << c.name;
            for (const std::string& call : pane.hooks.m_calls)
                EXPECT_NE(call.rfind("JumpToCell", 0), 0u) << "the selection stays: " << c.name;
        }
    }
}

}  // namespace

namespace {

std::vector<std::pair<int64_t, int64_t>> BookmarksOf(CDocCore& doc)
{
    std::vector<std::pair<int64_t, int64_t>> marks;
    doc.GetBookmarks(&marks);
    return marks;
}

}  // namespace

// The lines a downward fill adds below the last line are one insertion of line feeds at
// its end: the last line's bookmark stays on it (the insertion handed it to the new last
// line), in every layout that grows the document, and Redo fills the same lines again.
// Undo gives the block of lines back as one text, which makes its lines above the block's
// last anew: their bookmarks go (the history keeps no record of bookmarks), and neither
// Undo nor Redo puts one on another line.
TEST(FillCommand, ABookmarkOnTheLastLineStaysOnItWhenAFillAddsLines)
{
    CHostScope host;
    struct CCase {
        const char* name;
        bool csv;
        std::function<int(CPane&)> fill;
    };
    const std::vector<CCase> cases = {
        {"a column", true,
         [](CPane& p) {
             p.Cells({0, 0}, {0, 1});
             return p.Fill({0, 0}, {0, 1}, {0, 0}, {0, 4}, ovFillSeries);
         }},
        {"a box", false,
         [](CPane& p) {
             p.Select({0, 0}, {1, 1}, true);
             return p.Fill({0, 0}, {1, 1}, {0, 0}, {1, 4}, ovFillSeries);
         }},
        {"a multi-selection", false,
         [](CPane& p) {
             g_HostSettings.m_bEnableMultiSel = true;
             p.Multi({0, 1}, 0, 1);
             return p.Fill({0, 0}, {1, 1}, {0, 0}, {1, 4}, ovFillSeries);
         }},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CHostScope each;
        CPane pane({u"1", u"2"}, c.csv);
        ASSERT_EQ(pane.doc.BookmarkToggle(1, 1), 1);
        EXPECT_EQ(c.fill(pane), 2);
        EXPECT_EQ(Show(pane.Text()), "[1][2][3][4][5]");
        using Marks = std::vector<std::pair<int64_t, int64_t>>;
        EXPECT_EQ(BookmarksOf(pane.doc), (Marks{{1, 1}}));
        EXPECT_EQ(pane.doc.m_nBookmarks.load(), 1);
        ASSERT_TRUE(UndoOnce(pane.doc, false));
        EXPECT_EQ(Show(pane.Text()), "[1][2]");
        EXPECT_FALSE(pane.doc.IsBookmarkLine(0)) << "no bookmark moves up on Undo";
        ASSERT_TRUE(UndoOnce(pane.doc, true));
        EXPECT_EQ(Show(pane.Text()), "[1][2][3][4][5]");
        for (int64_t y = 0; y < pane.doc.GetLineCount(); ++y)
            if (y != 1) {
                EXPECT_FALSE(pane.doc.IsBookmarkLine(y)) << "no line but the first last one holds one on Redo: " << y;
            }
    }
    // The box writer alone adds the lines it needs the same way.
    CPane pane({u"1", u"2"}, false);
    ASSERT_EQ(pane.doc.BookmarkToggle(1, 1), 1);
    pane.Select({0, 0}, {1, 1}, true);
    EXPECT_EQ(pane.core.AutoFillSub2Core(pane.hooks, {0, 2}, 4, true, true, 1, {u"1", u"2"}, u"", u"", 3, 1, 0, nullptr),
              0);
    EXPECT_EQ(Show(pane.Text()), "[1][2][3][4][5]");
    EXPECT_EQ(BookmarksOf(pane.doc), (std::vector<std::pair<int64_t, int64_t>>{{1, 1}}));
}

// The lines added below a last line that the filter hides and that holds a bookmark are
// shown and unmarked: the last line keeps both marks, and the rows shown count the added
// lines; Undo takes them away and the line still has both marks, and Redo adds them again
// with the marks where they were. An empty bookmarked last line too (shown: the fill command
// refuses to add lines below a hidden last line), whose bookmark the breaks put at its start
// would take down. (The fill command's Undo gives the old last line back anew inside the
// block: the growth is checked here by itself.)
TEST(FillCommand, LinesAddedBelowAHiddenMarkedLastLineAreShownAndTheLineKeepsItsMarks)
{
    for (const char16_t* lastText : {u"2", u""}) {
        SCOPED_TRACE(lastText[0] ? "hidden last line with text" : "empty last line");
        const bool hidden = lastText[0] != 0;
        CHostScope host;
        g_HostSettings.m_bFilterLimit = false;
        CPane pane({u"1", lastText}, true);
        ASSERT_TRUE(pane.ok);
        ASSERT_EQ(pane.doc.BookmarkToggle(1, 1), 1);
        SetFilterInForce(pane.doc, true);
        if (hidden)
            pane.doc.RecordAt(1)->m_byFlags |= LINE_HIDDEN;
        pane.doc.SetViewLines(0, pane.doc.GetLineCount(), -1, false);
        const int64_t shownBefore = pane.doc.GetViewLineCount();
        const auto expectGrown = [&](const char* when) {
            ASSERT_EQ(pane.doc.GetLineCount(), 4) << when;
            EXPECT_EQ(pane.doc.IsHiddenLine(1), hidden) << when;
            EXPECT_TRUE(pane.doc.IsBookmarkLine(1)) << when;
            for (int64_t y = 2; y < 4; ++y) {
                EXPECT_FALSE(pane.doc.IsHiddenLine(y)) << when << " " << y;
                EXPECT_FALSE(pane.doc.IsBookmarkLine(y)) << when << " " << y;
            }
            EXPECT_EQ(pane.doc.GetViewLineCount(), shownBefore + 2) << when;
            EXPECT_EQ(pane.doc.m_nBookmarks.load(), 1) << when;
        };
        const auto expectBack = [&](const char* when) {
            EXPECT_EQ(Show(pane.Text()), "[1][" + Narrow(lastText) + "]") << when;
            EXPECT_EQ(pane.doc.IsHiddenLine(1), hidden) << when;
            EXPECT_TRUE(pane.doc.IsBookmarkLine(1)) << when;
            EXPECT_EQ(pane.doc.GetViewLineCount(), shownBefore) << when;
            EXPECT_EQ(pane.doc.m_nBookmarks.load(), 1) << when;
        };
        pane.doc.GetEditState().m_bNewUndoGroup = true;
        ASSERT_GE(FillAddLinesBelow(pane.doc, u"\n\n"), 0);
        expectGrown("grown");
        ASSERT_TRUE(UndoOnce(pane.doc, false));

        expectBack("after Undo");
        ASSERT_TRUE(UndoOnce(pane.doc, true));
        expectGrown("after Redo");
        ASSERT_TRUE(UndoOnce(pane.doc, false));
        expectBack("after Undo again");
    }
}
