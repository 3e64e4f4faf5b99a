// Stand-in for the pane's undo and redo commands, until they land: nothing is undone.
#include "core/view/basic_view.h"

namespace ov {

bool CBasicView::UndoRedo(bool) { return false; }

}  // namespace ov
