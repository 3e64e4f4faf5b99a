// The width of a long line measured in parts on the worker pool when no worker comes (every
// worker busy and the threads started for the parts not yet run by the system, as on a
// loaded machine, or a worker whose wake was lost): the parts no worker took run on the
// waiting thread, and the width is the serial one.

#include "core/document/layout/column_measure.h"
#include "core/runtime/host/core_globals.h"
#include "tests/document/workpool/late_workers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ColumnWidthLateWorkers, PartsNoWorkerTookAreMeasuredOnTheWaitingThread)
{
    std::u16string text;
    for (int i = 0; text.size() < 1200001; ++i)
        text += (i % 3 == 0) ? std::u16string(u"\xD83D\xDE00") : (i % 3 == 1) ? std::u16string(u"e\x0301") : u"x";
    const char16_t* b = text.c_str();
    const char16_t* e = b + text.size();
    const int cluster = GetStringWidthNormal<true>(b, e);
    const int plain = GetStringWidthNormal<false>(b, e);
    const int saved = g_nMaxThread;
    g_nMaxThread = 8;
    int clusterParts = 0, plainParts = 0;
    {
        ov::test::CLateWorkers late;
        clusterParts = GetStringWidth<true>(b, e);
        plainParts = GetStringWidth<false>(b, e);
        EXPECT_GE(ov::test::CLateWorkers::LateStarts(), 1u) << "no worker was asked for";
    }
    g_nMaxThread = saved;
    EXPECT_EQ(clusterParts, cluster);
    EXPECT_EQ(plainParts, plain);
}

}  // namespace
