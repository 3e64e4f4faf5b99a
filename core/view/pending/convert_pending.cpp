// Stand-ins for the view core's conversion of the selection and its link and spelling
// queries, until they land: every conversion, indenting and unindenting lines included, is
// not available yet; no link lies under any position and no misspelt word is found.
#include "core/view/view_core.h"

int CViewCore::Convert1Core(IViewCoreHooks&, uint32_t, const CFullHalfCore*, int32_t*, int64_t*, const char16_t*,
                            uint32_t, const char16_t*)
{
    return int(0x80004001u);
}

std::u16string CViewCore::GetLinkStringCore(CColorArrayInfo&, uint8_t&, CPointU, CPointU&, CPointU&, bool, int32_t)
{
    return {};
}

bool CViewCore::SpellNextCore(IViewCoreHooks&, int32_t)
{
    return false;
}
