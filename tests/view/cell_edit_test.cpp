// Cell edit mode over a real document object in the comma, tab, quoted, backslash-escape
// and quote-less modes: the edge cases of beginning, typing into several cells, cancelling
// and writing a cell text as one table; the faults of a failed per-cell selection and a
// failed column write; and a seeded model of editing, verification, cancel and Undo.
#include "core/document/history/history_list.h"
#include "core/document/csv/sel_array_csv.h"
#include "tests/view/cell_edit_fixture.h"
#include "tests/view/hostile_stores.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <sstream>

namespace {

constexpr unsigned char EditEnd = 0;
constexpr unsigned char EditBegin = 1;
constexpr unsigned char EditReplace = 2;

/// Hides line y from the view as a filter that leaves it out would.
void FilterOut(CCellDoc& doc, int64_t y)
{
    CFilterDlgItem item;
    item.m_strFind = u"filter";
    doc.m_Filter.m_aFilter.push_back(item);
    doc.RecordAt(y)->m_byFlags |= LINE_HIDDEN;
    doc.SetViewLines(0, doc.GetLineCount(), -1, false);
}

std::string Cells(const CCellDoc& doc)
{
    std::ostringstream out;
    for (const CCellPos& c : doc.m_aCellEnd)
        out << "[" << c.m_nColumn << "," << c.m_nLine << " " << c.m_nStart << "-" << c.m_nEnd << "]";
    return out.str();
}

std::string Sels(const CViewData& d)
{
    std::ostringstream out;
    if (!d.m_pSelArray)
        return "none";
    for (const CSel& s : *d.m_pSelArray)
        out << "[" << s.m_nStartLine << ":" << s.m_nStartPos << "-" << s.m_nEndPos << "]";
    return out.str();
}

struct CEdgeCase {
    const char* name;
    std::vector<uint8_t> modes;
    /// The lines in a mode; null: a 3 x 3 grid.
    std::vector<std::u16string> (*lines)(uint8_t mode);
    std::function<void(CCellPane&, uint8_t)> check;
};

const std::vector<uint8_t> AllModes = {CCellModes::Comma, CCellModes::Tab, CCellModes::Quoted, CCellModes::Escape};

std::u16string Sep(uint8_t mode) { return mode == CCellModes::Tab ? u"\t" : u","; }

/// Lines of cells "r<y>c<x>" joined by the mode's separator.
std::vector<std::u16string> Grid(uint8_t mode, int rows, int columns)
{
    std::vector<std::u16string> lines;
    for (int y = 0; y < rows; ++y) {
        std::u16string line;
        for (int x = 0; x < columns; ++x) {
            if (x > 0)
                line += Sep(mode);
            const std::string cell = "r" + std::to_string(y) + "c" + std::to_string(x);
            line += std::u16string(cell.begin(), cell.end());
        }
        lines.push_back(line);
    }
    return lines;
}

// The edge cases of cell edit mode, each over a real document in every mode it applies to.
// What the user meets of the history after a cell edit entered and left without a change
// (one cell or a block): the same as had the edit never been entered. A written cell, a
// cell selection, the empty edit, another cell selection, then Undo and Redo: text, cell
// selection, caret, the steps offered both ways and the modified flag after each, beside
// the same run without the empty edit.
TEST(CellEdit, AnEditLeftWithoutAChangeLeavesNothingInTheHistory)
{
    CCellModes modes;
    CPaneSettingsGuard settings;
    struct CCase {
        const char* name;
        CPointU anchor, cell;  // the cells of the empty edit
        bool cancel;           // left by Escape (else by Return)
        bool undoFirst;        // the written cell undone before the empty edit
        bool selectAfter;      // another cell selected after it
        bool writeAfter = false;  // the cell written after the empty edit (else before it)
        bool keys = false;        // entered and left by Return (else by the pane's calls)
    };
    const CCase cases[] = {
        {"one_cell", {1, 1}, {1, 1}, false, false, true},
        {"block", {0, 1}, {2, 2}, false, false, true},
        {"one_cell_escape", {1, 1}, {1, 1}, true, false, true},
        {"block_escape", {0, 1}, {2, 2}, true, false, true},
        {"one_cell_with_redo", {1, 1}, {1, 1}, false, true, true},
        {"block_with_redo", {0, 1}, {2, 2}, false, true, true},
        {"one_cell_staying", {2, 2}, {2, 2}, false, false, false},
        {"block_staying", {2, 2}, {1, 1}, false, false, false},
        {"one_cell_staying_with_redo", {2, 2}, {2, 2}, false, true, false},
        {"one_cell_then_a_write", {1, 1}, {1, 1}, false, false, true, true},
        {"block_then_a_write", {0, 1}, {2, 2}, false, false, true, true},
        {"block_escape_then_a_write", {0, 1}, {2, 2}, true, false, true, true},
        {"one_cell_by_return", {1, 1}, {1, 1}, false, false, true, false, true},
        {"block_by_return", {0, 1}, {2, 2}, false, false, true, false, true},
        {"one_cell_by_return_staying", {2, 2}, {2, 2}, false, false, false, false, true},
        {"block_by_return_then_a_write", {0, 1}, {2, 2}, false, false, true, true, true},
    };
    const auto run = [](CCellPane& p, const CCase& c, bool withEmpty) {
        const CCase* empty = withEmpty ? &c : nullptr;
        std::string seen;
        const auto look = [&](const char* when) {
            const CViewData& d = p.Data();
            seen += std::string(when) + ": " + Narrow(p.Text()) + " cells " + PosText(d.m_ptCellAnchor) +
                    PosText(d.m_ptCell) + " caret " + PosText(d.m_ptLogicalCaret) + " undo " +
                    std::to_string(ov::test::StepsOffered(p.m_doc, false)) + " redo " +
                    std::to_string(ov::test::StepsOffered(p.m_doc, true)) + (p.m_doc.m_bModified ? " M" : "") +
                    "\n";
        };
        const auto write = [&] {
            p.SelectCells({0, 0}, {0, 0});
            EXPECT_EQ(p.View().SetCellText(u"w"), 0);
            p.SelectCells({2, 0}, {2, 0});
        };
        if (!c.writeAfter)
            write();
        if (c.undoFirst) {
            EXPECT_EQ(p.View().UndoRedo(false), 1);
            look("undone");
        }
        if (empty) {
            p.SelectCells(empty->anchor, empty->cell);
            if (empty->keys)
                p.View().Type(13);
            else
                EXPECT_TRUE(p.View().BeginCellEdit(EditBegin));
            EXPECT_EQ(p.Data().m_bCellEdit, 1);
            if (empty->keys)
                p.View().Type(13);
            else if (empty->cancel)
                p.View().CancelCellEdit();
            else
                EXPECT_TRUE(p.View().EndCellEdit(false));
            EXPECT_EQ(p.Data().m_bCellEdit, 0);
        }
        if (c.writeAfter)
            write();
        if (c.selectAfter)
            p.SelectCells({2, 2}, {2, 2});
        else if (!empty)
            p.SelectCells(c.anchor, c.cell);
        look("before");
        for (int round = 0; round < 2; ++round) {
            if (round > 0 || !c.undoFirst) {
                EXPECT_EQ(p.View().UndoRedo(false), 1);
                look("undo");
            }
            EXPECT_EQ(p.View().UndoRedo(true), 1);
            look("redo");
        }
        return seen;
    };
    for (const uint8_t mode : {CCellModes::Quoted, CCellModes::Comma}) {
        for (const CCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(mode));
            CCellPane plain({u"a,b,c", u"d,e,f", u"g,h,i"}, mode);
            CCellPane withEmpty({u"a,b,c", u"d,e,f", u"g,h,i"}, mode);
            EXPECT_EQ(run(withEmpty, c, true), run(plain, c, false));
        }
    }
}

