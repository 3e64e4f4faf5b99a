// The multi-line layout in slices on the worker pool: seeded CSV texts whose quoted cells
// hold CR, LF and CR LF, escaped quotes, empty lines and broken quoting, cut into slices of
// a few lines so that slice boundaries fall inside records, give the serial road's result
// word, messages, largest count, positions and joined text on 1, 2, 4 and 15 workers, in
// memory, read in place and from the temporary line file, with a small message limit; a
// stop mid-way changes nothing and an out-of-memory end falls back to the serial road.

#include "core/document/csv/validate_run.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/progress_hooks.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/document/sep_layout_doc.h"
#include "tests/support/document/edit_driver.h"
#include "tests/support/document/test_doc.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using CSlicesDoc = CSepLayoutTestDoc;
using CMaxThreads = CSepMaxThreads;

/// One cell: plain, quoted with a separator, escaped quotes, line breaks of every kind
/// inside quotes, or (rarely) broken quoting.
std::u16string Cell(std::mt19937& rng)
{
    static const char16_t* const Breaks[] = {u"\n", u"\r", u"\r\n"};
    switch (rng() % 10) {
    case 0: return u"";
    case 1: return u"\"a,b\"";
    case 2: return u"\"q\"\"q\"";
    case 3:
    case 4: {
        std::u16string cell = u"\"x";
        const int breaks = 1 + int(rng() % 3);
        for (int i = 0; i < breaks; ++i)
            cell += std::u16string(Breaks[rng() % 3]) + (rng() % 3 == 0 ? u"" : u"y\"\"z");
        return cell + u"\"";
    }
    case 5: return rng() % 8 == 0 ? u"x\"y" : u"plain";
    default: return u"c" + std::u16string(size_t(rng() % 4), u'w');
    }
}

struct CSlicesText {
    std::u16string text;
    std::string log;
};

CSlicesText Generate(uint32_t seed)
{
    std::mt19937 rng(seed);
    const int cells = 2 + int(rng() % 4);
    const int records = 20 + int(rng() % 80);
    CSlicesText t;
    for (int r = 0; r < records; ++r) {
        const int count = rng() % 12 == 0 ? cells + 1 : cells;
        for (int c = 0; c < count; ++c)
            t.text += (c ? u"," : u"") + Cell(rng);
        if (rng() % 15 == 0)
            t.text += u"\"unclosed";
        t.text += rng() % 2 ? u"\r\n" : u"\n";
        if (rng() % 10 == 0)
            t.text += u"\n";  // an empty line
    }
    std::ostringstream log;
    log << "seed " << seed << " cells " << cells << " records " << records;
    t.log = log.str();
    return t;
}

struct CAnswer : CSepLayoutAnswer {
    int64_t lines = 0;
    int64_t linesBefore = 0;
    /// Not compared: whether the slices road ran, fell back, and the undo history.
    int32_t slicePasses = 0;
    int32_t fallbacks = 0;
    bool undoEmpty = true;
    friend bool operator==(const CAnswer& a, const CAnswer& b)
    {
        return static_cast<const CSepLayoutAnswer&>(a) == static_cast<const CSepLayoutAnswer&>(b) &&
               a.lines == b.lines && a.linesBefore == b.linesBefore;
    }
};

struct CRun {
    int threads = 1;
    int64_t sliceLines = 3;
    uint32_t flags = 0x01;
    bool cancel = false;
    int64_t noMemoryLine = -1;
    int64_t stopLine = -1;
    size_t messageLimit = 100;
};

CAnswer LayOut(const CSlicesText& t, EDocStorage storage, const CRun& how)
{
    CMaxThreads maxThreads(how.threads);
    CSlicesDoc doc;
    std::unique_ptr<CTempTestFile> file;
    EXPECT_TRUE(FillDocument(doc, storage, t.text, file));
    doc.m_nCsvMode = 1;
    doc.m_nSepThreadLines = how.sliceLines;
    doc.m_nValidatorMsgLimit = how.messageLimit;
    doc.m_progress.m_bCancel = how.cancel;
    SetSepSliceNoMemoryLineForTest(how.noMemoryLine);
    SetSepSliceStopLineForTest(how.stopLine);
    const int64_t n = doc.GetLineCount();
    const int64_t passes = SepSlicePassesForTest();
    const int64_t fallbacks = SepSliceFallbacksForTest();
    std::vector<CDocValidatorMsg> msgs;
    CAnswer a;
    a.linesBefore = n;
    const std::vector<std::u16string> before = TextLines(doc);
    a.result = doc.AdjustSepPos2(0, n, 0, n, true, how.flags, -1, &doc.m_progress, &msgs);
    SetSepSliceNoMemoryLineForTest(-1);
    SetSepSliceStopLineForTest(-1);
    for (const CDocValidatorMsg& m : msgs)
        a.messages.push_back({m.m_nId, m.m_nLine, m.m_nColumn});
    a.maxCount = doc.m_nMaxSepCount;
    a.positions = doc.m_anSepPos;
    a.text = TextLines(doc);
    a.lines = doc.GetLineCount();
    a.slicePasses = int32_t(SepSlicePassesForTest() - passes);
    a.fallbacks = int32_t(SepSliceFallbacksForTest() - fallbacks);
    a.undoEmpty = doc.IsUndoEmpty();
    if (how.cancel) {
        EXPECT_EQ(a.text, before) << "a stopped layout joins nothing";
    }
    return a;
}

constexpr uint32_t Shards = 4, SeedsPerShard = 100;

