// Moving the caret to a view, logical or cell position on behalf of the pane's caret
// commands and the macro object model.
#include "core/view/view_core.h"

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
