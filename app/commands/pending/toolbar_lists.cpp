// Stand-in for the owners of the toolbar area's lists (see toolbar_lists.h).

#include "app/commands/pending/toolbar_lists.h"

#include "app/commands/pending/ai.h"
#include "app/commands/pending/lists.h"
#include "app/commands/pending/stand_ins.h"
#include "app/shell/strings.h"

namespace {

// Builds the toolbar's lists from the entry functions of their owners and turns away changes to
// the favourites. Snippets, tools and macros go through one conversion from command to entry,
// while each refused favourites call passes its words to one helper that answers false.
std::vector<COVToolbarListEntry> EntriesOf(OVListOwner owner)
{
    std::vector<COVToolbarListEntry> entries;
    for (const std::string& command : OVListEntryCommands(owner)) {
        const size_t colon = command.find(':');
        // The name is what follows the first colon, so "a:b:c" gives "b:c" and a command without a
        // colon stays whole; title and description are looked up by the full command.
        entries.push_back({colon == std::string::npos ? command : command.substr(colon + 1), OVListEntryTitle(command),
                           OVListEntryDescription(command)});
    }
    return entries;
}

}  // namespace

bool COVPendingToolbarLists::Refuse(const char* words)
{
    // Without a callback the words are dropped, but the caller still gets its false.
    if (m_refuse)
        m_refuse(OVLocalized(words));
    return false;
}

std::vector<COVToolbarFavorite> COVPendingToolbarLists::Favorites()
{
    std::vector<COVToolbarFavorite> favorites;
    for (const COVFavoriteEntry& entry : OVFavoriteEntries())
        favorites.push_back({entry.path, 0, 0, false});
    return favorites;
}

bool COVPendingToolbarLists::StoreFavorites(const std::vector<COVToolbarFavorite>&)
{
    return Refuse(Favourites);
}

bool COVPendingToolbarLists::AddFavorite(const std::string&, int64_t, int64_t)
{
    return Refuse(Favourites);
}

bool COVPendingToolbarLists::OpenFavorite(const COVToolbarFavorite&)
{
    return Refuse(Favourites);
}

bool COVPendingToolbarLists::AIItemsEnabled()
{
    return OVAIEnabled();
}

std::vector<COVToolbarListEntry> COVPendingToolbarLists::Snippets()
{
    return EntriesOf(OVListOwner::Snippets);
}

std::vector<COVToolbarListEntry> COVPendingToolbarLists::Tools()
{
    return EntriesOf(OVListOwner::Tools);
}

std::vector<COVToolbarListEntry> COVPendingToolbarLists::Macros()
{
    return EntriesOf(OVListOwner::MyMacros);
}
