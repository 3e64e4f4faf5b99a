// The extract pass over lines in memory: matched texts equal the hits select all finds in
// every plain mode, file names only stop at the first matching line, ranges and column
// restrictions, regular expressions with their replacement texts, and the faults: a file
// name the job refuses, a column restriction without separated values.

#include "tests/document/replace/collect_support.h"

#include "tests/document/join/alloc_countdown.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using namespace collect_test;
using find_model::CLine;

/// A job that writes into a string.
struct CJob {
    explicit CJob(uint8_t kind)
    {
        info.m_nKind = kind;
        info.m_bToString = 1;
        info.m_pHeap = &heap;
    }
    CHistoryHeap heap;
    CExtractInfo info;
};

TEST(StMemExtractTest, MatchedTextsEqualTheHitsOfSelectAll)
{
    static const char16_t* const Units[] = {u"a", u"A", u"b", u" ", u"ab"};
    for (const uint64_t mode : {uint64_t(0), ovFindReplaceCase, ovFindReplaceOnlyWord,
                                ovFindReplaceCase | ovFindReplaceOnlyWord,
                                ovFindReplaceCase | ovFindReplaceRegExp}) {
        for (uint32_t seed = 1; seed <= 40; ++seed) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " seed " << seed);
            std::mt19937 rng(seed);
            std::vector<CLine> lines(size_t(1 + rng() % 9));
            for (CLine& line : lines) {
                for (int i = int(rng() % 8); i > 0; --i)
                    line.text += Units[rng() % 5];
                line.hidden = rng() % 5 == 0;
            }
            lines.back().kind = LineEndNone;
            find_model::CFindDoc doc;
            find_model::Fill(doc, lines, true);
            const std::u16string find = (rng() % 2) ? u"ab" : u"a";
            CRunner runner(doc);
            const CRun select = runner.Run({find, mode | ovFindSelectAll});
            ASSERT_EQ(select.status, 0);
            std::u16string want;
            for (const CRange& r : select.ranges)
                want += std::u16string(doc.RecordAt(r.y)->GetText() + r.xStart, size_t(r.xEnd - r.xStart)) + u"\r\n";
            const std::vector<uint8_t> marks = Flags(doc, LINE_FIND_MARK);
            ClearMarks(doc);
            CJob job(ExtractMatchedOnly);
            CAsk ask{find, mode};
            ask.extract = &job.info;
            const CRun run = runner.Run(ask);
            ASSERT_EQ(run.status, 0);
            EXPECT_EQ(job.info.m_strOutput, want);
            EXPECT_EQ(run.found, int64_t(select.ranges.size()));
            EXPECT_EQ(Flags(doc, LINE_FIND_MARK), marks);
            EXPECT_EQ(doc.m_bFoundLines.load(), select.ranges.empty() ? 0 : 1);
        }
    }
}

TEST(StMemExtractTest, EdgeCases)
{
    // File names only: one item at the first matching line, no mark, no count.
    for (const bool match : {true, false}) {
        find_model::CFindDoc doc;
        find_model::Fill(doc, Lines({u"x", u"ab", u"ab", u"ab"}), false);
        doc.m_strPath = u"/data/file.txt";
        CJob job(ExtractFileNamesOnly);
        CRunner runner(doc);
        CAsk ask{match ? u"ab" : u"zz", ovFindReplaceCase};
        ask.extract = &job.info;
        const CRun run = runner.Run(ask);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(job.info.m_strOutput, match ? std::u16string(u"/data/file.txt") +
                                                    (doc.m_byDefReturnType == LineEndCrLf ? u"\r\n" : u"\n")
                                              : u"");
        EXPECT_EQ(run.resultLines, 0);
        EXPECT_EQ(Flags(doc, LINE_FIND_MARK), (std::vector<uint8_t>(4, 0)));
    }
    // Matched text, mode 4, "aa" over "aaaa": two items, two found, one line.
    {
        find_model::CFindDoc doc;
        find_model::Fill(doc, Lines({u"aaaa", u"b"}), false);
        CJob job(ExtractMatchedOnly);
        CRunner runner(doc);
        CAsk ask{u"aa", ovFindReplaceCase};
        ask.extract = &job.info;
        const CRun run = runner.Run(ask);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(job.info.m_strOutput, u"aa\r\naa\r\n");
        EXPECT_EQ(run.found, 2);
        EXPECT_EQ(run.resultLines, 1);
    }
    // A stream range from column 3 of its first line: the hit at column 1 gives no item.
    {
        find_model::CFindDoc doc;
        find_model::Fill(doc, Lines({u"xaxxa", u"a"}), false);
        CJob job(ExtractMatchedOnly);
        CRunner runner(doc);
        CAsk ask{u"a", ovFindReplaceCase};
        ask.extract = &job.info;
        ask.ranged = true;
        ask.start = {3, 0};
        ask.end = {1, 1};
        const CRun run = runner.Run(ask);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.found, 2);
    }
    // Replacement texts of a regular expression.
    {
        find_model::CFindDoc doc;
        find_model::Fill(doc, Lines({u"a1 a2", u"b"}), false);
        CJob job(ExtractReplacement);
        CRunner runner(doc);
        CAsk ask{u"a([0-9])", ovFindReplaceCase | ovFindReplaceRegExp, u"<\\1>"};
        ask.extract = &job.info;
        const CRun run = runner.Run(ask);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(job.info.m_strOutput, u"<1>\r\n<2>\r\n");
    }
}

