/*
 * Checks frame brackets and progress objects by putting recorders where the host would be and
 * comparing what they logged. The frame tests install two callbacks that append to one global
 * list, so the order, flags and thread of the calls can be read back. The progress tests point a
 * static window pointer at a fake window, or leave it null to exercise the object's own cancel
 * flag and the stop scopes. Both fixtures put the globals back to null after a test, since the
 * pointers outlive it.
 */
#include "core/runtime/host/progress_hooks.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Calls of the host's frame callbacks, with the thread they ran on.
struct CFrameCall {
    bool bBegin;
    uint32_t flags;
    std::thread::id thread;
};
// Shared by the threads of a test without a lock. That holds because the worker test starts its
// thread after the first call and joins it before the last one.
std::vector<CFrameCall> g_frameCalls;

void OnBegin()
{
    // The begin callback receives no flags, so the 0 is a filler; flags are compared on end
    // entries.
    g_frameCalls.push_back({true, 0, std::this_thread::get_id()});
}
void OnEnd(uint32_t flags)
{
    g_frameCalls.push_back({false, flags, std::this_thread::get_id()});
}

class UpdateFrameTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_frameCalls.clear();
        g_pfnBasicUpdateFrameBegin = &OnBegin;
        g_pfnBasicUpdateFrameEnd = &OnEnd;
    }
    void TearDown() override
    {
        g_pfnBasicUpdateFrameBegin = nullptr;
        g_pfnBasicUpdateFrameEnd = nullptr;
    }
};

TEST_F(UpdateFrameTest, OnlyTheOutermostBracketReachesTheHost)
{
    // The depth goes 1, 2, 1, 0 here. The end callback gets the outermost bracket's 7, not the
    // default flags of the inner one.
    EXPECT_EQ(UpdateFrameBegin(7), 0);
    EXPECT_EQ(UpdateFrameBegin(), 0);
    UpdateFrameEnd();
    EXPECT_EQ(ov::UpdateFrameDepth(), 1);
    UpdateFrameEnd();
    ASSERT_EQ(g_frameCalls.size(), 2u);
    EXPECT_TRUE(g_frameCalls[0].bBegin);
    EXPECT_FALSE(g_frameCalls[1].bBegin);
    EXPECT_EQ(g_frameCalls[1].flags, 7u);
    EXPECT_EQ(ov::UpdateFrameDepth(), 0);
}

TEST_F(UpdateFrameTest, DefaultFlagsAre525)
{
    UpdateFrameBegin();
    UpdateFrameEnd();
    ASSERT_EQ(g_frameCalls.size(), 2u);
    // Flags are given at the begin but reach the host with the matching end, so they have to be
    // kept in between.
    EXPECT_EQ(g_frameCalls[1].flags, 525u);
}

TEST_F(UpdateFrameTest, UnmatchedEndIsIgnored)
{
    UpdateFrameEnd();
    EXPECT_TRUE(g_frameCalls.empty());
    // The depth stays at 0 instead of dropping to -1, so the next begin again counts as an
    // outermost one.
    EXPECT_EQ(ov::UpdateFrameDepth(), 0);
    // A later pair still works.
    UpdateFrameBegin(1);
    UpdateFrameEnd();
    EXPECT_EQ(g_frameCalls.size(), 2u);
}

TEST_F(UpdateFrameTest, WorkerBracketsDoNotNestWithTheCallersBracket)
{
    UpdateFrameBegin(3);
    // Written by the worker and read after the join, which makes the plain variable sufficient.
    std::thread::id workerId;
    std::thread worker([&] {
        workerId = std::this_thread::get_id();
        // The depth is kept per thread: this bracket is outermost on the worker although the
        // caller's is open. The host therefore sees four calls: begin, worker's begin, worker's
        // end with 9, caller's end with 3.
        UpdateFrameBegin(9);
        UpdateFrameEnd();
    });
    worker.join();
    UpdateFrameEnd();
    ASSERT_EQ(g_frameCalls.size(), 4u);
    EXPECT_TRUE(g_frameCalls[1].bBegin);
    EXPECT_EQ(g_frameCalls[1].thread, workerId);
    EXPECT_EQ(g_frameCalls[2].flags, 9u);
    EXPECT_EQ(g_frameCalls[2].thread, workerId);
    EXPECT_EQ(g_frameCalls[3].flags, 3u);
    EXPECT_EQ(g_frameCalls[3].thread, std::this_thread::get_id());
}

TEST(ProgressHooksTest, PageAndAutoProgressHooksLetWorkGoOn)
{
    AutoProgressBegin();
    AutoProgressEnd();
    EXPECT_TRUE(UpdateProgressPage(nullptr, 3));
}

