// Stand-ins for the view core's column editing and cell-mode typing, until they land:
// deleting whole columns is refused in words (the pane beeps and says so, the text stays),
// and a unit typed in cell mode is left to plain typing. The owner deletes this file and
// gives the pane's DeleteColumn hook back to DeleteColumnCore.
#include "core/view/basic_view.h"
#include "core/view/view_core.h"

int CViewCore::TypeCellModeCore(IViewCoreHooks&, uint32_t) { return 0; }

namespace ov {

void CBasicView::DeleteColumn(int32_t, int32_t, unsigned)
{
    ShowMessage(u"Delete Columns is not available yet: the columns were not deleted.", 0);
}

}  // namespace ov
