// The pane object's side of document updates: following the document from an inactive
// view, the column layout of the active view, and dropping the selection or search range.
#include "core/runtime/host/host_settings.h"
#include "core/view/basic_view.h"

#include <algorithm>

namespace ov {

namespace {

constexpr long UpdateLines = 1;
constexpr long UpdateCellEditEnd = 14;
constexpr long UpdateCellMode = 15;
constexpr long UpdateKindMask = 31;
constexpr unsigned AdjustAfterHeadings = 64;

}  // namespace

void CBasicView::OnDocUpdate(long kind, void* data)
{
    // Only the low five bits choose the reaction. 0 and 512 leave the caret and the
    // selection alone, but what the lines look like changed (a colour clear sends 0, the
    // compare marks 512): the pane repaints, whichever view started it.
    const long low = kind & UpdateKindMask;
    if (low == 0) {
        // A rewrite of a whole range sends 0 too: an inactive pane's points keep their index,
        // and one left between the halves of a surrogate pair goes to the pair's start.
        if (kind == 0 && !IsActive() && m_pDoc->GetLineCount() > 0 && StepOutOfSurrogatePairs())
            m_pWindow->OnCaretMoved(false);
        m_pWindow->InvalidateText();
        return;
    }
    if (kind == UpdateCellEditEnd || (kind == UpdateCellMode && !data)) {
        if (m_ViewData.m_bCellEdit)
            DoCsvEditCore(*this, 0, true, nullptr);
    }
    if (kind == UpdateCellEditEnd) {
        m_pWindow->OnTextEdited();
        return;
    }
    if (low == UpdateCellMode) {
        if (data) {
            const CPointU caret = m_ViewData.m_ptLogicalCaret;
            JumpToCell({m_pDoc->LogicalToCell(caret, false, false), caret.y}, true, false);
        } else {
            CellToSelectCore(*this, 1, 0);
        }
        m_pWindow->OnTextEdited();
        return;
    }
    // The active view's command placed its caret already.
    if (!IsActive() && m_pDoc->GetLineCount() > 0)
        FollowDocument(kind, data);
    m_pWindow->OnTextEdited();
}

void CBasicView::FollowDocument(long kind, const void* data)
{
    CViewData& d = m_ViewData;
    CBasicDoc& doc = *m_pDoc;
    const int64_t lines = doc.GetLogicalLines();
    if (kind == UpdateLines && data) {
        const CDocUpdateInfo& update = *static_cast<const CDocUpdateInfo*>(data);
        const int64_t delta = update.m_nLineDelta;
        if (delta != 0) {
            int64_t& y = d.m_ptLogicalCaret.y;
            const int64_t at = update.m_nCurrent;
            if (delta > 0) {
                // Lines inserted at `at`: a caret there or below moves with its line.
                if (y >= at)
                    y += delta;
            } else if (y > at - delta) {
                // Lines after `at` merged into it: a caret below them moves up with its line,
                y += delta;
            } else if (y > at) {
                // and one on a removed line goes to the line they merged into.
                y = at;
            }
            y = std::clamp<int64_t>(y, 0, std::max<int64_t>(lines - 1, 0));
            d.m_ptScroll.y = std::max<int64_t>(d.m_ptScroll.y + delta, 0);
        }
    }
    if (d.m_bSel == 1) {
        d.m_ptSelStart = doc.LimitLogical(d.m_ptSelStart, false);
        d.m_ptSelEnd = doc.LimitLogical(d.m_ptSelEnd, false);
        if (d.m_pSelArray)
            EditDeselect();
    }
    SetLogicalCaretData(doc.LimitLogical(d.m_ptLogicalCaret, false), d.m_bCaretRowEnd != 0);
    // The points keep their index while the text before them may have changed length.
    StepOutOfSurrogatePairs();
}

bool CBasicView::StepOutOfSurrogatePairs()
{
    CViewData& d = m_ViewData;
    CDocCore& doc = *m_pDoc;
    bool moved = false;
    const auto step = [&](CPointU p) {
        const CPointU out = doc.OutOfSurrogatePair(p);
        moved = moved || out.x != p.x;
        return out;
    };
    const CPointU caret = step(d.m_ptLogicalCaret);
    if (caret.x != d.m_ptLogicalCaret.x)
        SetLogicalCaretData(caret, false);
    if (d.m_bSel) {
        d.m_ptSelStart = step(d.m_ptSelStart);
        d.m_ptSelEnd = step(d.m_ptSelEnd);
    }
    if (d.m_pSelArray)
        for (CSel& sel : *d.m_pSelArray) {
            const CPointU start = step({sel.m_nStartPos, sel.m_nStartLine});
            const CPointU end = step({sel.m_nEndPos, sel.m_nEndLine});
            const CPointU at = step({sel.m_nCaretPos, sel.m_nCaretLine});
            sel.m_nStartPos = int32_t(start.x);
            sel.m_nEndPos = int32_t(end.x);
            sel.m_nCaretPos = int32_t(at.x);
        }
    return moved;
}

bool CBasicView::AdjustColumnsOfLinesIfActive(int64_t first, int64_t end)
{
    if (!IsActive())
        return false;
    return CViewCore::AdjustColumnsOfLines(first, end, WindowSize().cy);
}

bool CBasicView::AdjustColumnsVisibleIfActive(unsigned flags, unsigned* result)
{
    if (!IsActive())
        return false;
    unsigned out = 0;
    CBasicDoc& doc = *m_pDoc;
    if (doc.GetLineCount() > 0) {
        const int64_t headings = GetNoScrollLogicalY();
        if (headings != 0) {
            out |= unsigned(doc.AdjustSepPos(-1, 0, headings, 0, nullptr, flags));
            flags |= AdjustAfterHeadings;
        }
        // The visible rows, capped by the view rows (with wrapping or folding the first
        // visible row may lie past the logical line count).
        const int64_t first = m_ViewData.m_ptScroll.y + headings;
        const int64_t end = std::min(doc.GetViewLineCount(), first + WindowSize().cy + 1);
        if (end > first) {
            const int64_t top = doc.ViewToLogical({0, first}).y;
            const int64_t bottom = doc.ViewToLogical({0, end - 1}).y;
            if (bottom >= top)
                out |= unsigned(doc.AdjustSepPos(-1, top, bottom + 1, 0, nullptr, flags));
        }
    }
    if (result)
        *result = out;
    return true;
}

void CBasicView::EditDeselect()
{
    CViewData& d = m_ViewData;
    d.m_nSelColFirst = d.m_nSelColLast = d.m_nColSelEnded = -1;
    bool changed = false;
    if (d.m_bSel) {
        d.m_bSel = 0;
        m_pWindow->InvalidateText();
        d.m_ptLogicalCaret = m_pDoc->LimitLogical(d.m_ptLogicalCaret, false);
        if (d.m_pSelArray) {
            d.m_ptLogicalCaret = m_pDoc->AdjustLogicalPos(d.m_ptLogicalCaret, d.m_bCellEdit != 0);
            delete d.m_pSelArray;
            d.m_pSelArray = nullptr;
        }
        changed = true;
    } else if (d.m_pSelArray) {
        delete d.m_pSelArray;
        d.m_pSelArray = nullptr;
        changed = true;
    }
    d.m_nSelMode = 0;
    d.m_bBox = g_HostSettings.m_bStickySelBox ? 1 : 0;
    d.m_bLine = 0;
    d.m_bWordSel = 0;
    d.m_bKeepColumnTyping = 0;
    d.m_iCurSel = -1;
    if (changed) {
        m_pWindow->OnTextEdited();
        m_pWindow->OnCaretMoved(false);
    }
}

void CBasicView::SearchDeselect()
{
    CViewData& d = m_ViewData;
    if (d.m_ptSearchStart.y == -1)
        return;
    d.m_ptSearchStart = {0, -1};
    d.m_ptSearchEnd = {0, 0};
    d.m_bSearchBox = d.m_bSearchCells = 0;
    delete d.m_pSearchSelArray;
    d.m_pSearchSelArray = nullptr;
    m_pWindow->OnTextEdited();
}

}  // namespace ov
