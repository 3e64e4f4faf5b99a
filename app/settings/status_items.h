#pragma once
// The status bar's item settings: which of the 22 items (0 to 21; item 0, the message, has no
// title) a document window shows, in which order, the title of each, and the one listener
// told when they change.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

/// Items shown when "OVStatusShowBits" is absent: 0, 1, 2, 4, 5, 6, 9, 11, 19 and 21.
inline constexpr uint32_t OVDefaultStatusShowBits = 0x280A77;
/// The number of status bar items.
inline constexpr int OVStatusItemCount = 22;

/// The stored bit set ("OVStatusShowBits"; bit i: item i shown), or OVDefaultStatusShowBits
/// when absent or not a number.
uint32_t OVStatusShowBits();
/// The 22 items in display order: the numbers of "OVStatusOrder" that are items, each once,
/// in stored order, then every missing item in ascending order.
std::vector<int> OVStatusItemOrder();
/// Stores bits under "OVStatusShowBits" and order, unchanged, under "OVStatusOrder", then
/// tells the listener ("OVStatusItemsChanged"). Main thread.
void OVSetStatusItems(uint32_t bits, const std::vector<int64_t>& order);
/// The item's title from the string table; empty for item 0, for numbers outside 0 to 21 and
/// when the table has no text.
std::string OVStatusItemTitle(int item);
/// Whether item is one of 0 to 21.
bool OVStatusItemAvailable(int item);

/// The toolkit's "OVStatusItemsChanged" signal (null: none).
void OVSetStatusItemsListener(std::function<void()> listener);
