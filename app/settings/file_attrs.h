#pragma once
// Remembered file attributes: for each file a document closed, where its caret was and which
// lines were bookmarked, kept newest first in the user defaults ("OVFileAttrs"), aged by the
// options "AttrPurgeDays" and "AttrPurgeDaysB", bounded to 1000 entries, and given back when
// the file is read again ("UseAttrTypes": bit 0 the caret, bit 1 the bookmarks).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

/// The most entries kept; entries with bookmarks stay beyond it while "AttrPurgeDaysB" is
/// above 100 (never forgotten).
inline constexpr size_t OVFileAttrLimit = 1000;

/// A file's size and modification time as an entry keeps them: bookmarks come back only to
/// the same file, not to one that changed or was made anew under the path.
struct COVFileStamp {
    uint64_t size = 0;
    int64_t mtimeNs = 0;
    bool operator==(const COVFileStamp&) const = default;
};
/// The stamp of the file at path (links followed); nullopt when it cannot be read.
std::optional<COVFileStamp> OVFileStampOf(const std::string& path);

/// One stored entry ("p", "t", "x" and "y", "b", and the stamp "s" and "m").
struct COVFileAttr {
    std::string path;  // symbolic links resolved: the entry's key
    double time = 0;   // seconds since 1970 when it was written
    std::optional<std::pair<int64_t, int64_t>> position;  // the caret (x, y) as handed over
    std::vector<int64_t> bookmarks;                       // two numbers per bookmarked range
    std::optional<COVFileStamp> stamp;
};

/// The key of a file: its path with symbolic links resolved (realpath); empty when there is
/// none (no such file).
std::string OVFileAttrKey(const std::string& path);
/// The entry after ageing at now (seconds since 1970): the position survives while younger
/// than "AttrPurgeDays" days, the bookmarks (at least one number) while "AttrPurgeDaysB" is
/// above 100 or they are younger than that many days; nullopt when neither survives.
std::optional<COVFileAttr> OVAgeFileAttr(const COVFileAttr& entry, double now);
/// Remembers the caret (x, y) and the bookmarks of the file at path, as "UseAttrTypes" asks,
/// in front of the aged older entries (dropping the file's old entry and those beyond the
/// bound); with nothing to remember the file's entry is forgotten. Main thread.
void OVRememberFileAttr(const std::string& path, int64_t x, int64_t y, const std::vector<int64_t>& bookmarks);

/// What OVFileAttrOf found of a file (only what "UseAttrTypes" asks for).
struct COVFoundFileAttr {
    std::optional<std::pair<int64_t, int64_t>> position;
    std::optional<std::vector<int64_t>> bookmarks;
    /// The file's size and modification time are those of the close that stored the entry.
    bool sameFile = false;
};
/// The aged entry of the file at path (the stored list is not rewritten); nullopt when the
/// option is 0, the file has no key or no entry, or nothing survived.
std::optional<COVFoundFileAttr> OVFileAttrOf(const std::string& path);
/// Forgets all remembered file attributes (the clear-history command).
void OVClearFileAttrs();

/// What a document that read the file again applies: the caret clamped to the text (a line
/// beyond the last gives the end of the text; a column beyond its line, the line's end) and,
/// only for the same file, the bookmarked ranges that start within the text (the last one cut
/// at the last line), ascending.
struct COVFileAttrRestore {
    std::optional<std::pair<int64_t, int64_t>> caret;  // (x, y)
    std::vector<std::pair<int64_t, int64_t>> bookmarks;  // (first, last) line ranges
};
/// lineCount is the document's line count (at least 1), lineLength(y) the length of line y.
COVFileAttrRestore OVFileAttrRestoreOf(const COVFoundFileAttr& found, int64_t lineCount,
                                       const std::function<int64_t(int64_t)>& lineLength);

/// The clock of the entries (seconds since 1970); null restores the system's (tests).
void OVSetFileAttrClock(std::function<double()> now);