TEST(StMemExtractTest, ReplacementTextsInAModeWithoutAContextAreBuiltWithoutAColumn)
{
    // Plain substrings have no replacement context: the extractors build each text from the
    // template with column -1.
    for (const uint64_t mode : {ovFindReplaceCase, uint64_t(0), ovFindReplaceOnlyWord}) {
        find_model::CFindDoc doc;
        find_model::Fill(doc, Lines({u"ab x ab", u"ab"}), false);
        CJob job(ExtractReplacement);
        CRunner runner(doc);
        CAsk ask{u"ab", mode, u"R"};
        ask.extract = &job.info;
        const CRun run = runner.Run(ask);
        EXPECT_EQ(run.status, 0) << mode;
        EXPECT_EQ(job.info.m_strOutput, u"R\r\nR\r\nR\r\n") << mode;
        EXPECT_EQ(run.found, 3) << mode;
    }
}

bool AlwaysFails(int64_t)
{
    return true;
}

TEST(StMemExtractTest, Faults)
{
    // A file name the job refuses: 0x80004005 and a destination marked partial.
    {
        find_model::CFindDoc doc;
        find_model::Fill(doc, Lines({u"ab"}), false);
        doc.m_strPath = u"/data/file.txt";
        CTestDoc dest;
        CJob job(ExtractFileNamesOnly);
        job.info.m_bToString = 0;
        job.info.m_pDestDoc = &dest;
        ASSERT_EQ(job.info.StartDestDoc(&dest), 0);
        job.info.m_pfnStoreFails = AlwaysFails;
        CRunner runner(doc);
        CAsk ask{u"ab", ovFindReplaceCase};
        ask.extract = &job.info;
        const CRun run = runner.Run(ask);
        EXPECT_EQ(run.status, ov::E_FAIL);
        EXPECT_EQ(job.info.m_bPartial, 1);
        EXPECT_EQ(job.info.PartialStatus(), ov::E_FAIL);
    }
    // A column restriction in a document without separated values: refused before any
    // line is read.
    {
        find_model::CFindDoc doc;
        find_model::Fill(doc, Lines({u"ab", u"ab"}), false);
        CJob job(ExtractMatchedOnly);
        CRunner runner(doc);
        CAsk ask{u"ab", ovFindReplaceCase};
        ask.extract = &job.info;
        ask.ranged = true;
        ask.columns = true;
        ask.end = {2, 1};
        const CRun run = runner.Run(ask);
        EXPECT_EQ(uint32_t(run.status), 0xA0000038u);
        EXPECT_EQ(job.info.m_strOutput, u"");
        EXPECT_EQ(Flags(doc, LINE_FIND_MARK), (std::vector<uint8_t>(2, 0)));
    }
}

TEST(StMemExtractTest, MemoryRunningOutPartWayKeepsTheLinesMatchedSoFarCounted)
{
    // The k-th allocation of the run fails, for every k that falls inside the pass: the
    // output string grows at several lines, so some fail part-way.
    int64_t partWay = 0;
    for (int64_t k = 1; k < 400; ++k) {
        SCOPED_TRACE(k);
        find_model::CFindDoc doc;
        find_model::Fill(doc, std::vector<CLine>(64, CLine{u"ab ab ab ab", LineEndLf, false}), false);
        CJob job(ExtractMatchedOnly);
        CRunner runner(doc);
        CAsk ask{u"ab", ovFindReplaceCase};
        ask.extract = &job.info;
        CRun run;
        bool fired = false;
        try {
            CAllocationCountdown countdown(k);
            run = runner.Run(ask);
            fired = countdown.Fired();
        } catch (const std::bad_alloc&) {
            continue;  // an allocation of the set-up, outside the pass
        }
        if (!fired)
            break;
        ASSERT_EQ(run.status, ov::E_OUTOFMEMORY);
        EXPECT_TRUE(run.stopped);
        EXPECT_EQ(job.info.m_bPartial, 1);
        int64_t marked = 0;
        for (const uint8_t f : Flags(doc, LINE_FIND_MARK))
            marked += f != 0;
        EXPECT_EQ(run.resultLines, marked) << "every line marked found is counted";
        EXPECT_EQ(run.found, 4 * marked);
        partWay += marked > 0;
    }
    EXPECT_GT(partWay, 0) << "some allocation failed after lines were matched";
}

}  // namespace
