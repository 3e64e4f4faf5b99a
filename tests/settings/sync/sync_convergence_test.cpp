// Three machines share one folder through many seeded rounds of edits, removals and list
// changes, each round syncing the machines in a random order. A reference model of the
// folder follows the rule for concurrent changes and is checked after every quiet round.

#include "core/settings/sync/sync_driver.h"
#include "core/settings/sync/sync_manifest.h"

#include "tests/support/sync/mem_sync_files.h"
#include "tests/support/sync/model_sync_local.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using ov::CSyncBase;
using ov::CSyncItems;
using ov::CSyncValue;
using ov::test::CMemSyncFiles;
using ov::test::CModelSyncLocal;

constexpr uint32_t RS = ov::ovSyncReceive | ov::ovSyncSend;

struct CMachine {
    CModelSyncLocal local;
    CSyncBase base;
    /// Edits since the last sync: the new value, or none for a removal.
    std::map<std::string, std::optional<CSyncValue>> dirty;
};

const std::vector<std::string> HostNames = {"r:a", "r:b", "r:t"};
const std::vector<std::string> FileNames = {"c:one", "c:two", "l:other"};

// The folder's items as values, with the bytes of file items read from their files.
CSyncItems FolderItems(const CMemSyncFiles& folder)
{
    CSyncItems items;
    const auto text = folder.files.find("sync.json");
    ov::CSyncManifest manifest;
    if (text == folder.files.end() || !manifest.Parse(text->second))
        return items;
    for (const auto& [name, entry] : manifest.Entries()) {
        if (entry.hash.empty())
            continue;
        CSyncValue value = entry.value;
        if (value.type == CSyncValue::Bytes)
            value.bytes = folder.files.at(entry.value.bytes);
        items.emplace(name, value);
    }
    return items;
}

std::string Describe(const CSyncItems& items)
{
    std::string text;
    for (const auto& [name, value] : items)
        text += name + "=" + value.Hash() + " ";
    return text;
}

class CWorld {
public:
    explicit CWorld(uint64_t seed) : m_rng(seed) {}

    void RandomEdits(CMachine& m)
    {
        const int count = int(m_rng() % 4);
        for (int i = 0; i < count; ++i) {
            const int what = int(m_rng() % 10);
            if (what < 3) {
                const std::string& name = HostNames[m_rng() % HostNames.size()];
                CSyncValue value = name == "r:t" ? ov::test::SyncText(std::u16string(1, char16_t(u'a' + m_rng() % 5)))
                                                 : ov::test::SyncNumber(int32_t(m_rng() % 6));
                Set(m, name, value);
            } else if (what < 6) {
                const std::string& name = FileNames[m_rng() % FileNames.size()];
                Set(m, name, ov::test::SyncBytes("value " + std::to_string(m_rng() % 8)));
            } else if (what < 8) {
                // A list change: one more item in the batch list.
                std::vector<CFindReplacePair> list;
                const auto item = m.local.items.find("l:batch");
                if (item != m.local.items.end())
                    ov::test::BatchListFromJson(item->second.bytes, list);
                std::u16string find = u"find ";
                find += char16_t(u'a' + m_rng() % 26);
                find += char16_t(u'a' + m_rng() % 26);
                list.emplace_back(find, u"x", 0);
                Set(m, "l:batch", ov::test::SyncBytes(ov::test::BatchListJson(list)));
            } else {
                const std::string& name = what == 8 ? FileNames[m_rng() % FileNames.size()] : std::string("l:batch");
                if (m.local.items.erase(name))
                    m.dirty[name] = std::nullopt;
            }
        }
    }

    // One run of machine m, with the reference model moved as the rule says: an item this
    // machine changed since its base goes to the folder, whatever another machine wrote
    // there since (the later syncer's value wins); a changed item without a base gives way
    // to a value the folder holds (a list is merged with it instead).
    void Sync(CMachine& m)
    {
        // With faults, one call of some runs fails; the reference cannot follow which
        // changes reached the folder, so only the folder check and the quiet rounds apply.
        const bool fault = faultPercent > 0 && int(m_rng() % 100) < faultPercent;
        if (fault) {
            folder.Reset();
            folder.FailCall(CMemSyncFiles::ECall(m_rng() % 3), uint32_t(1 + m_rng() % 8));
            m.dirty.clear();
            const ov::CSyncResult result = ov::SyncSharedSettings(folder, m.local, &m.base, RS, "Orvane", "1.0");
            folder.Reset();
            failed += !result.ok;
            ASSERT_EQ(ov::test::CheckSyncFolder(folder.files), "");
            ++runs;
            return;
        }
        for (const auto& [name, value] : m.dirty) {
            const auto base = m.base.find(name);
            const bool hasBase = base != m.base.end();
            const std::string hash = value ? value->Hash() : std::string();
            if (hasBase && hash == base->second.localHash)
                continue;  // back to the value it had: nothing changed here
            const auto truth = m_truth.find(name);
            if (!value) {
                if (hasBase && !base->second.localHash.empty())
                    m_truth.erase(name);
                continue;
            }
            if (hasBase || truth == m_truth.end()) {
                if (truth != m_truth.end() && m_lastWriter.contains(name) && m_lastWriter[name] != &m)
                    ++conflicts;
                m_truth[name] = *value;
                m_lastWriter[name] = &m;
            }
        }
        m.dirty.clear();
        const std::size_t mergedBefore = m.local.merged.size();
        const ov::CSyncResult result = ov::SyncSharedSettings(folder, m.local, &m.base, RS, "Orvane", "1.0");
        ASSERT_TRUE(result.ok);
        for (std::size_t i = mergedBefore; i < m.local.merged.size(); ++i)
            m_unknown.insert(m.local.merged[i]);
        ASSERT_EQ(ov::test::CheckSyncFolder(folder.files), "");
        ++runs;
    }

