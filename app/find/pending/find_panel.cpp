// The find panel is not built yet: its advanced options cannot be shown.

#include "app/find/pending/stand_ins.h"

#include "app/shell/beep.h"

void OVFindPanel::ShowAdvancedForWindow(void*)
{
    OVBeep(1);
}
