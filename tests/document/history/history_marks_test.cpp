// Line modification marks in the history: run snapshots before bulk edits, saving, the
// restore value and the range restores of a replay.

#include "core/document/doc_core.h"
#include "core/runtime/host/core_globals.h"
#include "tests/support/document/test_doc.h"
#include "tests/support/document/test_filter.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

/// A document of n records, held empty texts; marks[i] 'X' sets the unsaved mark, 's' the
/// saved one, 'h' hides the line, 'H' both hides and sets the unsaved mark.
void FillMarked(CDocCore& doc, const std::string& marks, bool small = false, bool chunked = false)
{
    doc.m_aLines.m_bSmall = small ? 1 : 0;
    if (chunked)
        doc.m_aLines.m_nMaxSingle = 4096;
    ASSERT_TRUE(doc.m_aLines.InsertRange(0, int64_t(marks.size())));
    for (size_t i = 0; i < marks.size(); ++i) {
        CStrLine* rec = doc.RecordAt(int64_t(i));
        rec->m_pText = &EmptyStrStruct;
        rec->m_wFlags = LineFlag::Held;
        rec->m_byFlags = LineEndLf;
        if (marks[i] == 'X' || marks[i] == 'H')
            rec->m_wFlags |= LineFlag::Changed;
        if (marks[i] == 's')
            rec->m_byFlags |= LINE_CHANGED_BEFORE;
        if (marks[i] == 'h' || marks[i] == 'H')
            rec->m_byFlags |= LINE_HIDDEN;
    }
}

/// The marks of the lines as FillMarked writes them ('.' for none).
std::string MarksOf(CDocCore& doc)
{
    std::string out;
    for (int64_t i = 0; i < doc.GetLineCount(); ++i) {
        const CStrLine* rec = doc.RecordAt(i);
        const bool changed = (rec->m_wFlags & LineFlag::Changed) != 0;
        const bool hidden = (rec->m_byFlags & LINE_HIDDEN) != 0;
        out += hidden ? (changed ? 'H' : 'h') : changed ? 'X' : (rec->m_byFlags & LINE_CHANGED_BEFORE) ? 's' : '.';
    }
    return out;
}

struct CRun {
    uint32_t op;
    int64_t first, end;
    uint32_t revision;
    bool operator==(const CRun&) const = default;
};

std::vector<CRun> Runs(const CHistoryList& list)
{
    std::vector<CRun> out;
    for (const CHistoryRecord& r : list.m_aRecords)
        out.push_back({r.Op(), r.topY, r.bottomY, r.revision});
    return out;
}

constexpr uint32_t M = RevisionModified;

TEST(HistoryMarks, SaveHistoryRevisionRecordsRuns)
{
    struct CCase {
        const char* name;
        const char* marks;
        bool filter;
        int64_t first, end;
        std::vector<CRun> runs;
    };
    const std::vector<CCase> Cases = {
        {"mixed_runs", "..XX.X...", false, 0, 9, {{7, 0, 2, 3}, {7, 2, 4, M}, {7, 4, 5, 3}, {7, 5, 6, M}, {7, 6, 9, 3}}},
        {"inner_range", "..XX.X...", false, 3, 5, {{7, 3, 4, M}, {7, 4, 5, 3}}},
        {"end_past_the_lines", "XX", false, -4, 50, {{7, 0, 2, M}}},
        {"empty_range", "XX..", false, 3, 3, {}},
        {"hidden_runs_first_when_filtered", "hh.Hh.h", true, 0, 7,
         {{6, 0, 2, 0}, {6, 3, 5, 0}, {6, 6, 7, 0}, {7, 0, 3, 3}, {7, 3, 4, M}, {7, 4, 7, 3}}},
        {"hidden_ignored_without_filter", "hh.", false, 0, 3, {{7, 0, 3, 3}}},
    };
    // Small records (a document whose lines stay in a file) keep the change mark where full
    // ones do: the same runs.
    for (const bool small : {false, true}) {
        for (const CCase& c : Cases) {
            SCOPED_TRACE(std::string(c.name) + (small ? " small" : " full"));
            CTestDoc doc;
            FillMarked(doc, c.marks, small);
            doc.m_nRevision = 3;
            SetFilterInForce(doc, c.filter);
            doc.m_state.m_bNewUndoGroup = true;
            doc.SaveHistoryRevision(c.first, c.end);
            EXPECT_EQ(Runs(doc.m_UndoList), c.runs);
        }
    }
}

