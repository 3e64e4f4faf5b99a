// Stand-in for the Quick Launch window (see stand_ins.h).

#include "app/dialogs/pending/stand_ins.h"

#include "app/shell/strings.h"

#include <glib.h>

std::string OVQuickLaunchRefusal()
{
    return OVLocalized("The Quick Launch window is not available yet, so all options cannot be searched from here.");
}

void OVShowQuickLaunch(int32_t, bool, const std::string&)
{
    // Callers ask OVQuickLaunchRefusal first; a call that comes anyway still says so in words.
    g_message("%s", OVQuickLaunchRefusal().c_str());
}
