#pragma once
// Stand-in for the plug-in host the pane tells when an edit ended (owned by the plug-in
// issue, which deletes this file): no plug-in is loaded yet.

inline void OVPlugInEditEnded() {}
