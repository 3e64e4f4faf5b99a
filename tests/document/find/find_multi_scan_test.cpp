// The multi-string find loops: the rules of the line walk as small cases, parallel against
// serial and against a reference on seeded documents in every line storage, the faults
// (a worker out of memory, an unreadable line, a file cut short), and matching-line counts
// against `rg -c -F`.

#include "core/document/find/find_multi.h"
#include "core/runtime/host/regex/regex.h"
#include "core/search/multi/find_multi_regex.h"
#include "core/search/num_range.h"
#include "core/runtime/kernels/kernel_table.h"
#include "tests/document/find/find_model.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/document/test_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ov::multi::CFindSimpleBatch;
using ov::multi::CFindSimpleItem;

// The outcome of one search as plain values, so that a run of the workers and a reference scan
// compare with one EXPECT_EQ. Status 0 is a match, 1 is "no match" and other values are failures.
// The default is therefore the "not found" answer, and the tests write it as CAnswer{}.
struct CAnswer {
    ov::HRESULT status = 1;
    int64_t line = -1;
    int32_t col = 0, len = 0;
    // The position counts only when the status is 0: two failed or empty searches are equal by
    // status alone, whatever their line, column and length hold.
    bool operator==(const CAnswer& o) const
    {
        return status == o.status && (status != 0 || (line == o.line && col == o.col && len == o.len));
    }
};

// gtest prints both sides of a failed comparison through this operator. The status is in
// hexadecimal because failures are HRESULT values; std::dec must follow, since std::hex would stay
// in force for the line, the column and everything printed later.
std::ostream& operator<<(std::ostream& out, const CAnswer& a)
{
    return out << "status " << std::hex << a.status << std::dec << " line " << a.line << " (" << a.col << ", "
               << a.len << ")";
}

/// Rounds of the workers' lines between two pool helpers of the driver's walk (1: helpers
/// from the start, so that helpers and the walk share every search).
int64_t g_nHelperEvery = 1;

// Runs one whole search, driver and helpers, over the lines [first, end). The batch must live
// until the call returns, because data refers to its lists; a temporary passed as an argument
// does. The two hooks are optional: allocFails gets a worker number and readFails a line number,
// and returning true makes that step fail.
CAnswer RunMulti(CDocCore& doc, const CFindSimpleBatch& batch, bool forward, int threads, int64_t first, int64_t end,
            bool (*allocFails)(int32_t) = nullptr, bool (*readFails)(int64_t) = nullptr)
{
    CFindMultiData data;
    data.m_nHelperEvery = g_nHelperEvery;
    // With any other pace m_nHelperAfter keeps its default, so a test of the 64-round pace also
    // covers the driver's normal wait before its first helper.
    if (g_nHelperEvery == 1)
        data.m_nHelperAfter = 0;
    data.m_nFlags = forward ? ovFindNext : 0;
    data.m_nFirstLine = first;
    data.m_nEndLine = end;
    data.m_nThreads = threads;
    data.m_pFindLists = batch.m_aLists;
    data.m_pfnAllocFails = allocFails;
    data.m_pfnReadFails = readFails;
    CAnswer a;
    a.status = RunFindMultiWorkers(&doc, data);
    // The found fields are copied only on success. After a failure the answer keeps line -1, so a
    // match that some worker stored before the failure does not show up as a result.
    if (a.status == 0) {
        a.line = data.m_nFoundLine;
        a.col = data.m_nFoundCol;
        a.len = data.m_nFoundLen;
    }
    return a;
}

/// The nearest line of [first, end) (shown lines only when visible) with a match, by the
/// line scanners that the matcher tests check against the naive scan.
CAnswer Reference(const std::vector<find_model::CLine>& lines, const CFindSimpleBatch& batch, bool forward,
                  bool visible, int64_t first, int64_t end)
{
    // Computed once for all lines, since it depends on the lists alone and not on the line being
    // scanned.
    const int32_t shortest = MinMultiItemLength(batch.m_aLists);
    for (int64_t i = 0; i < end - first; ++i) {
        const int64_t line = forward ? first + i : end - 1 - i;
        const find_model::CLine& l = lines[size_t(line)];
        if (visible && l.hidden)
            continue;
        std::u16string lower = l.text;
        // The scanners take the original and the lowered text side by side with a single length n,
        // so both must keep the same length and columns. Lowering in place over the copy ensures
        // that.
        MakeLowerFast(lower.data(), lower.data(), long(lower.size()));
        CFindMultiPair pair;
        const int32_t n = int32_t(l.text.size());
        // The forward scan starts at column 0, the backward scan at column n, the end of the line,
        // so each returns the first match met in its own direction.
        const int status =
            forward ? FindMultiNextMixed(0, l.text.data(), lower.data(), n, batch.m_aLists, pair, shortest)
                    : FindMultiPrevMixed(n, l.text.data(), lower.data(), n, batch.m_aLists, pair, shortest);
        if (status == 0)
            return CAnswer{0, line, pair.m_nCol, pair.m_nLen};
    }
    return CAnswer{};
}

// Puts a break between lines but none after the last one: three lines give two breaks. The
// parallel tests rely on line i of the vector being line i of the document, so no text may contain
// a break of its own.
std::u16string Join(const std::vector<find_model::CLine>& lines)
{
    std::u16string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        text += lines[i].text;
        if (i + 1 < lines.size())
            text += u"\n";
    }
    return text;
}