/// Marks of 3,000,000 lines in runs of 1 to 2,000 lines from the seed; each run's mark is
/// drawn by mark(random) after its length.
template <class TMark>
std::string RandomMarkRuns(uint64_t seed, TMark mark)
{
    std::mt19937_64 random(seed);
    std::string marks(3000000, '.');
    for (size_t i = 0; i < marks.size();) {
        const size_t run = 1 + random() % 2000;
        const char drawn = mark(random);
        for (size_t k = 0; k < run && i < marks.size(); ++k, ++i)
            marks[i] = drawn;
    }
    return marks;
}

/// What walk gives on a document of marks (FillMarked, chunked) for both walks over full and
/// over small records (which the walk steps by their own size): full with one thread and with
/// eight, then small with one and with eight. The thread count is given back.
template <class TResult>
std::vector<TResult> OnSerialAndParallelWalks(const std::string& marks, const std::function<TResult(CTestDoc&)>& walk)
{
    const int savedThreads = g_nMaxThread;
    std::vector<TResult> results;
    for (const bool small : {false, true}) {
        for (int threads : {1, 8}) {
            g_nMaxThread = threads;
            CTestDoc doc;
            FillMarked(doc, marks, small, true);
            results.push_back(walk(doc));
        }
    }
    g_nMaxThread = savedThreads;
    return results;
}

TEST(HistoryMarks, RevisionRunsEqualBetweenParallelAndSerialWalks)
{
    std::string marks = RandomMarkRuns(20261217, [](std::mt19937_64& random) { return random() % 3 == 0 ? 'X' : '.'; });
    // A change exactly at a part boundary and at the first line of the range.
    marks[3000000 / 64] = marks[3000000 / 64 - 1] == 'X' ? '.' : 'X';
    const std::vector<std::vector<CRun>> results =
        OnSerialAndParallelWalks<std::vector<CRun>>(marks, [&](CTestDoc& doc) {
            doc.m_nRevision = 5;
            doc.SaveHistoryRevision(0, int64_t(marks.size()));
            return Runs(doc.m_UndoList);
        });
    EXPECT_GT(results[0].size(), 100u);
    for (size_t k = 1; k < results.size(); ++k)
        EXPECT_TRUE(results[0] == results[k]) << "walk " << k;
    int64_t covered = 0;
    for (const CRun& r : results[0]) {
        EXPECT_EQ(r.first, covered);
        covered = r.end;
    }
    EXPECT_EQ(covered, int64_t(marks.size()));
}

