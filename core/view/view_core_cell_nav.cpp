// Moving the caret to a view, logical or cell position on behalf of the pane's caret
// commands and the macro object model; jumps to cells, cell positions and the next cell.
#include "core/view/caret_place.h"
#include "core/view/view_core.h"

#include "core/runtime/host/host_settings.h"
#include "core/runtime/platform/locks.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>

int CViewCore::SetCaretCellPosCore(IViewCoreHooks& hooks, CPointU& pos, bool viewLine, bool extend)
{
    CViewData& d = *m_pData;
    if (m_pDoc->m_nCsvMode == 0)
        return 2;
    if (viewLine && pos.y >= 0)
        pos.y = m_pDoc->ViewToLogical({0, pos.y}).y;
    if (m_pDoc->m_bCsvCellMode) {
        if (pos.x < 0 || pos.y < 0)
            hooks.ResetCurrentCell();
        else
            hooks.JumpToCell(pos, !extend, true);
        return 0;
    }
    // A negative line is handed back as it is, for the caller to refuse; a line past the
    // end addresses the last line and a negative column the line start (CellToLogical).
    if (pos.y < 0)
        return 1;
    int32_t end = 0;
    pos = m_pDoc->CellToLogical(pos, &end);
    if (!extend)
        return 1;
    if (!d.m_bSel)
        d.m_ptSelStart = d.m_ptLogicalCaret;
    const char16_t* delimiter = m_pDoc->GetDelimiter();
    int32_t sepLength = 0;
    while (delimiter && delimiter[sepLength])
        ++sepLength;
    // Both end cells are covered whole, with the separator that follows them.
    auto pastSeparator = [sepLength](int32_t cellEnd, int32_t lineLength) {
        return cellEnd >= lineLength ? cellEnd : std::min(cellEnd + sepLength, lineLength);
    };
    if (PosLess(pos, d.m_ptSelStart)) {
        CPointU anchor = d.m_ptSelStart;
        const int32_t column = m_pDoc->LogicalToCell(anchor, false, false);
        int32_t anchorEnd = 0;
        m_pDoc->CellToLogical({column, anchor.y}, &anchorEnd);
        d.m_ptSelStart.x = pastSeparator(anchorEnd, m_pDoc->GetLineLength(anchor.y, false));
    } else {
        pos.x = pastSeparator(end, m_pDoc->GetLineLength(pos.y, false));
    }
    return 1;
}

