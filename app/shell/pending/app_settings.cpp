// Stand-ins for the application settings' members (see stand_ins.h).

#include "app/shell/pending/stand_ins.h"

#include "app/shell/options.h"

uint32_t OVSortOptions()
{
    return 0;
}

void OVClearFileAttrs() {}

void OVClearRecentFonts() {}

void OVLoadAppSettings()
{
    OVApplyCoreOptions();
}

bool OVResettingSettings()
{
    return false;
}

void OVSaveHostSettings() {}
