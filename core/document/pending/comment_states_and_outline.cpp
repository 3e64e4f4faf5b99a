// Stand-ins until comment states of lines and outline levels are recalculated: nothing
// changes and nothing is reported changed.

#include "core/document/doc_core.h"

bool CDocCore::ReCalcCommentSub(int64_t /*first*/, int64_t /*n*/)
{
    return false;
}

bool CDocCore::ReCalcOutline()
{
    return false;
}