ov::HRESULT CViewCore::SetCaretPosCore(IViewCoreHooks& hooks, int kind, CPointU pos, bool extend)
{
    CViewData& d = *m_pData;
    const bool cellKind = kind == 3 || kind == 4;
    if (cellKind) {
        const int converted = SetCaretCellPosCore(hooks, pos, kind == 4, extend);
        if (converted == 0)
            return 1;
        if (converted == 2)
            return ov::E_INVALIDARG;
        kind = 2;
    }
    if (pos.x < 0 || pos.y < 0)
        return 1;
    // Logical kinds are checked against the logical line count (with folds or a filter the
    // view has fewer lines than the document), view positions against the view lines. A
    // position that cannot be applied changes nothing and answers 1.
    const int64_t lines = kind == 0 ? m_pDoc->GetViewLineCount() : m_pDoc->GetLineCount();
    if (kind < 0 || kind > 2 || pos.y >= lines)
        return 1;

    // An extended cell move has set the anchor already (moved past its cell when the move
    // goes back); taking the caret again here would lose that.
    if (!d.m_bSel && !(cellKind && extend))
        d.m_ptSelStart = d.m_ptLogicalCaret;
    const CPointU before = d.m_ptLogicalCaret;
    const bool cellMode = InCellSelMode();
    auto jumpToCellOf = [&](CPointU logical) {
        if (cellMode)
            hooks.JumpToCell({m_pDoc->LogicalToCell(logical, false, false), logical.y}, !extend, false);
    };
    if (kind == 1) {
        m_pDoc->EnsureOutlineVisible(pos);
        const CPointU p = m_pDoc->LogicalAToLogicalW(pos);
        jumpToCellOf(p);
        hooks.SetLogicalCaret(p, false);
    } else if (kind == 2) {
        m_pDoc->EnsureOutlineVisible(pos);
        if (!m_pDoc->IsVirtualSpace())
            pos.x = std::min<int64_t>(pos.x, m_pDoc->GetLineLength(pos.y, false));
        // A script's or an agent's column may name the second half of a pair.
        pos = ov::OffHalfOfPair(*m_pDoc, pos);
        jumpToCellOf(pos);
        hooks.SetLogicalCaret(pos, false);
    } else {
        jumpToCellOf(m_pDoc->ViewToLogical(pos));
        hooks.SetCaretFromView(pos);
    }

    if (!extend || (cellMode && !d.m_bCellEdit)) {
        hooks.EditDeselect();
    } else {
        d.m_nSelColFirst = d.m_nSelColLast = d.m_nColSelEnded = -1;
        bool changed = true;
        if (!d.m_bSel && PosEqual(before, d.m_ptLogicalCaret)) {
            changed = false;
        } else {
            d.m_ptSelEnd = d.m_ptLogicalCaret;
            if (d.m_bLine) {
                const CPointU end = GetSelEnd();
                if (end.x == 0) {
                    d.m_nLineSelView2 = end.y;
                    if (GetSelStart().y < end.y)
                        SetSelEnd({0, end.y + 1});
                } else {
                    d.m_bLine = 0;
                    SetSelEnd(d.m_ptViewCaret);
                }
            }
        }
        hooks.SetSel(changed);
        if (cellKind && !cellMode)
            d.m_bBox = 1;
        if (changed)
            hooks.TextEdited(1);
    }
    d.m_nRememberedX = int32_t(d.m_ptViewCaret.x);
    hooks.CaretMoved();
    return 0;
}

bool CViewCore::LogicalJumpCsvCore(IViewCoreHooks& hooks, CPointU& pos, bool deselect, int32_t& column,
                                   bool clearSearch)
{
    CViewData& d = *m_pData;
    CDocCore& doc = *m_pDoc;
    const bool mayHide = doc.MayHideLines();
    // A hidden target moves to the next shown line below, else to the nearest one above.
    const int64_t asked = pos.y;
    if (mayHide && (deselect || asked >= d.m_ptCell.y)) {
        const int64_t lines = doc.GetLineCount();
        while (pos.y < lines && doc.IsHiddenLine(pos.y))
            ++pos.y;
        if (pos.y >= lines)
            pos.y = asked;
    }
    if (mayHide && pos.y >= 0 && doc.IsHiddenLine(pos.y)) {
        while (pos.y > 0 && doc.IsHiddenLine(pos.y))
            --pos.y;
    }
    if (!doc.GetStrLine(pos.y))
        return false;
    int32_t start = 0, limit = 0;
    if (column < 0) {
        limit = doc.GetLineLength(pos.y, false);
    } else {
        // A column past the line's last cell moves to that cell and is reported back.
        int32_t found = column;
        start = ColumnPos(pos.y, 1, found, limit, true);
        if (found != column) {
            column = found;
            start = ColumnPos(pos.y, 1, found, limit, false);
        }
        start = std::max(start, 0);
    }
    pos.x = start + std::clamp<int64_t>(pos.x, 0, limit);
    if (!InCellSelMode())
        return true;
    if (column < 0)
        column = doc.LogicalToColumn(pos, false);
    if (clearSearch)
        hooks.SearchDeselect();
    d.m_ptCell = {column, pos.y};
    if (deselect && d.m_nSelMode == 0)
        d.m_ptCellAnchor = d.m_ptCell;
    d.m_nRememberedCellX = column;
    if (d.m_bLine) {
        d.m_ptCellAnchor.x = column != 0 ? 0 : std::max<int64_t>(d.m_ptCellAnchor.x, 0);
        d.m_nLineSelView2 = doc.LogicalToView(pos.y, false);
    }
    CheckCellColSelectCore();
    hooks.InvalidateSel();
    return true;
}

