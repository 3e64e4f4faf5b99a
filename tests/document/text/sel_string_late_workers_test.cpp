// The text of a large span when no pool worker comes (every worker busy and the threads
// started for the parts not yet run by the system, as on a loaded machine): the parts no
// worker took run on the waiting thread, without progress and with it, and a part run there
// reports as the waiting thread would and stops at a cancel.

#include "core/document/text/sel_string.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/progress_hooks.h"
#include "tests/document/workpool/late_workers.h"
#include "tests/support/document/test_doc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr int64_t Lines = 20000;
constexpr int64_t ReportLines = 100;
constexpr char16_t Unwritten = u'\x7F';

/// A progress that answers "stop" from its report number `stopAt` on (0: never).
class CStopAtReport : public CDocProgress {
public:
    explicit CStopAtReport(int stopAt) : m_nStopAt(stopAt) {}
    bool ReportPos(int64_t pos, int64_t total, bool usePart) override
    {
        CDocProgress::ReportPos(pos, total, usePart);
        ++m_nReports;
        return m_nStopAt == 0 || m_nReports < m_nStopAt;
    }
    int m_nStopAt;
    int m_nReports = 0;
};

struct CLateCase {
    const char* name;
    bool progress;
    /// The report that answers "stop" (0: none).
    int stopAt;
};

constexpr CLateCase Cases[] = {
    {"WithoutProgress", false, 0},
    {"WithProgress", true, 0},
    {"CancelledAtTheWaitersFirstReport", true, 1},
    {"CancelledAtTheSecondReportFromAPartTakenBack", true, 2},
};

class SelStringLateWorkersTest : public ::testing::TestWithParam<CLateCase> {
protected:
    void SetUp() override { m_nSavedThreads = g_nMaxThread; }
    void TearDown() override { g_nMaxThread = m_nSavedThreads; }
    int m_nSavedThreads = 1;
};

/// Copies the lines [0, Lines) with CR LF line ends by parts into buf; the status.
int32_t CopyWholeLines(CTestDoc& doc, std::u16string& buf, CDocProgress* progress)
{
    CGetSelStringData data;
    data.m_yFirst = 0;
    data.m_yRangeFirst = 0;
    data.m_yRangeLast = Lines;
    data.m_pOut = buf.data();
    data.m_pOutEnd = buf.data() + buf.size();
    data.m_nLineEnd = 2;
    data.m_pProgress = progress;
    data.m_nReportLines = ReportLines;
    data.m_nWaitStepMs = 1;
    return doc.GetSelStringLogicalBufMap(&data);
}

// Every part runs on the waiting thread (no worker comes), and the text is that of one
// part; with progress, a part taken back after the waiter's first report reports every 100
// lines, and a cancel there stops it and every later part. Before, a taken-back part ran
// to its end without a report, and the cancel at the second report copied every line.
TEST_P(SelStringLateWorkersTest, PartsNoWorkerTookRunOnTheWaiterAndReportAsItWould)
{
    const CLateCase& c = GetParam();
    CTestDoc doc;
    std::vector<std::u16string> texts{size_t(Lines)};
    for (int64_t i = 0; i < Lines; ++i)
        texts[size_t(i)] = u"L" + std::u16string(size_t(i % 7), char16_t(u'a' + i % 26));
    doc.AppendLines(texts, LineEndLf);
    std::u16string expected;
    // The document's last line has no line end.
    for (size_t i = 0; i < texts.size(); ++i)
        expected += texts[i] + (i + 1 < texts.size() ? u"\r\n" : u"");
    g_nMaxThread = 8;
    ASSERT_EQ(ov::detail::SelStringPartCount(&doc, Lines), 2);

    std::u16string buf(expected.size() + 1, Unwritten);
    CStopAtReport progress(c.stopAt);
    progress.Start(0, Lines, 0, false);
    int32_t status = 0;
    {
        ov::test::CLateWorkers late;
        status = CopyWholeLines(doc, buf, c.progress ? &progress : nullptr);
        EXPECT_GE(ov::test::CLateWorkers::LateStarts(), 1u) << "no worker was asked for";
    }
    const size_t written = size_t(std::find(buf.begin(), buf.end(), Unwritten) - buf.begin());
    EXPECT_EQ(std::count(buf.begin() + ptrdiff_t(written), buf.end(), Unwritten), ptrdiff_t(buf.size() - written))
        << "units written after a gap";
    EXPECT_EQ(buf.substr(0, written), expected.substr(0, written));
    if (c.stopAt == 0) {
        EXPECT_GE(status, 0);
        EXPECT_EQ(written, expected.size());
        if (c.progress) {
            EXPECT_GE(progress.m_nReports, 1) << "the waiter's step passed without a report";
        }
        return;
    }
    EXPECT_EQ(status, int32_t(0x80004004u)) << "the cancel did not stop the copy";
    EXPECT_EQ(progress.m_nReports, c.stopAt) << "a report after the cancel";
    // The waiter's report cancels before any part runs; the second report comes from the
    // first part taken back, after its first 100 lines.
    size_t wantWritten = 0;
    if (c.stopAt == 2)
        for (int64_t i = 0; i < ReportLines; ++i)
            wantWritten += texts[size_t(i)].size() + 2;
    EXPECT_EQ(written, wantWritten);
}

INSTANTIATE_TEST_SUITE_P(Roads, SelStringLateWorkersTest, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<CLateCase>& info) { return std::string(info.param.name); });

}  // namespace
