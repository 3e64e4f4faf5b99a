// Stand-in for the configuration properties dialog (see config_properties.h).

#include "app/commands/pending/config_properties.h"

#include "app/shell/strings.h"

// Both functions ignore the configuration and the page details they are given: each overwrites
// refusal with its own localised sentence and returns false, so anything the caller had in that
// string is lost.
bool OVShowKeyboardPageOf(const std::string&, const std::string&, std::string& refusal)
{
    refusal = OVLocalized("Keyboard shortcuts cannot be assigned from the toolbar yet: the configuration properties are "
                          "not available.");
    return false;
}

bool OVShowTabIndentPageOf(const std::string&, bool, std::string& refusal)
{
    refusal = OVLocalized("The tab and indent settings cannot be shown yet: the configuration properties are not "
                          "available. The button's arrow sets the columns.");
    return false;
}
