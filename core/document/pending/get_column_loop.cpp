// Stand-in until the column reader lands: reading the cells of a column over a line range
// is not available yet.

#include "core/document/doc_core.h"

int32_t CDocCore::GetColumnLoop(CGetColumnUD*, int32_t, uint32_t, const char16_t*)
{
    return ov::E_NOTIMPL;
}