/// Fills doc in a storage and puts the hidden marks on (filter on when any line is hidden).
bool FillStored(CDocCore& doc, EDocStorage storage, const std::vector<find_model::CLine>& lines,
                std::unique_ptr<CTempTestFile>& file)
{
    // The caller owns the temporary file through the reference, because a storage that reads from
    // the file needs it after this function has returned.
    if (!FillDocument(doc, storage, Join(lines), file))
        return false;
    bool any = false;
    // Bounded by both counts, so a document with fewer lines than expected does not lead RecordAt
    // past its end. The parallel tests then check the line count themselves.
    for (size_t i = 0; i < lines.size() && int64_t(i) < doc.GetLineCount(); ++i) {
        if (lines[i].hidden) {
            doc.RecordAt(int64_t(i))->m_byFlags |= LINE_HIDDEN;
            any = true;
        }
    }
    // If the random marks hid no line, the filter stays off. The reference scan agrees in that
    // case, as it skips only lines that are marked hidden.
    SetFilterInForce(doc, any);
    return true;
}

// Each item is a text, a match-case flag and a whole-word flag, in that order. The check is an
// EXPECT because gtest's ASSERT macros return without a value and cannot be used in a function
// that returns one.
CFindSimpleBatch Batch(const std::vector<CFindSimpleItem>& items)
{
    CFindSimpleBatch batch;
    EXPECT_TRUE(ov::multi::MakeFindSimpleBatch(items, batch));
    return batch;
}

