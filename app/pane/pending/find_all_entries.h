#pragma once
// Stand-in for the editor pane's find-all entries (count, select all, bookmark all, extract,
// batch extract): they are declared in app/pane/gtk/ov_editor_view.h and refuse here until the
// pane's find-all commands come; their owner deletes this file and find_all_entries.cpp.

#include <string>

/// Why the find-all entries refused (their status is 0x80004005), in words.
std::string OVFindAllPendingRefusal();
