// Stand-in for the Quick Launch window (see stand_ins.h).

#include "app/dialogs/pending/stand_ins.h"

#include <glib.h>

#include <cstdio>

void OVShowQuickLaunch(int32_t, bool, const std::string&)
{
    // No window to hand the search to yet: the request refuses in words, never silently.
    g_message("The Quick Launch window is not available yet; search all options from there later.");
}