std::vector<find_model::CLine> Lines(int count, const std::vector<std::pair<int, std::u16string>>& put)
{
    std::vector<find_model::CLine> lines(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        lines[size_t(i)].text = u"line " + std::u16string(1, char16_t(u'a' + i % 26));
    for (const auto& [at, text] : put)
        lines[size_t(at)].text = text;
    return lines;
}

// ---- The rules of the walk -------------------------------------------------------------

TEST(FindMultiScanTest, ForwardGivesTheNearestLineWhicheverWorkerRecordsFirst)
{
    // With runs of one line, the far match belongs to worker 1 and the near one to worker 2 in
    // both directions. Forward, 13 % 4 = 1 and 10 % 4 = 2; backward the positions are 39 - 10 = 29
    // and 39 - 13 = 26, which give 1 and 2. The workers therefore race, and the nearer line has to
    // win.
    const auto lines = Lines(40, {{13, u"x needle"}, {10, u"needle y"}});
    const CFindSimpleBatch batch = Batch({{u"needle", true, false}});
    // Which worker records first depends on thread timing, so a single pass could succeed by luck.
    // The rounds repeat the race on a fresh document.
    for (int round = 0; round < 20; ++round) {
        find_model::CFindDoc doc;
        find_model::Fill(doc, lines, false);
        EXPECT_EQ(RunMulti(doc, batch, true, 4, 0, 40), (CAnswer{0, 10, 0, 6}));
        EXPECT_EQ(RunMulti(doc, batch, false, 4, 0, 40), (CAnswer{0, 13, 2, 6}));
    }
}

TEST(FindMultiScanTest, SameLineKeepsTheFurthestColumnInTheDirection)
{
    // Two matches in one line, at columns 0 and 3. Forward must report 0 and backward 3, the first
    // match each direction meets.
    const auto lines = Lines(3, {{1, u"ab ab"}});
    const CFindSimpleBatch batch = Batch({{u"ab", true, false}});
    find_model::CFindDoc doc;
    find_model::Fill(doc, lines, false);
    EXPECT_EQ(RunMulti(doc, batch, true, 2, 0, 3), (CAnswer{0, 1, 0, 2}));
    EXPECT_EQ(RunMulti(doc, batch, false, 2, 0, 3), (CAnswer{0, 1, 3, 2}));
}

TEST(FindMultiScanTest, AHiddenLineIsNeverReportedByAVisibleInstance)
{
    auto lines = Lines(20, {{5, u"needle"}, {15, u"needle"}});
    lines[5].hidden = true;
    const CFindSimpleBatch batch = Batch({{u"NEEDLE", false, false}});
    find_model::CFindDoc doc;
    find_model::Fill(doc, lines, true);
    EXPECT_EQ(RunMulti(doc, batch, true, 3, 0, 20), (CAnswer{0, 15, 0, 6}));
    EXPECT_EQ(RunMulti(doc, batch, false, 3, 0, 10), (CAnswer{}));
    // With the filter off every line is searched.
    SetFilterInForce(doc, false);
    EXPECT_EQ(RunMulti(doc, batch, true, 3, 0, 20), (CAnswer{0, 5, 0, 6}));
}

// Counts the reads at or past g_nWatchLine. It is atomic because a read hook may be called from
// several workers at once.
std::atomic<int64_t> g_nReadsAtOrPast{0};
int64_t g_nWatchLine = 0;
// Installed as the read-fault hook merely to observe: it returns false, so no read is made to
// fail.
bool CountReadsPast(int64_t line)
{
    if (line >= g_nWatchLine)
        g_nReadsAtOrPast.fetch_add(1);
    return false;
}

TEST(FindMultiScanTest, AWorkerPastAStoredMatchStopsWithoutReadingTheLine)
{
    const auto lines = Lines(30, {{20, u"needle"}, {8, u"needle"}});
    const CFindSimpleBatch batch = Batch({{u"needle", true, false}});
    find_model::CFindDoc doc;
    find_model::Fill(doc, lines, false);
    CFindMultiData data;
    data.m_nFlags = ovFindNext;
    data.m_nFirstLine = 0;
    data.m_nEndLine = 30;
    data.m_nThreads = 4;
    data.m_pFindLists = batch.m_aLists;
    data.m_nFoundLine = 8;
    data.m_bFound = 1;
    data.m_pfnReadFails = CountReadsPast;
    g_nWatchLine = 8;
    g_nReadsAtOrPast = 0;
    // Worker 1 reads line 1, then line 5; line 9 lies past the stored match.
    CThreadUniqueData worker;
    worker.m_nThread = 1;
    // The scan function is fetched and called directly, without the driver or the pool, so exactly
    // one worker runs, on the test's own thread.
    const PFN_FIND_MULTI_SCAN scan = SelectFindMultiScan(&doc, data);
    // The result 1 means that this worker found nothing itself. The stored match must survive
    // that, which the check of m_nFoundLine confirms.
    EXPECT_EQ(scan(&doc, &data, &worker), 1);
    EXPECT_EQ(g_nReadsAtOrPast.load(), 0);
    EXPECT_EQ(data.m_nFoundLine, 8);
}

// A plain vector without a lock: the test that uses it calls the workers' scans one after another
// on its own thread. It must not be used in a search that hands out helpers.
std::vector<int64_t> g_anLinesRead;
bool RecordRead(int64_t line)
{
    g_anLinesRead.push_back(line);
    return false;
}

/// Worker k of T reads the k-th run of B lines of every T runs, in the walk's order, and
/// the workers together read every line of the range once (runs cut short at the range's
/// far end, workers left without lines).
TEST(FindMultiScanTest, EachWorkerReadsItsRunsOfLinesInTheWalksOrder)
{
    struct CCase {
        int threads;
        int64_t block, first, end;
    };
    // The cases include ranges that do not divide evenly. {4, 256, 0, 1030} is four full runs and
    // a fifth of 6 lines for worker 0; {15, 8, 0, 50} has 7 runs, so workers 7 to 14 get nothing;
    // {3, 2, 10, 11} is a single line for three workers.
    const CCase cases[] = {{1, 1, 0, 10},   {1, 7, 3, 40},   {2, 1, 0, 9},     {2, 5, 0, 23},
                           {3, 4, 2, 31},   {4, 16, 5, 200}, {15, 3, 0, 100},  {15, 8, 0, 50},
                           {4, 256, 0, 1030}, {3, 2, 10, 11}};
    // No line contains the needle. A match would let workers stop early, and the lists of lines
    // read would then be incomplete. The 1100 lines cover the largest end, 1030.
    const auto lines = Lines(1100, {});
    const CFindSimpleBatch batch = Batch({{u"needle", true, false}});
    find_model::CFindDoc doc;
    find_model::Fill(doc, lines, false);
    for (const CCase& c : cases)
        for (const bool forward : {true, false}) {
            CFindMultiData data;
            data.m_nFlags = forward ? ovFindNext : 0;
            data.m_nFirstLine = c.first;
            data.m_nEndLine = c.end;
            data.m_nThreads = c.threads;
            data.m_nBlockLines = c.block;
            data.m_pFindLists = batch.m_aLists;
            data.m_pfnReadFails = RecordRead;
            std::vector<int> readers(size_t(c.end), 0);
            for (int k = 0; k < c.threads; ++k) {
                g_anLinesRead.clear();
                CThreadUniqueData worker;
                worker.m_nThread = k;
                // A worker without any lines must also return 1, the plain "nothing found", and
                // not an error.
                EXPECT_EQ(SelectFindMultiScan(&doc, data)(&doc, &data, &worker), 1);
                std::vector<int64_t> want;
                for (int64_t pos = 0; pos < c.end - c.first; ++pos)
                    if ((pos / c.block) % c.threads == k)
                        want.push_back(forward ? c.first + pos : c.end - 1 - pos);
                EXPECT_EQ(g_anLinesRead, want) << "threads " << c.threads << " block " << c.block << " worker " << k
                                               << (forward ? " forward" : " backward");
                for (const int64_t line : g_anLinesRead)
                    ++readers[size_t(line)];
            }
            // A count of 0 would be a line that no worker searched, and so a match that could be
            // missed; 2 would be a line searched twice.
            for (int64_t line = c.first; line < c.end; ++line)
                EXPECT_EQ(readers[size_t(line)], 1) << "line " << line << " threads " << c.threads;
        }
}

TEST(FindMultiScanTest, ACancelledWorkerEndsAfterItsCurrentLineAndTheStoredMatchStays)
{
    const auto lines = Lines(30, {{20, u"needle"}});
    const CFindSimpleBatch batch = Batch({{u"needle", true, false}});
    find_model::CFindDoc doc;
    find_model::Fill(doc, lines, false);
    CFindMultiData data;
    data.m_nFlags = ovFindNext;
    data.m_nEndLine = 30;
    data.m_nThreads = 1;
    data.m_pFindLists = batch.m_aLists;
    data.m_nFoundLine = 25;
    data.m_nFoundCol = 3;
    // The stop flag is set before the scan begins, so the worker meets it at the first place where
    // it looks.
    data.m_bStop = 1;
    CThreadUniqueData worker;
    EXPECT_EQ(SelectFindMultiScan(&doc, data)(&doc, &data, &worker), 1);
    EXPECT_EQ(data.m_nFoundLine, 25);
    EXPECT_EQ(data.m_nFoundCol, 3);
}

TEST(FindMultiScanTest, TheCaseAxisFollowsTheIgnoreCaseLists)
{
    // The text differs from "needle" in case alone. The exact items must miss it and the
    // ignore-case item must find all 6 characters at column 0, in both directions.
    const auto lines = Lines(5, {{3, u"NeEdLe"}});
    find_model::CFindDoc doc;
    find_model::Fill(doc, lines, false);
    // Exact instance (no ignore-case list): no match in another case.
    EXPECT_EQ(RunMulti(doc, Batch({{u"needle", true, false}, {u"zz", true, true}}), true, 2, 0, 5), (CAnswer{}));
    // Fold instance: the ignore-case whole-word list matches.
    EXPECT_EQ(RunMulti(doc, Batch({{u"needle", false, true}}), true, 2, 0, 5), (CAnswer{0, 3, 0, 6}));
    EXPECT_EQ(RunMulti(doc, Batch({{u"needle", false, true}}), false, 2, 0, 5), (CAnswer{0, 3, 0, 6}));
}

// ---- Parallel equals serial, in every storage --------------------------------------------

const std::u16string Words[] = {u"alpha", u"Beta", u"gamma", u"NEEDLE", u"needl", u"x", u"the", u"The",
                                u"ab",    u"aB",   u"-ab",   u"\u00E9t\u00E9", u"\U0001F600", u"_", u" "};

// The parameter is the storage the document's lines are kept in; the tests of this class run once
// for each of them.
class FindMultiParallelTest : public testing::TestWithParam<EDocStorage> {};

TEST_P(FindMultiParallelTest, EveryWorkerCountGivesTheOneWorkerAnswer)
{
    const EDocStorage storage = GetParam();
    // The seed depends on the storage alone, so a failing round can be repeated by running the
    // same test again.
    std::mt19937 rng(905 + unsigned(storage));
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int round = 0; round < 12; ++round) {
        std::vector<CFindSimpleItem> items;
        // Each item is two words joined, so it can contain spaces, non-ASCII letters or a
        // surrogate pair, and items may repeat or overlap. About half of them match case and a
        // third ask for whole words.
        for (int k = pick(1, 6); k > 0; --k)
            items.push_back(CFindSimpleItem{Words[size_t(pick(0, 14))] + Words[size_t(pick(0, 14))],
                                            pick(0, 1) == 0, pick(0, 2) == 0});
        const CFindSimpleBatch batch = Batch(items);
        const int count = pick(40, 400);
        std::vector<find_model::CLine> lines(static_cast<size_t>(count));
        const bool filter = pick(0, 2) == 0;
        for (auto& line : lines) {
            for (int w = pick(0, 8); w > 0; --w)
                line.text += Words[size_t(pick(0, 14))] + u" ";
            // Matches spread over several workers' lines, rare enough to leave gaps.
            if (pick(0, 60) == 0)
                line.text += items[size_t(pick(0, int(items.size()) - 1))].m_strFind;
            line.hidden = filter && pick(0, 3) == 0;
        }
        CTestDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillStored(doc, storage, lines, file));
        // Reference uses the vector's indexes as line numbers, so its answers mean something only
        // if the document was split into the same lines.
        ASSERT_EQ(doc.GetLineCount(), count);
        for (const bool forward : {true, false}) {
            // end is drawn from first + 1 upwards, so the range holds at least one line. It can be
            // shorter than the number of workers, which leaves some of them without lines.
            const int64_t first = pick(0, count / 3), end = pick(int(first) + 1, count);
            const CAnswer want = Reference(lines, batch, forward, filter, first, end);
            for (const int threads : {1, 2, 4, 15}) {
                // Helpers from the start, and the walk's default pace.
                g_nHelperEvery = round % 2 ? 1 : 64;
                const CAnswer got = RunMulti(doc, batch, forward, threads, first, end);
                // The pace is a global that other tests read as well, so it goes back to 1 before
                // the comparison.
                g_nHelperEvery = 1;
                EXPECT_EQ(got, want) << DocStorageName(storage) << " round " << round
                                     << (forward ? " forward" : " backward") << " threads " << threads << " range ["
                                     << first << ", " << end << ")" << (filter ? " filter" : "");
            }
        }
    }
}