TEST(CellEdit, EdgeCases)
{
    CCellModes modes;
    CPaneSettingsGuard settings;
    const CEdgeCase cases[] = {
        {"a filtered-out single row cannot be edited", AllModes, nullptr,
         [](CCellPane& p, uint8_t) {
             p.SelectCells({0, 1}, {0, 1});
             FilterOut(p.m_doc, 1);
             const size_t undo = p.m_doc.m_UndoList.Size();
             EXPECT_EQ(p.View().DoCsvEditCore(p.View().Hooks(), EditBegin, false, nullptr), 0);
             EXPECT_EQ(p.Data().m_bCellEdit, 0);
             EXPECT_EQ(p.m_doc.m_UndoList.Size(), undo);
         }},
        {"multi-selection off edits only the current cell of 3 x 2", AllModes, nullptr,
         [](CCellPane& p, uint8_t) {
             g_HostSettings.m_bEnableMultiSel = false;
             p.SelectCells({0, 0}, {2, 1});
             EXPECT_TRUE(p.View().BeginCellEdit(EditBegin));
             EXPECT_EQ(PosText(p.Data().m_ptCellAnchor) + PosText(p.Data().m_ptCell), "(2,1)(2,1)");
             EXPECT_EQ(p.Data().m_pSelArray, nullptr);
             EXPECT_EQ(Cells(p.m_doc), "[2,1 10-14]");
             EXPECT_EQ(PosText(p.Data().m_ptLogicalCaret), "(14,1)");
         }},
        {"mode 2 on an empty cell selects and deletes nothing", AllModes,
         [](uint8_t mode) { return std::vector<std::u16string>{u"a" + Sep(mode) + Sep(mode) + u"c", u"b"}; },
         [](CCellPane& p, uint8_t mode) {
             p.SelectCells({1, 0}, {1, 0});
             const uint64_t changes = p.m_doc.m_nModifyCount;
             EXPECT_EQ(p.View().DoCsvEditCore(p.View().Hooks(), EditReplace, false, nullptr), 1);
             EXPECT_EQ(p.Data().m_bCellEdit, 1);
             EXPECT_EQ(p.Data().m_bSel, 0);
             EXPECT_EQ(p.m_doc.m_nModifyCount, changes);
             EXPECT_EQ(Narrow(p.m_doc.Line(0)), Narrow(u"a" + Sep(mode) + Sep(mode) + u"c"));
         }},
        {"the separator typed into two cells is left to plain typing; x goes into both", AllModes, nullptr,
         [](CCellPane& p, uint8_t mode) {
             p.SelectCells({1, 1}, {1, 2});
             const std::u16string before = p.Text();
             EXPECT_EQ(p.View().TypeCellModeCore(p.View().Hooks(), Sep(mode)[0]), 0);
             EXPECT_EQ(Narrow(p.Text()), Narrow(before));
             EXPECT_EQ(p.Data().m_bCellEdit, 0);
             EXPECT_EQ(p.View().TypeCellModeCore(p.View().Hooks(), u'x'), 1);
             EXPECT_EQ(Narrow(p.m_doc.Line(1)), Narrow(u"r1c0" + Sep(mode) + u"x" + Sep(mode) + u"r1c2"));
             EXPECT_EQ(Narrow(p.m_doc.Line(2)), Narrow(u"r2c0" + Sep(mode) + u"x" + Sep(mode) + u"r2c2"));
             EXPECT_EQ(p.Data().m_bCellEdit, 1);
             EXPECT_EQ(Sels(p.Data()), "[2:6-6][1:6-6]");
             EXPECT_EQ(Cells(p.m_doc), "[1,2 5-6][1,1 5-6]");
         }},
        {"two keys in overwrite mode at two cells type into both as in insert mode and keep the separators",
         AllModes, nullptr,
         [](CCellPane& p, uint8_t mode) {
             g_HostSettings.m_bEnableMultiSel = true;
             g_HostSettings.m_bOverwrite = true;
             p.SelectCells({1, 1}, {1, 2});
             EXPECT_GT(p.View().Type(u'x'), 0);
             EXPECT_GT(p.View().Type(u'y'), 0);
             EXPECT_EQ(Narrow(p.m_doc.Line(1)), Narrow(u"r1c0" + Sep(mode) + u"xy" + Sep(mode) + u"r1c2"));
             EXPECT_EQ(Narrow(p.m_doc.Line(2)), Narrow(u"r2c0" + Sep(mode) + u"xy" + Sep(mode) + u"r2c2"));
             EXPECT_EQ(Sels(p.Data()), "[2:7-7][1:7-7]");
         }},
        {"a mode without a quote character never types into several cells", {CCellModes::NoQuote}, nullptr,
         [](CCellPane& p, uint8_t) {
             p.SelectCells({0, 0}, {0, 2});
             EXPECT_EQ(p.View().TypeCellModeCore(p.View().Hooks(), u'x'), 0);
             EXPECT_EQ(p.Data().m_bCellEdit, 0);
             EXPECT_EQ(Narrow(p.m_doc.Line(0)), "r0c0,r0c1,r0c2");
         }},
        {"cancel with nothing typed keeps the marker and the text", AllModes, nullptr,
         [](CCellPane& p, uint8_t) {
             p.SelectCells({1, 1}, {1, 1});
             const std::u16string before = p.Text();
             const size_t undo = p.m_doc.m_UndoList.Size();
             ASSERT_TRUE(p.View().BeginCellEdit(EditBegin));
             // The marker, then the cell selection that opens the edit's step.
             ASSERT_EQ(p.m_doc.m_UndoList.Size(), undo + 2);
             EXPECT_TRUE(p.m_doc.m_UndoList[undo].flag & HistoryFlag::CsvEditStart);
             p.View().CancelCellEdit();
             EXPECT_EQ(p.Data().m_bCellEdit, 0);
             ASSERT_EQ(p.m_doc.m_UndoList.Size(), undo + 1);
             EXPECT_TRUE(p.m_doc.m_UndoList.Back().flag & HistoryFlag::CsvEditStart);
             EXPECT_TRUE(p.m_doc.IsUndoEmpty()) << "the marker is no step of its own";
             EXPECT_EQ(Narrow(p.Text()), Narrow(before));
             EXPECT_TRUE(p.m_doc.IsRedoEmpty());
         }},
        {"line breaks and alwaysQuote quote the written text as the mode needs", AllModes, nullptr,
         [](CCellPane& p, uint8_t mode) {
             p.SelectCells({1, 0}, {1, 0});
             ASSERT_TRUE(p.View().BeginCellEdit(EditBegin));
             bool quoted = false;
             // Only a mode whose quotes may hold a line break takes one, quoted.
             const bool breaks = mode == CCellModes::Quoted;
             EXPECT_EQ(p.View().WriteCellEditTextCore(p.View().Hooks(), u"p\nq", false, false, quoted), breaks);
             EXPECT_EQ(quoted, breaks || mode == CCellModes::Escape) << "escapes always quote";
             EXPECT_TRUE(p.View().WriteCellEditTextCore(p.View().Hooks(), u"abc", true, false, quoted));
             EXPECT_TRUE(quoted);
             EXPECT_TRUE(p.View().WriteCellEditTextCore(p.View().Hooks(), u"abc", false, false, quoted));
             EXPECT_EQ(quoted, mode == CCellModes::Escape);
             EXPECT_FALSE(p.View().WriteCellEditTextCore(p.View().Hooks(), u"bad z", false, true, quoted));
             EXPECT_EQ(Narrow(p.m_doc.Line(0)), Narrow(Grid(mode, 1, 3)[0])) << "a refused text writes nothing";
             p.View().CancelCellEdit();
             if (mode == CCellModes::Quoted) {
                 EXPECT_EQ(p.View().SetCellText(u"p\nq"), 0);
                 EXPECT_EQ(Narrow(p.Text()).substr(0, 15), "r0c0,\"p\nq\",r0c2");
                 EXPECT_EQ(p.Data().m_bCellEdit, 0);
             }
         }},
        {"a character above U+FFFF is written as one pair", AllModes, nullptr,
         [](CCellPane& p, uint8_t mode) {
             p.SelectCells({0, 1}, {0, 2});
             EXPECT_EQ(p.View().TypeCellModeCore(p.View().Hooks(), 0x1F600), 1);
             EXPECT_EQ(p.m_doc.Line(1), u"\U0001F600" + Sep(mode) + u"r1c1" + Sep(mode) + u"r1c2");
             EXPECT_EQ(p.m_doc.Line(2), u"\U0001F600" + Sep(mode) + u"r2c1" + Sep(mode) + u"r2c2");
             EXPECT_EQ(Cells(p.m_doc), "[0,2 0-2][0,1 0-2]");
         }},
    };
    for (const CEdgeCase& c : cases) {
        for (uint8_t mode : c.modes) {
            SCOPED_TRACE(std::string(c.name) + " in the " + CCellModes::Name(mode) + " mode");
            CPaneSettingsGuard each;
            CCellPane p(c.lines ? c.lines(mode) : Grid(mode, 3, 3), mode);
            ASSERT_EQ(p.m_doc.m_nCsvMode, mode);
            c.check(p, mode);
        }
    }
}

