#pragma once
// The settings export file: every setting of the user defaults and every settings file of
// the settings folder in one JSON file, and its import, which replaces the settings whole.
//
//     {"OrvaneSettings": 2, "app": "Orvane", "version": "1.2",
//      "defaults": {"OVKeyboard": ...},                      (user-defaults key: its value)
//      "files": {"Configurations/Text.json": {"json": {...}},  (path in the folder: its form)
//                "Macros/a.js": {"text": "..."}, "b.bin": {"base64": "..."}}}
//
// An import file comes from outside: it is parsed without recursion, nested at most a few
// hundred levels deep, checked and decoded whole before anything changes; its paths are
// settings paths or skipped, and each must land on a regular file or nothing (no folder, no
// link on the way). Its files are written into a staging folder and put in place keeping the
// files they replace aside, the remembered values are saved last, and a failure at any step
// puts back what changed, so a damaged file or a failed write leaves the settings as they were.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// The export file's default name.
inline constexpr std::string_view OVImportExportFileName = "Orvane Settings.json";
/// The format version an export writes and an import accepts.
inline constexpr int OVImportExportFormat = 2;
/// Settings files of this size or more are neither exported nor synced.
inline constexpr size_t OVImportExportMaxFileBytes = 16'777'216;

/// Whether a user-defaults key is a setting: it begins with "OV" and is none of the keys
/// that stay on the machine (histories, recent lists, paths, window frames, folder grants,
/// the sync's own state).
bool OVIsSettingKey(std::string_view key);
/// Whether a path relative to the settings folder names a settings file: not empty, no
/// leading "/", no "\", every part between slashes not empty and not beginning with ".",
/// not below "Workspace", "FastViewDiff", "SnippetsEdit" or "Projects"; at the top neither a
/// file of the machine's own ("QuickMacro.bin", "CrashReport.txt" ...), nor a name beginning
/// "sync_", nor the user defaults' own files (defaults.json, options.json: their values are
/// the "defaults" of the export), nor a damaged file kept aside (".bad", ".bad.N").
bool OVIsSettingsFile(std::string_view relative);

/// The settings files of the settings folder, sorted: regular files below 16 MiB, found
/// without following a symbolic link; a folder whose path is no settings path is skipped.
std::vector<std::string> OVSettingsFiles();

/// The form of a file: {"json": value} for a ".json" file holding a JSON object or array
/// nested at most 253 levels, {"text": string} for UTF-8 without a zero byte, else
/// {"base64": string}; compact JSON.
std::string OVJsonOfFile(std::string_view relative, std::string_view bytes);
/// The bytes of a form (a JSON object text): its "json" object or array (written again, tab
/// indented), its "text", or its "base64" decoded; nullopt for anything else.
std::optional<std::string> OVFileOfJson(std::string_view form);

/// The export file's bytes: the settings of the user defaults and the settings files.
std::string OVExportSettingsData();
/// Whether bytes are an export file: one JSON object, nothing but white space behind it,
/// nested at most 256 levels, whose "OrvaneSettings" is the integer 2 (not 2.0), whose
/// "defaults" and "files" are objects.
bool OVIsSettingsData(std::string_view bytes);

/// Imports an export file: the settings files and setting keys become those of the file,
/// files and keys the file lacks are removed; what is no setting stays. False with the
/// reason in words, the settings unchanged, when bytes are no export file, one of its files
/// does not decode, a folder or a link stands where one of its files goes, or a file or the
/// values cannot be written. Staging folders a crashed import left (".import-staging-PID" of
/// a process no longer running) are removed first. Main thread; the caller closed the
/// documents first.
bool OVImportSettingsData(std::string_view bytes, std::string& error);
