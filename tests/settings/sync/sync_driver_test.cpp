/*
 * Runs the sync driver for one machine at a time against an in-memory folder and checks the
 * result, the local items, the base and the log of folder calls. Tests start from two machines
 * already in step, change one side, the other or the folder itself, then sync machine a once. The
 * table of edge cases covers flags, removals, damaged files, races and size limits. The last test
 * first counts the folder calls of a clean run, then repeats that run with each of those calls
 * failing in turn. Resetting the folder after the setup matters, since call numbers and log
 * positions are counted from there.
 */
#include "core/settings/sync/sync_driver.h"
#include "core/settings/sync/sync_manifest.h"

#include "tests/support/sync/mem_sync_files.h"
#include "tests/support/sync/model_sync_local.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using ov::CSyncBase;
using ov::CSyncManifest;
using ov::CSyncResult;
using ov::CSyncValue;
using ov::test::CMemSyncFiles;
using ov::test::CModelSyncLocal;
using ov::test::SyncBytes;
using ov::test::SyncNumber;
using ov::test::SyncText;
using ECall = CMemSyncFiles::ECall;

constexpr uint32_t RS = ov::ovSyncReceive | ov::ovSyncSend;

// Keeps the base next to the local items because each run reads and updates it; a machine with an
// empty base counts as one that has never synced.
struct CMachine {
    CModelSyncLocal local;
    CSyncBase base;

    CSyncResult Sync(CMemSyncFiles& folder, uint32_t flags = RS)
    {
        return ov::SyncSharedSettings(folder, local, &base, flags, "Orvane", "1.0");
    }
};

// Gives an empty map for a missing or unparsable manifest, so a check that then uses at() on an
// entry throws instead of passing.
ov::CSyncManifestEntries EntriesOf(const CMemSyncFiles& folder)
{
    const auto text = folder.files.find("sync.json");
    CSyncManifest manifest;
    if (text == folder.files.end() || !manifest.Parse(text->second))
        return {};
    return manifest.Entries();
}

std::vector<std::string> Names(std::initializer_list<const char*> names)
{
    return {names.begin(), names.end()};
}

// Widens each char on its own, so the texts must be plain ASCII. Each item has the same
// replacement and flags, which leaves the find text as the only difference between items.
std::vector<CFindReplacePair> Batch(std::initializer_list<const char*> finds)
{
    std::vector<CFindReplacePair> items;
    for (const char* find : finds) {
        std::u16string text;
        for (const char* p = find; *p; ++p)
            text += char16_t(*p);
        items.emplace_back(text, u"r", 0);
    }
    return items;
}

// Two machines that shared three items in one folder and are in step.
struct CShared {
    CMemSyncFiles folder;
    CMachine a;
    CMachine b;

    // The order matters: a fills the empty folder at version 1, then b, which has nothing of its
    // own, receives all three items. Reset clears the call counts and the log but leaves the
    // files. The local counters are not reset, so a.local.getCalls is already 1 when a case
    // starts.
    CShared()
    {
        a.local.items = {{"r:n", SyncNumber(1)}, {"c:x", SyncBytes("x1")}, {"l:y", SyncBytes("y1")}};
        a.Sync(folder);
        b.Sync(folder);
        folder.Reset();
    }
};

struct CCase {
    const char* name;
    // May be null when a case needs only the shared state.
    std::function<void(CShared&)> setup;
    uint32_t flags;
    std::function<void(CShared&, const CSyncResult&)> check;
    /// The setup damages the folder on purpose, so the folder check does not apply.
    bool damaged = false;
};

