// Stand-ins until separated-values documents keep their cells: no column positions, every
// column left-aligned, no recorded cell ends, quotes shown.

#include "core/document/doc_core.h"

int32_t CDocCore::GetSepPos(int32_t /*column*/)
{
    return 0;
}

int32_t CDocCore::GetSepPosCount() const
{
    return 0;
}

uint8_t CDocCore::GetColumnAlign(int32_t /*column*/) const
{
    return 0;
}

int32_t CDocCore::GetCellPosRight(int64_t /*line*/, int32_t /*column*/) const
{
    return -1;
}

bool CDocCore::IsHideQuotes() const
{
    return false;
}
