#pragma once
// CSafeReplace: replaces a file only once its new contents are complete and on the device.
// The new bytes go to a fresh "ovT" file beside the target; after they are written and
// synced, the old file's mode and owner are copied onto it and it is renamed over the
// target in one step, then the folder is synced. A failure at any point before the rename
// removes the fresh file and leaves the target as it was. All system calls go through
// `ov::WriteFileCalls`, so tests can fail each of them.

#include "core/runtime/platform/status.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace ov {

/// A copy-over stopped part-way through rewriting the target in place, and putting the old
/// bytes back failed too: the target may be damaged, and its old bytes are kept in a file
/// of the temporary folder whose name begins with "ovT" (`CSafeReplace::KeptOldBytes`).
inline constexpr HRESULT E_OLD_BYTES_KEPT_APART = static_cast<HRESULT>(0xA000009Cu);

/// A copy-over could not keep the target's old bytes apart: the temporary folder
/// (`TemporaryFolder`) lacks room for a copy of them. Nothing was changed.
inline constexpr HRESULT E_NO_ROOM_TO_KEEP_OLD_BYTES = static_cast<HRESULT>(0xA000009Du);

/// The rename succeeded but the folder could not be synced: the new file is in place and
/// readable, but a crash right now could still bring the old name back.
inline constexpr HRESULT S_FOLDER_NOT_SYNCED = 2;

class CSafeReplace {
public:
    /// How the new contents reach the target.
    enum class EForm {
        /// Written beside the target and renamed over it (atomic).
        Rename,
        /// Written to a temporary file elsewhere, then copied over the target in place after
        /// its size was reserved. Used when a rename would break the file's identity: the
        /// target has several hard links, has an owner or group the process cannot give a
        /// new file, or lies in a folder where no new file can be made.
        CopyOver,
    };

    CSafeReplace() = default;
    ~CSafeReplace();
    CSafeReplace(const CSafeReplace&) = delete;
    CSafeReplace& operator=(const CSafeReplace&) = delete;

    /// Prepares the replacement of target: resolves symbolic links (the link's target is
    /// replaced, the link stays), notes the old file's mode, owner and identity, chooses the
    /// form and creates the empty temporary file. 0 or the failure status (nothing is left
    /// behind).
    HRESULT Begin(const char16_t* target);
    /// The temporary file to write (it exists and is empty after Begin).
    const std::u16string& TempPath() const { return m_strTemp; }
    /// The resolved target.
    const std::u16string& TargetPath() const { return m_strTarget; }
    EForm Form() const { return m_form; }
    /// The target existed at Begin.
    bool TargetExisted() const { return m_bTargetExisted; }
    /// With false, Commit in the rename form leaves the folder sync to the caller, who
    /// writes several files of one folder and syncs the folder once after the last.
    void SetFolderSync(bool sync) { m_bFolderSync = sync; }
    /// Gives the (still empty) temporary file mode at once, and the replaced file keeps it
    /// instead of the old file's mode (rename form; a copy-over keeps the target's own mode).
    /// 0 or the failure status. Call after Begin, before writing.
    HRESULT SetMode(mode_t mode);
    /// The bytes a copy-over copies at a time.
    static constexpr size_t CopyPieceBytes = size_t(1) << 20;
    /// Told after each piece of CopyPieceBytes a copy-over copies (first the target's old
    /// bytes kept apart, then the new bytes over the target, the last piece of each
    /// perhaps shorter): the pieces copied so far and the pieces of both copies, and
    /// whether an answer false may stop the copy. It then does: Commit returns E_ABORT and
    /// the target is as it was (its old bytes put back when the new ones had begun to go
    /// over it). A target copied over without that guard (one the process may write but
    /// not read: its old bytes are not kept) cannot be put back: mayStop is false and the
    /// copy goes on whatever the answer.
    using CopyProgress = std::function<bool(uint64_t done, uint64_t total, bool mayStop)>;
    void SetCopyProgress(CopyProgress progress) { m_copyProgress = std::move(progress); }
    /// The open temporary file to write through (-1 outside Begin..Commit).
    int TempFd() const { return m_fdTemp; }

    /// Puts the written temporary file in place of the target: syncs it, gives it the old
    /// file's mode and owner, renames it over the target and syncs the folder (or, in the
    /// copy-over form, keeps the target's old bytes apart in the temporary folder and copies
    /// the new ones over the target, putting the old ones back when that fails part-way).
    /// A copy-over therefore needs room in the temporary folder for the new bytes (the
    /// temporary file) and for a copy of the target's old bytes at once; without room for
    /// the old ones it refuses with E_NO_ROOM_TO_KEEP_OLD_BYTES before the target changes.
    /// A target the process may write but not read (EACCES when opened for both) is copied
    /// over without that guard, as it always was: a failure part-way through that copy
    /// returns its reason and leaves the target as far as the copy got.
    /// 0 when done; S_FOLDER_NOT_SYNCED when only the folder sync failed; a failure status
    /// when the target was not replaced (the temporary files are removed and the target is
    /// as it was), E_OLD_BYTES_KEPT_APART when even the old bytes could not be put back.
    HRESULT Commit();
    /// After E_OLD_BYTES_KEPT_APART: the file that holds the target's old bytes (it stays).
    const std::string& KeptOldBytes() const { return m_strKept8; }
    /// Removes the temporary file; the target stays as it was. Safe to call at any time.
    void Abort();

private:
    HRESULT CreateTemp(const std::string& folder);
    HRESULT CreateFileIn(const std::string& folder, mode_t mode, int& fd, std::string& name);
    HRESULT CommitRename();
    HRESULT CommitCopyOver();
    void CloseTemp();

    std::u16string m_strTarget;
    std::u16string m_strTemp;
    std::string m_strTarget8;
    std::string m_strTemp8;
    std::string m_strFolder8;
    std::string m_strKept8;
    CopyProgress m_copyProgress;
    EForm m_form = EForm::Rename;
    bool m_bTargetExisted = false;
    bool m_bFolderSync = true;
    bool m_bModeSet = false;
    mode_t m_mode = 0;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
    int m_fdTemp = -1;
};

/// The temporary folder a copy-over keeps its files in: TMPDIR, else /tmp.
std::string TemporaryFolder();

/// A folder stands where a file is asked for (`ov::ErrnoFromStatus` gives EISDIR for it).
inline constexpr HRESULT E_IS_FOLDER = static_cast<HRESULT>(0x80070150u);

/// Resolves path as the replacement would: an existing path through every symbolic link;
/// a missing one as its resolved folder plus its name. Empty when the folder cannot be
/// resolved, with the reason in error when given: the folder's own (ENOENT when it is
/// missing, ENOTDIR when a file stands on its way, EACCES, ELOOP), EISDIR for a path that
/// ends in a slash.
std::string ResolveSaveTarget(const std::string& path, int* error = nullptr);

/// Writes all of bytes to fd (a replacement's TempFd), again after an interrupted or short
/// write; false at the first failure.
bool WriteAllTo(int fd, std::string_view bytes);

}  // namespace ov
