// The batch find's workers when no pool worker comes (every worker busy and the threads
// started for the helpers not yet run by the system, as on a loaded machine): the driver
// walks every worker's lines itself, finds what a run with helpers finds, and takes back
// the helpers it handed out, so none is left queued after the search.

#include "core/document/find/find_multi.h"
#include "core/document/workpool/work_pool.h"
#include "core/search/multi/find_multi_regex.h"
#include "tests/document/find/find_model.h"
#include "tests/document/workpool/late_workers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

TEST(FindMultiLateWorkersTest, TheDriverSearchesAloneAndLeavesNoHelperQueued)
{
    constexpr int64_t Lines = 20000;
    std::vector<find_model::CLine> lines(static_cast<size_t>(Lines));
    for (find_model::CLine& line : lines)
        line.text = u"line";
    lines[19000].text = u"a needle";
    lines[19500].text = u"needle b";
    ov::multi::CFindSimpleBatch batch;
    ASSERT_TRUE(ov::multi::MakeFindSimpleBatch({{u"needle", true, false}}, batch));
    for (const bool forward : {true, false}) {
        SCOPED_TRACE(forward ? "forward" : "backward");
        CTestDoc doc;
        find_model::Fill(doc, lines, false);
        CFindMultiData data;
        // A helper from the first line on, one more every round of the workers' lines.
        data.m_nHelperEvery = 1;
        data.m_nHelperAfter = 0;
        data.m_nFlags = forward ? ovFindNext : 0;
        data.m_nEndLine = Lines;
        data.m_nThreads = 4;
        data.m_pFindLists = batch.m_aLists;
        ov::HRESULT status = 1;
        int queuedBefore = 0, queuedAfter = 0;
        {
            ov::test::CLateWorkers late;
            // Every worker takes its gate item (each is idle or ends what it runs), and then
            // nothing is queued; a minute is the patience for a pool that never empties.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while ((queuedBefore = ov::QueuedWorkCount()) != 0 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
            ASSERT_EQ(queuedBefore, 0) << "the workers did not take their gate items in a minute";
            status = RunFindMultiWorkers(&doc, data);
            queuedAfter = ov::QueuedWorkCount();
            EXPECT_GE(ov::test::CLateWorkers::LateStarts(), 1u) << "no helper was handed out";
        }
        EXPECT_EQ(status, 0);
        EXPECT_EQ(data.m_nFoundLine, forward ? 19000 : 19500);
        EXPECT_EQ(data.m_nFoundCol, forward ? 2 : 0);
        EXPECT_EQ(queuedAfter, queuedBefore) << "helpers of the search were left queued";
    }
}

}  // namespace
