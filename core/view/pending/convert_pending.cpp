// Stand-ins for the view core's link and spelling queries, until they land: no link lies
// under any position and no misspelt word is found.
#include "core/view/view_core.h"
#include "core/view/view_core_hooks.h"

std::u16string CViewCore::GetLinkStringCore(CColorArrayInfo&, uint8_t&, CPointU, CPointU&, CPointU&, bool, int32_t)
{
    return {};
}

bool CViewCore::SpellNextCore(IViewCoreHooks&, int32_t)
{
    return false;
}
