// Stand-ins for the view core's column editing and cell-mode typing, until they land:
// deleting columns does nothing and a unit typed in cell mode is left to plain typing.
#include "core/view/view_core.h"

void CViewCore::DeleteColumnCore(int32_t, int32_t, unsigned) const {}

int CViewCore::TypeCellModeCore(IViewCoreHooks&, uint32_t) { return 0; }
