// The find panel is not built yet: its advanced options cannot be shown.

#include "app/find/pending/stand_ins.h"

#include "app/shell/strings.h"

std::string OVFindPanel::ShowAdvancedForWindow(void*)
{
    return OVLocalized("The advanced find options are not available yet.");
}

bool OVFindPanel::ShowReplaceBatch(bool, bool)
{
    return false;
}
