// The pane object's column widths, separator drags and headings of a separated-values
// document: reset, hide and unhide the selected columns, drag a separator (or a run of
// separators of hidden columns) with the mouse, and freeze heading lines and columns.
#include "core/view/basic_view.h"

#include <algorithm>

namespace ov {

bool CBasicView::HasSepLayoutForWidths() const { return m_pDoc->m_nCsvMode != 0; }

void CBasicView::ResetColumnWidth()
{
    if (!HasSepLayoutForWidths())
        return;
    BeginCommand(false);
    ResetColumnWidthCore(-1, false, m_pDoc->GetDefaultSepWidth());
    m_pWindow->OnTextEdited();
}

void CBasicView::HideColumns()
{
    if (!HasSepLayoutForWidths())
        return;
    BeginCommand(false);
    ResetColumnWidthCore(0, false, 0);
    m_pWindow->OnTextEdited();
}

void CBasicView::UnhideColumns()
{
    if (!HasSepLayoutForWidths())
        return;
    BeginCommand(false);
    ResetColumnWidthCore(-1, true, m_pDoc->GetDefaultSepWidth());
    m_pWindow->OnTextEdited();
}

int32_t CBasicView::SeparatorAt(int32_t column) const
{
    if (!HasSepLayoutForWidths())
        return -1;
    int32_t last = -1;
    SepIndexAtCore(column, &last);
    return last;
}

bool CBasicView::BeginSeparatorDrag(int32_t column)
{
    m_nSepDragFirst = m_nSepDragLast = -1;
    if (!HasSepLayoutForWidths())
        return false;
    int32_t last = -1;
    const int32_t first = SepIndexAtCore(column, &last);
    if (last < 0)
        return false;
    m_nSepDragFirst = first;
    m_nSepDragLast = last;
    m_nSepDragColumns = m_pDoc->GetSepPosCount();
    return true;
}

bool CBasicView::SeparatorDragStillValid()
{
    if (m_nSepDragLast < 0)
        return false;
    // Another view changed the columns meanwhile: the indexes name other separators.
    if (!HasSepLayoutForWidths() || m_pDoc->GetSepPosCount() != m_nSepDragColumns) {
        m_nSepDragFirst = m_nSepDragLast = -1;
        return false;
    }
    return true;
}

bool CBasicView::DragSeparatorTo(int32_t column)
{
    if (!SeparatorDragStillValid())
        return false;
    return MoveSepCore(m_nSepDragFirst, m_nSepDragLast, column);
}

void CBasicView::EndSeparatorDrag(int32_t column)
{
    if (!SeparatorDragStillValid())
        return;
    MoveSepCore(m_nSepDragFirst, m_nSepDragLast, column);
    m_pDoc->ReCalcPos(false, 0, -1, false);
    m_nSepDragFirst = m_nSepDragLast = -1;
    m_pWindow->OnTextEdited();
}

void CBasicView::HeadingsChanged(bool checkSelection)
{
    if (checkSelection)
        CheckHeadingNotSelectedCore(*this);
    // The heading lines and columns are what the views keep frozen while they scroll.
    m_pDoc->m_nFrozenLines = std::max<int64_t>(m_pDoc->m_nHeadingLines, 0);
    m_pDoc->m_nFrozenColumns = std::max(m_pDoc->m_nHeadingColumns, 0);
    m_pDoc->UpdateAllViews(0, nullptr);
    m_pWindow->OnTextEdited();
}

void CBasicView::HeadingOn()
{
    if (HasLargeFileModel())
        return;
    BeginCommand(false);
    CBasicDoc& doc = *m_pDoc;
    CPointU cell = m_ViewData.m_ptCell;
    if (!InCellMode())
        cell = {doc.LogicalToCell(m_ViewData.m_ptLogicalCaret, false, false), m_ViewData.m_ptLogicalCaret.y};
    if (cell.y >= 1 && cell.y < m_sizeWindow.cy + doc.m_nHeadingLines - 1)
        doc.m_nHeadingLines = cell.y;
    if (cell.x >= 1)
        doc.m_nHeadingColumns = int32_t(cell.x);
    HeadingsChanged(true);
}

void CBasicView::SetHeadingLines(int64_t lines)
{
    if (HasLargeFileModel())
        return;
    BeginCommand(false);
    // Never more heading lines than the document has: the frozen area is rows times height.
    m_pDoc->m_nHeadingLines = std::clamp<int64_t>(lines, 0, m_pDoc->GetLogicalLines());
    HeadingsChanged(true);
}

void CBasicView::SetHeadingColumns(int32_t columns)
{
    if (HasLargeFileModel())
        return;
    BeginCommand(false);
    m_pDoc->m_nHeadingColumns = std::clamp<int32_t>(columns, 0, m_pDoc->GetSepPosCount());
    HeadingsChanged(false);
}

void CBasicView::HeadingReset()
{
    if (HasLargeFileModel())
        return;
    BeginCommand(false);
    m_pDoc->m_nHeadingLines = 0;
    m_pDoc->m_nHeadingColumns = 0;
    HeadingsChanged(false);
}

}  // namespace ov
