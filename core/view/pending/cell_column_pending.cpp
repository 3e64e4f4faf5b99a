// Stand-in for the view core's cell-mode typing, until it lands: a unit typed in cell mode
// is left to plain typing.
#include "core/view/view_core.h"

int CViewCore::TypeCellModeCore(IViewCoreHooks&, uint32_t) { return 0; }
