// The counting protocol: clock reads once per interval, reports at most every
// 500 ms, cancellation noticed. The clock is a script; nothing sleeps.

#include "core/runtime/lines/progress_counter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int32_t AbortedStatus = static_cast<int32_t>(0x80004004u);

// A clock that advances by a fixed step at every read.
int64_t g_nowMs = 0;
int64_t g_stepMs = 0;
int g_nReads = 0;
int64_t ScriptedClock()
{
    ++g_nReads;
    g_nowMs += g_stepMs;
    return g_nowMs;
}

void ResetClock(int64_t stepMs)
{
    g_nowMs = 0;
    g_stepMs = stepMs;
    g_nReads = 0;
}

struct CReport {
    int64_t pos;
    int64_t total;
    bool usePart;
};

// Records reports; its reporting operation stores the time as the real one does.
class CRecordingProgress : public CDocProgress {
public:
    bool ReportPos(int64_t pos, int64_t total, bool usePart) override
    {
        m_reports.push_back({pos, total, usePart});
        m_nLastPos = pos;
        m_nLastTime = g_nowMs;
        return m_reports.size() != m_nCancelAtReport;
    }
    std::vector<CReport> m_reports;
    size_t m_nCancelAtReport = 0; // 1-based report that answers "cancel"; 0 never
};

// A loop that honours cancellation, as the core's long loops do.
int32_t CountedLoop(CDocProgress& progress, int64_t nItems)
{
    ov::CProgressCounter counter(progress, ScriptedClock);
    for (int64_t i = 0; i < nItems; ++i) {
        if (!counter.Step(i, nItems))
            return AbortedStatus;
    }
    return 0;
}

TEST(ProgressCounter, StartResetsWhateverTheRunBeforeLeft)
{
    CRecordingProgress progress;
    progress.Start(10, 100, 534, false);
    ResetClock(1000);
    EXPECT_EQ(CountedLoop(progress, 35), 0);
    EXPECT_NE(progress.m_nLastPos, -1);
    EXPECT_EQ(progress.Start(20000, 7, 534, true), &progress);
    EXPECT_EQ(progress.m_nLastPos, -1);
    EXPECT_EQ(progress.m_nItems, 0);
    EXPECT_EQ(progress.m_nInterval, 20000);
    EXPECT_EQ(progress.m_nTotal, 7);
    EXPECT_EQ(progress.m_wMessage, 534);
    EXPECT_TRUE(progress.m_bFlag);
}

TEST(ProgressCounter, ClockReadsAndReports)
{
    struct CCase {
        const char* name;
        int32_t nInterval;
        int64_t nItems;
        int64_t stepMs;    // clock advance per read
        int64_t nLastTime; // time of the last report before the loop
        int nReads;
        size_t nReports;
    };
    const CCase cases[] = {
        {"below_one_interval_never_reads", 20000, 19999, 1000, 0, 0, 0},
        {"one_interval_reads_once", 20000, 20000, 1000, 0, 1, 1},
        {"two_checks_within_500ms_give_one_report", 20000, 40000, 300, -200, 2, 1},
        {"no_report_before_500ms", 20000, 40000, 200, 0, 2, 0},
        {"exactly_500ms_reports", 100, 300, 500, 0, 3, 3},
        {"499ms_apart_reports_every_other_check", 100, 600, 499, 0, 6, 3},
        {"interval_zero_never_reads", 0, 100000, 1000, 0, 0, 0},
        {"interval_minus_one_reads_every_item", -1, 10, 250, 0, 10, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CRecordingProgress progress;
        progress.Start(c.nInterval, c.nItems, 534, false);
        progress.m_nLastTime = c.nLastTime;
        ResetClock(c.stepMs);
        EXPECT_EQ(CountedLoop(progress, c.nItems), 0);
        EXPECT_EQ(g_nReads, c.nReads);
        EXPECT_EQ(progress.m_reports.size(), c.nReports);
        EXPECT_EQ(progress.m_nItems, c.nItems);
        for (const auto& r : progress.m_reports) {
            EXPECT_EQ(r.total, c.nItems);
            EXPECT_FALSE(r.usePart);
        }
    }
}

TEST(ProgressCounter, ReportsThePositionOfTheCheckedItem)
{
    CRecordingProgress progress;
    progress.Start(1000, 5000, 534, false);
    ResetClock(600);
    EXPECT_EQ(CountedLoop(progress, 5000), 0);
    ASSERT_EQ(progress.m_reports.size(), 5u);
    EXPECT_EQ(progress.m_reports[0].pos, 999);
    EXPECT_EQ(progress.m_reports[4].pos, 4999);
}

TEST(ProgressCounter, CancelStopsALoopThatHonoursIt)
{
    CRecordingProgress progress;
    progress.m_nCancelAtReport = 2;
    progress.Start(100, 1000, 534, false);
    ResetClock(500);
    EXPECT_EQ(CountedLoop(progress, 1000), AbortedStatus);
    EXPECT_EQ(progress.m_reports.size(), 2u);
    EXPECT_EQ(progress.m_nItems, 200);
}

TEST(ProgressCounter, ALaterLoopKeepsTheMultiplesOfTheRun)
{
    CRecordingProgress progress;
    progress.Start(1000, 3000, 534, false);
    ResetClock(1000);
    EXPECT_EQ(CountedLoop(progress, 1500), 0);
    EXPECT_EQ(g_nReads, 1);
    // The second loop continues at item 1500: its first check is the 2000th item.
    EXPECT_EQ(CountedLoop(progress, 499), 0);
    EXPECT_EQ(g_nReads, 1);
    EXPECT_EQ(CountedLoop(progress, 1), 0);
    EXPECT_EQ(g_nReads, 2);
    EXPECT_EQ(progress.m_nItems, 2000);
}

} // namespace

