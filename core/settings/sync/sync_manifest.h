#pragma once
// The sync folder's manifest "sync.json": every shared item with its version and hash,
// host settings with their values, other items with the name of their file. Members the
// manifest does not know survive a read and a write.

#include "core/settings/sync/sync_shared.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace ov {

/// The largest "sync.json" the sync reads, in bytes.
inline constexpr std::size_t MaxSyncManifestBytes = 16'777'216;
/// The largest item version an entry may carry: room enough that raising a version never
/// overflows.
inline constexpr int64_t MaxSyncVersion = int64_t(1) << 62;
/// The deepest nesting of objects and arrays a manifest may have (the manifest's own
/// members need 3); deeper text is refused.
inline constexpr int MaxSyncManifestDepth = 16;

/// One valid item of a manifest. A removal entry has an empty hash and a value of type 0;
/// a file item ("c:", "l:") has a value of type 3 whose bytes hold its file name.
struct CSyncManifestEntry {
    int64_t version = 0;
    std::string hash;
    CSyncValue value;
};

using CSyncManifestEntries = std::map<std::string, CSyncManifestEntry, std::less<>>;

/// One manifest held as a JSON document. Not copyable; one thread uses it at a time.
class CSyncManifest {
public:
    /// An empty manifest (an empty object).
    CSyncManifest();
    ~CSyncManifest();
    CSyncManifest(const CSyncManifest&) = delete;
    CSyncManifest& operator=(const CSyncManifest&) = delete;

    /// Replaces the manifest by text: empty text is an empty manifest; up to three bytes of
    /// a UTF-8 byte-order mark are skipped; the rest must be standard JSON (no comments, no
    /// trailing commas, no NUL byte, nesting at most MaxSyncManifestDepth) with an object
    /// root whose first "OrvaneSync", when present, is an integer below 2. The parser keeps
    /// its nesting on the heap, so deep text costs no stack. False, with an empty manifest,
    /// when the text is refused.
    bool Parse(std::string_view text);

    /// The valid entries of the first "items" object by name; a later duplicate wins.
    /// Entries whose version is negative or above MaxSyncVersion are skipped as malformed.
    CSyncManifestEntries Entries() const;

    /// Writes the entry of name: "n", "h" and by the value's type "v" (number, or text as
    /// UTF-8) or "file" (fileName when it passes IsSyncSharedFileName, else
    /// SyncSharedFileName of name); "n" alone for type 0. Replaces the last member of that
    /// name in "items" (the one Entries and ToJson read) or appends one; other members are
    /// kept. "items" is added, or made an object, when needed.
    void Set(std::string_view name, int64_t version, const CSyncValue& value, std::string_view fileName = {});
    /// Writes a removal entry ("n" alone).
    void SetRemoved(std::string_view name, int64_t version);

    /// The manifest text: "OrvaneSync": 1, "app", "version", the other root members in
    /// order, then "items" sorted by name as bytes (a name that occurs twice once, with its
    /// last value); tab-indented, ending in one line feed. Null texts write as empty.
    std::string ToJson(const char* app, const char* version) const;

private:
    struct CDocument;
    std::unique_ptr<CDocument> m_pDoc;
};

}  // namespace ov
