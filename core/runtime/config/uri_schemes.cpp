/*
 * Keeps the user's URI schemes as two parallel arrays, where element i of both describes one
 * scheme. Saving and loading apply the same check, so an empty list is turned away at both ends.
 * Loading fills local lists and hands them over after the last test, which keeps the caller's two
 * lists matched.
 */
#include "core/runtime/config/uri_schemes.h"

#include "core/settings/settings_store.h"

#include <algorithm>
#include <numeric>

namespace ov {

bool CheckUriSchemes(const std::vector<std::u16string>& names)
{
    return !names.empty();
}

bool SaveUriSchemes(ISettingsStore& store, const std::vector<std::u16string>& names, const std::vector<bool>& on)
{
    if (!CheckUriSchemes(names))
        return false;
    // Sorting indexes instead of names keeps each flag with its name: {"tel", "ftp"} with {on,
    // off} gives the order {1, 0}, so {"ftp", "tel"} and {0, 1} are written.
    std::vector<size_t> order(names.size());
    std::iota(order.begin(), order.end(), size_t(0));
    // char16_t compares as an unsigned number; a prefix orders first.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return names[a] < names[b]; });
    std::vector<std::u16string> sorted;
    std::vector<int64_t> flags;
    sorted.reserve(order.size());
    flags.reserve(order.size());
    for (const size_t i : order) {
        sorted.push_back(names[i]);
        flags.push_back(i < on.size() && on[i] ? 1 : 0);
    }
    store.SetStringArray("app.UriSchemes", sorted);
    store.SetIntArray("app.UriSchemesOn", flags);
    return true;
}

bool LoadUriSchemes(const ISettingsStore& store, std::vector<std::u16string>& names, std::vector<bool>& on)
{
    std::vector<std::u16string> stored;
    std::vector<int64_t> flags;
    if (!store.GetStringArray("app.UriSchemes", stored) || !store.GetIntArray("app.UriSchemesOn", flags))
        return false;
    if (!CheckUriSchemes(stored) || flags.size() != stored.size())
        return false;
    std::vector<bool> loaded(flags.size());
    std::transform(flags.begin(), flags.end(), loaded.begin(), [](int64_t v) { return v != 0; });
    names = std::move(stored);
    on = std::move(loaded);
    return true;
}

}  // namespace ov
