#pragma once
// Stand-ins for the toolbar areas and the bars that sit in them, until their owners land: a
// rebuild of every toolbar area only tells its listeners ("OVToolbarsRebuilt"); the Toolbars
// menus' user-toolbar items are not listed; the markers bar is never shown; the filter bar
// has no default buttons (toolbar_areas.cpp; the toolbar areas' owner replaces the first two,
// the markers bar's and the filter bar's owners the rest, and the last deletes both files).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

/// Rebuilds every toolbar area and lays it out again, then tells the listeners
/// ("OVToolbarsRebuilt"); only the listeners here.
void OVRebuildAllToolbars();
/// Adds a listener of the rebuilds; answers its token.
uint64_t OVAddToolbarsRebuiltListener(std::function<void()> listener);
void OVRemoveToolbarsRebuiltListener(uint64_t token);
/// Lists the user toolbars in every Toolbars menu; nothing here.
void OVUpdateUserToolbarItems();
/// Whether the markers bar is shown; false here.
bool OVMarkersBarVisible();
/// Shows or hides the markers bar; nothing here.
void OVSetMarkersBarVisible(bool visible);
/// The default buttons of the filter bar; none here.
std::vector<std::string> OVFilterBarDefaultButtons();