// A progress window that records what it is told.
class CFakeWindow : public IProgressWindow {
public:
    void Begin(CDocProgress* p, const char16_t*, bool, bool, bool) override { m_begun.push_back(p); }
    void End(CDocProgress* p) override { m_ended.push_back(p); }
    void Show(CDocProgress*) override { m_slots.push_back("Show"); }
    void SetText(CDocProgress*, const char16_t*) override { m_slots.push_back("SetText"); }
    void SaveText(CDocProgress*) override { m_slots.push_back("SaveText"); }
    void RestoreText(CDocProgress*) override { m_slots.push_back("RestoreText"); }
    void EnableCancel(CDocProgress*, bool, bool) override { m_slots.push_back("EnableCancel"); }
    void ForceDiscardUndo(CDocProgress*) override { m_slots.push_back("ForceDiscardUndo"); }
    void SetFraction(CDocProgress*, uint32_t f) override { m_slots.push_back("SetFraction " + std::to_string(f)); }
    bool Step(CDocProgress*) override
    {
        m_slots.push_back("Step");
        return m_bGoOn;
    }
    // The stage is read from the object at the time of the call, so the logged number shows
    // whether the object moved its stage before telling the window.
    void NextStage(CDocProgress* p, int64_t) override { m_slots.push_back("NextStage " + std::to_string(p->m_nStage)); }
    void PrevStage(CDocProgress* p) override { m_slots.push_back("PrevStage " + std::to_string(p->m_nStage)); }
    bool CheckCancel(CDocProgress*) override
    {
        m_slots.push_back("CheckCancel");
        return m_bGoOn;
    }
    std::vector<std::string> m_slots;
    // Positions go to their own list, so a report leaves no entry in the slot log.
    bool SetPos(CDocProgress*, int64_t pos, uint32_t, bool usePart) override
    {
        m_reports.push_back(pos);
        // Sticky: one report with the part flag set keeps it true for the rest of the test.
        m_bUsedPart = m_bUsedPart || usePart;
        return m_bGoOn;
    }

    std::vector<CDocProgress*> m_begun;
    std::vector<CDocProgress*> m_ended;
    std::vector<int64_t> m_reports;
    bool m_bUsedPart = false;
    bool m_bGoOn = true;
};

class ProgressDlgTest : public testing::Test {
protected:
    // Runs after the test body's locals are destroyed but before the fixture's window is, so
    // progress objects can still tell the window of their end and the static pointer doesn't
    // dangle.
    void TearDown() override { CProgressDlg::s_pWindow = nullptr; }
    CFakeWindow m_window;
};

TEST_F(ProgressDlgTest, DestructorTellsTheWindowThisObjectEnds)
{
    CProgressDlg::s_pWindow = &m_window;
    auto progress = std::make_unique<CProgressDlg>();
    // Kept because the reset empties the owning pointer. The address is compared afterwards, not
    // dereferenced.
    CDocProgress* const address = progress.get();
    progress->Begin(170, nullptr, false, false, false);
    progress.reset();
    EXPECT_EQ(m_window.m_begun, std::vector<CDocProgress*>{address});
    EXPECT_EQ(m_window.m_ended, std::vector<CDocProgress*>{address});

    CProgressDlg::s_pWindow = nullptr;
    { CProgressDlg progress; }  // no window: nothing to tell
    EXPECT_EQ(m_window.m_ended.size(), 1u);
}

TEST_F(ProgressDlgTest, ReportGoesToTheWindowAndRecordsPosition)
{
    CProgressDlg::s_pWindow = &m_window;
    CProgressDlg progress;
    progress.Start(20000, 100, 534, false);
    EXPECT_TRUE(progress.SetPos(40, 100));
    EXPECT_EQ(progress.m_nLastPos, 40);
    EXPECT_GT(progress.m_nLastTime, 0);
    m_window.m_bGoOn = false;
    // The answer is the window's own, and a report answered with stop is still passed on, so 60 is
    // in the list.
    EXPECT_FALSE(progress.SetPos(60, 100));
    EXPECT_EQ(m_window.m_reports, (std::vector<int64_t>{40, 60}));
    EXPECT_FALSE(m_window.m_bUsedPart);
}

TEST_F(ProgressDlgTest, WithoutWindowReportAnswersTheCancelledFlag)
{
    CProgressDlg progress;
    EXPECT_TRUE(progress.SetPos(1, 2));
    progress.m_bCancel = true;
    EXPECT_FALSE(progress.SetPos(2, 2));
    // The position is recorded even when the report answers stop.
    EXPECT_EQ(progress.m_nLastPos, 2);
}

