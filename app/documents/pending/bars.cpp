// Stand-ins for the bars of a document view (see stand_ins.h).

#include "app/documents/pending/stand_ins.h"

bool OVViewBarShown(uint64_t, OVViewBar)
{
    return false;
}

void OVToggleViewBar(uint64_t, OVViewBar) {}
