// Stand-in until the column writer of the separated-values engine lands: writing a column
// over a line range is not available yet.

#include "core/document/doc_core.h"

ov::HRESULT CDocCore::SetColumn(int32_t, int64_t, int64_t, const char16_t*, const char16_t*, const char16_t*, uint32_t,
                                int64_t*, bool, int32_t, CTypedCells*)
{
    return ov::E_NOTIMPL;
}