// Every case runs machine a once over the folder after setup.
const std::vector<CCase>& Cases()
{
    static const std::vector<CCase> cases = {
        {"NoFlags", nullptr, 0,
         [](CShared& s, const CSyncResult& r) {
             EXPECT_FALSE(r.ok);
             EXPECT_FALSE(r.folderHasManifest);
             EXPECT_EQ(s.folder.Calls(), 0u);
             EXPECT_EQ(s.a.local.getCalls, 1);  // the one of the shared setup
         }},
        {"ForceAlone", nullptr, ov::ovSyncForce,
         [](CShared& s, const CSyncResult& r) {
             EXPECT_FALSE(r.ok);
             EXPECT_TRUE(r.received.empty() && r.sent.empty());
             EXPECT_EQ(s.folder.Calls(), 0u);
             EXPECT_EQ(s.a.local.getCalls, 1);
         }},
        {"EmptyFolderFirstRun",
         [](CShared& s) {
             // The base has to go along with the files, so that nothing on a refers to an earlier
             // sync and each item starts again at version 1.
             s.folder.files.clear();
             s.a.base.clear();
             s.a.local.items["r:t"] = SyncText(u"t\u00e9");
         },
         RS,
         [](CShared& s, const CSyncResult& r) {
             EXPECT_TRUE(r.ok);
             EXPECT_TRUE(r.folderHasManifest);
             EXPECT_EQ(r.sent, Names({"c:x", "l:y", "r:n", "r:t"}));
             const auto entries = EntriesOf(s.folder);
             ASSERT_EQ(entries.size(), 4u);
             for (const auto& [name, entry] : entries)
                 EXPECT_EQ(entry.version, 1) << name;
             // r:n and r:t have their values in the manifest itself; only the byte items c:x and
             // l:y need files, so four entries give three files.
             EXPECT_EQ(s.folder.files.size(), 3u);  // the manifest and two item files
             EXPECT_EQ(s.a.base.at("c:x").version, 1);
         }},
        {"JoinEmptyFolder", [](CShared& s) { s.folder.files.clear(); }, ov::ovSyncReceive | ov::ovSyncForce | ov::ovSyncSend,
         [](CShared& s, const CSyncResult& r) {
             EXPECT_TRUE(r.ok);
             EXPECT_FALSE(r.folderHasManifest);
             EXPECT_TRUE(r.sent.empty());
             // The send flag is set as well, yet with ovSyncForce and no manifest in the folder
             // the run must not create one.
             EXPECT_EQ(s.folder.Calls(ECall::Write), 0u);
         }},
        {"LocalRemoval", [](CShared& s) { s.a.local.items.erase("c:x"); }, RS,
         [](CShared& s, const CSyncResult& r) {
             EXPECT_TRUE(r.ok);
             EXPECT_EQ(r.sent, Names({"c:x"}));
             const auto entries = EntriesOf(s.folder);
             // A removal stays in the manifest as an entry with an empty hash and a raised
             // version, here 1 to 2, so that other machines can tell it from an item they never
             // saw.
             EXPECT_TRUE(entries.at("c:x").hash.empty());
             EXPECT_EQ(entries.at("c:x").version, 2);
             // The old file goes, and only after the manifest that no longer names it.
             const auto& log = s.folder.log;
             // There is no separate check that the manifest write was found: a missing one would
             // give log.end(), which is not less than removed, so EXPECT_LT fails then too.
             const auto written = std::find(log.begin(), log.end(), "write sync.json");
             const auto removed = std::find_if(log.begin(), log.end(),
                                               [](const std::string& e) { return e.starts_with("remove sync_c_x"); });
             ASSERT_NE(removed, log.end());
             EXPECT_LT(written, removed);
             for (const auto& [file, bytes] : s.folder.files)
                 EXPECT_FALSE(file.starts_with("sync_c_x")) << file;
         }},
        {"RemovalEntryReadBack",
         [](CShared& s) {
             s.b.local.items.erase("c:x");
             s.b.Sync(s.folder);
             s.folder.Reset();
         },
         RS,
         [](CShared& s, const CSyncResult& r) {
             EXPECT_TRUE(r.ok);
             EXPECT_EQ(r.received, Names({"c:x"}));
             EXPECT_EQ(s.a.local.removedCalls, 1);
             EXPECT_FALSE(s.a.local.items.contains("c:x"));
             // The base records the removal as an empty remote hash. As a result, the item now
             // absent on a is not taken for a's own removal and sent back.
             EXPECT_TRUE(s.a.base.at("c:x").remoteHash.empty());
             EXPECT_TRUE(r.sent.empty());
         }},
        {"HostSettingRemovalIgnored",
         [](CShared& s) {
             CSyncManifest manifest;
             ASSERT_TRUE(manifest.Parse(s.folder.files.at("sync.json")));
             // Version 7 is well above the 1 in a's base, so the entry is clearly newer and is
             // ignored only because it removes a host setting.
             manifest.SetRemoved("r:n", 7);
             s.folder.files["sync.json"] = manifest.ToJson("other", "");
         },
         ov::ovSyncReceive,
         [](CShared& s, const CSyncResult& r) {
             EXPECT_TRUE(r.ok);
             EXPECT_TRUE(r.received.empty());
             EXPECT_EQ(s.a.local.removedCalls, 0);
             EXPECT_TRUE(s.a.local.items.contains("r:n"));
         }},
        {"ItemFileDeletedFromFolder",
         [](CShared& s) {
             s.b.local.items["c:x"] = SyncBytes("x2");
             s.b.Sync(s.folder);
             const std::string file = EntriesOf(s.folder).at("c:x").value.bytes;
             // The manifest still names the file at version 2, as if a folder service had
             // delivered the manifest before the item.
             s.folder.files.erase(file);
             s.folder.Reset();
         },
         RS,
         [](CShared& s, const CSyncResult& r) {
             EXPECT_TRUE(r.ok);
             EXPECT_TRUE(r.received.empty());
             EXPECT_EQ(s.a.local.items.at("c:x").bytes, "x1");
             // The base stays at 1 while the folder is at 2, so the difference is still there for
             // a later run. The old "x1" must not be sent over the newer entry either.
             EXPECT_EQ(s.a.base.at("c:x").version, 1);
             EXPECT_TRUE(r.sent.empty());
         },
         true},
        {"ItemFileNotMatchingItsHash",
         [](CShared& s) {
             s.b.local.items["l:y"] = SyncBytes("y2");
             s.b.Sync(s.folder);
             // Only the bytes change; the hash in the manifest is still that of "y2", so the
             // mismatch shows up when a reads the file.
             s.folder.files.at(EntriesOf(s.folder).at("l:y").value.bytes) = "tampered";
             s.folder.Reset();
         },
         RS,
         [](CShared& s, const CSyncResult& r) {
             EXPECT_TRUE(r.ok);
             EXPECT_TRUE(r.received.empty());
             EXPECT_EQ(s.a.local.items.at("l:y").bytes, "y1");
         },
         true},
        {"ApplyRefused",
         [](CShared& s) {
             s.b.local.items["r:n"] = SyncNumber(5);
             s.b.Sync(s.folder);
             s.a.local.refuse = {"r:n"};
             s.folder.Reset();
         },
         RS,
         [](CShared& s, const CSyncResult& r) {
             EXPECT_TRUE(r.ok);
             EXPECT_TRUE(r.received.empty());
             // A refused value must not count as received: the base stays at version 1 although b
             // has moved the folder to 2. Nor may a send its old value 1 back as if it were an
             // edit.
             EXPECT_EQ(s.a.base.at("r:n").version, 1);
             EXPECT_TRUE(r.sent.empty());
         }},
        {"OneRace",
         [](CShared& s) {
             s.a.local.items["c:x"] = SyncBytes("x2");
             // Another machine adds an item right after the first read of "sync.json".
             s.folder.After(1, [](CMemSyncFiles& f) {
                 CSyncManifest manifest;
                 manifest.Parse(f.files.at("sync.json"));
                 // The entry is new to a and has a version of its own, 3, which must survive when
                 // a writes its manifest with c:x raised to 2.
                 manifest.Set("r:other", 3, SyncNumber(9));
                 f.files["sync.json"] = manifest.ToJson("other", "");
             });
         },
         RS,
         [](CShared& s, const CSyncResult& r) {
             EXPECT_TRUE(r.ok);
             // The setup's, then one per attempt and one after applying r:other.
             EXPECT_EQ(s.a.local.getCalls, 4);
             EXPECT_EQ(r.received, Names({"r:other"}));
             EXPECT_EQ(r.sent, Names({"c:x"}));
             const auto entries = EntriesOf(s.folder);
             EXPECT_EQ(entries.at("r:other").version, 3);
             EXPECT_EQ(entries.at("c:x").version, 2);
         }},
        {"TwoRaces",
         [](CShared& s) {
             s.a.local.items["c:x"] = SyncBytes("x2");
             // The manifest changes after every read of it: no attempt sees it still.
             for (uint32_t k = 1; k < 20; ++k)
                 s.folder.After(k, [k](CMemSyncFiles& f) {
                     // The hook is set on every call up to the 19th but acts only after manifest
                     // reads, which relies on the call being logged before the hook runs. Using k
                     // as version and value makes the text different each time.
                     if (f.log.back() != "read sync.json")
                         return;
                     CSyncManifest manifest;
                     manifest.Parse(f.files.at("sync.json"));
                     manifest.Set("r:other", k, SyncNumber(int32_t(k)));
                     f.files["sync.json"] = manifest.ToJson("other", "");
                 });
         },
         RS,
         [](CShared& s, const CSyncResult& r) {
             EXPECT_FALSE(r.ok);
             EXPECT_TRUE(r.sent.empty());
             // The failed run leaves c:x at its old version, so a's edit still counts as unsent.
             // No write at all is expected, which means the change is noticed before any item file
             // is written.
             EXPECT_EQ(s.a.base.at("c:x").version, 1);
             EXPECT_EQ(s.folder.Calls(ECall::Write), 0u);
         }},
        {"RaceAfterItemFiles",
         [](CShared& s) {
             s.a.local.items["c:x"] = SyncBytes("x2");
             // Another machine writes its own new value of c:x right after this machine's
             // item file: this machine's file must not have replaced the one it names.
             s.folder.After(3, [](CMemSyncFiles& f) {
                 CMachine other;
                 other.local.items = {{"c:x", SyncBytes("x-other")}};
                 // The other machine works on a copy, so its calls neither add to the counts and
                 // log of the tested folder nor set off its hooks.
                 CMemSyncFiles view;
                 view.files = f.files;
                 // With "x1" at version 1 as its base, the other machine's value is a change to a
                 // known item and goes to the folder, instead of giving way to the value there.
                 other.base["c:x"] = {1, CSyncValue(SyncBytes("x1")).Hash(), CSyncValue(SyncBytes("x1")).Hash()};
                 other.Sync(view);
                 f.files = view.files;
             });
         },
         RS,
         [](CShared& s, const CSyncResult& r) {
             // Index 2 is the third call, the one the hook follows, so this confirms that the race
             // fell right after the item file. The 15 characters end at the "~"; the rest of the
             // name is left open.
             EXPECT_EQ(s.folder.log.at(2).substr(0, 15), "write sync_c_x~");
             EXPECT_TRUE(r.ok);
             EXPECT_EQ(r.sent, Names({"c:x"}));
             EXPECT_EQ(ov::test::CheckSyncFolder(s.folder.files), "");
         }},
        {"ListMergedWithoutBase",
         [](CShared& s) {
             s.b.local.items["l:batch"] = SyncBytes(ov::test::BatchListJson(Batch({"one", "two"})));
             s.b.Sync(s.folder);
             // Machine a has never synced this list, so neither side can be called the newer one
             // and the two are merged.
             s.a.local.items["l:batch"] = SyncBytes(ov::test::BatchListJson(Batch({"two", "three"})));
             s.folder.Reset();
         },
         RS,
         [](CShared& s, const CSyncResult& r) {
             EXPECT_TRUE(r.ok);
             EXPECT_EQ(r.received, Names({"l:batch"}));
             EXPECT_TRUE(r.sent.empty());
             EXPECT_EQ(s.a.local.mergeCalls, 1);
             std::vector<CFindReplacePair> merged;
             ASSERT_TRUE(ov::test::BatchListFromJson(s.a.local.items.at("l:batch").bytes, merged));
             // The machine's own items come first in their order, then those only the folder has;
             // "two" is on both sides and appears once.
             EXPECT_EQ(merged, Batch({"two", "three", "one"}));
             // The next run sends the merged list back, and b takes it.
             s.folder.Reset();
             const CSyncResult next = s.a.Sync(s.folder);
             EXPECT_EQ(next.sent, Names({"l:batch"}));
             EXPECT_EQ(s.b.Sync(s.folder).received, Names({"l:batch"}));
             EXPECT_EQ(s.b.local.items.at("l:batch").bytes, s.a.local.items.at("l:batch").bytes);
         }},
        {"EmptyManifestFileFails",
         [](CShared& s) {
             s.folder.files["sync.json"].clear();
             // Gives the run something to send, so that the absence of writes shows the failure
             // held it back. An empty manifest file must not be treated like a missing one, which
             // would start a new folder.
             s.a.local.items["c:new"] = SyncBytes("n");
         },
         RS,
         [](CShared& s, const CSyncResult& r) {
             EXPECT_FALSE(r.ok);
             EXPECT_FALSE(r.folderHasManifest);
             EXPECT_EQ(s.folder.Calls(ECall::Write), 0u);
         }},
        {"TornManifestFails",
         [](CShared& s) {
             std::string& text = s.folder.files["sync.json"];
             text.resize(text.size() / 2);
             s.a.local.items["c:new"] = SyncBytes("n");
         },
         RS,
         [](CShared& s, const CSyncResult& r) {
             EXPECT_FALSE(r.ok);
             EXPECT_EQ(s.folder.Calls(ECall::Write), 0u);
         },
         true},
        {"OversizedManifestFails",
         [](CShared& s) {
             std::string& text = s.folder.files["sync.json"];
             // Leading spaces are legal JSON, so the text still parses and only its size, one byte
             // over the limit, can make the run fail.
             text.insert(0, ov::MaxSyncManifestBytes + 1 - text.size(), ' ');
         },
         RS,
         [](CShared& s, const CSyncResult& r) {
             EXPECT_FALSE(r.ok);
             EXPECT_EQ(s.folder.Calls(ECall::Write), 0u);
         }},
        {"ManifestAtSizeLimitRead",
         [](CShared& s) {
             std::string& text = s.folder.files["sync.json"];
             // Pads to exactly the limit, which is still accepted.
             text.insert(0, ov::MaxSyncManifestBytes - text.size(), ' ');
         },
         ov::ovSyncReceive,
         [](CShared&, const CSyncResult& r) {
             EXPECT_TRUE(r.ok);
             EXPECT_TRUE(r.folderHasManifest);
         }},
        {"UnreadableManifest", [](CShared& s) { s.folder.FailCall(ECall::Read, 1); }, RS,
         [](CShared& s, const CSyncResult& r) {
             EXPECT_FALSE(r.ok);
             EXPECT_FALSE(r.folderHasManifest);
             // The run stops at the failed read. Going on as if there were no manifest could
             // replace the entries of other machines.
             EXPECT_EQ(s.folder.Calls(), 1u);
         }},
        {"NothingChangedWritesNothing", nullptr, RS,
         [](CShared& s, const CSyncResult& r) {
             EXPECT_TRUE(r.ok);
             EXPECT_TRUE(r.folderHasManifest);
             // With nothing to send, one read is enough; the manifest is not read a second time.
             EXPECT_EQ(s.folder.log, Names({"read sync.json"}));
         }},
    };
    return cases;
}