// The way back an Undo records keeps each line's mark of a change before a save in its runs:
// the parallel walk of a long range gives the runs the serial walk gives, flags and all, over
// full and small records, and each run says exactly which of its lines had that mark.
TEST(HistoryMarks, RunsKeepingSavedMarksEqualBetweenParallelAndSerialWalks)
{
    std::string marks = RandomMarkRuns(20270101, [](std::mt19937_64& random) { return ".Xs"[random() % 3]; });
    // A change of the saved mark alone exactly at a part boundary.
    marks[3000000 / 64 - 1] = 's';
    marks[3000000 / 64] = '.';
    struct CFullRun {
        uint32_t flag;
        int64_t first, end;
        uint32_t revision;
        bool operator==(const CFullRun&) const = default;
    };
    const std::vector<std::vector<CFullRun>> results =
        OnSerialAndParallelWalks<std::vector<CFullRun>>(marks, [&](CTestDoc& doc) {
            doc.m_nRevision = 5;
            doc.m_state.m_bNewUndoGroup = true;
            doc.m_state.m_bUndoing = true;
            doc.SaveHistoryRevision(0, int64_t(marks.size()));
            doc.m_state.m_bUndoing = false;
            std::vector<CFullRun> runs;
            for (const CHistoryRecord& r : doc.m_RedoList.m_aRecords)
                runs.push_back({r.flag, r.topY, r.bottomY, r.revision});
            return runs;
        });
    ASSERT_GT(results[0].size(), 100u);
    for (size_t k = 1; k < results.size(); ++k)
        EXPECT_TRUE(results[0] == results[k]) << "walk " << k;
    int64_t covered = 0, savedRuns = 0;
    for (const CFullRun& r : results[0]) {
        ASSERT_EQ(r.flag & HistoryFlag::OpMask, HistoryOp::RevisionRun);
        EXPECT_NE(r.flag & HistoryFlag::SavedMarksKept, 0u);
        EXPECT_EQ(r.first, covered);
        const bool saved = (r.flag & HistoryFlag::SavedMark) != 0;
        savedRuns += saved;
        for (int64_t y = r.first; y < r.end; ++y)
            ASSERT_EQ(marks[size_t(y)] == 's', saved) << "line " << y;
        covered = r.end;
    }
    EXPECT_EQ(covered, int64_t(marks.size()));
    EXPECT_GT(savedRuns, 100);
}

/// The change marks of lines [known, end) as a caller notes them: bit i % 64 of word i / 64
/// for line known + i.
std::vector<uint64_t> MarkBits(CDocCore& doc, int64_t known, int64_t end)
{
    std::vector<uint64_t> bits(size_t(std::max<int64_t>(end - known + 63, 0) / 64), 0);
    for (int64_t y = known; y < end; ++y)
        if ((doc.RecordAt(y)->m_wFlags & LineFlag::Changed) != 0)
            bits[size_t((y - known) / 64)] |= uint64_t(1) << ((y - known) % 64);
    return bits;
}

TEST(HistoryMarks, RevisionRunsFromNotedMarksEqualTheWalk)
{
    // Seeded marks in runs of 1 to 150 lines (so runs start and end at every bit of a word),
    // ranges starting anywhere, marks noted from any line inside them to their end; with a
    // filter, on one and eight threads (the walked part long enough for the parallel walk in
    // the last rows), and with the revision equal to the modified value (no runs change).
    std::mt19937_64 random(20261231);
    const int savedThreads = g_nMaxThread;
    for (int round = 0; round < 300; ++round) {
        const bool longWalk = round >= 296;
        const size_t n = longWalk ? 1100000 + random() % 1000 : 1 + random() % 700;
        std::string marks(n, '.');
        for (size_t i = 0; i < n;) {
            const size_t run = 1 + random() % 150;
            const char mark = "X.sH"[random() % (round % 7 == 0 ? 4 : 3)];
            for (size_t k = 0; k < run && i < n; ++k, ++i)
                marks[i] = mark;
        }
        const int64_t first = longWalk ? 0 : int64_t(random() % n);
        const int64_t end = longWalk ? int64_t(n) : first + 1 + int64_t(random() % (n - size_t(first)));
        const int64_t known = longWalk ? int64_t(n) - 5000 : first + int64_t(random() % size_t(end - first));
        const bool filter = round % 7 == 0;
        const uint32_t revision = round % 11 == 0 ? RevisionModified : uint32_t(random() % 4);
        g_nMaxThread = round % 2 ? 8 : 1;
        SCOPED_TRACE(testing::Message() << "round " << round << " lines " << n << " range " << first << "-" << end
                                        << " known " << known);
        std::vector<std::vector<CRun>> results;
        for (bool noted : {false, true}) {
            CTestDoc doc;
            FillMarked(doc, marks, false, longWalk);
            doc.m_nRevision = revision;
            SetFilterInForce(doc, filter);
            doc.m_state.m_bNewUndoGroup = true;
            if (noted)
                doc.SaveHistoryRevision(first, end, known, MarkBits(doc, known, end));
            else
                doc.SaveHistoryRevision(first, end);
            results.push_back(Runs(doc.m_UndoList));
        }
        g_nMaxThread = savedThreads;
        ASSERT_EQ(results[1], results[0]);
    }
    // Bits that do not reach the range's end are not used: the walk gives the runs.
    CTestDoc doc;
    FillMarked(doc, "..XX.X...");
    doc.m_nRevision = 3;
    doc.SaveHistoryRevision(0, 9, 2, {});
    EXPECT_EQ(Runs(doc.m_UndoList),
              (std::vector<CRun>{{7, 0, 2, 3}, {7, 2, 4, M}, {7, 4, 5, 3}, {7, 5, 6, M}, {7, 6, 9, 3}}));
}

