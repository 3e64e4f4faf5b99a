// CViewCore: the keyboard selection modes (character, line, box; keep mode and the
// multi-selection between them), selecting one line or view row, and swapping the ends
// of the selection.
#include "core/view/view_core.h"

#include "core/runtime/host/host_settings.h"

#include <algorithm>
#include <utility>

namespace {

/// The end of a selection opposite its caret.
CPointU OppositeOfCaret(const CSel& s) { return PosEqual(SelCaret(s), SelStart(s)) ? SelEnd(s) : SelStart(s); }

}  // namespace

// Mode 1 is a selection being extended and mode 2 is keep mode. With multi-selection on and a
// stream selection present, repeated calls go 1, 2, 1: extend, keep, then start another piece.
bool CViewCore::SelectCharCore(IViewCoreHooks& hooks)
{
    CViewData& d = *m_pData;
    hooks.SelTypeChanged();
    const bool cellNoEdit = InCellSelMode() && !d.m_bCellEdit;
    const bool multi = g_HostSettings.m_bEnableMultiSel;
    if (d.m_nSelMode == 1) {
        if (cellNoEdit) {
            d.m_nSelMode = 0;
            return false;
        }
        if (!multi) {
            hooks.EditDeselect();
            return false;
        }
        // The next mode is chosen before the merge, from the selection as it stands: a stream
        // selection goes to keep mode, a box or no selection to 0.
        d.m_nSelMode = d.m_bSel == 1 && !d.m_bBox ? 2 : 0;
        return MergeCurrSelCore(hooks);
    }
    if (cellNoEdit) {
        hooks.EditDeselect();
        d.m_nSelMode = 1;
        return false;
    }
    if (!multi || d.m_bSel != 1) {
        hooks.EditDeselect();
        d.m_nSelMode = 1;
        d.m_ptSelStart = d.m_ptLogicalCaret;
        return false;
    }
    // With a selection but no mode on, the first call only enters keep mode; the call after it
    // adds a piece.
    if (d.m_nSelMode == 0) {
        d.m_nSelMode = 2;
        return false;
    }
    // Keep mode: the selection joins the multi-selection and a new one starts at the caret.
    const bool noArray = !d.m_pSelArray;
    // SelToMultiSel can create the array, so its absence is noted beforehand; the return value
    // reports that state.
    if (noArray)
        SelToMultiSel();
    if (d.m_pSelArray) {
        d.m_ptSelStart = d.m_ptLogicalCaret;
        const CPointU c = d.m_ptLogicalCaret;
        // The new piece is empty, with start, end and caret all at the same point, and becomes the
        // current one.
        d.m_iCurSel = InsertSel(MakeSel(c, c, c), false);
    }
    d.m_nSelMode = 1;
    return noArray;
}

bool CViewCore::SelectLineCore(IViewCoreHooks& hooks, bool logical)
{
    CViewData& d = *m_pData;
    if (d.m_bCellEdit && DoCsvEditCore(hooks, 0, false, nullptr) == -1)
        return false;
    const bool cellMode = InCellSelMode();
    if (cellMode && d.m_nSelMode == 1) {
        d.m_nSelMode = 0;
        return false;
    }
    if (g_HostSettings.m_bEnableMultiSel) {
        if (d.m_nSelMode == 1) {
            d.m_nSelMode = 2;
            d.m_bLine = 0;
            return MergeCurrSelCore(hooks);
        }
        // A lone selection moves into the array first, so the new line joins it rather than
        // replacing it.
        if (d.m_bSel != 1)
            hooks.EditDeselect();
        else if (!d.m_pSelArray)
            SelToMultiSel();
    } else {
        hooks.EditDeselect();
    }
    // This must precede SelectLineSubCore, whose cell branch reads the mode and restores it as 1
    // or 0.
    d.m_nSelMode = 1;
    const CPointU caret = logical ? d.m_ptLogicalCaret : d.m_ptViewCaret;
    SelectLineSubCore(hooks, caret, logical);
    if (d.m_pSelArray) {
        d.m_iCurSel = InsertSel(MakeSel(d.m_ptSelStart, d.m_ptSelEnd, d.m_ptSelEnd), false);
        if (d.m_iCurSel == -1) {
            // The line overlaps a selection already there: it alone stays selected.
            hooks.EditDeselect();
            d.m_nSelMode = 1;
            SelectLineSubCore(hooks, caret, logical);
        }
        hooks.CaretMoved();
    }
    return false;
}

bool CViewCore::SelectBoxCore(IViewCoreHooks& hooks)
{
    CViewData& d = *m_pData;
    hooks.SelTypeChanged();
    // Any mode ends here, keep mode included, so a box never starts directly from another mode.
    if (d.m_nSelMode != 0) {
        hooks.EditDeselect();
        return false;
    }
    d.m_nSelMode = 1;
    if (!InCellSelMode()) {
        d.m_bBox = 1;
        d.m_nRememberedX = -1;
    }
    return d.m_bSel != 0;
}

