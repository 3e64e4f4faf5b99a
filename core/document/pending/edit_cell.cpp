// Stand-in until cells and columns land (FindEditCell): no cell is under edit.

#include "core/document/doc_core.h"

int32_t CDocCore::FindEditCell(CPointU pos, int32_t* start, int32_t* end) const
{
    (void)pos;
    (void)start;
    (void)end;
    return -1;
}
