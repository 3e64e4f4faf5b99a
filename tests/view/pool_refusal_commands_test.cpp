// The commands a user reaches that spread their work over the core's worker pool (sorting,
// duplicate removal, case conversion of the document, Replace All, tabs to spaces, counting
// the matches of a find and bookmarking them all, Transpose of a table), each run while the
// pool fails part-way: the team's submissions refused after the first (a piece that cannot
// be queued after others were) and every one refused; every pool worker busy and the threads
// the pool starts refused after the first and every one refused (the pool takes the item
// back and its submitter runs it); every worker busy and memory running out in the pool
// while the later pieces are submitted. Each run ends as the run with a working pool does:
// the same text, caret, selection, bookmarks, modified flag and steps Undo and Redo offer,
// and Undo gives back the same text. Memory running out in the work of a team's piece (on
// a pool worker: a worker throwing; or on the caller) ends the run as with a working pool or
// fails it with the text, caret and history as they were and the user told. Nothing is left running on
// the command's data: the run returns, and the next run starts from a clean pool.

#include "core/document/workpool/work_pool.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/psort/team.h"
#include "core/runtime/platform/no_memory.h"
#include "tests/document/workpool/late_workers.h"
#include "tests/support/alloc/alloc_failure.h"
#include "tests/support/document/test_doc.h"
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
std::atomic<int> g_nOutOfMemory{0};
std::atomic<bool> g_bRaised{false};

bool Offer(void (*fn)(void*), void* arg, bool accept)
{
    g_nOffered.fetch_add(1);
    if (!accept || !ov::SubmitWork(fn, arg))
        return false;
    g_nAccepted.fetch_add(1);
    return true;
}

bool CountingPool(void (*fn)(void*), void* arg) { return Offer(fn, arg, true); }
/// The first submission of the scope's run goes to the pool, every later one is refused.
bool RefusedAfterTheFirst(void (*fn)(void*), void* arg) { return Offer(fn, arg, g_nOffered.load() == 0); }
bool RefusedEveryOne(void (*fn)(void*), void* arg) { return Offer(fn, arg, false); }
/// The first submission of the scope's run goes to the pool; for every later one memory runs
/// out at the pool's first allocation (its queue entry), every worker parked so that no
/// other thread allocates meanwhile.
bool MemoryOutAfterTheFirst(void (*fn)(void*), void* arg)
{
    if (g_nOffered.load() == 0)
        return Offer(fn, arg, true);
    g_nOffered.fetch_add(1);
    bool queued = false;
    {
        const CFailOneAllocation fail(1);
        queued = ov::SubmitWork(fn, arg);
        if (CFailOneAllocation::Spent())
            g_nOutOfMemory.fetch_add(1);
    }
    g_nAccepted.fetch_add(queued ? 1 : 0);
    return queued;
}

std::atomic<int> g_nPiecesStarted{0};

/// Memory runs out in the second piece of work a sort team starts, on whichever thread runs
/// it: a pool worker, or the caller when it got there first (a busy machine decides which,
/// so the road is taken in every run of a team of two or more pieces).
void RaiseOnTheSecondPiece(int /*member*/)
{
    if (g_nPiecesStarted.fetch_add(1) == 1 && !g_bRaised.exchange(true))
        ov::RaiseNoMemory();
}

/// How the pool fails during a run.
enum class EPool {
    Working,
    RefusedAfterTheFirst,
    RefusedEveryOne,
    ThreadsRefusedAfterTheFirst,
    ThreadsRefused,
    MemoryOutWhileSubmitting,
    MemberRunsOutOfMemory
};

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
    case EPool::MemoryOutWhileSubmitting:
        return "every worker busy and memory running out while the later pieces are submitted";
    case EPool::MemberRunsOutOfMemory:
        return "memory running out in the second piece of work of a team";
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
        g_nOutOfMemory = 0;
        g_bRaised = false;
        g_nPiecesStarted = 0;
        if (pool == EPool::ThreadsRefusedAfterTheFirst || pool == EPool::ThreadsRefused ||
            pool == EPool::MemoryOutWhileSubmitting)
            m_busy = std::make_unique<ov::test::CLateWorkers>(0, ov::test::CLateWorkers::EStarts::RefusedAfterSome,
                                                              pool == EPool::ThreadsRefusedAfterTheFirst ? 1 : 0);
        if (pool == EPool::MemberRunsOutOfMemory)
            m_pfnWorkStart = ParallelSortDetail::SetWorkStartForTest(&RaiseOnTheSecondPiece);
    }
    ~CPoolScope()
    {
        m_busy.reset();
        ParallelSortDetail::SetWorkStartForTest(m_pfnWorkStart);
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
        case EPool::MemoryOutWhileSubmitting:
            return &MemoryOutAfterTheFirst;
        default:
            return &CountingPool;
        }
    }

    int m_nThreads;
    int m_nMaxThread;
    ParallelSortDetail::PFN_Submit m_pfnSubmit;
    ParallelSortDetail::PFN_WorkStart m_pfnWorkStart = nullptr;
    std::unique_ptr<ov::test::CLateWorkers> m_busy;
};

/// The built-in tab-separated mode.
constexpr uint8_t TabMode = 2;

struct CCommand {
    const char* name;
    std::function<int64_t(ov::CBasicView&)> run;
    /// Run on lines in memory only (the command refuses the temporary line file, or runs
    /// without the pool there).
    bool memoryOnly = false;
    /// The command makes an undo step (a count or bookmarks make none).
    bool makesStep = true;
    /// Run in the tab-separated mode.
    bool inTabMode = false;
    /// With every worker busy the command asks the pool for a thread (tabs to spaces then
    /// asks the pool nothing: the refused threads are no road of its).
    bool asksThreads = true;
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
        s += std::string(line.begin(), line.end()) + "|" + std::to_string(int(doc.GetReturnType(y))) +
             (doc.IsBookmarkLine(y) ? "|bookmark" : "") + "\n";
    }
    return s;
}

