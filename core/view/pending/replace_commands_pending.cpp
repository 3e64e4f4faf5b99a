// Stand-in for the pane's replace commands, until they land: replacing inside the
// selection replaces nothing.
#include "core/view/basic_view.h"

namespace ov {

void CBasicView::ReplaceAllRegexSel(const char16_t*, const char16_t*) {}

}  // namespace ov
