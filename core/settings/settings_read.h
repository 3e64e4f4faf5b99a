#pragma once
// The tolerant read of a settings text or file: the members the format takes are kept, a
// member whose value it does not take is left out and named, a text damaged part-way keeps
// the members that ended before the damage, and the outcome says in words what was not read.

#include "core/settings/settings_store.h"

#include <rapidjson/document.h>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ov {

/// The deepest nesting of arrays and objects a settings text may hold; deeper text stops
/// the read where it begins (no member after it is read).
inline constexpr int MaxSettingsNesting = 64;

/// What a read of a settings text or file came to.
struct CSettingsRead {
    enum class EResult {
        Whole,        // every member was read
        Partly,       // some members were read; refusedKeys or stopWhy say what was not
        Missing,      // no file (errorNumber ENOENT or ENOTDIR), or an empty text
        Unreadable,   // the file exists but could not be opened or read (errorNumber)
        NotAFile,     // a folder or another kind of entry stands in its place
        TooLarge,     // larger than the bound of a settings file
        NotSettings,  // no member could be read: not a JSON object (stopWhy)
    };
    EResult result = EResult::Whole;
    /// The error number of the call that failed (Missing, Unreadable), else 0.
    int errorNumber = 0;
    /// Members whose value is of no kind a settings store holds, in text order (a key that
    /// is not UTF-8 is given as "\xNN" escapes).
    std::vector<std::string> refusedKeys;
    /// Keys given more than once (the last one is used), in text order.
    std::vector<std::string> repeatedKeys;
    /// Where the reading stopped (Partly, NotSettings): the line from 1, 0 when it read to
    /// the end; and why, in words.
    std::size_t stopLine = 0;
    std::string stopWhy;

    /// Whether any of the values read can be used (Whole or Partly).
    bool Usable() const { return result == EResult::Whole || result == EResult::Partly; }
    /// Whether the file exists and some of it was not read: a write over it would lose it.
    bool Damaged() const { return result != EResult::Whole && result != EResult::Missing; }
};

/// Reads text into a new store (comments, trailing commas and a leading byte-order mark
/// allowed) and moves it into store when the result is Usable; otherwise store is left as
/// it was. A member is kept when its value is a boolean (1 or 0), a whole number within 64
/// bits, a UTF-8 string, or an array of such numbers and booleans or of strings; any other
/// value (null, a fraction, an object, a mixed array, text that is not UTF-8) is refused
/// alone. A key given twice takes its last value. Text damaged part-way (cut, a NUL byte,
/// bad syntax, nesting beyond MaxSettingsNesting) keeps the members before the damage.
CSettingsRead ReadSettingsJson(const char* text, std::size_t length, CMemorySettings& store);

/// Reads the file at path (a regular file of at most MaxSettingsFileBytes bytes; a named
/// pipe or device is refused without waiting for it) into store with ReadSettingsJson.
CSettingsRead ReadSettingsFile(const char16_t* path, CMemorySettings& store);

/// Reads the whole regular file at path (UTF-8 bytes) into bytes: Whole, Missing,
/// Unreadable, NotAFile or TooLarge (at most maxBytes). Never waits on a pipe.
CSettingsRead ReadSettingsBytes(const std::string& path, std::string& bytes, std::size_t maxBytes);

/// The English words of what a read that is not Whole left out, for a message that names
/// the file ("it is cut or damaged at line 3 (Missing a comma or '}' after an object
/// member.)"; "the values of “a”, “b” are of a kind the settings do not hold"); empty for a
/// Whole or Missing read.
std::string SettingsReadWords(const CSettingsRead& read);

/// The most copies of one settings file kept beside it.
inline constexpr int MaxKeptSettingsCopies = 100;

/// The calls the reads of settings files and the keeping of their copies make, each with the
/// POSIX contract of the call it is named for (-1 with errno set on failure); the rename
/// never replaces (EEXIST when to exists) and answers EINVAL where the file system has no
/// such rename.
struct CSettingsFileCalls {
    int (*pfnOpen)(const char* path, int flags);
    int (*pfnFstat)(int fd, struct stat* info);
    ssize_t (*pfnRead)(int fd, void* data, std::size_t count);
    int (*pfnRenameNoReplace)(const char* from, const char* to);
    int (*pfnLink)(const char* from, const char* to);
};
/// The table of the real calls (the rename is renameat2 with RENAME_NOREPLACE).
const CSettingsFileCalls& DefaultSettingsFileCalls();
/// Installs calls as the active table for its lifetime (tests; before readers start and after
/// they end). The table must outlive this object.
class CScopedSettingsFileCalls {
public:
    explicit CScopedSettingsFileCalls(const CSettingsFileCalls& calls);
    ~CScopedSettingsFileCalls();
    CScopedSettingsFileCalls(const CScopedSettingsFileCalls&) = delete;
    CScopedSettingsFileCalls& operator=(const CScopedSettingsFileCalls&) = delete;

private:
    const CSettingsFileCalls* m_pPrevious;
};

