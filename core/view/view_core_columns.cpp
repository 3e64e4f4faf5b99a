// CViewCore: whole-column selections of a separated-values document, the selected column
// range, one cell's text as the selection, and the cell selection turned into text.
#include "core/view/view_core.h"

#include <algorithm>

// Only ever sets the stored column pair: a cell selection that falls short of the top or bottom
// leaves m_nSelColFirst and m_nSelColLast as they were.
void CViewCore::CheckCellColSelectCore() const
{
    CViewData& d = *m_pData;
    CDocCore& doc = *m_pDoc;
    if (!InCellSelMode())
        return;
    CPointU topLeft, bottomRight;
    GetCellTopBottom(topLeft, bottomRight);
    // Cells from the first line to the bottom cell's line are whole columns.
    if (topLeft.y <= doc.GetRestrictTop(0) && bottomRight.y >= doc.GetBottomCell().y) {
        d.m_nSelColFirst = int32_t(topLeft.x);
        d.m_nSelColLast = int32_t(bottomRight.x);
    }
}

// True means a stored column selection with no multi-selection beside it. False doesn't mean
// failure: the range may still come from the cells, the selection or the caret. With no selection
// outside separated-values mode neither output is written, so callers preset both to -1 and test
// them.
bool CViewCore::GetSelectedColumnRangeCore(int32_t& first, int32_t& last) const
{
    const CViewData& d = *m_pData;
    CDocCore& doc = *m_pDoc;
    if (!d.m_pSelArray && d.m_nSelColFirst >= 0) {
        // The stored pair keeps the order it was set in, so 5 and 2 give the range 2 to 5.
        first = std::min(d.m_nSelColFirst, d.m_nSelColLast);
        last = std::max(d.m_nSelColFirst, d.m_nSelColLast);
        return true;
    }
    if (InCellSelMode()) {
        CPointU topLeft, bottomRight;
        GetCellTopBottom(topLeft, bottomRight);
        first = int32_t(topLeft.x);
        last = int32_t(bottomRight.x);
        return false;
    }
    if (d.m_bSel) {
        CPointU top, bottom;
        GetLogicalSelTopBottom(top, bottom, false);
        const CPointU vTop = doc.LogicalToView(top, false, false);
        const CPointU vBottom = doc.LogicalToView(bottom, false, false);
        // A box drawn from right to left: its left edge is the bottom's.
        if (vBottom.x < vTop.x)
            std::swap(top.x, bottom.x);
        // A left edge past the top line's text (a short line) lies in the layout's column
        // there, not in the line's last cell.
        const int64_t left = std::min(vTop.x, vBottom.x);
        const int64_t topEnd = doc.LogicalToView(CPointU{doc.GetLineLength(top.y, true), top.y}, false, false).x;
        first = left > topEnd ? doc.ViewToColumn(int32_t(left), true) : doc.LogicalToColumn(top, false);
        // The right edge is exclusive: a box from view position 10 to 20 looks up 19, so an edge
        // on a separator doesn't take in the next column. A box of no width would look up a place
        // left of itself, hence the first column is reused.
        last = vTop.x == vBottom.x ? first : doc.ViewToColumn(int32_t(std::max(vTop.x, vBottom.x) - 1), false);
        return false;
    }
    if (doc.m_nCsvMode != 0)
        first = last = doc.LogicalToCell(d.m_ptLogicalCaret, false, false);
    return false;
}