/// Twenty items of one kind (a prefix and 10 ... 29: match case, ignore case, whole word or
/// both), which the column filter serves, over thousands of lines, helpers from the start:
/// the workers take runs of lines, the matches lie at the edges of the runs, and every
/// worker count gives the one-thread scan's answer.
TEST_P(FindMultiParallelTest, RunsOfLinesWithManyItemsGiveTheOneWorkerAnswer)
{
    const EDocStorage storage = GetParam();
    std::mt19937 rng(611 + unsigned(storage));
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    // One prefix is plain ASCII, one has an accented letter and one starts with a surrogate pair.
    // Six rounds take each of them twice, with match case and whole word drawn anew.
    static const char16_t* const Prefixes[] = {u"needle", u"N\u00E9edle", u"\U0001F600ne"};
    // Several fillers are near misses: "needle1" lacks a digit and "needle3x" continues with a
    // digit that no item from 10 to 29 begins with. They resemble an item at first and have to be
    // rejected on the full comparison.
    static const char16_t* const Filler[] = {u"INFO", u"worker-03", u"served", u"in", u"\U0001F600",
                                             u"needle1", u"needle3x", u"NEEDLE", u"n\u00E9edle0", u"\U0001F600n"};
    int found = 0;
    for (int round = 0; round < 6; ++round) {
        const std::u16string prefix = Prefixes[round % 3];
        const bool matchCase = pick(0, 1) == 1, wholeWord = pick(0, 2) == 0;
        std::vector<CFindSimpleItem> items;
        for (int k = 10; k < 30; ++k) {
            const std::string digits = std::to_string(k);
            items.push_back({prefix + std::u16string(digits.begin(), digits.end()), matchCase, wholeWord});
        }
        const CFindSimpleBatch batch = Batch(items);
        ov::multi::CFindMultiSkip skip;
        skip.Build(batch.m_aLists);
        // Without this check the test could go on passing after a change that no longer selects
        // the column filter for such batches, and would then say nothing about it.
        ASSERT_NE(skip.m_pfnColumnStart, nullptr) << "round " << round;
        const int count = pick(3000, 5000);
        std::vector<find_model::CLine> lines(static_cast<size_t>(count));
        const bool filter = pick(0, 2) == 0;
        for (auto& line : lines) {
            for (int w = pick(1, 10); w > 0; --w)
                line.text += std::u16string(u" ") + Filler[size_t(pick(0, int(std::size(Filler)) - 1))];
            line.hidden = filter && pick(0, 5) == 0;
        }
        // Matches at the edges of the runs of 4 workers over the whole document.
        const int64_t block = std::clamp<int64_t>(count / (4 * 64), 1, 256);
        for (int k = pick(1, 4); k > 0; --k) {
            const int64_t at = std::clamp<int64_t>(block * pick(1, 60) - pick(0, 1), 0, count - 1);
            std::u16string item = items[size_t(pick(0, 19))].m_strFind;
            // Only items that ignore case may be changed to capitals, or the match would be lost.
            // Letters outside a to z stay as they are.
            if (!matchCase && pick(0, 1))
                for (char16_t& c : item)
                    if (c >= u'a' && c <= u'z')
                        c = char16_t(c - 32);
            const bool forwardEnd = pick(0, 1) == 1;
            // A backward walk counts its runs from the far end of the document, so half of the
            // matches are placed by their distance from the last line.
            std::u16string& text = lines[size_t(forwardEnd ? at : count - 1 - at)].text;
            // The item may touch the text before it and may be followed by an "x". Such a hit
            // counts for a plain item but not for one that asks for whole words.
            text.insert(size_t(pick(0, int(text.size()))), (pick(0, 1) ? u" " : u"") + item + (pick(0, 1) ? u" " : u"x"));
        }
        CTestDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillStored(doc, storage, lines, file));
        for (const bool forward : {true, false}) {
            const int64_t first = pick(0, 1) ? 0 : pick(0, count / 4), end = pick(0, 1) ? count : pick(count / 2, count);
            const CAnswer want = Reference(lines, batch, forward, filter, first, end);
            for (const int threads : {1, 2, 4, 15}) {
                const CAnswer got = RunMulti(doc, batch, forward, threads, first, end);
                EXPECT_EQ(got, want) << DocStorageName(storage) << " round " << round
                                     << (forward ? " forward" : " backward") << " threads " << threads << " range ["
                                     << first << ", " << end << ")" << (filter ? " filter" : "");
            }
            found += want.status == 0 ? 1 : 0;
        }
    }
    // Of the 12 searches per storage (6 rounds, 2 directions) at least 5 must have a match.
    // Otherwise the comparisons could pass with "not found" on both sides and prove little.
    EXPECT_GT(found, 4);
}

