#pragma once
// Key equivalents of the menu data in the toolkit's accelerator form: Cmd becomes
// <Control>, Option <Alt>, Shift <Shift>; F-keys and the named keys are kept; "none" is no
// modifier. Cmd alone is the default mask of an item.

#include <string>
#include <string_view>

/// key: a character ("s", ",") or a key name ("F2", "Delete"); mask: "Cmd", "Cmd+Shift",
/// "Cmd+Option", "Shift", "none" or empty (Cmd). Empty for an empty key or an unknown modifier.
std::string OVAcceleratorOf(std::string_view key, std::string_view mask);