// A per-cell selection that runs out of memory: beginning over several cells answers 0 with
// nothing being edited, and writing a cell text answers false without writing anywhere (the
// caret's line keeps its text).
TEST(CellEdit, AFailedPerCellSelectionWritesNothing)
{
    CCellModes modes;
    CPaneSettingsGuard settings;
    CCellPane p(Grid(CCellModes::Quoted, 4, 3), CCellModes::Quoted);
    CSetSelArraySeams seams;
    seams.nNoMemoryLine = 1;
    p.SelectCells({1, 1}, {1, 2});
    p.m_doc.m_pSetSelArraySeams = &seams;
    p.Window().Clear();
    EXPECT_EQ(p.View().DoCsvEditCore(p.View().Hooks(), EditBegin, false, nullptr), 0);
    EXPECT_EQ(p.Data().m_bCellEdit, 0);
    EXPECT_EQ(p.Data().m_pSelArray, nullptr);
    EXPECT_TRUE(p.m_doc.m_aCellEnd.empty());
    EXPECT_TRUE(p.Window().Called("ReportError 2147942414"));

    p.m_doc.m_pSetSelArraySeams = nullptr;
    p.SelectCells({1, 1}, {1, 1});
    ASSERT_TRUE(p.View().BeginCellEdit(EditBegin));
    p.m_doc.m_pSetSelArraySeams = &seams;
    const std::u16string before = p.Text();
    const int64_t caretLine = p.Data().m_ptLogicalCaret.y;
    bool quoted = false;
    EXPECT_FALSE(p.View().WriteCellEditTextCore(p.View().Hooks(), u"new", false, true, quoted));
    EXPECT_EQ(Narrow(p.m_doc.Line(caretLine)), "r1c0,r1c1,r1c2");
    EXPECT_EQ(Narrow(p.Text()), Narrow(before));
    p.m_doc.m_pSetSelArraySeams = nullptr;
}