CPointU CViewCore::GetCellPosCore(int which, bool viewLine) const
{
    const CViewData& d = *m_pData;
    CDocCore& doc = *m_pDoc;
    const bool cellMode = InCellSelMode();
    const bool csv = doc.m_nCsvMode != 0;
    CPointU cell;
    if (which == 0 || which == 1) {
        if (cellMode) {
            cell = which == 0 ? d.m_ptCellAnchor : d.m_ptCell;
        } else {
            const CPointU pos = which == 1 || !d.m_bSel ? d.m_ptLogicalCaret : d.m_ptSelStart;
            const CPointU other = which == 1 ? d.m_ptSelStart : d.m_ptLogicalCaret;
            // The end that lies right of the other one counts for the cell before it.
            const bool atEnd = d.m_bSel && other.x < pos.x;
            cell = {csv ? doc.LogicalToCell(pos, false, atEnd) : 0, pos.y};
        }
    } else if (cellMode) {
        CPointU topLeft, bottomRight;
        GetCellTopBottom(topLeft, bottomRight);
        cell = which == 2 ? topLeft : bottomRight;
    } else {
        const CPointU pos = GetLogicalTopBottomOrCaret(which == 2, nullptr);
        cell = {csv ? doc.LogicalToCell(pos, false, which != 2) : 0, pos.y};
    }
    if (viewLine && cell.y >= 0)
        cell.y = doc.LogicalToView(cell.y, false);
    return cell;
}

int CViewCore::SetAnchorCellPosCore(CPointU& pos, bool viewLine)
{
    CDocCore& doc = *m_pDoc;
    if (doc.m_nCsvMode == 0)
        return 2;
    if (viewLine && pos.y >= 0)
        pos.y = doc.ViewToLogical({0, pos.y}).y;
    if (InCellSelMode()) {
        m_pData->m_ptCellAnchor = pos;
        return 0;
    }
    pos = doc.CellToLogical(pos, nullptr);
    return 1;
}

void CViewCore::NextCellCore(IViewCoreHooks& hooks, bool forward)
{
    CViewData& d = *m_pData;
    CDocCore& doc = *m_pDoc;
    if (doc.m_nCsvMode == 0)
        return;
    if (d.m_bCellEdit && hooks.DoCsvEdit(0) == -1)
        return;
    hooks.EditDeselect();
    ov::CCriticalSectionLock lock(doc.m_aLines.m_cs);
    const CPointU caret = d.m_ptLogicalCaret;
    const int32_t column = doc.LogicalToColumn(caret, false);
    const int32_t separators = CountLineSeparators(caret.y);
    int32_t limit = separators + 2;
    if (InCellSelMode()) {
        limit = separators + 1;
        const char16_t* delimiter = doc.GetDelimiter();
        const bool lastCell = column == separators;
        // Tab in the last cell of a short row makes the next cell.
        if (forward && g_HostSettings.m_bCsvTabCreateCell && separators + 1 < int32_t(doc.m_anSepPos.size()) &&
            lastCell && delimiter && delimiter[0]) {
            CPointU end{doc.GetLineLength(caret.y, false), caret.y};
            const ov::HRESULT hr = ov::RunNoMemoryScope([&] {
                if (!ov::Failed(doc.InsertStringLogical(end, delimiter, false, false, false, 0, 0, CDocCore::CInsertOptions{})))
                    limit = column + 2;
            });
            if (hr != 0)
                hooks.NoMemory();
        }
    }
    const bool moves = forward ? column < limit - 1 : column >= 1;
    if (moves) {
        const int32_t next = forward ? column + 1 : column - 1;
        const CPointU pos{doc.ColumnToLogical(caret.y, next), caret.y};
        hooks.SetLogicalCaretPosCurr(pos, 5);
        d.m_ptCellAnchor = d.m_ptCell = {next, caret.y};
        d.m_nRememberedCellX = next;
        hooks.TextEdited(2);
    }
    hooks.NextCellDone();
}
