// Stand-in for the document's frozen (no-scroll) lines, until the document keeps a
// frozen line count: no line is frozen.
#include "core/view/view_core.h"

int64_t CViewCore::GetNoScrollLogicalY() const { return 0; }
