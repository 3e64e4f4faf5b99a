// Stand-in for the About window's member (see stand_ins.h).

#include "app/shell/pending/stand_ins.h"

std::string OVHomeURL()
{
    return {};
}
