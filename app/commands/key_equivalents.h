#pragma once
// Key equivalents of the menu data as key strings: Cmd becomes Control ("@"), Option Alt
// ("~"), Shift "$"; F-keys and the named keys of the key table are read as key names; "none"
// is no modifier. Cmd alone is the default mask of an item.

#include <string>
#include <string_view>

/// key: a character ("s", ",") or a key name ("F2", "Del"); mask: "Cmd", "Cmd+Shift",
/// "Cmd+Option", "Shift", "none" or empty (Cmd). The key string in UTF-8; empty for an empty
/// key, a key that is no key name or an unknown modifier.
std::string OVKeyOfMenuKey(std::string_view key, std::string_view mask);