// Needs the column pair stored beforehand and returns false only when either is negative. True may
// also mean that no line was left to select.
bool CViewCore::SelectColumnStartEndCore(IViewCoreHooks& hooks, bool skipHeadings, bool keepLastEmptyLine)
{
    CViewData& d = *m_pData;
    CDocCore& doc = *m_pDoc;
    const bool hex = doc.m_nCodePage == 65540;
    const int64_t top = doc.GetRestrictTop(skipHeadings && !hex ? 1 : 2);
    const int64_t bottom = doc.GetRestrictBottom();
    if (d.m_nSelColFirst < 0 || d.m_nSelColLast < 0)
        return false;
    // Kept in their original order and put back after the selection calls, so the pair survives
    // whatever those calls do to it.
    const int32_t savedFirst = d.m_nSelColFirst, savedLast = d.m_nSelColLast;
    const int32_t lo = std::min(savedFirst, savedLast), hi = std::max(savedFirst, savedLast);
    const bool mayHide = doc.MayHideLines();
    auto hidden = [&](int64_t line) { return mayHide && doc.IsHiddenLine(line); };
    int64_t first = top;
    while (first < bottom && hidden(first))
        ++first;
    int64_t last = bottom - 1;
    // The empty last line of a document is no row of the columns.
    if (!keepLastEmptyLine && bottom > 1 && doc.IsLineEmpty(bottom - 1))
        last = bottom - 2;
    while (first < last && hidden(last))
        --last;
    if (first > last)
        return true;
    if (hex) {
        hooks.SearchDeselect();
        hooks.EditDeselect();
        d.m_bBox = 1;
        // A hex column takes three positions: columns 2 to 4 give a box from 6 to 15.
        SetSelStart({int64_t(lo) * 3, first});
        SetSelEnd({int64_t(hi) * 3 + 3, bottom - 1});
        d.m_bSel = 1;
        hooks.InvalidateSel();
        hooks.TextEdited(4);
    } else {
        SelectCellRangeCore(hooks, lo, hi, first, last, doc.m_bCsvCellMode != 0, 2, false, true);
    }
    d.m_nSelColFirst = savedFirst;
    d.m_nSelColLast = savedLast;
    hooks.CellSelChanged();
    return true;
}

bool CViewCore::SelectColumnsCore(IViewCoreHooks& hooks, int32_t first, int32_t last, bool skipHeadings)
{
    CViewData& d = *m_pData;
    // Compared in the given order, so 5 to 2 after 2 to 5 counts as a new selection.
    if (first == d.m_nSelColFirst && last == d.m_nSelColLast && d.m_bColSelHeadings == uint8_t(!skipHeadings))
        return false;
    // Stored before the call below, which reads its columns from these fields.
    d.m_nSelColFirst = first;
    d.m_nSelColLast = last;
    d.m_bColSelHeadings = !skipHeadings;
    return SelectColumnStartEndCore(hooks, skipHeadings, false);
}

void CViewCore::SelectCellLogicalCore(IViewCoreHooks& hooks, CPointU pos)
{
    CViewData& d = *m_pData;
    CDocCore& doc = *m_pDoc;
    if (pos.y == -1)
        pos = d.m_ptLogicalCaret;
    if (doc.m_nCsvMode == 0)
        return;
    hooks.EditDeselect();
    if (!doc.GetStrLine(pos.y))
        return;
    const int32_t column = doc.LogicalToColumn(pos, false);
    int32_t end = 0;
    const CPointU start = doc.CellToLogical({column, pos.y}, &end);
    if (end >= start.x) {
        d.m_ptSelStart = {start.x, pos.y};
        d.m_ptSelEnd = {end, pos.y};
        // An empty cell sets both points to one place without raising m_bSel; the caret still
        // moves there.
        if (start.x < end) {
            d.m_bSel = 1;
            d.m_bBox = 0;
            hooks.InvalidateSel();
            hooks.InvalidateText();
        }
    }
    hooks.SetLogicalCaretPosCurr(d.m_ptSelEnd, 0x40);
    hooks.TextEdited(4);
}

bool CViewCore::CellToSelectCore(IViewCoreHooks& hooks, unsigned selectKind, unsigned char editMode)
{
    CViewData& d = *m_pData;
    if (!InCellSelMode() || d.m_ptCell.y < 0)
        return false;
    CPointU topLeft, bottomRight;
    // The corners are read before the hooks run, as leaving the cell or starting an edit may
    // change the cell selection they come from.
    GetCellTopBottom(topLeft, bottomRight);
    if (editMode == 0)
        hooks.ResetCurrentCell();
    else
        hooks.DoCsvEdit(editMode);
    SelectCellRangeCore(hooks, int32_t(topLeft.x), int32_t(bottomRight.x), topLeft.y, bottomRight.y, false, selectKind,
                        d.m_bLine != 0, false);
    return true;
}
