// The pane object as the view core's hooks: each slot tells the window what changed, runs
// a pane operation, or re-enters the view core.
#include "core/runtime/host/regex/regex.h"
#include "core/runtime/platform/no_memory.h"
#include "core/view/basic_view.h"

namespace ov {

namespace {

constexpr HRESULT OutOfMemory = HRESULT(0x8007000Eu);
constexpr HRESULT Cancelled = HRESULT(0x80004004u);
constexpr HRESULT CancelledAndUndone = HRESULT(0xA0000010u);

}  // namespace

void CBasicView::ScrollPage(bool down) { m_pWindow->ScrollPage(down); }

// The window's calls of the view core's commands run in scopes of their own (WindowCall):
// the window's work that finds no memory never stops the edit that told it.
void CBasicView::CaretMoved()
{
    WindowCall([&] { m_pWindow->OnCaretMoved(false); });
}

void CBasicView::Beep() { m_pWindow->Beep(); }

void CBasicView::TextEdited(int)
{
    WindowCall([&] { m_pWindow->OnTextEdited(); });
}

void CBasicView::CaretLineEdited(bool)
{
    const int64_t line = m_ViewData.m_ptLogicalCaret.y;
    WindowCall([&] { m_pWindow->OnLinesEdited(line, line + 1); });
}

void CBasicView::LinesEdited(int64_t first, int64_t end)
{
    WindowCall([&] { m_pWindow->OnLinesEdited(first, end); });
}

void CBasicView::InvalidateText()
{
    WindowCall([&] { m_pWindow->InvalidateText(); });
}

void CBasicView::BeginProgress(int64_t) {}

bool CBasicView::ContinueProgress() { return true; }

void CBasicView::EndProgress() {}

void CBasicView::InvalidateSel()
{
    WindowCall([&] { m_pWindow->InvalidateText(); });
}

void CBasicView::ScrollToColumn(int32_t column)
{
    WindowCall([&] { m_pWindow->ScrollToColumn(column); });
}

void CBasicView::BeginEdit(unsigned) {}

void CBasicView::EndEdit(int64_t)
{
    WindowCall([&] { m_pWindow->OnTextEdited(); });
}

void CBasicView::ConvertDone() {}

void CBasicView::ReportError(HRESULT status)
{
    if (status < 0)
        ++m_nErrorsTold;
    if (status == OutOfMemory)
        ++m_nMemoryTold;
    // Wording the failure may find no memory itself: it stops only the notice, never the
    // command that tells it (which would take it for a failure of its own).
    (void)RunGivingUpOnNoMemory([&] { m_pWindow->ReportError(status); });
}

void CBasicView::SortColumnBegin(const void*, const char16_t*, const char16_t*, bool, int) {}

HRESULT CBasicView::SetSortLocale(const char16_t*) { return 0; }

void CBasicView::SortColumnEnd() {}

int CBasicView::ScrollToCaret(int)
{
    WindowCall([&] { m_pWindow->OnCaretMoved(true); });
    return 0;
}

void CBasicView::AdjustColumnsOfLines(int64_t first, int64_t end)
{
    CViewCore::AdjustColumnsOfLines(first, end, WindowSize().cy);
}

void CBasicView::NoMemory()
{
    ReportError(OutOfMemory);
}

void CBasicView::BeepKind(int) { m_pWindow->Beep(); }

HRESULT CBasicView::DeleteStringLogicalCheckMarkdown(CPointU caret, CPointU bottom)
{
    // The deletion moves the caret to where the text went.
    CPointU at = caret;
    const HRESULT status = m_pDoc->DeleteStringLogicalCheckMarkdown(at, bottom);
    SetLogicalCaretData(at, false);
    return status;
}

void CBasicView::Reserved34() {}

bool CBasicView::IsFilterLimitPrompt() { return m_pDoc->IsFilterLimitPrompt(); }

bool CBasicView::IsFilterEditLimited() { return m_pDoc->IsFilterLimit(); }

void CBasicView::ColorsCleared(int64_t)
{
    WindowCall([&] { m_pWindow->OnTextEdited(); });
}

void CBasicView::BeforeInsertChar(int) {}

void CBasicView::BeforeInsertEnter() {}

void CBasicView::AdjustColumnsOfLine(int64_t line, int64_t end)
{
    CViewCore::AdjustColumnsOfLines(line, end, WindowSize().cy);
}

void CBasicView::LineOpen(bool below) { LineOpenCore(*this, below, false); }

int CBasicView::DoCsvEdit(int mode) { return DoCsvEditCore(*this, mode, false, nullptr); }

void CBasicView::HiliteCorresParen(CPointU) {}

void CBasicView::NextCell(bool forward) { NextCellCore(*this, forward); }

void CBasicView::LineOpened() {}

void CBasicView::BeforeDeleteKey() {}

bool CBasicView::PreDownKey() { return false; }

bool CBasicView::IsDeleteBlocked() { return false; }

void CBasicView::RedrawAfterDelete()
{
    WindowCall([&] { m_pWindow->InvalidateText(); });
}

void CBasicView::HiliteMatchingTag() {}

void CBasicView::InvalidateRange(const CPointU*)
{
    WindowCall([&] { m_pWindow->OnTextEdited(); });
}

void CBasicView::ResetCurrentCell()
{
    m_ViewData.m_ptCell = {-1, -1};
    m_ViewData.m_ptCellAnchor = m_ViewData.m_ptCell;
}

CRegex* CBasicView::NewRegex(const char16_t* pattern, uint64_t flags, const char16_t*, bool)
{
    return NewRegexHost(flags, pattern, nullptr, false);
}

void CBasicView::BeforeDeleteSel() {}

void CBasicView::ShowMessage(const char16_t* text, unsigned)
{
    m_pWindow->Beep();
    if (text && *text)
        m_pWindow->ShowMessage(text);
}

void CBasicView::CellSelChanged() {}

void CBasicView::ClearDocFlag()
{
    // Directly: SetHideQuotes would notify the views in the middle of a cell edit.
    m_pDoc->m_bHideQuotes = 0;
}

void CBasicView::CellEditReadOnly(bool) {}

void CBasicView::CellEditEnded() {}

void CBasicView::CellEditDone() { m_pWindow->InvalidateText(); }

void CBasicView::CsvLinesEdited(int64_t, int64_t) {}

void CBasicView::Undo() { UndoRedo(false); }

void CBasicView::NextCellDone() {}

void CBasicView::EndAutoFillDrag() { m_nFillOption = 0; }

void CBasicView::AutoFillStarting(CPointU, CPointU, CPointU) {}

void CBasicView::SelTypeChanged() {}

HRESULT CBasicView::DeleteColumn(int32_t first, int32_t last, unsigned flags)
{
    // A failed deletion changed nothing; the user is told why (a cancel says nothing).
    const HRESULT status = DeleteColumnCore(first, last, flags);
    if (ov::Failed(status) && status != Cancelled && status != CancelledAndUndone)
        m_pWindow->ReportError(status);
    return status;
}

}  // namespace ov
