// Stand-in for the view core's global (see stand_ins.h).

#include "app/shell/pending/stand_ins.h"

bool g_bMultiselCopyNL = true;
