// Stand-ins until the line-array edits bring the choice of the per-selection worker and
// the selection-group test: no worker runs, and no command extends a selection.

#include "core/document/edit/sel_array_insert.h"

int32_t CDocCore::SelArrayInsert2(CSelArrayInsertData* data, CSelArrayInsertUniqData* slot)
{
    (void)data;
    (void)slot;
    return ov::E_NOTIMPL;
}

bool IsCommandInSelGroup(uint32_t command)
{
    (void)command;
    return false;
}
