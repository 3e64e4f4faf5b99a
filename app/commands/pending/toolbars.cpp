// Stand-ins for the toolbars' members (see toolbars.h).

#include "app/commands/pending/toolbars.h"

bool OVToolbarBandShown(int)
{
    return false;
}

void OVSetToolbarBandShown(int, bool) {}

std::string OVToolbarBandDefaultTitle(int band)
{
    static const char* const Titles[] = {"Standard", "Sort", "CSV", "Markdown", "Favorites"};
    return band >= 0 && band < 5 ? Titles[band] : std::string();
}

std::string OVToolbarLayout()
{
    return "[]";
}

void OVSetToolbarLayout(const std::string&) {}

uint32_t OVToolbarOptions()
{
    return 0;
}

void OVSetToolbarOptions(uint32_t) {}
