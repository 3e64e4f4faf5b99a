#pragma once
// Stand-ins for the owners of the list commands (My Macros and external tools, plug-ins,
// snippets): until they land no entry exists, so a key given to one runs nothing and passes
// on (list_owners.cpp; each owner replaces its part and the last deletes the file).

#include <string>
#include <string_view>

/// Whether the list command names an entry that can run now (a macro, a tool or a snippet
/// at a valid index, an enabled plug-in); false here.
bool OVListEntryExists(std::string_view command);
/// Runs the entry of a list command; false with the reason in error ("There is no such
/// entry.") here.
bool OVRunListEntry(std::string_view command, std::string& error);
