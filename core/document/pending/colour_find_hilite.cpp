// Stand-ins until find-match highlighting lands (CalcFindHilite, FindHiliteNeedsLength,
// SetFindHiliteCore): no search match is coloured and no string is kept.

#include "core/document/doc_core.h"

void CDocCore::CalcFindHilite(CColorArrayInfo*, const char16_t*, const char16_t*, const char16_t*, const char16_t*,
                              int32_t)
{
}

bool CDocCore::FindHiliteNeedsLength() const
{
    return false;
}

bool CDocCore::SetFindHiliteCore(const std::u16string&, uint64_t, bool)
{
    return false;
}
