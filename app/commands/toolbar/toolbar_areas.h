#pragma once
// Every toolbar area at once (no toolkit): rebuilding all of them when the configuration or a
// list shown in a band changes, the "OVToolbarsRebuilt" listeners, whether a customizable band
// holds a list command, and the user toolbars' items of a Toolbars menu. The toolkit side
// installs the host that owns the areas; without one (tests, the editor for agents) a rebuild
// only tells the listeners, at once.

#include "app/commands/toolbar/toolbar_store.h"

#include <cstdint>
#include <functional>

struct COVMenu;

/// What rebuilding every area needs of the toolkit side.
struct COVToolbarAreasHost {
    /// Marks every area to be rebuilt and asks for one rebuild of them on the main thread,
    /// coalescing requests (callable from any thread); the host then calls
    /// OVToolbarsRebuilt once the areas were rebuilt.
    std::function<void()> requestRebuild;
    /// The Toolbars menus list the user toolbars again.
    std::function<void()> userToolbarsChanged;
    /// Runs a call on the main thread (now when called there, else posted to it).
    std::function<void(std::function<void()>)> onMainThread;
};
void OVSetToolbarAreasHost(COVToolbarAreasHost host);

/// Rebuilds every toolbar area (through the host, later on the main thread, coalesced) and
/// then tells the listeners once ("OVToolbarsRebuilt"); without a host only the listeners, now.
/// Every configuration writer ends in it. Any thread.
void OVRebuildAllToolbars();
/// Tells the listeners that the areas were rebuilt (the host, after a rebuild).
void OVToolbarsRebuilt();
/// Adds a listener of the rebuilds; answers its token.
uint64_t OVAddToolbarsRebuiltListener(std::function<void()> listener);
void OVRemoveToolbarsRebuiltListener(uint64_t token);
/// How many times the listeners were told (tests).
uint64_t OVToolbarsRebuiltCount();

/// Whether a customizable band (0, 1, 51, 52, 3, then the user toolbars, shown or not) holds
/// a macro, tool, snippet or plug-in command among its buttons.
bool OVToolbarsHaveListCommand();
/// Whether a change of a list shown in band (4 favourites, 5 plug-ins, 6 AI, 7 snippets,
/// 8 tools, 9 macros) rebuilds the areas: the band is shown, or (plug-ins, tools, macros,
/// snippets) a customizable band holds a list command.
bool OVToolbarListChangeRebuilds(OVToolbarBand band);
/// A list shown in band changed (any thread): on the main thread (through the host, else
/// now), rebuilds every area when it matters.
void OVToolbarListChanged(OVToolbarBand band);

/// Replaces the user toolbars' items of a Toolbars menu (and of its submenus): removes every
/// `toggleToolbarBand:` item of tag 100 or more, then puts one item per user toolbar, titled
/// with its display title, after the Sort band's item (tag 1); nothing more without one.
void OVUpdateUserToolbarItems(COVMenu& menu);
/// The Toolbars menus list the user toolbars again (after the user toolbars were stored).
void OVUpdateUserToolbarItems();
/// The display title of a band (user toolbars: their title, else "Untitled (Toolbar n)").
std::string OVToolbarBandDisplayTitle(OVToolbarBand band);
