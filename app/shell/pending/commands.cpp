// Stand-in for the commands' member (see stand_ins.h).

#include "app/shell/pending/stand_ins.h"

void OVRecordLastCommand(const std::string&, const std::string&, long) {}

bool OVHasLastCommand()
{
    return false;
}
