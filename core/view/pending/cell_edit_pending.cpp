// Stand-ins for cell editing and cell drops, until the cell edit mode lands: nothing is
// being edited, so ending an edit succeeds and undoing one does nothing; the pane's edit
// and drop commands refuse and change nothing.
#include "core/view/basic_view.h"
#include "core/view/view_core.h"

int CViewCore::DoCsvEditCore(IViewCoreHooks&, int, bool, const char16_t*) { return 0; }

void CViewCore::UndoCsvEditCore(IViewCoreHooks&) {}

namespace ov {

bool CBasicView::BeginCellEdit(uint8_t) { return false; }

bool CBasicView::EndCellEdit(bool) { return true; }

void CBasicView::CancelCellEdit() {}

int32_t CBasicView::SetCellText(const std::u16string&) { return int32_t(0x80004005u); }

int32_t CBasicView::GetCellDropSide(CPointU&, bool) const { return 0; }

bool CBasicView::MoveCells(CPointU, unsigned, bool) { return false; }

}  // namespace ov
