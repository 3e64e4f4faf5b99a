// Every toolbar area at once (see toolbar_areas.h).

#include "app/commands/toolbar/toolbar_areas.h"

#include "app/commands/command_registry.h"
#include "app/commands/toolbar/toolbar_area.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>

namespace {

// Holds one process-wide record of the host and the rebuild listeners, and turns configuration and
// list changes into rebuilds. A list change is first judged on the main thread; if it matters, a
// request goes to the host, which later calls OVToolbarsRebuilt to tell the listeners. The lock
// guards the host, the listeners and the token counter, while the rebuild count is atomic.
// Callbacks are copied under the lock and called after its release, because they may come back
// into these functions and the mutex is not recursive.
struct CAreas {
    std::mutex lock;  // the host may be asked from any thread
    COVToolbarAreasHost host;
    std::map<uint64_t, std::function<void()>> listeners;
    uint64_t next = 0;
    std::atomic<uint64_t> told{0};
};

CAreas& Areas()
{
    static CAreas areas;
    return areas;
}

bool IsToggleBandItem(const COVMenuItem& item)
{
    return item.action == "toggleToolbarBand:";
}

// Removes the user toolbars' items of menu and its submenus; answers where the Sort item is
// (menu and index), when one is found.
void RemoveUserItems(COVMenu& menu, COVMenu*& sortMenu, size_t& sortIndex)
{
    // Removal comes before the search below, so sortIndex counts the items that remain. Going
    // backwards, an erase shifts no item still to be looked at.
    for (size_t i = menu.items.size(); i-- > 0;)
        if (IsToggleBandItem(menu.items[i]) && menu.items[i].tag >= int64_t(OVToolbarBandFirstUser))
            menu.items.erase(menu.items.begin() + std::ptrdiff_t(i));
    for (size_t i = 0; i < menu.items.size(); ++i) {
        if (IsToggleBandItem(menu.items[i]) && menu.items[i].tag == int64_t(OVToolbarBandSort)) {
            sortMenu = &menu;
            sortIndex = i;
        }
        if (menu.items[i].submenu)
            RemoveUserItems(*menu.items[i].submenu, sortMenu, sortIndex);
    }
}

}  // namespace

void OVSetToolbarAreasHost(COVToolbarAreasHost host)
{
    std::lock_guard<std::mutex> guard(Areas().lock);
    Areas().host = std::move(host);
}

void OVRebuildAllToolbars()
{
    std::function<void()> request;
    {
        std::lock_guard<std::mutex> guard(Areas().lock);
        request = Areas().host.requestRebuild;
    }
    if (request)
        request();
    else
        OVToolbarsRebuilt();
}

void OVToolbarsRebuilt()
{
    ++Areas().told;
    std::map<uint64_t, std::function<void()>> listeners;
    {
        // A copy: a listener may remove itself.
        std::lock_guard<std::mutex> guard(Areas().lock);
        listeners = Areas().listeners;
    }
    // Runs in token order, which is the order of adding. A listener removed during this loop is
    // still called from the copy.
    for (const auto& [token, listener] : listeners)
        listener();
}

uint64_t OVAddToolbarsRebuiltListener(std::function<void()> listener)
{
    std::lock_guard<std::mutex> guard(Areas().lock);
    // Counts up before use, so the first token is 1, not 0.
    Areas().listeners.emplace(++Areas().next, std::move(listener));
    return Areas().next;
}

void OVRemoveToolbarsRebuiltListener(uint64_t token)
{
    std::lock_guard<std::mutex> guard(Areas().lock);
    Areas().listeners.erase(token);
}

uint64_t OVToolbarsRebuiltCount()
{
    return Areas().told;
}

bool OVToolbarsHaveListCommand()
{
    for (OVToolbarBand band : OVToolbarCustomizableBands())
        for (const std::string& button : OVToolbarBandButtons(band))
            if (OVToolbarIsListCommand(OVToolbarButtonCommand(button)))
                return true;
    return false;
}

bool OVToolbarListChangeRebuilds(OVToolbarBand band)
{
    // A range test, so it rests on the numbering of these bands: 4 to 9 pass, and a change for
    // another band rebuilds nothing.
    if (band < OVToolbarBandFavorites || band > OVToolbarBandMacros)
        return false;
    if (OVToolbarBandShown(band))
        return true;
    // A hidden band can still matter, because its items may stand as buttons in a customizable
    // band. A hidden favourites or AI band answers false.
    const bool listCommands = band == OVToolbarBandPlugIns || band == OVToolbarBandTools ||
                              band == OVToolbarBandMacros || band == OVToolbarBandSnippets;
    return listCommands && OVToolbarsHaveListCommand();
}

void OVToolbarListChanged(OVToolbarBand band)
{
    // The decision reads the stored toolbars, which only the main thread may read.
    std::function<void(std::function<void()>)> onMain;
    {
        std::lock_guard<std::mutex> guard(Areas().lock);
        onMain = Areas().host.onMainThread;
    }
    auto decide = [band] {
        if (OVToolbarListChangeRebuilds(band))
            OVRebuildAllToolbars();
    };
    if (onMain)
        onMain(decide);
    else
        decide();
}

void OVUpdateUserToolbarItems(COVMenu& menu)
{
    COVMenu* sortMenu = nullptr;
    size_t sortIndex = 0;
    RemoveUserItems(menu, sortMenu, sortIndex);
    if (!sortMenu)
        return;
    // Stepping at after each insert keeps the order of OVUserToolbarBands: with Sort at index 3,
    // bands 100 and 101 land at 4 and 5.
    size_t at = sortIndex + 1;
    for (OVToolbarBand band : OVUserToolbarBands()) {
        COVMenuItem item;
        item.title = OVToolbarBandDisplayTitle(band);
        item.action = "toggleToolbarBand:";
        item.tag = int64_t(band);
        sortMenu->items.insert(sortMenu->items.begin() + std::ptrdiff_t(at++), std::move(item));
    }
}

void OVUpdateUserToolbarItems()
{
    std::function<void()> changed;
    {
        std::lock_guard<std::mutex> guard(Areas().lock);
        changed = Areas().host.userToolbarsChanged;
    }
    if (changed)
        changed();
}
