#pragma once
// Stand-ins for the owner of the markers bar, which stands in the toolbar area: it is never
// shown (the side bars' owner replaces these functions and deletes both files).

/// Whether the markers bar is shown; false here.
bool OVMarkersBarVisible();
/// Shows or hides the markers bar; nothing here.
void OVSetMarkersBarVisible(bool visible);
/// The markers bar a document window lends its toolbar area (band 50, a GtkWidget), made on
/// first use while the bar is shown; none here, as the bar never is.
void* OVMarkersBarOf(void* window);
