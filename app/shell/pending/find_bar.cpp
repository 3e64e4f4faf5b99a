// Stand-in for the find bar's member (see stand_ins.h).

#include "app/shell/pending/stand_ins.h"
#include "core/search/find_flags.h"

void OVClearRecentFindStrings() {}

uint64_t OVFindOptions()
{
    return ovFindAround;
}
