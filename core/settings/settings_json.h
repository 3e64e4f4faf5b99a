#pragma once
// The text and file form of a settings store: one JSON object, one member per key, in key
// order. Files are read whole (16 MiB at most) and replaced only by an atomic rename.

#include "core/runtime/platform/safe_replace.h"
#include "core/settings/settings_store.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace ov {

/// The largest settings file that is read, in bytes.
inline constexpr std::size_t MaxSettingsFileBytes = 16'777'216;

/// Replaces out with the UTF-8 form in which settings texts are written: a valid surrogate
/// pair becomes its character, an unpaired surrogate U+FFFD. The settings writer and the
/// settings sync share it, so both hash and write the same bytes.
void SettingsTextToUtf8(std::u16string_view text, std::string& out);

/// The UTF-8 JSON text of store. A key present in several maps is written once: integer,
/// string, non-empty integer array, string array, else `[]`. Lone surrogates in strings
/// become U+FFFD. A key that is not valid UTF-8 cannot be written readably: the result is
/// then empty and *pBadKey (when given) is set; otherwise *pBadKey is cleared.
std::string SettingsToJson(const CMemorySettings& store, bool* pBadKey = nullptr);

/// Reads text (comments, trailing commas and a leading byte-order mark allowed) into a new
/// store and moves it into store when every member is acceptable; false leaves store as it
/// was. The tolerant read that keeps the acceptable members is ReadSettingsJson.
bool SettingsFromJson(const char* text, std::size_t length, CMemorySettings& store);

/// Reads the file at path with SettingsFromJson; false on any failure (missing, unreadable,
/// not a regular file (a named pipe is not waited for), larger than MaxSettingsFileBytes,
/// refused), store then unchanged. The tolerant read is ReadSettingsFile.
bool LoadSettingsFile(const char16_t* path, CMemorySettings& store);

/// Writes store to path through a synced temporary file renamed over the target (a symbolic
/// link keeps pointing at the replaced file). False when the store cannot be written, when
/// any step fails (no temporary file is left, the target is as it was) or when only a
/// copy over the target could replace it (several hard links, a foreign owner, a folder
/// without room for a new file). True also when only the folder sync after the rename failed.
bool SaveSettingsFile(const char16_t* path, const CMemorySettings& store);

/// Writes bytes as the whole new content of path the way SaveSettingsFile does (synced
/// temporary file, rename, folder sync; refused when only a copy over the target could
/// replace it). A new file gets mode 0600 when makePrivate, else the mode a new file gets.
/// Without syncFolder the folder is not synced after the rename (the caller syncs it once
/// after several files). True when the new bytes are in place, also when only the folder
/// sync failed.
bool ReplaceFileBytes(const char16_t* path, std::string_view bytes, bool makePrivate, bool syncFolder = true);

/// What a replacement of a file's bytes came to.
struct CReplaceOutcome {
    /// S_OK, S_FOLDER_NOT_SYNCED (the bytes are in place), or the failure status.
    HRESULT status = S_OK;
    /// The error number of the call that failed; 0 when no call explains the failure (only a
    /// copy over the target could have replaced it).
    int errorNumber = 0;
    bool Replaced() const { return status == S_OK || status == S_FOLDER_NOT_SYNCED; }
};
/// ReplaceFileBytes with its outcome: the status and the error number of the failed call.
CReplaceOutcome ReplaceFileBytesOutcome(const char16_t* path, std::string_view bytes, bool makePrivate,
                                        bool syncFolder = true);

}  // namespace ov