    // Every machine syncs twice; then all hold the folder's items, and the folder holds
    // what the reference says except for lists merged since the last check.
    void QuietRound(const std::vector<CMachine*>& order)
    {
        const int faults = faultPercent;
        faultPercent = 0;
        for (int pass = 0; pass < 2; ++pass)
            for (CMachine* m : order)
                Sync(*m);
        const CSyncItems inFolder = FolderItems(folder);
        for (CMachine* m : order)
            ASSERT_EQ(Describe(m->local.items), Describe(inFolder));
        faultPercent = faults;
        for (const auto& [name, value] : inFolder) {
            if (!checkTruth || m_unknown.contains(name))
                continue;
            const auto truth = m_truth.find(name);
            ASSERT_TRUE(truth != m_truth.end()) << name << " came back";
            ASSERT_EQ(truth->second.Hash(), value.Hash()) << name << " lost its newest value";
        }
        for (const auto& [name, value] : m_truth)
            ASSERT_TRUE(!checkTruth || inFolder.contains(name) || m_unknown.contains(name)) << name << " was lost";
        m_truth = inFolder;
        m_unknown.clear();
        m_lastWriter.clear();

        // Once in step, a further round changes nothing anywhere.
        for (CMachine* m : order) {
            const int applied = m->local.applyCalls + m->local.mergeCalls + m->local.removedCalls;
            const ov::CSyncResult again = ov::SyncSharedSettings(folder, m->local, &m->base, RS, "Orvane", "1.0");
            ASSERT_TRUE(again.ok);
            ASSERT_TRUE(again.sent.empty()) << again.sent.front();
            ASSERT_TRUE(again.received.empty());
            ASSERT_EQ(applied, m->local.applyCalls + m->local.mergeCalls + m->local.removedCalls);
        }
    }

    std::mt19937_64& Rng() { return m_rng; }

    CMemSyncFiles folder;
    /// The share of runs in which one folder call fails, in percent.
    int faultPercent = 0;
    bool checkTruth = true;
    int conflicts = 0;
    int runs = 0;
    int failed = 0;

private:
    void Set(CMachine& m, const std::string& name, const CSyncValue& value)
    {
        m.local.items[name] = value;
        m.dirty[name] = value;
    }

    std::mt19937_64 m_rng;
    CSyncItems m_truth;
    std::set<std::string> m_unknown;
    std::map<std::string, const CMachine*> m_lastWriter;
};

void RunRounds(CWorld& world, int rounds)
{
    std::vector<CMachine> machines(3);
    std::vector<CMachine*> order = {&machines[0], &machines[1], &machines[2]};
    // Each machine starts with settings of its own, a batch list among them, and no base.
    for (CMachine& m : machines)
        world.RandomEdits(m);
    for (CMachine& m : machines) {
        m.local.items["l:batch"] =
            ov::test::SyncBytes(ov::test::BatchListJson({{u"start " + std::u16string(1, char16_t(u'a' + (&m - &machines[0]))), u"s", 0}}));
        m.dirty["l:batch"] = m.local.items["l:batch"];
    }

    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        for (CMachine& m : machines)
            if (world.Rng()() % 2)
                world.RandomEdits(m);
        std::shuffle(order.begin(), order.end(), world.Rng());
        for (CMachine* m : order)
            world.Sync(*m);
        if (::testing::Test::HasFatalFailure())
            return;
        if (round % 5 == 4) {
            world.QuietRound(order);
            if (::testing::Test::HasFatalFailure())
                return;
        }
    }
    EXPECT_GT(machines[0].local.merged.size() + machines[1].local.merged.size() + machines[2].local.merged.size(), 0u);
}

TEST(SyncConvergence, ThreeMachinesSeededRounds)
{
    CWorld world(20261218);
    RunRounds(world, 2000);
    // The rounds did meet the cases they are there for.
    EXPECT_GT(world.conflicts, 50);
}

// One folder call of a fifth of the runs fails: the folder stays consistent after every
// run, failed ones included, and the machines still come into step in a quiet round.
TEST(SyncConvergence, ThreeMachinesWithFailingFolderCalls)
{
    CWorld world(79);
    world.faultPercent = 20;
    world.checkTruth = false;
    RunRounds(world, 1000);
    EXPECT_GT(world.failed, 30);
}

}  // namespace
