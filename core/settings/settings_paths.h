#pragma once
// The folder that holds the user's settings files.

#include <string>

namespace ov {

/// `$XDG_CONFIG_HOME/orvane/` when that variable holds an absolute path, else
/// `$HOME/.config/orvane/` (with a trailing slash). Empty when neither gives an absolute
/// folder.
std::string SettingsFolder();

/// Creates the missing folders of SettingsFolder(), the last one private (0700). True when
/// the folder exists afterwards.
bool EnsureSettingsFolder();

}  // namespace ov
