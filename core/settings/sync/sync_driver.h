#pragma once
// One run of the settings sync: reads the folder's manifest, plans against the local items
// and the base of the last sync, applies or merges what the folder has newer, writes what
// this machine has newer (item files first, then the manifest) and updates the base. The
// folder and the local settings are reached only through the two interfaces below.

#include "core/settings/sync/sync_plan.h"
#include "core/settings/sync/sync_shared.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ov {

/// Take changed items from the folder.
inline constexpr uint32_t ovSyncReceive = 0x01;
/// Write changed local items to the folder (ignored with ovSyncReceive and ovSyncForce).
inline constexpr uint32_t ovSyncSend = 0x02;
/// Plan without the base; passed on to WantsItem; turns list merging off unless
/// ovSyncMergeForced is set too.
inline constexpr uint32_t ovSyncForce = 0x04;
/// Write the local value over an item the folder changed when the run does not receive;
/// turns list merging off.
inline constexpr uint32_t ovSyncSendOnly = 0x08;
/// Keep list merging on under ovSyncForce.
inline constexpr uint32_t ovSyncMergeForced = 0x10;

/// The local shared items by name (UTF-8, ordered as bytes).
using CSyncItems = std::map<std::string, CSyncValue, std::less<>>;

struct CSyncResult {
    /// The run completed.
    bool ok = false;
    /// The folder held a manifest when it was read, or the run wrote one.
    bool folderHasManifest = false;
    /// Items applied locally, in the order they were applied.
    std::vector<std::string> received;
    /// Items written to the folder, in name order.
    std::vector<std::string> sent;
};

/// The files of the sync folder, by UTF-8 file name.
class ISyncSharedFiles {
public:
    virtual ~ISyncSharedFiles() = default;
    /// Clears out, then: 1 with the whole content (possibly empty), 0 when there is no such
    /// file, a negative value when it cannot be read.
    virtual int ReadFile(std::string_view fileName, std::string& out) = 0;
    /// Writes bytes as the file's whole new content; true on success.
    virtual bool WriteFile(std::string_view fileName, std::string_view bytes) = 0;
    /// Removes the file; failures are not reported.
    virtual void RemoveFile(std::string_view fileName) = 0;
};

/// This machine's side of the sync: its shared items and what happens to received ones.
class ISyncSharedLocal {
public:
    virtual ~ISyncSharedLocal() = default;
    /// Whether this machine takes part in syncing the item.
    virtual bool IsSharedItem(std::string_view name) = 0;
    /// Fills the empty map with the local shared items and their current values.
    virtual void GetItems(CSyncItems& items) = 0;
    /// Applies a received value; true when applied.
    virtual bool ApplyItem(std::string_view name, const CSyncValue& value) = 0;
    /// Whether a removal of the item is carried out on this side.
    virtual bool WantsItem(std::string_view name, bool force) = 0;
    /// The other side removed the item; the local side deletes it.
    virtual void MarkRemoved(std::string_view name) = 0;
    /// Whether the item is a list that is merged, not replaced, when both sides hold it and
    /// no base exists.
    virtual bool CanMergeItem(std::string_view name) = 0;
    /// Merges the received list into the local one and applies the result; true when
    /// applied; sets changed when the merge changed the list, which then goes back to the
    /// folder at the next run.
    virtual bool MergeItem(std::string_view name, const CSyncValue& value, bool& changed) = 0;
};

/// One sync run over files and local with the flags above; app and version (never null)
/// are written into the manifest. The base is read and updated in place. Only a missing
/// "sync.json" counts as an empty folder: an empty or unreadable one fails the run. File
/// items are written under a fresh file name per version (SyncSharedVersionFileName), and
/// "sync.json" is read again before the item files and before the manifest are written;
/// a change seen there starts the one further attempt a run may make.
CSyncResult SyncSharedSettings(ISyncSharedFiles& files, ISyncSharedLocal& local, CSyncBase* pBase, uint32_t flags,
                               const char* app, const char* version);

/// The same over the files of folder (with or without its final "/").
CSyncResult SyncSharedSettings(const char16_t* folder, ISyncSharedLocal& local, CSyncBase* pBase, uint32_t flags,
                               const char* app, const char* version);

/// Whether folder holds a "sync.json".
bool HasSyncSharedSettings(const char16_t* folder);

}  // namespace ov
