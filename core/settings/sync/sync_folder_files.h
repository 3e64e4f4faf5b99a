#pragma once
// The files of a sync folder on disk. A cloud client may fill the folder from other
// machines, so its files are untrusted: file names must pass IsSyncSharedFileName, reads
// are capped, and symbolic links or other non-regular files are never read or written
// through.

#include "core/settings/sync/sync_driver.h"

#include <string>
#include <string_view>

namespace ov {

/// The largest folder file that is read, in bytes.
inline constexpr std::size_t MaxSyncFolderFileBytes = 16'777'216;

class CSyncFolderFiles final : public ISyncSharedFiles {
public:
    /// folder with or without its final "/"; an empty folder reads and writes nothing.
    explicit CSyncFolderFiles(const char16_t* folder);

    /// 0 when the file is missing; -1 when the name is refused, the file is a link or not a
    /// regular file, is larger than MaxSyncFolderFileBytes or cannot be read.
    int ReadFile(std::string_view fileName, std::string& out) override;
    /// Replaces the file atomically (see ReplaceFileBytes); false, with the old file as it
    /// was and no temporary file left, on any failure or when the target is a link or not a
    /// regular file. Item files are synced but the folder is not; "sync.json" syncs the
    /// folder first (false when that fails), so the item files it names are on the device
    /// before it, and after its rename.
    bool WriteFile(std::string_view fileName, std::string_view bytes) override;
    /// Removes the file (a link itself, never its target); failures are ignored.
    void RemoveFile(std::string_view fileName) override;

    /// The path of a folder file: the folder, exactly one "/", the name. Empty when the
    /// folder is empty or the name is neither "sync.json" nor a sync file name of printable
    /// ASCII (the only names this program writes).
    std::u16string PathOf(std::string_view fileName) const;

private:
    /// The folder without its final "/" characters ("" for the root).
    std::u16string m_strFolder;
    bool m_bValid = false;
    /// Files were renamed into the folder since it was last synced.
    bool m_bFolderUnsynced = false;
};

}  // namespace ov
