// Stand-ins for the owners of the list commands (see stand_ins.h).

#include "app/commands/pending/stand_ins.h"

bool OVListEntryExists(std::string_view)
{
    return false;
}

bool OVRunListEntry(std::string_view, std::string& error)
{
    error = "There is no such entry.";
    return false;
}

std::vector<std::string> OVListEntryCommands(OVListOwner)
{
    return {};
}

std::string OVListEntryTitle(std::string_view)
{
    return {};
}

std::string OVListEntryDescription(std::string_view)
{
    return {};
}