INSTANTIATE_TEST_SUITE_P(Storages, FindMultiParallelTest, testing::ValuesIn(AllDocStorages),
                         [](const testing::TestParamInfo<EDocStorage>& info) { return DocStorageId(info.param); });

// ---- Regular-expression and number-range items ------------------------------------------

struct CRegexFree {
    // Lets a unique_ptr release an expression through the host's own function, as plain delete
    // would not do. unique_ptr does not call it for a null pointer.
    void operator()(CRegex* r) const { DeleteRegexHost(r); }
};

/// The nearest line with a hit of the plain lists, the ranges or the expressions, by the
/// line matchers that the matcher tests check against the naive scan (on every line, empty
/// ones too).
CAnswer ItemsReference(const std::vector<find_model::CLine>& lines, const CFindSimpleBatch& batch,
                       const std::vector<CFindMultiRegexItem>& regexItems, const std::vector<CNumRange*>& ranges,
                       bool forward, bool visible, int64_t first, int64_t end)
{
    // keep owns the compiled expressions until the function returns; regexes holds the same
    // pointers, in the same order, in the form the line matchers take.
    std::vector<std::unique_ptr<CRegex, CRegexFree>> keep;
    std::vector<CRegex*> regexes;
    for (const CFindMultiRegexItem& item : regexItems) {
        uint32_t status = 0;
        keep.emplace_back(NewRegexItemHost(item.m_nFlags, item.m_strFind.c_str(), status));
        regexes.push_back(keep.back().get());
    }
    const int32_t shortest = MinMultiItemLength(batch.m_aLists);
    for (int64_t i = 0; i < end - first; ++i) {
        const int64_t line = forward ? first + i : end - 1 - i;
        const find_model::CLine& l = lines[size_t(line)];
        if (visible && l.hidden)
            continue;
        std::u16string lower = l.text;
        MakeLowerFast(lower.data(), lower.data(), long(lower.size()));
        CFindMultiPair pair;
        CFindMultiSide side;
        const int32_t n = int32_t(l.text.size());
        const int status = forward ? FindMultiNextRegexAt(0, l.text.data(), lower.data(), n, batch.m_aLists, pair,
                                                          shortest, regexes, side, ranges)
                                   : FindMultiPrevRegexAt(n, l.text.data(), lower.data(), n, batch.m_aLists, pair,
                                                          shortest, regexes, side, ranges);
        if (status == 0)
            return CAnswer{0, line, pair.m_nCol, pair.m_nLen};
        // The column comes from pair for every kind of hit, but the length of an expression or
        // range hit is in side. Only a hit of the plain lists, status 0 above, has its length in
        // pair.
        if (status == FindMultiRegexHit || status == FindMultiNumRangeHit)
            return CAnswer{0, line, pair.m_nCol, side.m_nLen};
    }
    return CAnswer{};
}

// The same run as RunMulti with expressions and number ranges added. data gets pointers to both
// vectors, so they must stay alive and unchanged until the search has returned.
CAnswer RunItems(CDocCore& doc, const CFindSimpleBatch& batch, const std::vector<CFindMultiRegexItem>& regexItems,
                 const std::vector<CNumRange*>& ranges, bool forward, int threads, int64_t first, int64_t end)
{
    CFindMultiData data;
    data.m_nHelperEvery = g_nHelperEvery;
    if (g_nHelperEvery == 1)
        data.m_nHelperAfter = 0;
    data.m_nFlags = forward ? ovFindNext : 0;
    data.m_nFirstLine = first;
    data.m_nEndLine = end;
    data.m_nThreads = threads;
    data.m_pFindLists = batch.m_aLists;
    data.m_pRegexItems = &regexItems;
    data.m_pNumRanges = &ranges;
    CAnswer a;
    a.status = RunFindMultiWorkers(&doc, data);
    if (a.status == 0) {
        a.line = data.m_nFoundLine;
        a.col = data.m_nFoundCol;
        a.len = data.m_nFoundLen;
    }
    return a;
}