// A character typed into several cells whose column write is refused (the cells begin
// above the narrowed range) is reported, leaves no undo step and begins no edit.
TEST(CellEdit, AFailedColumnWriteLeavesNoStepAndNoEdit)
{
    CCellModes modes;
    CPaneSettingsGuard settings;
    CCellPane p(Grid(CCellModes::Quoted, 4, 3), CCellModes::Quoted);
    p.SelectCells({0, 0}, {0, 2});
    p.m_doc.m_nRestrictTop = 1;
    p.m_doc.m_nRestrictBottom = 4;
    const size_t undo = p.m_doc.m_UndoList.Size();
    const std::u16string before = p.Text();
    p.Window().Clear();
    EXPECT_EQ(p.View().TypeCellModeCore(p.View().Hooks(), u'x'), 1);
    EXPECT_TRUE(p.Window().Called("ReportError 2147942487"));
    EXPECT_EQ(p.m_doc.m_UndoList.Size(), undo);
    EXPECT_EQ(p.Data().m_bCellEdit, 0);
    EXPECT_EQ(Narrow(p.Text()), Narrow(before));
}

// Ending an edit of several cells and keeping what is selected: the cells' selections stay as
// a multi-selection outside cell editing; a bad cell keeps the edit and answers false.
TEST(CellEdit, EndKeepingTheSelection)
{
    CCellModes modes;
    CPaneSettingsGuard settings;
    CCellPane p(Grid(CCellModes::Quoted, 3, 3), CCellModes::Quoted);
    p.SelectCells({1, 0}, {1, 1});
    ASSERT_EQ(p.View().TypeCellModeCore(p.View().Hooks(), u'z'), 1);
    ASSERT_EQ(p.Data().m_bCellEdit, 1);
    EXPECT_FALSE(p.View().EndCsvEditKeepSelCore(p.View().Hooks())) << "a cell holding z is refused";
    EXPECT_EQ(p.Data().m_bCellEdit, 1);
    p.m_doc.m_bRejectZ = false;
    EXPECT_TRUE(p.View().EndCsvEditKeepSelCore(p.View().Hooks()));
    EXPECT_EQ(p.Data().m_bCellEdit, 0);
    EXPECT_EQ(Sels(p.Data()), "[1:6-6][0:6-6]");
    EXPECT_EQ(p.Data().m_bSel, 1);
    EXPECT_EQ(p.Data().m_ptCell.y, -1) << "no cell selection beside the selections";
    EXPECT_TRUE(p.View().EndCsvEditKeepSelCore(p.View().Hooks())) << "nothing being edited";
}

