#pragma once
// Stand-in for the plug-in host the pane tells when an edit ended: the plug-in host
// replaces it and deletes this file. No plug-in is loaded yet.

inline void OVPlugInEditEnded() {}
