// Stand-in until the column writer's loops land: writing cells of a column over a line
// range is not available yet.

#include "core/document/doc_core.h"

ov::HRESULT CDocCore::SetColumnLoop1(int32_t, int64_t, int64_t, const char16_t*, const char16_t*, const char16_t*,
                                     uint32_t, const char16_t*, int32_t*, int32_t, CTypedCells*)
{
    return ov::E_NOTIMPL;
}
