// Stand-ins for the command line's members (see stand_ins.h).

#include "app/documents/pending/stand_ins.h"

bool OVIsNoRecentPath(const std::string&)
{
    return false;
}

bool OVTakeCommandLineOptions(const std::string&)
{
    return false;
}
