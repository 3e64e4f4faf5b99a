// Stand-in for the find bar's member (see stand_ins.h).

#include "app/shell/pending/stand_ins.h"

void OVClearRecentFindStrings() {}
