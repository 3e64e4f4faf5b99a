#pragma once
// The settings folder and its files: where it is (with an override), reading a settings file
// into a store, the one update of a settings file every writer goes through (read whole,
// replace the writer's keys, write by atomic rename, under one process-wide lock), the keeping
// aside of a file that exists but does not read, the reset of all settings with the process's
// resetting flag, and the backups and large-file journal folders in the state folder.

#include "core/runtime/platform/status.h"

#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace ov {
class CMemorySettings;
}

/// The name of the shared settings file.
inline constexpr std::string_view OVSettingsFileName = "Settings.json";

/// The settings folder with a trailing slash: the override set by OVSetSettingsFolder, else
/// `ov::SettingsFolder()` (`$XDG_CONFIG_HOME/orvane/`). Computed on every call; it is not
/// created here. Empty when there is none.
std::string OVSettingsFolder();
/// Sets the override (empty removes it; a trailing slash is added), clears the loaded flags
/// of the cached lists (active-string items, stored menus, file associations), writes the
/// pending user defaults to the old folder and reads them again from the new one, empties
/// the print-info cache (OVForgetPrintInfos) and calls OVSetFastViewDiffFolder, so
/// everything is read again from the new folder. Main thread.
void OVSetSettingsFolder(const std::string& folder);
/// The path of name in the settings folder; empty without a folder.
std::string OVSettingsFileURL(std::string_view name);

/// Reads the settings file at path into store: false for an empty path, a missing or
/// unreadable file, one over 16 MiB or text that is not a JSON object (store then unchanged).
bool OVReadSettingsFile(const std::string& path, ov::CMemorySettings& store);

/// The outcome of a write of a settings file.
struct COVSettingsWrite {
    ov::HRESULT status = ov::S_OK;
    /// Why it failed, in words ("No space left on device"); empty on success.
    std::string reason;
    bool Ok() const { return !ov::Failed(status); }
};

/// The lock every read-modify-write of a settings file holds (the start-up load runs on the
/// core-start thread while the main thread starts): process-wide, not recursive.
std::mutex& OVSettingsFileLock();

/// Updates the settings file name of the settings folder, as every writer of it must: under
/// OVSettingsFileLock, reads the whole file into a fresh store (a missing or damaged file
/// gives an empty one), lets writer put its own keys in (replacing those and no others),
/// creates the settings folder, and writes the store back through a synced temporary file
/// renamed over the file. A file that exists but did not read is first kept aside
/// (OVKeepUnreadableSettingsFile), so that no write replaces the user's settings unseen.
/// A failure is also reported once per file and session (OVReportSettingsWriteFailure).
/// While the file holds exactly the text the last update wrote, that update's store stands
/// for the read.
COVSettingsWrite OVUpdateSettingsFile(std::string_view name, const std::function<void(ov::CMemorySettings&)>& writer);
/// OVUpdateSettingsFile of "Settings.json".
COVSettingsWrite OVUpdateSettingsJson(const std::function<void(ov::CMemorySettings&)>& writer);

/// Writes bytes as the whole new content of the settings file at path (a synced temporary
/// file renamed over it; a new file is private to the user), creating the settings folder
/// first. The caller holds OVSettingsFileLock.
COVSettingsWrite OVWriteSettingsBytes(const std::string& path, std::string_view bytes);

/// A settings file that exists but could not be read is renamed to its name plus ".bad"
/// (replacing an older one) before anything writes over it; standard error says so once
/// per file and session. True when the file was moved aside. The caller holds
/// OVSettingsFileLock.
bool OVKeepUnreadableSettingsFile(const std::string& path);

/// Shows "The settings could not be saved: REASON" for the file once per file name and
/// session: through the reporter set with OVSetSettingsWriteReporter (the toolkit shows it
/// on the main loop), else on standard error. Any thread.
void OVReportSettingsWriteFailure(std::string_view name, const COVSettingsWrite& write);
/// The reporter of write failures (null: standard error, and the message waits for a
/// reporter, which then gets it at once). It may be called on any thread.
void OVSetSettingsWriteReporter(std::function<void(const std::string& message)> reporter);
/// Forgets which files were reported (tests).
void OVForgetSettingsWriteReports();

/// Resets all settings: sets the resetting flag, empties the print-info cache, removes every
/// entry of folder (hidden ones too; a symbolic link is removed as a link and never
/// followed, only real folders are removed with their contents; the folder itself stays)
/// and, when domain is not empty, empties the user defaults (memory and defaults.json) and
/// forgets the options. True when every removal succeeded (an empty or missing folder gives
/// true). Main thread.
bool OVResetSettings(const std::string& folder, std::string_view domain);
/// Whether a reset of all settings (or an import replacing them) has begun; never cleared in
/// the process. While it is set nothing saves settings on its own.
bool OVResettingSettings();
/// Sets the resetting flag and empties the print-info cache (after an import of all settings,
/// before the restart).
void OVStopSavingSettings();
/// Clears the resetting flag: for tests, which reset many times in one process.
void OVClearResettingForTests();

/// The print-info cache's emptying: its owner registers it here (null: none).
void OVSetPrintInfosForgetter(std::function<void()> forget);
/// Empties the print-info cache (nothing without a registered owner).
void OVForgetPrintInfos();

/// The loaded flags of the cached lists: each owner registers the function that clears its
/// flag, called by OVSetSettingsFolder and after settings were received.
void OVAddLoadedFlagClearer(std::function<void()> clear);

/// The state folder with a trailing slash: `$XDG_STATE_HOME/orvane/`, else
/// `$HOME/.local/state/orvane/`; empty without either. Backups and large-file journals live
/// there, so a reset, an export or a sync of the settings never carries them.
std::string OVStateFolder();
/// The folder the user chose for backups (the user default "OVBackupsFolder", with a trailing
/// slash); empty when absent or empty.
std::string OVChosenBackupsFolder();
/// Stores folder under "OVBackupsFolder"; empty removes the key.
void OVSetBackupsFolder(const std::string& folder);
/// The chosen backups folder when there is one and the folder access grants it, else
/// "Backups/" in the state folder.
std::string OVBackupsFolder();
/// Gives the core "FastViewDiff" of the state folder as the large-file journal folder (in the
/// host settings); the folder is not created.
void OVSetFastViewDiffFolder();
