// Stand-ins for the toolbar areas and the bars in them (see toolbar_areas.h).

#include "app/commands/pending/toolbar_areas.h"

#include <map>

namespace {

std::map<uint64_t, std::function<void()>>& Listeners()
{
    static std::map<uint64_t, std::function<void()>> listeners;
    return listeners;
}

}  // namespace

void OVRebuildAllToolbars()
{
    // A copy: a listener may remove itself.
    const std::map<uint64_t, std::function<void()>> listeners = Listeners();
    for (const auto& [token, listener] : listeners)
        listener();
}

uint64_t OVAddToolbarsRebuiltListener(std::function<void()> listener)
{
    static uint64_t next = 0;
    Listeners().emplace(++next, std::move(listener));
    return next;
}

void OVRemoveToolbarsRebuiltListener(uint64_t token)
{
    Listeners().erase(token);
}

void OVUpdateUserToolbarItems() {}

bool OVMarkersBarVisible()
{
    return false;
}

void OVSetMarkersBarVisible(bool) {}

std::vector<std::string> OVFilterBarDefaultButtons()
{
    return {};
}
