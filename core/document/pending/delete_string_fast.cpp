// Stand-in until the edit primitives exist: deletes the range in place, without an undo
// step, and lays the line out again.

#include "core/document/doc_core.h"

void CDocCore::DeleteStringFast(CStrLine* rec, int32_t first, int32_t end, int64_t line)
{
    if (end <= first)
        return;
    ReplaceLineRange(rec, this, first, end - first, nullptr, 0);
    rec->MarkEdited(this);
    rec->CalcRetPos(this, first, line);
}
