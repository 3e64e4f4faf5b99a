#include "core/settings/sync/sync_driver.h"

#include "core/settings/sync/sync_manifest.h"

#include <algorithm>
#include <set>
#include <utility>

namespace ov {
namespace {

constexpr std::string_view ManifestFile = "sync.json";

enum class EAttempt { Done, Failed, Again };

using CNameSet = std::set<std::string, std::less<>>;

struct CRun {
    CRun(ISyncSharedFiles& f, ISyncSharedLocal& l, CSyncBase& b) : files(f), local(l), base(b) {}

    ISyncSharedFiles& files;
    ISyncSharedLocal& local;
    CSyncBase& base;
    bool receiveFlag = false;
    bool receive = false;
    bool send = false;
    bool force = false;
    bool sendOnly = false;
    bool noMerge = false;
    const char* app = "";
    const char* version = "";
    CSyncResult result;
};

// Reads "sync.json": 1 with its text, 0 when missing, -1 when it cannot be read or is
// larger than a manifest may be.
int ReadManifest(ISyncSharedFiles& files, std::string& text)
{
    const int got = files.ReadFile(ManifestFile, text);
    if (got < 0 || (got > 0 && text.size() > MaxSyncManifestBytes)) {
        text.clear();
        return -1;
    }
    return got > 0 ? 1 : 0;
}

// Whether "sync.json" still reads as it did at the start of the attempt.
bool ManifestUnchanged(ISyncSharedFiles& files, int firstResult, const std::string& firstText)
{
    std::string text;
    const int got = ReadManifest(files, text);
    return got == firstResult && text == firstText;
}

EAttempt RunAttempt(CRun& run)
{
    ISyncSharedFiles& files = run.files;
    ISyncSharedLocal& local = run.local;
    CSyncBase& base = run.base;

    CSyncItems items;
    local.GetItems(items);
    CSyncLocalHashes hashes;
    for (const auto& [name, value] : items)
        hashes.emplace(name, value.Hash());

    std::string firstText;
    const int firstResult = ReadManifest(files, firstText);
    if (firstResult < 0)
        return EAttempt::Failed;
    // Only a missing file is an empty folder. An empty "sync.json" may be a placeholder of
    // a cloud client or a torn write; taking it for no manifest would drop every other
    // machine's entries, removals among them, at the next write.
    if (firstResult > 0 && firstText.empty())
        return EAttempt::Failed;
    CSyncManifest manifest;
    if (!manifest.Parse(firstText))
        return EAttempt::Failed;
    const bool hasManifest = firstResult != 0;
    run.result.folderHasManifest = hasManifest;

    const CSyncManifestEntries entries = manifest.Entries();
    CSyncRemoteItems folder;
    for (const auto& [name, entry] : entries)
        if (local.IsSharedItem(name))
            folder.emplace(name, CSyncRemoteItem{entry.version, entry.hash});

    if (run.receiveFlag && run.force && !hasManifest)
        return EAttempt::Done;

    CSyncBase filtered;
    for (const auto& [name, item] : base)
        if (local.IsSharedItem(name))
            filtered.emplace(name, item);
    CSyncPlan plan =
        MakeSyncPlan(hashes, folder, filtered, run.receive && hasManifest, run.send, run.force, run.sendOnly);

    // Lists both sides hold with different content and no common base are merged.
    CNameSet merged;
    if (!run.noMerge && !folder.empty()) {
        for (const auto& [name, item] : folder) {
            if (item.hash.empty() || filtered.contains(name))
                continue;
            const auto here = hashes.find(name);
            if (here == hashes.end() || here->second == item.hash || !local.CanMergeItem(name))
                continue;
            merged.insert(name);
            if (run.receiveFlag && std::find(plan.received.begin(), plan.received.end(), name) == plan.received.end())
                plan.received.push_back(name);
        }
    }

    std::vector<std::string> applied;
    CNameSet changedByMerge;
    for (const std::string& name : plan.received) {
        const auto entry = entries.find(name);
        if (entry == entries.end())
            continue;
        if (entry->second.hash.empty()) {
            if (local.WantsItem(name, run.force)) {
                local.MarkRemoved(name);
                applied.push_back(name);
            }
            continue;
        }
        CSyncValue value = entry->second.value;
        if (value.type == CSyncValue::Bytes) {
            std::string bytes;
            if (files.ReadFile(entry->second.value.bytes, bytes) < 1)
                continue;
            value.bytes = std::move(bytes);
        }
        // A file or value that does not match the manifest is tried again next time.
        if (value.Hash() != entry->second.hash)
            continue;
        if (merged.contains(name)) {
            bool changed = false;
            if (local.MergeItem(name, value, changed)) {
                applied.push_back(name);
                if (changed)
                    changedByMerge.insert(name);
            }
        } else if (local.ApplyItem(name, value)) {
            applied.push_back(name);
        }
    }

    if (!applied.empty()) {
        CSyncItems now;
        local.GetItems(now);
        for (const std::string& name : applied) {
            const auto remote = folder.find(name);
            if (remote == folder.end())
                continue;
            const CSyncRemoteItem& item = remote->second;
            CSyncBaseItem& entry = base[name];
            entry.version = item.version;
            entry.remoteHash = item.hash;
            if (changedByMerge.contains(name)) {
                // The merged list differs from the folder's: the next run sends it back.
                entry.localHash = item.hash;
            } else {
                const auto value = now.find(name);
                entry.localHash = value == now.end() ? std::string() : value->second.Hash();
            }
            run.result.received.push_back(name);
        }
    }

    for (const auto& [name, version] : plan.same) {
        const auto hash = hashes.find(name);
        if (hash != hashes.end() && !hash->second.empty())
            base[name] = CSyncBaseItem{version, hash->second, hash->second};
        else
            base.erase(name);
    }

    std::map<std::string, int64_t, std::less<>> sendList;
    for (const auto& [name, version] : plan.sent) {
        if (merged.contains(name))
            continue;
        bool take = items.contains(name);
        if (!take && local.WantsItem(name, run.force)) {
            // Removed here since the last sync.
            const auto was = base.find(name);
            take = was != base.end() && !was->second.localHash.empty();
        }
        if (take)
            sendList.emplace(name, version);
    }
    if (sendList.empty())
        return EAttempt::Done;

    // The item files go under names of their own per version, so writing them replaces no
    // file a manifest names; the old files go only once the new manifest is in place.
    std::map<std::string, const std::string*, std::less<>> writes;
    CNameSet removals;
    for (const auto& [name, version] : sendList) {
        std::string oldFile;
        const auto entry = entries.find(name);
        if (entry != entries.end() && entry->second.value.type == CSyncValue::Bytes)
            oldFile = entry->second.value.bytes;
        else if (IsSyncSharedFileItem(name))
            oldFile = SyncSharedFileName(name);
        const auto item = items.find(name);
        if (item == items.end()) {
            manifest.SetRemoved(name, version);
            if (!oldFile.empty())
                removals.insert(std::move(oldFile));
            continue;
        }
        if (item->second.type != CSyncValue::Bytes) {
            manifest.Set(name, version, item->second);
            continue;
        }
        std::string file = SyncSharedVersionFileName(name, version, hashes.at(name));
        manifest.Set(name, version, item->second, file);
        if (!oldFile.empty() && oldFile != file)
            removals.insert(std::move(oldFile));
        writes.emplace(std::move(file), &item->second.bytes);
    }

    // Another machine may have written meanwhile; its manifest wins this attempt.
    if (!ManifestUnchanged(files, firstResult, firstText))
        return EAttempt::Again;
    for (const auto& [file, bytes] : writes)
        if (!files.WriteFile(file, *bytes))
            return EAttempt::Failed;
    if (!ManifestUnchanged(files, firstResult, firstText))
        return EAttempt::Again;
    if (!files.WriteFile(ManifestFile, manifest.ToJson(run.app, run.version)))
        return EAttempt::Failed;

    // A file the new manifest still names stays, whoever else named it.
    CNameSet named;
    for (const auto& [name, entry] : entries)
        if (!sendList.contains(name) && entry.value.type == CSyncValue::Bytes)
            named.insert(entry.value.bytes);
    for (const std::string& file : removals)
        if (!writes.contains(file) && !named.contains(file))
            files.RemoveFile(file);

    for (const auto& [name, version] : sendList) {
        const auto hash = hashes.find(name);
        const std::string localHash = hash == hashes.end() ? std::string() : hash->second;
        base[name] = CSyncBaseItem{version, localHash, localHash};
        run.result.sent.push_back(name);
    }
    run.result.folderHasManifest = true;
    return EAttempt::Done;
}

}  // namespace

CSyncResult SyncSharedSettings(ISyncSharedFiles& files, ISyncSharedLocal& local, CSyncBase* pBase, uint32_t flags,
                               const char* app, const char* version)
{
    if (!(flags & (ovSyncReceive | ovSyncSend)) || !pBase)
        return {};
    CRun run(files, local, *pBase);
    run.receiveFlag = (flags & ovSyncReceive) != 0;
    run.force = (flags & ovSyncForce) != 0;
    run.receive = run.receiveFlag;
    run.send = (flags & ovSyncSend) != 0 && !(run.receiveFlag && run.force);
    run.sendOnly = (flags & ovSyncSendOnly) != 0;
    run.noMerge = run.sendOnly || (run.force && !(flags & ovSyncMergeForced));
    run.app = app ? app : "";
    run.version = version ? version : "";

    // A run makes at most two attempts; the base and the received names carry over.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const EAttempt end = RunAttempt(run);
        if (end == EAttempt::Again)
            continue;
        run.result.ok = end == EAttempt::Done;
        return std::move(run.result);
    }
    run.result.ok = false;
    return std::move(run.result);
}

}  // namespace ov