struct CRunSeen {
    std::string before, after, undone;
    int offered = 0;
    /// Memory ran out where the case puts it (in the pool or in a member's work).
    bool ranOut = false;
    /// What the user was told.
    std::vector<std::string> told;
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
    if (c.inTabMode)
        doc.AdjustColumns(TabMode, 0, nullptr);
    // The collector's pre-scan runs its team from far fewer lines than in use.
    doc.m_findTuning.m_nCollectPrescanLines = 1024;
    CTestPaneView pane(doc);
    pane.view.SetLogicalCaretData({3, 2}, false);
    doc.m_bModified = 0;
    CScriptedPrompt prompt;
    doc.m_pPrompt = &prompt;
    seen.before = SeenOf(pane, doc, 0);
    int64_t answer = 0;
    {
        const CPoolScope scope(pool);
        answer = c.run(pane.view);
        seen.offered = g_nOffered.load() + ov::test::CLateWorkers::StartsAsked().load();
        seen.ranOut = g_nOutOfMemory.load() > 0 || g_bRaised.load();
    }
    seen.told = prompt.m_asked;
    seen.after = SeenOf(pane, doc, answer);
    if (!doc.IsUndoEmpty()) {
        pane.view.UndoRedo(false);
        seen.undone = SeenOf(pane, doc, 0);
    }
    doc.m_pPrompt = nullptr;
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
    int ranOut[8] = {};
    int failedRuns = 0;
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
        {"tabs to spaces in the document", [](ov::CBasicView& v) { return int64_t(v.Tabify(false, true)); }, false,
         true, false, false},
        {"the matches of a find counted",
         [](ov::CBasicView& v) {
             int64_t count = 0, lines = 0;
             const int32_t status = v.Count(u"gamma 1\nAlpha", 0, &count, &lines);
             return status < 0 ? int64_t(status) : count * 100000 + lines;
         },
         true, false},
        {"every line holding a match bookmarked (Find All)",
         [](ov::CBasicView& v) {
             int64_t count = 0, lines = 0;
             const int32_t status = v.BookmarkAllFound(u"gamma 1\nAlpha", 0, &count, &lines);
             return status < 0 ? int64_t(status) : count * 100000 + lines;
         },
         true, false},
        {"the table transposed", [](ov::CBasicView& v) { return int64_t(v.Transpose()); }, false, true, true},
    };
    for (const EStore store : {EStore::Memory, EStore::TempFile})
        for (const CCommand& c : commands) {
            if (c.memoryOnly && store != EStore::Memory)
                continue;
            const std::string name = std::string(c.name) + " in " + ov::test::StoreName(store);
            const CRunSeen reference = RunCommand(c, store, EPool::Working, text);
            ASSERT_EQ(reference.undone.empty(), !c.makesStep) << name << ": the command's step\n"
                                                              << reference.after.substr(0, 300);
            ASSERT_NE(reference.after.substr(0, 40), "answer 0 ") << name;
            for (const EPool pool : {EPool::RefusedAfterTheFirst, EPool::RefusedEveryOne,
                                     EPool::ThreadsRefusedAfterTheFirst, EPool::ThreadsRefused,
                                     EPool::MemoryOutWhileSubmitting, EPool::MemberRunsOutOfMemory}) {
                const std::string where = name + ", " + PoolName(pool);
                const CRunSeen seen = RunCommand(c, store, pool, text);
                ranOut[size_t(pool)] += seen.ranOut ? 1 : 0;
                if (pool == EPool::MemberRunsOutOfMemory && seen.after != reference.after) {
                    // Failed: everything as it was (the answer aside), the user told.
                    EXPECT_EQ(seen.after.substr(seen.after.find(' ', 7)), seen.before.substr(seen.before.find(' ', 7)))
                        << where << ": a failed run changed what the user sees";
                    EXPECT_FALSE(seen.told.empty()) << where << ": the failure was not told";
                    ++failedRuns;
                    continue;
                }
                EXPECT_TRUE(seen.after == reference.after) << where << ": the command ends otherwise";
                EXPECT_TRUE(seen.undone == reference.undone) << where << ": Undo gives back another text";
                // The pool was asked (the command takes the road this case is about).
                if (pool == EPool::RefusedAfterTheFirst || pool == EPool::RefusedEveryOne) {
                    EXPECT_GT(seen.offered, 0) << where << ": the command asked the pool nothing";
                }
                // The pool asked for a thread (every worker is busy).
                if (c.asksThreads && (pool == EPool::ThreadsRefusedAfterTheFirst || pool == EPool::ThreadsRefused)) {
                    EXPECT_GT(ov::test::CLateWorkers::StartsAsked().load(), 0)
                        << where << ": the pool started no thread (" << seen.offered << " offered)";
                }
            }
        }
    // The roads of memory running out were taken (a team of two or more pieces on the way).
    EXPECT_GT(ranOut[size_t(EPool::MemoryOutWhileSubmitting)], 3) << "memory ran out while submitting";
    EXPECT_GT(ranOut[size_t(EPool::MemberRunsOutOfMemory)], 1) << "memory ran out on a team member";
    EXPECT_GT(failedRuns, 0) << "no run failed for a team member out of memory";
}

}  // namespace
