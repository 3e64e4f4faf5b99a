#pragma once
// Stand-ins for the owners of the list commands (My Macros and external tools, plug-ins,
// snippets): until they land no entry exists, so a key given to one runs nothing and passes
// on, no category lists one and none has a title (list_owners.cpp; each owner replaces its
// part and the last deletes the file).

#include <string>
#include <string_view>
#include <vector>

/// Whether the list command names an entry that can run now (a macro, a tool or a snippet
/// at a valid index, an enabled plug-in); false here.
bool OVListEntryExists(std::string_view command);
/// Runs the entry of a list command; false with the reason in error ("There is no such
/// entry.") here.
bool OVRunListEntry(std::string_view command, std::string& error);

/// The owners of the list commands.
enum class OVListOwner { MyMacros, Tools, Snippets, PlugIns };
/// The list commands of an owner's entries in the owner's order (My Macros may repeat one;
/// plug-ins: the enabled ones only); none here.
std::vector<std::string> OVListEntryCommands(OVListOwner owner);
/// The display title of a list command's entry (a macro's name, a plug-in's, snippet's or
/// tool's title; empty for an entry that does not exist); empty here.
std::string OVListEntryTitle(std::string_view command);
/// The description of a list command's entry (a tool's command line, else its title); empty here.
std::string OVListEntryDescription(std::string_view command);