TEST(HistoryMarks, SavingMarksEveryRecordAndRaisesTheRevision)
{
    CTestDoc doc;
    FillMarked(doc, "....");
    doc.m_state.m_bNewUndoGroup = true;
    doc.SaveHistory({0, 0}, {0, 1}, HistoryOp::DeleteText, 0, u"a", 0, 0, false, 0);
    doc.m_state.m_bUndoing = true;
    doc.SaveHistory({0, 0}, {0, 1}, HistoryOp::DeleteText, 0, u"a", 0, 0, false, 0);
    doc.m_state.m_bUndoing = false;
    doc.SetHistoryFlagModified();
    EXPECT_EQ(doc.m_UndoList[0].flag & HistoryFlag::ModifiedBefore, HistoryFlag::ModifiedBefore);
    EXPECT_EQ(doc.m_RedoList[0].flag & HistoryFlag::ModifiedBefore, HistoryFlag::ModifiedBefore);
    EXPECT_EQ(doc.m_nRevision, 1u);
    EXPECT_EQ(doc.GetLineRevision(1), 1u);
}

TEST(HistoryMarks, RestoreValue)
{
    CTestDoc doc;
    doc.m_nRevision = 4;
    struct CCase {
        uint32_t revision;
        bool modifiedBefore;
        uint32_t value;
    } Cases[] = {{0, false, 0}, {4, false, 4}, {M, false, M}, {4, true, 4}, {3, true, 1}, {M, true, 1}, {0, true, 1}};
    for (const CCase& c : Cases) {
        SCOPED_TRACE(testing::Message() << c.revision << " " << c.modifiedBefore);
        EXPECT_EQ(doc.RestoreRevisionValue(c.revision, c.modifiedBefore), c.value);
    }
}

TEST(HistoryMarks, ReplayedRunsRestoreMarksInEveryLayout)
{
    struct CCase {
        const char* name;
        bool small, chunked;
    } Layouts[] = {{"single_full", false, false}, {"chunked_full", false, true},
                   {"single_small", true, false}, {"chunked_small", true, true}};
    for (const CCase& c : Layouts) {
        for (int64_t n : {int64_t(10000), int64_t(300000)}) {
            SCOPED_TRACE(testing::Message() << c.name << " " << n);
            CTestDoc doc;
            std::string marks(size_t(n), '.');
            for (size_t i = 0; i < marks.size(); i += 3)
                marks[i] = 'X';
            FillMarked(doc, marks, c.small, c.chunked);
            doc.m_nRevision = 2;
            SetFilterInForce(doc, true);
            const CHistoryRecord hidden{nullptr, 5, n - 5, 0, 0, 0, 0, HistoryOp::HiddenRun};
            doc.ReplayHiddenRun(hidden);
            const CHistoryRecord cleared{nullptr, 1, -1, 0, 0, 0, 0, HistoryOp::RevisionRun};
            doc.ReplayRevisionRun(cleared, false);
            const CHistoryRecord marked{nullptr, 0, 2, 0, 0, 3, 0, HistoryOp::RevisionRun};
            doc.ReplayRevisionRun(marked, true);
            const std::string after = MarksOf(doc);
            for (int64_t i = 0; i < n; ++i) {
                const bool hiddenLine = i >= 5 && i < n - 5;
                // Every layout and record kind: the run from line 1 cleared, lines 0 and 1
                // marked again.
                const bool changed = i < 2;
                const char want = hiddenLine ? (changed ? 'H' : 'h') : changed ? 'X' : '.';
                ASSERT_EQ(after[size_t(i)], want) << i;
            }
        }
    }
    CTestDoc unfiltered;
    FillMarked(unfiltered, "...");
    unfiltered.ReplayHiddenRun({nullptr, 0, -1, 0, 0, 0, 0, HistoryOp::HiddenRun});
    EXPECT_EQ(MarksOf(unfiltered), "...") << "without a filter nothing is hidden again";
}

