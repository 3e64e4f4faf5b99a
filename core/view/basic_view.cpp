// The pane object: construction and registration with the document, activation, reset,
// workspace state, the command bracket and print pages.
#include "core/view/basic_view.h"

#include <algorithm>
#include <climits>

namespace ov {

CBasicView::CBasicView(CBasicDoc* doc, IBasicViewWindow* window) : m_pDoc(doc), m_pWindow(window)
{
    CViewCore::m_pDoc = doc;
    m_pData = &m_ViewData;
    m_nPane32 = 0;
    m_nPane64 = 0;
    m_nPane16 = 0;
    // Appends this view and makes it the active one; raises, changing nothing, when the
    // list cannot grow.
    doc->AddView(static_cast<IBasicDocView*>(this), &m_ViewData);
    m_nChangesWithoutSpanSeen = doc->ChangesWithoutSpan();
}

CBasicView::~CBasicView()
{
    // A pane closed during a fill drag: the drag wrote nothing, its records go.
    EndFillHistory(false);
    // The caret the closing pane shows ends its edits not noted yet; then it owns none, so
    // that a pane made later, perhaps at the same address, never takes their end for its
    // own caret.
    if (m_pDoc->m_pNoteView == static_cast<const CViewCore*>(this)) {
        NoteCaretAfterEdit();
        m_pDoc->m_pNoteView = nullptr;
    }
    m_pDoc->RemoveView(static_cast<IBasicDocView*>(this), &m_ViewData);
    FreeSelections();
}

void CBasicView::Activate()
{
    m_pDoc->m_pActiveView = &m_ViewData;
}

void CBasicView::FreeSelections()
{
    delete m_ViewData.m_pSelArray;
    m_ViewData.m_pSelArray = nullptr;
    delete m_ViewData.m_pSearchSelArray;
    m_ViewData.m_pSearchSelArray = nullptr;
}

void CBasicView::Reset()
{
    FreeSelections();
    const tagSIZEU size = m_ViewData.m_sizeWindow;
    m_ViewData = CViewData{};
    m_ViewData.m_sizeWindow = size;
    SetLogicalCaretData({0, 0}, false);
    m_ViewData.m_nRememberedX = 0;
    m_pWindow->OnTextEdited();
    m_pWindow->OnCaretMoved(false);
}

void CBasicView::SaveWorkspace(CWorkspaceDoc& ws) const
{
    ws.nCaretX = m_ViewData.m_ptLogicalCaret.x;
    ws.nCaretY = m_ViewData.m_ptLogicalCaret.y;
    ws.nScrollX = m_ViewData.m_ptScroll.x;
    ws.nScrollY = m_ViewData.m_ptScroll.y;
}

void CBasicView::LoadWorkspace(const CWorkspaceDoc& ws)
{
    Reset();
    const CPointU caret{std::clamp<int64_t>(ws.nCaretX, 0, INT32_MAX), std::max<int64_t>(ws.nCaretY, 0)};
    JumpLogical(caret, true, true, -1);
    m_pWindow->OnTextEdited();
}

void CBasicView::BeginCommand(bool keepTyping) const
{
    // A typed run still open is recorded first: its end is the note, not the caret now.
    if (!keepTyping)
        m_pDoc->GetMacroRecorder()->FinishInsert(true);
    NoteCaretAfterEdit();
    TakeCaretNote();
    m_pDoc->GetEditState().m_bNewUndoGroup = true;
}

bool CBasicView::HasSelection() const
{
    if (m_ViewData.m_bSel)
        return true;
    return InCellMode() && m_ViewData.m_ptCell.y >= 0 && !m_ViewData.m_bCellEdit;
}

tagSIZEU CBasicView::WindowSize() const
{
    tagSIZEU size = m_ViewData.m_sizeWindow;
    size.cx = std::max<int32_t>(size.cx, 1);
    size.cy = std::max<int64_t>(size.cy, 1);
    return size;
}

bool CBasicView::IsDocEditable() const
{
    return !(m_pDoc->m_bReadOnly & 1) && !m_pDoc->IsReading() && m_pDoc->IsDocLocked() == 0;
}

int32_t CBasicView::GetPrintPageCount(int32_t pageLines, bool selection)
{
    if (pageLines < 1)
        return 0;
    bool formFeed = false;
    const int64_t pages = GetTotalPages(selection && HasSelection(), pageLines, formFeed);
    return int32_t(std::clamp<int64_t>(pages, 0, INT32_MAX));
}

bool CBasicView::GetPrintPage(int32_t index, int32_t pageLines, int64_t& first, int64_t& last, bool selection)
{
    first = last = -1;
    if (index < 0 || pageLines < 1 || index >= GetPrintPageCount(pageLines, selection))
        return false;
    int64_t lastLine = -1;
    const int64_t firstLine = PageToView(index, pageLines, &lastLine, selection && HasSelection());
    first = firstLine;
    last = lastLine;
    return first >= 0 && last >= first;
}

}  // namespace ov
