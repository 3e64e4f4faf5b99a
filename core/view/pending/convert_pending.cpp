// Stand-in for the view core's conversion of the selection, until it lands: every
// conversion, indenting and unindenting lines included, is not available yet.
#include "core/view/view_core.h"

int CViewCore::Convert1Core(IViewCoreHooks&, uint32_t, const CFullHalfCore*, int32_t*, int64_t*, const char16_t*,
                            uint32_t, const char16_t*)
{
    return int(0x80004001u);
}