TEST(SyncDriver, EdgeCases)
{
    for (const CCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so damage and failures set up by one case cannot reach the
        // next.
        CShared shared;
        if (c.setup)
            c.setup(shared);
        const CSyncResult result = shared.a.Sync(shared.folder, c.flags);
        // A failed ASSERT inside a check returns only from that lambda, so the folder check and
        // the remaining cases still run.
        c.check(shared, result);
        if (!c.damaged) {
            EXPECT_EQ(ov::test::CheckSyncFolder(shared.folder.files), "");
        }
    }
}

TEST(SyncDriver, FolderOverloadWithoutFolderFailsCleanly)
{
    CMachine a;
    a.local.items = {{"r:n", SyncNumber(1)}};
    const CSyncResult r = ov::SyncSharedSettings(u"", a.local, &a.base, RS, "Orvane", "1.0");
    EXPECT_FALSE(r.ok);
    // An untouched base means r:n still counts as never synced.
    EXPECT_TRUE(a.base.empty());
}

// A run over two machines in step, with changes on both sides, where one call of the
// folder fails. Whatever fails, the folder stays consistent and the base moves only for
// items the run applied or sent.
TEST(SyncDriver, EveryFolderCallFailingInTurn)
{
    // Leaves a with work of every kind: r:n, l:y and c:z to receive, c:w to send and the removal
    // of c:x to pass on. That makes the run read item files, write an item file and the manifest,
    // and remove the old file of c:x.
    const auto prepare = [](CShared& s) {
        s.a.local.items["c:x"] = SyncBytes("x-a");
        s.a.local.items["c:w"] = SyncBytes("w-a");
        s.b.local.items["r:n"] = SyncNumber(2);
        s.b.local.items["l:y"] = SyncBytes("y-b");
        s.b.local.items["c:z"] = SyncBytes("z-b");
        s.b.Sync(s.folder);
        s.a.local.items.erase("c:x");
        s.folder.Reset();
    };
    // Indexed by ECall: 0 for reads, 1 for writes, 2 for removals, the same order as the log
    // prefixes below.
    uint32_t cleanCalls[3] = {};
    {
        CShared clean;
        prepare(clean);
        const CSyncResult r = clean.a.Sync(clean.folder);
        ASSERT_TRUE(r.ok);
        ASSERT_EQ(r.received, Names({"c:z", "l:y", "r:n"}));
        ASSERT_EQ(r.sent, Names({"c:w", "c:x"}));
        for (int kind = 0; kind < 3; ++kind)
            cleanCalls[kind] = clean.folder.Calls(ECall(kind));
        // A kind with no calls would make its loop below run zero times and pass without testing
        // anything.
        for (const uint32_t calls : cleanCalls)
            ASSERT_GT(calls, 0u);
    }
    for (int kind = 0; kind < 3; ++kind) {
        // Calls are counted from 1. A run that starts over can make more calls than the clean one;
        // those extra calls are not made to fail.
        for (uint32_t k = 1; k <= cleanCalls[kind]; ++k) {
            SCOPED_TRACE(std::to_string(kind) + " call " + std::to_string(k));
            CShared s;
            prepare(s);
            const CSyncBase before = s.a.base;
            const std::string manifestBefore = s.folder.files.at("sync.json");
            s.folder.FailCall(ECall(kind), k);
            const CSyncResult r = s.a.Sync(s.folder);

            // Which call failed.
            const char* prefix = kind == 0 ? "read " : kind == 1 ? "write " : "remove ";
            // Counts only entries of the failing kind, since && skips the increment for the
            // others. For kind 1 and k 2, the second "write " entry is found and the text after
            // the prefix is the file name.
            uint32_t seen = 0;
            std::string failed;
            for (const std::string& entry : s.folder.log)
                if (entry.starts_with(prefix) && ++seen == k) {
                    failed = entry.substr(std::string(prefix).size());
                    break;
                }
            ASSERT_FALSE(failed.empty());
            // Has to be told apart before the file name is looked at, because the first read is
            // also of "sync.json" but ends the run instead of restarting it.
            const bool firstRead = kind == 0 && k == 1;
            if (firstRead) {
                EXPECT_FALSE(r.ok);
                EXPECT_EQ(s.folder.Calls(), 1u);
            } else if (kind == 0 && failed == "sync.json") {
                // A failed second read counts as a change: the run starts over and completes.
                EXPECT_TRUE(r.ok);
            } else if (kind == 0) {
                EXPECT_TRUE(r.ok);
                // Of the received items only l:y and c:z are read from files. The one whose read
                // failed is skipped and the other still arrives, so the two counts add up to 1.
                EXPECT_EQ(std::count(r.received.begin(), r.received.end(), "l:y")
                              + std::count(r.received.begin(), r.received.end(), "c:z"),
                          1);
            } else if (kind == 1) {
                EXPECT_FALSE(r.ok);
                EXPECT_TRUE(r.sent.empty());
                // Whichever write failed, the manifest must be unchanged, so other machines see
                // none of this run's changes.
                EXPECT_EQ(s.folder.files.at("sync.json"), manifestBefore);
                // Items received before the failure stay applied.
                EXPECT_EQ(r.received, Names({"c:z", "l:y", "r:n"}));
            } else {
                // Old files are removed after the manifest has stopped naming them, so a failure
                // here leaves an extra file but the changes still count as sent.
                EXPECT_TRUE(r.ok);
                EXPECT_EQ(r.sent, Names({"c:w", "c:x"}));
            }

            // Collects each name whose base entry is new, changed or gone; the second loop is
            // needed because the first sees only names still in the base.
            std::vector<std::string> moved;
            for (const auto& [name, item] : s.a.base)
                if (!before.contains(name) || before.at(name) != item)
                    moved.push_back(name);
            for (const auto& [name, item] : before)
                if (!s.a.base.contains(name))
                    moved.push_back(name);
            // A base entry that moved without the item being applied or sent would make the next
            // run believe the two sides agree, and the change would be lost.
            for (const std::string& name : moved)
                EXPECT_TRUE(std::count(r.received.begin(), r.received.end(), name)
                            + std::count(r.sent.begin(), r.sent.end(), name))
                    << name << " moved in the base";
            EXPECT_EQ(ov::test::CheckSyncFolder(s.folder.files), "");
        }
    }
}

}  // namespace
