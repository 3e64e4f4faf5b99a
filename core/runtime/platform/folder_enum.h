#pragma once
// Listing one folder as a sorted list of entries with composed UTF-16 names, and matching
// file names against "*" / "?" patterns without regard to case.

#include "core/runtime/platform/files.h"
#include "core/runtime/platform/status.h"

#include <cstdint>
#include <string>

namespace ov {

/// One folder entry, valid only during the callback.
struct CDirEntry {
    std::u16string m_sName;  ///< name without path, in Unicode normalization form C
    uint64_t m_nSize;        ///< bytes; 0 for folders
    FileTime m_ftWrite;      ///< modification time
    bool m_bDir;             ///< a folder (for a link: its target is)
    bool m_bLink;            ///< the entry itself is a symbolic link
    bool m_bHidden;          ///< the name begins with "."
    bool m_bReadOnly;        ///< none of the write permission bits 0222 is set
};

/// Callback of ov::EnumDirectory: true to go on, false to stop.
using PfnDirEntry = bool (*)(void* context, const CDirEntry& entry);

/// Lists the folder (not its subfolders): reads every entry first, sorts them by name
/// (upper-cased unit by unit, shorter prefix first, then ordinal), then calls the callback
/// for each in order on the calling thread. Links to the folder itself or to a folder above
/// it are left out; entries that vanish meanwhile are skipped. For a link whose target
/// exists, size, time, folder bit and permissions are the target's.
/// Returns 0 when the folder was read (also when the callback stopped early), or
/// ov::LastErrorResult() when it cannot be opened (the callback is then never called).
HRESULT EnumDirectory(const char16_t* folder, PfnDirEntry callback, void* context);

/// Tests a file name against a pattern of "*" (any run), "?" (one unit; a final one may
/// match nothing) and other units compared without regard to case; "*.*" matches any
/// name, and spaces directly after a star are skipped. Ranges are [first, last). Pure.
bool MatchWildcard(const char16_t* nameFirst, const char16_t* nameLast, const char16_t* patFirst,
                   const char16_t* patLast);

} // namespace ov
