// Stand-ins for the toolbar area's arrangement (see toolbars.h).

#include "app/commands/pending/toolbars.h"

std::string OVToolbarLayout()
{
    return "[]";
}

void OVSetToolbarLayout(const std::string&) {}
