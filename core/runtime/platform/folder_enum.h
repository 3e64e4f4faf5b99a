#pragma once
// Listing one folder as a sorted list of entries with composed UTF-16 names, and matching
// file names against "*" / "?" patterns without regard to case.

#include "core/runtime/platform/files.h"
#include "core/runtime/platform/status.h"

#include <cstdint>
#include <string>
#include <vector>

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
    uint64_t m_nDevice;      ///< device of the file (for a link: of its target)
    uint64_t m_nInode;       ///< serial number of the file on its device (for a link: of its target)
    /// With EnumResolveLinks, for a link: the resolved absolute path of its target (empty
    /// when it cannot be resolved); empty otherwise.
    std::u16string m_sTarget;
    /// With EnumReportUnexamined: 0, or why the entry cannot be examined (the other facts
    /// are then those of the name alone). Always 0 otherwise.
    HRESULT m_hrError;
};

/// Options of ov::EnumDirectory.
/// Entries that cannot be examined are handed over too, with m_hrError set: their
/// information cannot be read, a link whose target is missing or loops, a name that is
/// not UTF-8 (it could not be opened by the name handed over), or a path longer than
/// the platform allows.
inline constexpr uint32_t EnumReportUnexamined = 1;
/// Links carry the resolved path of their target in m_sTarget.
inline constexpr uint32_t EnumResolveLinks = 2;
/// The entries come in the order the system lists them (callers that sort by a rule of
/// their own skip the sort here).
inline constexpr uint32_t EnumUnsorted = 4;
/// Names (and link targets) stay as the file system holds them: not composed, and a byte that
/// is not UTF-8 kept as the lone surrogate posix::PathFromUtf8 makes of it, so that a path
/// built from them names the same file (such a name is then examined like any other). Such a
/// name is a path, not text: shown through posix::detail::PathAsText.
inline constexpr uint32_t EnumRawNames = 8;

/// Callback of ov::EnumDirectory: true to go on, false to stop.
using PfnDirEntry = bool (*)(void* context, const CDirEntry& entry);

/// Lists the folder (not its subfolders): reads every entry first, sorts them by name
/// (upper-cased unit by unit, shorter prefix first, then ordinal), then calls the callback
/// for each in order on the calling thread. Links to the folder itself or to a folder above
/// it are left out; entries that vanish meanwhile are skipped. For a link whose target
/// exists, size, time, folder bit and permissions are the target's.
/// Returns 0 when the folder was read (also when the callback stopped early), or
/// ov::LastErrorResult() when it cannot be opened (the callback is then never called).
/// Options (EnumReportUnexamined, EnumResolveLinks, EnumUnsorted) change only what
/// their own comments say.
HRESULT EnumDirectory(const char16_t* folder, PfnDirEntry callback, void* context, uint32_t options = 0);

/// A test of a plain file's name before it is examined: false leaves the entry out.
using PfnDirNameFilter = bool (*)(void* context, const std::u16string& name);

/// As ov::EnumDirectory, into entries (appended) instead of a callback. With keepFile, an
/// entry the system lists as a plain file is examined only when keepFile accepts its name
/// (in the form the options give); the others are left out.
HRESULT ListDirectory(const char16_t* folder, std::vector<CDirEntry>& entries, uint32_t options,
                      PfnDirNameFilter keepFile = nullptr, void* context = nullptr);

/// The resolved absolute path of an existing path (links and "." / ".." resolved), or an
/// empty string when it cannot be resolved. Its bytes are kept as posix::PathFromUtf8 keeps them.
std::u16string ResolvedPath(const char16_t* path);

/// Whether the pattern [first, last) is "*.*", which matches any name.
bool IsStarDotStar(const char16_t* first, const char16_t* last);

/// Tests a file name against a pattern of "*" (any run), "?" (one unit; a final one may
/// match nothing) and other units compared without regard to case; "*.*" matches any
/// name, and spaces directly after a star are skipped. Ranges are [first, last). Pure.
bool MatchWildcard(const char16_t* nameFirst, const char16_t* nameLast, const char16_t* patFirst,
                   const char16_t* patLast);

} // namespace ov
