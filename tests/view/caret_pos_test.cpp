// Moving the caret to view, logical and cell positions: what is applied, what is
// refused (and then left untouched), and how an extended move selects.

#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"
#include "tests/support/csv/csv_layout_double.h"
#include "tests/support/view/test_view_hooks.h"
#include "tests/view/view_test_util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr CPointU Untouched{9, 9};

/// Shows the outline for one test and puts the setting back.
class CShowOutline {
public:
    CShowOutline() : m_bBefore(g_HostSettings.m_bShowOutline) { g_HostSettings.m_bShowOutline = true; }
    ~CShowOutline() { g_HostSettings.m_bShowOutline = m_bBefore; }

private:
    bool m_bBefore;
};

class CaretPos : public ::testing::Test {
protected:
    void SetUp() override
    {
        doc.Fill({10, 4, 0, 12, 7, 9});
        Start();
    }
    /// Caret at (2, 0), no selection, an anchor that only a move overwrites.
    void Start()
    {
        pane.hooks.SetLogicalCaret({2, 0}, false);
        pane.data.m_bSel = 0;
        pane.data.m_ptSelStart = Untouched;
        pane.hooks.m_calls.clear();
    }
    CViewDoc doc;
    CTestPane pane{doc};
};

struct CARET_CASE {
    const char* name;
    int kind;
    CPointU pos;
    ov::HRESULT status;
    CPointU caret;  ///< the logical caret afterwards
};

// Lines 0-5 of lengths 10, 4, 0, 12, 7, 9; no folds, no wrapping.
TEST_F(CaretPos, AppliesOrRefusesEachKind)
{
    const CARET_CASE cases[] = {
        {"logical", 2, {3, 1}, 0, {3, 1}},
        {"logical_clamped_to_line", 2, {40, 1}, 0, {4, 1}},
        {"logical_last_line", 2, {9, 5}, 0, {9, 5}},
        {"logical_past_last_line", 2, {0, 6}, 1, {2, 0}},
        {"script_units", 1, {5, 3}, 0, {5, 3}},
        {"script_units_past_last_line", 1, {0, 6}, 1, {2, 0}},
        {"negative_x", 2, {-1, 1}, 1, {2, 0}},
        {"negative_line", 1, {0, -1}, 1, {2, 0}},
        {"view_past_last_line", 0, {0, 6}, 1, {2, 0}},
        {"unknown_kind", 7, {1, 1}, 1, {2, 0}},
        {"cell_outside_separated_values", 3, {0, 1}, ov::E_INVALIDARG, {2, 0}},
        {"view_cell_outside_separated_values", 4, {0, 1}, ov::E_INVALIDARG, {2, 0}},
    };
    for (const CARET_CASE& c : cases) {
        SCOPED_TRACE(c.name);
        Start();
        EXPECT_EQ(pane.core.SetCaretPosCore(pane.hooks, c.kind, c.pos, false), c.status);
        EXPECT_EQ(pane.data.m_ptLogicalCaret.x, c.caret.x);
        EXPECT_EQ(pane.data.m_ptLogicalCaret.y, c.caret.y);
        if (c.status == 0) {
            EXPECT_EQ(pane.hooks.m_calls.back(), "CaretMoved");
            EXPECT_EQ(pane.data.m_nRememberedX, pane.data.m_ptViewCaret.x);
        } else {
            EXPECT_TRUE(pane.hooks.m_calls.empty()) << pane.hooks.m_calls.front();
            EXPECT_EQ(pane.data.m_ptSelStart.y, Untouched.y) << "a refused position changes nothing";
        }
    }
}

TEST_F(CaretPos, ViewPositionGoesThroughThePane)
{
    EXPECT_EQ(pane.core.SetCaretPosCore(pane.hooks, 0, {3, 4}, false), 0);
    EXPECT_EQ(pane.hooks.m_calls,
              (std::vector<std::string>{"SetCaretFromView (3,4)", "EditDeselect", "CaretMoved"}));
}

// Folds leave fewer view lines than logical ones: logical positions below a fold are
// still valid, and the fold that hides the target opens.
TEST_F(CaretPos, LogicalLinesBelowFoldsAreValid)
{
    CShowOutline show;
    const uint8_t levels[] = {0, 1, 2, 2, 2, 1};
    for (int64_t line = 0; line < 6; ++line)
        doc.SetOutlineLevel(line, levels[line]);
    doc.SetLineCollapsedByte(1, 1);
    doc.ReCalcOutline();
    ASSERT_EQ(doc.GetViewLineCount(), 3) << "lines 2-4 folded away";

    for (int kind : {1, 2}) {
        SCOPED_TRACE(kind);
        Start();
        EXPECT_EQ(pane.core.SetCaretPosCore(pane.hooks, kind, {1, 5}, false), 0);
        EXPECT_EQ(pane.data.m_ptLogicalCaret.y, 5);
        EXPECT_EQ(pane.data.m_ptLogicalCaret.x, 1);
    }
    doc.SetLineCollapsedByte(1, 1);
    doc.ReCalcOutline();
    Start();
    EXPECT_EQ(pane.core.SetCaretPosCore(pane.hooks, 2, {3, 3}, false), 0);
    EXPECT_FALSE(doc.IsHiddenLine(3)) << "the fold over the target opened";
    EXPECT_EQ(pane.data.m_ptLogicalCaret.y, 3);
}

