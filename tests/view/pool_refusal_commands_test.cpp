// The commands a user reaches that spread their work over the core's worker pool (sorting,
// duplicate removal, case conversion of the document, Replace All, tabs to spaces), each run
// while the pool fails part-way: the team's submissions refused after the first (a piece
// that cannot be queued after others were) and every one refused; and, every pool worker
// busy, the threads the pool starts refused after the first and every one refused (the pool
// takes the item back and its submitter runs it). Each run
// ends as the run with a working pool does: the same text, caret, selection, modified flag
// and steps Undo and Redo offer, and Undo gives back the same text. Nothing is left running
// on the command's data: the run returns, and the next run starts from a clean pool.

#include "core/document/workpool/work_pool.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/psort/team.h"
#include "tests/document/workpool/late_workers.h"
#include "tests/view/hostile_stores.h"
#include "tests/view/pane_fixture.h"
#include "tests/view/view_test_util.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace {

using ov::test::EStore;

std::atomic<int> g_nOffered{0};
std::atomic<int> g_nAccepted{0};

bool Offer(void (*fn)(void*), void* arg, bool accept)
{
    g_nOffered.fetch_add(1);
    if (!accept || !ov::SubmitWork(fn, arg))
        return false;
    g_nAccepted.fetch_add(1);
    return true;
}

bool CountingPool(void (*fn)(void*), void* arg) { return Offer(fn, arg, true); }
/// The first submission of the process's run goes to the pool, every later one is refused.
bool RefusedAfterTheFirst(void (*fn)(void*), void* arg) { return Offer(fn, arg, g_nOffered.load() == 0); }
bool RefusedEveryOne(void (*fn)(void*), void* arg) { return Offer(fn, arg, false); }

/// How the pool fails during a run.
enum class EPool { Working, RefusedAfterTheFirst, RefusedEveryOne, ThreadsRefusedAfterTheFirst, ThreadsRefused };

const char* PoolName(EPool pool)
{
    switch (pool) {
    case EPool::Working:
        return "a working pool";
    case EPool::RefusedAfterTheFirst:
        return "submissions refused after the first";
    case EPool::RefusedEveryOne:
        return "every submission refused";
    case EPool::ThreadsRefusedAfterTheFirst:
        return "every worker busy and new threads refused after the first";
    case EPool::ThreadsRefused:
        return "every worker busy and every new thread refused";
    }
    return "";
}

/// The team size, the core's thread setting and the team's pool for one run.
class CPoolScope {
public:
    explicit CPoolScope(EPool pool)
        : m_nThreads(ParallelSortDetail::SetTeamThreadsForTest(8)), m_nMaxThread(g_nMaxThread),
          m_pfnSubmit(ParallelSortDetail::SetTeamSubmitForTest(SubmitOf(pool)))
    {
        g_nMaxThread = 8;
        g_nOffered = 0;
        g_nAccepted = 0;
        if (pool == EPool::ThreadsRefusedAfterTheFirst || pool == EPool::ThreadsRefused)
            m_busy = std::make_unique<ov::test::CLateWorkers>(0, ov::test::CLateWorkers::EStarts::RefusedAfterSome,
                                                              pool == EPool::ThreadsRefused ? 0 : 1);
    }
    ~CPoolScope()
    {
        m_busy.reset();
        ParallelSortDetail::SetTeamSubmitForTest(m_pfnSubmit);
        ParallelSortDetail::SetTeamThreadsForTest(m_nThreads);
        g_nMaxThread = m_nMaxThread;
    }
    CPoolScope(const CPoolScope&) = delete;
    CPoolScope& operator=(const CPoolScope&) = delete;

private:
    static ParallelSortDetail::PFN_Submit SubmitOf(EPool pool)
    {
        switch (pool) {
        case EPool::RefusedAfterTheFirst:
            return &RefusedAfterTheFirst;
        case EPool::RefusedEveryOne:
            return &RefusedEveryOne;
        default:
            return &CountingPool;
        }
    }

    int m_nThreads;
    int m_nMaxThread;
    ParallelSortDetail::PFN_Submit m_pfnSubmit;
    std::unique_ptr<ov::test::CLateWorkers> m_busy;
};

struct CCommand {
    const char* name;
    std::function<int64_t(ov::CBasicView&)> run;
    /// Run on lines in memory only (the command refuses the temporary line file).
    bool memoryOnly = false;
};

