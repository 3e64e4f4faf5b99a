// The filter run's progress, cancel and busy guard: the run begins and ends its progress
// operation on every way out, a cancel at the k-th report ends it with 0x80004004 and
// the guard free, a second run and a clear during a run paused by its progress object
// (a handshake, no sleeping) are refused or wait, and fuzzy conditions that can only
// match exactly are compiled as plain texts.

#include "core/runtime/config/host_fuzzy.h"
#include "tests/document/filter/filter_fixture.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace filter_test;

CFilterDlgItem Cond(std::u16string text, uint64_t flags = 0)
{
    CFilterDlgItem item;
    item.m_strFind = std::move(text);
    item.m_nFlags = flags | FilterItemEnabled;
    return item;
}

std::string Shown(const CDocCore& doc)
{
    std::string out;
    for (const bool hidden : HiddenBits(doc))
        out += hidden ? '0' : '1';
    return out;
}

/// A gate the test opens once; waiters block until then.
class CGate {
public:
    void Open()
    {
        std::lock_guard lock(m_mutex);
        m_bOpen = true;
        m_cv.notify_all();
    }
    void WaitOpen()
    {
        std::unique_lock lock(m_mutex);
        m_cv.wait(lock, [&] { return m_bOpen; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_bOpen = false;
};

/// A progress object that records its operation and, at its k-th report, runs an action
/// (cancel, or pause until the test lets it go on).
class CRecordingProgress : public CDocProgress {
public:
    void Begin(unsigned title, const char16_t* text, bool a, bool b, bool c) override
    {
        CDocProgress::Begin(title, text, a, b, c);
        ++m_nBegins;
    }
    void End() override { ++m_nEnds; }
    bool ReportPos(int64_t, int64_t, bool) override
    {
        if (++m_nReports != m_nAt)
            return true;
        if (m_bCancelAt)
            m_bCancel = true;
        m_onReport();
        return !m_bCancelAt;
    }
    int m_nAt = 1;
    bool m_bCancelAt = false;
    std::function<void()> m_onReport = [] {};
    int m_nBegins = 0, m_nEnds = 0, m_nReports = 0;
};

std::vector<std::u16string> Lines(int n)
{
    std::vector<std::u16string> lines;
    for (int i = 0; i < n; ++i)
        lines.push_back(i % 3 ? u"plain" : u"needle " + std::u16string(1, char16_t(u'a' + i % 26)));
    return lines;
}

TEST(FilterRunProgress, EveryRunBeginsAndEndsItsProgressWithMessage202)
{
    CTestDoc doc;
    doc.AppendLines(Lines(30));
    CRecordingProgress progress;
    CFilterRunSeams seams;
    seams.pProgress = &progress;
    doc.m_pFilterSeams = &seams;
    struct CCase {
        const char* name;
        std::vector<CFilterDlgItem> list;
        ov::HRESULT status;
    } cases[] = {
        {"a_pass", {Cond(u"needle")}, 0},
        {"no_usable_condition", {Cond(u""), Cond(u"")}, 0},
        {"an_expression_refused", {Cond(u"(", ovFindReplaceRegExp)}, ov::E_FAIL},
        {"a_range_refused", {Cond(u"nothing", ovExFindNumberRange)}, ov::E_FAIL},
    };
    int runs = 0;
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        int64_t count = 0;
        EXPECT_EQ(doc.FilterCSV(0, -1, &c.list, true, &count, nullptr, 0, nullptr), c.status);
        ++runs;
        EXPECT_EQ(progress.m_nBegins, runs);
        EXPECT_EQ(progress.m_nEnds, runs) << "the progress operation ended";
        EXPECT_EQ(progress.m_wMessage, 202);
        EXPECT_EQ(progress.m_nTotal, 30);
    }
    // Begin and end blocks: every boundary run ends what it began.
    const std::vector<CFilterDlgItem> blocks = {Cond(u"needle a", ovExFilterBegin), Cond(u"needle d", ovExFilterEnd)};
    int64_t count = 0, blockCount = 0;
    EXPECT_EQ(doc.FilterBeginEnd(0, -1, &blocks, false, &count, nullptr, &blockCount), 0);
    EXPECT_GT(progress.m_nBegins, runs);
    EXPECT_EQ(progress.m_nEnds, progress.m_nBegins);
}

/// The runs the guard and progress tests drive: a plain list, and begin and end blocks
/// (each "needle" line is a block of one line: begin and end at once).
const std::vector<CFilterDlgItem> NeedleList = {Cond(u"needle")};
const std::vector<CFilterDlgItem> NeedleBlocks = {Cond(u"needle", ovExFilterBegin), Cond(u"needle", ovExFilterEnd)};

ov::HRESULT RunNeedles(CTestDoc& doc, bool blocks, const std::vector<CFilterDlgItem>& list, int64_t* count)
{
    int64_t blockCount = 0;
    return blocks ? doc.FilterBeginEnd(0, -1, &list, false, count, nullptr, &blockCount)
                  : doc.FilterCSV(0, -1, &list, false, count, nullptr, 0, nullptr);
}

TEST(FilterRunProgress, ACancelAtTheKthReportStopsTheRunAndFreesTheGuard)
{
    for (const bool blocks : {false, true}) {
        for (const int k : {1, 2}) {
            for (const int workers : {1, 4}) {
                SCOPED_TRACE(std::string(blocks ? "blocks" : "plain") + " report " + std::to_string(k) + " workers " +
                             std::to_string(workers));
                CTestDoc doc;
                doc.AppendLines(Lines(200));
                doc.m_nFilterWorkersForTest = workers;
                doc.m_nFilterLinesForTest = 10;
                // Every worker waits at its start until the k-th report cancelled, so that
                // the reports come while the pass runs.
                CGate gate;
                doc.m_threadStart = [&](CParallelData*, CParallelSlot*) { gate.WaitOpen(); };
                CRecordingProgress progress;
                progress.m_nAt = k;
                progress.m_bCancelAt = true;
                progress.m_onReport = [&] { gate.Open(); };
                CFilterRunSeams seams;
                seams.pProgress = &progress;
                doc.m_pFilterSeams = &seams;
                int64_t count = 77;
                EXPECT_EQ(RunNeedles(doc, blocks, blocks ? NeedleBlocks : NeedleList, &count),
                          ov::HRESULT(0x80004004u));
                EXPECT_EQ(progress.m_nReports, k);
                EXPECT_EQ(count, 77) << "no count after a cancel";
                EXPECT_EQ(progress.m_nEnds, 1) << "the progress operation ended";
                EXPECT_TRUE(doc.m_Filter.m_aFilterItem.empty()) << "the compiled state is freed";
                EXPECT_TRUE(doc.m_Filter.m_bFilterBusy.TryRun().owns_lock()) << "the guard is free";
            }
        }
    }
}

// A run paused in its progress report holds the filter: a second run is refused and
// changes nothing, a clear waits for the run and takes effect after it, and a run tried
// while the clear waits is refused too; for plain lists and for begin and end blocks.
TEST(FilterRunProgress, ASecondRunIsRefusedAndAClearWaitsWhileARunIsPaused)
{
    for (const bool blocks : {false, true}) {
        SCOPED_TRACE(blocks ? "blocks" : "plain");
        CTestDoc doc;
        doc.AppendLines(Lines(60));
        doc.m_nFilterWorkersForTest = 2;
        doc.m_nFilterLinesForTest = 10;
        doc.m_Filter.m_aFilter = blocks ? NeedleBlocks : NeedleList;
        CGate paused, goOn;
        doc.m_threadStart = [&](CParallelData*, CParallelSlot*) { goOn.WaitOpen(); };
        CRecordingProgress progress;
        progress.m_onReport = [&] {
            paused.Open();
            goOn.WaitOpen();
        };
        CFilterRunSeams seams;
        seams.pProgress = &progress;
        doc.m_pFilterSeams = &seams;
        const std::string before = Shown(doc);
        int64_t firstCount = 0;
        ov::HRESULT firstStatus = 1;
        std::thread run([&] { firstStatus = RunNeedles(doc, blocks, doc.m_Filter.m_aFilter, &firstCount); });
        paused.WaitOpen();
        const std::vector<CFilterDlgItem> other =
            blocks ? std::vector<CFilterDlgItem>{Cond(u"plain", ovExFilterBegin), Cond(u"plain", ovExFilterEnd)}
                   : std::vector<CFilterDlgItem>{Cond(u"plain")};
        int64_t count = 77;
        EXPECT_EQ(RunNeedles(doc, blocks, other, &count), E_FILTER_BUSY);
        EXPECT_EQ(count, 77);
        EXPECT_EQ(Shown(doc), before) << "the refused run changed nothing";
        std::thread clear([&] { doc.ClearFilterConditions(false); });
        while (doc.m_Filter.m_bFilterBusy.Waiting() == 0)
            std::this_thread::yield();
        EXPECT_EQ(doc.m_Filter.m_aFilter.size(), blocks ? 2u : 1u) << "the clear waits for the run";
        EXPECT_EQ(RunNeedles(doc, blocks, other, &count), E_FILTER_BUSY) << "no run starts before a waiting clear";
        goOn.Open();
        run.join();
        clear.join();
        EXPECT_EQ(firstStatus, 0);
        EXPECT_EQ(firstCount, 20);
        EXPECT_TRUE(doc.m_Filter.m_aFilter.empty()) << "the clear took effect after the run";
        EXPECT_TRUE(doc.m_Filter.m_aFilterItem.empty());
        EXPECT_TRUE(doc.m_Filter.m_bFilterBusy.TryRun().owns_lock());
    }
}

/// The process's fuzzy settings for the length of a test.
class CFuzzyScope {
public:
    CFuzzyScope(uint32_t flags, int percent, int maxEdits) : m_saved(g_HostFuzzy)
    {
        g_HostFuzzy.m_nFlags = flags;
        g_HostFuzzy.m_nPercent = percent;
        g_HostFuzzy.m_nMaxEditDist = maxEdits;
    }
    ~CFuzzyScope() { g_HostFuzzy = m_saved; }

private:
    CFuzzyCore m_saved;
};

/// A document whose own progress object is the test's, as the window or a host gives one.
class CDocWithProgress : public CTestDoc {
public:
    CDocProgress* GetProgress() override { return m_pProgress; }
    CDocProgress* m_pProgress = nullptr;
};

/// A progress object that may run out of memory when its operation begins.
class CRaisingProgress : public CRecordingProgress {
public:
    void Begin(unsigned title, const char16_t* text, bool a, bool b, bool c) override
    {
        if (m_bRaise)
            ov::RaiseNoMemory();
        CRecordingProgress::Begin(title, text, a, b, c);
    }
    bool m_bRaise = false;
};

// The run reports to the document's own progress object when it has one (and to the
// seam's before it), and memory running out while the progress opens is the run's answer
// 0x8007000E with nothing changed and the guard free, through FilterCSV and through the
// begin/end blocks (whose every boundary run ends what it began).
TEST(FilterRunProgress, TheDocumentsProgressHearsTheRunAndMemoryRunningOutWhileItOpensIsOutOfMemory)
{
    struct CCase {
        const char* name;
        bool throughSeam;
        bool raise;
        bool blocks;
        ov::HRESULT status;
    } cases[] = {
        {"document_pass", false, false, false, 0},
        {"document_blocks", false, false, true, 0},
        {"document_begin_runs_out", false, true, false, ov::E_OUTOFMEMORY},
        {"document_blocks_begin_runs_out", false, true, true, ov::E_OUTOFMEMORY},
        {"seam_pass", true, false, false, 0},
        {"seam_begin_runs_out", true, true, false, ov::E_OUTOFMEMORY},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CDocWithProgress doc;
        doc.AppendLines(Lines(30));
        CRaisingProgress progress, other;
        progress.m_bRaise = c.raise;
        CFilterRunSeams seams;
        if (c.throughSeam) {
            seams.pProgress = &progress;
            doc.m_pFilterSeams = &seams;
            doc.m_pProgress = &other;
        } else {
            doc.m_pProgress = &progress;
        }
        const std::string before = Shown(doc);
        const std::vector<CFilterDlgItem> list =
            c.blocks ? std::vector<CFilterDlgItem>{Cond(u"needle a", ovExFilterBegin), Cond(u"needle d", ovExFilterEnd)}
                     : std::vector<CFilterDlgItem>{Cond(u"needle")};
        int64_t count = -1, blocks = 0;
        const ov::HRESULT status = c.blocks ? doc.FilterBeginEnd(0, -1, &list, true, &count, nullptr, &blocks)
                                            : doc.FilterCSV(0, -1, &list, true, &count, nullptr, 0, nullptr);
        EXPECT_EQ(status, c.status);
        if (c.raise) {
            EXPECT_EQ(progress.m_nBegins, 0);
        } else {
            if (c.blocks)
                EXPECT_GE(progress.m_nBegins, 1) << "the run reported to this progress object";
            else
                EXPECT_EQ(progress.m_nBegins, 1) << "the run reported to this progress object";
            EXPECT_EQ(progress.m_wMessage, 202);
        }
        EXPECT_EQ(progress.m_nEnds, progress.m_nBegins) << "the progress operation ended";
        EXPECT_EQ(other.m_nBegins, 0) << "the seam comes before the document's progress";
        EXPECT_TRUE(doc.m_Filter.m_bFilterBusy.TryRun().owns_lock()) << "the guard is free";
        if (c.status < 0) {
            EXPECT_EQ(Shown(doc), before) << "no line changes";
            EXPECT_TRUE(doc.m_Filter.m_aFilterItem.empty()) << "the compiled state is freed";
        } else {
            EXPECT_NE(Shown(doc), before);
        }
    }
}

TEST(FilterRunProgress, AFuzzyConditionThatCanOnlyMatchExactlyIsAPlainText)
{
    struct CCase {
        const char* name;
        uint32_t flags;
        int percent, maxEdits;
        std::u16string text;
        bool fuzzy;  // still fuzzy after compiling
    } cases[] = {
        {"percentage_off", 0, 75, 2, u"abcdefgh", false},
        {"no_edit_for_a_short_text", 0x4000, 75, 2, u"abc", false},
        {"edits_for_a_long_text", 0x4000, 75, 2, u"abcdefgh", true},
        {"no_edits_allowed", 0x4000, 75, 0, u"abcdefgh", false},
        {"a_normalisation_option", 0x1, 75, 2, u"abc", true},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CFuzzyScope scope(c.flags, c.percent, c.maxEdits);
        CTestDoc doc;
        doc.AppendLines({u"xx " + c.text, u"yy"});
        const std::vector<CFilterDlgItem> list = {Cond(c.text, ovExFindFuzzy), Cond(u"zz", ovFindNegative)};
        int64_t count = 0;
        ASSERT_EQ(doc.FilterCSV(0, -1, &list, false, &count, nullptr, 0, nullptr), 0);
        ASSERT_EQ(doc.m_Filter.m_aFilterItem.size(), 2u);
        EXPECT_EQ((doc.m_Filter.m_aFilterItem[0].m_nFlags & ovExFindFuzzy) != 0, c.fuzzy);
        EXPECT_EQ(Shown(doc)[0], '1');
        if (!c.fuzzy) {
            EXPECT_EQ(Shown(doc), "10") << "a plain text";
        }
    }
}

}  // namespace
