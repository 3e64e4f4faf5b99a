// The multi-line layout in parts on the worker pool: seeded CSV texts whose quoted cells
// hold CR, LF and CR LF, escaped quotes, empty lines and broken quoting, cut into parts of
// a few lines so that part boundaries fall inside records, give the serial road's result
// word, messages, largest count, positions and joined text on 1, 2, 4 and 15 workers, in
// memory and read in place; a stop and an out-of-memory end mid-way change nothing.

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

using CPartsDoc = CSepLayoutTestDoc;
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

struct CPartsText {
    std::u16string text;
    std::string log;
};

CPartsText Generate(uint32_t seed)
{
    std::mt19937 rng(seed);
    const int cells = 2 + int(rng() % 4);
    const int records = 20 + int(rng() % 80);
    CPartsText t;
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

struct CAnswer {
    uint32_t result = 0;
    std::vector<std::string> messages;
    int32_t maxCount = 0;
    std::vector<int32_t> positions;
    std::vector<std::u16string> text;
    int64_t lines = 0;
    int64_t linesBefore = 0;
    /// Not compared: whether the parts road ran.
    int32_t partPasses = 0;
    friend bool operator==(const CAnswer& a, const CAnswer& b)
    {
        return a.result == b.result && a.messages == b.messages && a.maxCount == b.maxCount &&
               a.positions == b.positions && a.text == b.text && a.lines == b.lines &&
               a.linesBefore == b.linesBefore;
    }
};

std::ostream& operator<<(std::ostream& os, const CAnswer& a)
{
    os << "result " << a.result << " max " << a.maxCount << " lines " << a.lines << " msgs";
    for (const std::string& m : a.messages)
        os << " " << m;
    os << " pos";
    for (int32_t p : a.positions)
        os << " " << p;
    os << " text";
    for (const std::u16string& line : a.text)
        os << " [" << std::string(line.begin(), line.end()) << "]";
    return os;
}

struct CRun {
    int threads = 1;
    int64_t partLines = 3;
    uint32_t flags = 0x01;
    bool cancel = false;
    int64_t noMemoryLine = -1;
};

CAnswer LayOut(const CPartsText& t, EDocStorage storage, const CRun& how)
{
    CMaxThreads maxThreads(how.threads);
    CPartsDoc doc;
    std::unique_ptr<CTempTestFile> file;
    EXPECT_TRUE(FillDocument(doc, storage, t.text, file));
    doc.m_nCsvMode = 1;
    doc.m_nSepThreadLines = how.partLines;
    doc.m_progress.m_bCancel = how.cancel;
    SetSepLayoutNoMemoryLineForTest(how.noMemoryLine);
    const int64_t n = doc.GetLineCount();
    const int64_t passes = SepPartPassesForTest();
    std::vector<CDocValidatorMsg> msgs;
    CAnswer a;
    a.linesBefore = n;
    const std::vector<std::u16string> before = TextLines(doc);
    a.result = doc.AdjustSepPos2(0, n, 0, n, true, how.flags, -1, &doc.m_progress, &msgs);
    SetSepLayoutNoMemoryLineForTest(-1);
    for (const CDocValidatorMsg& m : msgs)
        a.messages.push_back(std::to_string(m.m_nId) + "@" + std::to_string(m.m_nLine) + ":" +
                             std::to_string(m.m_nColumn));
    a.maxCount = doc.m_nMaxSepCount;
    a.positions = doc.m_anSepPos;
    a.text = TextLines(doc);
    a.lines = doc.GetLineCount();
    a.partPasses = int32_t(SepPartPassesForTest() - passes);
    if (how.cancel) {
        EXPECT_EQ(a.text, before) << "a stopped layout joins nothing";
    }
    return a;
}

constexpr uint32_t Shards = 4, SeedsPerShard = 100;

class SepLayoutPartsSeeds : public ::testing::TestWithParam<uint32_t> {};

TEST_P(SepLayoutPartsSeeds, PartsGiveTheSerialAnswer)
{
    const uint32_t first = 1 + GetParam() * SeedsPerShard;
    int inParts = 0;
    for (uint32_t seed = first; seed < first + SeedsPerShard; ++seed) {
        const CPartsText t = Generate(seed);
        SCOPED_TRACE(t.log);
        const uint32_t flags = seed % 3 == 0 ? 0 : 0x01;
        const CAnswer serial = LayOut(t, EDocStorage::Memory, {1, 3, flags});
        ASSERT_NE(serial.lines, 0);
        EXPECT_EQ(serial.partPasses, 0) << "one worker: the serial road";
        for (const int threads : {2, 4, 15})
            for (const int64_t partLines : {int64_t(2), int64_t(3), int64_t(7)}) {
                const CAnswer parts = LayOut(t, EDocStorage::Memory, {threads, partLines, flags});
                ASSERT_EQ(parts, serial) << threads << " workers, parts of " << partLines;
                inParts += parts.partPasses > 0;
            }
        if (seed % 5 == 0) {
            ASSERT_EQ(LayOut(t, EDocStorage::Utf8File, {15, 3, flags}), LayOut(t, EDocStorage::Utf8File, {1, 3, flags}))
                << "UTF-8 read in place";
            ASSERT_EQ(LayOut(t, EDocStorage::Utf16File, {4, 2, flags}), LayOut(t, EDocStorage::Utf16File, {1, 2, flags}))
                << "UTF-16 read in place";
        }
    }
    EXPECT_GT(inParts, int(SeedsPerShard) * 9 / 2) << "most layouts took the parts road";
}

INSTANTIATE_TEST_SUITE_P(Shards, SepLayoutPartsSeeds, ::testing::Range(uint32_t(0), Shards),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             const uint32_t first = 1 + info.param * SeedsPerShard;
                             return "seeds_" + std::to_string(first) + "_" + std::to_string(first + SeedsPerShard - 1);
                         });

TEST(SepLayoutPartsTest, StopChangesNothing)
{
    for (uint32_t seed = 7; seed < 40; seed += 4) {
        const CPartsText t = Generate(seed);
        SCOPED_TRACE(t.log);
        const CAnswer serial = LayOut(t, EDocStorage::Memory, {1, 3, 0x01, true});
        const CAnswer parts = LayOut(t, EDocStorage::Memory, {15, 3, 0x01, true});
        EXPECT_EQ(parts.lines, parts.linesBefore) << "no record joined";
        EXPECT_EQ(parts.text, serial.text);
        EXPECT_EQ(parts.lines, serial.lines);
    }
}

TEST(SepLayoutPartsTest, OutOfMemoryInAPartGivesTheSerialAnswer)
{
    for (uint32_t seed = 5; seed < 60; seed += 6) {
        const CPartsText t = Generate(seed);
        SCOPED_TRACE(t.log);
        const CAnswer serial = LayOut(t, EDocStorage::Memory, {1, 3});
        for (const int64_t line : {serial.lines / 3, serial.lines / 2, serial.lines - 2})
            EXPECT_EQ(LayOut(t, EDocStorage::Memory, {15, 3, 0x01, false, line}), serial) << "no memory at " << line;
    }
}

}  // namespace
