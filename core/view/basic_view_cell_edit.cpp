// The pane object's cell editing and cell drops: beginning, ending and cancelling the edit
// of the selected cells, writing a cell text, where dragged cells would land and dropping
// them there.
#include "core/document/cells/column_layout_step.h"
#include "core/document/history/history_checkpoint.h"
#include "core/runtime/platform/no_memory.h"
#include "core/view/basic_view.h"

#include <optional>

namespace ov {

namespace {

constexpr int32_t StatusRefused = int32_t(0x80004005u);
constexpr int32_t StatusWriteFailed = int32_t(0x80004004u);
constexpr unsigned char EditEnd = 0;
constexpr unsigned char EditBegin = 1;
/// The drop side of whole columns.
constexpr unsigned ColumnsSide = 1;

}  // namespace

bool CBasicView::BeginCellEdit(uint8_t action)
{
    if (!InCellMode() || !IsDocEditable() || action == 0)
        return false;
    CViewData& d = m_ViewData;
    if (d.m_bCellEdit)
        return true;
    BeginCommand(false);
    DoCsvEditCore(*this, action, false, nullptr);
    m_pWindow->OnTextEdited();
    return d.m_bCellEdit != 0;
}

bool CBasicView::EndCellEdit(bool withoutCheck)
{
    CViewData& d = m_ViewData;
    if (!d.m_bCellEdit)
        return true;
    const int ended = DoCsvEditCore(*this, EditEnd, withoutCheck, nullptr);
    m_pWindow->OnTextEdited();
    return ended != -1 && !d.m_bCellEdit;
}

void CBasicView::CancelCellEdit()
{
    if (!InCellMode() || !m_ViewData.m_bCellEdit)
        return;
    BeginCommand(false);
    UndoCsvEditCore(*this);
    m_pWindow->OnTextEdited();
}

int32_t CBasicView::SetCellText(const std::u16string& text)
{
    CViewData& d = m_ViewData;
    if (!InCellMode() || !IsDocEditable() || d.m_ptCellAnchor.y < 0 || d.m_ptCell.y < 0)
        return StatusRefused;
    BeginCommand(false);
    bool quoted = false;
    GetCellText(&quoted);
    if (!d.m_bCellEdit)
        DoCsvEditCore(*this, EditBegin, false, nullptr);
    if (!d.m_bCellEdit)
        return StatusRefused;
    if (d.m_pSelArray && !m_pDoc->CellEndArrayMatchesSelArray(*d.m_pSelArray))
        return StatusRefused;
    bool quotedOut = false;
    int32_t status = StatusWriteFailed;
    if (WriteCellEditTextCore(*this, text, quoted, true, quotedOut)) {
        DoCsvEditCore(*this, EditEnd, true, nullptr);
        status = 0;
    }
    m_pWindow->OnTextEdited();
    return status;
}

int32_t CBasicView::GetCellDropSide(CPointU& target, bool shift) const
{
    const CViewData& d = m_ViewData;
    if (!InCellMode() || d.m_ptCellAnchor.y < 0 || d.m_ptCell.y < 0)
        return 0;
    CPointU topLeft, bottomRight;
    GetCellTopBottom(topLeft, bottomRight);
    return CellDropSideCore(d, topLeft, shift, target);
}

bool CBasicView::MoveCells(CPointU target, unsigned side, bool copy)
{
    CViewData& d = m_ViewData;
    if (!IsDocEditable() || d.m_bCellEdit || !InCellMode() || d.m_ptCellAnchor.y < 0 || d.m_ptCell.y < 0 ||
        target.x < 0 || target.y < 0 || side > 2)
        return false;
    CPointU topLeft, bottomRight;
    GetCellTopBottom(topLeft, bottomRight);
    if (side == 0 && PosEqual(target, topLeft))
        return false;
    // A drop onto the dragged cells themselves does nothing: a cell block, or for a move
    // the dragged rows (or the row after them, where they stand already).
    const bool insideBlock = target.x >= topLeft.x && target.x <= bottomRight.x && target.y >= topLeft.y &&
                             target.y <= bottomRight.y;
    if (side == 0 && insideBlock)
        return false;
    if (side == 2 && !copy && target.y >= topLeft.y && target.y <= bottomRight.y + 1)
        return false;
    const CPointU p = m_pDoc->CellToLogical(target, nullptr);
    if (IsInsideLogicalSel(p, d.m_bBox != 0, copy, true) &&
        !(d.m_nSelColFirst >= 0 && m_pDoc->LogicalToColumn(p, false) != d.m_nSelColFirst))
        return false;
    std::u16string text;
    unsigned kind = 1;
    if (CopyTextCore(text, kind, false) != 0)
        return false;
    CUpdateFrame frame;
    BeginCommand(false);
    // The layout the drop's step gives back when the drop fits other widths, so that Undo
    // gives the widths back with the text and Redo fits them again: as the user saw it for
    // typed cells and rows; for whole columns as the move left it (the move records its own
    // columns' layout), before the moved columns are fitted.
    std::optional<CColumnRangeStep> layout;
    const auto takeLayout = [&] {
        (void)RunNoMemoryScope([&] { layout.emplace(*m_pDoc, 0, m_pDoc->GetSepPosCount()); });
    };
    if (side != ColumnsSide)
        takeLayout();
    CCellDropResult result;
    const bool dropped = DropCellsCore(*this, *this, *this, target, side, text.c_str(), false, copy, result,
                                       text.c_str() + text.size());
    d.m_nSelColFirst = d.m_nSelColLast = -1;
    d.m_nColSelEnded = -1;
    if (dropped) {
        if (side == ColumnsSide)
            takeLayout();
        SelectDroppedCellsCore(*this, result);
        // Memory running out for the record leaves the widths fitted (Undo gives the text back).
        (void)RunNoMemoryScope([&] {
            if (layout && layout->Changed())
                layout->Record();
        });
    }
    m_pWindow->OnTextEdited();
    m_pWindow->InvalidateText();
    m_pWindow->OnCaretMoved(true);
    return dropped;
}

}  // namespace ov
