// Stand-in for selecting whole columns, until cell navigation and column selection land:
// the column range is already stored; nothing more is selected.
#include "core/view/view_core.h"

void CViewCore::SelectColumnStartEndCore(IViewCoreHooks&, bool, bool) {}