TEST_F(CaretPos, ExtendSelectsFromTheOldCaret)
{
    EXPECT_EQ(pane.core.SetCaretPosCore(pane.hooks, 2, {5, 3}, true), 0);
    EXPECT_EQ(pane.data.m_ptSelStart.x, 2);
    EXPECT_EQ(pane.data.m_ptSelStart.y, 0);
    EXPECT_EQ(pane.data.m_ptSelEnd.x, 5);
    EXPECT_EQ(pane.data.m_ptSelEnd.y, 3);
    EXPECT_TRUE(pane.data.m_bSel);
    EXPECT_EQ(pane.hooks.m_calls,
              (std::vector<std::string>{"SetLogicalCaret (5,3) 0", "SetSel 1", "TextEdited 1", "CaretMoved"}));

    // No selection and a caret that does not move: nothing to select.
    Start();
    EXPECT_EQ(pane.core.SetCaretPosCore(pane.hooks, 2, {2, 0}, true), 0);
    EXPECT_FALSE(pane.data.m_bSel);
    EXPECT_EQ(pane.hooks.m_calls, (std::vector<std::string>{"SetLogicalCaret (2,0) 0", "SetSel 0", "CaretMoved"}));
}

// In cell mode a cell position is a jump to that cell, done by the pane.
TEST_F(CaretPos, CellKindsInCellModeJump)
{
    doc.m_nCsvMode = 1;
    doc.m_bCsvCellMode = 1;
    EXPECT_EQ(pane.core.SetCaretPosCore(pane.hooks, 3, {1, 2}, false), 1);
    EXPECT_EQ(pane.hooks.m_calls.front(), "JumpToCell (1,2) 1 1");
    EXPECT_EQ(pane.hooks.CallsOf("JumpToCell").size(), 1u);
    EXPECT_EQ(pane.hooks.CallsOf("CaretMoved").size(), 0u) << "the jump did it all";
    Start();
    EXPECT_EQ(pane.core.SetCaretPosCore(pane.hooks, 3, {0, -1}, true), 1);
    EXPECT_EQ(pane.hooks.m_calls, (std::vector<std::string>{"ResetCurrentCell"}));
    doc.m_nCsvMode = 0;
    doc.m_bCsvCellMode = 0;
}

// Outside cell mode a cell position becomes the cell's start; an extended move covers
// both end cells whole, with the separator after them where the line has one.
TEST(CaretPosCells, CellKindsOutsideCellModeSelectWholeCells)
{
    CTestModes modes;
    CCsvLayoutDoc doc;
    doc.AppendLines({u"a,bb,c", u"dd,e,ff"});
    doc.m_nCsvMode = modes.Add(u",", false, false);
    CTestPane pane{doc};
    struct CELL_CASE {
        const char* name;
        CPointU caret;  ///< where the caret starts
        CPointU cell;
        bool extend;
        ov::HRESULT status;
        CPointU newCaret;
        CPointU anchor;  ///< checked when extending
    };
    const CELL_CASE cases[] = {
        {"jump_to_cell_start", {0, 0}, {1, 0}, false, 0, {2, 0}, {}},
        {"line_past_end_is_last_line", {0, 0}, {1, 9}, false, 0, {3, 1}, {}},
        {"negative_line_refused", {0, 0}, {1, -1}, false, 1, {0, 0}, {}},
        {"extend_forward_takes_separator", {0, 0}, {1, 1}, true, 0, {5, 1}, {0, 0}},
        {"extend_to_last_cell_stops_at_line_end", {0, 0}, {2, 1}, true, 0, {7, 1}, {0, 0}},
        {"extend_backward_moves_anchor_past_its_cell", {3, 1}, {0, 0}, true, 0, {0, 0}, {5, 1}},
        {"extend_backward_from_last_cell", {6, 1}, {1, 0}, true, 0, {2, 0}, {7, 1}},
    };
    for (const CELL_CASE& c : cases) {
        SCOPED_TRACE(c.name);
        pane.hooks.SetLogicalCaret(c.caret, false);
        pane.data.m_bSel = 0;
        pane.data.m_bBox = 0;
        EXPECT_EQ(pane.core.SetCaretPosCore(pane.hooks, 3, c.cell, c.extend), c.status);
        EXPECT_EQ(pane.data.m_ptLogicalCaret.x, c.newCaret.x);
        EXPECT_EQ(pane.data.m_ptLogicalCaret.y, c.newCaret.y);
        if (c.extend) {
            EXPECT_EQ(pane.data.m_ptSelStart.x, c.anchor.x);
            EXPECT_EQ(pane.data.m_ptSelStart.y, c.anchor.y);
            EXPECT_TRUE(pane.data.m_bSel);
            EXPECT_TRUE(pane.data.m_bBox) << "a cell range is a box";
        }
    }
    // Kind 4 counts the line in view lines (no folds here: the same line).
    pane.hooks.SetLogicalCaret({0, 0}, false);
    EXPECT_EQ(pane.core.SetCaretPosCore(pane.hooks, 4, {2, 1}, false), 0);
    EXPECT_EQ(pane.data.m_ptLogicalCaret.x, 5);
    doc.m_nCsvMode = 0;
}

}  // namespace
