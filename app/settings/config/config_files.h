#pragma once
// Configuration files: one JSON settings store per configuration in the settings folder's
// "Configurations", the file associations that choose a file's configuration (one cache
// with one finder per load), the default configuration, the built-in defaults of a name,
// loading a record (from its file, or from the defaults), writing it back (keeping the
// application's "mac." keys), the embedded-language hook of the core, and the listeners told
// when a configuration file was written, reset, deleted or received.

#include "core/settings/file_association.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class CConfigCore;
class CDocCore;
struct COVSettingsWrite;
struct COutlineProp;
namespace ov {
class CMemorySettings;
}

/// The name of the associations file in the settings folder.
inline constexpr std::string_view OVAssociationsFileName = "Associations.json";
/// The user default that names the default configuration.
inline constexpr std::string_view OVDefaultConfigurationKey = "OVDefaultConfiguration";
/// The notification's name (the GLib signal on the toolkit side has it too).
inline constexpr const char* OVConfigurationSavedNotification = "OVConfigurationSavedNotification";

/// The path of name's file: the settings folder, "Configurations/", OVConfigurationFileName.
/// Empty without a settings folder.
std::string OVConfigurationFileURL(std::u16string_view name);

/// Loads the association cache once: "Associations.json" through ov::LoadAssociations, or,
/// when it cannot be read or holds none, the built-in list (not written). Main thread.
void OVLoadAssociationsFile();
/// The cached associations (loaded when needed).
const std::vector<ov::CFileAssociation>& OVCachedAssociations();
/// Replaces the cache (and its finder) and marks it loaded.
void OVSetCachedAssociations(std::vector<ov::CFileAssociation> associations);
/// Marks the cache not loaded: the next use reads "Associations.json" again.
void OVReloadAssociations();

/// The configuration of a file name (the last path component): the first enabled
/// association that matches the whole name, else OVDefaultConfiguration. Main thread.
std::u16string OVConfigurationForFile(std::u16string_view fileName);
/// The user default "OVDefaultConfiguration" when it is not empty and names a listed
/// configuration, else "Text".
std::u16string OVDefaultConfiguration();

/// The default outline settings of a configuration type (-1 and unknown types: the generic
/// ones; C-like languages indent by braces; XML and TeX get their two outline items).
void OVDefaultOutlineProp(int type, COutlineProp& prop);
/// Fills store with the whole default configuration of name: the type's customize defaults
/// with new files in LF and detection of every encoding, its outline defaults and the
/// built-in colours of the current appearance.
void OVDefaultConfigurationStore(std::u16string_view name, ov::CMemorySettings& store);

/// Loads the named configuration into config, from its file or, when that is missing,
/// unreadable, over 16 MiB or not JSON, from the built-in defaults; always leaves a usable
/// record named name. ownColours: the file was read and holds "color.text". Installs the
/// embedded-language hook and refreshes the core's dark flag first. Main thread.
void OVLoadConfiguration(std::u16string_view name, CConfigCore& config, bool& ownColours);
/// How OVReadConfiguration found the file of a configuration.
enum class OVConfigurationFile { Read, Missing, Unreadable };
/// OVLoadConfiguration that also says whether the file was read, was missing (no such file or
/// folder: the record holds the built-in defaults) or exists but could not be read or parsed
/// (the record holds the defaults too, and nothing may write it over the file).
OVConfigurationFile OVReadConfiguration(std::u16string_view name, CConfigCore& config, bool& ownColours);
/// Writes config to its file without changing the stored theme name.
bool OVSaveConfiguration(const CConfigCore& config, bool ownColours);
/// Writes config to its file with theme as its theme name (empty: none).
bool OVSaveConfiguration(const CConfigCore& config, bool ownColours, std::u16string_view theme);
/// The writer both forms use: keeps the integers and strings of the old file whose keys begin
/// "mac." (not their arrays), writes every core key, drops the colours and the theme name
/// when the record has no colours of its own, sets or removes "mac.theme" when setTheme, and
/// replaces the file atomically. True when written (then the listeners hear the name);
/// false leaves the old file as it was.
bool OVWriteConfiguration(const CConfigCore& config, bool ownColours, bool setTheme, std::u16string_view theme);
/// OVWriteConfiguration with its outcome: the failure's reason in words ("Not a directory").
COVSettingsWrite OVWriteConfigurationOutcome(const CConfigCore& config, bool ownColours, bool setTheme,
                                             std::u16string_view theme);

/// The core's embedded-language hook (`m_pfnLoadConfigAttr`): loads the words and delimiters
/// of configuration name into slot of the document's configuration, from its file or the
/// built-in defaults of its type. 0 when something was missing.
int OVLoadEmbeddedConfiguration(CDocCore* doc, int slot, const char16_t* name, void* context);

/// Listeners of "OVConfigurationSavedNotification", called on the main thread with the name.
using OVConfigurationListener = std::function<void(const std::u16string& name)>;
uint64_t OVAddConfigurationSavedListener(OVConfigurationListener listener);
void OVRemoveConfigurationSavedListener(uint64_t token);
/// Tells every listener that name's file was written, reset, deleted or received.
void OVPostConfigurationSaved(const std::u16string& name);
