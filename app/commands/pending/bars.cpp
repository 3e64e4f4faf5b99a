// Stand-ins for the markers bar (see bars.h).

#include "app/commands/pending/bars.h"

bool OVMarkersBarVisible()
{
    return false;
}

void OVSetMarkersBarVisible(bool) {}

void* OVMarkersBarOf(void*)
{
    return nullptr;
}