TEST(HistoryMarks, PerLineRestore)
{
    CTestDoc doc;
    doc.AppendLines({u"a", u"b", u"c"});
    doc.ClearStrLineModifiedFlag();
    doc.RestoreLineMark(1, 7);
    doc.RestoreLineMark(0, 0);
    doc.RestoreLineMark(3, 7);
    doc.RestoreLineMark(-1, 7);
    EXPECT_EQ(MarksOf(doc), "sXs");
    EXPECT_EQ(doc.GetLineRevisionColor(1), 61u) << "both marks set";
}

// The clear after an open walks only the records outside the run the parallel read noted
// as born clean (a run past the line count is cut to it), then forgets the run.
TEST(HistoryMarks, OpenedLineMarksSkipTheRecordsBornClean)
{
    struct C { const char* name; std::string marks; int64_t first, end; std::string after; };
    const C cases[] = {
        {"no_run", "X.XX", 0, 0, "s.ss"},
        {"run_in_the_middle", "X..X", 1, 3, "s..s"},
        {"run_from_the_start", "..XX", 0, 2, "..ss"},
        {"run_past_the_count", "X...", 1, 9, "s..."},
        {"run_after_the_count", "XX", 5, 9, "ss"},
    };
    for (const C& c : cases) {
        SCOPED_TRACE(c.name);
        CTestDoc doc;
        FillMarked(doc, c.marks);
        doc.NoteBornClean(c.first, c.end);
        doc.ClearOpenedLineMarks();
        EXPECT_EQ(MarksOf(doc), c.after);
        EXPECT_EQ(doc.m_nBornCleanEnd, doc.m_nBornCleanFirst) << "the run is forgotten";
    }
    // Runs that follow one another make one run; a shorter one apart leaves the longer.
    CTestDoc doc;
    doc.NoteBornClean(2, 5);
    doc.NoteBornClean(5, 9);
    doc.NoteBornClean(10, 12);
    EXPECT_EQ(doc.m_nBornCleanFirst, 2);
    EXPECT_EQ(doc.m_nBornCleanEnd, 9);
}

TEST(HistoryMarks, ClearStrLineModifiedFlagSameInParallelAndSerial)
{
    std::mt19937 random(7);
    std::string marks(300000, '.');
    for (char& m : marks)
        m = "X.sH"[random() % 4];
    std::string expected = marks;
    for (char& m : expected)
        m = m == 'X' ? 's' : m == 'H' ? 'h' : m;
    const int savedThreads = g_nMaxThread;
    for (int threads : {1, 8}) {
        for (bool chunked : {false, true}) {
            SCOPED_TRACE(testing::Message() << threads << " " << chunked);
            g_nMaxThread = threads;
            CTestDoc doc;
            FillMarked(doc, marks, false, chunked);
            doc.ClearStrLineModifiedFlag();
            std::string after = MarksOf(doc);
            // A hidden line shows no saved mark in MarksOf: check bit 7 of those apart.
            for (size_t i = 0; i < marks.size(); ++i) {
                if (marks[i] == 'H') {
                    ASSERT_TRUE(doc.RecordAt(int64_t(i))->m_byFlags & LINE_CHANGED_BEFORE) << i;
                }
            }
            EXPECT_TRUE(after == expected);
        }
    }
    g_nMaxThread = savedThreads;
}

}  // namespace