namespace {

TEST(ProgressCounter, ItemsCountedAtOnceCheckWhereStepsOneByOneWould)
{
    // Batches of items against the same items stepped one by one: the same item count, and
    // a clock read (one) exactly in the batches where a single step would read it. Interval
    // 0 never reads the clock.
    const int intervals[] = {0, -1, 1, 3, 1000};
    const int64_t batches[] = {1, 2, 3, 4, 7, 999, 1000, 1001, 2999};
    for (const int interval : intervals) {
        for (const int64_t batch : batches) {
            SCOPED_TRACE(testing::Message() << "interval " << interval << ", batches of " << batch);
            CRecordingProgress one, many;
            one.Start(interval, 0, 534, false);
            many.Start(interval, 0, 534, false);
            // A count the run before left: the checks fall on multiples of the interval.
            one.m_nItems = many.m_nItems = 5;
            ResetClock(0);
            ov::CProgressCounter stepped(one, ScriptedClock);
            ov::CProgressCounter counted(many, ScriptedClock);
            for (int round = 0; round < 12; ++round) {
                const int64_t n = batch + round % 3;
                int before = g_nReads;
                for (int64_t i = 0; i < n; ++i)
                    ASSERT_TRUE(stepped.Step(0, 0));
                const bool wantRead = g_nReads > before;
                before = g_nReads;
                ASSERT_TRUE(counted.StepMany(n, 0, 0));
                EXPECT_EQ(g_nReads - before, wantRead ? 1 : 0) << "round " << round;
                EXPECT_EQ(many.m_nItems, one.m_nItems);
                EXPECT_EQ(counted.ItemsBeforeCheck(), stepped.ItemsBeforeCheck());
            }
            if (interval == 0) {
                EXPECT_EQ(g_nReads, 0);
            }
        }
    }
}

TEST(ProgressCounter, ItemsCountedAtOnceReportAndSeeACancel)
{
    CRecordingProgress progress;
    progress.Start(100, 0, 534, false);
    progress.m_nCancelAtReport = 2;
    ResetClock(600);
    ov::CProgressCounter counter(progress, ScriptedClock);
    EXPECT_TRUE(counter.StepMany(50, 1, 9));    // no check
    EXPECT_TRUE(counter.StepMany(250, 2, 9));   // checks at 100, 200 and 300: one report
    ASSERT_EQ(progress.m_reports.size(), 1u);
    EXPECT_EQ(progress.m_reports[0].pos, 2);
    EXPECT_TRUE(counter.StepMany(99, 3, 9));    // up to 399: no check
    EXPECT_FALSE(counter.StepMany(1, 4, 9));    // the check at 400 answers cancel
    ASSERT_EQ(progress.m_reports.size(), 2u);
    EXPECT_EQ(progress.m_reports[1].pos, 4);
    EXPECT_EQ(progress.m_nItems, 400);
}

}  // namespace
