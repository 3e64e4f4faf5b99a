#pragma once
// The configuration catalogue: the default configuration, creating, copying, renaming,
// deleting and resetting configurations with the default name and the file associations kept
// consistent, the associations file ("Associations.json") and the file types of a
// configuration that the dialogs and find in files ask for. Main thread.

#include "core/settings/file_association.h"

#include <string>
#include <string_view>
#include <vector>

class CConfigCore;

/// Associations whose word is excluded from the find-in-files file types (flags bit 2).
inline constexpr uint32_t OVAssociationNotForGrep = 4;

/// Stores name under "OVDefaultConfiguration".
void OVSetDefaultConfiguration(std::u16string_view name);
/// Replaces config's persisted settings with the defaults of configuration type (0 to 29,
/// else the generic ones), exactly as a configuration file would give them.
void OVDefaultConfigInfo(int type, CConfigCore& config);
/// Writes a new configuration of type named name (no colours or theme of its own); false
/// when OVIsNewConfigurationName refuses the name or the write fails.
bool OVNewConfiguration(std::u16string_view name, int type);
/// Copies source to a new name: its file when it has one, else its built-in defaults.
bool OVCopyConfiguration(std::u16string_view source, std::u16string_view newName);
/// Renames a user configuration: false (nothing changed) for a built-in old name, a refused
/// new name, or a failure. The new associations are written first, then the file is moved
/// (a failed move writes the old associations back), and the default name changes last, so
/// a failure leaves the old name whole.
bool OVRenameConfiguration(std::u16string_view oldName, std::u16string_view newName);
/// Removes name's file; a built-in name is then announced (it loads its defaults), a user
/// one loses its associations.
bool OVDeleteConfiguration(std::u16string_view name);
/// Removes every configuration file and "Associations.json", returns the associations and
/// the default name to the built-in ones and announces every name that was listed. False
/// when a removal failed (the rest is still done).
bool OVResetAllConfigurations();

/// A copy of the cached associations.
std::vector<ov::CFileAssociation> OVAssociations();
/// OVSaveAssociationsFile of a copy of associations.
bool OVSetAssociations(const std::vector<ov::CFileAssociation>& associations);
/// Writes associations as the whole "Associations.json" (a new store; the old file's values
/// are not kept, but a file there that does not read whole is kept first by
/// OVKeepBeforeWrite, and false leaves one that cannot be kept as it is); only when written
/// does the cache become the list.
bool OVSaveAssociationsFile(const std::vector<ov::CFileAssociation>& associations);

/// The words of the enabled wildcard associations of exactly name, joined with ";".
std::u16string OVConfigurationFileTypes(std::u16string_view name);
/// The find-in-files file types of name (ASCII letters compared without case): the enabled
/// wildcard words not excluded from find in files, joined with ";"; "*.*" when none.
std::u16string OVConfigurationGrepFileTypes(std::u16string_view name);
/// Replaces name's enabled wildcard associations by one holding types (trimmed; nothing when
/// only white space remains) where the first of them stood.
bool OVSetConfigurationFileTypes(std::u16string_view name, std::u16string_view types);
