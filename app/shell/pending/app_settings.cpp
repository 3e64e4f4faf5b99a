// Stand-ins for the application settings' members (see stand_ins.h).

#include "app/shell/pending/stand_ins.h"

void OVClearFileAttrs() {}

void OVClearRecentFonts() {}
