// Choices of the window and tab commands (see window_groups.h).

#include "app/commands/window_groups.h"

#include <algorithm>

// Picks the neighbouring group, the document to switch to and the tab state from the values passed
// in, keeping nothing between calls.
std::optional<size_t> OVGroupAfter(size_t index, size_t count, int64_t tag)
{
    if (count < 2 || index >= count)
        return std::nullopt;
    // Adding count before subtracting keeps the unsigned value from dropping below zero: index 0
    // of 3 gives (0 + 3 - 1) % 3 = 2.
    return tag < 0 ? (index + count - 1) % count : (index + 1) % count;
}

std::optional<uint64_t> OVAccessedDocument(const std::vector<uint64_t>& byActivation, uint64_t current, int64_t tag)
{
    std::vector<uint64_t> others;
    std::copy_if(byActivation.begin(), byActivation.end(), std::back_inserter(others),
                 [current](uint64_t id) { return id != current; });
    if (others.empty())
        return std::nullopt;
    return tag < 0 ? others.back() : others.front();
}

bool OVTabsWanted(int openIn, int64_t tag)
{
    return tag > 0 ? true : tag < 0 ? false : openIn == 0;
}
