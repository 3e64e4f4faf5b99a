// Stand-ins for the workspace and window options' members (see stand_ins.h).

#include "app/shell/pending/stand_ins.h"

void OVRunExitDialog(std::function<void(bool confirmed, int mode)> done)
{
    done(true, 0);
}

void OVWindowOptionsSetTerminating() {}

void OVSaveFrameAtQuit() {}

void OVEraseQuitWorkspaceKeepingUnreadable() {}
