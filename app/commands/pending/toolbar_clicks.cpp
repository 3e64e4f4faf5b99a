// Stand-in for the toolbar buttons' clicks (see toolbar_clicks.h).

#include "app/commands/pending/toolbar_clicks.h"

#include "app/shell/strings.h"

// Runs nothing for any click: it fills refusal with one of two localized sentences, chosen by
// dropDown, and answers false whatever the command.
bool OVToolbarButtonClicked(const std::string&, bool dropDown, std::string& refusal)
{
    refusal = dropDown ? OVLocalized("The toolbar buttons' menus are not available yet; use the menu bar.")
                       : OVLocalized("The toolbar buttons do not run commands yet; use the menu bar or the » menu.");
    return false;
}
