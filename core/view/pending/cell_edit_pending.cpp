// Stand-ins for cell editing, until the cell edit mode lands: nothing is being edited,
// so ending an edit succeeds and undoing one does nothing.
#include "core/view/view_core.h"

int CViewCore::DoCsvEditCore(IViewCoreHooks&, int, bool, const char16_t*) { return 0; }

void CViewCore::UndoCsvEditCore(IViewCoreHooks&) {}
