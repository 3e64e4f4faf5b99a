// Stand-ins for the markers bar and the filter bar (see bars.h).

#include "app/commands/pending/bars.h"

bool OVMarkersBarVisible()
{
    return false;
}

void OVSetMarkersBarVisible(bool) {}

std::vector<std::string> OVFilterBarDefaultButtons()
{
    return {};
}
