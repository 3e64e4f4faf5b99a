// Stand-ins for the owners of three menu lists (see lists.h).

#include "app/commands/pending/lists.h"

std::vector<COVFavoriteEntry> OVFavoriteEntries()
{
    return {};
}

std::vector<std::u16string> OVClipboardHistoryTexts()
{
    return {};
}

std::vector<std::string> OVRecentInsertedFiles()
{
    return {};
}
