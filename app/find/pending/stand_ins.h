#pragma once
// Stand-ins for members of the find dialogs that later work owns: each does what its callers
// expect while the owner is missing (the owner deletes its part of this file).

/// The report of a slow incremental find: startTime is when the find began (OVTimeNow
/// seconds), source 3 the Find panel. Here nothing: the advice about slow searches is not
/// built yet (slow_search.cpp).
void OVNotifySlowIncrementalSearch(double startTime, int source);
