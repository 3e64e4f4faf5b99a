// The part task of the selection-text gatherer: each part writes its window and counts
// itself finished; a task the pool refuses runs on the caller's thread at once.

#include "core/document/text/sel_string.h"
#include "core/document/text/sel_string_part_task.h"
#include "core/document/workpool/work_pool.h"
#include "tests/support/document/test_doc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

bool RefuseEveryTask(void (*)(void*), void*)
{
    return false;
}

TEST(SelStringPartTaskTest, PartsRunOnTheCallerWhenThePoolRefuses)
{
    for (const bool refuse : {true, false}) {
        SCOPED_TRACE(refuse);
        CTestDoc doc;
        doc.AppendLines({u"ab", u"cde", u"f"}, LineEndNone);
        for (int64_t i = 0; i < 3; ++i)
            doc.RecordAt(i)->SetLineEnd(LineEndNone);
        std::u16string out(16, u'.');
        CGetSelStringData data;
        data.m_yRangeFirst = 0;
        data.m_yRangeLast = 3;
        data.m_yRangeEnd = 3;
        data.m_pOut = out.data();
        data.m_pOutEnd = out.data() + out.size();
        CGetSelStringUniqData parts[3];
        CSelStringPartTask tasks[3];
        CSelStringPartWait wait;
        const int starts[] = {0, 2, 5, 6};
        for (int k = 0; k < 3; ++k) {
            parts[k].Initialize(&doc, &data);
            parts[k].m_yFirst = k;
            parts[k].m_yLast = k + 1;
            parts[k].m_pOut = out.data() + starts[k];
            parts[k].m_pOutEnd = out.data() + starts[k + 1];
            tasks[k] = CSelStringPartTask{&doc, &data, &parts[k], &wait, 1};
        }
        const ov::WorkerStarter old = refuse ? ov::SetWorkerStarter(&RefuseEveryTask) : nullptr;
        int taken = 0;
        for (int k = 1; k < 3; ++k)
            taken += SubmitSelStringPartTask(&tasks[k]) ? 1 : 0;
        GetSelStringPartTask(&tasks[0]);
        if (refuse)
            ov::SetWorkerStarter(old);
        {
            // A task the pool did not take ran at once on this thread.
            std::lock_guard<std::mutex> lock(wait.m_mutex);
            EXPECT_GE(wait.m_nFinished, 1 + (2 - taken));
        }
        WaitSelStringParts(wait, tasks, 3);
        for (const CSelStringPartTask& t : tasks)
            EXPECT_GE(t.m_nStatus, 0);
        EXPECT_EQ(out.substr(0, 6), u"abcdef");
    }
}

}  // namespace