class SepLayoutSlicesSeeds : public ::testing::TestWithParam<uint32_t> {};

TEST_P(SepLayoutSlicesSeeds, SlicesGiveTheSerialAnswer)
{
    const uint32_t first = 1 + GetParam() * SeedsPerShard;
    int inSlices = 0;
    for (uint32_t seed = first; seed < first + SeedsPerShard; ++seed) {
        const CSlicesText t = Generate(seed);
        SCOPED_TRACE(t.log);
        const uint32_t flags = seed % 3 == 0 ? 0 : 0x01;
        const CAnswer serial = LayOut(t, EDocStorage::Memory, {1, 3, flags});
        ASSERT_NE(serial.lines, 0);
        EXPECT_EQ(serial.slicePasses, 0) << "one worker: the serial road";
        for (const int threads : {2, 4, 15})
            for (const int64_t sliceLines : {int64_t(2), int64_t(3), int64_t(7)}) {
                const CAnswer slices = LayOut(t, EDocStorage::Memory, {threads, sliceLines, flags});
                ASSERT_EQ(slices, serial) << threads << " workers, slices of " << sliceLines;
                inSlices += slices.slicePasses > 0;
            }
        if (seed % 5 == 0) {
            ASSERT_EQ(LayOut(t, EDocStorage::Utf8File, {15, 3, flags}), LayOut(t, EDocStorage::Utf8File, {1, 3, flags}))
                << "UTF-8 read in place";
            ASSERT_EQ(LayOut(t, EDocStorage::Utf16File, {4, 2, flags}), LayOut(t, EDocStorage::Utf16File, {1, 2, flags}))
                << "UTF-16 read in place";
            ASSERT_EQ(LayOut(t, EDocStorage::TempFile, {4, 3, flags}), LayOut(t, EDocStorage::TempFile, {1, 3, flags}))
                << "the temporary line file";
            CRun limited{15, 2, flags};
            limited.messageLimit = 3;
            CRun limitedSerial = limited;
            limitedSerial.threads = 1;
            ASSERT_EQ(LayOut(t, EDocStorage::Memory, limited), LayOut(t, EDocStorage::Memory, limitedSerial))
                << "a message limit of 3";
        }
    }
    EXPECT_GT(inSlices, int(SeedsPerShard) * 9 / 2) << "most layouts took the slices road";
}

INSTANTIATE_TEST_SUITE_P(Shards, SepLayoutSlicesSeeds, ::testing::Range(uint32_t(0), Shards),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             const uint32_t first = 1 + info.param * SeedsPerShard;
                             return "seeds_" + std::to_string(first) + "_" + std::to_string(first + SeedsPerShard - 1);
                         });

// A Stop given while the slices run (one of them reaches the stop line and stops them all)
// gives the stopped word and changes nothing: no record joined, no undo step.
TEST(SepLayoutSlicesTest, StopWhileTheSlicesRunChangesNothing)
{
    int stoppedInSlices = 0;
    for (uint32_t seed = 7; seed < 60; seed += 4) {
        const CSlicesText t = Generate(seed);
        SCOPED_TRACE(t.log);
        const CAnswer serial = LayOut(t, EDocStorage::Memory, {1, 3});
        const CAnswer whole = LayOut(t, EDocStorage::Memory, {15, 3});
        if (whole.slicePasses == 0)
            continue;  // no record ran over lines early enough for the slices road
        CRun stopped{15, 3};
        stopped.stopLine = serial.linesBefore - 2;
        const CAnswer a = LayOut(t, EDocStorage::Memory, stopped);
        EXPECT_TRUE(a.result & SepResult::Stopped) << a;
        EXPECT_EQ(a.slicePasses, 0) << "nothing taken from the slices";
        EXPECT_EQ(a.lines, a.linesBefore) << "no record joined";
        EXPECT_TRUE(a.undoEmpty);
        ++stoppedInSlices;
    }
    EXPECT_GT(stoppedInSlices, 5);
}

TEST(SepLayoutSlicesTest, CancelledBeforeTheRunChangesNothing)
{
    for (uint32_t seed = 7; seed < 40; seed += 4) {
        const CSlicesText t = Generate(seed);
        SCOPED_TRACE(t.log);
        const CAnswer slices = LayOut(t, EDocStorage::Memory, {15, 3, 0x01, true});
        EXPECT_EQ(slices.lines, slices.linesBefore) << "no record joined";
        EXPECT_TRUE(slices.undoEmpty);
    }
}

// Out of memory in a slice: the pass falls back to one thread, whose answer is the serial one.
TEST(SepLayoutSlicesTest, OutOfMemoryInASliceFallsBackToTheSerialAnswer)
{
    int fellBack = 0;
    for (uint32_t seed = 5; seed < 60; seed += 6) {
        const CSlicesText t = Generate(seed);
        SCOPED_TRACE(t.log);
        const CAnswer serial = LayOut(t, EDocStorage::Memory, {1, 3});
        for (const int64_t line : {serial.linesBefore / 3, serial.linesBefore / 2, serial.linesBefore - 2}) {
            const CAnswer a = LayOut(t, EDocStorage::Memory, {15, 3, 0x01, false, line});
            EXPECT_EQ(a, serial) << "no memory at " << line;
            EXPECT_EQ(a.slicePasses + a.fallbacks, LayOut(t, EDocStorage::Memory, {15, 3}).slicePasses)
                << "each slices pass either ran or fell back";
            fellBack += a.fallbacks;
        }
    }
    EXPECT_GT(fellBack, 5) << "the slices road started and fell back";
}

}  // namespace