// ---- the seeded model of cell editing ---------------------------------------------------

constexpr int ModelRows = 3, ModelColumns = 3;
constexpr unsigned KeyBack = 4186;

using CGrid = std::vector<std::vector<std::u16string>>;

/// What the user sees of the model: the cells, the edit and the history as steps of whole
/// grids with the cell selection each one restores.
struct CCellModel {
    /// A finished edit: the grids and cell selections on both sides. The selection after it
    /// is the one the edit left (the edited cell, the caret at its start), wherever the user
    /// went before undoing it.
    struct CStep {
        CGrid before, after;
        CPointU cellBefore, cellAfter;
    };
    CGrid grid;
    CPointU cell{0, 0};
    bool editing = false;
    std::u16string text;  // of the cell being edited
    int32_t caret = 0;    // in that text
    bool changed = false;
    std::vector<CStep> undo, redo;

    std::u16string Text() const
    {
        std::u16string out;
        for (size_t y = 0; y < grid.size(); ++y) {
            if (y > 0)
                out += u'\n';
            for (size_t x = 0; x < grid[y].size(); ++x)
                out += (x > 0 ? u"," : u"") + (editing && int64_t(y) == cell.y && int64_t(x) == cell.x ? text : grid[y][x]);
        }
        return out;
    }
    /// The caret: at the edited text's caret, else at the selected cell's start.
    CPointU Caret() const
    {
        int64_t x = 0;
        for (int64_t c = 0; c < cell.x; ++c)
            x += int64_t(grid[size_t(cell.y)][size_t(c)].size()) + 1;
        return {x + (editing ? caret : 0), cell.y};
    }
    void Change()
    {
        changed = true;
        redo.clear();
    }
};

