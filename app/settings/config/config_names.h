#pragma once
// Configuration names: the built-in list, the type of a name, the names of the user's
// configuration files in the settings folder's "Configurations", the file name a name maps
// to, and the rule that decides whether a name may be given to a new configuration.

#include <string>
#include <string_view>
#include <vector>

/// The folder of the configuration files below the settings folder.
inline constexpr std::string_view OVConfigurationsFolderName = "Configurations";
/// The built-in configuration of comparison reports: built in, never listed.
inline constexpr std::u16string_view OVCompareConfigurationName = u"ovCompare";

/// The position (0 to 29) of name in the built-in list (exact, case-sensitive), or -1.
int OVConfigurationType(std::u16string_view name);
/// Whether name is one of the 30 built-in names (exact; "ovCompare" included).
bool OVIsBuiltInConfiguration(std::u16string_view name);

/// The file name of a configuration, without its folder: the name with every "/" and ":"
/// replaced by "_", then ".json" (UTF-8). Names that differ only in those share one file.
std::string OVConfigurationFileName(std::u16string_view name);

/// The built-in names except "ovCompare", plus the name of every entry of the
/// "Configurations" folder (hidden ones too) whose extension is exactly "json"; duplicates
/// merged; sorted as file names are shown (ignoring case, numbers by value). A missing
/// folder contributes nothing.
std::vector<std::u16string> OVConfigurationNames();

/// Whether OVConfigurationNames lists name, without listing the folder: a built-in name but
/// "ovCompare", or a name without "/" and ":" whose file is in the folder.
bool OVIsListedConfiguration(std::u16string_view name);

/// Whether name may be given to a new (created, copied or renamed) configuration: not empty,
/// no white space at either end, not ".", "..", not holding a control character, its file
/// name at most 255 bytes, not built in, and no listed name maps to its file name ignoring
/// case (so "Web:Site" is refused beside "Web_Site", whose file it would overwrite).
bool OVIsNewConfigurationName(std::u16string_view name);
