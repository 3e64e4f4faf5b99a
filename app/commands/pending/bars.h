#pragma once
// Stand-ins for the owners of two bars that stand in the toolbar area: the markers bar is
// never shown (the side bars' owner) and the filter bar has no default buttons (the filter
// bar's owner) (bars.cpp; each owner replaces its functions and the last deletes both files).

#include <string>
#include <vector>

/// Whether the markers bar is shown; false here.
bool OVMarkersBarVisible();
/// Shows or hides the markers bar; nothing here.
void OVSetMarkersBarVisible(bool visible);
/// The default buttons of the filter bar; none here.
std::vector<std::string> OVFilterBarDefaultButtons();