std::string Describe(CCellPane& p)
{
    const CViewData& d = p.Data();
    std::ostringstream out;
    out << "text \"" << Narrow(p.Text()) << "\" caret " << PosText(d.m_ptLogicalCaret) << " cells "
        << PosText(d.m_ptCellAnchor) << PosText(d.m_ptCell) << " edit " << int(d.m_bCellEdit) << " modified "
        << int(p.m_doc.m_bModified) << " undo " << !p.m_doc.IsUndoEmpty() << " redo " << !p.m_doc.IsRedoEmpty();
    return out.str();
}

std::string Describe(const CCellModel& m)
{
    std::ostringstream out;
    const bool modified = !m.undo.empty() || (m.editing && m.changed);
    out << "text \"" << Narrow(m.Text()) << "\" caret " << PosText(m.Caret()) << " cells " << PosText(m.cell)
        << PosText(m.cell) << " edit " << int(m.editing) << " modified " << int(modified) << " undo "
        << (!m.undo.empty() || m.editing) << " redo " << !m.redo.empty();
    return out.str();
}

// Seeded sequences of clicks, begin (modes 1 to 3), typing, Backspace, end, a bad cell at
// end, cancel, Undo and Redo against a model: each finished edit that changed something is
// one undo step restoring the grid and the cell selection of its start, and its redo the
// grid and the cell selection the edit left, wherever the user clicked since; cancel
// restores the text of the edit's start and leaves earlier edits and their steps as they
// were; a failed verification keeps editing with the caret on the bad cell.
TEST(CellEdit, SeededModelOfEditing)
{
    CCellModes modes;
    CPaneSettingsGuard settings;
    const char16_t letters[] = u"abcxy";
    for (uint32_t seed = 1; seed <= 3000; ++seed) {
        std::mt19937 rng(seed);
        CCellModel m;
        std::vector<std::u16string> lines;
        for (int y = 0; y < ModelRows; ++y) {
            m.grid.emplace_back();
            std::u16string line;
            for (int x = 0; x < ModelColumns; ++x) {
                std::u16string c;
                for (int k = int(rng() % 3); k > 0; --k)
                    c += letters[rng() % 5];
                m.grid.back().push_back(c);
                line += (x > 0 ? u"," : u"") + c;
            }
            lines.push_back(line);
        }
        CCellPane p(lines, CCellModes::Quoted);
        p.SelectCells({0, 0}, {0, 0});
        std::string log = "seed " + std::to_string(seed) + ":";
        for (int step = 0; step < 14; ++step) {
            const int op = int(rng() % 9);
            if (!m.editing) {
                if (op < 2) {
                    const CPointU c{int64_t(rng() % ModelColumns), int64_t(rng() % ModelRows)};
                    log += " click" + PosText(c);
                    p.SelectCells(c, c);
                    m.cell = c;
                } else if (op < 6) {
                    const uint8_t mode = uint8_t(1 + rng() % 3);
                    log += " begin" + std::to_string(mode);
                    ASSERT_TRUE(p.View().BeginCellEdit(mode)) << log;
                    m.editing = true;
                    const std::u16string& old = m.grid[size_t(m.cell.y)][size_t(m.cell.x)];
                    m.text = mode == EditReplace ? u"" : old;
                    m.caret = int32_t(m.text.size());
                    m.changed = false;
                    if (mode == EditReplace && !old.empty())
                        m.Change();
                } else if (op < 8) {
                    log += " undo";
                    const bool any = !m.undo.empty();
                    EXPECT_EQ(p.View().UndoRedo(false), any ? 1 : 0) << log;
                    if (any) {
                        const CCellModel::CStep s = m.undo.back();
                        m.undo.pop_back();
                        m.grid = s.before;
                        m.cell = s.cellBefore;
                        m.redo.push_back(s);
                    }
                } else {
                    log += " redo";
                    const bool any = !m.redo.empty();
                    EXPECT_EQ(p.View().UndoRedo(true), any ? 1 : 0) << log;
                    if (any) {
                        const CCellModel::CStep s = m.redo.back();
                        m.redo.pop_back();
                        m.grid = s.after;
                        m.cell = s.cellAfter;
                        m.undo.push_back(s);
                    }
                }
            } else if (op < 4) {
                const char16_t ch = letters[rng() % 5];
                log += std::string(" type ") + char(ch);
                p.View().Type(ch);
                m.text.insert(size_t(m.caret), 1, ch);
                ++m.caret;
                m.Change();
            } else if (op < 5) {
                log += " back";
                p.View().Key(KeyBack);
                if (m.caret > 0) {
                    m.text.erase(size_t(m.caret - 1), 1);
                    --m.caret;
                    m.Change();
                }
            } else if (op < 6) {
                log += " bad";
                p.View().Type(u'z');
                m.text.insert(size_t(m.caret), 1, u'z');
                m.Change();
                EXPECT_FALSE(p.View().EndCellEdit(false)) << log;
                m.caret = 0;  // on the bad cell
            } else if (op < 8) {
                log += " end";
                const bool bad = m.text.find(u'z') != std::u16string::npos;
                EXPECT_EQ(p.View().EndCellEdit(false), !bad) << log;
                if (bad) {
                    m.caret = 0;
                } else {
                    CCellModel::CStep s{m.grid, m.grid, m.cell, m.cell};
                    m.grid[size_t(m.cell.y)][size_t(m.cell.x)] = m.text;
                    if (m.changed) {
                        s.after = m.grid;
                        m.undo.push_back(s);
                        m.redo.clear();
                    }
                    m.editing = false;
                }
            } else {
                log += " cancel";
                p.View().CancelCellEdit();
                m.editing = false;
                m.redo.clear();
            }
            ASSERT_EQ(Describe(p), Describe(m)) << log;
        }
    }
}

