// Stand-in for selecting a cell range, until cell-range selections land: it makes no
// entries, so a box over columns keeps no multi-selection.
#include "core/view/view_core.h"

ov::HRESULT CViewCore::SelectCellRangeCore(IViewCoreHooks&, int32_t, int32_t, int64_t, int64_t, bool, int, bool,
                                           bool)
{
    return 0;
}
