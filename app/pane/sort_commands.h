#pragma once
// The pane's sort commands without a toolkit: the flag word each tag of "sortLines:" sends
// to the pane object's sort (the Sort menu's six items, tags 1 to 6, and the command table's
// other kinds, tags 7 to 19), with the user's sort options.

#include <cstdint>
#include <optional>
#include <string>

/// The sort kind's flag word of a "sortLines:" tag (1 to 19), none for any other tag.
std::optional<uint32_t> OVSortLinesKind(int64_t tag);
/// The flag word with the sort options added (what the pane hands to its sort).
std::optional<uint32_t> OVSortLinesFlags(int64_t tag, uint32_t sortOptions);
/// The locale sorts compare text in: the option "SortLocale", else the process's locale.
std::u16string OVSortLocale();