// A text ending in a backslash cannot stand before a separator in the escape mode (its
// escaped end would take the separator in, and the cell would read as one with the next):
// writing it there is refused in words with nothing changed, the cell still being edited;
// as a line's last cell it is written and reads back as the text.
TEST(CellEdit, AnEscapeModeRefusesATextEndingInABackslashBeforeASeparator)
{
    struct CCase {
        const char* name;
        CPointU anchor, cell;
        const char16_t* text;
        bool written;
        const char16_t* after;
    };
    const CCase cases[] = {
        {"before a separator", {0, 0}, {0, 0}, u"a\\", false, u"x,y\nu,v"},
        {"a column, one line with a cell after it", {1, 0}, {1, 1}, u"a\\", false, u"x,y\nu,v,w"},
        {"a line's last cell", {1, 0}, {1, 0}, u"a\\", true, u"x,a\\\\\nu,v,w"},
        {"a backslash inside", {0, 1}, {0, 1}, u"a\\b", true, u"x,y\na\\\\b,v,w"},
        {"two backslashes at the end", {0, 0}, {0, 0}, u"a\\\\", false, u"x,y\nu,v,w"},
    };
    CCellModes modes;
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneSettingsGuard settings;
        const bool third = std::string(c.name) != "before a separator";
        CCellPane p(third ? std::vector<std::u16string>{u"x,y", u"u,v,w"} : std::vector<std::u16string>{u"x,y", u"u,v"},
                    CCellModes::Escape);
        const std::u16string before = p.Text();
        p.SelectCells(c.anchor, c.cell);
        p.Window().Clear();
        const int32_t status = p.View().SetCellText(c.text);
        EXPECT_EQ(Narrow(p.Text()), Narrow(c.written ? std::u16string(c.after) : before));
        if (c.written) {
            EXPECT_EQ(status, 0);
            EXPECT_EQ(p.m_doc.GetCellTextString(c.anchor, 0), c.text) << "reads back as the text";
            EXPECT_TRUE(p.m_doc.m_bModified);
        } else {
            EXPECT_NE(status, 0);
            EXPECT_TRUE(p.Window().Called("ReportError " + std::to_string(0xA0000013u))) << "told in words";
            EXPECT_FALSE(p.m_doc.m_bModified);
            EXPECT_EQ(p.Data().m_bCellEdit, 1) << "the cell is still being edited";
            p.View().CancelCellEdit();
            EXPECT_EQ(Narrow(p.Text()), Narrow(before));
            EXPECT_TRUE(p.m_doc.IsUndoEmpty());
            EXPECT_TRUE(p.m_doc.IsRedoEmpty());
        }
    }
}

}  // namespace