class FindMultiItemsTest : public testing::TestWithParam<EDocStorage> {};

TEST_P(FindMultiItemsTest, ExpressionsAndRangesOnEveryWorkerCountGiveTheOneLineAnswer)
{
    const EDocStorage storage = GetParam();
    std::mt19937 rng(9050 + unsigned(storage));
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    // "^$" matches only an empty line, which a walk that skips empty lines would miss. "(?<=x)w+"
    // needs the character before the match: in "xww" the hit is at column 1 with length 2.
    const char16_t* const patterns[] = {u"q[0-9]+z", u"^$", u"zz?y", u"\\bneedle\\b", u"(?<=x)w+"};
    CNumRange range;
    range.m_bInteger = true;
    range.SetRealBounds(700, true, 740, true);
    range.m_bValid = true;
    for (int round = 0; round < 8; ++round) {
        std::vector<CFindSimpleItem> items;
        // In about a third of the rounds the batch holds no plain item, so the search has to work
        // from the expressions and ranges alone.
        if (pick(0, 2) != 0)
            items.push_back(CFindSimpleItem{Words[size_t(pick(0, 14))] + u"!", pick(0, 1) == 0, false});
        const CFindSimpleBatch batch = Batch(items);
        std::vector<CFindMultiRegexItem> regexItems;
        for (int k = pick(0, 2); k > 0; --k)
            regexItems.push_back(CFindMultiRegexItem{patterns[pick(0, 4)],
                                                     (pick(0, 1) ? ovFindReplaceCase : 0) |
                                                         (pick(0, 2) == 0 ? ovFindReplaceOnlyWord : 0)});
        std::vector<CNumRange*> ranges;
        // The range is always added when no expression was drawn, so a round cannot end up with
        // nothing to search for. It is declared outside the loop, as the vector holds only its
        // address.
        if (regexItems.empty() || pick(0, 1))
            ranges.push_back(&range);
        const int count = pick(40, 300);
        std::vector<find_model::CLine> lines(static_cast<size_t>(count));
        const bool filter = pick(0, 2) == 0;
        // One text for each kind of item: the five patterns, the number range (712) and a plain
        // item such as "alpha!". The ordinary lines have single digits between words, so they hold
        // no number from the range.
        const std::u16string rare[] = {u"q12z", u"zy", u"needle", u"xww", u"n 712 n", u"", u"z" + Words[0] + u"!"};
        for (auto& line : lines) {
            for (int w = pick(1, 6); w > 0; --w)
                line.text += Words[size_t(pick(0, 14))] + u" " + char16_t(u'0' + pick(0, 9));
            // Every ordinary line has at least one word, so an empty line arises only here, when
            // the empty text replaces a line. Appended texts test hits that do not begin at column
            // 0.
            if (pick(0, 50) == 0)
                line.text = pick(0, 1) ? rare[pick(0, 6)] : line.text + rare[pick(0, 6)];
            line.hidden = filter && pick(0, 3) == 0;
        }
        CTestDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillStored(doc, storage, lines, file));
        ASSERT_EQ(doc.GetLineCount(), count);
        for (const bool forward : {true, false}) {
            const int64_t first = pick(0, count / 3), end = pick(int(first) + 1, count);
            const CAnswer want = ItemsReference(lines, batch, regexItems, ranges, forward, filter, first, end);
            for (const int threads : {1, 2, 4, 15}) {
                g_nHelperEvery = round % 2 ? 1 : 64;
                const CAnswer got = RunItems(doc, batch, regexItems, ranges, forward, threads, first, end);
                g_nHelperEvery = 1;
                EXPECT_EQ(got, want) << DocStorageName(storage) << " round " << round
                                     << (forward ? " forward" : " backward") << " threads " << threads << " range ["
                                     << first << ", " << end << ")" << (filter ? " filter" : "");
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Storages, FindMultiItemsTest, testing::ValuesIn(AllDocStorages),
                         [](const testing::TestParamInfo<EDocStorage>& info) { return DocStorageId(info.param); });

TEST(FindMultiItemsTest, AnExpressionThatDoesNotCompileFailsBeforeAnyLineIsRead)
{
    const auto lines = Lines(30, {{3, u"needle"}});
    const CFindSimpleBatch batch = Batch({{u"needle", true, false}});
    const std::vector<CFindMultiRegexItem> regexItems = {{u"ok", 0}, {u"a(", 0}};
    const std::vector<CNumRange*> ranges;
    find_model::CFindDoc doc;
    find_model::Fill(doc, lines, false);
    for (const int threads : {1, 4})
        EXPECT_EQ(RunItems(doc, batch, regexItems, ranges, true, threads, 0, 30).status,
                  static_cast<ov::HRESULT>(0xA0000040u));
}

// ---- Faults ----------------------------------------------------------------------------

std::atomic<int32_t> g_nFailingWorker{-1};
bool WorkerAllocFails(int32_t worker)
{
    return worker == g_nFailingWorker.load();
}

// The line whose read is to fail, or -1 for none. Whichever worker owns the line meets the fault,
// so the value is atomic too.
std::atomic<int64_t> g_nFailingLine{-1};
bool LineReadFails(int64_t line)
{
    return line == g_nFailingLine.load();
}

TEST(FindMultiFaultTest, AWorkerOutOfMemoryGivesAFailureNeverAFoundOrAStop)
{
    // Matches everywhere but on the first lines: a stored match must not be the answer.
    auto lines = Lines(200, {});
    for (int i = 50; i < 200; i += 7)
        lines[size_t(i)].text = u"needle";
    const CFindSimpleBatch batch = Batch({{u"needle", false, false}});
    find_model::CFindDoc doc;
    find_model::Fill(doc, lines, false);
    for (const int threads : {1, 2, 4, 15}) {
        for (int k = 0; k < threads; ++k) {
            g_nFailingWorker = k;
            for (const bool forward : {true, false}) {
                const CAnswer got = RunMulti(doc, batch, forward, threads, 0, 200, WorkerAllocFails);
                // Worker 0 always runs (its walk is the driver's); another worker's buffers
                // are only made when a pool helper runs it, and then its failure fails the
                // search. Either way a stored match is never the answer of a failed search.
                const CAnswer right = forward ? CAnswer{0, 50, 0, 6} : CAnswer{0, 197, 0, 6};
                if (k == 0)
                    EXPECT_EQ(got.status, ov::E_OUTOFMEMORY) << "threads " << threads << " worker " << k;
                else
                    EXPECT_TRUE(got.status == ov::E_OUTOFMEMORY || got == right)
                        << got << " threads " << threads << " worker " << k;
            }
        }
    }
    // The last search uses the same document and the same hook with the fault turned off. Its
    // normal answer shows that the failed searches before it left nothing behind that disturbs a
    // later one.
    g_nFailingWorker = -1;
    EXPECT_EQ(RunMulti(doc, batch, true, 4, 0, 200, WorkerAllocFails), (CAnswer{0, 50, 0, 6}));
}

TEST(FindMultiFaultTest, AnUnreadableLineGivesAFailureNeverNotFound)
{
    auto lines = Lines(120, {{90, u"needle"}});
    const CFindSimpleBatch batch = Batch({{u"needle", true, false}});
    find_model::CFindDoc doc;
    find_model::Fill(doc, lines, false);
    for (const int64_t k : {0, 1, 17, 89, 119}) {
        g_nFailingLine = k;
        for (const int threads : {1, 2, 4, 15}) {
            const CAnswer forward = RunMulti(doc, batch, true, threads, 0, 120, nullptr, LineReadFails);
            const CAnswer backward = RunMulti(doc, batch, false, threads, 0, 120, nullptr, LineReadFails);
            // A failing line before the match in the search order always fails the search; one
            // after it may be cut off by the match.
            if (k < 90)
                EXPECT_EQ(forward.status, E_MULTI_READ_FAULT) << "line " << k << " threads " << threads;
            else
                EXPECT_TRUE(forward.status == E_MULTI_READ_FAULT || forward == (CAnswer{0, 90, 0, 6}))
                    << forward << " line " << k;
            // Backward the order is reversed, so of these lines only 119 comes before the match
            // and has to fail the search.
            if (k > 90)
                EXPECT_EQ(backward.status, E_MULTI_READ_FAULT) << "line " << k << " threads " << threads;
            else
                EXPECT_TRUE(backward.status == E_MULTI_READ_FAULT || backward == (CAnswer{0, 90, 0, 6}))
                    << backward << " line " << k;
        }
    }
    g_nFailingLine = -1;
}

TEST(FindMultiFaultTest, AFileCutShortUnderTheDocumentFailsTheSearch)
{
    std::vector<find_model::CLine> lines(3000);
    for (size_t i = 0; i < lines.size(); ++i)
        lines[i].text = u"some text of line " + std::u16string(1, char16_t(u'a' + i % 26));
    const CFindSimpleBatch batch = Batch({{u"needle", true, false}});
    for (const EDocStorage storage : {EDocStorage::Utf16File, EDocStorage::Utf8File}) {
        CTestDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillStored(doc, storage, lines, file));
        // The test makes sense only if lines are read from the file during the search. Had the
        // text been copied when the document was filled, cutting the file would change nothing.
        ASSERT_TRUE(doc.ReadsLinesInPlace()) << DocStorageName(storage);
        // Searching the whole file first gives the plain "not found", so the failure after the cut
        // can come only from the cut.
        EXPECT_EQ(RunMulti(doc, batch, true, 4, 0, 3000).status, 1);
        // Each line has 19 characters and a break, so 100 bytes keep no more than the first few of
        // the 3000 lines. No read hook is set here: the fault is a real one.
        std::filesystem::resize_file(std::filesystem::path(std::u16string(file->Path())), 100);
        for (const int threads : {1, 4}) {
            const CAnswer got = RunMulti(doc, batch, true, threads, 0, 3000);
            EXPECT_EQ(got.status, E_MULTI_READ_FAULT) << DocStorageName(storage) << " threads " << threads;
        }
    }
}

// ---- Against rg -----------------------------------------------------------------------

bool UnderCi()
{
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

bool HasRg()
{
    return std::system("command -v rg >/dev/null 2>&1") == 0;
}

// Returns the number of matching lines, or -1 if rg could not do its work. args passes through the
// shell, so the caller must quote it, and it must name a single file, because with several rg puts
// the path before each count.
int64_t RgCount(const std::string& args)
{
    FILE* pipe = ::popen(("rg -c -F " + args).c_str(), "r");
    if (!pipe)
        return -1;
    char buf[64] = {};
    const bool read = std::fgets(buf, sizeof buf, pipe) != nullptr;
    const int rc = ::pclose(pipe);
    // rg ends with 1 and prints nothing when no line matches. That is a valid count of 0, which
    // the empty read yields below; other failures give -1.
    if (rc != 0 && WEXITSTATUS(rc) != 1)
        return -1;
    return read ? std::strtoll(buf, nullptr, 10) : 0;
}

/// Lines with a match, counted by stepping forward from the line after each match.
int64_t StepCount(CDocCore& doc, const CFindSimpleBatch& batch, int threads)
{
    // Stepping on to the line after a match counts a line once however many matches it holds, just
    // as rg -c does. Any status but 0 ends the loop, so a failed search shows up as a count that
    // is too small.
    int64_t count = 0, line = 0;
    const int64_t end = doc.GetLineCount();
    while (line < end) {
        const CAnswer a = RunMulti(doc, batch, true, threads, line, end);
        if (a.status != 0)
            break;
        ++count;
        line = a.line + 1;
    }
    return count;
}

// One corpus and mode. The name becomes part of the gtest name, and the seed alone decides the
// generated lines.
struct CRgCase {
    const char* name;
    bool ignoreCase;
    uint32_t seed;
};

class FindMultiPeerTest : public testing::TestWithParam<CRgCase> {};

TEST_P(FindMultiPeerTest, MatchingLineCountsEqualRg)
{
    // The test is skipped only outside CI. In CI a missing rg lets it go on: the shell cannot find
    // the command, RgCount gives -1 and the check after it fails.
    if (!UnderCi() && !HasRg())
        GTEST_SKIP() << "rg is not installed (package ripgrep)";
    const CRgCase& c = GetParam();
    // The same three strings for rg and for the batch, in narrow and wide form. The escape \x73 is
    // an "s", so the second one is "Strasse" in both; a change to one array has to be made in the
    // other too.
    const std::string literals[3] = {"needle42", "Stra\x73se", "qzxw"};
    const std::u16string wide[3] = {u"needle42", u"Strasse", u"qzxw"};
    std::mt19937 rng(c.seed);
    // "NEEDLE4", "qzx" and "zxw" each lack a part of a literal, while "STRASSE" and "QZXW" match
    // only when case is ignored. The two modes therefore give different counts on such lines.
    static const std::u16string Fill[] = {u"alpha", u"Beta", u"NEEDLE4", u"needle", u"qzx", u"STRASSE",
                                          u"zxw",   u"the",  u"x",       u"QZXW"};
    std::vector<std::u16string> lines;
    for (int i = 0; i < 6000; ++i) {
        std::u16string line;
        for (int k = std::uniform_int_distribution<int>(0, 9)(rng); k > 0; --k)
            line += Fill[std::uniform_int_distribution<int>(0, 9)(rng)] + u" ";
        if (std::uniform_int_distribution<int>(0, 40)(rng) == 0)
            line.insert(std::uniform_int_distribution<size_t>(0, line.size())(rng),
                        wide[std::uniform_int_distribution<int>(0, 2)(rng)]);
        lines.push_back(line);
    }
    std::u16string flat;
    for (const auto& line : lines)
        flat += line + u"\n";
    CTempTestFile file(ToUtf8Bytes(flat));
    const std::string path(file.m_path.begin(), file.m_path.end());
    std::string args = c.ignoreCase ? "-i" : "";
    // Every literal gets its own -e, and a line that holds several is still counted once. The
    // single quotes keep the shell from touching the text, so a literal must not contain one.
    for (const std::string& lit : literals)
        args += " -e '" + lit + "'";
    const int64_t want = RgCount(args + " '" + path + "'");
    ASSERT_GE(want, 0) << "rg failed";

    std::vector<CFindSimpleItem> items;
    // The flags mirror the arguments given to rg: match case is the opposite of -i, and whole word
    // is off because no -w is passed.
    for (const std::u16string& w : wide)
        items.push_back(CFindSimpleItem{w, !c.ignoreCase, false});
    const CFindSimpleBatch batch = Batch(items);
    find_model::CFindDoc doc;
    std::vector<find_model::CLine> records;
    for (const auto& line : lines)
        records.push_back(find_model::CLine{line, LineEndLf, false});
    find_model::Fill(doc, records, false);
    for (const int threads : {1, 4, 15})
        EXPECT_EQ(StepCount(doc, batch, threads), want) << "threads " << threads;
}

INSTANTIATE_TEST_SUITE_P(Corpora, FindMultiPeerTest,
                         testing::Values(CRgCase{"MatchCase", false, 1}, CRgCase{"MatchCaseOther", false, 2},
                                         CRgCase{"IgnoreCase", true, 3}),
                         [](const testing::TestParamInfo<CRgCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Refuses every report by returning false, which the search has to take as a request to cancel,
// and counts how often it was asked.
class CRefusingProgress : public CDocProgress {
public:
    bool ReportPos(int64_t, int64_t, bool) override
    {
        ++m_nReports;
        return false;
    }
    int m_nReports = 0;
};

class CRefusingDoc : public CTestDoc {
public:
    // Hands out the document's own member, so the pointer is valid as long as the document is. A
    // new document starts with a report count of 0.
    CDocProgress* GetProgress() override { return &m_progress; }
    CRefusingProgress m_progress;
};

TEST(FindMultiScanTest, ARefusedProgressReportCancelsTheSearch)
{
    auto lines = Lines(5000, {{4000, u"needle"}});
    const CFindSimpleBatch batch = Batch({{u"needle", true, false}});
    for (const int threads : {1, 4}) {
        CRefusingDoc doc;
        find_model::Fill(doc, lines, false);
        CFindMultiData data;
        data.m_nFlags = ovFindNext;
        data.m_nEndLine = 5000;
        data.m_nThreads = threads;
        data.m_pFindLists = batch.m_aLists;
        data.m_nProgressEvery = 16;
        EXPECT_EQ(RunFindMultiWorkers(&doc, data), ov::E_ABORT) << "threads " << threads;
        // At least one report must have been made, which ties the abort to the refusal. The number
        // is not fixed, as several workers may go on for a little before they see the stop.
        EXPECT_GE(doc.m_progress.m_nReports, 1);
    }
}

}  // namespace
