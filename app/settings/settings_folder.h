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
#include <vector>

namespace ov {
class CMemorySettings;
struct CSettingsRead;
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

/// Reads the settings file at path into store member by member (ov::ReadSettingsJson): true
/// when any of it could be used (the members of the right kind that ended before any damage);
/// false for an empty path, a missing or unreadable file, one over 16 MiB, something other
/// than a regular file in its place or text that is not a JSON object (store then unchanged).
/// A file that exists and was not read whole is told once per file and session in words
/// (OVTellDamagedSettingsFile), with a copy of its bytes kept beside it.
bool OVReadSettingsFile(const std::string& path, ov::CMemorySettings& store);
/// OVReadSettingsFile with its outcome.
ov::CSettingsRead OVReadSettingsFileOutcome(const std::string& path, ov::CMemorySettings& store);
/// OVReadSettingsFileOutcome that also gives the file's bytes (empty when it could not be read).
ov::CSettingsRead OVReadSettingsFileBytes(const std::string& path, ov::CMemorySettings& store, std::string& bytes);

/// Tells once per file and session, in words, that the settings file at path was not read
/// whole and why (what it could not read uses its defaults). When its bytes were read a copy
/// of them is kept first ("NAME.bad", else "NAME.bad.2" ... up to 100; an older copy is
/// never replaced, an identical one is reused) and the message names it; otherwise it says
/// the file is moved aside before anything is saved over it (the move tells the name). Through the reporter of OVSetSettingsWriteReporter
/// (the toolkit's alert), else standard error, the message then waiting for a reporter.
void OVTellDamagedSettingsFile(const std::string& path, const ov::CSettingsRead& read, const std::string& bytes);

/// Tells once per file and session, in words, that the settings file at path holds values
/// under keys of a kind or range their settings do not take, so they use their defaults
/// (nothing when keys is empty). Through the same reporter as OVTellDamagedSettingsFile.
void OVTellValuesNotTaken(const std::string& path, const std::vector<std::string>& keys);
/// Tells message, about the settings file at path, once per file, subject and session, through
/// the same reporter as OVTellDamagedSettingsFile.
void OVTellAboutSettingsFileOnce(const std::string& path, std::string_view subject, const std::string& message);

/// The outcome of a write of a settings file.
struct COVSettingsWrite {
    ov::HRESULT status = ov::S_OK;
    /// Why it failed, in words ("No space left on device"); empty on success.
    std::string reason;
    bool Ok() const { return !ov::Failed(status); }
};

/// What a writer does before it replaces the settings file at path, read as read (its bytes):
/// nothing when it was read whole or is missing; else a copy of bytes is kept (or, when its
/// bytes could not be read, the file is moved aside, OVKeepUnreadableSettingsFile). A failed
/// status with the reason in words when that could not be done: the writer must then leave
/// the file as it is. The caller holds OVSettingsFileLock over its read, this and its write
/// (as the settings updates, the user defaults, options.json, the configurations and the
/// associations do), so that no other writer comes between.
COVSettingsWrite OVKeepBeforeWrite(const std::string& path, const ov::CSettingsRead& read, const std::string& bytes);

/// The lock every read-modify-write of a settings file holds (the start-up load runs on the
/// core-start thread while the main thread starts): process-wide, not recursive.
/// Lock order, outermost first: the options' lock (options.json is read and written under
/// it), then this lock, then a user defaults store's own lock (Synchronize), then the leaf
/// locks (the told files, the write reports). No one holding a later lock takes an earlier
/// one: the user defaults ask the options before taking their store's lock.
std::mutex& OVSettingsFileLock();

/// Updates the settings file name of the settings folder, as every writer of it must: under
/// OVSettingsFileLock, reads the whole file into a fresh store (a missing file gives an empty
/// one, a damaged one the members it could read), lets writer put its own keys in (replacing
/// those and no others), creates the settings folder, and writes the store back through a
/// synced temporary file renamed over the file. A file that exists but was not read whole is
/// first kept (OVKeepBeforeWrite), so that no write replaces the user's settings unseen; when
/// it cannot be kept, nothing is written and the write fails in words.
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

/// A settings file that exists but could not be read is moved to its name plus ".bad" (else
/// ".bad.2" ... up to ".bad.100"; a name taken, even by another editor at the same moment,
/// is never replaced) before anything writes over it; the user is told once per file and
/// session, only once it was moved, the name it got. True when the file was moved aside or
/// nothing is at path any more (another editor moved it); else false, errno telling why. The
/// caller holds OVSettingsFileLock.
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