void CViewCore::SelectLineSubCore(IViewCoreHooks& hooks, CPointU pos, bool logical)
{
    CViewData& d = *m_pData;
    CDocCore& doc = *m_pDoc;
    d.m_bLine = 1;
    bool inCell = false;
    CPointU cellStart, cellEnd;
    if (InCellSelMode()) {
        d.m_nLineSelView1 = d.m_nLineSelView2 = pos.y;
        const CPointU at = logical ? pos : doc.ViewToLogical(pos, 0, -1);
        const int32_t column = doc.LogicalToCell(at, false, false);
        if (!d.m_bCellEdit) {
            // A row of cells, the caret in its first cell; the keyboard mode comes back as 1.
            const uint8_t keep = d.m_nSelMode;
            // The jumps run with the mode off. Column 0 comes second because the last jump decides
            // where the caret ends up.
            d.m_nSelMode = 0;
            hooks.JumpToCell({0x7FFFFFFF, at.y}, true, false);
            hooks.JumpToCell({0, at.y}, false, false);
            d.m_nSelMode = keep ? 1 : 0;
            d.m_bLine = 1;
            return;
        }
        int32_t end = 0;
        cellStart = doc.CellToLogical({column, at.y}, &end);
        cellEnd = {end, cellStart.y};
        inCell = true;
    }
    CPointU start, end;
    if (logical) {
        const int64_t v = doc.LogicalToView(CPointU{0, pos.y}, false, false).y;
        end = {0, pos.y + 1};
        doc.LimitRestrict(end, 0);
        d.m_nLineSelView1 = v;
        // A wrapped line covers several view rows: starting at row 10 with its end at row 13, it
        // takes 10 to 12. The max keeps the range from ending above its first row.
        d.m_nLineSelView2 = std::max(v, doc.LogicalToViewLimit(end, true, true, false).y - 1);
        start = {0, pos.y};
    } else {
        d.m_nLineSelView1 = d.m_nLineSelView2 = pos.y;
        start = doc.ViewToLogical({0, pos.y}, 0x10, -1);
        end = doc.ViewToLogical({0, pos.y + 1}, 0x10, -1);
    }
    if (inCell) {
        if (PosLess(start, cellStart))
            start = cellStart;
        if (PosLess(cellEnd, end))
            end = cellEnd;
    }
    d.m_ptSelStart = start;
    d.m_ptSelEnd = end;
    // An empty range still stores its ends but does not turn the selection on.
    if (!PosEqual(start, end)) {
        if (!d.m_bSel)
            hooks.SetSel(true);
        hooks.TextEdited(1);
    }
}

bool CViewCore::SwitchSelectionEndsCore(IViewCoreHooks& hooks)
{
    CViewData& d = *m_pData;
    if (d.m_bSel != 1)
        return false;
    hooks.SelTypeChanged();
    if (HasSels() && d.m_iCurSel == -1) {
        std::vector<CSel>& sels = *d.m_pSelArray;
        const int i = FindSelAt(d.m_ptLogicalCaret);
        // The first stored piece sets the direction for all, so pieces with mixed carets end up
        // facing the same way instead of each flipping.
        const bool toEnd = PosEqual(SelCaret(sels[0]), SelStart(sels[0]));
        for (CSel& s : sels) {
            const CPointU c = toEnd ? SelEnd(s) : SelStart(s);
            s.m_nCaretLine = c.y;
            s.m_nCaretPos = int32_t(c.x);
        }
        if (!d.m_bBox && i >= 0) {
            d.m_ptSelStart = OppositeOfCaret(sels[size_t(i)]);
            d.m_ptSelEnd = SelCaret(sels[size_t(i)]);
        } else if (d.m_bBox) {
            // Pieces are stored bottom first, so the box runs from the top piece's fixed end to
            // the bottom piece's caret.
            d.m_ptSelStart = OppositeOfCaret(sels.back());
            d.m_ptSelEnd = SelCaret(sels.front());
        }
    } else {
        std::swap(d.m_nLineSelView1, d.m_nLineSelView2);
        std::swap(d.m_ptSelStart, d.m_ptSelEnd);
        d.m_ptViewCaret = m_pDoc->LogicalToViewLimit(d.m_ptSelEnd, true, true, false);
        d.m_nRememberedX = int32_t(d.m_ptViewCaret.x);
    }
    // Both branches leave the moving end in m_ptSelEnd, so the caret follows it here.
    hooks.SetLogicalCaretPosCurr(d.m_ptSelEnd, 0x44);
    return true;
}