// Without a window a stop scope's ask sets the object's cancelled flag at a report of its
// thread; scopes nest and the innermost decides, each has a number of its own, and another
// thread sees none of them.
TEST_F(ProgressDlgTest, WithoutWindowAStopScopeCancelsTheReportsOfItsThread)
{
    CProgressDlg progress;
    EXPECT_EQ(CProgressCancelScope::Current(), 0u);
    EXPECT_TRUE(progress.ReportPos(1, 0, false));
    bool outerAsks = false, innerAsks = false;
    // The flags are captured by reference, so flipping one later changes what the scope's question
    // answers at the next report.
    CProgressCancelScope outer([&] { return outerAsks; });
    const uint64_t outerNumber = CProgressCancelScope::Current();
    EXPECT_NE(outerNumber, 0u);
    {
        CProgressCancelScope inner([&] { return innerAsks; });
        EXPECT_NE(CProgressCancelScope::Current(), outerNumber);
        EXPECT_TRUE(progress.ReportPos(2, 0, false));
        EXPECT_TRUE(progress.Step());
        bool other = false;
        std::thread([&] { other = CProgressCancelScope::Asked() || CProgressCancelScope::Current() != 0; }).join();
        EXPECT_FALSE(other);
        // The outer call's stop is not the inner call's.
        outerAsks = true;
        EXPECT_TRUE(progress.CheckCancel());
        innerAsks = true;
        EXPECT_FALSE(progress.CheckCancel());
        EXPECT_TRUE(inner.Stopped());
        EXPECT_FALSE(outer.Stopped());
        EXPECT_TRUE(progress.m_bCancel);
    }
    EXPECT_EQ(CProgressCancelScope::Current(), outerNumber);
    // The inner stop left the object's flag set, and it would answer stop by itself. Clearing it
    // makes the next refusal the outer scope's doing.
    progress.m_bCancel = false;
    EXPECT_FALSE(progress.ReportPos(3, 0, false));
    EXPECT_TRUE(outer.Stopped());
    progress.m_bCancel = false;
    outerAsks = false;
    // A scope that has noted a stop doesn't keep stopping: with the flag cleared and its question
    // answering false, reports go on.
    EXPECT_TRUE(progress.ReportPos(4, 0, false));
}

// Without a window, an operation that disabled its cancel goes on whatever a stop scope asks,
// and the scope notes no stop: only a report that answered stop is one.
TEST_F(ProgressDlgTest, WithoutWindowADisabledCancelIsNoStop)
{
    CProgressDlg progress;
    progress.Begin(0, u"", false, false, false);
    // Asks for a stop every time, so each true answer below comes from the disabled cancel.
    CProgressCancelScope scope([] { return true; });
    progress.EnableCancel(false, false);
    EXPECT_TRUE(progress.ReportPos(1, 0, false));
    EXPECT_TRUE(progress.Step());
    EXPECT_TRUE(progress.CheckCancel());
    EXPECT_FALSE(scope.Stopped());
    EXPECT_FALSE(progress.m_bCancel);
    // A cancel already set waits too, until the cancel is enabled again.
    progress.m_bCancel = true;
    EXPECT_TRUE(progress.Step());
    EXPECT_FALSE(scope.Stopped());
    progress.EnableCancel(true, false);
    EXPECT_FALSE(progress.ReportPos(2, 0, false));
    EXPECT_TRUE(scope.Stopped());
    // A new start enables the cancel again.
    progress.EnableCancel(false, false);
    progress.Begin(0, u"", false, false, false);
    EXPECT_FALSE(progress.CheckCancel());
}

TEST_F(ProgressDlgTest, StartResetsCountsWhateverTheRunBeforeLeft)
{
    CProgressDlg progress;
    progress.m_nItems = 12345;
    // Leaves 99 as the last position, which the start has to replace.
    progress.SetPos(99, 100);
    progress.Start(20000, 7, 534, true);
    // -1 rather than 0, which keeps "nothing reported yet" distinct from a report at position 0.
    EXPECT_EQ(progress.m_nLastPos, -1);
    EXPECT_EQ(progress.m_nItems, 0);
    EXPECT_EQ(progress.m_nTotal, 7);
    EXPECT_EQ(progress.m_nInterval, 20000);
    EXPECT_EQ(progress.m_wMessage, 534);
    EXPECT_TRUE(progress.m_bFlag);
}

// Every operation of the progress object reaches the window's slot, the stage moving first;
// without a window the questions answer the cancelled flag.
TEST_F(ProgressDlgTest, EveryOperationReachesItsSlot)
{
    CProgressDlg::s_pWindow = &m_window;
    CProgressDlg progress;
    progress.Show();
    progress.SetText(u"a");
    progress.SaveText();
    progress.RestoreText();
    progress.EnableCancel(false, true);
    progress.ForceDiscardUndo();
    progress.SetFraction(123);
    m_window.m_bGoOn = false;
    EXPECT_FALSE(progress.Step());
    // The stage goes from 0 to 1 and back to 0, which gives the logged "NextStage 1" and
    // "PrevStage 0".
    progress.NextStage(5);
    progress.PrevStage();
    EXPECT_FALSE(progress.CheckCancel());
    progress.End();
    EXPECT_EQ(m_window.m_slots, (std::vector<std::string> {"Show", "SetText", "SaveText", "RestoreText", "EnableCancel",
                                                           "ForceDiscardUndo", "SetFraction 123", "Step", "NextStage 1",
                                                           "PrevStage 0", "CheckCancel"}));
    EXPECT_EQ(progress.m_nFraction, 123u);
    // This one entry is from the explicit end; the object is still alive, so its destructor has
    // added nothing.
    EXPECT_EQ(m_window.m_ended.size(), 1u);

    CProgressDlg::s_pWindow = nullptr;
    CProgressDlg alone;
    EXPECT_TRUE(alone.Step());
    EXPECT_TRUE(alone.CheckCancel());
    alone.m_bCancel = true;
    EXPECT_FALSE(alone.Step());
    EXPECT_FALSE(alone.CheckCancel());
}

}  // namespace