/// The n-th name a copy of the settings file at path is kept under: "NAME.bad", then
/// "NAME.bad.2" ... "NAME.bad.100".
std::string SettingsCopyName(const std::string& path, int n);

/// Keeps bytes (a damaged settings file's content) in a copy beside path under the first
/// SettingsCopyName that already holds exactly bytes (reused) or is free, private to the user:
/// a synced temporary file moved to the name as MoveSettingsFileAside moves (so that a name
/// another editor took meanwhile is never replaced: the next one is tried); the temporary
/// file is gone afterwards, whatever came. The copy's path, or empty with errorNumber set (0
/// when every name is taken).
std::string KeepSettingsCopy(const std::string& path, const std::string& bytes, int& errorNumber);

/// Where this process runs, as the temporary names of copies hold it: the host name (letters,
/// digits and dots; any other character as "_") and the number of the process-id name space.
const std::string& SettingsCopyPlace();

/// Whether name is the temporary file of a copy KeepSettingsCopy was keeping in a process of
/// this place ("NAME.bad-PLACE-PID-N.tmp", PLACE SettingsCopyPlace()); its writer's process id
/// then in *pPid. Those of another host or name space (whose process ids mean nothing here)
/// are not.
bool IsSettingsCopyTemporary(std::string_view name, long* pPid = nullptr);

/// Removes from folder (a path ending in "/") the temporary files of copies whose writing
/// process is gone (a crash while a copy was kept leaves one); those of live processes, this
/// one among them, stay. The number removed. Limits: only the files of this place are looked
/// at (an editor on another host sharing the folder, or in another process-id name space,
/// keeps its files, left-overs included: this process cannot tell whether it lives), only
/// regular files owned by owner (this user unless a test gives another) are removed, and an
/// editor on another host whose name and name-space number equal ours would be taken for one
/// of ours. Left-overs of the older name form without a place ("NAME.bad-PID-N.tmp", written
/// by earlier editors) always stay: nothing tells which host or name space wrote them.
int RemoveDeadSettingsCopyTemporaries(const std::string& folder, uid_t owner = ::getuid());

/// Moves the entry at path (a link as itself) to the first free SettingsCopyName, never
/// replacing one another editor took meanwhile (the next one is tried). Where the file system
/// has no rename that cannot replace, the entry is linked to the name and its old name goes
/// only while it still is that entry (a file another editor renamed in stays). The new path,
/// or empty with errorNumber set (0 when every name is taken; ENOENT when nothing is at path,
/// another editor having moved it).
std::string MoveSettingsFileAside(const std::string& path, int& errorNumber);

/// "“text”": a name or key as the settings messages show it.
std::string QuotedSettingsName(const std::string& text);
/// Up to five keys quoted and joined by commas ("“a”, “b” and 3 more"), a key that is not
/// UTF-8 given as "\xNN" escapes.
std::string SettingsKeyList(const std::vector<std::string>& keys);

/// Parses text as one JSON value (comments and trailing commas allowed, UTF-8 checked, a NUL
/// byte ends the text and fails it) into document without recursion, refusing nesting deeper
/// than MaxSettingsNesting. False then, with the offset where it failed in *pErrorAt and why
/// in words in *pWhy; a value it gives is never deeper than the bound, so readers that
/// recurse over it stay within their stack.
bool ParseSettingsValue(std::string_view text, rapidjson::Document& document, std::size_t* pErrorAt = nullptr,
                        std::string* pWhy = nullptr);

/// For an object text whose parse failed on a number beyond double range: parses it into
/// document with every top-level member that holds such a number left out, and gives their
/// keys in text order. document is null (and no key given) when the text does not parse even
/// so (it is damaged elsewhere too).
std::vector<std::string> SettingsMembersBeyondDouble(std::string_view text, rapidjson::Document& document);

/// For an object text whose parse failed at errorAt: the length of its prefix that holds the
/// members that ended (their comma or the closing brace seen) before errorAt; that prefix
/// with "}" appended parses whole. 0 when no member ended (or the text is no object).
std::size_t SettingsMembersBefore(std::string_view text, std::size_t errorAt);

}  // namespace ov
