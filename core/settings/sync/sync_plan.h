#pragma once
// The three-way plan of a settings sync (local side, folder, base of the last sync) and
// the text form in which the base is kept between runs.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ov {

/// One item as the folder has it; an empty hash stands for a removed item.
struct CSyncRemoteItem {
    int64_t version = 0;
    std::string hash;
};

/// One item as both sides agreed on it at the end of the last sync: the folder's version
/// and hash then, and the local hash then (they differ when applying a received value gave
/// a local value that hashes differently).
struct CSyncBaseItem {
    int64_t version = 0;
    std::string remoteHash;
    std::string localHash;

    bool operator==(const CSyncBaseItem&) const = default;
};

/// Item names are UTF-8 byte strings ordered as bytes.
using CSyncLocalHashes = std::map<std::string, std::string, std::less<>>;
using CSyncRemoteItems = std::map<std::string, CSyncRemoteItem, std::less<>>;
using CSyncBase = std::map<std::string, CSyncBaseItem, std::less<>>;

struct CSyncPlan {
    /// Items to take from the folder, ascending by name.
    std::vector<std::string> received;
    /// Items to write to the folder, with the version each is to get.
    std::map<std::string, int64_t, std::less<>> sent;
    /// Items equal on both sides, with the folder's version.
    std::map<std::string, int64_t, std::less<>> same;
};

/// The plan over every name of the three maps, by the first rule that applies:
/// 1. local hash equals folder hash: same;
/// 2. force: received when receiving, else sent with max(base, folder version) + 1;
///    (with keepFolderWithoutBase) an item without a base entry whose folder hash is
///    non-empty and differs from the local one: received when receiving, else left alone;
/// 3. changed here since the base: sent with max(base, folder version) + 1;
/// 4. changed in the folder: received when receiving, else with send and sendOnly sent with
///    folder version + 1;
/// 5. otherwise, when the folder's version fell below the base's: sent with the base's.
/// keepFolderWithoutBase keeps a machine whose base is missing or damaged from overwriting
/// newer values of the folder with its own. A version that cannot be raised (the largest
/// 64-bit value) is not sent. Compares hashes only; never fails.
CSyncPlan MakeSyncPlan(const CSyncLocalHashes& local, const CSyncRemoteItems& folder, const CSyncBase& base,
                       bool receive, bool send, bool force, bool sendOnly, bool keepFolderWithoutBase = true);

/// One line per entry in name order: name, tab, version in decimal, tab, remote hash, tab,
/// local hash, line feed. An empty base gives an empty text.
std::string SyncBaseToText(const CSyncBase& base);

/// Reads the lines of SyncBaseToText (a last line without a line feed counts; one carriage
/// return at a line's end is dropped). A line needs three tabs, a non-empty name and a
/// version of 1 to 18 decimal digits; anything after a fourth tab is ignored; a later line
/// of a name replaces an earlier one. Other lines are dropped and counted in
/// *pDroppedLines (when given), so the caller can tell that a base was damaged.
CSyncBase SyncBaseFromText(std::string_view text, std::size_t* pDroppedLines = nullptr);

}  // namespace ov