/// What the user sees: every line, the caret and selection, the modified flag, the steps
/// offered, and the command's answer.
std::string SeenOf(CTestPaneView& pane, CPaneDoc& doc, int64_t answer)
{
    std::string s = "answer " + std::to_string(answer) + " " + ShownSelection(pane) + " modified " +
                    std::to_string(doc.m_bModified) + " undo " +
                    std::to_string(doc.IsUndoEmpty() ? 0 : doc.GetUndoGroupCount(false, -1)) + " redo " +
                    std::to_string(doc.IsRedoEmpty() ? 0 : doc.GetUndoGroupCount(true, -1)) + "\n";
    for (int64_t y = 0; y < doc.GetLineCount(); ++y) {
        const std::u16string line = doc.GetLineText(y);
        s += std::string(line.begin(), line.end()) + "|" + std::to_string(int(doc.GetReturnType(y))) + "\n";
    }
    return s;
}

struct CRunSeen {
    std::string after, undone;
    int offered = 0;
};

CRunSeen RunCommand(const CCommand& c, EStore store, EPool pool, const std::u16string& text)
{
    CRunSeen seen;
    CPaneDoc doc;
    std::unique_ptr<CTempTestFile> file;
    if (!ov::test::FillStore(doc, store, text, file)) {
        ADD_FAILURE() << "the storage could not be set up";
        return seen;
    }
    CTestPaneView pane(doc);
    pane.view.SetLogicalCaretData({3, 2}, false);
    doc.m_bModified = 0;
    int64_t answer = 0;
    {
        const CPoolScope scope(pool);
        answer = c.run(pane.view);
        seen.offered = g_nOffered.load() + ov::test::CLateWorkers::StartsAsked().load();
    }
    seen.after = SeenOf(pane, doc, answer);
    if (!doc.IsUndoEmpty()) {
        pane.view.UndoRedo(false);
        seen.undone = SeenOf(pane, doc, 0);
    }
    return seen;
}

/// 30,000 lines of words in mixed case, tabs inside them, every tenth line repeating an earlier one.
std::u16string CommandText()
{
    std::u16string text;
    for (int i = 0; i < 30000; ++i) {
        const int n = i % 10 == 9 ? i / 2 : i;
        const std::string line = "Alpha\t" + std::to_string((n * 7919) % 30011) + " Beta gamma " + std::to_string(n % 97);
        text += std::u16string(line.begin(), line.end()) + u"\n";
    }
    return text;
}

TEST(PoolRefusalCommands, EachCommandEndsAsWithAWorkingPool)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_nMaxUndoLines = 1u << 30;
    g_HostSettings.m_nMaxUndoSize = 0xFFFFFFFFu;
    static const std::u16string text = CommandText();
    const CCommand commands[] = {
        {"the document's lines sorted", [](ov::CBasicView& v) { return int64_t(v.Sort(0x80000000u, u"en-US", 0)); }},
        {"duplicates deleted",
         [](ov::CBasicView& v) {
             int64_t count = 0;
             const int32_t status = v.DeleteDuplicates(0, &count);
             return status < 0 ? int64_t(status) : count;
         }},
        {"the document lower-cased",
         [](ov::CBasicView& v) { return int64_t(v.Convert(1 | 0x100, nullptr, nullptr, 0, nullptr, nullptr)); }},
        {"every match replaced",
         [](ov::CBasicView& v) {
             int64_t count = 0;
             const int32_t status = v.ReplaceAll(u"Beta", u"BETA", 0, &count);
             return status < 0 ? int64_t(status) : count;
         },
         true},
        {"tabs to spaces in the document", [](ov::CBasicView& v) { return int64_t(v.Tabify(false, true)); }},
    };
    for (const EStore store : {EStore::Memory, EStore::TempFile})
        for (const CCommand& c : commands) {
            if (c.memoryOnly && store != EStore::Memory)
                continue;
            const std::string name = std::string(c.name) + " in " + ov::test::StoreName(store);
            const CRunSeen reference = RunCommand(c, store, EPool::Working, text);
            ASSERT_FALSE(reference.undone.empty()) << name << ": the command made no step\n"
                                                   << reference.after.substr(0, 300);
            for (const EPool pool : {EPool::RefusedAfterTheFirst, EPool::RefusedEveryOne,
                                     EPool::ThreadsRefusedAfterTheFirst, EPool::ThreadsRefused}) {
                const std::string where = name + ", " + PoolName(pool);
                const CRunSeen seen = RunCommand(c, store, pool, text);
                EXPECT_TRUE(seen.after == reference.after) << where << ": the command ends otherwise";
                EXPECT_TRUE(seen.undone == reference.undone) << where << ": Undo gives back another text";
                // The pool was asked (the command takes the road this case is about).
                if (pool != EPool::ThreadsRefusedAfterTheFirst && pool != EPool::ThreadsRefused) {
                    EXPECT_GT(seen.offered, 0) << where << ": the command asked the pool nothing";
                }
            }
        }
}

}  // namespace
