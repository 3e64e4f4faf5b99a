// The revision snapshot a bulk edit takes before it changes lines, when memory runs out
// while it collects the runs: on one thread and on the pool's threads alike the shortage
// escapes to the caller's scope and leaves the history as it was. (The view tests' allocator
// fails allocations on every thread, which the document tests' countdown does not.)

#include "core/document/doc_core.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/platform/no_memory.h"
#include "tests/support/document/test_doc.h"
#include "tests/view/alloc_failure.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

/// A document of `lines` records with empty texts, every other pair of lines marked changed:
/// a run starts every two lines, so each part of a parallel walk collects thousands of them.
void FillInPairs(CDocCore& doc, int64_t lines)
{
    doc.m_aLines.m_bSmall = 0;
    doc.m_aLines.m_nMaxSingle = 4096;
    ASSERT_TRUE(doc.m_aLines.InsertRange(0, lines));
    for (int64_t i = 0; i < lines; ++i) {
        CStrLine* rec = doc.RecordAt(i);
        rec->m_pText = &EmptyStrStruct;
        rec->m_wFlags = LineFlag::Held | ((i / 2) % 2 ? LineFlag::Changed : 0);
        rec->m_byFlags = LineEndLf;
    }
}

}  // namespace

TEST(RevisionRunsMemory, MemoryRunningOutWhileRunsAreCollectedEscapesToTheCallerOnEveryThreadCount)
{
    constexpr int64_t Lines = 2000000;
    const int savedThreads = g_nMaxThread;
    for (const int threads : {1, 2, 8, 15}) {
        SCOPED_TRACE(threads);
        g_nMaxThread = threads;
        CTestDoc doc;
        FillInPairs(doc, Lines);
        doc.m_nRevision = 5;
        bool returned = true;
        {
            // Each part's list of runs grows past this size; nothing else the walk allocates does.
            CFailLargeAllocations fail(128 * 1024);
            auto save = [&] { doc.SaveHistoryRevision(0, Lines); };
            returned = ov::CallCatchNoMemory(save);
        }
        EXPECT_FALSE(returned) << "the shortage reaches the caller's scope";
        EXPECT_TRUE(doc.m_UndoList.Empty()) << "no run of the failed snapshot is recorded";

        // With memory the same snapshot records one run every two lines, covering them all.
        doc.SaveHistoryRevision(0, Lines);
        ASSERT_EQ(doc.m_UndoList.Size(), size_t(Lines / 2));
        int64_t covered = 0;
        for (size_t k = 0; k < doc.m_UndoList.Size(); ++k) {
            const CHistoryRecord& r = doc.m_UndoList.m_aRecords[k];
            ASSERT_EQ(r.topY, covered);
            ASSERT_EQ(r.bottomY, covered + 2);
            ASSERT_EQ(r.revision, k % 2 ? RevisionModified : 5u);
            covered = r.bottomY;
        }
    }
    g_nMaxThread = savedThreads;
}
