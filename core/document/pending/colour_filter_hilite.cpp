// Stand-ins until the line filter's highlight lands (CalcFilterHilite,
// FilterHiliteNeedsLength): no filter match is coloured.

#include "core/document/doc_core.h"

void CDocCore::CalcFilterHilite(CColorArrayInfo*, const char16_t*, const char16_t*, const char16_t*, const char16_t*,
                                int32_t)
{
}

bool CDocCore::FilterHiliteNeedsLength() const
{
    return false;
}
