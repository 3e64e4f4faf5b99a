// Stand-in until view lines are recalculated: nothing to do.

#include "core/document/doc_core.h"

int CDocCore::ReCalcPos(bool /*force*/, int64_t /*first*/, int64_t /*end*/, bool /*flag*/)
{
    return 0;
}