// A whole-cell write refused (the check of the cell text says no) while the user has a cell
// edit open with typed text leaves that edit open and its typing in the line: the refusal
// changes nothing, and ending the edit then keeps the typed text as one step.
TEST(CellEdit, ARefusedWholeCellWriteLeavesAnEditAlreadyOpenAndItsTyping)
{
    CCellModes modes;
    CPaneSettingsGuard settings;
    CCellPane p(Grid(CCellModes::Quoted, 3, 3), CCellModes::Quoted);
    p.SelectCells({1, 1}, {1, 1});
    ASSERT_TRUE(p.View().BeginCellEdit(EditBegin));
    p.View().Type(u'q');
    ASSERT_TRUE(p.Data().m_bCellEdit);
    const std::u16string typed = p.Text();
    ASSERT_NE(typed.find(u'q'), typed.npos);
    const CPointU caret = p.Data().m_ptLogicalCaret;
    EXPECT_NE(p.View().SetCellText(u"z"), 0);
    EXPECT_TRUE(p.Data().m_bCellEdit);
    EXPECT_EQ(Narrow(p.Text()), Narrow(typed));
    EXPECT_TRUE(PosEqual(p.Data().m_ptLogicalCaret, caret));
    EXPECT_TRUE(p.View().EndCellEdit(false));
    EXPECT_EQ(Narrow(p.Text()), Narrow(typed));
    EXPECT_EQ(p.View().UndoRedo(false), 1);
    EXPECT_EQ(p.Text().find(u'q'), std::u16string::npos);
}

// A cell edit in overwrite mode with each typed character an undo step of its own, virtual
// space allowed: the characters typed into one cell or several belong to the edit's one
// step, so a single Undo takes the whole edit back (nothing more to undo), whether the edit
// was ended by Return first or is still open, and Redo gives it again.
TEST(CellEdit, OneUndoTakesBackAWholeEditTypedInOverwriteModeCharacterByCharacter)
{
    CCellModes modes;
    struct CCase {
        const char* name;
        CPointU anchor, cell;
        bool begin;  // the edit begun first (else the first key begins it)
        bool end;    // the edit ended by Return before the Undo (else still open)
    };
    const CCase cases[] = {
        {"one cell begun first", {1, 1}, {1, 1}, true, true},
        {"one cell begun by the key", {1, 1}, {1, 1}, false, true},
        {"two cells", {1, 1}, {1, 2}, false, true},
        {"the last cell of a row", {2, 0}, {2, 0}, true, true},
        {"one cell still open", {1, 1}, {1, 1}, true, false},
        {"two cells still open", {1, 1}, {1, 2}, false, false},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneSettingsGuard settings;
        g_HostSettings.m_bEnableMultiSel = true;
        g_HostSettings.m_bOverwrite = true;
        CCellPane p(Grid(CCellModes::Comma, 3, 3), CCellModes::Comma);
        p.m_doc.Config().m_CustomizeInfo.m_bVirtualSpace = true;
        p.m_doc.GetEditState().m_bUndoCharByChar = true;
        const std::u16string before = p.Text();
        p.SelectCells(c.anchor, c.cell);
        if (c.begin) {
            ASSERT_TRUE(p.View().BeginCellEdit(EditBegin));
        }
        for (const char16_t ch : std::u16string(u"xyw"))
            EXPECT_GT(p.View().Type(ch), 0);
        ASSERT_TRUE(p.Data().m_bCellEdit);
        const std::u16string typed = p.Text();
        EXPECT_NE(typed.find(u"xyw"), typed.npos) << Narrow(typed);
        if (c.end) {
            ASSERT_TRUE(p.View().EndCellEdit(false));
            EXPECT_EQ(Narrow(p.Text()), Narrow(typed));
        }
        EXPECT_EQ(p.View().UndoRedo(false), 1);
        EXPECT_EQ(Narrow(p.Text()), Narrow(before)) << "one Undo takes the whole edit back";
        EXPECT_TRUE(p.m_doc.IsUndoEmpty());
        EXPECT_FALSE(p.m_doc.m_bModified);
        EXPECT_EQ(p.View().UndoRedo(true), 1);
        EXPECT_EQ(Narrow(p.Text()), Narrow(typed));
        EXPECT_TRUE(p.m_doc.IsRedoEmpty());
    }
}
