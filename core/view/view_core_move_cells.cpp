// CViewCore: caret keys in cell selection mode move the current cell (and so the caret)
// through JumpToCell; columns of zero width are stepped over.
#include "core/view/view_core.h"

#include "core/document/edit/sel_array_insert.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/host/host_settings.h"

#include <algorithm>

namespace {

bool In(unsigned c, unsigned lo, unsigned hi) { return c >= lo && c <= hi; }

}  // namespace

// m_anSepPos holds running right edges, so a width is the difference between two neighbours: with
// edges {5, 5, 9} column 1 is 0 wide and column 2 is 4. A column outside the list counts as having
// width, which ends the skipping loops there.
bool CViewCore::ColumnHasWidth(int32_t column) const
{
    const std::vector<int32_t>& ends = m_pDoc->m_anSepPos;
    if (column < 0 || column >= int32_t(ends.size()))
        return true;
    return ends[size_t(column)] - (column > 0 ? ends[size_t(column - 1)] : 0) > 0;
}

bool CViewCore::IsCellEmpty(CPointU cell)
{
    int32_t end = 0;
    const CPointU start = m_pDoc->CellToLogical(cell, &end);
    // An end that is not past the start counts as empty, so a cell of zero length needs no look at
    // its text.
    return end <= start.x;
}

// Each branch only picks a target cell; the jump, the scrolling and the remembered column are
// handled once at the end. A branch that finds nowhere to go leaves target at the current cell,
// which ends in a beep and false.
bool CViewCore::CellMoveKeyCore(IViewCoreHooks& hooks, tagSIZEU size, unsigned command)
{
    CDocCore& doc = *m_pDoc;
    CViewData& d = *m_pData;
    // These four commands are mapped onto the numbers the branches below test for, so they share
    // the right, left, up and down moves.
    switch (command) {
    case 4077: command = 4156; break;
    case 4078: command = 4157; break;
    case 4079: command = 4160; break;
    case 4080: command = 4161; break;
    default: break;
    }
    const bool half = doc.m_pConfig && doc.m_pConfig->m_CustomizeInfo.m_bHalfPageScroll;
    // Half a page rounds up, so 25 rows give 13. The floor of 1 keeps a page key moving even when
    // the height is 0.
    const int64_t page = std::max<int64_t>(half ? (size.cy + 1) / 2 : size.cy, 1);
    hooks.ShowCell();
    const CPointU cell = d.m_ptCell;
    const CPointU bottomCell = doc.GetBottomCell();
    int32_t lastColumn = int32_t(bottomCell.x);
    while (lastColumn > 0 && !ColumnHasWidth(lastColumn))
        --lastColumn;
    const int32_t columns = int32_t(doc.m_anSepPos.size());
    int32_t firstFree = doc.m_nFrozenColumns;
    while (firstFree < lastColumn && !ColumnHasWidth(firstFree))
        ++firstFree;
    const int32_t x = int32_t(cell.x);
    CPointU target = cell;

    auto home = [&] { return x == firstFree ? 0 : firstFree; };
    if (command == 4017 || command == 4021 || command == 4018 || command == 4022) {
        const int step = command == 4017 || command == 4021 ? 1 : -1;
        const int32_t limit = step > 0 ? lastColumn : 0;
        int32_t c = x;
        const bool emptyHere = IsCellEmpty(cell);
        // The limit test comes first so that the neighbour is not looked up beyond the last
        // column, or before column 0.
        const bool emptyNext = x != limit && IsCellEmpty({x + step, cell.y});
        // With A and B filled, C empty and D filled, a jump right from A stops at B, the end of
        // the filled run. From B the next cell is empty, so the jump crosses the gap to D.
        if (emptyHere || emptyNext) {
            // To the next non-empty cell, or the last one.
            c = x + step;
            while (c != limit && IsCellEmpty({c, cell.y}))
                c += step;
        } else {
            while (c != limit && !IsCellEmpty({c + step, cell.y}))
                c += step;
        }
        target.x = std::clamp(c, 0, std::max(lastColumn, 0));
    } else if (In(command, 4019, 4020) || In(command, 4023, 4024)) {
        int64_t line = cell.y;
        const bool up = command == 4019 || command == 4023;
        if (doc.FindLongest(x, up ? 8 : 7, line, -1, nullptr) >= 0 && line >= 0)
            target.y = line;
    } else if (command == 4156 || command == 4172 || command == 4025) {
        int32_t c = x + 1;
        while (c < lastColumn && !ColumnHasWidth(c))
            ++c;
        target.x = std::min(c, lastColumn);
        // A current cell right of lastColumn would be pulled left by the min: x 5 with lastColumn
        // 3 gives 3. Keeping x turns that into no move.
        if (target.x < x)
            target.x = x;
    } else if (command == 4157 || command == 4173 || command == 4026) {
        // Steps to the left stop at firstFree, and one more goes straight to column 0. If
        // firstFree is 2, column 3 goes to 2 and column 2 goes to 0.
        if (x <= firstFree) {
            target.x = 0;
        } else {
            int32_t c = x - 1;
            while (c > firstFree && !ColumnHasWidth(c))
                --c;
            target.x = std::max(c, firstFree);
        }
    } else if (command == 4166 || command == 4167 || command == 4182 || command == 4183) {
        target.x = lastColumn;
    } else if (In(command, 4160, 4163) || In(command, 4176, 4179)) {
        const unsigned c = command >= 4176 ? command - 16 : command;
        // Rows are counted in view lines, so the step is added to the view position, clamped to
        // the existing view lines and then turned back into a logical line.
        const int64_t step = c == 4160 ? -1 : c == 4161 ? 1 : c == 4162 ? -page : page;
        const int64_t rows = doc.GetViewLineCount();
        const int64_t view = std::clamp<int64_t>(doc.LogicalToView(cell.y, false) + step, 0,
                                                 std::max<int64_t>(rows - 1, 0));
        target.y = doc.ViewToLogical({0, view}, 0, cell.y).y;
        if (d.m_nRememberedCellX >= 0)
            target.x = std::min<int64_t>(d.m_nRememberedCellX, std::max(columns - 1, 0));
    } else if (command == 4164 || command == 4180 || command == 4181 || command == 4296 || command == 4297 ||
               command == 4333) {
        target.x = home();
    } else if (command == 4168 || command == 4184) {
        const CPointU top{firstFree, doc.GetTopLimit().y};
        target = PosEqual(cell, top) ? CPointU{0, 0} : top;
    } else if (command == 4169 || command == 4185) {
        target = {lastColumn, bottomCell.y};
    }
    if (PosEqual(target, cell)) {
        hooks.Beep();
        return false;
    }
    const bool page_ = command == 4162 || command == 4163 || command == 4178 || command == 4179;
    const bool vertical = In(command, 4160, 4163) || In(command, 4176, 4179);
    if (page_)
        hooks.ScrollPage(command == 4163 || command == 4179);
    // Saved before the jump and put back after a vertical move, so a run of up and down keys keeps
    // aiming at the same column whatever the jump stores there.
    const int32_t remembered = d.m_nRememberedCellX;
    hooks.JumpToCell(target, !IsCommandInSelGroup(command), false);
    if (vertical)
        d.m_nRememberedCellX = remembered;
    if (!page_)
        hooks.ScrollToCaret(0);
    return true;
}
